/*
 * Paints the style sheet's selectable cells and turns clicks on them into callbacks. The
 * SheetPaint helpers supply fonts, colour blending, soft shadows and the fitting of a cell's name
 * into its width. Each cell keeps a CellFade whose 0..1 value its paintEvent feeds to mix(), so
 * borders, fills and text slide between the plain and selected looks. TapCell turns a left press
 * followed by a release inside the widget into a call to tapped(); BgColorRow overrides it to send
 * hits near its clear button to a separate callback. SliderRow wraps a QSlider and reports its
 * steps, except while setState moves it.
 */
#include "widgets/design/sheet_cells.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSlider>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

#include "core/app_localizations.h"
#include "core/material_icon.h"
#include "core/theme/contrast.h"
#include "ui/control_style.h"
#include "widgets/design/color_picker_math.h"

namespace SheetPaint {

// Paints four copies of the rectangle, from the widest (grown by blur/2) to the narrowest (grown
// by blur/8), each carrying a quarter of the colour's alpha. The middle is covered by all four
// layers and the rim only by the widest, so the shadow fades outward; with blur 5 the layers grow
// by 2.5, 1.875, 1.25 and 0.625 px.
void softShadow(QPainter& p, const QRectF& rect, double radius, const QColor& color, QPointF offset, double blur)
{
    p.save();
    p.setPen(Qt::NoPen);
    const int layers = 4;
    for (int i = layers; i >= 1; --i) {
        const double grow = blur * i / layers / 2;
        QColor c = color;
        c.setAlphaF(float(color.alphaF() / layers));
        p.setBrush(c);
        // The corner radius grows with the rectangle, so each layer's corners stay concentric with
        // the original.
        p.drawRoundedRect(rect.translated(offset).adjusted(-grow, -grow, grow, grow), radius + grow, radius + grow);
    }
    p.restore();
}

QFont font(double pixelSize, int weight)
{
    // Starts from the application font, so only size and weight differ from ordinary text.
    QFont f = QApplication::font();
    // A size that rounds to 0, such as 0.4, is raised to 1 px.
    f.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    // Fractional sizes keep their size through the point size.
    f.setPointSizeF(pixelSize * 72.0 / 96.0);
    f.setWeight(QFont::Weight(weight));
    return f;
}

CellLabel cellLabel(const QString& text, double width, bool selected)
{
    // The selected name is bold, so it may need a line break or a smaller size where the plain
    // name fits.
    const int weight = selected ? 700 : 400;
    // Where the name may break: at each space, the most even split first.
    QList<qsizetype> breaks;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text.at(i) == QLatin1Char(' '))
            breaks << i;
    // Orders the spaces by how evenly they split the text. For "Rounded Square Dots" (19
    // characters, spaces at 7 and 14), the scores are |19 - 14| = 5 and |19 - 28| = 9, so
    // "Rounded" / "Square Dots" is tried first.
    std::sort(breaks.begin(), breaks.end(), [&text](qsizetype a, qsizetype b) {
        return std::abs(text.size() - 2 * a) < std::abs(text.size() - 2 * b);
    });
    // At each size the single line is tried before any split, so a name takes two lines at 6 px
    // before it drops to one line at 5.5 px.
    for (const double size : {6.0, 5.5, 5.0, 4.5}) {
        const QFont f = font(size, weight);
        const QFontMetricsF fm(f);
        if (fm.horizontalAdvance(text) <= width)
            return {f, {text}};
        // The first split whose two halves both fit wins; a name without spaces goes straight to
        // the next size.
        for (const qsizetype at : std::as_const(breaks)) {
            const QString first = text.left(at).trimmed();
            const QString second = text.mid(at + 1).trimmed();
            if (fm.horizontalAdvance(first) <= width && fm.horizontalAdvance(second) <= width)
                return {f, {first, second}};
        }
    }
    // Nothing fits at any size, so the name is kept on one line at the smallest size and cut on
    // the right.
    const QFont smallest = font(4.5, weight);
    return {smallest, {QFontMetricsF(smallest).elidedText(text, Qt::ElideRight, width)}};
}

QFont monoFont(double pixelSize, int weight)
{
    // Unlike font(), this sets only the point size, converted at 96 dpi (8 px gives 6 pt).
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPointSizeF(pixelSize * 72.0 / 96.0);
    f.setWeight(QFont::Weight(weight));
    return f;
}

QColor mix(const QColor& a, const QColor& b, double t)
{
    // Blends each channel, alpha included, in floating point; mixing opaque black and white at t =
    // 0.5 gives 0.5 grey.
    auto lerp = [t](double x, double y) { return x + (y - x) * t; };
    return QColor::fromRgbF(float(lerp(a.redF(), b.redF())), float(lerp(a.greenF(), b.greenF())),
                            float(lerp(a.blueF(), b.blueF())), float(lerp(a.alphaF(), b.alphaF())));
}

} // namespace SheetPaint

using SheetPaint::mix;

// The fade is a child of its owner and the animation a child of the fade, so both go away with the
// widget.
CellFade::CellFade(QWidget* owner, int durationMs, double start)
    : QObject(owner)
    , m_owner(owner)
    , m_anim(new QVariantAnimation(this))
    , m_value(start)
    , m_target(start)
{
    m_anim->setDuration(durationMs);
    m_anim->setEasingCurve(QEasingCurve::InOutQuad);
    // Each animation frame stores the value and repaints the owner, whose paintEvent reads
    // value().
    connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_value = v.toDouble();
        m_owner->update();
    });
}

void CellFade::setTarget(double target)
{
    // Setting the current target again does nothing, so repeated setSelected(true) calls do not
    // restart the fade.
    if (target == m_target)
        return;
    m_target = target;
    m_anim->stop();
    // While the owner is hidden, for example while the sheet is still being built, the value jumps
    // straight to the target without animating.
    if (!m_owner->isVisible()) {
        m_value = target;
        m_owner->update();
        return;
    }
    // Starts from the present value rather than the old target, so a change made mid-fade reverses
    // smoothly from where it is.
    m_anim->setStartValue(m_value);
    m_anim->setEndValue(target);
    m_anim->start();
}

// ---- TapCell -----------------------------------------------------------------

TapCell::TapCell(const ThemeData& theme, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent)
    , m_theme(theme)
    , m_onTap(std::move(onTap))
{
    setCursor(Qt::PointingHandCursor);
}

void TapCell::mousePressEvent(QMouseEvent* event)
{
    // Only a left press arms the tap; a press of any other button disarms it.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void TapCell::mouseReleaseEvent(QMouseEvent* event)
{
    // The flag is cleared before the checks, so one press gives at most one tap, and releasing
    // outside the rectangle (dragging off) cancels it.
    const bool wasPressed = m_pressed;
    m_pressed = false;
    if (wasPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        tapped(event->position());
}

void TapCell::tapped(QPointF) { callTap(); }

void TapCell::callTap()
{
    // A cell built without a callback ignores taps.
    if (m_onTap) {
        // The callback may rebuild the sheet around this cell; keep it alive for the call.
        const auto onTap = m_onTap;
        onTap();
    }
}

// ---- ShapeCell / OverlayShapeCell --------------------------------------------

namespace {

// The box of a selectable cell: tinted with a primary border when selected (t = 1).
void paintChoiceBox(QPainter& p, const QRectF& box, const ColorScheme& s, double t)
{
    // Insets by half of the widest pen (1.5 px), so the border stays inside the widget at every t.
    const QRectF r = box.adjusted(0.75, 0.75, -0.75, -0.75);
    // The border goes from outlineVariant at 0.4 opacity to primary at 0.7 and thickens from 1 to
    // 1.5 px; the fill goes from clear to primary at 0.10 opacity.
    p.setPen(QPen(mix(atOpacity(s.outlineVariant, 0.4), atOpacity(s.primary, 0.7), t), 1 + 0.5 * t));
    p.setBrush(atOpacity(s.primary, 0.10 * t));
    p.drawRoundedRect(r, 8, 8);
}

// The width a cell's name may take: the cell less 2 px free at each side.
double cellLabelWidth(const QRectF& box) { return box.width() - 4; }

// The height of one line of a cell's name: its pixel size at line height 1.1.
double cellLabelLineHeight(const QFont& font) { return font.pointSizeF() * 96.0 / 72.0 * 1.1; }

// The name under a cell's picture, centred line by line.
void paintCellLabel(QPainter& p, const QRectF& area, const SheetPaint::CellLabel& label, const ColorScheme& s,
                    double t)
{
    p.setFont(label.font);
    // The text colour follows the same fade as the box, from a muted onSurfaceVariant to primary.
    p.setPen(mix(atOpacity(s.onSurfaceVariant, 0.8), s.primary, t));
    const double lineHeight = cellLabelLineHeight(label.font);
    double y = area.top();
    // Each line gets its own rectangle, inset 2 px at both sides to match cellLabelWidth, and
    // moves down by one line height.
    for (const QString& line : label.lines) {
        p.drawText(QRectF(area.left() + 2, y, area.width() - 4, lineHeight + 1), Qt::AlignHCenter | Qt::AlignTop,
                   line);
        y += lineHeight;
    }
}

// Vertical placement of a picture of `pictureSide` px, 2 px gap and the name's lines.
struct CellColumn {
    QRectF picture;
    QRectF label;
};

// Centres the picture, a 2 px gap and the name as one block. Example: a 20 px picture and one line
// at 6 px (4.5 pt, giving 6 × 1.1 = 6.6 px, plus 1 = 7.6) make 29.6 px, so in a 48 px cell the
// block starts 9.2 px down.
CellColumn cellColumn(const QRectF& box, double pictureSide, const SheetPaint::CellLabel& label)
{
    const double labelHeight = cellLabelLineHeight(label.font) * label.lines.size() + 1;
    const double total = pictureSide + 2 + labelHeight;
    const double top = box.top() + (box.height() - total) / 2;
    CellColumn c;
    c.picture = QRectF(box.center().x() - pictureSide / 2, top, pictureSide, pictureSide);
    // The name's area is 2 px taller than its lines and spans the full cell width; paintCellLabel
    // adds the side insets.
    c.label = QRectF(box.left(), top + pictureSide + 2, box.width(), labelHeight + 2);
    return c;
}

} // namespace

ShapeCell::ShapeCell(const ThemeData& theme, QRShapeDrawing preview, QString label, bool selected,
                     std::function<void()> onTap, QWidget* parent)
    : TapCell(theme, std::move(onTap), parent)
    , m_preview(std::move(preview))
    , m_label(std::move(label))
    , m_selected(selected)
    , m_fade(new CellFade(this, 150, selected ? 1 : 0))
{
    setAccessibleName(m_label);
}

void ShapeCell::setPreview(QRShapeDrawing preview)
{
    m_preview = std::move(preview);
    update();
}

void ShapeCell::setSelected(bool selected)
{
    // The flag changes at once, so the bold weight switches immediately while the colours follow
    // the fade.
    m_selected = selected;
    m_fade->setTarget(selected ? 1 : 0);
    update();
}

void ShapeCell::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& s = m_theme.colorScheme;
    const double t = m_fade->value();
    paintChoiceBox(p, rect(), s, t);
    // The name is fitted again on each paint, so its layout follows the cell's current width and
    // selection.
    const SheetPaint::CellLabel label = SheetPaint::cellLabel(m_label, cellLabelWidth(rect()), m_selected);
    const CellColumn c = cellColumn(rect(), 20, label);
    m_preview.paintCentred(p, c.picture);
    paintCellLabel(p, c.label, label, s, t);
}

OverlayShapeCell::OverlayShapeCell(const ThemeData& theme, char32_t icon, QString label, bool selected,
                                   std::function<void()> onTap, QWidget* parent)
    : TapCell(theme, std::move(onTap), parent)
    , m_icon(icon)
    , m_label(std::move(label))
    , m_selected(selected)
    , m_fade(new CellFade(this, 150, selected ? 1 : 0))
{
    setAccessibleName(m_label);
}

void OverlayShapeCell::setSelected(bool selected)
{
    m_selected = selected;
    m_fade->setTarget(selected ? 1 : 0);
    update();
}

void OverlayShapeCell::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& s = m_theme.colorScheme;
    const double t = m_fade->value();
    paintChoiceBox(p, rect(), s, t);
    const SheetPaint::CellLabel label = SheetPaint::cellLabel(m_label, cellLabelWidth(rect()), m_selected);
    const CellColumn c = cellColumn(rect(), 16, label);
    // The icon uses the same colour fade as the name, inside a 16 px picture area.
    MaterialIcon::paint(p, c.picture, m_icon, mix(atOpacity(s.onSurfaceVariant, 0.8), s.primary, t), 14);
    paintCellLabel(p, c.label, label, s, t);
}

// ---- ColorCell ---------------------------------------------------------------

ColorCell::ColorCell(const ThemeData& theme, QColor color, bool linked, std::function<void()> onTap, QWidget* parent)
    : TapCell(theme, std::move(onTap), parent)
    , m_color(color)
    , m_linked(linked)
{
    // Every colour cell gets the same accessible name instead of a label.
    setAccessibleName(QStringLiteral("colorCell"));
}

void ColorCell::setColor(QColor color, bool linked)
{
    m_color = color;
    m_linked = linked;
    update();
}

QColor ColorCell::inkColor() const
{
    // Light colours get near-black ink (alpha 222 of 255) and all others white; a colour with
    // luminance exactly 0.45 still gets white.
    if (Contrast::luminance(m_color.rgb()) > 0.45)
        return QColor(0, 0, 0, 222);
    return Qt::white;
}

void ColorCell::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& s = m_theme.colorScheme;
    // Insets 3 px at the sides, 2 px at the top and 5 px at the bottom, leaving room for the
    // shadow, which is offset 2 px down.
    const QRectF box = QRectF(rect()).adjusted(3, 2, -3, -5);
    // The shadow's alpha is scaled by the colour's own alpha, so a fully transparent colour casts
    // none.
    SheetPaint::softShadow(p, box, 10, atOpacity(m_color, 0.28 * m_color.alphaF()), QPointF(0, 2), 5);
    p.setPen(QPen(atOpacity(s.primary, 0.5), 1.5));
    p.setBrush(m_color);
    p.drawRoundedRect(box, 10, 10);

    const QColor ink = inkColor();
    const QFont labelFont = SheetPaint::font(6, 700);
    const QFont badgeFont = SheetPaint::font(5.5, 700);
    const double labelH = QFontMetricsF(labelFont).height();
    const double badgeH = QFontMetricsF(badgeFont).height() + 2;
    // Stacks a 14 px icon, a 2 px gap, the label and, while linked, another 2 px gap and the
    // badge, then centres the stack vertically in the box.
    const double total = 14 + 2 + labelH + (m_linked ? 2 + badgeH : 0);
    double y = box.top() + (box.height() - total) / 2;
    MaterialIcon::paint(p, QRectF(box.center().x() - 7, y, 14, 14), MaterialIcon::palette, ink, 14);
    y += 16;
    p.setFont(labelFont);
    p.setPen(ink);
    p.drawText(QRectF(box.left(), y, box.width(), labelH), Qt::AlignCenter, loc("colorCellLabel"));
    y += labelH;
    if (m_linked) {
        y += 2;
        const QString badge = loc("linkBadge");
        // The pill is the badge text's width plus 3 px on each side, filled with black at alpha 51
        // of 255, so it reads on any swatch colour.
        const double w = QFontMetricsF(badgeFont).horizontalAdvance(badge) + 6;
        const QRectF pill(box.center().x() - w / 2, y, w, badgeH);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 51));
        p.drawRoundedRect(pill, 3, 3);
        p.setFont(badgeFont);
        p.setPen(ink);
        p.drawText(pill, Qt::AlignCenter, badge);
    }
}

// ---- BgColorRow --------------------------------------------------------------

BgColorRow::BgColorRow(const ThemeData& theme, QString label, char32_t icon, std::function<void()> onTap,
                       std::function<void()> onClear, QWidget* parent)
    : TapCell(theme, std::move(onTap), parent)
    , m_label(std::move(label))
    , m_icon(icon)
    , m_onClear(std::move(onClear))
    , m_fade(new CellFade(this, 150, 0))
{
    setAccessibleName(m_label);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Height-for-width lets a layout ask heightForWidth, because the row's three layouts need
    // different heights.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void BgColorRow::setColor(QColor color, bool isSet)
{
    m_color = color;
    m_set = isSet;
    // The row's border and fill fade toward primary while a colour is set.
    m_fade->setTarget(isSet ? 1 : 0);
    updateGeometry();
    update();
}

QString BgColorRow::hexText() const { return ColorPickerMath::rowHexText(m_color.rgba()); }

// The three width bands match paintEvent. From 130 px, one line: 6 px padding at top and bottom
// around the larger of the 18 px swatch and label plus hex line. From 80 px, a column: a 14 px
// clear band, the 18 px swatch, a 4 px gap, and two label lines plus two hex lines. Below that:
// the swatch, a 3 px gap and two label lines. The hex lines are reserved even while unset, so the
// height does not depend on the set state.
int BgColorRow::heightForWidth(int w) const
{
    const double pad = 6;
    if (w >= 130) {
        const double label = QFontMetricsF(SheetPaint::font(10.5)).height();
        const double hex = QFontMetricsF(SheetPaint::monoFont(8)).height();
        return int(std::ceil(2 * pad + std::max(18.0, label + hex)));
    }
    if (w >= 80) {
        const double label = QFontMetricsF(SheetPaint::font(9)).height() * 2;
        const double hex = QFontMetricsF(SheetPaint::monoFont(7.5)).height() * 2;
        return int(std::ceil(2 * pad + 14 + 18 + 4 + label + hex));
    }
    const double label = QFontMetricsF(SheetPaint::font(8)).height() * 2;
    return int(std::ceil(2 * pad + 18 + 3 + label));
}

// 200 px falls in the one-line band.
QSize BgColorRow::sizeHint() const { return {200, heightForWidth(200)}; }

QRectF BgColorRow::clearButtonRect() const
{
    if (!showsClear())
        return {};
    // The same 8 px by 6 px inset as paintEvent, so the hit area matches what is drawn.
    const QRectF inner = QRectF(rect()).adjusted(8, 6, -8, -6);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // In the one-line layout the 14 px button sits at the trailing edge, vertically centred; in
    // right-to-left it moves to the left edge.
    if (width() >= 130) {
        const double x = rtl ? inner.left() : inner.right() - 14;
        return QRectF(x, inner.center().y() - 7, 14, 14);
    }
    if (width() >= 80)
        return QRectF(rtl ? inner.left() : inner.right() - 14, inner.top(), 14, 14);
    // Below 80 px the row draws no clear button, so there is nothing to hit.
    return {};
}

void BgColorRow::tapped(QPointF at)
{
    const QRectF clear = clearButtonRect();
    // The hit area is 4 px wider on every side than the drawn button, a 22 px square; a tap
    // outside it falls through to the ordinary tap.
    if (!clear.isEmpty() && clear.adjusted(-4, -4, 4, 4).contains(at)) {
        // Copied before the call, as in callTap, in case clearing rebuilds the sheet around this
        // row.
        const auto onClear = m_onClear;
        onClear();
        return;
    }
    callTap();
}

void BgColorRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& s = m_theme.colorScheme;
    const double t = m_fade->value();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    p.setPen(QPen(mix(atOpacity(s.outlineVariant, 0.4), atOpacity(s.primary, 0.6), t), 1 + 0.5 * t));
    p.setBrush(mix(atOpacity(s.surfaceContainerLow, 0.5), atOpacity(s.primary, 0.07), t));
    p.drawRoundedRect(box, 8, 8);
    const QRectF inner = QRectF(rect()).adjusted(8, 6, -8, -6);

    // A set row shows its colour; an unset row shows a neutral fill with the row's icon.
    auto drawSwatch = [&](const QRectF& r) {
        p.setPen(QPen(mix(atOpacity(s.outlineVariant, 0.4), atOpacity(s.primary, 0.5), t), 1));
        p.setBrush(m_set ? m_color : s.surfaceContainerHighest);
        p.drawEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
        if (!m_set)
            MaterialIcon::paint(p, r, m_icon, atOpacity(s.onSurfaceVariant, 0.6), 9);
    };
    auto drawClear = [&](const QRectF& r) {
        p.setPen(Qt::NoPen);
        p.setBrush(atOpacity(s.errorContainer, 0.6));
        p.drawEllipse(r);
        MaterialIcon::paint(p, r, MaterialIcon::close, s.onErrorContainer, 8);
    };

    const QColor muted = s.onSurfaceVariant;
    const int w = width();
    if (w >= 130) {
        const QRectF swatch(rtl ? inner.right() - 18 : inner.left(), inner.center().y() - 9, 18, 18);
        drawSwatch(swatch);
        // The trailing slot holds the clear button while one applies, else a faint chevron
        // pointing away from the swatch.
        const QRectF trailing(rtl ? inner.left() : inner.right() - 14, inner.center().y() - 7, 14, 14);
        if (showsClear()) {
            drawClear(trailing);
        } else {
            MaterialIcon::paint(p, trailing, rtl ? MaterialIcon::chevronLeft : MaterialIcon::chevronRight,
                                atOpacity(muted, 0.35), 12);
        }
        // Text runs between the swatch (7 px gap) and the trailing slot (4 px gap), mirrored in
        // right-to-left.
        const double textLeft = rtl ? trailing.right() + 4 : swatch.right() + 7;
        const double textRight = rtl ? swatch.left() - 7 : trailing.left() - 4;
        const QFont labelFont = SheetPaint::font(10.5, m_set ? 600 : 400);
        const QFont hexFont = SheetPaint::monoFont(8);
        const double labelH = QFontMetricsF(labelFont).height();
        // The hex line has zero height while unset, so the label alone is centred.
        const double hexH = m_set ? QFontMetricsF(hexFont).height() : 0;
        double y = inner.center().y() - (labelH + hexH) / 2;
        const QRectF labelRect(textLeft, y, textRight - textLeft, labelH);
        const Qt::Alignment align = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
        p.setFont(labelFont);
        p.setPen(m_set ? s.primary : muted);
        p.drawText(labelRect, align, QFontMetricsF(labelFont).elidedText(m_label, Qt::ElideRight, labelRect.width()));
        if (m_set) {
            p.setFont(hexFont);
            p.setPen(atOpacity(muted, 0.45));
            p.drawText(QRectF(textLeft, y + labelH, textRight - textLeft, hexH), align, hexText());
        }
        return;
    }

    // The narrow layouts centre the label and may break it inside a word when a word is wider than
    // the row.
    QTextOption centred(Qt::AlignHCenter | Qt::AlignTop);
    centred.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    double y = inner.top();
    if (w >= 80) {
        if (showsClear())
            drawClear(clearButtonRect());
        // The 14 px band is kept even when no clear button is drawn, so the swatch keeps its place
        // as the set state changes.
        y += 14;
        drawSwatch(QRectF(inner.center().x() - 9, y, 18, 18));
        y += 18 + 4;
        const QFont labelFont = SheetPaint::font(9, m_set ? 600 : 400);
        p.setFont(labelFont);
        p.setPen(m_set ? s.primary : muted);
        const double lh = QFontMetricsF(labelFont).height() * 2;
        p.drawText(QRectF(inner.left(), y, inner.width(), lh), m_label, centred);
        y += lh;
        if (m_set) {
            p.setFont(SheetPaint::monoFont(7.5));
            p.setPen(atOpacity(muted, 0.45));
            p.drawText(QRectF(inner.left(), y, inner.width(), inner.bottom() - y), hexText(), centred);
        }
        return;
    }
    // Below 80 px only the swatch and the label are drawn: no clear button and no hex value.
    drawSwatch(QRectF(inner.center().x() - 9, y, 18, 18));
    y += 18 + 3;
    p.setFont(SheetPaint::font(8, m_set ? 600 : 400));
    p.setPen(m_set ? s.primary : muted);
    p.drawText(QRectF(inner.left(), y, inner.width(), inner.bottom() - y), m_label, centred);
}

// ---- SliderRow ---------------------------------------------------------------

SliderRow::SliderRow(const ThemeData& theme, char32_t icon, QString label, int divisions,
                     std::function<void(int)> onStep, QWidget* parent)
    : QWidget(parent)
    , m_onStep(std::move(onStep))
{
    const ColorScheme& s = theme.colorScheme;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* iconLabel = new QLabel(this);
    iconLabel->setPixmap(MaterialIcon::pixmap(icon, atOpacity(s.onSurfaceVariant, 0.7), 12));
    iconLabel->setFixedSize(12, 12);
    row->addWidget(iconLabel);
    row->addSpacing(5);
    auto* text = new QLabel(label, this);
    text->setFont(SheetPaint::font(10, 500));
    QPalette pal = text->palette();
    pal.setColor(QPalette::WindowText, s.onSurface);
    text->setPalette(pal);
    row->addWidget(text);
    row->addSpacing(6);

    m_slider = new QSlider(Qt::Horizontal, this);
    // Whole steps 0..divisions; single and page steps of 1 move the slider one step per key press.
    m_slider->setRange(0, divisions);
    m_slider->setSingleStep(1);
    m_slider->setPageStep(1);
    m_slider->setFixedHeight(24);
    // Placeholders: %1 is the faint track, %2 the primary filled track and handle, %3 the
    // translucent ring around a pressed handle.
    m_slider->setStyleSheet(
        QStringLiteral("QSlider::groove:horizontal { height: 2px; background: %1; border-radius: 1px; }"
                       "QSlider::sub-page:horizontal { background: %2; border-radius: 1px; }"
                       "QSlider::add-page:horizontal { background: %1; border-radius: 1px; }"
                       "QSlider::handle:horizontal { background: %2; width: 10px; height: 10px;"
                       " margin: -4px 0; border-radius: 5px; }"
                       "QSlider::handle:horizontal:pressed { border: 3px solid %3; margin: -7px -3px; }")
            .arg(ControlStyle::cssColor(atOpacity(s.outlineVariant, 0.4)), ControlStyle::cssColor(s.primary),
                 ControlStyle::cssColor(atOpacity(s.primary, 0.10))));
    // The slider takes all the width left over by the icon, label and chip.
    row->addWidget(m_slider, 1);
    row->addSpacing(6);

    m_chip = new QLabel(this);
    m_chip->setFont(SheetPaint::font(9, 700));
    m_chip->setAlignment(Qt::AlignCenter);
    m_chip->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 4px; padding: 2px 6px; }")
                              .arg(ControlStyle::cssColor(atOpacity(s.primaryContainer, 0.5)),
                                   ControlStyle::cssColor(s.onPrimaryContainer)));
    row->addWidget(m_chip);

    connect(m_slider, &QSlider::valueChanged, this, [this](int step) {
        // Every move by the user reports the new step; moves made by setState are held back by
        // m_quiet.
        if (!m_quiet && m_onStep)
            m_onStep(step);
    });
}

void SliderRow::setState(int step, const QString& valueText)
{
    // The quiet flag covers the synchronous valueChanged from setValue, so restoring a step does
    // not echo back to the callback. The chip text comes from the caller and is not derived from
    // the step.
    m_quiet = true;
    m_slider->setValue(step);
    m_quiet = false;
    m_chip->setText(valueText);
}

QString SliderRow::valueText() const { return m_chip->text(); }

// ---- NavArrow ----------------------------------------------------------------

NavArrow::NavArrow(const ThemeData& theme, char32_t chevron, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent)
    , m_theme(theme)
    , m_chevron(chevron)
    , m_onTap(std::move(onTap))
    , m_fade(new CellFade(this, 150, 0))
{
    // Starts disabled and faded out, so it lets clicks through until setArrowEnabled(true).
    setFixedSize(20, 36);
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
}

void NavArrow::setArrowEnabled(bool enabled)
{
    m_enabled = enabled;
    // A hidden arrow lets clicks through to what lies below it.
    setAttribute(Qt::WA_TransparentForMouseEvents, !enabled);
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // The fade goes out as soon as the arrow is disabled, and clicks already pass through during
    // the fade.
    m_fade->setTarget(enabled ? 1 : 0);
}

void NavArrow::paintEvent(QPaintEvent*)
{
    // A fully faded arrow paints nothing; otherwise the whole chevron is drawn at the fade's
    // opacity.
    if (m_fade->value() <= 0)
        return;
    QPainter p(this);
    p.setOpacity(m_fade->value());
    MaterialIcon::paint(p, rect(), m_chevron, atOpacity(m_theme.colorScheme.onSurfaceVariant, 0.6), 14);
}

// Accepting the press makes this widget receive the matching release.
void NavArrow::mousePressEvent(QMouseEvent* event) { event->accept(); }

void NavArrow::mouseReleaseEvent(QMouseEvent* event)
{
    // A tap needs the arrow enabled, a left button and a release inside; the callback is copied
    // before it runs, as in callTap.
    if (m_enabled && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) {
        const auto onTap = m_onTap;
        onTap();
    }
}
