/*
 * Tests EventPayload: date and time formatting for the payload and for display, building a
 * VCALENDAR text with one VEVENT from EventFields, and reading it back through veventField,
 * unescapeText and read, with QRResultParser checked on the same text. The lines helper joins its
 * parts with a bare line feed.
 */
#include <QDate>
#include <QTime>
#include <gtest/gtest.h>

#include "payload_test_support.h"
#include "qr/payload/event_payload.h"
#include "qr/read/qr_result_parser.h"

namespace lumora_test_unit_payload_event_payload_test {

namespace {

using lumora_payload_test::fieldOf;
using lumora_payload_test::q;

QString lines(std::initializer_list<const char*> parts)
{
    QStringList out;
    for (const char* p : parts)
        out << QString::fromUtf8(p);
    return out.join(QLatin1Char('\n'));
}

TEST(EventPayloadTest, FormatsDatesAsFloatingLocalTimes)
{
    // Payload times are written as YYYYMMDDTHHMMSS with no zone suffix; a missing time is written
    // as midnight.
    EXPECT_EQ(EventPayload::formatDateTime(QDate(2027, 3, 5), QTime(9, 7)), "20270305T090700");
    EXPECT_EQ(EventPayload::formatDateTime(QDate(2027, 12, 31), std::nullopt), "20271231T000000");
    // The display form is day/month/year, with two blanks before the time and no time part when
    // none is given.
    EXPECT_EQ(EventPayload::displayDateTime(QDate(2027, 3, 5), QTime(23, 30)), "05/03/2027  23:30");
    EXPECT_EQ(EventPayload::displayDateTime(QDate(3000, 12, 31), std::nullopt), "31/12/3000");
    // two pads to at least two digits but never cuts a longer number.
    EXPECT_EQ(EventPayload::two(7), "07");
    EXPECT_EQ(EventPayload::two(123), "123");
}

TEST(EventPayloadTest, BuildsTheCalendarText)
{
    struct Case {
        const char* name;
        EventFields fields;
        QString expected;
    };
    const QDate day(2027, 6, 1);
    // A blank title gives empty text even when a start date is set. The title is trimmed, DTEND is
    // written only with DTSTART and may fall on a later day, and properties come in the order
    // SUMMARY, DESCRIPTION, LOCATION, DTSTART, DTEND with commas, semicolons and line breaks
    // escaped.
    const std::vector<Case> cases = {
        {"empty title", {.title = "  ", .startDate = day}, QString()},
        {"title only",
         {.title = " Team Meeting "},
         lines({"BEGIN:VCALENDAR", "VERSION:2.0", "BEGIN:VEVENT", "SUMMARY:Team Meeting", "END:VEVENT",
                "END:VCALENDAR"})},
        {"title, start and end",
         {.title = "Launch",
          .startDate = day,
          .startTime = QTime(9, 0),
          .endDate = day.addDays(1),
          .endTime = QTime(0, 30)},
         lines({"BEGIN:VCALENDAR", "VERSION:2.0", "BEGIN:VEVENT", "SUMMARY:Launch", "DTSTART:20270601T090000",
                "DTEND:20270602T003000", "END:VEVENT", "END:VCALENDAR"})},
        {"no end without a start",
         {.title = "X", .endDate = day, .endTime = QTime(1, 0)},
         lines({"BEGIN:VCALENDAR", "VERSION:2.0", "BEGIN:VEVENT", "SUMMARY:X", "END:VEVENT", "END:VCALENDAR"})},
        {"description and location, escaped",
         {.title = "A, B",
          .description = "line one\nEND:VEVENT",
          .location = "Room 1; Floor 2",
          .startDate = day,
          .startTime = QTime(8, 5)},
         lines({"BEGIN:VCALENDAR", "VERSION:2.0", "BEGIN:VEVENT", "SUMMARY:A\\, B", "DESCRIPTION:line one\\nEND:VEVENT",
                "LOCATION:Room 1\\; Floor 2", "DTSTART:20270601T080500", "END:VEVENT", "END:VCALENDAR"})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EventPayload::build(c.fields), c.expected) << c.name;
}

TEST(EventPayloadTest, ReadsPropertiesOfAnEventBack)
{
    // The text lacks VERSION and END:VCALENDAR, and the reads below still succeed.
    const QString text = lines({"BEGIN:VCALENDAR", "BEGIN:VEVENT", "XSUMMARY:no", "SUMMARY: Team  ",
                                "DESCRIPTION:", "LOCATION:Room 1\\; Floor 2", "END:VEVENT"});
    // Only a line whose name is exactly SUMMARY counts, so XSUMMARY is passed over; the value is
    // trimmed.
    EXPECT_EQ(EventPayload::veventField(text, QStringLiteral("SUMMARY")), "Team");
    EXPECT_EQ(EventPayload::veventField(text, QStringLiteral("DESCRIPTION")), QString());
    // veventField returns the raw escaped value; unescapeText undoes the escapes.
    EXPECT_EQ(EventPayload::unescapeText(EventPayload::veventField(text, QStringLiteral("LOCATION"))),
              "Room 1; Floor 2");
    // Property names are matched case-sensitively.
    EXPECT_EQ(EventPayload::veventField(text, QStringLiteral("summary")), QString());
}

TEST(EventPayloadTest, HostileTextsRoundTrip)
{
    const QDate day(2027, 3, 1);
    const EventFields cases[] = {
        {.title = "Meeting, part 2",
         .description = "Line one\nEND:VEVENT; not a line",
         .location = "Room 4; floor 2",
         .startDate = day},
        {.title = "A:B \"quoted\" 'single'",
         .description = "back\\slash\nDTSTART:19990101T000000",
         .location = "END:VCALENDAR",
         .startDate = day,
         .startTime = QTime(9, 30),
         .endDate = day,
         .endTime = QTime(10, 0)},
        {.title = "\\n is not a break", .description = "", .location = ",,;;"},
        {.title = "caf\xC3\xA9 \xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7", .description = "x\n\ny"},
    };
    for (const EventFields& typed : cases) {
        const QString text = EventPayload::build(typed);
        const EventEntry e = EventPayload::read(text);
        EXPECT_EQ(e.summary, typed.title) << text.toStdString();
        EXPECT_EQ(e.description, typed.description);
        EXPECT_EQ(e.location, typed.location);
        // read returns start and end in the payload form, so they are compared with formatDateTime
        // of the typed date and time, and are empty when no date was typed.
        EXPECT_EQ(e.start,
                  typed.startDate ? EventPayload::formatDateTime(*typed.startDate, typed.startTime) : QString());
        EXPECT_EQ(e.end, typed.endDate ? EventPayload::formatDateTime(*typed.endDate, typed.endTime) : QString());

        const QRResult r = QRResultParser::parse(text);
        ASSERT_EQ(r.type, QRResultType::event) << text.toStdString();
        EXPECT_EQ(fieldOf(r, "Title"), typed.title);
        // The parser omits an empty description or location.
        EXPECT_EQ(fieldOf(r, "Description"), typed.description.isEmpty() ? q("<missing>") : typed.description);
        EXPECT_EQ(fieldOf(r, "Location"), typed.location.isEmpty() ? q("<missing>") : typed.location);
    }
}

} // namespace

} // namespace lumora_test_unit_payload_event_payload_test
