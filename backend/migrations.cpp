/*
 * Loads numbered SQL migrations from the program's resources, splits them into statements and
 * applies them in order, recording progress in a one-row schema_version table. migrate first makes
 * sure that table exists in its own transaction and refuses a database newer than the program. It
 * then applies each later migration for the current driver in its own transaction, claiming the
 * migration's number with a conditional update so that only one process runs it. A DbError becomes
 * the result's error text.
 */
#include "migrations.h"

#include "store.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

// A file such as "0007_add_x.sql" gives number 7 with no driver, and "0007_add_x.sqlite.sql" gives
// number 7 for "sqlite". Files that do not match the pattern or cannot be opened are skipped.
QList<Migration> builtinMigrations()
{
    QList<Migration> list;
    const QDir dir(QStringLiteral(":/backend/migrations"));
    static const QRegularExpression namePattern(
        QStringLiteral("^(\\d{4})_[a-z0-9_]+(?:\\.(sqlite|postgresql))?\\.sql$"));
    for (const QString& file : dir.entryList(QDir::Files, QDir::Name)) {
        const auto match = namePattern.match(file);
        if (!match.hasMatch())
            continue;
        QFile f(dir.filePath(file));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        list.append({match.captured(1).toInt(), file, QString::fromUtf8(f.readAll()), match.captured(2)});
    }
    std::sort(list.begin(), list.end(), [](const Migration& a, const Migration& b) { return a.number < b.number; });
    return list;
}

// A statement ends at a line whose trimmed text ends with ";", so a semicolon in the middle of a
// line never splits. Whole "--" lines are removed and the final ";" is cut off. "CREATE TABLE a (x
// INT);\n-- note\nCREATE INDEX i ON a(x);" gives two statements.
QStringList splitStatements(const QString& sql)
{
    QStringList statements;
    QString current;
    const QStringList lines = sql.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        current += line + QLatin1Char('\n');
        if (line.trimmed().endsWith(QLatin1Char(';'))) {
            statements << current;
            current.clear();
        }
    }
    statements << current;
    QStringList result;
    for (QString statement : std::as_const(statements)) {
        QStringList kept;
        for (const QString& line : statement.split(QLatin1Char('\n'))) {
            if (!line.trimmed().startsWith(QStringLiteral("--")))
                kept << line;
        }
        QString text = kept.join(QLatin1Char('\n')).trimmed();
        if (text.endsWith(QLatin1Char(';')))
            text.chop(1);
        if (!text.trimmed().isEmpty())
            result << text;
    }
    return result;
}

namespace {

int readVersion(Store& store)
{
    QSqlQuery& q = store.exec(QStringLiteral("SELECT version FROM schema_version WHERE id = 1"));
    // A missing version row reads as 0.
    const int version = q.next() ? q.value(0).toInt() : 0;
    q.finish();
    return version;
}

} // namespace

MigrationResult migrate(Store& store, const QList<Migration>& migrations)
{
    MigrationResult result;
    const QString driver = store.isSqlite() ? QStringLiteral("sqlite") : QStringLiteral("postgresql");
    // The last entry is taken as the highest number, so the list must be in ascending order, as
    // builtinMigrations sorts it.
    const int latest = migrations.isEmpty() ? 0 : migrations.last().number;
    try {
        {
            Transaction tx(store);
            // Two PostgreSQL processes creating the version table at the same
            // moment would collide in the catalogue; a transaction lock orders them.
            if (!store.isSqlite())
                store.execDirect(QStringLiteral("SELECT pg_advisory_xact_lock(7400451)"));
            store.execDirect(QStringLiteral(
                "CREATE TABLE IF NOT EXISTS schema_version (id INTEGER NOT NULL PRIMARY KEY CHECK (id = 1), "
                "version INTEGER NOT NULL)"));
            store.execDirect(
                QStringLiteral("INSERT INTO schema_version (id, version) VALUES (1, 0) ON CONFLICT (id) DO NOTHING"));
            result.version = readVersion(store);
            tx.commit();
        }
        // A schema newer than every known migration stops the process before anything is changed.
        if (result.version > latest) {
            result.error = QStringLiteral("the database schema version %1 is newer than this program (%2)")
                               .arg(result.version)
                               .arg(latest);
            return result;
        }
        for (const Migration& migration : migrations) {
            if (migration.number <= result.version)
                continue;
            // Migrations for the other driver are skipped. Each number therefore needs a shared
            // file or one for every driver; otherwise the next number's claim finds no match and
            // ends in an error.
            if (!migration.driver.isEmpty() && migration.driver != driver)
                continue;
            Transaction tx(store);
            // The version moves only from number - 1 to number, inside the same transaction as the
            // statements, so a failing statement leaves the claim uncommitted.
            const int applied =
                store
                    .exec(QStringLiteral("UPDATE schema_version SET version = ? WHERE id = 1 AND version = ?"),
                          {migration.number, migration.number - 1})
                    .numRowsAffected();
            if (applied == 0) {
                // Another process applied it first (or the numbering has a gap).
                tx.commit();
                const int now = [&] {
                    Transaction readTx(store);
                    const int v = readVersion(store);
                    readTx.commit();
                    return v;
                }();
                // The version read again is still below this migration, so the numbering has a gap
                // for this database and migration stops with an error.
                if (now < migration.number) {
                    result.error =
                        QStringLiteral("migration %1 cannot follow schema version %2").arg(migration.name).arg(now);
                    return result;
                }
                result.version = now;
                continue;
            }
            for (const QString& statement : splitStatements(migration.sql)) {
                try {
                    store.execDirect(statement);
                } catch (const DbError& e) {
                    // The error is thrown again with the migration's name, so the result says
                    // which migration failed.
                    throw DbError(QStringLiteral("migration %1").arg(migration.name).toStdString(), e.detail());
                }
            }
            tx.commit();
            result.version = migration.number;
        }
    } catch (const DbError& e) {
        result.error = QString::fromStdString(e.detail());
        return result;
    }
    result.ok = true;
    return result;
}
