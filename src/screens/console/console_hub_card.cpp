/*
 * Paints a console hub button by hand: a rounded card that rises and deepens its shadow and border
 * as the hover lift value goes from 0 to 1, an icon tile tinted with the accent, and a label of at
 * most two lines, all centred as one block. Enter and leave events drive the HoverLift animation,
 * and its changed signal repaints the card. The accessible name is read again from the translated
 * label key on each language change.
 */
#include "screens/console/console_hub_card.h"

#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include "core/app_localizations.h"
#include "core/material_icon.h"
#include "core/theme/base_theme.h"
#include "ui/screen_context.h"
#include "widgets/common/hover_lift.h"

namespace {

// Side of the icon tile in pixels. The tile, a 10 px gap and the label lines are centred
// vertically together.
constexpr double kHubTileSide = 48;
constexpr double kHubCardRadius = 16;
constexpr int kHubHoverMs = 200;

// The lines `text` takes in `width`, at most two, the second cut with an
// ellipsis when the text goes on.
QStringList hubCardLines(const QString& text, const QFont& font, double width)
{
    // The layout is used only to find the line breaks; each line's text is cut from the source
    // string by its start and length.
    QTextLayout layout(text, font);
    QStringList lines;
    int consumed = 0;
    layout.beginLayout();
    while (lines.size() < 2) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
        consumed = line.textStart() + line.textLength();
    }
    layout.endLayout();
    // When text remains after two lines, it is joined to the second line and elided to the width,
    // so a label needing three lines ends with an ellipsis on the second.
    if (consumed < text.size() && !lines.isEmpty())
        lines.last() = QFontMetricsF(font).elidedText(lines.last() + QLatin1Char(' ') + text.mid(consumed).simplified(),
                                                      Qt::ElideRight, width);
    return lines;
}

} // namespace

ConsoleHubCard::ConsoleHubCard(const QString& name, const QString& labelKey, char32_t icon, QColor accent,
                               QWidget* parent)
    : QPushButton(parent)
    , m_labelKey(labelKey)
    , m_icon(icon)
    , m_accent(accent)
    , m_lift(new HoverLift(kHubHoverMs, this))
{
    setObjectName(name);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFlat(true);
    // Ignored policies leave the card's size entirely to the parent that places it.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    setAccessibleName(label());
    connect(m_lift, &HoverLift::changed, this, qOverload<>(&QWidget::update));
}

QString ConsoleHubCard::label() const { return AppLocalizations::translate(m_labelKey); }

void ConsoleHubCard::enterEvent(QEnterEvent* event)
{
    QPushButton::enterEvent(event);
    m_lift->animateTo(true);
}

void ConsoleHubCard::leaveEvent(QEvent* event)
{
    QPushButton::leaveEvent(event);
    m_lift->animateTo(false);
}

bool ConsoleHubCard::event(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        setAccessibleName(label());
    return QPushButton::event(event);
}

void ConsoleHubCard::paintEvent(QPaintEvent*)
{
    const ThemeData& theme = ScreenContext::theme(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double lift = m_lift->value();
    // At lift 0 the card is inset 3.5 px at the top and 1.5 px at the bottom. At lift 1 the insets
    // swap, so the card moves up 2 px while its shadow shifts further down.
    const QRectF card = QRectF(rect()).adjusted(1.5, 1.5 + 2 * (1 - lift), -1.5, -1.5 - 2 * lift);

    // Soft shadow, deeper while raised.
    QPainterPath shadow;
    shadow.addRoundedRect(card.translated(0, 1 + 2 * lift), kHubCardRadius, kHubCardRadius);
    // In a light theme the shadow alpha grows from 18 at rest to 32 when raised; a dark theme
    // keeps it at 70.
    p.fillPath(shadow, QColor(0, 0, 0, theme.isDark() ? 70 : int(18 + 14 * lift)));

    QPainterPath body;
    body.addRoundedRect(card, kHubCardRadius, kHubCardRadius);
    p.fillPath(body, theme.cardColor);
    QColor border = m_accent;
    border.setAlphaF(float(0.18 + 0.6 * lift));
    p.setPen(QPen(border, 1 + lift));
    p.drawPath(body);

    const QFont labelFont = ScreenContext::font(font(), 14, 600);
    const QFontMetricsF fm(labelFont);
    const double textWidth = card.width() - 20;
    const QStringList lines = hubCardLines(label(), labelFont, textWidth);
    const double textHeight = lines.size() * fm.height();
    const double blockHeight = kHubTileSide + 10 + textHeight;
    // Example: on a card 148 px high with two label lines of 20 px, the block is 48 + 10 + 40 = 98
    // px tall and starts 25 px below the card's top.
    const double top = card.top() + (card.height() - blockHeight) / 2;

    QRectF tile(card.center().x() - kHubTileSide / 2, top, kHubTileSide, kHubTileSide);
    QColor tint = m_accent;
    tint.setAlphaF(theme.isDark() ? 0.24f : 0.12f);
    QPainterPath tilePath;
    tilePath.addRoundedRect(tile, 12, 12);
    p.fillPath(tilePath, tint);
    MaterialIcon::paint(p, tile, m_icon, m_accent, 28);

    p.setFont(labelFont);
    p.setPen(theme.textColor);
    double y = tile.bottom() + 10;
    for (const QString& line : lines) {
        p.drawText(QRectF(card.left() + 10, y, textWidth, fm.height()), Qt::AlignCenter, line);
        y += fm.height();
    }
}
