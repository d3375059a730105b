/*
 * Tests the helper namespaces that build and check the payloads of three create forms.
 * LocationPayload turns a maps link, a place name or coordinates into a link or geo URI, and
 * validates them rule by rule. BusinessPayload builds review, shop, payment and wallet links, with
 * coin URI schemes. SocialPayload maps a platform kind and a handle to a link and checks the
 * number-based kinds. Each test runs a table of cases and streams the row's inputs on failure. The
 * rows fix trimming, case sensitivity, '@' handling and fallbacks.
 */
#include <gtest/gtest.h>

#include "screens/create/types/business_input_screen.h"
#include "screens/create/types/location_input_screen.h"
#include "screens/create/types/social_input_screen.h"

namespace lumora_test_unit_inputs_form_payloads_test {

namespace {

// --- location ---------------------------------------------------------------

TEST(LocationPayloadTest, ChecksCoordinateRanges)
{
    // Latitude is valid from -90 to 90 and longitude from -180 to 180, both inclusive. So "-180"
    // is a valid longitude but not a latitude. Text that is not a whole number, such as "-", ".",
    // "" or "nan", fails both. A bare leading or trailing dot, as in "-.5" or "12.", still counts.
    const std::tuple<const char*, bool, bool> cases[] = {
        // text, valid latitude, valid longitude
        {"90", true, true},         {"-90", true, true}, {"90.000001", false, true}, {"-180", false, true},
        {"180.0001", false, false}, {"0", true, true},   {"40.7128", true, true},    {"-", false, false},
        {".", false, false},        {"", false, false},  {"abc", false, false},      {"nan", false, false},
        {"-.5", true, true},        {"12.", true, true},
    };
    for (const auto& [text, lat, lng] : cases) {
        EXPECT_EQ(LocationPayload::isValidLatitude(QString::fromLatin1(text)), lat) << text;
        EXPECT_EQ(LocationPayload::isValidLongitude(QString::fromLatin1(text)), lng) << text;
    }
}

TEST(LocationPayloadTest, CoordinateFilterKeepsTheLongestNumberPrefix)
{
    // Characters are kept only while they still form a number: an optional leading minus, digits,
    // and one dot. "12.3.4" stops at the second dot, "1-2" at the inner minus, and "4e5" at the
    // exponent. "--5" keeps only the first "-", and the non-ASCII digit "٣" gives an empty result.
    const std::pair<const char*, const char*> cases[] = {
        {"12.34", "12.34"}, {"12.3.4", "12.3"}, {"-1a", "-1"}, {"1-2", "1"}, {"--5", "-"},
        {".5", ".5"},       {"a12", ""},        {"-", "-"},    {"4e5", "4"}, {"٣", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(LocationPayload::coordinatePrefix(QString::fromUtf8(in)), QString::fromLatin1(out)) << in;
}

TEST(LocationPayloadTest, BuildsLinksAndGeoUris)
{
    using LocationPayload::build;
    // A non-empty link wins over the name and the coordinates, and is returned trimmed.
    EXPECT_EQ(build(" https://maps.app.goo.gl/abc ", "Home", "1", "2"), "https://maps.app.goo.gl/abc");
    // Without a link, the coordinates are trimmed and the name becomes a percent-encoded q
    // parameter.
    EXPECT_EQ(build("", "Central Park", " 40.7 ", "-73.9"), "geo:40.7,-73.9?q=Central%20Park");
    EXPECT_EQ(build("", "", "40.7", "-73.9"), "geo:40.7,-73.9");
    // With an empty latitude, the URI uses 0,0 and drops the given longitude. The name is encoded
    // as UTF-8, so é becomes %C3%A9 and & becomes %26.
    EXPECT_EQ(build("", "Café & Bar", "", "2"), "geo:0,0?q=Caf%C3%A9%20%26%20Bar");
    // A blank name with no link and no coordinates gives an empty string.
    EXPECT_EQ(build("", " ", "", ""), QString());
    // sixDecimals always prints six places, so -74.006 becomes -74.006000.
    EXPECT_EQ(LocationPayload::sixDecimals(40.7128), "40.712800");
    EXPECT_EQ(LocationPayload::sixDecimals(-74.006), "-74.006000");
}

TEST(LocationPayloadTest, ValidationPicksTheFirstRuleThatApplies)
{
    struct Case {
        const char *link, *name, *lat, *lng, *key;
    };
    const Case cases[] = {
        {"https://maps.example/x", "", "999", "", ""},
        {"HTTPS://maps.example/x", "", "", "", ""},
        {"httpmaps.example/x", "", "", "", "locationLinkInvalid"},
        {"", "", "90", "-180", ""},
        {"", "", "90.000001", "0", "locationLatitudeInvalid"},
        {"", "", "1", "181", "locationLongitudeInvalid"},
        {"", "", "1", " ", "locationCoordsBothRequired"},
        {"", "", "", "1", "locationCoordsBothRequired"},
        {"", "Home", "", "", "locationSearchFirst"},
        {"", " ", "", "", "locationEnterName"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LocationPayload::check(c.link, c.name, c.lat, c.lng), QString::fromLatin1(c.key))
            << c.link << "|" << c.name << "|" << c.lat << "|" << c.lng;
}

// --- business kinds -----------------------------------------------------------

TEST(BusinessPayloadTest, BuildsTheLinkOfEachKind)
{
    // extra is the product id for whatsappShop and the amount for wallet. coin and scheme matter
    // only to wallets.
    struct Case {
        const char *kind, *value, *extra, *coin, *scheme, *expected;
    };
    // A Google review wraps a trimmed bare place id in the writereview link, and keeps any http(s)
    // link, in any case, as given. whatsappShop keeps only the digits of the phone, and adds
    // "p/<product digits>/" when extra is set. payment strips one leading '@' into a paypal.me
    // link, and keeps other links as they are.
    const Case cases[] = {
        {"googleReview", " ChIJ123 ", "", "bitcoin", "", "https://search.google.com/local/writereview?placeid=ChIJ123"},
        {"googleReview", "https://g.page/r/abc/review", "", "bitcoin", "", "https://g.page/r/abc/review"},
        {"googleReview", "HTTPS://g.page/r/abc", "", "bitcoin", "", "HTTPS://g.page/r/abc"},
        {"payment", "HTTP://pay.example/x", "", "bitcoin", "", "HTTP://pay.example/x"},
        {"whatsappShop", "+966 50 123 4567", "", "bitcoin", "", "https://wa.me/c/966501234567"},
        {"whatsappShop", "966501234567", " 12 34 ", "bitcoin", "", "https://wa.me/p/1234/966501234567"},
        {"whatsappShop", "https://wa.me/c/4912", "", "bitcoin", "", "https://wa.me/c/4912"},
        {"payment", "@anna", "", "bitcoin", "", "https://paypal.me/anna"},
        {"payment", "@@anna", "", "bitcoin", "", "https://paypal.me/@anna"},
        {"payment", "https://buy.stripe.com/x", "", "bitcoin", "", "https://buy.stripe.com/x"},
        {"wallet", "bc1qxyz", "", "bitcoin", "", "bitcoin:bc1qxyz"},
        {"wallet", "bc1qxyz", "0.5", "bitcoin", "", "bitcoin:bc1qxyz?amount=0.5"},
        {"wallet", "bc1qxyz", "0,5", "bitcoin", "", "bitcoin:bc1qxyz?amount=0%2C5"},
        {"wallet", "0xabc", "", "tether", "", "ethereum:0xabc"},
        {"wallet", "addr1", "", "cardano", "", "web+cardano:addr1"},
        {"wallet", "GABC", "", "stellar", "", "web+stellar:GABC"},
        {"wallet", "addr", "5", "other", "", "addr"},
        {"wallet", "addr", "5", "custom", " My-Coin.2 + x! ", "my-coin.2+x:addr?amount=5"},
        {"wallet", "addr", "5", "custom", " !! ", "addr"},
        {"wallet", "litecoin:ltc1", "9", "bitcoin", "", "litecoin:ltc1"},
        {"wallet", "1BoatSLRHtKNngkdXEeobR76b53LETtpyT", "", "dogecoin", "",
         "dogecoin:1BoatSLRHtKNngkdXEeobR76b53LETtpyT"},
        {"wallet", "9abc:def", "", "ripple", "", "ripple:9abc:def"},
        {"anythingElse", "addr", "", "monero", "", "monero:addr"},
    };
    // Wallet rows give scheme:address, with the amount percent-encoded as ?amount=. A custom
    // scheme is lowercased and stripped of disallowed characters, so " My-Coin.2 + x! " becomes
    // "my-coin.2+x". An empty result, or "other", gives the bare address. An address that already
    // has a scheme is kept, without the amount. "9abc:def" starts with a digit, so it gets the
    // ripple prefix. The unknown kind "anythingElse" is built like a wallet.
    for (const Case& c : cases)
        EXPECT_EQ(BusinessPayload::build(c.kind, c.value, c.extra, c.coin, c.scheme), QString::fromLatin1(c.expected))
            << c.kind << " " << c.value;
}

TEST(BusinessPayloadTest, OffersTheCoinsInOrderWithTheirSchemes)
{
    // There are 17 coins, with bitcoin first, custom at index 15 and other last. tether uses the
    // ethereum scheme, other has none, and a custom scheme is trimmed and lowercased.
    const QStringList coins = BusinessPayload::coins();
    ASSERT_EQ(coins.size(), 17);
    EXPECT_EQ(coins.first(), "bitcoin");
    EXPECT_EQ(coins.at(15), "custom");
    EXPECT_EQ(coins.last(), "other");
    EXPECT_EQ(BusinessPayload::walletScheme("tether", "x"), "ethereum");
    EXPECT_EQ(BusinessPayload::walletScheme("other", "x"), QString());
    EXPECT_EQ(BusinessPayload::walletScheme("custom", " BTC "), "btc");
    // A scheme must start with a letter and may go on with letters, digits, '+', '.' or '-', up to
    // a colon. "1abc:x" and "abc" both fail.
    EXPECT_TRUE(BusinessPayload::hasUriScheme("a+b.c-d:x"));
    EXPECT_FALSE(BusinessPayload::hasUriScheme("1abc:x"));
    EXPECT_FALSE(BusinessPayload::hasUriScheme("abc"));
}

// --- social kinds -------------------------------------------------------------

TEST(SocialPayloadTest, BuildsTheLinkOfEachKind)
{
    struct Case {
        const char *kind, *value, *message, *expected;
    };
    // whatsapp keeps only digits, and adds a trimmed, encoded message as ?text=. "abc" has no
    // digits and leaves a bare wa.me/. One leading '@' is stripped from handles. reddit keeps a
    // lowercase "r/" or "u/" prefix and otherwise uses /user/, so "R/cpp" goes under user. signal
    // keeps digits and the '+'. app treats all-digit ids as Apple ids and other ids as Play ids.
    // Kinds match by case, so "Telegram" is built like app.
    const Case cases[] = {
        {"whatsapp", "+1 (555) 123-4567", "", "https://wa.me/15551234567"},
        {"whatsapp", "4912", " Hi & bye ", "https://wa.me/4912?text=Hi%20%26%20bye"},
        {"whatsapp", "abc", "", "https://wa.me/"},
        {"whatsapp", "https://wa.me/4912", "", "https://wa.me/4912"},
        {"telegram", " @anna ", "", "https://t.me/anna"},
        {"telegram", "@@anna", "", "https://t.me/@anna"},
        {"telegram", "https://t.me/anna", "", "https://t.me/anna"},
        {"telegram", "HTTPS://t.me/anna", "", "HTTPS://t.me/anna"},
        {"telegram", "httpster", "", "https://t.me/httpster"},
        {"instagram", "anna", "", "https://instagram.com/anna"},
        {"facebook", "anna.page", "", "https://facebook.com/anna.page"},
        {"snapchat", "anna", "", "https://www.snapchat.com/add/anna"},
        {"tiktok", "@anna", "", "https://www.tiktok.com/@anna"},
        {"x", "anna", "", "https://x.com/anna"},
        {"youtube", "@chan", "", "https://www.youtube.com/@chan"},
        {"linkedin", "anna-b", "", "https://www.linkedin.com/in/anna-b"},
        {"pinterest", "anna", "", "https://www.pinterest.com/anna"},
        {"spotify", "1234", "", "https://open.spotify.com/user/1234"},
        {"reddit", "r/cpp", "", "https://www.reddit.com/r/cpp"},
        {"reddit", "@u/anna", "", "https://www.reddit.com/u/anna"},
        {"reddit", "anna", "", "https://www.reddit.com/user/anna"},
        {"reddit", "R/cpp", "", "https://www.reddit.com/user/R/cpp"},
        {"discord", "abc123", "", "https://discord.gg/abc123"},
        {"twitch", "chan", "", "https://www.twitch.tv/chan"},
        {"threads", "anna", "", "https://www.threads.net/@anna"},
        {"paypal", "anna", "", "https://paypal.me/anna"},
        {"github", "anna", "", "https://github.com/anna"},
        {"soundcloud", "anna", "", "https://soundcloud.com/anna"},
        {"vimeo", "123", "", "https://vimeo.com/123"},
        {"behance", "anna", "", "https://www.behance.net/anna"},
        {"dribbble", "anna", "", "https://dribbble.com/anna"},
        {"medium", "anna", "", "https://medium.com/@anna"},
        {"tumblr", "@anna", "", "https://anna.tumblr.com"},
        {"line", "anna", "", "https://line.me/ti/p/~anna"},
        {"signal", "+49 (151) 123-45", "", "https://signal.me/#p/+4915112345"},
        {"signal", "https://signal.me/#eu/abc", "", "https://signal.me/#eu/abc"},
        {"signal", "sgnl://signal.me/abc", "", "sgnl://signal.me/abc"},
        {"app", "123456", "", "https://apps.apple.com/app/id123456"},
        {"app", "ID123456", "", "https://apps.apple.com/app/ID123456"},
        {"app", "com.example.app", "", "https://play.google.com/store/apps/details?id=com.example.app"},
        {"app", "https://apps.apple.com/app/id1", "", "https://apps.apple.com/app/id1"},
        {"Telegram", "anna", "", "https://play.google.com/store/apps/details?id=anna"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SocialPayload::build(c.kind, c.value, c.message), QString::fromLatin1(c.expected))
            << c.kind << " " << c.value;
}

TEST(SocialPayloadTest, ValidatesPresenceAndChatNumbers)
{
    // A blank value gives fieldRequired for any kind. whatsapp needs at least one digit, so "+"
    // alone fails. signal accepts a link of any case or scheme, or any value that holds a digit,
    // such as "anna1". It rejects a name with no digits.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"telegram", "   ", "fieldRequired"},
        {"app", "", "fieldRequired"},
        {"whatsapp", "abc", "phoneInvalid"},
        {"whatsapp", "+", "phoneInvalid"},
        {"whatsapp", "+49 151", ""},
        {"signal", "anna", "signalNeedsNumber"},
        {"signal", "sgnl://x", ""},
        {"signal", "http://x", ""},
        {"signal", "HTTPS://signal.me/#eu/x", ""},
        {"signal", "anna1", ""},
        {"signal", " ", "fieldRequired"},
    };
    for (const auto& [kind, value, key] : cases)
        EXPECT_EQ(SocialPayload::check(kind, value), QString::fromLatin1(key)) << kind << " " << value;
}

} // namespace

} // namespace lumora_test_unit_inputs_form_payloads_test
