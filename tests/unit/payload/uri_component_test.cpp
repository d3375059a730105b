/*
 * Tests UriComponent: encode percent-encodes every UTF-8 byte except letters, digits and -_.!~*'()
 * in upper-case hex, decodeStrict reverses it and refuses malformed input, decodeOrKeep falls back
 * to the input, and decodeFormValue and queryParameter read form-style query values.
 */
#include <gtest/gtest.h>

#include "qr/payload/uri_component.h"

namespace lumora_test_unit_payload_uri_component_test {

namespace {

QString q(const char* s) { return QString::fromUtf8(s); }

TEST(UriComponentTest, EncodesEveryUtf8ByteButTheUnreservedOnes)
{
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"AZaz09-_.!~*'()", "AZaz09-_.!~*'()"},
        {"Hi & bye", "Hi%20%26%20bye"},
        {"Central Park", "Central%20Park"},
        {"a+b=c?d/e#f", "a%2Bb%3Dc%3Fd%2Fe%23f"},
        {"a&b=c+d", "a%26b%3Dc%2Bd"},
        {"0,5", "0%2C5"},
        {"line\nbreak", "line%0Abreak"},
        {"line\nbreak/#?", "line%0Abreak%2F%23%3F"},
        {"100%", "100%25"},
        {"caf\xC3\xA9", "caf%C3%A9"},
        {"\xC3\xA9t\xC3\xA9", "%C3%A9t%C3%A9"}, // two UTF-8 bytes, upper-case hex
        {"\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7", "%D9%85%D8%B1%D8%AD%D8%A8%D8%A7"}, // Arabic
        {"\xF0\x9F\x98\x80", "%F0%9F%98%80"}, // outside the basic plane
        {"[]{}<>|\\^`\"@$,;:", "%5B%5D%7B%7D%3C%3E%7C%5C%5E%60%22%40%24%2C%3B%3A"},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(UriComponent::encode(q(in)), q(out)) << in;
        // Each encoded form decodes back to its input, so decodeStrict inverts encode on every
        // case here.
        EXPECT_EQ(UriComponent::decodeStrict(q(out)), q(in)) << out;
    }
}

TEST(UriComponentTest, MalformedEscapesFailStrictlyAndStayForDisplay)
{
    // A lone or short '%', non-hex digits, an unfinished UTF-8 sequence and bytes that are not
    // UTF-8 all fail strictly; decodeOrKeep shows them unchanged.
    for (const char* bad : {"50%", "%4", "%zz", "%C3", "%FF%FE"}) {
        EXPECT_EQ(UriComponent::decodeStrict(q(bad)), std::nullopt) << bad;
        EXPECT_EQ(UriComponent::decodeOrKeep(q(bad)), q(bad)) << bad;
    }
    // '+' becomes a blank while %2B stays a literal plus.
    EXPECT_EQ(UriComponent::decodeFormValue(q("a+b%2Bc")), q("a b+c"));
}

TEST(UriComponentTest, QueryParameterIsFormDecodedAndTheLastOneWins)
{
    const QString query = q("subject=Hi+there&body=a%26b&=skip&flag&subject=Again%21&x=1=2");
    // Of the two subject pairs the later counts, and its %21 decodes to '!'.
    EXPECT_EQ(UriComponent::queryParameter(query, q("subject")), q("Again!"));
    EXPECT_EQ(UriComponent::queryParameter(query, q("body")), q("a&b"));
    // A name with no '=' gives empty text, like an absent name.
    EXPECT_EQ(UriComponent::queryParameter(query, q("flag")), QString());
    // The value runs from the first '=' to the next '&', so '1=2' is kept whole.
    EXPECT_EQ(UriComponent::queryParameter(query, q("x")), q("1=2"));
    EXPECT_EQ(UriComponent::queryParameter(query, q("missing")), QString());
    EXPECT_EQ(UriComponent::queryParameter(QString(), q("subject")), QString());
}

} // namespace

} // namespace lumora_test_unit_payload_uri_component_test
