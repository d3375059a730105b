#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <optional>

#include "models/qr_style_options.h"

// The raster renderer of styled codes and its two finishing steps. Every operation
// takes and yields encoded PNG bytes and runs on the calling (UI) thread.
//
// Errors travel through the task and are rethrown at co_await:
// QRDataTooLongException when no level and version hold the text, and
// ImageCodecException when a given picture cannot be decoded.
class QRGeneratorService {
public:
    // Renders `data` with `options` at the first fit of level (H, Q, M, L) and version
    // (from the style's version up to 40). `backgroundImage`, when given, is drawn inside the
    // code and shows through its light modules. Yields the PNG of a square image.
    static QCoro::Task<QByteArray> generateQRWithBackground(std::optional<QByteArray> backgroundImage, QString data,
                                                            QRStyleOptions options = {});

    // The halo of the style (QRShapeOverlay::apply with the style's ball shape, colours, halo
    // shape, padding limited to 0 .. 0.35 and halo scale). Returns `codeImage` when the style has none.
    static QCoro::Task<QByteArray> applyShapeFromOptions(QByteArray codeImage, QRStyleOptions options);

    // Places the haloed code on `backgroundImage` (or a 1024 x 1024 white canvas): the longer side
    // of the canvas is 1024; `qrScale` is the code's side as a fraction of the canvas width, and
    // (`qrX`, `qrY`) its centre as fractions of the canvas width and height.
    static QCoro::Task<QByteArray> compositeQROnBackground(std::optional<QByteArray> backgroundImage, QString data,
                                                           QRStyleOptions options, double qrScale, double qrX,
                                                           double qrY);

    // The finished design: merged designs carry the picture inside the code; other designs with a
    // picture are composited onto it; without a picture the plain styled code. Halo included.
    static QCoro::Task<QByteArray> buildFinalDesignImage(std::optional<QByteArray> backgroundImage, QString data,
                                                         bool isMerged, QRStyleOptions options, double qrScale,
                                                         double qrX, double qrY);
};
