/*
 * Derives a scope suffix from a device code and applies it to preference keys, file names and the
 * template folder. init must run first. It fixes the code in preferences on the first start, sets
 * the shared suffix that every other method reads and, when the suffix is not empty, copies the
 * unscoped templates list, data files and template folder into their scoped names once. Before
 * init, or with an empty code, the suffix is empty and names come back unchanged.
 */
#include "core/local_scope.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/app_paths.h"
#include "core/desktop_gate_service.h"
#include "core/log.h"
#include "core/preferences.h"

namespace {
QString g_suffix;

const QString kScopeCodeKey = QStringLiteral("local_scope_code");
const QString kMigratedKey = QStringLiteral("localscope_base_migrated_v1");
const QString kTemplatesKey = QStringLiteral("qr_templates");
} // namespace

void LocalScope::init()
{
    Preferences& prefs = Preferences::instance();
    std::optional<QString> code = prefs.getString(kScopeCodeKey);
    if (!code) {
        code = DesktopGateService::linkedCode().value_or(QString());
        // Storing even an empty string fixes the choice: on later starts getString finds it, so a
        // code linked afterwards does not change the scope.
        prefs.setString(kScopeCodeKey, *code);
    }
    // Example: a code "ab" hashes to 3105, so the suffix is "_c21".
    g_suffix = code->isEmpty() ? QString() : QStringLiteral("_") + shortHash(*code);
    if (!g_suffix.isEmpty())
        migrateBaseToScopeIfNeeded();
}

QString LocalScope::suffix() { return g_suffix; }

QString LocalScope::key(const QString& key) { return key + g_suffix; }

QString LocalScope::fileName(const QString& name)
{
    if (g_suffix.isEmpty())
        return name;
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return name + g_suffix;
    // The suffix goes before the last dot. With "_c21", "qr_history.json" becomes
    // "qr_history_c21.json" and "a.b.json" becomes "a.b_c21.json". A name without a dot gets the
    // suffix appended.
    return name.left(dot) + g_suffix + name.mid(dot);
}

QString LocalScope::dir() { return kTemplatesKey + g_suffix; }

QString LocalScope::shortHash(const QString& code)
{
    quint64 h = 0;
    for (QChar c : code)
        h = (h * 31 + c.unicode()) & 0x7fffffffULL;
    return QString::number(h, 16);
}

void LocalScope::migrateBaseToScopeIfNeeded()
{
    Preferences& prefs = Preferences::instance();
    if (g_suffix.isEmpty() || prefs.getBool(kMigratedKey).value_or(false))
        return;

    const QStringList scoped = prefs.getStringList(key(kTemplatesKey)).value_or(QStringList());
    const QStringList base = prefs.getStringList(kTemplatesKey).value_or(QStringList());
    // An existing scoped list is never overwritten; the base list is copied only into an empty
    // one.
    if (scoped.isEmpty() && !base.isEmpty())
        prefs.setStringList(key(kTemplatesKey), base);

    // Every copy that is missing is made; one already there (from an earlier,
    // interrupted run) is left alone. Only when all are in place is the
    // migration marked done; otherwise the next start tries again.
    const QString docs = AppPaths::documentsDir();
    bool complete = true;
    const auto copyOnce = [&](const QString& from, const QString& to) {
        // Skipping an existing target means a rerun never overwrites scoped data, and a missing
        // source counts as done.
        if (QFileInfo::exists(to) || !QFileInfo::exists(from))
            return;
        if (!QFile::copy(from, to)) {
            qCWarning(lcStore) << "LocalScope: a file could not be copied into the local scope; will retry";
            complete = false;
        }
    };
    for (const QString& name : {QStringLiteral("qr_history.json"), QStringLiteral("local_qr_codes.json")})
        copyOnce(docs + QLatin1Char('/') + name, docs + QLatin1Char('/') + fileName(name));
    const QString toDir = docs + QLatin1Char('/') + dir();
    const QString fromDir = docs + QLatin1Char('/') + kTemplatesKey;
    // Only plain files directly inside the folder are copied, hidden ones included; subfolders are
    // not.
    if (QFileInfo(fromDir).isDir()) {
        if (!QDir().mkpath(toDir)) {
            complete = false;
        } else {
            const QFileInfoList files = QDir(fromDir).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
            for (const QFileInfo& f : files)
                copyOnce(f.absoluteFilePath(), toDir + QLatin1Char('/') + f.fileName());
        }
    }

    if (complete)
        prefs.setBool(kMigratedKey, true);
}

void LocalScope::resetForTesting() { g_suffix.clear(); }
