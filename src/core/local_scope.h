#pragma once

#include <QString>

// Partitions the device's local data by the paired device code fixed at the
// first start: the scope suffix goes onto preference keys, data file names and
// the template folder name.
class LocalScope {
public:
    // Fixes the scope code on the first start, computes the suffix and runs the
    // one-time copy of unscoped data into the scope.
    static void init();

    static QString key(const QString& key);
    static QString fileName(const QString& name);
    static QString dir();
    static QString suffix();

    static QString shortHash(const QString& code);
    static void migrateBaseToScopeIfNeeded();

    // Back to the state before init (tests).
    static void resetForTesting();
};
