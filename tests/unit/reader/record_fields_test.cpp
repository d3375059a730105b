/*
 * Tests the record field helpers: IsoDateTime parsing of the date forms found in stored records,
 * its local-time string and round trip, and Base64Field encoding and decoding. The parse cases run
 * as a parameterised suite. Each IsoCase holds the input, the expected instant and whether the
 * input has no zone, and PrintTo makes gtest show a case as its text and expectation.
 */
#include <gtest/gtest.h>

#include "models/iso_date_time.h"
#include "support/qt_printers.h"

namespace lumora_test_unit_reader_record_fields_test {

namespace {

struct IsoCase {
    const char* text;
    // Expected instant in UTC, or empty for "not a date".
    const char* utc;
    bool local; // no zone designator: the text is local time
};

void PrintTo(const IsoCase& c, std::ostream* os)
{
    *os << '"' << c.text << "\" -> " << (*c.utc ? c.utc : "not a date") << (c.local ? " local" : "");
}

class IsoParse : public ::testing::TestWithParam<IsoCase> { };

} // namespace

TEST_P(IsoParse, ReadsTheStoredForms)
{
    const IsoCase& c = GetParam();
    const std::optional<QDateTime> parsed = IsoDateTime::parse(QString::fromLatin1(c.text));
    // An empty utc string, detected by its first character being the terminator, marks input that
    // must be rejected.
    if (!*c.utc) {
        EXPECT_FALSE(parsed.has_value());
        return;
    }
    ASSERT_TRUE(parsed.has_value());
    // Every parsed value comes back in local time, including inputs that carried Z or an offset.
    EXPECT_EQ(parsed->timeSpec(), Qt::LocalTime);
    const QDateTime expected = QDateTime::fromString(QString::fromLatin1(c.utc), Qt::ISODateWithMs);
    // Zone-less inputs are compared as wall-clock local time, zoned ones as instants in UTC. So
    // 12:20:30+02:00 must equal 10:20:30 UTC, and 05:20:30.5-0500 must equal 10:20:30.5 UTC.
    if (c.local)
        EXPECT_EQ(*parsed, QDateTime(expected.date(), expected.time(), Qt::LocalTime));
    else
        EXPECT_EQ(parsed->toUTC(), QDateTime(expected.date(), expected.time(), Qt::UTC));
}

// Fractions beyond milliseconds are cut to three digits, and a date alone means midnight. The
// basic form without separators and an offset without a colon are accepted. Month 13, 30 February,
// hour 25, a word and empty text are rejected.
INSTANTIATE_TEST_SUITE_P(Forms, IsoParse,
                         ::testing::Values(IsoCase{"2024-03-01T10:20:30.250", "2024-03-01T10:20:30.250", true},
                                           IsoCase{"2024-03-01T10:20:30.123456", "2024-03-01T10:20:30.123", true},
                                           IsoCase{"2024-03-01 10:20", "2024-03-01T10:20:00.000", true},
                                           IsoCase{"2024-03-01", "2024-03-01T00:00:00.000", true},
                                           IsoCase{"20240301T102030", "2024-03-01T10:20:30.000", true},
                                           IsoCase{"2024-03-01T10:20:30Z", "2024-03-01T10:20:30.000", false},
                                           IsoCase{"2024-03-01T12:20:30+02:00", "2024-03-01T10:20:30.000", false},
                                           IsoCase{"2024-03-01T05:20:30.5-0500", "2024-03-01T10:20:30.500", false},
                                           IsoCase{"2024-13-01T10:00:00", "", false}, IsoCase{"2024-02-30", "", false},
                                           IsoCase{"2024-03-01T25:00:00", "", false}, IsoCase{"yesterday", "", false},
                                           IsoCase{"", "", false}),
                         [](const auto& info) { return testNameFrom(info.param.text); });

TEST(RecordFields, LocalTimesRoundTripWithMilliseconds)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QString text = IsoDateTime::toLocalString(now);
    // 23 characters is yyyy-MM-ddTHH:mm:ss.zzz: a 10-character date, T, an 8-character time, and a
    // dot with three digits.
    EXPECT_EQ(text.size(), 23);
    EXPECT_FALSE(text.endsWith(QLatin1Char('Z')));
    // Equality needs the milliseconds to survive the string, since currentDateTime carries them.
    EXPECT_EQ(IsoDateTime::parse(text), now);
}

TEST(RecordFields, Base64AcceptsPaddedStandardAndUrlSafeOnly)
{
    // The explicit length keeps the embedded zero byte and the bytes after it.
    const QByteArray bytes("\xfb\xff\x00 bytes", 9);
    const std::string encoded = Base64Field::encode(bytes);
    EXPECT_EQ(encoded, bytes.toBase64().toStdString());
    EXPECT_EQ(Base64Field::decode(encoded), bytes);
    EXPECT_EQ(Base64Field::decode(bytes.toBase64(QByteArray::Base64UrlEncoding).toStdString()), bytes);
    // Empty input decodes to an empty array, not to a failure; invalid characters give nullopt.
    EXPECT_EQ(Base64Field::decode(""), QByteArray());
    EXPECT_EQ(Base64Field::decode("not base64!"), std::nullopt);
}

} // namespace lumora_test_unit_reader_record_fields_test
