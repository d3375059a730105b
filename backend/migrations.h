#pragma once
// Numbered SQL migrations, compiled in as resources, applied in order at
// start-up and before every admin command.
#include <QList>
#include <QString>
#include <QStringList>

class Store;

struct Migration {
    int number = 0;
    QString name;
    QString sql;
    // "sqlite" or "postgresql" for a migration written for one driver (its
    // file ends in ".sqlite.sql" or ".postgresql.sql"); empty for both.
    QString driver;
};

struct MigrationResult {
    bool ok = false;
    int version = 0; // the schema version after the run
    QString error;
};

// The migrations built into the program, by number; a number may have one
// variant per driver instead of one for both.
QList<Migration> builtinMigrations();

// Splits a file into statements at semicolons that end a line; statements
// holding nothing but comments are dropped.
QStringList splitStatements(const QString& sql);

// Brings the database to the last of the given migrations. Each migration runs
// in its own transaction, guarded by a conditional update of "schema_version",
// so a failed migration leaves the previous schema and concurrent starts apply
// each migration once. A database whose version is above the last known one is
// refused. Migrations written for the other driver are passed over.
MigrationResult migrate(Store& store, const QList<Migration>& migrations = builtinMigrations());
