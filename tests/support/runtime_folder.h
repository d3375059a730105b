#pragma once
// The runtime folder of a test process: Qt wants one ($XDG_RUNTIME_DIR, the
// owner's alone) and warns without it. When none is set, each process makes
// its own, so copies of the suites running at once never share its sockets
// and files; it is removed when the returned folder goes (keep it for the
// whole of main). Null when one was set already or none could be made.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

namespace lumora_test_support {

inline std::unique_ptr<QTemporaryDir> usePrivateRuntimeFolder()
{
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return nullptr;
    auto runtime = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/lumora-test-runtime-XXXXXX"));
    if (!runtime->isValid())
        return nullptr;
    QFile::setPermissions(runtime->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime->path().toLocal8Bit());
    return runtime;
}

} // namespace lumora_test_support
