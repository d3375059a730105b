#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QRgb>
#include <QSizeF>
#include <QString>
#include <optional>

#include "models/qr_result.h"
#include "models/qr_style_options.h"

// The arithmetic of the design panel, its comparison view and its dialogs: pure functions,
// so the geometry can be checked in tables.
namespace DesignPanelMath {

// ---- Comparison clippers --------------------------------------------------
// Each gives the clip rectangle of a box of its own size (w x h); `split` is the split as a
// fraction of the comparison area's width `fullWidth`.

// The before picture: everything left of the split line.
QRectF leftImageClip(double split, double fullWidth, QSizeF box);
// The after picture: everything right of the split line.
QRectF rightImageClip(double split, QSizeF box);
// The "Before" label (10 px from the area's left edge): its part left of the line.
QRectF leftLabelClip(double split, double fullWidth, QSizeF label);
// The "After" label (10 px from the area's right edge): its part right of the line.
QRectF rightLabelClip(double split, double fullWidth, QSizeF label);

// Inset of both labels from the area's sides and top.
inline constexpr double kLabelInset = 10.0;

// The split for a press at x in an area `width` wide: x / width limited to 0..1.
double splitAt(double x, double width);

// ---- Placement of a separate code on its picture ---------------------------
// The picture fitted into `area` (centred) and the code square of side qrScale x fitted
// width, centred at `offset` (fractions of the fitted picture) but kept inside it. Without
// a picture size the picture counts as square.
struct PlacedCode {
    QRectF picture;
    QRectF code;
};
PlacedCode placeCode(QSizeF area, std::optional<QSizeF> imageSize, QPointF offset, double qrScale);

// ---- Preview of a placed code ----------------------------------------------
inline constexpr int kSmartPreviewSide = 512;
// The square the code takes on the 512 x 512 preview canvas.
QRectF smartPreviewCodeRect(QPointF offset, double qrScale);

// ---- Centre-icon plate -----------------------------------------------------
// The plate's base colour: the light colour, or white when that is fully transparent.
QRgb plateBase(const QRStyleOptions& style);
// The plate is on unless it is set to the transparent colour.
bool plateOn(const QRStyleOptions& style);
// The plate colour now: the set colour unless unset or transparent, else the base colour.
QRgb plateColor(const QRStyleOptions& style);
// The swatches offered, each colour once at its first place.
QList<QRgb> plateSwatches(const QRStyleOptions& style);
// The check mark on a selected swatch: black on a light swatch, white on a dark one.
QRgb checkMarkColor(QRgb swatch);
// The badge of the icon size: "20%".
QString iconSizeText(double size);

// ---- Readability report ----------------------------------------------------
inline constexpr int kDecodedDataLimit = 60;
// The decoded data as the report shows it: whole up to 60 UTF-16 units, else cut with "...".
QString decodedDataText(const QString& value);
// The display name of a content type: a language-table key, or a name shown as it stands.
struct TypeName {
    QString text;
    bool isKey = false;
};
TypeName typeName(QRResultType type);

} // namespace DesignPanelMath
