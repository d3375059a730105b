#pragma once

#include <QString>
#include <functional>
#include <optional>

// The operating system's own device id, as Windows provides it. Linux and
// other desktops have none, so the default source answers null there and the
// device code falls back to a random UUID. Tests put their own source in.
class DeviceId {
public:
    // Answers the id, or null when the facility is missing or fails. A source
    // may also throw; callers treat that as a failed facility.
    using Source = std::function<std::optional<QString>()>;

    static std::optional<QString> windowsDeviceId();

    static void setSourceForTesting(Source source);
    static void resetSource();
};
