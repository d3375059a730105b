#include "backend_log.h"

#include <QDateTime>

Q_LOGGING_CATEGORY(lcBackend, "lumora.backend")

namespace backendlog {

QString timestamp()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

QString maskDevice(const QString& deviceCode)
{
    return deviceCode.left(8) + QStringLiteral("…");
}

QString maskEmail(const QString& email)
{
    const qsizetype at = email.lastIndexOf(QLatin1Char('@'));
    if (at <= 0)
        return email.left(1) + QStringLiteral("…");
    return email.left(1) + QStringLiteral("…@") + email.mid(at + 1);
}

void line(const QList<QPair<QString, QString>>& fields)
{
    QString text = QStringLiteral("ts=") + timestamp();
    for (const auto& [key, value] : fields) {
        text += QLatin1Char(' ') + key + QLatin1Char('=');
        if (value.contains(QLatin1Char(' ')) || value.contains(QLatin1Char('"')))
            text += QLatin1Char('"') + QString(value).replace(QLatin1Char('"'), QStringLiteral("\\\"")) + QLatin1Char('"');
        else
            text += value;
    }
    qCInfo(lcBackend).noquote() << text;
}

} // namespace backendlog
