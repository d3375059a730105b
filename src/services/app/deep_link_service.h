#pragma once

#include <QString>
#include <optional>

#include "core/value_notifier.h"

// Carries a pending password-reset code from the launch channel to the
// organisation entry screen.
class DeepLinkService {
public:
    static ValueNotifier<std::optional<QString>>& resetCode();
    // Stores the trimmed code when it is not empty; an empty code changes nothing.
    static void publishResetCode(const std::optional<QString>& code);
    static void consume();
};
