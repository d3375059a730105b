/*
 * A set of pure edits on a QR style: each function takes a QRStyleOptions and returns a new copy
 * with one change made through copyWith. The changes are a shape, a part colour, a background or
 * margin colour, the corner, the halo, or a slider value. Read-back helpers give the current
 * background colour, the slider value and its percent text. There are also lookups for label keys
 * and the shape-preview colour. SliderSpec converts between slider positions and stored values in
 * whole thousandths, so the same step always gives the same number. No state is kept, so the
 * functions can be called in any order.
 */
#include "widgets/design/shape_sheet_edits.h"

#include <QHash>
#include <algorithm>
#include <cmath>

#include "core/theme/contrast.h"
#include "widgets/design/color_picker_math.h"

namespace ShapeSheetEdits {

namespace {

// Replaces only the size group. Size fields left empty in `changes` keep their current values, and
// colours are untouched.
QRStyleOptions withSize(const QRStyleOptions& style, const QRSize::Changes& changes)
{
    return style.copyWith({.size = style.size.copyWith(changes)});
}

QRStyleOptions withColors(const QRStyleOptions& style, const QRColors::Changes& changes)
{
    return style.copyWith({.colors = style.colors.copyWith(changes)});
}

// Slider values are multiples of 1/1000 (steps of 0.025 at the finest).
constexpr double kSliderUnit = 1000.0;

} // namespace

QRStyleOptions applyShape(const QRStyleOptions& style, QRBoxShape shape)
{
    return withSize(style, {.boxShape = shape});
}

QRStyleOptions applyShape(const QRStyleOptions& style, QREyeFrameShape shape)
{
    return withSize(style, {.eyeFrameShape = shape});
}

QRStyleOptions applyShape(const QRStyleOptions& style, QREyeBallShape shape)
{
    return withSize(style, {.eyeBallShape = shape});
}

// ShapePart picks the colour field, and the body maps to the dark colour. An enum value outside
// the three cases returns the style unchanged.
QRStyleOptions applyShapeColor(const QRStyleOptions& style, ShapePart part, QRgb color)
{
    switch (part) {
    case ShapePart::body:
        return withColors(style, {.dark = color});
    case ShapePart::frame:
        return withColors(style, {.frameColor = color});
    case ShapePart::ball:
        return withColors(style, {.ballColor = color});
    }
    return style;
}

// Any part other than frame clears the ball colour.
QRStyleOptions unlinkColor(const QRStyleOptions& style, ShapePart part)
{
    if (part == ShapePart::frame)
        return withColors(style, {.clearFrameColor = true});
    return withColors(style, {.clearBallColor = true});
}

// Any target other than overlay writes the light (background) colour.
QRStyleOptions bgLive(const QRStyleOptions& style, BgTarget target, QRgb color)
{
    if (target == BgTarget::overlay)
        return withColors(style, {.overlay = color});
    return withColors(style, {.light = color});
}

QRStyleOptions setCorner(const QRStyleOptions& style, QRCornerShape corner)
{
    return withSize(style, {.cornerShape = corner});
}

QRStyleOptions setHalo(const QRStyleOptions& style, QROverlayShape halo)
{
    return withColors(style, {.overlayShape = halo});
}

// Resets the light colour to opaque white rather than removing it; only the margin colour can be
// absent.
QRStyleOptions clearLight(const QRStyleOptions& style) { return withColors(style, {.light = 0xFFFFFFFFu}); }

// Only these five fields are carried over. The margin colour, and any other QRColors field, takes
// the default of a fresh QRColors.
QRStyleOptions clearOverlay(const QRStyleOptions& style)
{
    // The copy operation cannot unset the margin colour: build the colours anew.
    QRColors colors;
    colors.dark = style.colors.dark;
    colors.light = style.colors.light;
    colors.frameColor = style.colors.frameColor;
    colors.ballColor = style.colors.ballColor;
    colors.overlayShape = style.colors.overlayShape;
    return style.copyWith({.colors = colors});
}

// When no margin colour is set, this reports fully transparent 0.
QRgb bgColor(const QRStyleOptions& style, BgTarget target)
{
    if (target == BgTarget::overlay)
        return style.colors.overlay.value_or(0x00000000u);
    return style.colors.light;
}

QString bgPickerLabelKey(BgTarget target)
{
    return target == BgTarget::overlay ? QStringLiteral("overlayColor") : QStringLiteral("qrLightColor");
}

// A name not in the table is returned as its own key.
QString shapeKey(const QString& shapeName)
{
    static const QHash<QString, QString> nameToKey = {
        {QStringLiteral("square"), QStringLiteral("shapeSquare")},
        {QStringLiteral("circle"), QStringLiteral("shapeCircle")},
        {QStringLiteral("roundedSquare"), QStringLiteral("shapeRoundedSquare")},
        {QStringLiteral("diamond"), QStringLiteral("shapeDiamond")},
        {QStringLiteral("hexagon"), QStringLiteral("shapeHexagon")},
        {QStringLiteral("triangle"), QStringLiteral("shapeTriangle")},
        {QStringLiteral("dots"), QStringLiteral("shapeDots")},
        {QStringLiteral("rounded2"), QStringLiteral("shapeRounded2")},
        {QStringLiteral("leaf"), QStringLiteral("shapeLeaf")},
        {QStringLiteral("star"), QStringLiteral("shapeStar")},
        {QStringLiteral("clover"), QStringLiteral("shapeClover")},
        {QStringLiteral("plus"), QStringLiteral("shapePlus")},
        {QStringLiteral("wave"), QStringLiteral("shapeWave")},
        {QStringLiteral("teardrop"), QStringLiteral("shapeTeardrop")},
        {QStringLiteral("vertical"), QStringLiteral("shapeVertical")},
        {QStringLiteral("horizontal"), QStringLiteral("shapeHorizontal")},
        {QStringLiteral("rounded3"), QStringLiteral("shapeRounded3")},
        {QStringLiteral("rounded4"), QStringLiteral("shapeRounded4")},
        {QStringLiteral("shield"), QStringLiteral("shapeShield")},
        {QStringLiteral("heart"), QStringLiteral("shapeHeart")},
        {QStringLiteral("octagon"), QStringLiteral("shapeOctagon")},
        {QStringLiteral("pentagon"), QStringLiteral("shapePentagon")},
        {QStringLiteral("roundedDiamond"), QStringLiteral("shapeRoundedDiamond")},
        {QStringLiteral("smallSquare"), QStringLiteral("shapeSmallSquare")},
    };
    return nameToKey.value(shapeName, shapeName);
}

// Works out what the tab colour looks like over the sheet by blending each channel by its alpha.
// For example, alpha 128 gives a ≈ 0.502, and red 255 over sheet red 0 gives 128. If that blended
// colour reaches a 3:1 contrast ratio with the sheet, the tab colour is kept with its alpha;
// otherwise the ink colour is used.
QRgb shapeGlyphColor(QRgb tabColor, QRgb sheet, QRgb ink)
{
    const double a = qAlpha(tabColor) / 255.0;
    const auto blend = [a](int top, int below) { return int(std::lround(top * a + below * (1 - a))); };
    const QRgb shown = qRgb(blend(qRed(tabColor), qRed(sheet)), blend(qGreen(tabColor), qGreen(sheet)),
                            blend(qBlue(tabColor), qBlue(sheet)));
    constexpr double kGlyphContrast = 3.0;
    return Contrast::ratio(shown, sheet) >= kGlyphContrast ? tabColor : ink;
}

// The step is clamped to 0..divisions, and the maths is done in thousandths to avoid drift. For
// scale (0.4 to 1.0 in 12 steps): minUnits is 400 and stepUnits is 50, so k = 3 gives 550/1000 =
// 0.55.
double SliderSpec::valueAt(int k) const
{
    k = std::clamp(k, 0, divisions);
    const double minUnits = std::round(min * kSliderUnit);
    const double stepUnits = std::round((max - min) / divisions * kSliderUnit);
    return (minUnits + k * stepUnits) / kSliderUnit;
}

// This is the inverse of valueAt; out-of-range values map to the end steps. For scale, 0.55 gives
// (0.15 / 0.6) * 12 = 3.
int SliderSpec::stepOf(double value) const
{
    const double limited = std::clamp(value, min, max);
    return std::clamp(ColorPickerMath::roundHalfAway((limited - min) / (max - min) * divisions), 0, divisions);
}

// Each spec is {min, max, divisions}, giving steps of 0.05, 0.05, 0.025 and 0.1.
SliderSpec sliderSpec(SliderField field)
{
    switch (field) {
    case SliderField::scale:
        return {0.4, 1.0, 12};
    case SliderField::eyeScale:
        return {0.6, 1.4, 16};
    case SliderField::canvasPadding:
        return {0.0, 0.4, 16};
    case SliderField::overlayScale:
        return {0.0, 2.0, 20};
    }
    return {};
}

double sliderFieldValue(const QRStyleOptions& style, SliderField field)
{
    switch (field) {
    case SliderField::scale:
        return style.size.scale;
    case SliderField::eyeScale:
        return style.size.eyeScale;
    case SliderField::canvasPadding:
        return style.size.canvasPadding;
    case SliderField::overlayScale:
        return style.size.overlayScale;
    }
    return 0;
}

QRStyleOptions setSliderField(const QRStyleOptions& style, SliderField field, double value)
{
    switch (field) {
    case SliderField::scale:
        return withSize(style, {.scale = value});
    case SliderField::eyeScale:
        return withSize(style, {.eyeScale = value});
    case SliderField::canvasPadding:
        return withSize(style, {.canvasPadding = value});
    case SliderField::overlayScale:
        return withSize(style, {.overlayScale = value});
    }
    return style;
}

double sliderShownValue(const QRStyleOptions& style, SliderField field)
{
    const double value = sliderFieldValue(style, field);
    // Only the displayed padding is limited to 0..0.4. The stored value is left as it is.
    if (field == SliderField::canvasPadding)
        return std::clamp(value, 0.0, 0.4);
    return value;
}

QString sliderValueText(const QRStyleOptions& style, SliderField field)
{
    const double value = sliderShownValue(style, field);
    // Padding is shown as the share of the canvas left for the code. For example, 0.1 shows 80%, 0
    // shows 100% and 0.4 shows 20%. The other fields show value × 100, so 0.55 shows 55%.
    const double percent = field == SliderField::canvasPadding ? 100 * (1 - 2 * value) : 100 * value;
    return QString::number(ColorPickerMath::roundHalfAway(percent)) + QLatin1Char('%');
}

} // namespace ShapeSheetEdits
