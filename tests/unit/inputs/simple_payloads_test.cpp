/*
 * Checks the static payload builders of four create screens without building any screen. Each
 * table row goes through the phone filter or the SMS, e-mail or Wi-Fi builder, and the result is
 * compared for exact equality with the row's expected string. Failure messages stream the row's
 * inputs so the failing row can be found.
 */
#include <gtest/gtest.h>

#include "screens/create/types/email_input_screen.h"
#include "screens/create/types/phone_input_screen.h"
#include "screens/create/types/sms_input_screen.h"
#include "screens/create/types/wifi_input_screen.h"

namespace lumora_test_unit_inputs_simple_payloads_test {

namespace {

// Reads literals as UTF-8 so the multibyte rows reach the builders as characters rather than as
// Latin-1 bytes.
QString q(const char* s) { return QString::fromUtf8(s); }

TEST(PhonePayloadTest, InputFilterKeepsOnlyPhoneCharacters)
{
    // The formatter takes the previous text and the new text. The rows show that characters other
    // than digits, '+', spaces, brackets and dashes are dropped, so "tel:+1.555/010#0100" becomes
    // "+15550100100".
    const FieldInput::Formatter filter = PhoneQRInputScreen::phoneCharactersOnly();
    EXPECT_EQ(filter(QString(), q("+1 (555) 010-0100")), q("+1 (555) 010-0100"));
    EXPECT_EQ(filter(q("12"), q("12a")), q("12"));
    EXPECT_EQ(filter(QString(), q("tel:+1.555/010#0100")), q("+15550100100"));
}

TEST(SmsPayloadTest, BuildsNumberAndEncodedBody)
{
    struct Case {
        const char* phone;
        const char* message;
        const char* out;
    };
    // A blank phone with a message is expected to fall back to +1234567890. Both fields are
    // trimmed, "?body=" appears only when there is a message, and the body is percent-encoded as
    // UTF-8 bytes (space %20, & %26, newline %0A, % %25).
    const Case cases[] = {
        {"", "", ""},
        {"   ", " \n ", ""},
        {"+15550100", "", "sms:+15550100"},
        {"+15550100", "Hi & bye", "sms:+15550100?body=Hi%20%26%20bye"},
        {"", "hello", "sms:+1234567890?body=hello"},
        {" +1 (555) 010-0100 ", "  ok  ", "sms:+1 (555) 010-0100?body=ok"},
        {"+15550100", "two\nlines", "sms:+15550100?body=two%0Alines"},
        {"+15550100", "50% off? #1", "sms:+15550100?body=50%25%20off%3F%20%231"},
        {"+15550100", "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7", "sms:+15550100?body=%D9%85%D8%B1%D8%AD%D8%A8%D8%A7"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SmsQRInputScreen::buildPayload(q(c.phone), q(c.message)), q(c.out)) << c.phone << "|" << c.message;
}

TEST(EmailPayloadTest, BuildsMailtoWithSubjectThenBody)
{
    struct Case {
        const char* address;
        const char* subject;
        const char* body;
        const char* live;
        const char* handed;
    };
    const Case cases[] = {
        {"", "", "", "", "mailto:"},
        {"  ", " ", "\n", "", "mailto:"},
        {"a.b@mail.co", "", "", "mailto:a.b@mail.co", "mailto:a.b@mail.co"},
        {" a.b@mail.co ", "Hi & bye", "", "mailto:a.b@mail.co?subject=Hi%20%26%20bye",
         "mailto:a.b@mail.co?subject=Hi%20%26%20bye"},
        {"a@b.io", "", "line1\nline2", "mailto:a@b.io?body=line1%0Aline2", "mailto:a@b.io?body=line1%0Aline2"},
        {"a@b.io", " S ", " B ", "mailto:a@b.io?subject=S&body=B", "mailto:a@b.io?subject=S&body=B"},
        {"a@b.io", "x=1&y=2", "100%", "mailto:a@b.io?subject=x%3D1%26y%3D2&body=100%25",
         "mailto:a@b.io?subject=x%3D1%26y%3D2&body=100%25"},
        {"", "Only subject", "", "mailto:name@example.com?subject=Only%20subject",
         "mailto:name@example.com?subject=Only%20subject"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EmailQRInputScreen::liveContent(q(c.address), q(c.subject), q(c.body)), q(c.live)) << c.address;
        EXPECT_EQ(EmailQRInputScreen::formattedData(q(c.address), q(c.subject), q(c.body)), q(c.handed)) << c.address;
    }
}

TEST(WifiPayloadTest, BuildsTheFourFieldsInOrder)
{
    struct Case {
        const char* security;
        const char* name;
        const char* password;
        bool hidden;
        const char* out;
    };
    // The name falls back to "WiFi" only when a password is given, and the fields are trimmed.
    // nopass still keeps a typed password, and any security word other than nopass or WEP becomes
    // WPA, so "WEP;H:true" adds no field of its own.
    const Case cases[] = {
        {"WPA", "", "", false, "WIFI:T:WPA;S:;P:;H:false;;"},
        {"WPA", "", "secret", false, "WIFI:T:WPA;S:WiFi;P:secret;H:false;;"},
        {"nopass", "Cafe Guest", "", false, "WIFI:T:nopass;S:Cafe Guest;P:;H:false;;"},
        {"nopass", "Cafe", "typed", false, "WIFI:T:nopass;S:Cafe;P:typed;H:false;;"},
        {"WEP", "  Home  ", "  pw  ", true, "WIFI:T:WEP;S:Home;P:pw;H:true;;"},
        // A security word that is none of the three never enters the payload.
        {"WPA2", "Net", "pw", false, "WIFI:T:WPA;S:Net;P:pw;H:false;;"},
        {"", "Net", "pw", false, "WIFI:T:WPA;S:Net;P:pw;H:false;;"},
        {"WEP;H:true", "Net", "pw", false, "WIFI:T:WPA;S:Net;P:pw;H:false;;"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WifiQRInputScreen::buildPayload(q(c.security), q(c.name), q(c.password), c.hidden), q(c.out))
            << c.name;
}

} // namespace

} // namespace lumora_test_unit_inputs_simple_payloads_test
