/*
 * Runs one admin command against the database named in the options. It parses the target, opens
 * the store and applies pending migrations, then performs the chosen change inside one transaction
 * and prints its result. The JSON file for an ad or template is read and checked before the
 * transaction starts. Any failure writes one "error: ..." line to err and returns 1, without
 * reaching the commit.
 */
#include "admin_commands.h"

#include "admin_content.h"
#include "front/realtime_hub.h"
#include "media_store.h"
#include "migrations.h"
#include "store.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>

namespace {

// Command files above 32 MiB are refused before their contents are read into memory.
constexpr qint64 kMaxCommandFileBytes = 32 * 1024 * 1024;

int fail(QTextStream& err, const QString& message)
{
    err << "error: " << message << Qt::endl;
    return 1;
}

// Reads a JSON file given to a command; an empty result means failure.
std::optional<Json> readJsonFile(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1").arg(path);
        return std::nullopt;
    }
    // The size is checked only after open succeeds, so a missing or unreadable file reports
    // "cannot read" rather than "too large".
    if (file.size() > kMaxCommandFileBytes) {
        *error = QStringLiteral("%1 is too large").arg(path);
        return std::nullopt;
    }
    Json value = parseJson(file.readAll());
    // A parse failure (is_discarded) and valid JSON whose top level is an array or scalar are both
    // refused, since the save functions expect an object.
    if (value.is_discarded() || !value.is_object()) {
        *error = QStringLiteral("%1 does not hold a JSON object").arg(path);
        return std::nullopt;
    }
    return value;
}

} // namespace

int runAdminCommand(const ServerOptions& options, QTextStream& out, QTextStream& err)
{
    QString error;
    const auto target = DbTarget::parse(options.db, &error);
    if (!target)
        return fail(err, error);
    Store store(*target);
    if (!store.open(&error))
        return fail(err, error);
    const MigrationResult migration = migrate(store);
    if (!migration.ok)
        return fail(err, migration.error);
    // What a command changes reaches the running servers' realtime
    // subscribers as their own changes do.
    store.setChangeSink(&RealtimeHub::relay);

    const QStringList& args = options.commandArgs;
    std::optional<Json> file;
    // Only these two commands take a file, and it is read before the transaction so a bad file
    // fails without touching the store.
    if (options.command == ServerOptions::Command::AddAd || options.command == ServerOptions::Command::AddTemplate) {
        file = readJsonFile(args.value(0), &error);
        if (!file)
            return fail(err, error);
    }

    try {
        Transaction tx(store);
        admincontent::Result result;
        QString printed;
        switch (options.command) {
        case ServerOptions::Command::SetSetting:
            result = admincontent::setSetting(store, args.value(0), args.value(1));
            printed = args.value(0);
            break;
        case ServerOptions::Command::AddAd: {
            const QString mediaDir = options.effectiveMediaDir();
            QDir().mkpath(mediaDir);
            // With no port given (0 or negative), the default port builds the public URL that
            // stored icon links point to.
            const int port = options.port > 0 ? options.port : ServerOptions::defaultPort();
            MediaStore media(store, mediaDir, options.effectivePublicUrl(port));
            result = admincontent::saveAd(store, media, *file);
            printed = QString::number(result.id);
            break;
        }
        case ServerOptions::Command::AddTemplate:
            result = admincontent::saveTemplate(store, *file);
            printed = QString::number(result.id);
            break;
        case ServerOptions::Command::MakeDeveloper:
            result = admincontent::makeDeveloper(store, args.value(0));
            // The code is printed normalised, trimmed and upper-cased, the same way makeDeveloper
            // matches it against accounts.
            printed = args.value(0).trimmed().toUpper();
            break;
        case ServerOptions::Command::SeatAdmin:
            result = admincontent::seatAdmin(store, args.value(0), args.value(1), options.replaceOperator);
            printed = args.value(0).trimmed().toUpper();
            break;
        case ServerOptions::Command::PrintOutbox: {
            // Stands in for a mailbox: a developer reads the codes here.
            QSqlQuery& q = store.exec(QStringLiteral(
                "SELECT created_at, to_address, subject, body FROM mail_outbox ORDER BY created_at, id"));
            while (q.next()) {
                // Each outbox row prints as a "--- <created_at> to <address>" header line, then
                // "Subject: ...", then the body.
                printed += QStringLiteral("--- %1 to %2\nSubject: %3\n%4\n")
                               .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                                    q.value(3).toString());
            }
            printed = printed.trimmed();
            break;
        }
        // Serve is not an admin command; it fails here and the commit is never reached.
        case ServerOptions::Command::Serve:
            return fail(err, QStringLiteral("no command"));
        }
        // A refused change, such as "not_found", returns before commit is called.
        if (!result.error.isEmpty())
            return fail(err, result.error);
        // Output is printed only after the commit succeeds, so a printed id always names a
        // committed row.
        tx.commit();
        out << printed << Qt::endl;
        return 0;
    } catch (const DbError& e) {
        // A DbError thrown by any step, such as "ad id already taken", skips the commit and
        // becomes the one error line.
        return fail(err, QString::fromStdString(e.detail()));
    }
}
