// What the input screens write, the reader shows as it was typed: values that
// hold the formats' delimiters are escaped on the way in and unescaped here.
#include <gtest/gtest.h>

#include "qr/read/qr_result_parser.h"
#include "screens/create/types/contact_input_screen.h"
#include "screens/create/types/event_input_screen.h"
#include "screens/create/types/wifi_input_screen.h"

namespace lumora_test_unit_reader_payload_round_trip_test {

namespace {

// Returns the value of the first field with the given label. An absent label gives "<missing>", so
// a failed check shows the field was absent and not just empty.
QString fieldOf(const QRResult& result, const char* label)
{
    for (const QRField& f : result.fields)
        if (f.label == QLatin1String(label))
            return f.value;
    return QStringLiteral("<missing>");
}

TEST(PayloadRoundTrip, ContactValuesWithDelimitersReadBackAsTyped)
{
    ContactFields c;
    // The name holds a comma and a semicolon, and the organization holds a backslash. These are
    // the characters the contact format escapes.
    c.name = QStringLiteral("Dupont, Jean; Jr.");
    c.phone = QStringLiteral("+33 1 23");
    c.organization = QStringLiteral("A\\B Conseil");
    c.address = QStringLiteral("3 rue X; bât. B");
    const QRResult r = QRResultParser::parse(ContactPayload::formattedData(c));
    ASSERT_EQ(r.type, QRResultType::contact);
    EXPECT_EQ(fieldOf(r, "Name"), c.name);
    EXPECT_EQ(fieldOf(r, "Organization"), c.organization);
    // The address is checked only for containing the typed text, so other parts of the read-back
    // address may differ.
    EXPECT_TRUE(fieldOf(r, "Address").contains(QStringLiteral("3 rue X; bât. B"))) << fieldOf(r, "Address").toStdString();
}

TEST(PayloadRoundTrip, EventTextsWithLineBreaksAndCommasReadBackAsTyped)
{
    EventFields e;
    e.title = QStringLiteral("Meeting, part 2");
    // A line break and a literal END:VEVENT inside the description must not end the event early
    // once they are escaped.
    e.description = QStringLiteral("Line one\nEND:VEVENT; not a line");
    e.location = QStringLiteral("Room 4; floor 2");
    e.startDate = QDate(2027, 3, 1);
    const QRResult r = QRResultParser::parse(EventPayload::build(e));
    ASSERT_EQ(r.type, QRResultType::event);
    EXPECT_EQ(fieldOf(r, "Title"), e.title);
    EXPECT_EQ(fieldOf(r, "Description"), e.description);
    EXPECT_EQ(fieldOf(r, "Location"), e.location);
}

TEST(PayloadRoundTrip, WifiNameAndPasswordWithDelimitersReadBackAsTyped)
{
    // The SSID holds a semicolon, a colon and quotes, and the password holds a backslash, a comma
    // and a semicolon. Each must come back unchanged.
    const QString payload =
        WifiQRInputScreen::buildPayload(QStringLiteral("WPA"), QStringLiteral("Cafe;1:\"x\""), QStringLiteral("p\\w,;"), false);
    const QRResult r = QRResultParser::parse(payload);
    ASSERT_EQ(r.type, QRResultType::wifi);
    EXPECT_EQ(fieldOf(r, "SSID"), QStringLiteral("Cafe;1:\"x\""));
    EXPECT_EQ(fieldOf(r, "Password"), QStringLiteral("p\\w,;"));
}

} // namespace

} // namespace lumora_test_unit_reader_payload_round_trip_test
