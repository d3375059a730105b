#pragma once

#include <QRgb>
#include <QString>

#include "models/qr_style_options.h"

// The style edits of the style sheet, each a new style built with the copy operations
// of the style model from the current one. The sheet reports every result whole.
namespace ShapeSheetEdits {

// The three shape tabs; each has its own colour field.
enum class ShapePart {
    body,
    frame,
    ball
};
// The background colour a picker edits.
enum class BgTarget {
    bg,
    light,
    overlay
};

QRStyleOptions applyShape(const QRStyleOptions& style, QRBoxShape shape);
QRStyleOptions applyShape(const QRStyleOptions& style, QREyeFrameShape shape);
QRStyleOptions applyShape(const QRStyleOptions& style, QREyeBallShape shape);
// body: dark; frame: frameColor; ball: ballColor.
QRStyleOptions applyShapeColor(const QRStyleOptions& style, ShapePart part, QRgb color);
// frame clears frameColor, any other part ballColor: the part follows the body colour again.
QRStyleOptions unlinkColor(const QRStyleOptions& style, ShapePart part);
// overlay sets the margin colour, any other target the light colour.
QRStyleOptions bgLive(const QRStyleOptions& style, BgTarget target, QRgb color);
QRStyleOptions setCorner(const QRStyleOptions& style, QRCornerShape corner);
QRStyleOptions setHalo(const QRStyleOptions& style, QROverlayShape halo);
// Opaque white.
QRStyleOptions clearLight(const QRStyleOptions& style);
// The margin colour unset; every other colour and the halo shape kept.
QRStyleOptions clearOverlay(const QRStyleOptions& style);

// The colour a background picker starts from: the margin colour (transparent when
// unset) for overlay, the light colour otherwise.
QRgb bgColor(const QRStyleOptions& style, BgTarget target);
// Text key of a background picker's title.
QString bgPickerLabelKey(BgTarget target);
// Text key of a shape's name ("shapeRoundedSquare"); names without an entry are their own key.
QString shapeKey(const QString& shapeName);
// The colour the shape previews are drawn in: the tab's colour (laid over the
// sheet) while it stands out from the sheet by 3:1, else `ink`, the sheet's own
// text colour, so a black body on a dark sheet stays visible. The colour cell
// still shows the tab's colour itself.
QRgb shapeGlyphColor(QRgb tabColor, QRgb sheet, QRgb ink);

// One slider of the sheet: a whole number of steps from `min` to `max`.
struct SliderSpec {
    double min = 0;
    double max = 1;
    int divisions = 1;

    // min + k x step, as the double nearest to that decimal value (no drift from
    // repeated additions). k is limited to 0..divisions.
    double valueAt(int k) const;
    // The step nearest to `value` once limited to the range.
    int stepOf(double value) const;
};

// The sliders and the fields they set.
enum class SliderField {
    scale,
    eyeScale,
    canvasPadding,
    overlayScale
};
SliderSpec sliderSpec(SliderField field);
double sliderFieldValue(const QRStyleOptions& style, SliderField field);
QRStyleOptions setSliderField(const QRStyleOptions& style, SliderField field, double value);
// The chip text: 100 x value to the nearest integer and "%"; for the margin 100 x (1 - 2p)
// with p limited to 0..0.4.
QString sliderValueText(const QRStyleOptions& style, SliderField field);
// The value the slider sits at: the field, or for the margin the limited field.
double sliderShownValue(const QRStyleOptions& style, SliderField field);

} // namespace ShapeSheetEdits
