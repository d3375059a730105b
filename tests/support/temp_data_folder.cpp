/*
 * Points the program's data root at a private temporary folder for the object's life and creates
 * its documents and tmp subfolders. It then reloads preferences and resets the local scope and
 * gate service, so nothing read under the old root survives. The destructor clears the root and
 * reloads again.
 */
#include "support/temp_data_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/app_paths.h"
#include "core/desktop_gate_service.h"
#include "core/local_scope.h"
#include "core/preferences.h"

TempDataFolder::TempDataFolder()
{
    AppPaths::setRootForTesting(m_dir.path());
    QDir().mkpath(documents());
    QDir().mkpath(temp());
    Preferences::instance().reload();
    LocalScope::resetForTesting();
    DesktopGateService::resetForTesting();
}

TempDataFolder::~TempDataFolder()
{
    // An empty root hands path resolution back from the test folder. Preferences and the local
    // scope are rebuilt afterwards, but the gate service is not reset here.
    AppPaths::setRootForTesting(QString());
    Preferences::instance().reload();
    LocalScope::resetForTesting();
}

QString TempDataFolder::documents() const { return m_dir.path() + QStringLiteral("/documents"); }
QString TempDataFolder::temp() const { return m_dir.path() + QStringLiteral("/tmp"); }

QString TempDataFolder::writeDocument(const QString& relative, const QByteArray& bytes) const
{
    const QString full = documents() + QLatin1Char('/') + relative;
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile f(full);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    return full;
}

void TempDataFolder::simulateRestart() const
{
    Preferences::instance().reload();
    LocalScope::resetForTesting();
    DesktopGateService::resetForTesting();
}
