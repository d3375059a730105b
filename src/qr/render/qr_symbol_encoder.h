#pragma once

#include <QString>
#include <optional>
#include <qrcodegen.hpp>
#include <vector>

// Builds QR symbols for a text stored as its UTF-8 bytes in one byte-mode
// segment; the mask is the encoder's own choice by its penalty rule. A text with
// any character outside ASCII is preceded by the UTF-8 character-set designator
// (ECI 26), so that a reader that would otherwise guess the character set reads
// it as typed; an ASCII text is stored without it, as before.
class QRSymbolEncoder {
public:
    using Ecc = qrcodegen::QrCode::Ecc;

    // The ECI assignment number of UTF-8.
    static constexpr int kUtf8Eci = 26;
    // Bits the designator takes: the 4-bit mode indicator and one 8-bit assignment byte.
    static constexpr int kEciBits = 12;

    // Whether the text is stored with the UTF-8 designator (it holds a non-ASCII character).
    static bool needsUtf8Designator(const QString& text);
    // The segments the text is stored in: [designator,] bytes.
    static std::vector<qrcodegen::QrSegment> segments(const QString& text);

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
