/*
 * Keeps one process-wide notifier, created on first call, which publishers fill with a reset code
 * and consume sets back to null.
 */
#include "services/app/deep_link_service.h"

ValueNotifier<std::optional<QString>>& DeepLinkService::resetCode()
{
    static ValueNotifier<std::optional<QString>> holder;
    return holder;
}

void DeepLinkService::publishResetCode(const std::optional<QString>& code)
{
    // A null code and a code of only spaces both trim to empty, so neither changes the notifier.
    const QString trimmed = code.value_or(QString()).trimmed();
    if (!trimmed.isEmpty())
        resetCode().setValue(trimmed);
}

void DeepLinkService::consume() { resetCode().setValue(std::nullopt); }
