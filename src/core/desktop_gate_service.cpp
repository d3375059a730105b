/*
 * Reads the paired device code from the preference store and keeps one copy of it;
 * cachedLinkedCode stays null until init runs, while linkedCode rereads every time.
 */
#include "core/desktop_gate_service.h"

#include "core/preferences.h"

namespace {
std::optional<QString> g_cached;
}

void DesktopGateService::init() { g_cached = linkedCode(); }

std::optional<QString> DesktopGateService::linkedCode()
{
    std::optional<QString> code = Preferences::instance().getString(QStringLiteral("desktop_gate_linked_code"));
    if (!code || code->isEmpty())
        return std::nullopt;
    return code;
}

std::optional<QString> DesktopGateService::cachedLinkedCode() { return g_cached; }

void DesktopGateService::resetForTesting() { g_cached.reset(); }
