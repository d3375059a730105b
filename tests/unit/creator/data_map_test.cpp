// The data map of every content type, as the creator stores it with a code.
#include <gtest/gtest.h>

#include "qr/payload/wifi_payload.h"
#include "screens/create/qr_creator_data_map.h"
#include "support/qt_printers.h"

namespace lumora_test_unit_creator_data_map {

// One content type, its raw payload and the ordered key/value pairs parseData should produce.
struct MapCase {
    const char* name;
    QString type;
    QString payload;
    QRDataMap expected;
};

// Lets gtest print a failing case by its name instead of its raw bytes.
std::ostream& operator<<(std::ostream& os, const MapCase& c) { return os << c.name; }

// Builds the payload through WifiPayload, so escaping of ";", ":" and "\" comes from the builder
// and parseData must undo it.
QString wifi(const QString& ssid, const QString& password, bool hidden = false)
{
    return WifiPayload::build(WifiNetwork{QStringLiteral("WPA"), ssid, password, hidden});
}

class DataMapTable : public ::testing::TestWithParam<MapCase> { };

// Sizes are compared first so the index loop never reads past either map. Pairs are then compared
// by position, so key order matters.
TEST_P(DataMapTable, KeysAndValuesInOrder)
{
    const MapCase& c = GetParam();
    const QRDataMap map = QRCreatorDataMap::parseData(c.type, c.payload);
    ASSERT_EQ(map.size(), c.expected.size()) << c.name;
    for (qsizetype i = 0; i < map.size(); ++i) {
        EXPECT_EQ(map[i].first, c.expected[i].first) << c.name << " key " << i;
        EXPECT_EQ(map[i].second, c.expected[i].second) << c.name << " value of " << map[i].first.toStdString();
    }
}

using P = QPair<QString, QString>;

// Phone drops "tel:" and outer blanks. Email turns "+" into a space and leaves out an empty body.
// An invalid escape keeps the whole payload as the address. SMS decodes %20 but keeps "+", and its
// prefixes match only in lowercase. Wi-Fi keys are not split inside values. geo drops the query. A
// vCard keeps the first TEL and an empty ORG, listing keys in a fixed order. Event dates stay as
// written.
INSTANTIATE_TEST_SUITE_P(
    Types, DataMapTable,
    ::testing::Values(
        MapCase{"url", "url", "https://example.org/a?b=c", {P{"url", "https://example.org/a?b=c"}}},
        MapCase{"text", "text", "hello\nworld", {P{"text", "hello\nworld"}}},
        MapCase{"phoneDropsTelAndBlanks", "phone", "tel: +49 30 1234 ", {P{"phone", "+49 30 1234"}}},
        MapCase{"emailSubjectPlusIsBlankEmptyBodyLeftOut", "email",
                "mailto:ann@example.org?subject=Hello+World%21&body=",
                {P{"email", "ann@example.org"}, P{"subject", "Hello World!"}}},
        MapCase{"emailWithoutScheme", "email", "bob@example.org?body=Caf%C3%A9",
                {P{"email", "bob@example.org"}, P{"body", "Café"}}},
        MapCase{"emailUnparseableKeepsPayload", "email", "x%zz@example.org?subject=Hi",
                {P{"email", "x%zz@example.org?subject=Hi"}}},
        MapCase{"smsDecodesEscapesKeepsPlus", "sms", "sms: +1 555 ?body=Hi%20there+you",
                {P{"phone", "+1 555"}, P{"message", "Hi there+you"}}},
        MapCase{"smstoPrefix", "sms", "smsto:+1555?body=Ok", {P{"phone", "+1555"}, P{"message", "Ok"}}},
        MapCase{"smsCapitalPrefixStays", "sms", "SMS:+1555", {P{"phone", "SMS:+1555"}}},
        MapCase{"wifiFieldsAsTyped", "wifi", wifi("MyP:lace", "pa;ss\\word"),
                {P{"ssid", "MyP:lace"}, P{"password", "pa;ss\\word"}, P{"security", "WPA"}}},
        MapCase{"wifiEmptyPasswordNoHiddenFlag", "wifi", wifi("Home", "", true),
                {P{"ssid", "Home"}, P{"security", "WPA"}}},
        MapCase{"wifiKeyLettersInsideValues", "wifi", "WIFI:S:BigT:S;T:WEP;P:xS:y;;",
                {P{"ssid", "BigT:S"}, P{"password", "xS:y"}, P{"security", "WEP"}}},
        MapCase{"locationDropsQuery", "location", "geo:52.5, 13.4?q=Berlin", {P{"lat", "52.5"}, P{"lng", "13.4"}}},
        MapCase{"locationSingleNumber", "location", "geo:7", {P{"lat", "7"}}},
        MapCase{"contactFirstLinePerKeyAndEmptyOrg", "contact",
                "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann Lee\r\nTEL;TYPE=CELL:+1 555\r\nTEL:+2 666\r\nORG:\r\n"
                "EMAIL:ann@example.org\r\nEND:VCARD",
                {P{"name", "Ann Lee"}, P{"phone", "+1 555"}, P{"email", "ann@example.org"}, P{"org", ""}}},
        MapCase{"contactWithoutOrg", "contact", "BEGIN:VCARD\nFN:Bo\nEND:VCARD", {P{"name", "Bo"}}},
        MapCase{"eventDatesAsWritten", "event",
                "BEGIN:VEVENT\nSUMMARY:Launch\nDTSTART:20260105T090000Z\nDTEND:20260105T100000Z\nLOCATION:Hall "
                "2\nEND:VEVENT",
                {P{"title", "Launch"}, P{"start", "20260105T090000Z"}, P{"end", "20260105T100000Z"},
                 P{"location", "Hall 2"}}},
        MapCase{"instagramIsRaw", "instagram", "https://instagram.com/ann", {P{"raw", "https://instagram.com/ann"}}},
        MapCase{"appIsRaw", "app", "https://apps.example/x", {P{"raw", "https://apps.example/x"}}}),
    [](const ::testing::TestParamInfo<MapCase>& info) { return std::string(info.param.name); });

// ordered_json keeps insertion order, so "phone" is written before "message" even though it sorts
// later.
TEST(DataMapJson, KeepsTheOrder)
{
    const ordered_json j = QRCreatorDataMap::toJson({{"phone", "+1"}, {"message", "Hi"}});
    EXPECT_EQ(j.dump(), R"({"phone":"+1","message":"Hi"})");
}

} // namespace lumora_test_unit_creator_data_map
