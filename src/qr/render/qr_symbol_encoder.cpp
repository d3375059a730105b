/*
 * Turns a text into QR symbols through qrcodegen. segments builds an optional ECI 26 segment
 * followed by one byte segment. encodeRange wraps encodeSegments so that a text that does not fit,
 * or a bad version range, comes back as nullopt instead of an exception. encode pins one version,
 * encodeSmallest lets the library search 1..40, and firstFit walks the levels from H down to L,
 * throwing only when every level and version pair fails.
 */
#include "qr/render/qr_symbol_encoder.h"

#include <algorithm>
#include <vector>

#include "models/qr_style_options.h"

bool QRSymbolEncoder::needsUtf8Designator(const QString& text)
{
    // Checks UTF-16 code units: any unit above 0x7F, including each half of a surrogate pair,
    // counts as non-ASCII. So "café" gets the designator and "cafe" does not.
    for (const QChar c : text)
        if (c.unicode() > 0x7F)
            return true;
    return false;
}

std::vector<qrcodegen::QrSegment> QRSymbolEncoder::segments(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    const std::vector<std::uint8_t> bytes(utf8.begin(), utf8.end());
    std::vector<qrcodegen::QrSegment> out;
    if (needsUtf8Designator(text))
        out.push_back(qrcodegen::QrSegment::makeEci(kUtf8Eci));
    out.push_back(qrcodegen::QrSegment::makeBytes(bytes));
    return out;
}

namespace {

std::vector<qrcodegen::QrSegment> byteSegment(const QString& text) { return QRSymbolEncoder::segments(text); }

std::optional<qrcodegen::QrCode> encodeRange(const std::vector<qrcodegen::QrSegment>& segments, int minVersion,
                                             int maxVersion, QRSymbolEncoder::Ecc level)
{
    // The range is checked here, so a version such as 0 or 41, or a reversed range, gives nullopt
    // before the library sees it.
    if (minVersion < qrcodegen::QrCode::MIN_VERSION || maxVersion > qrcodegen::QrCode::MAX_VERSION
        || minVersion > maxVersion)
        return std::nullopt;
    try {
        // Mask -1 lets the encoder choose it. boostEcl false keeps the level exactly as asked, so
        // callers such as firstFit decide the level themselves.
        return qrcodegen::QrCode::encodeSegments(segments, level, minVersion, maxVersion, -1, false);
    } catch (const qrcodegen::data_too_long&) {
        return std::nullopt;
    } catch (const std::length_error&) {
        return std::nullopt;
    }
}

} // namespace

std::optional<qrcodegen::QrCode> QRSymbolEncoder::encode(const QString& text, int version, Ecc level)
{
    return encodeRange(byteSegment(text), version, version, level);
}

std::optional<qrcodegen::QrCode> QRSymbolEncoder::encodeSmallest(const QString& text, Ecc level)
{
    return encodeRange(byteSegment(text), qrcodegen::QrCode::MIN_VERSION, qrcodegen::QrCode::MAX_VERSION, level);
}

qrcodegen::QrCode QRSymbolEncoder::firstFit(const QString& text, int requestedVersion)
{
    const auto segments = byteSegment(text);
    // A requested version of 0 or below starts the search at version 1.
    const int from = std::max(requestedVersion, 1);
    // Levels form the outer loop, so a higher level in a larger version beats a lower level in a
    // smaller one. With requestedVersion 3, H is tried at versions 3..40 before Q is tried at 3.
    for (Ecc level : {Ecc::HIGH, Ecc::QUARTILE, Ecc::MEDIUM, Ecc::LOW}) {
        for (int version = from; version <= qrcodegen::QrCode::MAX_VERSION; ++version) {
            if (auto symbol = encodeRange(segments, version, version, level))
                return std::move(*symbol);
        }
    }
    throw QRDataTooLongException();
}
