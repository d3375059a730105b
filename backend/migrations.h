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
};

struct MigrationResult {
    bool ok = false;
    int version = 0; // the schema version after the run
    QString error;
};

// The migrations built into the program, by number.
QList<Migration> builtinMigrations();

// Splits a file into statements at semicolons that end a line; statements
// holding nothing but comments are dropped.
QStringList splitStatements(const QString& sql);

// Brings the database to the last of the given migrations. Each migration runs
// in its own transaction, guarded by a conditional update of "schema_version",
// so a failed migration leaves the previous schema and concurrent starts apply
// each migration once. A database whose version is above the last known one is
// refused.
MigrationResult migrate(Store& store, const QList<Migration>& migrations = builtinMigrations());
