#include "backend_log.h"

#include <QDateTime>

Q_LOGGING_CATEGORY(lcBackend, "lumora.backend")

namespace backendlog {

QString timestamp() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs); }

QString maskDevice(const QString& deviceCode) { return deviceCode.left(8) + QStringLiteral("…"); }

void line(const QList<QPair<QString, QString>>& fields)
{
    QString text = QStringLiteral("ts=") + timestamp();
    for (const auto& [key, raw] : fields) {
        // Values may come from requests: control characters cannot start a
        // line of their own.
        QString value = raw;
        for (QChar& c : value) {
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                c = QLatin1Char('?');
        }
        text += QLatin1Char(' ') + key + QLatin1Char('=');
        if (value.contains(QLatin1Char(' ')) || value.contains(QLatin1Char('"')) || value.contains(QLatin1Char('=')))
            text +=
                QLatin1Char('"') + QString(value).replace(QLatin1Char('"'), QStringLiteral("\\\"")) + QLatin1Char('"');
        else
            text += value;
    }
    qCInfo(lcBackend).noquote() << text;
}

} // namespace backendlog
