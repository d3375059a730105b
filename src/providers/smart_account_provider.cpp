#include "providers/smart_account_provider.h"

#include <QPointer>

#include "core/json.h"
#include "core/preferences.h"
#include "services/backend/smart_account_service.h"

SmartAccountProvider::SmartAccountProvider(QObject* parent)
    : QObject(parent)
{
}

SmartAccountProvider::~SmartAccountProvider() = default;

void SmartAccountProvider::useDeviceCode(const QString& code)
{
    const QString trimmed = code.trimmed();
    if (trimmed.isEmpty())
        return;
    m_deviceCode = trimmed;
    m_deviceCodeGiven = true;
}

QCoro::Task<bool> SmartAccountProvider::tryRestoreSession()
{
    QPointer<SmartAccountProvider> self(this);
    if (!m_deviceCode) {
        QCoro::Task<QString> asking = SmartAccountService::getDeviceCode();
        const QString code = co_await std::move(asking);
        if (!self)
            co_return false;
        m_deviceCode = code;
    }
    Preferences& prefs = Preferences::instance();
    const std::optional<QString> stored = prefs.getString(kSessionKey);
    if (!stored)
        co_return false;

    const std::optional<ordered_json> parsed = json::parse(stored->toUtf8());
    static const char* const kTextKeys[] = {"orgCode", "orgName", "role",         "memberId",      "memberName",
                                            "orgId",   "orgKey",  "sessionToken", "recoveryEmail", "phone"};
    bool readable = parsed && parsed->is_object();
    if (readable) {
        for (const char* key : kTextKeys) {
            auto it = parsed->find(key);
            if (it != parsed->end() && !it->is_string() && !it->is_null())
                readable = false;
        }
        auto dev = parsed->find("isDeveloper");
        if (dev != parsed->end() && !dev->is_boolean() && !dev->is_null())
            readable = false;
    }
    if (!readable) {
        prefs.remove(kSessionKey);
        co_return false;
    }
    const ordered_json& obj = *parsed;
    m_orgCode = json::optString(obj, "orgCode");
    m_orgName = json::optString(obj, "orgName");
    m_role = json::optString(obj, "role");
    m_memberId = json::optString(obj, "memberId");
    m_memberName = json::optString(obj, "memberName");
    m_orgId = json::optString(obj, "orgId");
    m_orgKey = json::optString(obj, "orgKey");
    m_sessionToken = json::optString(obj, "sessionToken");
    m_recoveryEmail = json::optString(obj, "recoveryEmail");
    m_phone = json::optString(obj, "phone");
    m_isDeveloper = json::boolean(obj, "isDeveloper", false);
    m_step = AccountAuthStep::loggedIn;
    // The account slot claim, the realtime channels and the status poll of a
    // signed-in session start here once the organisation client has them.
    Q_EMIT changed();
    co_return true;
}

void SmartAccountProvider::dispose() { m_disposed = true; }
