#include "server_options.h"

#include "store.h"

#include <QDir>
#include <QFileInfo>
#include <QHostAddress>

#ifndef LUMORA_BACKEND_DEFAULT_PORT
#define LUMORA_BACKEND_DEFAULT_PORT 54321
#endif
#ifndef LUMORA_BACKEND_DEFAULT_KEY
#define LUMORA_BACKEND_DEFAULT_KEY "lumora-local-anon-key"
#endif

int ServerOptions::defaultPort() { return LUMORA_BACKEND_DEFAULT_PORT; }

QString ServerOptions::defaultAnonKey() { return QStringLiteral(LUMORA_BACKEND_DEFAULT_KEY); }

QString ServerOptions::effectivePublicUrl(int actualPort) const
{
    QString url = publicUrl;
    if (url.isEmpty()) {
        const QHostAddress address(listen);
        const bool v6 = address.protocol() == QAbstractSocket::IPv6Protocol;
        url = QStringLiteral("http://") + (v6 ? QLatin1Char('[') + listen + QLatin1Char(']') : listen)
            + QLatin1Char(':') + QString::number(actualPort);
    }
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

QString ServerOptions::effectiveMediaDir() const
{
    if (!mediaDir.isEmpty())
        return mediaDir;
    const auto target = DbTarget::parse(db, nullptr);
    if (target && target->driver == DbTarget::Driver::Sqlite)
        return QFileInfo(target->sqlitePath).absoluteDir().filePath(QStringLiteral("media"));
    return QDir::current().filePath(QStringLiteral("media"));
}

QString usageText()
{
    return QStringLiteral(
               "Usage: lumora-backend [OPTIONS] [COMMAND]\n"
               "\n"
               "Serves the Lumora backend over HTTP, or performs one admin COMMAND and exits.\n"
               "\n"
               "Options (environment variable in brackets):\n"
               "  --listen ADDR        listen address [LUMORA_LISTEN] (default 127.0.0.1)\n"
               "  --port N             listen port, 0 for any free port [LUMORA_PORT] (default %1)\n"
               "  --public-url URL     base URL the clients use [LUMORA_PUBLIC_URL] (default http://ADDR:PORT)\n"
               "  --anon-key KEY       the anonymous key accepted [LUMORA_ANON_KEY] (default: the app's built-in key)\n"
               "  --db URL             SQLite file, or postgresql://user:password@host:port/dbname [LUMORA_DB]\n"
               "                       (default lumora-backend.sqlite in the data folder, else in the working folder)\n"
               "  --media DIR          folder of stored images [LUMORA_MEDIA_DIR] (default media/ beside the SQLite "
               "file)\n"
               "  --tls-cert FILE      serve HTTPS with this certificate [LUMORA_TLS_CERT]\n"
               "  --tls-key FILE       and this private key [LUMORA_TLS_KEY]\n"
               "  --trusted-proxy ADDR a proxy whose X-Forwarded-For names the client (repeatable)\n"
               "                       [LUMORA_TRUSTED_PROXIES, comma-separated]\n"
               "  --rate-limits on|off per-address limits of sign-ups, guesses, scans and mails\n"
               "                       [LUMORA_RATE_LIMITS] (default on; off for load tests)\n"
               "  --header-timeout S   seconds for a request header to arrive (default 10)\n"
               "  --idle-timeout S     seconds an idle connection stays open (default 60)\n"
               "  --max-connections N  open connections a serving thread holds at most, shared evenly by\n"
               "                       the client addresses (default: below the descriptor limit)\n"
               "  --body-budget MB     megabytes of request bodies received at once (default 128)\n"
               "  --serving-share MS   milliseconds a second of serving time one client address may use\n"
               "                       before its connections wait for the next second (default 250)\n"
               "  --statement-timeout S  seconds a database statement may take, or wait for a lock\n"
               "                       (default 10); the request then answers server_error\n"
               "  --workers N          server processes sharing the port, PostgreSQL only [LUMORA_WORKERS]\n"
               "                       (default 1)\n"
               "  --threads N          threads serving requests in each server process, each with its own\n"
               "                       database connection, PostgreSQL only [LUMORA_THREADS] (default 1)\n"
               "  --help               show this text\n"
               "\n"
               "The data folder is $LUMORA_BACKEND_DATA when set (made when missing): the default database\n"
               "file and media/ go there.\n"
               "\n"
               "Commands:\n"
               "  --set-setting KEY VALUE   set an app_settings row\n"
               "  --add-ad FILE             add a house ad from a JSON file\n"
               "  --add-template FILE       add a ready-made template from a JSON file\n"
               "  --make-developer CODE     mark an organisation as a developer account\n"
               "  --seat-admin CODE DEVICE  move a developer organisation's administrator to another device\n"
               "                            (a lost or reinstalled one); the old device is signed out.\n"
               "                            A device that holds an operator row is refused unless\n"
               "    --replace               is given: its row then makes way\n"
               "  --print-outbox            print the queued mails (one-time codes, reset links)\n")
        .arg(ServerOptions::defaultPort());
}

OptionsParse parseServerOptions(const QStringList& arguments, const QProcessEnvironment& environment)
{
    OptionsParse result;
    ServerOptions options;
    options.port = ServerOptions::defaultPort();
    options.anonKey = ServerOptions::defaultAnonKey();
    options.db = QStringLiteral("lumora-backend.sqlite");
    if (const QString data = environment.value(QStringLiteral("LUMORA_BACKEND_DATA")); !data.isEmpty()) {
        options.dataDir = data;
        options.db = QDir(data).filePath(QStringLiteral("lumora-backend.sqlite"));
    }

    const auto fromEnv = [&environment](const char* name, QString& target) {
        const QString value = environment.value(QString::fromLatin1(name));
        if (!value.isEmpty())
            target = value;
    };
    QString portText;
    fromEnv("LUMORA_LISTEN", options.listen);
    fromEnv("LUMORA_PORT", portText);
    fromEnv("LUMORA_PUBLIC_URL", options.publicUrl);
    fromEnv("LUMORA_ANON_KEY", options.anonKey);
    fromEnv("LUMORA_DB", options.db);
    fromEnv("LUMORA_MEDIA_DIR", options.mediaDir);
    fromEnv("LUMORA_TLS_CERT", options.tlsCert);
    fromEnv("LUMORA_TLS_KEY", options.tlsKey);
    QString proxies;
    QString rateLimits;
    QString headerTimeout;
    QString idleTimeout;
    QString maxConnections;
    QString bodyBudget;
    QString servingShare;
    QString statementTimeout;
    QString workers;
    fromEnv("LUMORA_WORKERS", workers);
    QString threads;
    fromEnv("LUMORA_THREADS", threads);
    fromEnv("LUMORA_TRUSTED_PROXIES", proxies);
    fromEnv("LUMORA_RATE_LIMITS", rateLimits);
    for (const QString& proxy : proxies.split(QLatin1Char(','), Qt::SkipEmptyParts))
        options.trustedProxies << proxy.trimmed();

    bool haveCommand = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        QString arg = arguments.at(i);
        QString inlineValue;
        bool hasInline = false;
        if (arg.startsWith(QStringLiteral("--")) && arg.contains(QLatin1Char('='))) {
            inlineValue = arg.section(QLatin1Char('='), 1);
            arg = arg.section(QLatin1Char('='), 0, 0);
            hasInline = true;
        }
        const auto takeValue = [&](QString& target) {
            if (hasInline) {
                target = inlineValue;
                return true;
            }
            if (i + 1 >= arguments.size())
                return false;
            target = arguments.at(++i);
            return true;
        };
        const auto setCommand = [&](ServerOptions::Command command, int values) {
            if (haveCommand || hasInline || i + values >= arguments.size())
                return false;
            haveCommand = true;
            options.command = command;
            for (int v = 0; v < values; ++v)
                options.commandArgs << arguments.at(++i);
            return true;
        };

        bool ok = true;
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            result.help = true;
            return result;
        } else if (arg == QLatin1String("--listen")) {
            ok = takeValue(options.listen);
        } else if (arg == QLatin1String("--port")) {
            ok = takeValue(portText);
        } else if (arg == QLatin1String("--public-url")) {
            ok = takeValue(options.publicUrl);
        } else if (arg == QLatin1String("--anon-key")) {
            ok = takeValue(options.anonKey);
        } else if (arg == QLatin1String("--db")) {
            ok = takeValue(options.db);
        } else if (arg == QLatin1String("--media")) {
            ok = takeValue(options.mediaDir);
        } else if (arg == QLatin1String("--tls-cert")) {
            ok = takeValue(options.tlsCert);
        } else if (arg == QLatin1String("--tls-key")) {
            ok = takeValue(options.tlsKey);
        } else if (arg == QLatin1String("--trusted-proxy")) {
            QString proxy;
            ok = takeValue(proxy);
            options.trustedProxies << proxy.trimmed();
        } else if (arg == QLatin1String("--rate-limits")) {
            ok = takeValue(rateLimits);
        } else if (arg == QLatin1String("--header-timeout")) {
            ok = takeValue(headerTimeout);
        } else if (arg == QLatin1String("--idle-timeout")) {
            ok = takeValue(idleTimeout);
        } else if (arg == QLatin1String("--max-connections")) {
            ok = takeValue(maxConnections);
        } else if (arg == QLatin1String("--body-budget")) {
            ok = takeValue(bodyBudget);
        } else if (arg == QLatin1String("--serving-share")) {
            ok = takeValue(servingShare);
        } else if (arg == QLatin1String("--statement-timeout")) {
            ok = takeValue(statementTimeout);
        } else if (arg == QLatin1String("--workers")) {
            ok = takeValue(workers);
        } else if (arg == QLatin1String("--threads")) {
            ok = takeValue(threads);
        } else if (arg == QLatin1String("--set-setting")) {
            ok = setCommand(ServerOptions::Command::SetSetting, 2);
        } else if (arg == QLatin1String("--add-ad")) {
            ok = setCommand(ServerOptions::Command::AddAd, 1);
        } else if (arg == QLatin1String("--add-template")) {
            ok = setCommand(ServerOptions::Command::AddTemplate, 1);
        } else if (arg == QLatin1String("--make-developer")) {
            ok = setCommand(ServerOptions::Command::MakeDeveloper, 1);
        } else if (arg == QLatin1String("--seat-admin")) {
            ok = setCommand(ServerOptions::Command::SeatAdmin, 2);
        } else if (arg == QLatin1String("--replace")) {
            options.replaceOperator = true;
        } else if (arg == QLatin1String("--print-outbox")) {
            ok = setCommand(ServerOptions::Command::PrintOutbox, 0);
        } else {
            result.error = QStringLiteral("unknown option: %1").arg(arg);
            return result;
        }
        if (!ok) {
            result.error = QStringLiteral("option %1 needs a value (and one command at most)").arg(arg);
            return result;
        }
    }

    if (options.replaceOperator && options.command != ServerOptions::Command::SeatAdmin) {
        result.error = QStringLiteral("--replace goes with --seat-admin");
        return result;
    }
    if (!portText.isEmpty()) {
        bool ok = false;
        const int port = portText.toInt(&ok);
        if (!ok || port < 0 || port > 65535) {
            result.error = QStringLiteral("invalid port: %1").arg(portText);
            return result;
        }
        options.port = port;
    }
    for (const QString& proxy : std::as_const(options.trustedProxies)) {
        if (QHostAddress(proxy).isNull()) {
            result.error = QStringLiteral("invalid proxy address: %1").arg(proxy);
            return result;
        }
    }
    if (!rateLimits.isEmpty()) {
        if (rateLimits != QLatin1String("on") && rateLimits != QLatin1String("off")) {
            result.error = QStringLiteral("--rate-limits takes on or off");
            return result;
        }
        options.rateLimits = rateLimits == QLatin1String("on");
    }
    // A whole number within [min, max] for an option, or an error.
    const auto number = [&result](const QString& text, const char* name, qint64 min, qint64 max, qint64* out) {
        if (text.isEmpty())
            return true;
        bool ok = false;
        const qint64 value = text.toLongLong(&ok);
        if (!ok || value < min || value > max) {
            result.error = QStringLiteral("invalid %1: %2").arg(QLatin1String(name), text);
            return false;
        }
        *out = value;
        return true;
    };
    qint64 value = options.headerTimeoutMs / 1000;
    if (!number(headerTimeout, "--header-timeout", 1, 3600, &value))
        return result;
    options.headerTimeoutMs = int(value * 1000);
    value = options.idleTimeoutMs / 1000;
    if (!number(idleTimeout, "--idle-timeout", 1, 86400, &value))
        return result;
    options.idleTimeoutMs = int(value * 1000);
    value = options.maxConnections;
    if (!number(maxConnections, "--max-connections", 1, 1000000, &value))
        return result;
    options.maxConnections = int(value);
    value = options.bodyBudget / (1024 * 1024);
    if (!number(bodyBudget, "--body-budget", 1, 65536, &value))
        return result;
    options.bodyBudget = value * 1024 * 1024;
    value = options.servingShareMs;
    if (!number(servingShare, "--serving-share", 1, 1000000, &value))
        return result;
    options.servingShareMs = int(value);
    value = options.statementTimeoutMs / 1000;
    if (!number(statementTimeout, "--statement-timeout", 1, 3600, &value))
        return result;
    options.statementTimeoutMs = int(value * 1000);
    value = options.workers;
    if (!number(workers, "--workers", 1, 256, &value))
        return result;
    options.workers = int(value);
    value = options.threads;
    if (!number(threads, "--threads", 1, 64, &value))
        return result;
    options.threads = int(value);
    if (options.workers > 1 || options.threads > 1) {
        const auto target = DbTarget::parse(options.db, nullptr);
        if (target && target->driver == DbTarget::Driver::Sqlite) {
            result.error = options.workers > 1
                ? QStringLiteral("--workers above 1 needs PostgreSQL: a SQLite database is served by one process only")
                : QStringLiteral("--threads above 1 needs PostgreSQL: a SQLite database is served by one thread only");
            return result;
        }
    }
    if (QHostAddress(options.listen).isNull()) {
        result.error = QStringLiteral("invalid listen address: %1").arg(options.listen);
        return result;
    }
    if (options.tlsCert.isEmpty() != options.tlsKey.isEmpty()) {
        result.error = QStringLiteral("--tls-cert and --tls-key go together");
        return result;
    }
    if (options.anonKey.isEmpty()) {
        result.error = QStringLiteral("the anonymous key may not be empty");
        return result;
    }
    result.options = options;
    return result;
}
