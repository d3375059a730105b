#pragma once

#include <QString>
#include <optional>

// The paired device code: the device code of a paired phone, kept in the
// preference store; it becomes this device's identity towards the backend and
// fixes the local data scope.
class DesktopGateService {
public:
    // Loads "desktop_gate_linked_code" into cachedLinkedCode (null when absent or empty).
    static void init();
    // Reads the preference at each call; null when absent or empty.
    static std::optional<QString> linkedCode();
    static std::optional<QString> cachedLinkedCode();
    static void resetForTesting();
};
