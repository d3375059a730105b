/*
 * Keeps one replaceable source of the operating system's device id in a function-local static.
 * windowsDeviceId asks whatever source is installed. Tests put their own in with
 * setSourceForTesting, and resetSource restores the registry reader on Windows or the null answer
 * elsewhere.
 */
#include "platform/device_id.h"

#ifdef Q_OS_WIN
#include <QSettings>
#endif

namespace {

std::optional<QString> systemDeviceId()
{
#ifdef Q_OS_WIN
    // The machine id Windows keeps for its telemetry client, e.g. "{8D7D...}".
    QSettings key(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\SQMClient"), QSettings::NativeFormat);
    const QString id = key.value(QStringLiteral("MachineId")).toString();
    // A missing value and an empty one both read as empty text, so both give null.
    if (id.isEmpty())
        return std::nullopt;
    return id;
#else
    return std::nullopt;
#endif
}

DeviceId::Source& deviceIdSource()
{
    static DeviceId::Source s = systemDeviceId;
    return s;
}

} // namespace

// A null source, which a test may set, answers null instead of being called.
std::optional<QString> DeviceId::windowsDeviceId() { return deviceIdSource() ? deviceIdSource()() : std::nullopt; }

void DeviceId::setSourceForTesting(Source s) { deviceIdSource() = std::move(s); }

void DeviceId::resetSource() { deviceIdSource() = systemDeviceId; }
