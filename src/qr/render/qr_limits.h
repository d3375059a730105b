#pragma once

#include <QString>
#include <optional>

#include "core/json.h"

// QR data modes, in order.
enum class DataType {
    numeric,
    alphanumeric,
    byte,
    kanji
};

// Error-correction levels, in order.
enum class ErrorCorrectionLevel {
    L,
    M,
    Q,
    H
};

// Capacity verdict for one text at one level.
struct QRLimitInfo {
    DataType dataType = DataType::byte; // detected mode, for display
    ErrorCorrectionLevel level = ErrorCorrectionLevel::L;
    int maxCapacity = 0; // bytes of this text a version-40 symbol holds at `level` (its designator counted)
    int contentLength = 0; // the text's UTF-8 byte length
    bool isWithinLimit = true; // contentLength <= maxCapacity
    bool usesCompression = false;
    std::optional<int> compressedLength;
    std::optional<double> compressionRatio;

    // Above 80 % of the capacity (the compressed length when compression was used).
    bool isNearLimit() const;

    bool operator==(const QRLimitInfo&) const = default;
};

// How much of a code's capacity a payload uses. The renderer stores every text as its
// UTF-8 bytes in byte mode, a non-ASCII text after the 12-bit UTF-8 designator, so the
// verdict compares that byte length with the bytes the level holds beside what the text
// needs around them; the detected mode is kept for display only.
class QRLimits {
public:
    static QRLimitInfo getLimitInfo(const QString& text, ErrorCorrectionLevel level);
    static QRLimitInfo getLimitInfoWithCompression(const QString& text, ErrorCorrectionLevel level);

    static DataType detectDataType(const QString& text);
    // Version-40 character capacity of a mode at a level (the standard's table).
    static int getMaxCapacity(DataType dataType, ErrorCorrectionLevel level);
    // Length of the text as the mode counts it: UTF-16 code units, or code points for kanji.
    static int calculateContentLength(const QString& text, DataType dataType);
    // Length of the text as the renderer stores it.
    static int encodedByteLength(const QString& text);
    // Bytes of `text` a version-40 symbol holds at `level`: its data bits less the byte
    // segment's header and, for a text that needs it, the UTF-8 designator.
    static int byteCapacityFor(const QString& text, ErrorCorrectionLevel level);
};

class QRDataCompression {
public:
    // {"originalSize", "compressedSize", "savedBytes", "compressionRatio", "compressionPercentage"},
    // lengths in UTF-16 code units; the ratio is the percentage saved (0.0 for an empty source).
    static ordered_json getCompressionInfo(const QString& source, const QString& compressed);
};
