#pragma once

#include <QByteArray>
#include <QRectF>
#include <QRgb>
#include <exception>
#include <optional>

#include "models/qr_shapes.h"

// Requested symbol version and stored error-correction number. Built whole; no copy operation.
struct QRCodeOptions {
    int version = 4; // smallest version the renderer may use (below 1 counts as 1)
    int errorCorrectionLevel = 1; // format-indicator number: L 1, M 0, Q 3, H 2; stored only

    bool operator==(const QRCodeOptions&) const = default;
};

struct QRColors {
    QRgb dark = 0xFF000000;
    QRgb light = 0xFFFFFFFF; // 0x00000000 paints no background
    std::optional<QRgb> overlay; // margin colour behind a padded code
    std::optional<QRgb> frameColor; // unset: dark
    std::optional<QRgb> ballColor; // unset: dark
    QROverlayShape overlayShape = QROverlayShape::none;

    struct Changes {
        std::optional<QRgb> dark;
        std::optional<QRgb> light;
        std::optional<QRgb> overlay;
        std::optional<QRgb> frameColor;
        std::optional<QRgb> ballColor;
        std::optional<QROverlayShape> overlayShape;
        bool clearFrameColor = false;
        bool clearBallColor = false;
    };
    // Given values replace their fields, absent ones keep them; a clear flag empties its
    // field and wins over a value given for it. The margin colour cannot be emptied here.
    QRColors copyWith(const Changes& changes) const;

    QRgb effectiveFrameColor() const { return frameColor.value_or(dark); }
    QRgb effectiveBallColor() const { return ballColor.value_or(dark); }

    bool operator==(const QRColors&) const = default;
};

struct QRSize {
    double boxSize = 6.0; // canvas pixels per module
    double scale = 0.8; // fill fraction of a data module (capped per shape)
    double eyeScale = 1.0; // size factor of the eyes inside their 7x7 area
    double canvasPadding = 0.0; // fraction of the side left free on each edge
    double overlayScale = 1.2; // halo radius as a multiple of half the code's width
    std::optional<QRBoxShape> boxShape;
    std::optional<QRCornerShape> cornerShape;
    std::optional<QREyeFrameShape> eyeFrameShape;
    std::optional<QREyeBallShape> eyeBallShape;

    struct Changes {
        std::optional<double> scale;
        std::optional<double> eyeScale;
        std::optional<double> canvasPadding;
        std::optional<double> overlayScale;
        std::optional<QRBoxShape> boxShape;
        std::optional<QRCornerShape> cornerShape;
        std::optional<QREyeFrameShape> eyeFrameShape;
        std::optional<QREyeBallShape> eyeBallShape;
    };
    // boxSize is always kept; shapes still unset after merging become square.
    QRSize copyWith(const Changes& changes = {}) const;

    QRBoxShape effectiveBoxShape() const { return boxShape.value_or(QRBoxShape::square); }
    QRCornerShape effectiveCornerShape() const { return cornerShape.value_or(QRCornerShape::square); }
    QREyeFrameShape effectiveEyeFrameShape() const { return eyeFrameShape.value_or(QREyeFrameShape::square); }
    QREyeBallShape effectiveEyeBallShape() const { return eyeBallShape.value_or(QREyeBallShape::square); }

    bool operator==(const QRSize&) const = default;
};

// The complete, immutable style of one code. Changes go through copyWith.
struct QRStyleOptions {
    QRCodeOptions qrOptions;
    QRColors colors;
    QRSize size;
    std::optional<QByteArray> centerIconBytes; // encoded picture, shared between copies
    double centerIconSize = 0.2; // fraction of the canvas side
    std::optional<QRgb> centerIconBg; // plate colour; unset: the light colour
    // Part of the background picture to use, as fractions of its width (left, right) and
    // height (top, bottom); unset: the largest centred square.
    std::optional<QRectF> bgCropRect;

    struct Changes {
        std::optional<QRColors> colors;
        std::optional<QRSize> size;
        std::optional<QByteArray> centerIconBytes;
        std::optional<double> centerIconSize;
        std::optional<QRgb> centerIconBg;
        std::optional<QRectF> bgCropRect;
        bool clearCenterIcon = false;
        bool clearCenterIconBg = false;
        bool clearBgCropRect = false;
    };
    // qrOptions is always kept; given values replace, absent keep, clear flags win.
    QRStyleOptions copyWith(const Changes& changes) const;

    bool operator==(const QRStyleOptions&) const = default;
};

// Raised by the renderer when no error-correction level and version up to 40 hold the payload.
class QRDataTooLongException : public std::exception {
public:
    const char* what() const noexcept override { return "QRDataTooLongException: data exceeds QR capacity"; }
};
