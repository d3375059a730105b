/*
 * Readability checks for styled codes: fixed rules on colours and sizes, a read-back of rendered
 * PNG bytes through the plain decoder, and a capacity probe for a text. testQRReadability runs
 * passesColorRules first and then the size rules. testTemplateDesign renders through
 * buildFinalDesignImage before decoding, so it carries that method's errors; the other checks turn
 * any exception into false.
 */
#include "qr/render/qr_generator_service.h"
#include "qr/render/qr_symbol_encoder.h"

#include <algorithm>
#include <cmath>
#include <qrcodegen.hpp>
#include <vector>

#include "core/theme/contrast.h"
#include "qr/read/qr_decoder_platform.h"

namespace {

// Checks run in order and the first failure wins: colours, then a module scale of at least 0.4, a
// centre icon no larger than 0.25 when one is set, and canvas padding at most 0.38. A scale of
// 0.39 fails even with perfect contrast.
bool passesReadabilityRules(const QRStyleOptions& options)
{
    if (!QRGeneratorService::passesColorRules(options))
        return false;
    if (options.size.scale < 0.4)
        return false;
    if (options.centerIconBytes && options.centerIconSize > 0.25)
        return false;
    if (options.size.canvasPadding > 0.38)
        return false;
    return true;
}

} // namespace

bool QRGeneratorService::passesColorRules(const QRStyleOptions& options)
{
    const QRColors& colors = options.colors;
    const bool clearLight = qAlpha(colors.light) == 0;
    // A fully transparent light colour is judged as opaque white, so dark must reach 2.5 against
    // white; any other light colour is itself the background.
    const QRgb background = clearLight ? qRgba(255, 255, 255, 255) : colors.light;

    if (Contrast::ratio(colors.dark, background) < 2.5)
        return false;
    // A light code on a dark background; a transparent background is judged as white.
    if (!clearLight && Contrast::luminance(colors.dark) > Contrast::luminance(background))
        return false;
    if (Contrast::ratio(colors.effectiveFrameColor(), background) < 2.0)
        return false;
    // The overlay colour, when set, only needs a ratio of 1.8 against dark, a looser bound than
    // the 2.5 of dark against the background.
    if (colors.overlay && Contrast::ratio(colors.dark, *colors.overlay) < 1.8)
        return false;
    return true;
}

QCoro::Task<bool> QRGeneratorService::testQRReadability(QRStyleOptions options)
{
    try {
        co_return passesReadabilityRules(options);
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<bool> QRGeneratorService::selfScanCheck(QByteArray image, QString expected)
{
    try {
        QCoro::Task<std::optional<QString>> decode = decodePlainFromBytes(image);
        const std::optional<QString> text = co_await decode;
        // The comparison is exact, so a decode that differs only by a trailing space fails here,
        // though testTemplateDesign would accept it.
        co_return text.has_value() && *text == expected;
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<TemplateDesignTestResult> QRGeneratorService::testTemplateDesign(std::optional<QByteArray> backgroundImage,
                                                                             QString data, bool isMerged,
                                                                             QRStyleOptions options, double qrScale,
                                                                             double qrX, double qrY)
{
    // A failure to build the image reaches the caller.
    QCoro::Task<QByteArray> build =
        buildFinalDesignImage(std::move(backgroundImage), data, isMerged, std::move(options), qrScale, qrX, qrY);
    TemplateDesignTestResult out;
    out.image = co_await build;
    try {
        QCoro::Task<std::optional<QString>> decode = decodePlainFromBytes(out.image);
        out.decoded = co_await decode;
    } catch (...) {
        out.decoded.reset();
    }
    // Both sides are trimmed, so a decode of "abc " matches data "abc". Blank decoded text is
    // never readable, even when the data is blank too.
    out.isReadable = out.decoded && !out.decoded->trimmed().isEmpty() && out.decoded->trimmed() == data.trimmed();
    co_return out;
}

bool QRGeneratorService::canEncode(const QString& text)
{
    try {
        // The segments as the renderer writes them, the UTF-8 designator included.
        const std::vector<qrcodegen::QrSegment> segments = QRSymbolEncoder::segments(text);
        // A fixed mask: only whether the data fits matters here.
        qrcodegen::QrCode::encodeSegments(segments, qrcodegen::QrCode::Ecc::LOW, 40, 40, 0, false);
        return true;
    } catch (...) {
        return false;
    }
}
