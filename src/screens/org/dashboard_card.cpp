/*
 * Paints a dashboard card wholly in paintEvent, driven by the HoverLift value h running from 0 at
 * rest to 1 raised. Border width, fill tint, border colour, tile tint and dot opacity all follow
 * h. Entering and leaving the card animate the lift; each step repaints and emits
 * hoverValueChanged. The optional ad hint child is placed in the top end corner on resize and on
 * layout direction changes. Title and description are translated on every call, so a language
 * change only needs to refresh the accessible texts and repaint.
 */
#include "screens/org/dashboard_card.h"

#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>

#include "core/app_localizations.h"
#include "core/material_icon.h"
#include "core/theme/color_scheme.h"
#include "ui/screen_context.h"
#include "widgets/common/ad_hint_label.h"
#include "widgets/common/clamped_label.h"
#include "widgets/common/hover_lift.h"

namespace {

constexpr double kTileSide = 44;
constexpr double kTextInset = 10;

// Mixes each colour channel linearly and drops alpha: t = 0.5 between black and white gives mid
// grey.
QColor mixed(const QColor& from, const QColor& to, double t)
{
    return QColor::fromRgbF(float(from.redF() * (1 - t) + to.redF() * t),
                            float(from.greenF() * (1 - t) + to.greenF() * t),
                            float(from.blueF() * (1 - t) + to.blueF() * t));
}

} // namespace

DashboardCard::DashboardCard(DashCardSpec spec, QWidget* parent)
    : QPushButton(parent)
    , m_spec(std::move(spec))
    , m_lift(new HoverLift(kHoverMs, this))
{
    setObjectName(m_spec.name);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFlat(true);
    // Ignored size policy leaves the card's size entirely to the grid that holds it.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    setAccessibleName(title());
    setAccessibleDescription(description());
    connect(m_lift, &HoverLift::changed, this, [this] {
        update();
        Q_EMIT hoverValueChanged();
    });
    if (m_spec.placement)
        m_adHint = new AdHintLabel(*m_spec.placement, true, this);
}

double DashboardCard::hoverValue() const { return m_lift->value(); }

QString DashboardCard::title() const { return AppLocalizations::translate(m_spec.titleKey); }
QString DashboardCard::description() const { return AppLocalizations::translate(m_spec.descriptionKey); }

void DashboardCard::enterEvent(QEnterEvent* event)
{
    QPushButton::enterEvent(event);
    m_lift->animateTo(true);
}

void DashboardCard::leaveEvent(QEvent* event)
{
    QPushButton::leaveEvent(event);
    m_lift->animateTo(false);
}

void DashboardCard::resizeEvent(QResizeEvent* event)
{
    QPushButton::resizeEvent(event);
    placeAdHint();
}

bool DashboardCard::event(QEvent* event)
{
    if (event->type() == QEvent::LayoutDirectionChange)
        placeAdHint();
    if (event->type() == QEvent::LanguageChange) {
        setAccessibleName(title());
        setAccessibleDescription(description());
        update();
    }
    return QPushButton::event(event);
}

void DashboardCard::placeAdHint()
{
    if (!m_adHint)
        return;
    const QSize hint = m_adHint->sizeHint();
    // Keeps the hint 8 pixels from the top and from the end edge, which is the left edge in a
    // right-to-left layout.
    const int x = layoutDirection() == Qt::RightToLeft ? 8 : width() - 8 - hint.width();
    m_adHint->setGeometry(x, 8, hint.width(), hint.height());
}

void DashboardCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& cs = ScreenContext::theme(this).colorScheme;
    const QColor accent = this->accent();
    const double h = m_lift->value();
    const QRectF box = rect();

    // The border grows from 1 pixel at rest to 2 raised, and the body is inset by half of it so
    // the stroke stays inside: h = 0.5 gives a width of 1.5 and an inset of 0.75.
    const double borderWidth = 1.0 + h;
    const double inset = borderWidth / 2;
    QPainterPath body;
    body.addRoundedRect(box.adjusted(inset, inset, -inset, -inset), kRadius, kRadius);
    p.fillPath(body, cs.surfaceContainerLow);
    p.fillPath(body, atOpacity(accent, 0.03 + 0.05 * h));
    const QColor border = hasFocus() ? accent : mixed(cs.outlineVariant, accent, h);
    p.strokePath(body, QPen(border, hasFocus() ? 2.0 : borderWidth));

    // The column (tile, title, description, dots) is centred as if both texts
    // took two lines, so the tiles and dots of a row line up.
    const double inner = std::max(0.0, box.width() - 2 * kTextInset);
    const QFont titleFont = ScreenContext::font(font(), 13, 700);
    const QFont descFont = ScreenContext::font(font(), 11, 400);
    const double titleLine = QFontMetricsF(titleFont).height();
    const double descLine = QFontMetricsF(descFont).height();
    // Height of the whole column: tile 44, gap 10, two title lines, gap 4, two description lines,
    // gap 10, dots 4. With lines of 18 and 15 that is 138, so a 200-high card starts at y = 31; y
    // never goes above 6.
    const double block = kTileSide + 10 + 2 * titleLine + 4 + 2 * descLine + 10 + 4;
    double y = std::max(6.0, (box.height() - block) / 2);
    // The dots take the last 4 pixels of the block.
    const double dotsY = y + block - 4;

    const QRectF tile(box.center().x() - kTileSide / 2, y, kTileSide, kTileSide);
    QPainterPath tilePath;
    tilePath.addRoundedRect(tile, 12, 12);
    p.fillPath(tilePath, atOpacity(accent, 0.14 + 0.06 * h));
    MaterialIcon::paint(p, tile, m_spec.icon, accent, 26);
    y += kTileSide + 10;

    const QStringList titleLines = ClampedLabel::clampLines(title(), titleFont, inner, 2);
    const QStringList descLines = ClampedLabel::clampLines(description(), descFont, inner, 2);
    // A one-line title keeps the description right below it.
    const double titleTop = y + (2 - titleLines.size()) * titleLine / 2;
    p.setFont(titleFont);
    p.setPen(cs.onSurface);
    for (int i = 0; i < titleLines.size(); ++i)
        p.drawText(QRectF(kTextInset, titleTop + i * titleLine, inner, titleLine), Qt::AlignHCenter | Qt::AlignTop,
                   titleLines[i]);
    // The description always starts after room for two title lines, whatever the title's real line
    // count.
    y += 2 * titleLine + 4;
    p.setFont(descFont);
    p.setPen(cs.onSurfaceVariant);
    for (int i = 0; i < descLines.size(); ++i)
        p.drawText(QRectF(kTextInset, y + i * descLine, inner, descLine), Qt::AlignHCenter | Qt::AlignTop,
                   descLines[i]);

    p.setPen(Qt::NoPen);
    p.setBrush(atOpacity(accent, 0.45 + 0.45 * h));
    // Three 4-pixel dots, 8 pixels apart, centred on the card; they darken from 45 % to 90 % as
    // the card rises.
    for (int i = -1; i <= 1; ++i)
        p.drawEllipse(QRectF(box.center().x() + i * 8 - 2, dotsY, 4, 4));
}
