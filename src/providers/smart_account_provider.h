#pragma once

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

#include "core/json.h"
#include "models/auth_origin.h"

class QTimer;
class RealtimeChannel;
class RealtimeClient;
struct AuthResult;
struct RealtimeChange;
struct RealtimeCredential;
struct SlotCredential;
enum class RealtimeStatus;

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
//
// It runs the sign-ins against the account operations, keeps the device's
// account slot, and while signed in follows the backend through a status poll
// and two realtime channels (the organisation's member rows and its
// notifications). Screens read its fields, test roles through its getters and
// install the callbacks below; `changed` tells every listener of a change.
//
// Every sign-in and every sign-out starts a new session generation: a poll
// answer that comes back to another generation than the one it was asked for
// is dropped, so it never acts on a later session.
//
// The realtime client reopens a dropped socket and joins the channels again
// with the session's credential as it stands then. Once every open channel is
// joined again after a drop, the session fetches what it may have missed: the
// unread count (`unreadCountRead`), its status (one poll), the member list and
// the wallet (`onMembersChanged`, `onBalanceAdded`), and the cached figures go.
// A channel the server ends (its credential no longer holds) has the session
// poll at once, and the poll ends the session with the server's reason.
class SmartAccountProvider : public QObject {
    Q_OBJECT
public:
    static inline const QString kSessionKey = QStringLiteral("smart_account_session_v1");

    // The status poll's period while signed in; the first poll comes one period after the start.
    static inline std::chrono::milliseconds pollInterval{std::chrono::seconds(20)};
    // Makes the realtime client of a session object (null: the web-socket client on the backend settings).
    static inline std::function<RealtimeClient*(QObject* parent)> realtimeFactory;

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
    const std::optional<QString>& error() const { return m_error; }
    const std::optional<QString>& sessionToken() const { return m_sessionToken; }
    const std::optional<QString>& recoveryEmail() const { return m_recoveryEmail; }
    const std::optional<QString>& phone() const { return m_phone; }
    // The contact address given with a balance request in this session (the
    // backend keeps it apart from the recovery e-mail); none until one is given.
    const std::optional<QString>& contactEmail() const { return m_contactEmail; }
    bool isDeveloper() const { return m_isDeveloper; }
    bool memberCanViewAccount() const { return m_memberCanViewAccount; }
    // The entries of a multi-account answer, each a JSON object as the backend sent it.
    const std::optional<QList<ordered_json>>& accounts() const { return m_accounts; }
    // The device name of the slot's other holder after a busy claim.
    const QString& slotHolderName() const { return m_slotHolderName; }

    // Roles, computed on each call.
    bool isAdmin() const;
    bool canCreate() const;
    bool canRead() const;
    bool isAdminSession() const { return m_sessionToken && !m_sessionToken->isEmpty(); }
    bool isOwnerSession() const { return isAdminSession(); }
    bool canViewAccount() const { return isAdminSession() || m_memberCanViewAccount; }
    // Whether this session acts for the organisation: edits its name, phone,
    // password, recovery e-mail and members, and pauses or edits its codes.
    // Only an owner session (the password's token) does, never a device code
    // alone: in an ordinary account one of role "admin"; in a developer
    // account, whose operators all sign in with the owner password, only its
    // administrator's (the "admin" member's own device), as the console's
    // rights reply says after the sign-in: no session until that reply has
    // arrived.
    bool actsForOrganisation() const;
    // Whether a page that acts for the organisation is reached only after the
    // password: a member session of role "admin" (a device code alone) holds
    // the role but not the owner session those pages' calls need.
    bool needsOwnerPassword() const { return isAdmin() && !isAdminSession(); }
    // Whether this session deletes the organisation's codes: every member of
    // an ordinary organisation; in a developer account, which every operator
    // signs in to with its password, only the session that acts for it.
    bool deletesCodes() const { return !m_isDeveloper || actsForOrganisation(); }
    // In a developer account's owner session: whether that rights reply has
    // arrived (a failed call counts as arrived, holding no right).
    bool operatorRightsKnown() const { return m_developerAdministrator.has_value(); }

    // Screen callbacks, called only when set at the moment of the event.
    std::function<void()> onRoleChanged;
    std::function<void()> onKickedOut; // called before logout
    std::function<void()> onSessionInvalidated; // called before logout; endReason() says why
    std::function<void()> onSlotBusy; // slotHolderName is set first
    std::function<void()> onMembersChanged;
    // A notification moved the wallet (ProCacheChanges::isBalanceEvent): a
    // top-up, a deduction, a refund; the open wallet reloads on it.
    std::function<void()> onBalanceAdded;
    std::function<void(const QString& type)> onNewNotification;

    // Signs this member session's organisation in as its owner with the
    // password: on success the session is the owner's, as `loginAsAdmin`
    // makes it. On any failure the session stays as it was, and the answer
    // names why: "wrong_password", "rate_limited", "no_internet",
    // "session_changed" (the session ended or changed meanwhile), or the
    // backend's message; empty on success.
    QCoro::Task<QString> confirmOwnerPassword(QString password);
    // Takes this installation's own device code unless one was given; then notifies.
    QCoro::Task<void> init();
    // Takes a code supplied from outside (the paired device code) as this device's code.
    void useDeviceCode(const QString& code);
    // Restores the stored session; false when none is stored or it is unreadable (then removed).
    QCoro::Task<bool> tryRestoreSession();
    // The owner's sign-in with account code and password.
    QCoro::Task<void> loginAsAdmin(QString accountCode, QString password,
                                   AuthOrigin origin = AuthOrigin::ownerDialog);
    // Registers a new organisation and signs in as its owner.
    QCoro::Task<void> createOrg(QString name, QString password);
    // Asks which organisations this device's code belongs to.
    QCoro::Task<void> checkDeviceAccounts();
    // Opens a member session for one entry of accounts().
    void loginWithChosenAccount(const ordered_json& entry);
    // Claims the slot of the organisation; a busy answer calls onSlotBusy.
    QCoro::Task<void> claimAccountSlot(bool takeover = false);
    void resetToIdle();
    // Ends the session: channels and poll stop, the slot is released, the
    // fields and callbacks are cleared and the stored session is removed.
    void logout();
    // Stops the channels and the poll; the stored session stays.
    void dispose();
    bool isDisposed() const { return m_disposed; }
    void updatePhone(const QString& phone);
    void updateRecoveryEmail(const QString& email);
    void updateContactEmail(const QString& email);
    void updateOrgName(const QString& name);

    // Why the backend ended the session, while onSessionInvalidated runs:
    // "password_changed", "password_reset", "member_removed",
    // "rights_changed", "slot_taken", "signed_out", "admin_seated" (the
    // administrator moved to another device), "pro_closed", or empty
    // when it gave no reason.
    const QString& endReason() const { return m_endReason; }
    // The text key of the notice shown for a session ended for `reason`; a
    // slot taken elsewhere, and any reason without its own sentence, keep
    // "sessionInvalidated".
    static const char* endNoticeKey(const QString& reason);

    // The poll's failures in a row (diagnostics only).
    int pollFailures() const { return m_pollFailures; }
    bool isPolling() const { return m_pollTimer != nullptr; }
    // The realtime channels while open, else null.
    RealtimeChannel* membersChannel() const;
    RealtimeChannel* notificationsChannel() const;
    // Runs one status poll now, as the timer does.
    QCoro::Task<void> pollNow() { return pollPermission(); }

    // A device code as the diagnostic lines show it: its first 8 characters and "…".
    static QString maskDeviceCode(const QString& code);

Q_SIGNALS:
    void changed();
    // A notification for this device arrived over the realtime channel.
    void notificationArrived(const QString& type);
    // The unread count, read again after the realtime channels were joined again.
    void unreadCountRead(qint64 count);

private:
    enum class SignIn {
        admin,
        create,
        device,
    };
    QCoro::Task<void> signIn(SignIn kind, QString first, QString second,
                             AuthOrigin origin = AuthOrigin::ownerDialog);
    void handleResult(const AuthResult& result);
    void copyOrgFields(const AuthResult& result);
    void saveSession();
    void clearSavedSession();

    void startPolling();
    void stopPolling();
    QCoro::Task<void> pollPermission();
    void applyMemberStatus(const std::optional<ordered_json>& answer);
    // Asks the console's rights of a developer account's owner session and
    // keeps whether it is the administrator's.
    QCoro::Task<void> readOperatorRights();
    void forceEnd(const std::function<void()>& callback);

    RealtimeClient* realtime();
    // What the channels' joins carry: the organisation and device codes, and
    // the owner token in an owner session.
    RealtimeCredential realtimeCredential() const;
    // What the slot requests carry: the device code, and the owner token in
    // an owner session.
    SlotCredential slotCredential() const;
    void startRealtimeListener();
    void startNotifListener();
    void stopRealtimeListener();
    void onMemberChange(const RealtimeChange& change);
    void onNewNotifInsert(const RealtimeChange& change);
    // A channel's status: a drop opens a gap, the last rejoin closes it with
    // a catch-up, a refusal or an end from the server asks the status now.
    void onChannelStatus(RealtimeStatus status);
    QCoro::Task<void> catchUp();

    static void call(const std::function<void()>& callback);

    AccountAuthStep m_step = AccountAuthStep::idle;
    std::optional<QString> m_orgCode, m_orgName, m_role, m_memberId, m_memberName, m_deviceCode, m_orgId, m_orgKey,
        m_error, m_sessionToken, m_recoveryEmail, m_phone, m_contactEmail;
    bool m_deviceCodeGiven = false;
    bool m_isDeveloper = false;
    bool m_memberCanViewAccount = false;
    std::optional<bool> m_developerAdministrator;
    std::optional<QList<ordered_json>> m_accounts;
    QString m_slotHolderName;
    bool m_disposed = false;

    QTimer* m_pollTimer = nullptr;
    int m_pollFailures = 0;
    quint64 m_generation = 0;
    RealtimeClient* m_realtime = nullptr;
    QPointer<RealtimeChannel> m_membersChannel;
    QPointer<RealtimeChannel> m_notificationsChannel;
    // A channel dropped since the last catch-up.
    bool m_realtimeGap = false;
    QString m_endReason;
};
