/*
 * Table-driven tests for the QR text parser. Each ParseCase gives an input, the expected kind and
 * the expected ordered list of label and value fields. One parameterized test checks all three and
 * that the raw text is the trimmed input. A second table pins which rule wins when several could
 * claim the same text. Two plain tests check that kind names convert both ways for every enum
 * value and that wallet scheme prefixes keep a fixed longest-first order.
 */
#include <gtest/gtest.h>

#include "qr/payload/wallet_schemes.h"
#include "qr/read/qr_result_parser.h"
#include "support/qt_printers.h"

namespace lumora_test_unit_reader_qr_result_parser_test {

namespace {

using T = QRResultType;
using Fields = QList<QRField>;

// One table row: name becomes the generated test name, text is the scanned input, and type and
// fields are the expected parse.
struct ParseCase {
    const char* name;
    QString text;
    QRResultType type;
    Fields fields;
};

// Short builder for an expected field; labels are Latin-1 literals.
QRField f(const char* label, const QString& value) { return {QString::fromLatin1(label), value}; }

// Formats fields as label=value pairs so a mismatch shows both lists readably.
std::string show(const Fields& fields)
{
    std::string out = "[";
    for (const QRField& x : fields)
        out += x.label.toStdString() + "=" + x.value.toStdString() + "; ";
    return out + "]";
}

// gtest calls PrintTo to show a parameter; printing only the name and kind keeps output short
// instead of dumping the whole struct.
void PrintTo(const ParseCase& c, std::ostream* os)
{
    *os << c.name << " (" << qrResultTypeName(c.type).toStdString() << ')';
}

class ParserTable : public ::testing::TestWithParam<ParseCase> { };

} // namespace

TEST_P(ParserTable, KindAndFields)
{
    const ParseCase& c = GetParam();
    // The rows pin rules that are easy to break. Wallet schemes match in capitals (BITCOIN:),
    // while MAILTO: in capitals falls through to text. Wi-Fi H:true gives Hidden Yes, but H:TRUE
    // adds nothing. A broken percent escape stays as written. Empty vCard address parts are
    // skipped, and an empty FN gives no Name.
    const QRResult r = QRResultParser::parse(c.text);
    // Kinds are compared by name so a mismatch prints readable text rather than enum numbers.
    EXPECT_EQ(qrResultTypeName(r.type), qrResultTypeName(c.type));
    // QList equality compares element by element, so the field order is part of the expectation.
    EXPECT_EQ(r.fields, c.fields) << "got " << show(r.fields) << " want " << show(c.fields);
    // raw is the input with surrounding whitespace removed, as in the url row with blanks on both
    // sides.
    EXPECT_EQ(r.raw, c.text.trimmed());
}

// Every kind with its fields.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ParserTable,
    ::testing::Values(
        ParseCase{"wallet_caps_amount",
                  "BITCOIN:1AbCdEf?amount=0.5&label=x",
                  T::wallet,
                  {f("coin", "bitcoin"), f("address", "1AbCdEf"), f("amount", "0.5")}},
        ParseCase{"wallet_empty", "ethereum:", T::wallet, {f("coin", "ethereum"), f("address", "")}},
        ParseCase{
            "wallet_longest_prefix", "bitcoincash:qq123", T::wallet, {f("coin", "bitcoincash"), f("address", "qq123")}},
        ParseCase{
            "wallet_web_scheme", "web+cardano:addr1x", T::wallet, {f("coin", "web+cardano"), f("address", "addr1x")}},
        ParseCase{"review",
                  "https://search.google.com/local/writereview?placeid=abc",
                  T::googleReview,
                  {f("Link", "https://search.google.com/local/writereview?placeid=abc")}},
        ParseCase{
            "review_short", "https://g.page/r/XYZ/review", T::googleReview, {f("Link", "https://g.page/r/XYZ/review")}},
        ParseCase{"wa_catalog", "https://wa.me/c/15551234567", T::whatsappShop, {f("Phone", "15551234567")}},
        ParseCase{"wa_product",
                  "https://wa.me/p/998877/15551234567",
                  T::whatsappShop,
                  {f("Phone", "15551234567"), f("Product", "998877")}},
        ParseCase{"wa_product_short", "https://wa.me/p/998877", T::whatsappShop, {f("Link", "https://wa.me/p/998877")}},
        ParseCase{"wa_chat",
                  "https://wa.me/+1 (555) 123?text=Hello+there%21",
                  T::whatsapp,
                  {f("Phone", "+1555123"), f("Message", "Hello there!")}},
        ParseCase{
            "wa_api", "https://api.whatsapp.com/send?phone=33612345678", T::whatsapp, {f("Phone", "33612345678")}},
        ParseCase{"wa_group",
                  "https://chat.whatsapp.com/AbCdEf",
                  T::whatsapp,
                  {f("Link", "https://chat.whatsapp.com/AbCdEf")}},
        ParseCase{
            "wa_scheme", "whatsapp://send?phone=123&text=hi", T::whatsapp, {f("Phone", "123"), f("Message", "hi")}},
        ParseCase{"telegram", "https://t.me/someone", T::telegram, {f("Name", "@someone")}},
        ParseCase{"telegram_domain", "tg://resolve?domain=bot_name", T::telegram, {f("Name", "@bot_name")}},
        ParseCase{"telegram_bare", "https://telegram.me/", T::telegram, {f("Link", "https://telegram.me/")}},
        ParseCase{"instagram", "https://www.instagram.com/some.user/", T::instagram, {f("Name", "@some.user")}},
        ParseCase{"instagram_short", "http://instagr.am", T::instagram, {f("Link", "http://instagr.am")}},
        ParseCase{"facebook", "https://fb.me/page", T::facebook, {f("Link", "https://fb.me/page")}},
        ParseCase{"facebook_video", "https://fb.watch/abc", T::facebook, {f("Link", "https://fb.watch/abc")}},
        ParseCase{"snapchat_add", "https://www.snapchat.com/add/ghost", T::snapchat, {f("Name", "@ghost")}},
        ParseCase{"snapchat_other",
                  "https://www.snapchat.com/discover/x",
                  T::snapchat,
                  {f("Link", "https://www.snapchat.com/discover/x")}},
        ParseCase{"tiktok", "https://www.tiktok.com/@dancer/video/1", T::tiktok, {f("Name", "@dancer")}},
        ParseCase{"twitter", "https://twitter.com/jack", T::x, {f("Name", "@jack")}},
        ParseCase{"x_at", "https://x.com/@someone", T::x, {f("Name", "@someone")}},
        ParseCase{"x_home", "https://x.com/home", T::x, {f("Link", "https://x.com/home")}},
        ParseCase{
            "x_status", "https://mobile.x.com/jack/status/1", T::x, {f("Link", "https://mobile.x.com/jack/status/1")}},
        ParseCase{"x_bare_host", "x.com/jack", T::x, {f("Link", "x.com/jack")}},
        ParseCase{"youtube", "https://youtube.com/@channel", T::youtube, {f("Name", "@channel")}},
        ParseCase{
            "youtube_short", "https://youtu.be/dQw4w9WgXcQ", T::youtube, {f("Link", "https://youtu.be/dQw4w9WgXcQ")}},
        ParseCase{"linkedin", "https://linkedin.com/in/me", T::linkedin, {f("Link", "https://linkedin.com/in/me")}},
        ParseCase{"pinterest", "https://pin.it/abc", T::pinterest, {f("Link", "https://pin.it/abc")}},
        ParseCase{"spotify_uri", "spotify:track:123", T::spotify, {f("Link", "spotify:track:123")}},
        ParseCase{"reddit", "https://redd.it/xyz", T::reddit, {f("Link", "https://redd.it/xyz")}},
        ParseCase{"discord", "https://discord.gg/invite", T::discord, {f("Link", "https://discord.gg/invite")}},
        ParseCase{"twitch", "https://twitch.tv/streamer", T::twitch, {f("Link", "https://twitch.tv/streamer")}},
        ParseCase{"threads", "https://www.threads.net/@me", T::threads, {f("Link", "https://www.threads.net/@me")}},
        ParseCase{"paypal", "https://paypal.me/me/5", T::paypal, {f("Link", "https://paypal.me/me/5")}},
        ParseCase{"github", "https://me.github.io", T::github, {f("Link", "https://me.github.io")}},
        ParseCase{
            "soundcloud", "https://soundcloud.com/artist", T::soundcloud, {f("Link", "https://soundcloud.com/artist")}},
        ParseCase{"vimeo", "https://vimeo.com/1", T::vimeo, {f("Link", "https://vimeo.com/1")}},
        ParseCase{"behance", "https://behance.net/me", T::behance, {f("Link", "https://behance.net/me")}},
        ParseCase{"dribbble", "https://dribbble.com/me", T::dribbble, {f("Link", "https://dribbble.com/me")}},
        ParseCase{"medium", "https://medium.com/@me", T::medium, {f("Link", "https://medium.com/@me")}},
        ParseCase{"tumblr", "https://me.tumblr.com", T::tumblr, {f("Link", "https://me.tumblr.com")}},
        ParseCase{"line", "https://line.me/ti/p/abc", T::line, {f("Link", "https://line.me/ti/p/abc")}},
        ParseCase{"signal", "sgnl://signal.group/#abc", T::signal, {f("Link", "sgnl://signal.group/#abc")}},
        ParseCase{
            "app_market", "market://details?id=com.example", T::app, {f("Link", "market://details?id=com.example")}},
        ParseCase{"app_store", "https://apps.apple.com/app/id1", T::app, {f("Link", "https://apps.apple.com/app/id1")}},
        ParseCase{"maps_at",
                  "https://www.google.com/maps/place/X/@48.8584,2.2945,17z",
                  T::location,
                  {f("Latitude", "48.8584"), f("Longitude", "2.2945"),
                   f("URL", "https://www.google.com/maps/place/X/@48.8584,2.2945,17z")}},
        ParseCase{
            "maps_query",
            "https://maps.google.com/?q=-33.86,151.20",
            T::location,
            {f("Latitude", "-33.86"), f("Longitude", "151.20"), f("URL", "https://maps.google.com/?q=-33.86,151.20")}},
        ParseCase{"maps_short", "https://maps.app.goo.gl/abc", T::location, {f("URL", "https://maps.app.goo.gl/abc")}},
        ParseCase{"email",
                  "mailto:someone@example.org?subject=Hi%20there&body=Line",
                  T::email,
                  {f("Email", "someone@example.org"), f("Subject", "Hi there"), f("Body", "Line")}},
        ParseCase{"email_caps", "MAILTO:someone@example.org", T::text, {f("Text", "MAILTO:someone@example.org")}},
        ParseCase{"phone", "tel: +33 1 23 ", T::phone, {f("Phone", "+33 1 23")}},
        ParseCase{"sms", "SMSTO_not", T::text, {f("Text", "SMSTO_not")}},
        ParseCase{
            "sms_body", "sms:+15551234?body=Hello%20you", T::sms, {f("Phone", "+15551234"), f("Message", "Hello you")}},
        ParseCase{"smsto", "smsto:12345", T::sms, {f("Phone", "12345")}},
        ParseCase{"sms_bad_escape", "sms:1?body=100%", T::sms, {f("Phone", "1"), f("Message", "100%")}},
        ParseCase{"wifi",
                  "WIFI:T:WPA;S:Home Net;P:secret;H:true;;",
                  T::wifi,
                  {f("SSID", "Home Net"), f("Password", "secret"), f("Security", "WPA"), f("Hidden", "Yes")}},
        ParseCase{
            "wifi_hidden_caps", "WIFI:S:Cafe;T:nopass;H:TRUE;;", T::wifi, {f("SSID", "Cafe"), f("Security", "nopass")}},
        ParseCase{"wifi_escaped",
                  R"(WIFI:T:WPA;S:Caf\;e \"A\";P:p\:w\\;;)",
                  T::wifi,
                  {f("SSID", "Caf;e \"A\""), f("Password", "p:w\\"), f("Security", "WPA")}},
        ParseCase{"vcard",
                  "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Doe;Jane;;;\r\nFN:Jane Doe\r\nTEL;TYPE=CELL:+1 555\r\n"
                  "EMAIL:jane@example.org\r\nORG:Acme\r\nTITLE:Boss\r\nURL:https://acme.test\r\n"
                  "ADR;TYPE=WORK:;;1 Main St;Springfield;;12345;USA\r\nEND:VCARD",
                  T::contact,
                  {f("Name", "Jane Doe"), f("Phone", "+1 555"), f("Email", "jane@example.org"),
                   f("Organization", "Acme"), f("Title", "Boss"), f("Website", "https://acme.test"),
                   f("Address", "1 Main St, Springfield, 12345, USA")}},
        // Empty address parts never glue their neighbours together.
        ParseCase{"vcard_sparse_address",
                  "BEGIN:VCARD\nADR:;;Road 1;;;;Land\nEND:VCARD",
                  T::contact,
                  {f("Address", "Road 1, Land")}},
        ParseCase{"vcard_n_only", "BEGIN:VCARD\nN:Doe;John\nEND:VCARD", T::contact, {f("Name", "Doe;John")}},
        ParseCase{"vcard_empty_fn", "BEGIN:VCARD\nFN:\nN:Doe;John\nEND:VCARD", T::contact, {}},
        ParseCase{"event",
                  "BEGIN:VEVENT\nSUMMARY:Launch\nDTSTART:20240101T100000Z\nDTEND:20240102\n"
                  "LOCATION:Hall\nDESCRIPTION:Cake\nEND:VEVENT",
                  T::event,
                  {f("Title", "Launch"), f("Start", "2024-01-01  10:00"), f("End", "2024-01-02 (طوال اليوم)"),
                   f("Location", "Hall"), f("Description", "Cake")}},
        ParseCase{"event_short_date",
                  "BEGIN:VCALENDAR\nDTSTART;TZID=Europe/Paris:2024\nEND:VCALENDAR",
                  T::event,
                  {f("Start", "2024")}},
        ParseCase{"geo",
                  "geo:48.85,2.35?q=Eiffel%20Tower",
                  T::location,
                  {f("Name", "Eiffel Tower"), f("Latitude", "48.85"), f("Longitude", "2.35")}},
        ParseCase{"geo_plain", "geo: 1.5 , -2", T::location, {f("Latitude", "1.5"), f("Longitude", "-2")}},
        ParseCase{"url", "  https://example.org/a?b=c  ", T::url, {f("URL", "https://example.org/a?b=c")}},
        ParseCase{"url_www", "WWW.Example.org", T::url, {f("URL", "WWW.Example.org")}},
        ParseCase{"text", "just words", T::text, {f("Text", "just words")}},
        ParseCase{"empty", "", T::text, {f("Text", "")}}),
    CaseName());

// Texts that several rules could claim: the first rule in order wins.
INSTANTIATE_TEST_SUITE_P(
    FirstRuleWins, ParserTable,
    ::testing::Values(
        // A service's link form inside an e-mail address beats the e-mail rule.
        ParseCase{"email_with_short_link", "mailto:me@wa.me/123", T::whatsapp, {f("Link", "mailto:me@wa.me/123")}},
        // An e-mail address on the X host is read as that service by its host test.
        ParseCase{"email_on_x_host", "mailto:someone@x.com", T::x, {f("Name", "@someone@x.com")}},
        // Catalogue links are tested before plain chat links.
        ParseCase{"shop_before_chat", "https://wa.me/c/1", T::whatsappShop, {f("Phone", "1")}},
        // Review links sit on the maps service's host but come first.
        ParseCase{"review_before_maps",
                  "https://search.google.com/local/writereview?x=1&q=1.0,2.0",
                  T::googleReview,
                  {f("Link", "https://search.google.com/local/writereview?x=1&q=1.0,2.0")}},
        // A plain web link that mentions a service in its query belongs to that service.
        ParseCase{"url_mentioning_youtube",
                  "https://example.org/?next=youtube.com",
                  T::youtube,
                  {f("Link", "https://example.org/?next=youtube.com")}},
        // Wallet schemes come before everything.
        ParseCase{"wallet_before_service",
                  "bitcoin:1abc?message=t.me/x",
                  T::wallet,
                  {f("coin", "bitcoin"), f("address", "1abc")}},
        // The maps link rule comes before the plain web link.
        ParseCase{"maps_before_url", "https://goo.gl/maps/xyz", T::location, {f("URL", "https://goo.gl/maps/xyz")}},
        // Instagram is tested before Facebook.
        ParseCase{
            "instagram_before_facebook", "https://instagram.com/u?ref=facebook.com", T::instagram, {f("Name", "@u")}}),
    CaseName());

TEST(Parser, TypeNamesRoundTripInOrder)
{
    EXPECT_EQ(qrResultTypeName(QRResultType::url), QStringLiteral("url"));
    EXPECT_EQ(qrResultTypeName(QRResultType::googleReview), QStringLiteral("googleReview"));
    // text is 37 and must stay the last kind, because the loop below stops at it; that makes 38
    // kinds counting from zero.
    EXPECT_EQ(int(QRResultType::text), 37);
    // Every integer cast back to the enum must survive the trip through its name and back.
    for (int i = 0; i <= int(QRResultType::text); ++i)
        EXPECT_EQ(qrResultTypeFromName(qrResultTypeName(QRResultType(i))), QRResultType(i));
    // An unknown name yields no kind rather than a default one.
    EXPECT_EQ(qrResultTypeFromName(QStringLiteral("nope")), std::nullopt);
}

TEST(Parser, WalletPrefixesLongestFirst)
{
    // Ordered by length, longest first: 12 characters for the first three, down to 4 for ton:,
    // with equal lengths in a fixed order.
    const QStringList expected = {
        "bitcoincash:", "web+cardano:", "web+stellar:", "ethereum:", "litecoin:", "dogecoin:", "bitcoin:",
        "monero:",      "ripple:",      "solana:",      "zcash:",    "dash:",     "tron:",     "ton:"};
    // The whole list is compared, so adding, dropping or reordering a scheme fails here.
    EXPECT_EQ(walletUriPrefixes(), expected);
}

} // namespace lumora_test_unit_reader_qr_result_parser_test
