/*
 * A settings card whose content expands and collapses under a 0..1 progress m_t. setExpanded
 * animates m_t from its current value, each tick goes through onTick, and curves derived from m_t
 * set the content area's height, the content's slide, its opacity, the arrow's turn and the glow.
 * All children are placed by hand in relayout from metrics(width), the same numbers heightForWidth
 * reports, so anything that changes them also needs updateGeometry. A left click on the header or
 * arrow emits tapped; the card does not toggle itself.
 */
#include "widgets/settings/animated_settings_card.h"

#include <QEnterEvent>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <cmath>
#include <functional>

#include "core/material_icon.h"
#include "core/responsive_text.h"
#include "core/theme/color_scheme.h"
#include "ui/code_text.h"
#include "ui/screen_context.h"
#include "widgets/common/clamped_label.h"
#include "widgets/common/soft_shadow.h"

namespace {

constexpr double kPi = 3.14159265358979;
constexpr int kContentSide = 16; // content padding left, right and below
constexpr int kDividerGap = 16; // below the divider

// The content area's inside: the divider, then the child.
class ContentHolder : public QWidget {
public:
    // The colour is fetched through the callback on every paint, so the divider follows the card's
    // hover and expanded state without storing any.
    ContentHolder(std::function<QColor()> borderColor, QWidget* parent)
        : QWidget(parent)
        , m_borderColor(std::move(borderColor))
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor b = m_borderColor();
        // The divider is one pixel tall at the top of the holder, inset 16 on each side, with a
        // soft shadow and a gradient that fades to transparent at both ends.
        const QRectF line(kContentSide, 0, width() - 2 * kContentSide, 1);
        QPainterPath path;
        path.addRect(line);
        SoftShadow::paint(p, path, atOpacity(b, 0.4), 4, 1, QPointF(0, 0.5));
        QLinearGradient g(line.topLeft(), line.topRight());
        g.setColorAt(0, Qt::transparent);
        g.setColorAt(0.3, atOpacity(b, 0.8));
        g.setColorAt(0.7, atOpacity(b, 0.6));
        g.setColorAt(1, Qt::transparent);
        p.fillRect(line, g);
    }

private:
    std::function<QColor()> m_borderColor;
};

} // namespace

AnimatedSettingsCard::AnimatedSettingsCard(const QString& title, char32_t icon, const QString& subtitle, QWidget* child,
                                           bool isExpanded, QWidget* parent)
    : QWidget(parent)
    , m_title(title)
    , m_icon(icon)
    , m_subtitle(subtitle)
    , m_child(child)
    , m_expanded(isExpanded)
    // A card that starts expanded shows no opening animation.
    , m_t(isExpanded ? 1.0 : 0.0)
    , m_area(new QWidget(this))
    , m_fade(nullptr)
    , m_animation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("AnimatedSettingsCard"));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    // Same colour choice as the card border in paintEvent: primary when expanded, faded primary on
    // hover, a faint outline otherwise.
    m_holder = new ContentHolder(
        [this] {
            const ColorScheme& cs = ScreenContext::theme(this).colorScheme;
            return m_expanded ? cs.primary : m_hovered ? atOpacity(cs.primary, 0.6) : atOpacity(cs.outline, 0.3);
        },
        m_area);
    // The effect sits on the holder, so the divider and the child fade together.
    m_fade = new QGraphicsOpacityEffect(m_holder);
    m_holder->setGraphicsEffect(m_fade);
    // Reparented into the holder, which lives inside m_area, so the child moves with the holder
    // and is clipped to the area's bounds.
    if (m_child)
        m_child->setParent(m_holder);
    // The content is laid out by hand, not by a layout of the holder: a change
    // of the content's size arrives at the holder as a layout request.
    m_holder->installEventFilter(this);

    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { onTick(v.toDouble()); });
    m_watcher = new ProviderWatcher(this, [this] {
        relayout();
        update();
        m_holder->update();
    });
    // Applies the starting m_t once so opacity, area visibility and every child's geometry are set
    // before the first show.
    onTick(m_t);
}

// ---- Curves ------------------------------------------------------------------

double AnimatedSettingsCard::elasticOut(double t)
{
    // An exponentially damped sine with period 0.4 and shift 0.1: t = 0.05 gives about 0.5, t =
    // 0.2 gives 1.25 and t = 0.5 gives 1, so it overshoots before it settles; both ends are
    // clamped to exactly 0 and 1.
    if (t <= 0)
        return 0;
    if (t >= 1)
        return 1;
    const double period = 0.4;
    const double s = period / 4.0;
    return std::pow(2.0, -10 * t) * std::sin((t - s) * (kPi * 2.0) / period) + 1.0;
}

double AnimatedSettingsCard::easeInOutBack(double t)
{
    // Cubic Bézier (0.68, -0.55, 0.265, 1.55): solve x(u) = t, answer y(u).
    if (t <= 0)
        return 0;
    if (t >= 1)
        return 1;
    const double x1 = 0.68, y1 = -0.55, x2 = 0.265, y2 = 1.55;
    auto bez = [](double a, double b, double u) {
        const double v = 1 - u;
        return 3 * v * v * u * a + 3 * v * u * u * b + u * u * u;
    };
    // x(u) rises monotonically because both x control points lie in 0..1, so 40 halvings pin u to
    // about 1e-12. y can dip below 0 or pass 1, which is why the callers clamp expandValue at 0.
    double lo = 0, hi = 1, u = t;
    for (int i = 0; i < 40; ++i) {
        u = (lo + hi) / 2;
        if (bez(x1, x2, u) < t)
            lo = u;
        else
            hi = u;
    }
    return bez(y1, y2, u);
}

double AnimatedSettingsCard::expandValue() const { return easeInOutBack(m_t); }
double AnimatedSettingsCard::slideValue() const { return elasticOut(m_t); }

double AnimatedSettingsCard::fadeValue() const
{
    // The fade waits out the first fifth of the progress, then runs a cubic ease-in-out over the
    // rest: m_t = 0.4 gives u = 0.25 and 0.0625, and m_t = 0.6 gives 0.5.
    if (m_t <= 0.2)
        return 0;
    const double u = std::min(1.0, (m_t - 0.2) / 0.8);
    return u < 0.5 ? 4 * u * u * u : 1 - std::pow(-2 * u + 2, 3) / 2;
}

// Half a turn when open, following the elastic curve, so the arrow swings past 180 degrees and
// back.
double AnimatedSettingsCard::arrowTurns() const { return 0.5 * elasticOut(m_t); }

double AnimatedSettingsCard::glowValue() const { return -(std::cos(kPi * m_t) - 1) / 2; }

// ---- State -------------------------------------------------------------------

void AnimatedSettingsCard::setTitle(const QString& title)
{
    m_title = title;
    update();
}

void AnimatedSettingsCard::setIcon(char32_t icon)
{
    m_icon = icon;
    update();
}

void AnimatedSettingsCard::setSubtitle(const QString& subtitle)
{
    m_subtitle = subtitle;
    // A new subtitle can wrap differently, so relayout moves the trailing button to the new text's
    // end.
    relayout();
    update();
}

void AnimatedSettingsCard::setSubtitleInCodeFace(bool codeFace)
{
    if (m_subtitleCodeFace == codeFace)
        return;
    m_subtitleCodeFace = codeFace;
    // The code face can change line breaks and so the header's height, hence updateGeometry.
    updateGeometry();
    relayout();
    update();
}

QFont AnimatedSettingsCard::subtitleFont() const
{
    const QFont f = ResponsiveText::bodyMedium(this, std::nullopt, 500).font(font(), logicalDpiY());
    return m_subtitleCodeFace ? CodeText::font(f) : f;
}

void AnimatedSettingsCard::setExpanded(bool expanded)
{
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    // Starting from the current m_t lets a reversal continue from where it is, and the duration
    // scales with the distance left: reversing at m_t = 0.4 toward 0 takes 0.4 of kAnimationMs,
    // never less than 1 ms.
    const double target = expanded ? 1.0 : 0.0;
    m_animation->stop();
    m_animation->setStartValue(m_t);
    m_animation->setEndValue(target);
    m_animation->setDuration(std::max(1, int(std::round(kAnimationMs * std::abs(target - m_t)))));
    m_animation->start();
    update();
}

void AnimatedSettingsCard::setCornerControl(QWidget* control)
{
    // The replaced control is scheduled for deletion with deleteLater; the new one is reparented
    // onto the card and shown.
    if (m_cornerControl)
        m_cornerControl->deleteLater();
    m_cornerControl = control;
    if (control) {
        control->setParent(this);
        control->show();
    }
    relayout();
}

void AnimatedSettingsCard::setHeaderControl(QWidget* control)
{
    if (m_headerControl)
        m_headerControl->deleteLater();
    m_headerControl = control;
    if (control) {
        control->setParent(this);
        control->show();
    }
    // While a header control is set the trailing button stays hidden; setTrailingButton keeps to
    // the same rule.
    if (m_trailingButton)
        m_trailingButton->setVisible(!control);
    relayout();
}

void AnimatedSettingsCard::setTrailingButton(QWidget* button)
{
    if (m_trailingButton)
        m_trailingButton->deleteLater();
    m_trailingButton = button;
    if (button) {
        button->setParent(this);
        button->setVisible(!m_headerControl);
    }
    relayout();
}

void AnimatedSettingsCard::onTick(double t)
{
    m_t = t;
    const double fade = fadeValue();
    m_fade->setOpacity(fade);
    // The effect is only needed while the content is see-through.
    m_fade->setEnabled(fade < 1.0);
    // The area is hidden once its height rounds to 0, so a collapsed card shows no content and
    // takes no input there.
    m_area->setVisible(contentAreaHeight() > 0);
    relayout();
    // updateGeometry makes the parent layout ask heightForWidth again, which is how the card grows
    // and shrinks on each frame.
    updateGeometry();
    update();
}

// ---- Geometry ----------------------------------------------------------------

int AnimatedSettingsCard::childHeight(int width) const
{
    if (!m_child)
        return 0;
    // The child gets the card width minus 16 on each side; a height-for-width child is asked for
    // that width, any other child gives its hint's height.
    const int inner = std::max(0, width - 2 * kContentSide);
    if (m_child->hasHeightForWidth())
        return m_child->heightForWidth(inner);
    return m_child->sizeHint().height();
}

AnimatedSettingsCard::Metrics AnimatedSettingsCard::metrics(int width) const
{
    Metrics m;
    m.headerPadding = ResponsiveText::getResponsivePadding(this, 16, 16);
    m.spacer = ResponsiveText::getResponsiveSize(this, 8);
    m.endBlank = ResponsiveText::getResponsiveSize(this, m_cornerControl ? 70 : 20);
    m.lineWidth = std::max(0.0, width - m.headerPadding.left() - m.headerPadding.right() - m.endBlank);
    if (m_headerControl) {
        m.lineHeight = m_headerControl->hasHeightForWidth() ? m_headerControl->heightForWidth(int(m.lineWidth))
                                                            : m_headerControl->sizeHint().height();
    } else {
        const QFont f = subtitleFont();
        double textWidth = m.lineWidth;
        double buttonHeight = 0;
        if (m_trailingButton) {
            textWidth -= m_trailingButton->sizeHint().width() + 4;
            buttonHeight = m_trailingButton->sizeHint().height();
        }
        // Up to two clamped lines and at least one, so an empty subtitle still reserves a line's
        // height; with a trailing button the line is as tall as the taller of the button and the
        // text.
        const int lines = std::max<qsizetype>(1, ClampedLabel::clampLines(m_subtitle, f, textWidth, 2).size());
        m.lineHeight = std::max(buttonHeight, lines * QFontMetricsF(f).lineSpacing());
    }
    m.headerHeight = m.headerPadding.top() + m.spacer + m.lineHeight + m.headerPadding.bottom();
    // The content is the 1-pixel divider, a 16 gap, the child and 16 below it: a 100-pixel child
    // gives 133.
    m.contentHeight = 1 + kDividerGap + childHeight(width) + kContentSide;
    return m;
}

int AnimatedSettingsCard::contentAreaHeight() const
{
    const Metrics m = metrics(width());
    // Rounds the same product that heightForWidth rounds up, clamped at 0 because the back curve
    // dips below 0 early on.
    return int(std::round(m.contentHeight * std::max(0.0, expandValue())));
}

int AnimatedSettingsCard::heightForWidth(int width) const
{
    const Metrics m = metrics(width);
    const double area = m.contentHeight * std::max(0.0, expandValue());
    // Card height is the chip overhang plus the header, the expanded share of the content and the
    // bottom margin, rounded up.
    return int(std::ceil(kChipOverhang + m.headerHeight + area + kBottomMargin));
}

QSize AnimatedSettingsCard::sizeHint() const
{
    const int w = std::max(width(), 280);
    return QSize(w, heightForWidth(w));
}

QSize AnimatedSettingsCard::minimumSizeHint() const { return QSize(160, heightForWidth(std::max(width(), 160))); }

QRectF AnimatedSettingsCard::mirrored(const QRectF& r) const
{
    if (layoutDirection() != Qt::RightToLeft)
        return r;
    // Reflects across the widget's width: at width 300, a box at x 16 and 50 wide moves to 300 -
    // 66 = 234.
    return QRectF(width() - r.right(), r.top(), r.width(), r.height());
}

QRect AnimatedSettingsCard::headerRect() const
{
    const Metrics m = metrics(width());
    return QRect(0, kChipOverhang, width(), int(std::round(m.headerHeight)));
}

QRect AnimatedSettingsCard::arrowRect() const
{
    const double iconSize = ResponsiveText::getResponsiveSize(this, 22);
    const double pad = ResponsiveText::getResponsiveSize(this, 8);
    // A 22 icon with 8 on each side, placed half a unit from the trailing edge and 16 below the
    // chip overhang.
    const double side = iconSize + 2 * pad;
    const double end = ResponsiveText::getResponsiveSize(this, 0.5);
    const double top = kChipOverhang + ResponsiveText::getResponsiveSize(this, 16);
    return mirrored(QRectF(width() - end - side, top, side, side)).toAlignedRect();
}

bool AnimatedSettingsCard::eventFilter(QObject* watched, QEvent* event)
{
    // The holder gets a LayoutRequest when its child's size hint changes; the card relays out,
    // asks its parent for a new height and still passes the event on.
    if (watched == m_holder && event->type() == QEvent::LayoutRequest) {
        relayout();
        updateGeometry();
        update();
    }
    return QWidget::eventFilter(watched, event);
}

void AnimatedSettingsCard::relayout()
{
    const Metrics m = metrics(width());
    const double lineTop = kChipOverhang + m.headerPadding.top() + m.spacer;
    if (m_headerControl) {
        m_headerControl->setGeometry(
            mirrored(QRectF(m.headerPadding.left(), lineTop, m.lineWidth, m.lineHeight)).toAlignedRect());
    } else if (m_trailingButton) {
        const QSize hint = m_trailingButton->sizeHint();
        const QFont f = subtitleFont();
        const double textWidth = std::max(0.0, m.lineWidth - hint.width() - 4);
        const QStringList lines = ClampedLabel::clampLines(m_subtitle, f, textWidth, 2);
        double used = 0;
        for (const QString& line : lines)
            used = std::max(used, QFontMetricsF(f).horizontalAdvance(line));
        // The button follows the widest clamped line, not the end of the line space: with 200
        // available and a widest line of 120, it sits 124 in from the padding.
        const double x = m.headerPadding.left() + std::min(used, textWidth) + 4;
        m_trailingButton->setGeometry(
            mirrored(QRectF(x, lineTop + (m.lineHeight - hint.height()) / 2, hint.width(), hint.height()))
                .toAlignedRect());
    }
    if (m_cornerControl) {
        // The control's contents (for the switch: its track) sit at the corner
        // spot; what it paints around them may overhang.
        const QSize hint = m_cornerControl->sizeHint();
        const QMargins around = m_cornerControl->contentsMargins();
        const double top = kChipOverhang + ResponsiveText::getResponsiveSize(this, 24);
        const double end = ResponsiveText::getResponsiveSize(this, 40);
        const double contentWidth = hint.width() - around.left() - around.right();
        const QRectF content(width() - end - contentWidth, top, contentWidth,
                             hint.height() - around.top() - around.bottom());
        const QRectF placed = mirrored(content);
        // The content rect is placed and mirrored first, then grown back by the margins, so the
        // overhang lands evenly in either direction; raise keeps the control above the card's
        // other children.
        m_cornerControl->setGeometry(
            QRectF(placed.left() - around.left(), placed.top() - around.top(), hint.width(), hint.height())
                .toAlignedRect());
        m_cornerControl->raise();
    }

    // The content window: its height follows the expand value, and it shows
    // the content's middle, so the content is revealed from the middle out.
    const double areaHeight = m.contentHeight * std::max(0.0, expandValue());
    const double areaTop = kChipOverhang + m.headerHeight;
    m_area->setGeometry(QRect(0, int(std::round(areaTop)), width(), int(std::round(areaHeight))));
    const double slide = -0.8 * (1.0 - slideValue()) * m.contentHeight;
    // With content 133 at expandValue 0.5 the area is 66.5 tall and the holder is centred at (66.5
    // - 133) / 2 = -33.25, then shifted by the slide, which is -0.8 × 133 at m_t 0 and moves to 0,
    // briefly positive, as the elastic curve settles.
    const double holderTop = (areaHeight - m.contentHeight) / 2.0 + slide;
    m_holder->setGeometry(QRect(0, int(std::round(holderTop)), width(), int(std::ceil(m.contentHeight))));
    // The child sits inside the holder below the divider and gap, at the height childHeight gives
    // for the card width.
    if (m_child)
        m_child->setGeometry(kContentSide, 1 + kDividerGap, std::max(0, width() - 2 * kContentSide),
                             childHeight(width()));
}

void AnimatedSettingsCard::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

// ---- Input -------------------------------------------------------------------

void AnimatedSettingsCard::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    // Only the header and the arrow toggle; clicks elsewhere on the card do not emit tapped.
    if (headerRect().contains(at) || arrowRect().contains(at))
        Q_EMIT tapped();
}

void AnimatedSettingsCard::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    m_hovered = true;
    update();
    // The holder repaints too because the divider's colour depends on hover.
    m_holder->update();
}

void AnimatedSettingsCard::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_hovered = false;
    update();
    m_holder->update();
}

void AnimatedSettingsCard::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A direction flip mirrors every placed rect and a font change alters the metrics, so both
    // relay out.
    if (event->type() == QEvent::LayoutDirectionChange || event->type() == QEvent::FontChange)
        relayout();
}

// ---- Painting ----------------------------------------------------------------

void AnimatedSettingsCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& cs = ScreenContext::theme(this).colorScheme;
    const Metrics m = metrics(width());
    // Hover changes only the look of a collapsed card.
    const bool hovered = m_hovered && !m_expanded;
    const QColor b = m_expanded ? cs.primary : hovered ? atOpacity(cs.primary, 0.6) : atOpacity(cs.outline, 0.3);
    const double borderWidth = m_expanded ? 2 : hovered ? 1.5 : 1;
    const double glow = glowValue();

    // Card body.
    const QRectF body(0, kChipOverhang, width(), height() - kChipOverhang - kBottomMargin);
    if (m_expanded)
        SoftShadow::paintRoundedRect(p, body, 12, atOpacity(cs.primary, 0.15), 8);
    else if (hovered)
        SoftShadow::paintRoundedRect(p, body, 12, atOpacity(cs.primary, 0.10), 6);
    QPainterPath bodyPath;
    // The path is inset by half the border width so the stroke stays inside the body.
    bodyPath.addRoundedRect(body.adjusted(borderWidth / 2, borderWidth / 2, -borderWidth / 2, -borderWidth / 2), 12,
                            12);
    p.fillPath(bodyPath, cs.surface);
    p.strokePath(bodyPath, QPen(b, borderWidth));

    // Subtitle line.
    if (!m_headerControl) {
        const QFont f = subtitleFont();
        double textWidth = m.lineWidth;
        if (m_trailingButton)
            textWidth -= m_trailingButton->sizeHint().width() + 4;
        const QStringList lines = ClampedLabel::clampLines(m_subtitle, f, textWidth, 2);
        const double lineSpacing = QFontMetricsF(f).lineSpacing();
        // The one or two lines are centred as a block within the line height, which can be taller
        // than the text when a trailing button sets it.
        double y = kChipOverhang + m.headerPadding.top() + m.spacer + (m.lineHeight - lines.size() * lineSpacing) / 2;
        p.setFont(f);
        p.setPen(cs.onSurface);
        for (const QString& line : lines) {
            const QRectF box = mirrored(QRectF(m.headerPadding.left(), y, textWidth, lineSpacing));
            // The painter follows the widget's direction: the leading edge is the right one in RTL.
            p.drawText(box, Qt::AlignVCenter | Qt::AlignLeft, line);
            y += lineSpacing;
        }
    }

    // Arrow: turns half a turn as the card opens and pulses while it does.
    {
        const QRectF arrow = arrowRect();
        const double iconSize = ResponsiveText::getResponsiveSize(this, 22);
        // While expanded the arrow also pulses: glow 0.25 gives sin(1.57), a scale of 1.1, and
        // glow 1 brings it back near 1.
        const double scale = m_expanded ? 1 + 0.1 * std::abs(std::sin(6.28 * glow)) : 1.0;
        p.save();
        p.translate(arrow.center());
        // arrowTurns of 0.5 is 180 degrees, applied about the arrow's centre after the translate.
        p.rotate(arrowTurns() * 360.0);
        p.scale(scale, scale);
        MaterialIcon::paint(p, QRectF(-iconSize / 2, -iconSize / 2, iconSize, iconSize),
                            MaterialIcon::keyboardArrowDown, cs.onSurfaceVariant, iconSize);
        p.restore();
    }

    // Label chip on the top edge, at the reading start.
    {
        const QFont f =
            ResponsiveText::labelMedium(this, std::nullopt, m_expanded ? 700 : 500).font(font(), logicalDpiY());
        const double iconSize = ResponsiveText::getResponsiveSize(this, 16);
        const QFontMetricsF fm(f);
        // The title is capped so the chip ends at least 16 from the far edge: its width 22 + icon
        // + text is at most width - 32, and it starts at 16.
        const double textWidth = std::min(fm.horizontalAdvance(m_title), std::max(0.0, width() - 32 - iconSize - 22.0));
        const double chipHeight = std::max(iconSize, fm.height()) + 8;
        const QRectF chip = mirrored(QRectF(16, 0, 8 + iconSize + 6 + textWidth + 8, chipHeight));
        // The chip is drawn after the body so it covers the body's top border; while expanded its
        // shadow strength follows the glow, up to 0.3.
        if (m_expanded)
            SoftShadow::paintRoundedRect(p, chip, 8, atOpacity(cs.primary, std::clamp(glow * 0.3, 0.0, 1.0)), 6);
        else if (hovered)
            SoftShadow::paintRoundedRect(p, chip, 8, atOpacity(cs.primary, 0.2), 4);
        QPainterPath chipPath;
        chipPath.addRoundedRect(chip.adjusted(borderWidth / 2, borderWidth / 2, -borderWidth / 2, -borderWidth / 2), 8,
                                8);
        p.fillPath(chipPath, cs.surface);
        p.strokePath(chipPath, QPen(b, borderWidth));
        const QColor iconColor = m_expanded ? cs.primary
            : hovered                       ? atOpacity(cs.primary, 0.9)
                                            : atOpacity(cs.primary, 0.8);
        const QColor textColor = m_expanded ? cs.primary : hovered ? atOpacity(cs.primary, 0.9) : cs.onSurfaceVariant;
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const QRectF iconBox(rtl ? chip.right() - 8 - iconSize : chip.left() + 8, chip.center().y() - iconSize / 2,
                             iconSize, iconSize);
        MaterialIcon::paint(p, iconBox, m_icon, iconColor, iconSize);
        const QRectF textBox(rtl ? chip.left() + 8 : iconBox.right() + 6, chip.top(), textWidth, chip.height());
        p.setFont(f);
        p.setPen(textColor);
        // Half a pixel of slack so a title whose advance equals the box width is not elided.
        p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft, fm.elidedText(m_title, Qt::ElideRight, textWidth + 0.5));
    }
}
