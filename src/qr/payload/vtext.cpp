/*
 * Escapes and unescapes text values of vCard and iCalendar lines, finds the raw value of a
 * property by name, and splits structured values into components. property leaves escapes in
 * place, so callers run unescape or components on its result. components splits first and
 * unescapes each part afterwards, so an escaped ";" stays inside its component.
 */
#include "qr/payload/vtext.h"

#include <QRegularExpression>

namespace VText {

QString escape(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == QLatin1Char(','))
            out += QStringLiteral("\\,");
        else if (c == QLatin1Char(';'))
            out += QStringLiteral("\\;");
        else if (c == QLatin1Char('\r')) {
            // A CR LF pair becomes one "\n", and so does a lone CR. "a\r\nb" becomes "a\\nb".
            if (i + 1 < value.size() && value.at(i + 1) == QLatin1Char('\n'))
                ++i;
            out += QStringLiteral("\\n");
        } else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else
            out += c;
    }
    return out;
}

QString unescape(const QString& value)
{
    // Fast path: with no backslash there is nothing to undo.
    if (!value.contains(QLatin1Char('\\')))
        return value;
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A backslash as the very last character has nothing to escape and is kept as a backslash.
        if (c == QLatin1Char('\\') && i + 1 < value.size()) {
            const QChar n = value.at(++i);
            out += (n == QLatin1Char('n') || n == QLatin1Char('N')) ? QChar(QLatin1Char('\n')) : n;
        } else {
            out += c;
        }
    }
    return out;
}

std::optional<QString> property(const QString& text, const QString& name)
{
    static const QRegularExpression lineBreak(QStringLiteral("\\r?\\n"));
    const QString colon = name + QLatin1Char(':');
    const QString semi = name + QLatin1Char(';');
    for (const QString& line : text.split(lineBreak)) {
        // The prefix includes ":" or ";", so "SUMMARYX:" does not match the name "SUMMARY". Letter
        // case must match exactly.
        if (!line.startsWith(colon) && !line.startsWith(semi))
            continue;
        // The value starts after the first colon in the line, so parameters are skipped.
        // "DTSTART;TZID=X:20250101T090000" gives "20250101T090000". A ";" line with no colon at
        // all is passed over, and the search goes on to later lines.
        const qsizetype idx = line.indexOf(QLatin1Char(':'));
        if (idx >= 0)
            return line.mid(idx + 1).trimmed();
    }
    return std::nullopt;
}

QStringList components(const QString& value)
{
    QStringList parts;
    QString current;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // An escaped pair is copied raw with its backslash, so unescape later handles it once.
        // "a\\;b;c" gives "a;b" and "c".
        if (c == QLatin1Char('\\') && i + 1 < value.size()) {
            current += c;
            current += value.at(++i);
        } else if (c == QLatin1Char(';')) {
            parts << unescape(current);
            current.clear();
        } else {
            current += c;
        }
    }
    // The last component is always appended, so "" gives one empty component and "a;" gives "a"
    // and "".
    parts << unescape(current);
    return parts;
}

} // namespace VText
