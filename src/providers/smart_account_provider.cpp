#include "providers/smart_account_provider.h"

#include <QPointer>

#include "services/backend/smart_account_service.h"
#include "services/backend/stored_session.h"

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
    QCoro::Task<std::optional<StoredSession>> reading = StoredSessionStore::read();
    const std::optional<StoredSession> stored = co_await std::move(reading);
    if (!self || !stored)
        co_return false;
    m_orgCode = stored->orgCode;
    m_orgName = stored->orgName;
    m_role = stored->role;
    m_memberId = stored->memberId;
    m_memberName = stored->memberName;
    m_orgId = stored->orgId;
    m_orgKey = stored->orgKey;
    m_sessionToken = stored->sessionToken;
    m_recoveryEmail = stored->recoveryEmail;
    m_phone = stored->phone;
    m_isDeveloper = stored->isDeveloper;
    m_step = AccountAuthStep::loggedIn;
    // The account slot claim, the realtime channels and the status poll of a
    // signed-in session start here once the organisation client has them.
    Q_EMIT changed();
    co_return true;
}

void SmartAccountProvider::dispose() { m_disposed = true; }
