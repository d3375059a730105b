/*
 * Tests the one-line link payloads of UrlPayload, TelPayload, MailtoPayload, SmsPayload and
 * GeoPayload. For each, the text written by build or format is read back with the same class and
 * checked to be classified by QRResultParser under the right type with the right labelled fields;
 * the shared hostile texts carry the characters the link formats use as syntax.
 */
#include <gtest/gtest.h>

#include "payload_test_support.h"
#include "qr/payload/link_payloads.h"
#include "qr/read/qr_result_parser.h"

namespace lumora_test_unit_payload_link_payloads_test {

namespace {

using lumora_payload_test::fieldOf;
using lumora_payload_test::q;

// Values holding what the link formats use as syntax.
const char* const kHostileTexts[] = {
    "plain",
    "a;b,c:d",
    "back\\slash \"quoted\" 'single'",
    "two\nlines\r\nand END:VEVENT",
    "Q&A #1 + 50% off?",
    "subject=x&body=y",
    "?body=inside",
    "caf\xC3\xA9 \xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 \xF0\x9F\x98\x80",
};

TEST(UrlPayloadTest, TrimsAndPutsHttpsInFrontOnlyWhenNoWebSchemeIsThere)
{
    const std::pair<const char*, const char*> cases[] = {
        {"https://example.com/a", "https://example.com/a"},
        {"  https://example.com/a \n", "https://example.com/a"},
        {"http://example.com", "http://example.com"},
        {"example.com", "https://example.com"},
        {" example.com/path?x=1 ", "https://example.com/path?x=1"},
        // A scheme in capitals passes the link check, so it is kept as it is.
        {"HTTP://EXAMPLE.COM", "HTTP://EXAMPLE.COM"},
        {"Https://example.com", "Https://example.com"},
        {"ftp://example.com", "https://ftp://example.com"},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(UrlPayload::format(q(in)), q(out)) << in;
        const QRResult r = QRResultParser::parse(UrlPayload::format(q(in)));
        EXPECT_EQ(r.type, QRResultType::url) << in;
    }
}

TEST(TelPayloadTest, WritesTheDigitsInInternationalFormAndReadsThemBack)
{
    // fromTyped keeps only digits and writes them after '+', adding it when missing, so '1 (555)
    // 010-0100' and '+1 (555) 010-0100' give the same payload.
    const std::pair<const char*, const char*> cases[] = {
        {"+1 (555) 010-0100", "tel:+15550100100"},     {"1 (555) 010-0100", "tel:+15550100100"},
        {"  +44 20 7946 0958  ", "tel:+442079460958"}, {"33\t612345678", "tel:+33612345678"},
        {"+90-212-555-0100", "tel:+902125550100"},
    };
    for (const auto& [in, out] : cases) {
        const QString payload = TelPayload::fromTyped(q(in));
        EXPECT_EQ(payload, q(out)) << in;
        // read strips the four characters of 'tel:', leaving the '+' and the digits.
        EXPECT_EQ(TelPayload::read(payload), q(out).mid(4)) << in;
        const QRResult r = QRResultParser::parse(payload);
        EXPECT_EQ(r.type, QRResultType::phone);
        EXPECT_EQ(fieldOf(r, "Phone"), q(out).mid(4));
    }
    // uri puts 'tel:' before the number as given, blanks included, and read trims what follows
    // 'tel:'.
    EXPECT_EQ(TelPayload::uri(q("+49 30 123")), q("tel:+49 30 123"));
    EXPECT_EQ(TelPayload::read(q("tel: +49 30 123 ")), q("+49 30 123"));
}

TEST(MailtoPayloadTest, SubjectAndBodyRoundTrip)
{
    for (const char* subject : kHostileTexts) {
        for (const char* body : {"", "x", "a&subject=b#c"}) {
            // The subject is trimmed in the expectation because build trims address, subject and
            // body, as the last checks show.
            const MailtoFields typed{q("anna@example.com"), q(subject).trimmed(), q(body)};
            const QString payload = MailtoPayload::build(typed.address, typed.subject, typed.body);
            EXPECT_EQ(MailtoPayload::read(payload), typed) << payload.toStdString();
            const QRResult r = QRResultParser::parse(payload);
            ASSERT_EQ(r.type, QRResultType::email) << payload.toStdString();
            EXPECT_EQ(fieldOf(r, "Email"), typed.address);
            EXPECT_EQ(fieldOf(r, "Subject"), typed.subject);
            // The parser omits an empty body, so fieldOf reports '<missing>' for it.
            EXPECT_EQ(fieldOf(r, "Body"), typed.body.isEmpty() ? q("<missing>") : typed.body);
        }
    }
    EXPECT_EQ(MailtoPayload::build(q(" a@b.io "), q(" S "), q(" B ")), q("mailto:a@b.io?subject=S&body=B"));
    // With subject and body both empty no '?' is written.
    EXPECT_EQ(MailtoPayload::build(q("a@b.io"), q(""), q("")), q("mailto:a@b.io"));
}

TEST(MailtoPayloadTest, RecordSubjectIsPercentEncoded)
{
    // buildRecord writes a query only when a subject is given and percent-encodes it: a blank
    // becomes %20 and '+' becomes %2B, so reading back gives '+' rather than a blank.
    EXPECT_EQ(MailtoPayload::buildRecord(q("a@b.example"), std::nullopt), q("mailto:a@b.example"));
    EXPECT_EQ(MailtoPayload::buildRecord(q("a@b.example"), q("Hi there")), q("mailto:a@b.example?subject=Hi%20there"));
    EXPECT_EQ(MailtoPayload::buildRecord(q("a@b.example"), q("Q&A #1 + 50%")),
              q("mailto:a@b.example?subject=Q%26A%20%231%20%2B%2050%25"));
    // A subject cannot break the link: no blank, line break or query syntax stays raw.
    const QString hostile = MailtoPayload::buildRecord(q("a@b.example"), q("a b\nc?d=e&body=x"));
    EXPECT_FALSE(hostile.contains(QLatin1Char(' ')));
    EXPECT_FALSE(hostile.contains(QLatin1Char('\n')));
    EXPECT_EQ(hostile.count(QLatin1Char('?')), 1);
    for (const char* subject : kHostileTexts) {
        const QString payload = MailtoPayload::buildRecord(q("a@b.example"), q(subject));
        // read decodes the subject back to the exact hostile text, '&', '?', '%' and line breaks
        // included.
        EXPECT_EQ(MailtoPayload::read(payload).subject, q(subject)) << subject;
    }
}

TEST(SmsPayloadTest, MessageRoundTrips)
{
    for (const char* message : kHostileTexts) {
        for (const char* phone : {"+15550100", "+1 (555) 010-0100"}) {
            // The phone is kept as typed, blanks and parentheses included, while the expected
            // message is trimmed.
            const SmsFields typed{q(phone), q(message).trimmed()};
            const QString payload = SmsPayload::build(typed.phone, typed.message);
            EXPECT_EQ(SmsPayload::read(payload), typed) << payload.toStdString();
            const QRResult r = QRResultParser::parse(payload);
            ASSERT_EQ(r.type, QRResultType::sms);
            EXPECT_EQ(fieldOf(r, "Phone"), typed.phone);
            EXPECT_EQ(fieldOf(r, "Message"), typed.message);
        }
    }
    // read also takes the 'smsto:' form with a body query and decodes %20.
    EXPECT_EQ(SmsPayload::read(q("smsto:+331?body=Hi%20you")), (SmsFields{q("+331"), q("Hi you")}));
    EXPECT_EQ(SmsPayload::uri(q("+331")), q("sms:+331"));
}

TEST(GeoPayloadTest, CoordinatesAndNameRoundTrip)
{
    for (const char* name : kHostileTexts) {
        // Coordinates are kept as the typed strings, not parsed numbers.
        const GeoFields typed{q("40.7128"), q("-74.006"), q(name)};
        const QString payload = GeoPayload::build(typed.latitude, typed.longitude, typed.name);
        EXPECT_EQ(GeoPayload::read(payload), typed) << payload.toStdString();
        const QRResult r = QRResultParser::parse(payload);
        ASSERT_EQ(r.type, QRResultType::location);
        EXPECT_EQ(fieldOf(r, "Name"), typed.name);
        EXPECT_EQ(fieldOf(r, "Latitude"), typed.latitude);
        EXPECT_EQ(fieldOf(r, "Longitude"), typed.longitude);
    }
    // Without a name, build writes only 'geo:' and the two coordinates joined by a comma, and read
    // gives an empty name.
    EXPECT_EQ(GeoPayload::build(q("41.5"), q("-2")), q("geo:41.5,-2"));
    EXPECT_EQ(GeoPayload::read(q("geo:41.5,-2")), (GeoFields{q("41.5"), q("-2"), QString()}));
}

} // namespace

} // namespace lumora_test_unit_payload_link_payloads_test
