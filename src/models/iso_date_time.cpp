/*
 * Turns the date-time and byte fields of stored records into text and back. parseAsSent matches
 * ISO-8601 text with one regular expression and builds a QDateTime in the zone the text names.
 * parse calls it and moves any zoned result into local time, and Base64Field writes padded
 * standard base64 and reads either alphabet.
 */
#include "models/iso_date_time.h"

#include <QRegularExpression>

namespace IsoDateTime {

QString toLocalString(const QDateTime& dt)
{
    return dt.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

std::optional<QDateTime> parseAsSent(const QString& text)
{
    // Built once and shared by every call. The groups are: 1 year (four to six digits, optional
    // sign), 2 month, 3 day, 4–6 time parts, 7 fraction and 8 zone. Dashes and colons are
    // optional, so basic and extended forms both match.
    static const QRegularExpression re(
        QStringLiteral("^([+-]?\\d{4,6})-?(\\d\\d)-?(\\d\\d)" // date
                       "(?:[T ](\\d\\d)(?::?(\\d\\d)(?::?(\\d\\d)(?:[.,](\\d+))?)?)?" // time
                       "\\s?(Z|z|[+-]\\d\\d(?::?\\d\\d)?)?)?$")); // zone
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    // The pattern lets impossible days such as "2024-02-30" through, and QDate rejects them.
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!date.isValid())
        return std::nullopt;
    int ms = 0;
    const QString fraction = m.captured(7);
    // The fraction is padded, then cut to milliseconds: "5" gives 500, "25" gives 250, and
    // "1234567" gives 123 (extra digits are dropped, not rounded).
    if (!fraction.isEmpty())
        ms = (fraction + QStringLiteral("00")).left(3).toInt();
    const int hour = m.captured(4).isEmpty() ? 0 : m.captured(4).toInt();
    const int minute = m.captured(5).isEmpty() ? 0 : m.captured(5).toInt();
    const int second = m.captured(6).isEmpty() ? 0 : m.captured(6).toInt();
    const QTime time(hour, minute, second, ms);
    // An hour of 24 or a minute or second of 60 is rejected here.
    if (!time.isValid())
        return std::nullopt;
    const QString zone = m.captured(8);
    if (zone.isEmpty())
        return QDateTime(date, time, Qt::LocalTime);
    int offsetSeconds = 0;
    if (zone != QLatin1String("Z") && zone != QLatin1String("z")) {
        QString digits = zone.mid(1);
        digits.remove(QLatin1Char(':'));
        const int hh = digits.left(2).toInt();
        // A zone with hours only, such as "+02", has no minutes.
        const int mm = digits.size() >= 4 ? digits.mid(2, 2).toInt() : 0;
        if (hh > 23 || mm > 59)
            return std::nullopt;
        // Example: "-05:30" gives the digits "0530", which is 5 h 30 min, so the offset is -19800
        // s.
        offsetSeconds = (hh * 3600 + mm * 60) * (zone.startsWith(QLatin1Char('-')) ? -1 : 1);
    }
    // A zero offset such as "+00:00" is held as UTC, the same as "Z".
    const QDateTime withZone =
        offsetSeconds == 0 ? QDateTime(date, time, Qt::UTC) : QDateTime(date, time, Qt::OffsetFromUTC, offsetSeconds);
    if (!withZone.isValid())
        return std::nullopt;
    return withZone;
}

std::optional<QDateTime> parse(const QString& text)
{
    std::optional<QDateTime> parsed = parseAsSent(text);
    // Text without a zone is already local and is returned unchanged.
    if (parsed && parsed->timeSpec() != Qt::LocalTime)
        return parsed->toLocalTime();
    return parsed;
}

} // namespace IsoDateTime

namespace Base64Field {

std::string encode(const QByteArray& bytes)
{
    const QByteArray b64 = bytes.toBase64();
    return std::string(b64.constData(), size_t(b64.size()));
}

std::optional<QByteArray> decode(const std::string& text)
{
    const QByteArray in(text.data(), qsizetype(text.size()));
    // The standard alphabet is tried first, then URL-safe. Aborting on errors makes stray
    // characters fail the decode instead of being skipped.
    for (QByteArray::Base64Options alphabet : {QByteArray::Base64Encoding, QByteArray::Base64UrlEncoding}) {
        const QByteArray::FromBase64Result r =
            QByteArray::fromBase64Encoding(in, alphabet | QByteArray::AbortOnBase64DecodingErrors);
        if (r)
            return r.decoded;
    }
    return std::nullopt;
}

} // namespace Base64Field
