/*
 * Writes the backend's log lines. Each line begins with a UTC timestamp, then lists key=value
 * fields whose values are escaped so that no value can split the line or pass for another field.
 * Lines go out at info level in the lcBackend category.
 */
#include "backend_log.h"

#include <QDateTime>

Q_LOGGING_CATEGORY(lcBackend, "lumora.backend")

namespace backendlog {

QString timestamp() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs); }

// A code of 8 characters or fewer comes back whole with the ellipsis added, so "abc" gives "abc…".
QString maskDevice(const QString& deviceCode) { return deviceCode.left(8) + QStringLiteral("…"); }

namespace {

// A character that could break a line apart, hide text or pass for a
// separator: controls, line and paragraph separators, format characters.
bool unsafe(QChar c)
{
    const ushort u = c.unicode();
    // C0 controls, DEL and the C1 range are caught by code point because their category is a
    // control category, which the switch does not list.
    if (u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0))
        return true;
    switch (c.category()) {
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Other_Format:
        return true;
    default:
        return false;
    }
}

} // namespace

QString escapeValue(const QString& raw)
{
    QString value;
    value.reserve(raw.size());
    bool quote = false;
    for (const QChar c : raw) {
        if (c == QLatin1Char('\\')) {
            value += QStringLiteral("\\\\");
        } else if (c == QLatin1Char('"')) {
            value += QStringLiteral("\\\"");
            quote = true;
        } else if (unsafe(c)) {
            value += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        } else {
            if (c.isSpace() || c == QLatin1Char('='))
                quote = true;
            value += c;
        }
    }
    // For example, say hi becomes "say hi" in quotes, while abc stays bare.
    return quote ? QLatin1Char('"') + value + QLatin1Char('"') : value;
}

void line(const QList<QPair<QString, QString>>& fields)
{
    QString text = QStringLiteral("ts=") + timestamp();
    for (const auto& [key, raw] : fields)
        text += QLatin1Char(' ') + key + QLatin1Char('=') + escapeValue(raw);
    // noquote stops the stream from adding its own quotes around text that is already escaped.
    qCInfo(lcBackend).noquote() << text;
}

} // namespace backendlog
