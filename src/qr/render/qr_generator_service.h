#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QString>
#include <optional>

#include "models/qr_style_options.h"

// Outcome of testTemplateDesign.
struct TemplateDesignTestResult {
    // The decoded text; none when nothing was decoded or decoding failed.
    std::optional<QString> decoded;
    // The PNG bytes that were tested.
    QByteArray image;
    // `decoded` is present, not blank, and equals the data (both trimmed).
    bool isReadable = false;
};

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

    // ---- The same steps on decoded images ------------------------------------
    // Plain image work without encoding, safe on a worker thread; they throw as above.

    // The styled code of `data` (as generateQRWithBackground), `picture` drawn inside when given.
    static QImage renderCodeImage(const QString& data, const QRStyleOptions& options, const QImage* picture = nullptr);
    // The halo of the style on a rendered code (as applyShapeFromOptions).
    static QImage applyShapeToImage(const QImage& code, const QRStyleOptions& options);

    // ---- Readability self-checks (qr_generator_readability.cpp) ---------------
    // None of them keeps state or throws, except testTemplateDesign as noted.

    // True when the style passes the readability rules on its colours and sizes
    // (contrast of dark, eye-frame and margin colours, no light-on-dark code,
    // module scale, centre-icon size, canvas padding); any error gives false.
    static QCoro::Task<bool> testQRReadability(QRStyleOptions options);
    // The colour part of those rules: dark against light, no light-on-dark code, eye-frame
    // and margin colour contrast.
    static bool passesColorRules(const QRStyleOptions& options);
    // The read-back of a finished image judges it as common readers would: one plain pass
    // (decodePlainFromBytes), never the recoveries the reader tries on photos, so a code
    // called readable here scans.
    // True only when the image decodes to exactly `expected` (no trimming).
    static QCoro::Task<bool> selfScanCheck(QByteArray image, QString expected);
    // Builds the final design image with buildFinalDesignImage and decodes it.
    // A failure to build the image (QRDataTooLongException, ImageCodecException)
    // is not caught; a failure to decode gives no text.
    static QCoro::Task<TemplateDesignTestResult> testTemplateDesign(std::optional<QByteArray> backgroundImage,
                                                                    QString data, bool isMerged, QRStyleOptions options,
                                                                    double qrScale = 0.25, double qrX = 0.5,
                                                                    double qrY = 0.5);
    // True when the text's UTF-8 bytes fit a version-40, level-L symbol in byte mode.
    static bool canEncode(const QString& text);
};
