/*
 * Capacity figures for payloads. getLimitInfo's verdict compares the text's UTF-8 length with what
 * a version-40 byte segment holds at a level; detectDataType and getMaxCapacity give the mode and
 * the standard character table for display only. getLimitInfoWithCompression adds compression
 * figures from QRDataCompression on top of the same verdict.
 */
#include "qr/render/qr_limits.h"

#include <QRegularExpression>

#include "qr/render/qr_symbol_encoder.h"

namespace {

// This relies on the enum order L, M, Q, H matching rows 0 to 3 of the capacity tables.
int levelIndex(ErrorCorrectionLevel level) { return static_cast<int>(level); }

} // namespace

bool QRLimitInfo::isNearLimit() const
{
    // The compressed length is used only when compression is on and a length was recorded. A
    // capacity below 1 gives a ratio of 0, which is never near the limit. Example: 2000 of 2331
    // bytes is 0.86, so it is near.
    const int used = (usesCompression && compressedLength) ? *compressedLength : contentLength;
    const double ratio = maxCapacity < 1 ? 0.0 : double(used) / maxCapacity;
    return ratio > 0.8;
}

DataType QRLimits::detectDataType(const QString& text)
{
    static const QRegularExpression numeric(QStringLiteral("\\A[0-9]+\\z"));
    // This is matched against the upper-cased text, so "hello" is reported as alphanumeric.
    static const QRegularExpression alphanumeric(QStringLiteral("\\A[A-Z0-9 $%*+\\-./:]+\\z"));
    // One character from these ranges anywhere in the text is enough, and it is tested only after
    // the stricter modes have failed.
    static const QRegularExpression kanji(
        QStringLiteral("[\\x{3040}-\\x{309F}\\x{30A0}-\\x{30FF}\\x{4E00}-\\x{9FAF}]"));
    if (text.isEmpty())
        return DataType::byte;
    if (numeric.match(text).hasMatch())
        return DataType::numeric;
    if (alphanumeric.match(text.toUpper()).hasMatch())
        return DataType::alphanumeric;
    if (kanji.match(text).hasMatch())
        return DataType::kanji;
    return DataType::byte;
}

int QRLimits::getMaxCapacity(DataType dataType, ErrorCorrectionLevel level)
{
    // Rows L, M, Q, H; columns numeric, alphanumeric, byte, kanji.
    static constexpr int table[4][4] = {
        {7089, 4296, 2953, 1817},
        {5596, 3391, 2331, 1435},
        {3993, 2420, 1663, 1024},
        {3057, 1852, 1273, 784},
    };
    const int row = levelIndex(level);
    const int column = static_cast<int>(dataType);
    if (row < 0 || row > 3 || column < 0 || column > 3)
        return 0;
    return table[row][column];
}

int QRLimits::calculateContentLength(const QString& text, DataType dataType)
{
    if (dataType == DataType::kanji)
        return int(text.toUcs4().size());
    return int(text.size());
}

int QRLimits::encodedByteLength(const QString& text) { return int(text.toUtf8().size()); }

int QRLimits::byteCapacityFor(const QString& text, ErrorCorrectionLevel level)
{
    // Data codewords of a version-40 symbol at L, M, Q, H.
    static constexpr int dataCodewords[4] = {2956, 2334, 1666, 1276};
    const int row = levelIndex(level);
    if (row < 0 || row > 3)
        return 0;
    // Byte mode: a 4-bit mode indicator and a 16-bit count at versions 10 to 40.
    const int header = 4 + 16 + (QRSymbolEncoder::needsUtf8Designator(text) ? QRSymbolEncoder::kEciBits : 0);
    // Integer division drops a partial byte. For ASCII text at level L: 2956 * 8 - 20 = 23628
    // bits, which is 2953 whole bytes. A text that needs the designator loses its bits as well.
    return (dataCodewords[row] * 8 - header) / 8;
}

QRLimitInfo QRLimits::getLimitInfo(const QString& text, ErrorCorrectionLevel level)
{
    QRLimitInfo info;
    info.dataType = detectDataType(text);
    info.level = level;
    info.maxCapacity = byteCapacityFor(text, level);
    info.contentLength = encodedByteLength(text);
    info.isWithinLimit = info.contentLength <= info.maxCapacity;
    return info;
}

QRLimitInfo QRLimits::getLimitInfoWithCompression(const QString& text, ErrorCorrectionLevel level)
{
    QRLimitInfo info = getLimitInfo(text, level);
    info.usesCompression = true;
    info.compressedLength = info.contentLength;
    const ordered_json stats = QRDataCompression::getCompressionInfo(text, text);
    info.compressionRatio = stats["compressionRatio"].get<double>();
    return info;
}

ordered_json QRDataCompression::getCompressionInfo(const QString& source, const QString& compressed)
{
    const int originalSize = int(source.size());
    const int compressedSize = int(compressed.size());
    // The ratio is the percentage saved. A source of 200 units compressed to 150 gives 25.0 and
    // "25.0%"; a longer compressed text gives a negative ratio.
    const double ratio = originalSize == 0 ? 0.0 : (1.0 - double(compressedSize) / originalSize) * 100.0;
    ordered_json out = ordered_json::object();
    out["originalSize"] = originalSize;
    out["compressedSize"] = compressedSize;
    out["savedBytes"] = originalSize - compressedSize;
    out["compressionRatio"] = ratio;
    out["compressionPercentage"] = json::toStd(QString::number(ratio, 'f', 1) + QLatin1Char('%'));
    return out;
}
