#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <optional>

// Where the organisation sign-in stands.
enum class AccountAuthStep {
    idle,
    loading,
    loggedIn,
    multiAccount,
    needPassword,
    error
};

// The organisation session of the running program: which organisation and
// member this device is signed in as, and the owner's session token. The root
// creates it before the first screen and disposes it when the root closes; the
// stored session ("smart_account_session_v1") is restored at start.
class SmartAccountProvider : public QObject {
    Q_OBJECT
public:
    static inline const QString kSessionKey = QStringLiteral("smart_account_session_v1");

    explicit SmartAccountProvider(QObject* parent = nullptr);
    ~SmartAccountProvider() override;

    AccountAuthStep step() const { return m_step; }
    const std::optional<QString>& orgCode() const { return m_orgCode; }
    const std::optional<QString>& orgName() const { return m_orgName; }
    const std::optional<QString>& role() const { return m_role; }
    const std::optional<QString>& memberId() const { return m_memberId; }
    const std::optional<QString>& memberName() const { return m_memberName; }
    const std::optional<QString>& deviceCode() const { return m_deviceCode; }
    bool deviceCodeGiven() const { return m_deviceCodeGiven; }
    const std::optional<QString>& orgId() const { return m_orgId; }
    const std::optional<QString>& orgKey() const { return m_orgKey; }
    const std::optional<QString>& sessionToken() const { return m_sessionToken; }
    const std::optional<QString>& recoveryEmail() const { return m_recoveryEmail; }
    const std::optional<QString>& phone() const { return m_phone; }
    bool isDeveloper() const { return m_isDeveloper; }
    bool isOwnerSession() const { return m_sessionToken && !m_sessionToken->isEmpty(); }

    // Takes a code supplied from outside (the paired device code) as this device's code.
    void useDeviceCode(const QString& code);
    // Restores the stored session; false when none is stored or it is unreadable (then removed).
    QCoro::Task<bool> tryRestoreSession();
    // Stops the session's background work; the stored session stays.
    void dispose();
    bool isDisposed() const { return m_disposed; }

Q_SIGNALS:
    void changed();

private:
    AccountAuthStep m_step = AccountAuthStep::idle;
    std::optional<QString> m_orgCode, m_orgName, m_role, m_memberId, m_memberName, m_deviceCode, m_orgId, m_orgKey,
        m_sessionToken, m_recoveryEmail, m_phone;
    bool m_deviceCodeGiven = false;
    bool m_isDeveloper = false;
    bool m_disposed = false;
};
