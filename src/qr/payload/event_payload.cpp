/*
 * Builds a small iCalendar text for one event from form fields, and reads the known properties
 * back out of such a text. Text values pass through VText escaping on the way out and unescaping
 * on the way in. Dates are written as floating local times with no zone. build and read share no
 * state, and read accepts any text, not only what build produced.
 */
#include "qr/payload/event_payload.h"

#include <QDateTime>
#include <QStringList>

#include "qr/payload/vtext.h"

QString EventPayload::escapeText(const QString& value) { return VText::escape(value); }

QString EventPayload::unescapeText(const QString& value) { return VText::unescape(value); }

QString EventPayload::veventField(const QString& text, const QString& name)
{
    return VText::property(text, name).value_or(QString());
}

// rightJustified pads but never truncates, so 5 gives "05" while 123 stays "123".
QString EventPayload::two(int n) { return QString::number(n).rightJustified(2, QLatin1Char('0')); }

QString EventPayload::displayDateTime(const QDate& date, const std::optional<QTime>& time)
{
    // Day and month are padded to two digits, but the year is not, so year 987 prints as "987".
    QString out =
        two(date.day()) + QLatin1Char('/') + two(date.month()) + QLatin1Char('/') + QString::number(date.year());
    if (time)
        out += QStringLiteral("  ") + two(time->hour()) + QLatin1Char(':') + two(time->minute());
    return out;
}

QString EventPayload::formatDateTime(const QDate& date, const std::optional<QTime>& time)
{
    // The local clock normalises a time it skips (a daylight-saving change).
    const QDateTime local(date, time.value_or(QTime(0, 0)));
    // Date and time are both read back from the normalised value rather than from the inputs, so
    // the two stay consistent after an adjustment. A 9:05 time ends in "T090500", and the seconds
    // are always written as "00".
    const QDate d = local.date();
    const QTime t = local.time();
    return QString::number(d.year()) + two(d.month()) + two(d.day()) + QLatin1Char('T') + two(t.hour())
        + two(t.minute()) + QStringLiteral("00");
}

QString EventPayload::build(const EventFields& f)
{
    const QString title = f.title.trimmed();
    // A title of only blanks counts as empty, and then no payload is built at all.
    if (title.isEmpty())
        return QString();
    const QString description = f.description.trimmed();
    const QString location = f.location.trimmed();
    QStringList lines{QStringLiteral("BEGIN:VCALENDAR"), QStringLiteral("VERSION:2.0"), QStringLiteral("BEGIN:VEVENT"),
                      QStringLiteral("SUMMARY:") + escapeText(title)};
    if (!description.isEmpty())
        lines << QStringLiteral("DESCRIPTION:") + escapeText(description);
    if (!location.isEmpty())
        lines << QStringLiteral("LOCATION:") + escapeText(location);
    if (f.startDate)
        lines << QStringLiteral("DTSTART:") + formatDateTime(*f.startDate, f.startTime);
    // DTEND is written only together with DTSTART, so an end date without a start date is dropped.
    if (f.startDate && f.endDate)
        lines << QStringLiteral("DTEND:") + formatDateTime(*f.endDate, f.endTime);
    lines << QStringLiteral("END:VEVENT") << QStringLiteral("END:VCALENDAR");
    // Lines are joined with a bare line feed, not CR LF. VText::property accepts either when
    // reading.
    return lines.join(QLatin1Char('\n'));
}

EventEntry EventPayload::read(const QString& text)
{
    // Each property is looked up separately, and a missing one gives "". The start and end are
    // kept as the raw written time text and are not parsed into dates.
    const auto value = [&](const char* name) { return unescapeText(veventField(text, QString::fromLatin1(name))); };
    EventEntry e;
    e.summary = value("SUMMARY");
    e.description = value("DESCRIPTION");
    e.location = value("LOCATION");
    e.start = value("DTSTART");
    e.end = value("DTEND");
    return e;
}
