/*
 * Tests WifiPayload: build writes a network as 'WIFI:T:...;S:...;P:...;H:...;;', buildRecord
 * writes the shorter 'WIFI:S:...;T:...;P:...;;' form, read parses either, and knownSecurity limits
 * the security word. Round trips also go through QRResultParser.
 */
#include <gtest/gtest.h>

#include "payload_test_support.h"
#include "qr/payload/wifi_payload.h"
#include "qr/read/qr_result_parser.h"

namespace lumora_test_unit_payload_wifi_payload_test {

namespace {

using lumora_payload_test::fieldOf;
using lumora_payload_test::q;

TEST(WifiPayloadTest, EscapesTheCharactersThatDelimitFields)
{
    struct Case {
        const char* name;
        const char* password;
        const char* out;
    };
    // A backslash goes before semicolon, comma, colon, backslash and double quote in SSID and
    // password; other characters, non-ASCII included, stay raw, and H is written even when false.
    const Case cases[] = {
        {"My;Net", "a;b", "WIFI:T:WPA;S:My\\;Net;P:a\\;b;H:false;;"},
        {"A,B:C", "p:w,d", "WIFI:T:WPA;S:A\\,B\\:C;P:p\\:w\\,d;H:false;;"},
        {"back\\slash", "\"quoted\"", "WIFI:T:WPA;S:back\\\\slash;P:\\\"quoted\\\";H:false;;"},
        {"Caf\xC3\xA9 \xD9\x85", "p@ss w0rd!", "WIFI:T:WPA;S:Caf\xC3\xA9 \xD9\x85;P:p@ss w0rd!;H:false;;"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WifiPayload::build({q("WPA"), q(c.name), q(c.password), false}), q(c.out)) << c.name;
    // buildRecord orders the fields S, T, P, writes no H and escapes the same way.
    EXPECT_EQ(WifiPayload::buildRecord(q("A;B"), q("WPA"), q("p:w")), q(R"(WIFI:S:A\;B;T:WPA;P:p\:w;;)"));
}

TEST(WifiPayloadTest, NetworksRoundTripThroughBothLayouts)
{
    // Some cases hide field syntax in SSID and password, such as 'S:fake;P:fake;', which must not
    // become fields of their own.
    const WifiNetwork cases[] = {
        {q("WPA"), q("Home"), q("secret"), false},
        {q("nopass"), q("Cafe Guest"), QString(), true},
        {q("WEP"), q("Cafe;1:\"x\""), q("p\\w,;"), false},
        {q("WPA"), q("S:fake;P:fake;"), q("T:WEP;H:true;;"), true},
        {q("WPA"), q("two\nlines END:VEVENT"), q("'single' \"double\""), false},
        {q("WPA"), q("trailing\\"), q("\\"), true},
        {q("WPA"), q("Caf\xC3\xA9 \xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7"), q("\xF0\x9F\x98\x80"), false},
    };
    for (const WifiNetwork& n : cases) {
        const QString payload = WifiPayload::build(n);
        EXPECT_EQ(WifiPayload::read(payload), n) << payload.toStdString();
        const QRResult r = QRResultParser::parse(payload);
        ASSERT_EQ(r.type, QRResultType::wifi) << payload.toStdString();
        EXPECT_EQ(fieldOf(r, "SSID"), n.ssid);
        EXPECT_EQ(fieldOf(r, "Password"), n.password.isEmpty() ? q("<missing>") : n.password);
        EXPECT_EQ(fieldOf(r, "Security"), n.security);
        // Hidden is shown as 'Yes' only for a hidden network; otherwise, like an empty password,
        // it is absent.
        EXPECT_EQ(fieldOf(r, "Hidden"), n.hidden ? q("Yes") : q("<missing>"));

        const QString record = WifiPayload::buildRecord(n.ssid, n.security, n.password);
        // The record layout has no hidden flag, so reading it back gives hidden false.
        EXPECT_EQ(WifiPayload::read(record), (WifiNetwork{n.security, n.ssid, n.password, false}))
            << record.toStdString();
    }
}

// The security word comes from outside (an edited code's data, a backend
// record): only a known word enters the payload, so none can add fields.
TEST(WifiPayloadTest, OnlyAKnownSecurityWordEntersThePayload)
{
    // The word is matched without regard to case and written as WPA, WEP or nopass; an unknown
    // word or one with extra text, empty included, becomes WPA in both layouts.
    const std::pair<const char*, const char*> cases[] = {
        {"WPA", "WPA"}, {"wep", "WEP"}, {"NOPASS", "nopass"}, {"WPA;H:true", "WPA"}, {"", "WPA"}, {"SAE;P:x", "WPA"},
    };
    for (const auto& [given, written] : cases) {
        const QString payload = WifiPayload::build({q(given), q("Home"), q("pw"), false});
        EXPECT_EQ(payload, q("WIFI:T:") + q(written) + q(";S:Home;P:pw;H:false;;")) << given;
        EXPECT_EQ(WifiPayload::read(WifiPayload::buildRecord(q("Home"), q(given), q("pw"))).security, q(written))
            << given;
    }
    EXPECT_EQ(WifiPayload::knownSecurity(q("Wpa")), q("WPA"));
    // knownSecurity gives nullopt for a word it does not know, such as WPA2.
    EXPECT_EQ(WifiPayload::knownSecurity(q("WPA2")), std::nullopt);
}

} // namespace

} // namespace lumora_test_unit_payload_wifi_payload_test
