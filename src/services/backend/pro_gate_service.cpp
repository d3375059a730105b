/*
 * Holds the organisation section's open state in memory, seeded from a stored preference and
 * updated from the backend's "pro_section" setting when it parses to a different state.
 */
#include "services/backend/pro_gate_service.h"

#include "core/json.h"
#include "core/preferences.h"
#include "services/backend/admin_ads_service.h"

namespace {
const QString kOpenKey = QStringLiteral("pro_section_open_v1");
bool g_open = true;
} // namespace

bool ProGateService::isOpen() { return g_open; }

void ProGateService::loadLocal() { g_open = Preferences::instance().getBool(kOpenKey).value_or(true); }

void ProGateService::setLocal(bool open)
{
    g_open = open;
    Preferences::instance().setBool(kOpenKey, open);
}

std::optional<bool> ProGateService::stateFromSetting(const QString& value)
{
    if (value.isEmpty())
        return std::nullopt;
    const std::optional<ordered_json> parsed = json::parse(value.toUtf8());
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    auto it = parsed->find("enabled");
    // {"enabled":false} closes; {}, {"enabled":"no"} or {"enabled":0} leave it open, since only a
    // boolean false counts.
    const bool closed = it != parsed->end() && it->is_boolean() && !it->get<bool>();
    return !closed;
}

QCoro::Task<void> ProGateService::refresh()
{
    QCoro::Task<QString> asking = AdminAdsService::getSetting(QStringLiteral("pro_section"));
    const QString value = co_await std::move(asking);
    const std::optional<bool> state = stateFromSetting(value);
    // An unchanged state returns early, so the preference is written only on a real change.
    if (!state || *state == g_open)
        co_return;
    setLocal(*state);
}

void ProGateService::resetForTesting() { g_open = true; }
