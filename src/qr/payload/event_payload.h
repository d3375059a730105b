#pragma once

#include <QDate>
#include <QString>
#include <QTime>
#include <optional>

// The values of an event, as the event screen holds them.
struct EventFields {
    QString title;
    QString description;
    QString location;
    std::optional<QDate> startDate;
    std::optional<QTime> startTime;
    std::optional<QDate> endDate;
    std::optional<QTime> endTime;
};

// What an iCalendar event text holds: its texts unescaped, its times as written.
struct EventEntry {
    QString summary;
    QString description;
    QString location;
    QString start; // DTSTART
    QString end; // DTEND
};

// The iCalendar text of one event and its reading back.
namespace EventPayload {

// Escapes a text value: "\" ";" "," and line breaks become \\ \; \, \n.
QString escapeText(const QString& value);
QString unescapeText(const QString& value);
// The raw value (escapes kept, trimmed) of the first line of property `name`,
// with or without parameters; "" when none.
QString veventField(const QString& text, const QString& name);
// n in decimal, at least two digits.
QString two(int n);
// dd/MM/yyyy, then two spaces and HH:mm when the time is set.
QString displayDateTime(const QDate& date, const std::optional<QTime>& time);
// yyyyMMddTHHmm00 as a floating local time (00:00 when no time is given).
QString formatDateTime(const QDate& date, const std::optional<QTime>& time);
// The VCALENDAR text; "" when the trimmed title is empty.
QString build(const EventFields& fields);
// The properties of an event text the event reader knows.
EventEntry read(const QString& text);

} // namespace EventPayload
