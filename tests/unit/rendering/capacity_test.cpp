/*
 * Checks the limits QRLimits reports before a text is encoded: how the mode is detected, the
 * version-40 capacity table, length per mode, and the within-limit verdict. The verdict is taken
 * as UTF-8 bytes against the byte-mode capacity, whatever mode was detected. Several tests compare
 * that verdict with QRSymbolEncoder::encode at version 40 and with QRGeneratorService::canEncode
 * and firstFit, so the check and the encoder must change together. The cases show that a text with
 * any non-ASCII character has one byte less room, because of the UTF-8 designator. Compression
 * helpers are checked for their reported figures and for leaving the verdict unchanged.
 */
#include <gtest/gtest.h>

#include "models/qr_style_options.h"
#include "qr/render/qr_generator_service.h"
#include "qr/render/qr_limits.h"
#include "qr/render/qr_symbol_encoder.h"

namespace lumora_test_unit_rendering_capacity_test {

namespace {

using Ecc = QRSymbolEncoder::Ecc;

// Counts units, not bytes: "é" repeated 2,953 times is 5,906 UTF-8 bytes.
QString repeat(const QString& unit, int times) { return unit.repeated(times); }

// Maps the style level to the encoder's Ecc, so that a verdict and an encode attempt use the same
// level; the return after the switch yields LOW for a value outside the four cases.
Ecc eccOf(ErrorCorrectionLevel level)
{
    switch (level) {
    case ErrorCorrectionLevel::L:
        return Ecc::LOW;
    case ErrorCorrectionLevel::M:
        return Ecc::MEDIUM;
    case ErrorCorrectionLevel::Q:
        return Ecc::QUARTILE;
    case ErrorCorrectionLevel::H:
        return Ecc::HIGH;
    }
    return Ecc::LOW;
}

TEST(Capacity, DetectDataType)
{
    // Empty text counts as byte; lower-case letters and spaces are accepted as alphanumeric here;
    // "?" or "=" force byte; any kana or kanji makes the whole text kanji, even mixed with ASCII;
    // accented Latin is byte.
    const std::pair<QString, DataType> cases[] = {
        {QString(), DataType::byte},
        {QStringLiteral("12345"), DataType::numeric},
        {QStringLiteral("hello world"), DataType::alphanumeric},
        {QStringLiteral("HTTP://A.B/C-D $%*+"), DataType::alphanumeric},
        {QStringLiteral("what?"), DataType::byte},
        {QStringLiteral("a=b"), DataType::byte},
        {QStringLiteral("123\n"), DataType::byte}, // a trailing line break is not a digit
        {QStringLiteral("日本 Lumora!"), DataType::kanji},
        {QStringLiteral("カタカナ"), DataType::kanji},
        {QStringLiteral("café"), DataType::byte},
    };
    // The text is streamed with each failure, so a mismatch names its case.
    for (const auto& [text, type] : cases)
        EXPECT_EQ(QRLimits::detectDataType(text), type) << text.toStdString();
}

TEST(Capacity, VersionFortyTable)
{
    using L = ErrorCorrectionLevel;
    // Rows are levels L, M, Q, H and columns are numeric, alphanumeric, byte, kanji; for example
    // expected[2][1] = 2420 is Q alphanumeric.
    const int expected[4][4] = {
        {7089, 4296, 2953, 1817}, {5596, 3391, 2331, 1435}, {3993, 2420, 1663, 1024}, {3057, 1852, 1273, 784}};
    const L levels[] = {L::L, L::M, L::Q, L::H};
    const DataType types[] = {DataType::numeric, DataType::alphanumeric, DataType::byte, DataType::kanji};
    for (int l = 0; l < 4; ++l)
        for (int t = 0; t < 4; ++t)
            EXPECT_EQ(QRLimits::getMaxCapacity(types[t], levels[l]), expected[l][t]);
}

TEST(Capacity, ContentLengthByMode)
{
    // Kanji mode counts characters: 2 kanji, 1 space and 6 letters give 9.
    EXPECT_EQ(QRLimits::calculateContentLength(QStringLiteral("日本 Lumora"), DataType::kanji), 9);
    // The emoji is a surrogate pair, so byte mode counts 2 + 2 = 4 while kanji mode counts 3 code
    // points.
    EXPECT_EQ(QRLimits::calculateContentLength(QStringLiteral("ab😀"), DataType::byte), 4); // UTF-16 units
    EXPECT_EQ(QRLimits::calculateContentLength(QStringLiteral("ab😀"), DataType::kanji), 3); // code points
}

TEST(Capacity, VerdictJudgesUtf8BytesAgainstByteCapacity)
{
    // 2,953 "a" is exactly the byte capacity at L; the alphanumeric capacity of 4,296 plays no
    // part even though dataType says alphanumeric.
    const QRLimitInfo fits = QRLimits::getLimitInfo(repeat(QStringLiteral("a"), 2953), ErrorCorrectionLevel::L);
    EXPECT_TRUE(fits.isWithinLimit);
    EXPECT_EQ(fits.contentLength, 2953);
    EXPECT_EQ(fits.maxCapacity, 2953);
    EXPECT_EQ(fits.dataType, DataType::alphanumeric); // kept for display
    EXPECT_EQ(fits.level, ErrorCorrectionLevel::L);
    EXPECT_FALSE(fits.usesCompression);

    const QRLimitInfo over = QRLimits::getLimitInfo(repeat(QStringLiteral("a"), 2954), ErrorCorrectionLevel::L);
    EXPECT_FALSE(over.isWithinLimit);
    EXPECT_EQ(over.contentLength, 2954);

    // Non-ASCII letters take two bytes each: 2,953 of them do not fit.
    const QRLimitInfo accented = QRLimits::getLimitInfo(repeat(QStringLiteral("é"), 2953), ErrorCorrectionLevel::L);
    EXPECT_FALSE(accented.isWithinLimit);
    // 2,953 × 2 bytes = 5,906, reported as contentLength.
    EXPECT_EQ(accented.contentLength, 5906);

    // Upper-case alphanumeric text beyond the byte capacity is not reported as fitting either.
    EXPECT_FALSE(QRLimits::getLimitInfo(repeat(QStringLiteral("A"), 4000), ErrorCorrectionLevel::L).isWithinLimit);
    // Digits are stored as bytes too.
    EXPECT_FALSE(QRLimits::getLimitInfo(repeat(QStringLiteral("7"), 3000), ErrorCorrectionLevel::L).isWithinLimit);
}

TEST(Capacity, VerdictAgreesWithTheEncoderAtEveryLevel)
{
    const QString units[] = {QStringLiteral("a"), QStringLiteral("7"), QStringLiteral("é"), QStringLiteral("日"),
                             QStringLiteral("😀")};
    for (ErrorCorrectionLevel level :
         {ErrorCorrectionLevel::L, ErrorCorrectionLevel::M, ErrorCorrectionLevel::Q, ErrorCorrectionLevel::H}) {
        // Byte capacity per level. Units are 1, 1, 2, 3 and 4 UTF-8 bytes; at L, "日" gives 2953/3
        // = 984 units (2,952 bytes) and 985 (2,955 bytes).
        const int capacity = QRLimits::getMaxCapacity(DataType::byte, level);
        for (const QString& unit : units) {
            const int bytes = int(unit.toUtf8().size());
            // The largest count that fits, and one more.
            for (int count : {capacity / bytes, capacity / bytes + 1}) {
                const QString text = repeat(unit, count);
                const bool verdict = QRLimits::getLimitInfo(text, level).isWithinLimit;
                // Version 40 is the largest symbol, so a failure here means no version holds the
                // text.
                const bool encodes = QRSymbolEncoder::encode(text, 40, eccOf(level)).has_value();
                EXPECT_EQ(verdict, encodes) << unit.toStdString() << " x " << count << " level " << int(level);
            }
        }
    }
}

// A text with any non-ASCII character is stored after the 12-bit UTF-8 designator: the
// checks count it, so a text the checks pass always renders, and one byte more fails both.
TEST(Capacity, TheUtf8DesignatorIsCountedByEveryCheck)
{
    // Byte capacity per level for plain ASCII and for text that needs the designator.
    struct Case {
        ErrorCorrectionLevel level;
        int plainBytes; // ASCII text, no designator
        int designatedBytes; // with a non-ASCII character
    };
    // At each level the designated figure is the plain one minus one.
    const Case cases[] = {{ErrorCorrectionLevel::L, 2953, 2952},
                          {ErrorCorrectionLevel::M, 2331, 2330},
                          {ErrorCorrectionLevel::Q, 1663, 1662},
                          {ErrorCorrectionLevel::H, 1273, 1272}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.level));
        const QString plain = repeat(QStringLiteral("a"), c.plainBytes);
        // "é" takes 2 bytes, so designatedBytes − 2 letters make the total exactly
        // designatedBytes; the ASSERT guards this sum before the checks rely on it.
        const QString accented = QStringLiteral("é") + repeat(QStringLiteral("a"), c.designatedBytes - 2);
        ASSERT_EQ(accented.toUtf8().size(), c.designatedBytes);
        EXPECT_EQ(QRLimits::getLimitInfo(plain, c.level).maxCapacity, c.plainBytes);
        // maxCapacity already reflects the designator, not just the table value.
        EXPECT_EQ(QRLimits::getLimitInfo(accented, c.level).maxCapacity, c.designatedBytes);
        EXPECT_TRUE(QRLimits::getLimitInfo(accented, c.level).isWithinLimit);
        EXPECT_TRUE(QRSymbolEncoder::encode(accented, 40, eccOf(c.level)).has_value());
        // One byte past the edge; the verdict and the encoder must both refuse it.
        const QString oneMore = accented + QStringLiteral("a");
        EXPECT_FALSE(QRLimits::getLimitInfo(oneMore, c.level).isWithinLimit);
        EXPECT_FALSE(QRSymbolEncoder::encode(oneMore, 40, eccOf(c.level)).has_value());
    }
    // The renderer's own check and its first fit agree at the lowest level's edge.
    const QString edge = QStringLiteral("ü") + repeat(QStringLiteral("b"), 2950);
    // "ü" (2 bytes) plus 2,950 "b" is 2,952 bytes, the designated limit at L; one more "b" makes
    // canEncode fail and firstFit throw. 2,953 plain "b" still passes because no designator is
    // added.
    EXPECT_TRUE(QRGeneratorService::canEncode(edge));
    EXPECT_NO_THROW(QRSymbolEncoder::firstFit(edge, 1));
    EXPECT_FALSE(QRGeneratorService::canEncode(edge + QStringLiteral("b")));
    EXPECT_THROW(QRSymbolEncoder::firstFit(edge + QStringLiteral("b"), 1), QRDataTooLongException);
    EXPECT_TRUE(QRGeneratorService::canEncode(repeat(QStringLiteral("b"), 2953)));
}

// ASCII payloads are stored exactly as before: one byte segment, no designator.
TEST(Capacity, AsciiTextsCarryNoDesignator)
{
    const QString texts[] = {QStringLiteral("https://example.org/menu"), QStringLiteral("WIFI:T:WPA;S:Net;P:pw;;")};
    for (const QString& text : texts) {
        EXPECT_FALSE(QRSymbolEncoder::needsUtf8Designator(text));
        // ASCII text must give a single byte-mode segment.
        const std::vector<qrcodegen::QrSegment> segments = QRSymbolEncoder::segments(text);
        ASSERT_EQ(segments.size(), 1u);
        EXPECT_EQ(segments[0].getMode().getModeBits(), qrcodegen::QrSegment::Mode::BYTE.getModeBits());
    }
    const std::vector<qrcodegen::QrSegment> accented = QRSymbolEncoder::segments(QStringLiteral("Café"));
    ASSERT_EQ(accented.size(), 2u);
    // "Café" gives an ECI segment holding no characters, then its data segment.
    EXPECT_EQ(accented[0].getMode().getModeBits(), qrcodegen::QrSegment::Mode::ECI.getModeBits());
    EXPECT_EQ(accented[0].getNumChars(), 0);
    EXPECT_EQ(accented[1].getNumChars(), 5); // "Café" in UTF-8
}

TEST(Capacity, NearLimit)
{
    // At H the byte capacity is 1,273: 1,019 of it counts as near the limit and 1,018 does not.
    EXPECT_TRUE(QRLimits::getLimitInfo(repeat(QStringLiteral("?"), 1019), ErrorCorrectionLevel::H).isNearLimit());
    EXPECT_FALSE(QRLimits::getLimitInfo(repeat(QStringLiteral("?"), 1018), ErrorCorrectionLevel::H).isNearLimit());

    // Empty text: byte mode, zero length, within the limit and not near it.
    const QRLimitInfo empty = QRLimits::getLimitInfo(QString(), ErrorCorrectionLevel::M);
    EXPECT_EQ(empty.dataType, DataType::byte);
    EXPECT_EQ(empty.contentLength, 0);
    EXPECT_TRUE(empty.isWithinLimit);
    EXPECT_FALSE(empty.isNearLimit());

    // A default info with only a length set does not report near-limit.
    QRLimitInfo noCapacity;
    noCapacity.contentLength = 10;
    EXPECT_FALSE(noCapacity.isNearLimit());

    // With compression the compressed length decides.
    QRLimitInfo compressed;
    // 95 of 100 would count by length, but with usesCompression the compressed length of 50
    // decides.
    compressed.maxCapacity = 100;
    compressed.contentLength = 95;
    compressed.usesCompression = true;
    compressed.compressedLength = 50;
    EXPECT_FALSE(compressed.isNearLimit());
}

TEST(Capacity, CompressionInfo)
{
    // Arguments are original then compressed: 8 and 6 give 2 saved and (1 − 6/8) × 100 = 25.0.
    // ordered_json keeps the key order, so the dump is compared text for text.
    const ordered_json info =
        QRDataCompression::getCompressionInfo(QStringLiteral("abcdefgh"), QStringLiteral("abcdef"));
    EXPECT_EQ(json::dump(info),
              QByteArray(R"({"originalSize":8,"compressedSize":6,"savedBytes":2,)"
                         R"("compressionRatio":25.0,"compressionPercentage":"25.0%"})"));

    // An empty original gives ratio 0 and "0.0%", and saved = 0 − 1 = −1.
    const ordered_json empty = QRDataCompression::getCompressionInfo(QString(), QStringLiteral("x"));
    EXPECT_EQ(empty["compressionRatio"].get<double>(), 0.0);
    EXPECT_EQ(empty["savedBytes"].get<int>(), -1);
    EXPECT_EQ(empty["compressionPercentage"].get<std::string>(), "0.0%");

    // 1 - 7/8 = 12.5 %; larger output gives a negative ratio.
    EXPECT_EQ(QRDataCompression::getCompressionInfo(QStringLiteral("12345678"),
                                                    QStringLiteral("1234567"))["compressionPercentage"]
                  .get<std::string>(),
              "12.5%");
    // 1 − 3/2 = −0.5, so "ab" to "abc" reports "-50.0%".
    EXPECT_EQ(
        QRDataCompression::getCompressionInfo(QStringLiteral("ab"), QStringLiteral("abc"))["compressionPercentage"]
            .get<std::string>(),
        "-50.0%");
}

// getLimitInfoWithCompression sets usesCompression, but its ratio is 0 and its compressed length
// equals the plain length; every limit field matches getLimitInfo.
TEST(Capacity, WithCompressionSavesNothing)
{
    const QString text = QStringLiteral("héllo wörld");
    const QRLimitInfo info = QRLimits::getLimitInfoWithCompression(text, ErrorCorrectionLevel::Q);
    const QRLimitInfo plain = QRLimits::getLimitInfo(text, ErrorCorrectionLevel::Q);
    EXPECT_TRUE(info.usesCompression);
    EXPECT_EQ(info.compressionRatio, 0.0);
    EXPECT_EQ(info.compressedLength, info.contentLength);
    EXPECT_EQ(info.contentLength, plain.contentLength);
    EXPECT_EQ(info.maxCapacity, plain.maxCapacity);
    EXPECT_EQ(info.isWithinLimit, plain.isWithinLimit);
    EXPECT_EQ(info.dataType, plain.dataType);
}

} // namespace

} // namespace lumora_test_unit_rendering_capacity_test
