/*
 * Works out every folder and file the program uses from the platform's standard locations, or from
 * one test root when it is set. Each path function checks the test root first, so a single
 * setRootForTesting call moves the documents, preferences, temporary, share, screen, downloads and
 * user documents paths together. The functions only compute paths; makePrivateDir is the one call
 * that touches the file system.
 */
#include "core/app_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
// A function-local static, so the root exists before its first use; empty means the platform
// folders are answered.
QString& testRoot()
{
    static QString root;
    return root;
}

// A folder of short-lived files: "lumora-<name>" in the user's runtime folder,
// else "<name>" in the cache folder ("<name>" under the test root in tests).
QString runtimeOrCacheDir(const QString& name)
{
    if (!testRoot().isEmpty())
        return testRoot() + QLatin1Char('/') + name;
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // writableLocation answers empty when the platform has no runtime folder, and the cache folder
    // is used instead.
    if (!runtime.isEmpty())
        return runtime + QStringLiteral("/lumora-") + name;
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QLatin1Char('/') + name;
}
} // namespace

QString AppPaths::documentsDir()
{
    if (!testRoot().isEmpty())
        return testRoot() + QStringLiteral("/documents");
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString AppPaths::preferencesFile()
{
    if (!testRoot().isEmpty())
        return testRoot() + QStringLiteral("/config/preferences.json");
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/preferences.json");
}

QString AppPaths::tempDir()
{
    if (!testRoot().isEmpty())
        return testRoot() + QStringLiteral("/tmp");
    return QDir::tempPath();
}

QString AppPaths::shareDir() { return runtimeOrCacheDir(QStringLiteral("share")); }

QString AppPaths::screenScanDir() { return runtimeOrCacheDir(QStringLiteral("screen")); }

bool AppPaths::makePrivateDir(const QString& dir)
{
    // mkpath also succeeds for a folder that already exists, so an existing folder is restricted
    // the same way.
    if (dir.isEmpty() || !QDir().mkpath(dir))
        return false;
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    // A link standing where the folder should be answers false before any permission is changed,
    // because && stops there; the permissions set replace the old ones, leaving group and others
    // with none.
    return !QFileInfo(dir).isSymLink() && QFile::setPermissions(dir, ownerOnly);
}

QString AppPaths::downloadsDir()
{
    if (!testRoot().isEmpty())
        return testRoot() + QStringLiteral("/Downloads");
    return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
}

QString AppPaths::userDocumentsDir()
{
    if (!testRoot().isEmpty())
        return testRoot() + QStringLiteral("/Documents");
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

// Takes effect for every path asked for afterwards; a path answered earlier keeps its old root.
void AppPaths::setRootForTesting(const QString& root) { testRoot() = root; }
