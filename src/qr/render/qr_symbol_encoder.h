#pragma once

#include <QString>
#include <optional>
#include <qrcodegen.hpp>

// Builds QR symbols for a text stored as its UTF-8 bytes in one byte-mode
// segment; the mask is the encoder's own choice by its penalty rule.
class QRSymbolEncoder {
public:
    using Ecc = qrcodegen::QrCode::Ecc;

    // The symbol at exactly this version and level; nullopt when the text does not fit
    // (or the version lies outside 1..40).
    static std::optional<qrcodegen::QrCode> encode(const QString& text, int version, Ecc level);

    // The smallest version (1..40) at this level that holds the text; nullopt when none does.
    static std::optional<qrcodegen::QrCode> encodeSmallest(const QString& text, Ecc level);

    // First fit of the styled renderer: levels H, Q, M, L in that order, and for each the
    // versions from max(requestedVersion, 1) up to 40. Throws QRDataTooLongException when
    // nothing holds the text.
    static qrcodegen::QrCode firstFit(const QString& text, int requestedVersion);
};
