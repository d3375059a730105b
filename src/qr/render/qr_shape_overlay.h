#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QRgb>

#include "models/qr_shapes.h"

// The halo step: widens a rendered code by a margin and fills a decorative outline
// around it with small fading dots in the eye-ball shape.
class QRShapeOverlay {
public:
    // `codeImage` is the PNG of a code rendered with the same `padding`. Returns a PNG of side
    // W0 + 8 * W0 / 41 (truncated), or `codeImage` itself when `overlayShape` is none.
    // Throws ImageCodecException when `codeImage` cannot be decoded.
    static QCoro::Task<QByteArray> apply(QREyeBallShape dotShape, QRgb light, QRgb dark, QByteArray codeImage,
                                         QROverlayShape overlayShape, double padding, double overlayScale);
    // The same step on a decoded code image; returns `code` itself when `overlayShape` is none.
    // Plain image work, safe on any thread.
    static QImage applyToImage(QREyeBallShape dotShape, QRgb light, QRgb dark, const QImage& code,
                               QROverlayShape overlayShape, double padding, double overlayScale);
};
