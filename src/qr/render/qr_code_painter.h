#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <qrcodegen.hpp>

#include "models/qr_style_options.h"

// The painting steps of the styled code renderer (internal to QRGeneratorService).
class QRCodePainter {
public:
    // Paints `symbol` with `options` on a square canvas of (n + 8) x boxSize pixels; `picture`,
    // when given, is drawn inside the code and shows through its light modules.
    static QImage paint(const qrcodegen::QrCode& symbol, const QImage* picture, const QRStyleOptions& options);

    // One eye: light backing of the 7 x 7 area at (x, y), the frame with its hole punched
    // through an offscreen layer, and the ball. m is the module size, e the eye scale.
    static void drawFinderPatternScaled(QPainter& painter, QREyeFrameShape frameShape, QREyeBallShape ballShape,
                                        QRCornerShape cornerShape, const QColor& frameColor, const QColor& ballColor,
                                        double x, double y, double m, double e, const QColor& light);

    // Eye ball in the square `box`, with its core disc where the shape has one.
    static void drawBallShape(QPainter& painter, QREyeBallShape shape, const QRectF& box, const QColor& color);

    // Centre icon of side fraction k on a W x H canvas, on a rounded plate (none when the plate
    // is fully transparent). Undecodable bytes draw nothing.
    static void drawCenterIcon(QPainter& painter, const QByteArray& bytes, double width, double height,
                               const QColor& plate, double k);
};
