/*
 * Implements a main menu card that draws everything in paintEvent; it has no child layout. A
 * HoverLift moves a value between 0 and 1 on enter and leave. Each step repaints the card and
 * emits hoverValueChanged, and the paint code blends that value into the border width, the border
 * colour, the gradients, the tile, the line and the dots. Two helpers cap each text at two lines:
 * linesHeight measures a text before drawing, and drawLines paints it. The "coming soon" pill and
 * the ad hint child both sit in the top end corner.
 */
#include "screens/main_menu/main_menu_card.h"

#include <QEnterEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include "core/app_localizations.h"
#include "core/material_icon.h"
#include "core/theme/color_scheme.h"
#include "ui/screen_context.h"
#include "widgets/common/ad_hint_label.h"
#include "widgets/common/hover_lift.h"

namespace {

// `text` in at most two lines of `width`, centred, the second cut with an ellipsis.
double drawLines(QPainter& p, const QString& text, const QFont& font, const QRectF& area, int maxLines)
{
    // Breaks the text into lines of the area's width with QTextLayout, up to maxLines. It records
    // how many characters those lines used; if text is left over, the rest is joined onto the last
    // line and cut with an ellipsis. Example: with maxLines 2, a text that would wrap to three
    // lines draws two, and the second ends in "…".
    const QFontMetricsF fm(font);
    QTextLayout layout(text, font);
    QStringList lines;
    layout.beginLayout();
    int consumed = 0;
    while (lines.size() < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(area.width());
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
        consumed = line.textStart() + line.textLength();
    }
    layout.endLayout();
    // The isEmpty check keeps last() from being called on an empty list.
    if (consumed < text.size() && !lines.isEmpty())
        lines.last() = fm.elidedText(lines.last() + QLatin1Char(' ') + text.mid(consumed).simplified(), Qt::ElideRight,
                                     area.width());
    p.setFont(font);
    double y = area.top();
    for (const QString& line : lines) {
        p.drawText(QRectF(area.left(), y, area.width(), fm.height()), Qt::AlignHCenter | Qt::AlignTop, line);
        y += fm.height();
    }
    // Uses the same line count as linesHeight for the same arguments, so it matches the rectangle
    // the paint code reserved.
    return lines.size() * fm.height();
}

// Counts the lines the text would take at this width, without drawing, capped at maxLines.
// Example: a title that wraps to three lines at maxLines 2 gives 2 × the font height.
double linesHeight(const QString& text, const QFont& font, double width, int maxLines)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    int count = 0;
    while (count < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        ++count;
    }
    layout.endLayout();
    return count * QFontMetricsF(font).height();
}

} // namespace

MainMenuCard::MainMenuCard(QString titleKey, QString descriptionKey, char32_t icon,
                           std::optional<AdPlacement> adPlacement, QWidget* parent)
    : QWidget(parent)
    , m_titleKey(std::move(titleKey))
    , m_descriptionKey(std::move(descriptionKey))
    , m_icon(icon)
    , m_adPlacement(adPlacement)
    , m_lift(new HoverLift(kHoverMs, this))
{
    // For example, the title key "qrGenerator" gives the object name "qrGeneratorCard".
    setObjectName(m_titleKey + QStringLiteral("Card"));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    // Every animation step repaints the card and signals MainMenuContent, which paints the card's
    // shadow.
    connect(m_lift, &HoverLift::changed, this, [this] {
        update();
        Q_EMIT hoverValueChanged();
    });
    // Only cards built with an ad placement get the hint child.
    if (m_adPlacement)
        m_adHint = new AdHintLabel(*m_adPlacement, true, this);
}

double MainMenuCard::hoverValue() const { return m_lift->value(); }

QString MainMenuCard::title() const { return AppLocalizations::translate(m_titleKey); }
QString MainMenuCard::description() const { return AppLocalizations::translate(m_descriptionKey); }

void MainMenuCard::setComingSoon(bool comingSoon)
{
    // Skips the repaint when nothing changed.
    if (comingSoon == m_comingSoon)
        return;
    m_comingSoon = comingSoon;
    update();
}

QRectF MainMenuCard::badgeRect() const
{
    if (!m_comingSoon)
        return QRectF();
    // Uses the same font and text as the pill drawn in paintEvent, so the box fits the text: 7
    // pixels of padding on each side and 2 above and below.
    QFont f = ScreenContext::font(font(), 10, 800);
    const QFontMetricsF fm(f);
    const double w = fm.horizontalAdvance(AppLocalizations::translate(QStringLiteral("comingSoonBadge"))) + 14;
    const double h = fm.height() + 4;
    // Sits 6 pixels in from the top and from the end edge. Example: a card 160 wide with a pill 60
    // wide gives x = 94 in left-to-right and x = 6 in right-to-left.
    const double x = layoutDirection() == Qt::RightToLeft ? 6 : width() - 6 - w;
    return QRectF(x, 6, w, h);
}

void MainMenuCard::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    m_hovered = true;
    m_lift->animateTo(true);
}

void MainMenuCard::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_hovered = false;
    m_lift->animateTo(false);
}

void MainMenuCard::mouseReleaseEvent(QMouseEvent* event)
{
    // Fires only for a left-button release inside the card, so moving off the card before
    // releasing cancels the tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT tapped();
}

void MainMenuCard::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_adHint) {
        // The ad hint takes the pill's corner on the history card.
        const QSize hint = m_adHint->sizeHint();
        // Uses the same 6-pixel inset and end-corner rule as badgeRect.
        const int x = layoutDirection() == Qt::RightToLeft ? 6 : width() - 6 - hint.width();
        m_adHint->setGeometry(x, 6, hint.width(), hint.height());
    }
}

void MainMenuCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemeData& theme = ScreenContext::theme(this);
    const ColorScheme& cs = theme.colorScheme;
    const double h = m_lift->value();
    const QRectF box = rect();

    // Body: surface with a faint gradient of the card colour, stronger when raised.
    const double borderWidth = 1.0 + h;
    QPainterPath body;
    body.addRoundedRect(box.adjusted(borderWidth / 2, borderWidth / 2, -borderWidth / 2, -borderWidth / 2), kRadius,
                        kRadius);
    p.fillPath(body, cs.surface);
    QLinearGradient wash(box.topLeft(), box.bottomRight());
    // The gradient's start opacity goes from 0.06 to 0.14, and its end opacity from 0.02 to 0.06,
    // as h goes from 0 to 1.
    wash.setColorAt(0, atOpacity(m_color, 0.06 + 0.08 * h));
    wash.setColorAt(1, atOpacity(m_color, 0.02 + 0.04 * h));
    p.fillPath(body, wash);
    QColor border = cs.outline;
    // Blends the outline colour linearly into the card colour by h; at h = 1 the border is the
    // card colour, fully opaque.
    if (h > 0) {
        const double a = h;
        border = QColor::fromRgbF(float(cs.outline.redF() * (1 - a) + m_color.redF() * a),
                                  float(cs.outline.greenF() * (1 - a) + m_color.greenF() * a),
                                  float(cs.outline.blueF() * (1 - a) + m_color.blueF() * a));
    }
    p.strokePath(body, QPen(border, borderWidth));

    // Column: tile, line, title, description, dots; centred together.
    const double side = 40;
    // Text gets the card width minus 10 pixels on each side, floored at 0 for very narrow cards.
    const double inner = std::max(0.0, box.width() - 20);
    const QFont titleFont = ScreenContext::font(font(), 12, 700);
    const QFont descFont = ScreenContext::font(font(), 10, 400);
    const double titleH = linesHeight(title(), titleFont, inner, 2);
    const double descH = linesHeight(description(), descFont, inner, 2);
    // The block is placed as if both texts took two lines, so the icon tiles
    // and the dots of neighbouring cards line up whatever their texts.
    const double block =
        side + 8 + 1 + 8 + 2 * QFontMetricsF(titleFont).height() + 4 + 2 * QFontMetricsF(descFont).height() + 8 + 3;
    // The floor of 6 keeps the tile off the top edge when the card is shorter than the block; the
    // block then runs past the bottom.
    double y = std::max(6.0, (box.height() - block) / 2);
    // The dots sit at the bottom of the reserved block, not under the real text, so they line up
    // from card to card.
    const double dotsY = y + block - 3;

    const QRectF tile(box.center().x() - side / 2, y, side, side);
    QPainterPath tilePath;
    tilePath.addRoundedRect(tile, 4, 4);
    // The tile fill opacity rises from 0.12 to 0.18 with h.
    p.fillPath(tilePath, atOpacity(m_color, 0.12 + 0.06 * h));
    MaterialIcon::paint(p, tile, m_icon, m_color, 24);
    y += side + 8;

    // A 1-pixel line, inset 16 pixels on each side, that fades from clear at both ends to 0.5–0.8
    // opacity at its centre.
    const QRectF line(box.left() + 16, y, box.width() - 32, 1);
    QLinearGradient lineGradient(line.topLeft(), line.topRight());
    lineGradient.setColorAt(0, atOpacity(m_color, 0.0));
    lineGradient.setColorAt(0.5, atOpacity(m_color, 0.5 + 0.3 * h));
    lineGradient.setColorAt(1, atOpacity(m_color, 0.0));
    p.fillRect(line, lineGradient);
    y += 1 + 8;

    p.setPen(cs.onSurface);
    drawLines(p, title(), titleFont, QRectF(box.left() + 10, y, inner, titleH), 2);
    // The description follows the title's measured height, so a one-line title moves the
    // description up; the dots stay fixed.
    y += titleH + 4;
    p.setPen(cs.onSurfaceVariant);
    drawLines(p, description(), descFont, QRectF(box.left() + 10, y, inner, descH), 2);
    p.setPen(Qt::NoPen);
    p.setBrush(atOpacity(m_color, 0.35 + 0.5 * h));
    // Three dots, 3 pixels wide, with centres 7 pixels apart around the card's centre.
    for (int i = -1; i <= 1; ++i)
        p.drawEllipse(QRectF(box.center().x() + i * 7 - 1.5, dotsY, 3, 3));

    if (m_comingSoon) {
        const QRectF pill = badgeRect();
        QPainterPath pillPath;
        pillPath.addRoundedRect(pill, pill.height() / 2, pill.height() / 2);
        // Falls back to the secondary pair when the scheme has no valid tertiary colour.
        const QColor pillColor = cs.tertiary.isValid() ? cs.tertiary : cs.secondary;
        const QColor onPill = cs.tertiary.isValid() ? cs.onTertiary : cs.onSecondary;
        p.fillPath(pillPath, pillColor);
        p.setFont(ScreenContext::font(font(), 10, 800));
        p.setPen(onPill);
        p.drawText(pill, Qt::AlignCenter, AppLocalizations::translate(QStringLiteral("comingSoonBadge")));
    }
}
