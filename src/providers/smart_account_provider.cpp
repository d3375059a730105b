/*
 * Holds the signed-in organisation session: the device code, the organisation and member fields,
 * the role and an optional session token. Each sign-in path ends in handleResult, and a restored
 * or chosen account sets the fields directly. Every path that ends logged in claims the account
 * slot and starts the poll timer and the realtime channels. The poll and the member channel watch
 * for removal, role changes and invalidation, and forceEnd or logout tear the session down.
 * m_generation rises on every session change. Each coroutine captures it, together with a QPointer
 * to this, before awaiting, and drops a late result once either no longer matches. The on*
 * callbacks are run through call() and are cleared by logout.
 */
#include "providers/smart_account_provider.h"

#include <QTimer>
#include <algorithm>
#include <stdexcept>

#include "config/backend_config.h"
#include "core/log.h"
#include "models/account_models.h"
#include "platform/realtime_client.h"
#include "services/backend/account_slot_service.h"
#include "services/backend/developer_service.h"
#include "services/backend/pro_cache.h"
#include "services/backend/pro_cache_changes.h"
#include "services/backend/smart_account_service.h"
#include "services/backend/stored_session.h"

namespace {

// The failure count's reference in the poll's diagnostic lines.
constexpr int kPollFailureMark = 3;

std::optional<QString> entryText(const ordered_json& entry, const char* key) { return json::optString(entry, key); }

// True only for a JSON boolean true. The string "true" or the number 1 counts as false.
bool exactlyTrue(const ordered_json& obj, const char* key)
{
    const ordered_json* v = json::member(obj, key);
    return v && v->is_boolean() && v->get<bool>();
}

// null, an array, or {} all count as empty rows.
bool emptyRow(const ordered_json& row) { return !row.is_object() || row.empty(); }

// A row for the diagnostic lines: its device code cut to its first characters.
QString rowForLog(const ordered_json& row)
{
    // A copy, so the change record itself keeps the full code.
    ordered_json shown = row;
    if (shown.is_object()) {
        const auto it = shown.find("device_code");
        // Only a string device code is masked. Any other value is logged as it is.
        if (it != shown.end() && it->is_string())
            *it = json::toStd(SmartAccountProvider::maskDeviceCode(json::toQString(it->get<std::string>())));
    }
    return QString::fromUtf8(json::dump(shown));
}

QString failureMark(int failures) { return QStringLiteral("(%1/%2)").arg(failures).arg(kPollFailureMark); }

} // namespace

SmartAccountProvider::SmartAccountProvider(QObject* parent)
    : QObject(parent)
{
}

SmartAccountProvider::~SmartAccountProvider() = default;

// Keeps the first 8 characters and adds an ellipsis. A shorter code is kept whole, so "abc"
// becomes "abc…".
QString SmartAccountProvider::maskDeviceCode(const QString& code)
{
    return code.left(8) + QStringLiteral("…");
}

const char* SmartAccountProvider::endNoticeKey(const QString& reason)
{
    // Maps the backend's end reason to a text key. Any reason not listed, including an empty one,
    // gives "sessionInvalidated".
    static const std::pair<const char*, const char*> kNotices[] = {
        {"password_changed", "sessionEndedPasswordChanged"},
        {"password_reset", "sessionEndedPasswordReset"},
        {"member_removed", "sessionEndedMemberRemoved"},
        {"rights_changed", "sessionEndedRightsChanged"},
        {"signed_out", "sessionEndedSignedOut"},
        {"admin_seated", "sessionEndedAdminSeated"},
    };
    for (const auto& [word, key] : kNotices)
        if (reason == QLatin1String(word))
            return key;
    return "sessionInvalidated";
}

bool SmartAccountProvider::isAdmin() const { return m_role == QStringLiteral("admin"); }

bool SmartAccountProvider::actsForOrganisation() const
{
    // A developer account's organisation rights come from the operator-rights reply. Until that
    // reply arrives, or when it is refused, value_or(false) makes this false.
    if (!m_isDeveloper)
        return isAdmin() && isAdminSession();
    return isAdminSession() && m_developerAdministrator.value_or(false);
}

QCoro::Task<void> SmartAccountProvider::readOperatorRights()
{
    // Reset first, so actsForOrganisation reports false while the question is pending, and stays
    // false when the preconditions below fail.
    m_developerAdministrator.reset();
    if (!m_isDeveloper || !isAdminSession() || !m_orgCode || m_step != AccountAuthStep::loggedIn)
        co_return;
    QPointer<SmartAccountProvider> self(this);
    const quint64 generation = m_generation;
    QCoro::Task<ordered_json> asking =
        DeveloperService::getMyPermissions(*m_orgCode, m_deviceCode.value_or(QString()), m_sessionToken);
    const ordered_json reply = co_await std::move(asking);
    if (!self || generation != m_generation)
        co_return;
    // Any reply that lacks either boolean true gives false rather than leaving the rights unknown.
    m_developerAdministrator = exactlyTrue(reply, "success") && exactlyTrue(reply, "is_admin");
    Q_EMIT changed();
}

bool SmartAccountProvider::canCreate() const
{
    // The admin role includes both the create and read rights.
    return m_role == QStringLiteral("create") || m_role == QStringLiteral("both") || m_role == QStringLiteral("admin");
}

bool SmartAccountProvider::canRead() const
{
    return m_role == QStringLiteral("read") || m_role == QStringLiteral("both") || m_role == QStringLiteral("admin");
}

RealtimeChannel* SmartAccountProvider::membersChannel() const { return m_membersChannel.data(); }
RealtimeChannel* SmartAccountProvider::notificationsChannel() const { return m_notificationsChannel.data(); }

void SmartAccountProvider::call(const std::function<void()>& callback)
{
    // A copy: the callback may clear or replace itself.
    if (callback) {
        const std::function<void()> run = callback;
        run();
    }
}

// ---- Device code, restore ---------------------------------------------------

QCoro::Task<void> SmartAccountProvider::init()
{
    QPointer<SmartAccountProvider> self(this);
    // A code supplied through useDeviceCode is kept. Otherwise the service is asked for one.
    // changed() is emitted in both cases.
    if (!m_deviceCodeGiven || !m_deviceCode) {
        QCoro::Task<QString> asking = SmartAccountService::getDeviceCode();
        const QString code = co_await std::move(asking);
        if (!self)
            co_return;
        m_deviceCode = code;
    }
    Q_EMIT changed();
}

void SmartAccountProvider::useDeviceCode(const QString& code)
{
    const QString trimmed = code.trimmed();
    // An empty or whitespace-only code is ignored, and the previous code stays.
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
    // With no stored session the state is left untouched and the result is false.
    if (!self || !stored)
        co_return false;
    // Makes any still-pending result of the previous session stale.
    ++m_generation;
    m_orgCode = stored->orgCode;
    m_orgName = stored->orgName;
    m_role = stored->role;
    m_memberId = stored->memberId;
    m_memberName = stored->memberName;
    m_orgId = stored->orgId;
    m_orgKey = stored->orgKey;
    m_sessionToken = stored->sessionToken;
    m_recoveryEmail = stored->recoveryEmail;
    // The contact email is not part of the stored session, so a restore clears it.
    m_contactEmail.reset();
    m_phone = stored->phone;
    m_isDeveloper = stored->isDeveloper;
    // The stored session is taken as logged in without asking first. The poll, the channels and
    // the operator-rights read then check it against the backend.
    m_step = AccountAuthStep::loggedIn;
    // These coroutines are started here without being awaited.
    claimAccountSlot();
    startRealtimeListener();
    startNotifListener();
    startPolling();
    readOperatorRights();
    Q_EMIT changed();
    co_return true;
}

// ---- Sign-in ------------------------------------------------------------------

QCoro::Task<void> SmartAccountProvider::loginAsAdmin(QString accountCode, QString password, AuthOrigin origin)
{
    return signIn(SignIn::admin, std::move(accountCode), std::move(password), origin);
}

QCoro::Task<void> SmartAccountProvider::createOrg(QString name, QString password)
{
    return signIn(SignIn::create, std::move(name), std::move(password));
}

QCoro::Task<void> SmartAccountProvider::checkDeviceAccounts() { return signIn(SignIn::device, QString(), QString()); }

QCoro::Task<void> SmartAccountProvider::signIn(SignIn kind, QString first, QString second, AuthOrigin origin)
{
    QPointer<SmartAccountProvider> self(this);
    // Sign-in needs a device code, so one is fetched first when none is held yet.
    if (!m_deviceCode) {
        QCoro::Task<void> initialising = init();
        co_await std::move(initialising);
        if (!self)
            co_return;
    }
    // Makes pending results of any earlier session stale. The loading step keeps the forms waiting
    // until handleResult sets a final step.
    ++m_generation;
    m_step = AccountAuthStep::loading;
    m_error.reset();
    Q_EMIT changed();
    const QString device = m_deviceCode.value_or(QString());
    std::optional<QCoro::Task<AuthResult>> asking;
    switch (kind) {
    case SignIn::admin:
        // Each kind starts its own service call. All of them yield an AuthResult that handleResult
        // turns into a step.
        asking.emplace(SmartAccountService::auth(device, first, first, second, origin));
        break;
    case SignIn::create:
        asking.emplace(SmartAccountService::createOrg(device, first, first, second));
        break;
    case SignIn::device:
        asking.emplace(SmartAccountService::checkDeviceAccounts(device));
        break;
    }
    const AuthResult result = co_await std::move(*asking);
    if (!self)
        co_return;
    handleResult(result);
}

QCoro::Task<QString> SmartAccountProvider::confirmOwnerPassword(QString password)
{
    QPointer<SmartAccountProvider> self(this);
    // Result codes: an empty string on success, "session_changed", "wrong_password", or the
    // backend's message, else "error".
    if (m_step != AccountAuthStep::loggedIn || !m_orgCode || !m_deviceCode)
        co_return QStringLiteral("session_changed");
    const quint64 generation = m_generation;
    const QString orgCode = *m_orgCode;
    QCoro::Task<AuthResult> asking = SmartAccountService::auth(*m_deviceCode, orgCode, orgCode, password);
    const AuthResult result = co_await std::move(asking);
    if (!self)
        co_return QStringLiteral("session_changed");
    // During the wait the user may have logged out, signed in elsewhere or switched organisation.
    // Any of these leaves the member session untouched.
    if (generation != m_generation || m_step != AccountAuthStep::loggedIn || m_orgCode != orgCode)
        co_return QStringLiteral("session_changed");
    if (result.step == QLatin1String("admin_login")) {
        // The member session's channels and poll give way to the owner's.
        stopRealtimeListener();
        stopPolling();
        // Pending results of the member session are dropped, since the generation no longer
        // matches.
        ++m_generation;
        handleResult(result);
        // handleResult's admin_login branch starts no members channel, so it is started here.
        startRealtimeListener();
        co_return QString();
    }
    if (result.step == QLatin1String("wrong_password") || result.step == QLatin1String("need_password"))
        co_return QStringLiteral("wrong_password");
    co_return result.message.value_or(QStringLiteral("error"));
}

void SmartAccountProvider::copyOrgFields(const AuthResult& r)
{
    m_orgCode = r.orgCode;
    m_orgName = r.orgName;
    m_role = r.role;
    m_memberId = r.memberId;
    m_memberName = r.memberName;
    m_orgId = r.orgId;
    m_orgKey = r.orgKey;
}

void SmartAccountProvider::handleResult(const AuthResult& r)
{
    const QString& step = r.step;
    // direct_login is a member session. created is a new organisation that comes with its own
    // session token.
    if (step == QLatin1String("direct_login") || step == QLatin1String("created")) {
        copyOrgFields(r);
        // Only created keeps the returned token. direct_login clears it, so the session uses the
        // member credentials.
        m_sessionToken = step == QLatin1String("created") ? r.sessionToken : std::nullopt;
        m_recoveryEmail = r.recoveryEmail;
        m_contactEmail.reset();
        m_phone = r.phone;
        m_isDeveloper = r.isDeveloper;
        // Only these member paths read the account-view right from the result.
        m_memberCanViewAccount = r.canViewAccount;
        m_step = AccountAuthStep::loggedIn;
        startRealtimeListener();
        startNotifListener();
        startPolling();
        saveSession();
    } else if (step == QLatin1String("admin_login")) {
        copyOrgFields(r);
        m_sessionToken = r.sessionToken;
        m_recoveryEmail = r.recoveryEmail;
        m_contactEmail.reset();
        m_phone = r.phone;
        m_isDeveloper = r.isDeveloper;
        m_step = AccountAuthStep::loggedIn;
        startNotifListener();
        startPolling();
        saveSession();
        // Returns at once for accounts that are not developer accounts.
        readOperatorRights();
    } else if (step == QLatin1String("multi_account")) {
        m_accounts = r.accounts;
        // The user then picks an entry, which loginWithChosenAccount takes.
        m_step = AccountAuthStep::multiAccount;
    } else if (step == QLatin1String("no_accounts")) {
        m_step = AccountAuthStep::idle;
    } else if (step == QLatin1String("need_password")) {
        m_step = AccountAuthStep::needPassword;
    } else if (step == QLatin1String("wrong_password")) {
        m_step = AccountAuthStep::needPassword;
        m_error = QStringLiteral("wrong_password");
    } else {
        // "error", and any step this client does not know: the forms must
        // not stay disabled at loading, so it ends as an error with its message.
        m_step = AccountAuthStep::error;
        m_error = r.message;
    }
    // Each path that ends logged in claims the slot here, after the step is final.
    if (m_step == AccountAuthStep::loggedIn)
        claimAccountSlot();
    Q_EMIT changed();
}

void SmartAccountProvider::loginWithChosenAccount(const ordered_json& entry)
{
    // The entry comes from the multi_account list. Missing fields become empty optionals, and no
    // token is kept, so this is a member session.
    ++m_generation;
    m_orgCode = entryText(entry, "code");
    m_orgName = entryText(entry, "name");
    m_role = entryText(entry, "role");
    m_memberId = entryText(entry, "member_id");
    m_memberName = entryText(entry, "member_name");
    m_orgId = entryText(entry, "org_id");
    m_orgKey = entryText(entry, "org_key");
    m_recoveryEmail = entryText(entry, "recovery_email");
    m_contactEmail.reset();
    m_phone = entryText(entry, "phone");
    m_isDeveloper = exactlyTrue(entry, "is_developer");
    m_sessionToken.reset();
    m_accounts.reset();
    m_step = AccountAuthStep::loggedIn;
    claimAccountSlot();
    startRealtimeListener();
    startNotifListener();
    startPolling();
    saveSession();
    Q_EMIT changed();
}

QCoro::Task<void> SmartAccountProvider::claimAccountSlot(bool takeover)
{
    if (!m_orgCode)
        co_return;
    QPointer<SmartAccountProvider> self(this);
    // The takeover flag is passed straight to the service. Only a busy result acts: it records the
    // holder's name and runs onSlotBusy, and other results are ignored.
    QCoro::Task<AccountSlotResult> claiming = AccountSlotService::claim(*m_orgCode, slotCredential(), takeover);
    const AccountSlotResult result = co_await std::move(claiming);
    if (!self || result != AccountSlotResult::busy)
        co_return;
    m_slotHolderName = AccountSlotService::lastHolderName();
    call(onSlotBusy);
}

void SmartAccountProvider::resetToIdle()
{
    m_step = AccountAuthStep::idle;
    m_error.reset();
    Q_EMIT changed();
}

void SmartAccountProvider::saveSession()
{
    // Any state other than logged in removes the stored session, so an idle or error state is
    // never written.
    if (m_step != AccountAuthStep::loggedIn) {
        clearSavedSession();
        return;
    }
    StoredSession s;
    s.orgCode = m_orgCode;
    s.orgName = m_orgName;
    s.role = m_role;
    s.memberId = m_memberId;
    s.memberName = m_memberName;
    s.orgId = m_orgId;
    s.orgKey = m_orgKey;
    s.sessionToken = m_sessionToken;
    s.recoveryEmail = m_recoveryEmail;
    s.phone = m_phone;
    s.isDeveloper = m_isDeveloper;
    // The contact email and the account-view right are not stored.
    StoredSessionStore::write(std::move(s));
}

void SmartAccountProvider::clearSavedSession() { StoredSessionStore::remove(); }

void SmartAccountProvider::logout()
{
    // Channels and the poll stop first, so no event arrives while the fields are being reset.
    stopRealtimeListener();
    stopPolling();
    ProCache::clear();
    // The release and the sign-out use the org code and credentials, so they run before those
    // fields are cleared below.
    if (m_orgCode)
        AccountSlotService::release(*m_orgCode, slotCredential());
    // The owner session ends on the server too; nothing waits for the answer.
    if (m_orgCode && isAdminSession())
        SmartAccountService::signOut(*m_orgCode, m_deviceCode.value_or(QString()), *m_sessionToken);
    // Drops every pending result of the ending session.
    ++m_generation;
    m_step = AccountAuthStep::idle;
    m_orgCode.reset();
    m_orgName.reset();
    m_role.reset();
    m_memberId.reset();
    m_memberName.reset();
    m_orgId.reset();
    m_error.reset();
    m_sessionToken.reset();
    m_recoveryEmail.reset();
    m_contactEmail.reset();
    m_phone.reset();
    m_memberCanViewAccount = false;
    m_developerAdministrator.reset();
    m_realtimeGap = false;
    m_endReason.clear();
    // Callbacks belong to the session's pages. A later session starts with none until they are set
    // again.
    onRoleChanged = nullptr;
    onKickedOut = nullptr;
    onSessionInvalidated = nullptr;
    onSlotBusy = nullptr;
    onMembersChanged = nullptr;
    onBalanceAdded = nullptr;
    onNewNotification = nullptr;
    clearSavedSession();
    Q_EMIT changed();
}

void SmartAccountProvider::dispose()
{
    // Unlike logout, dispose keeps the fields and the stored session. m_disposed is only set here.
    stopRealtimeListener();
    stopPolling();
    m_disposed = true;
}

void SmartAccountProvider::updatePhone(const QString& phone)
{
    m_phone = phone;
    // Only the phone is written to the stored session here. The recovery email below reaches it
    // only at a later saveSession, and the contact email never does.
    saveSession();
    Q_EMIT changed();
}

void SmartAccountProvider::updateRecoveryEmail(const QString& email)
{
    m_recoveryEmail = email;
    Q_EMIT changed();
}

void SmartAccountProvider::updateContactEmail(const QString& email)
{
    m_contactEmail = email;
    Q_EMIT changed();
}

void SmartAccountProvider::updateOrgName(const QString& name)
{
    m_orgName = name;
    Q_EMIT changed();
}

// ---- Poll ----------------------------------------------------------------------

void SmartAccountProvider::startPolling()
{
    // Stopping first keeps at most one poll timer alive.
    stopPolling();
    m_pollTimer = new QTimer(this);
    m_pollTimer->setInterval(pollInterval);
    connect(m_pollTimer, &QTimer::timeout, this, [this] { pollPermission(); });
    m_pollTimer->start();
}

void SmartAccountProvider::stopPolling()
{
    if (!m_pollTimer)
        return;
    m_pollTimer->stop();
    // The pointer is cleared at once, so later checks see no timer while the object itself is
    // deleted on a later event-loop turn.
    m_pollTimer->deleteLater();
    m_pollTimer = nullptr;
}

void SmartAccountProvider::forceEnd(const std::function<void()>& callback)
{
    // The poll stops before the callback runs. The callback runs before logout, because logout
    // clears every callback and the end reason.
    stopPolling();
    call(callback);
    logout();
}

QCoro::Task<void> SmartAccountProvider::pollPermission()
{
    if (!m_orgCode || !m_deviceCode || m_step != AccountAuthStep::loggedIn)
        co_return;
    QPointer<SmartAccountProvider> self(this);
    const quint64 generation = m_generation;
    // With a session token, only the backend's session verdict is read. The member row is not
    // checked.
    if (m_sessionToken) {
        // A developer account's session is asked even while this device has
        // the section switched off: only the backend's verdict ends it.
        QCoro::Task<SessionVerdict> checking =
            SmartAccountService::checkAdminSession(*m_orgCode, *m_sessionToken, m_isDeveloper);
        const SessionVerdict outcome = co_await std::move(checking);
        if (!self || generation != m_generation)
            co_return;
        if (outcome.check == SessionCheck::invalid) {
            qCDebug(lcBackendClient).noquote() << "Poll: admin session invalidated → forcing relogin";
            // Set before forceEnd, so onSessionInvalidated can read the reason before logout
            // clears it.
            m_endReason = outcome.reason;
            forceEnd(onSessionInvalidated);
        }
        co_return;
    }
    QCoro::Task<std::optional<ordered_json>> checking =
        SmartAccountService::checkMemberStatus(*m_deviceCode, *m_orgCode, AccountSlotService::lastSlotId());
    const std::optional<ordered_json> answer = co_await std::move(checking);
    if (!self || generation != m_generation)
        co_return;
    try {
        // Throws when the role is not text. That is counted as a poll failure, and the session
        // goes on.
        applyMemberStatus(answer);
    } catch (const std::exception& e) {
        ++m_pollFailures;
        qCDebug(lcBackendClient).noquote() << "Poll exception " + failureMark(m_pollFailures) + ": "
                                                  + QString::fromUtf8(e.what());
    }
}

void SmartAccountProvider::applyMemberStatus(const std::optional<ordered_json>& answer)
{
    // pro_closed and slot_kicked are checked before the network and empty-row cases, and each ends
    // the session with its own reason.
    if (answer && exactlyTrue(*answer, "pro_closed")) {
        m_endReason = QStringLiteral("pro_closed");
        forceEnd(onSessionInvalidated);
        return;
    }
    if (answer && exactlyTrue(*answer, "slot_kicked")) {
        m_endReason = QStringLiteral("slot_taken");
        forceEnd(onSessionInvalidated);
        return;
    }
    // A missing answer means the request failed. It is counted and logged but never ends the
    // session.
    if (!answer) {
        ++m_pollFailures;
        qCDebug(lcBackendClient).noquote() << "Poll: network error " + failureMark(m_pollFailures);
        return;
    }
    if (emptyRow(*answer)) {
        ++m_pollFailures;
        qCDebug(lcBackendClient).noquote() << "Poll: empty response " + failureMark(m_pollFailures);
        return;
    }
    // Only an explicit boolean deleted removes the member. A missing or empty row never does.
    if (exactlyTrue(*answer, "deleted")) {
        m_pollFailures = 0;
        qCDebug(lcBackendClient).noquote() << "Poll: confirmed deleted → kicked out";
        forceEnd(onKickedOut);
        return;
    }
    m_pollFailures = 0;
    // A session token means the role and view right are not read from the member row.
    if (m_sessionToken)
        return;
    const bool canView = exactlyTrue(*answer, "can_view_account");
    if (canView != m_memberCanViewAccount) {
        m_memberCanViewAccount = canView;
        Q_EMIT changed();
    }
    const ordered_json* role = json::member(*answer, "role");
    // A missing or null role keeps the current role.
    if (!role || role->is_null())
        return;
    if (!role->is_string())
        throw std::runtime_error("role is not a text");
    const QString newRole = json::toQString(role->get<std::string>());
    if (newRole == m_role)
        return;
    qCDebug(lcBackendClient).noquote() << "Poll: role changed " + m_role.value_or(QStringLiteral("null")) + " → "
                                              + newRole;
    m_role = newRole;
    Q_EMIT changed();
    // changed() is emitted before onRoleChanged, so the callback sees the new role.
    call(onRoleChanged);
}

// ---- Realtime -------------------------------------------------------------------

RealtimeClient* SmartAccountProvider::realtime()
{
    // Created on first use and parented to this provider. realtimeFactory, when set, supplies the
    // client instead of the built-in WebSocket one.
    if (!m_realtime) {
        if (realtimeFactory) {
            m_realtime = realtimeFactory(this);
        } else {
            const BackendConfig& config = BackendConfig::current();
            m_realtime = new WebSocketRealtimeClient(config.baseUrl, config.anonKey, this);
        }
    }
    return m_realtime;
}

void SmartAccountProvider::startRealtimeListener()
{
    stopRealtimeListener();
    // Needs both values. The channel carries every event on members whose account_id equals the
    // org id.
    if (!m_orgId || !m_deviceCode)
        return;
    QPointer<SmartAccountProvider> self(this);
    RealtimeChannel* channel = realtime()->channel(QStringLiteral("org_members_") + *m_orgId);
    // The credential is read on each use. Once the provider is gone, the channel gets an empty
    // credential.
    channel->setCredentialSource([self] { return self ? self->realtimeCredential() : RealtimeCredential{}; });
    channel->onPostgresChanges(QStringLiteral("*"), QStringLiteral("members"), QStringLiteral("account_id"), *m_orgId,
                               [self](const RealtimeChange& change) {
                                   if (self)
                                       self->onMemberChange(change);
                               });
    // Both channels report to onChannelStatus, which tracks gaps across the pair.
    channel->subscribe([self](RealtimeStatus status, const QString& error) {
        qCDebug(lcBackendClient).noquote() << "Realtime: " + realtimeStatusName(status) + QLatin1Char(' ') + error;
        if (self)
            self->onChannelStatus(status);
    });
    m_membersChannel = channel;
}

void SmartAccountProvider::startNotifListener()
{
    // Needs only the org id. Only INSERTs on this organisation's notifications are delivered.
    if (!m_orgId)
        return;
    QPointer<SmartAccountProvider> self(this);
    RealtimeChannel* channel = realtime()->channel(QStringLiteral("org_notifications_") + *m_orgId);
    channel->setCredentialSource([self] { return self ? self->realtimeCredential() : RealtimeCredential{}; });
    channel->onPostgresChanges(QStringLiteral("INSERT"), QStringLiteral("notifications"),
                               QStringLiteral("account_id"), *m_orgId, [self](const RealtimeChange& change) {
                                   if (self)
                                       self->onNewNotifInsert(change);
                               });
    channel->subscribe([self](RealtimeStatus status, const QString& error) {
        qCDebug(lcBackendClient).noquote() << "NotifRealtime: " + realtimeStatusName(status) + QLatin1Char(' ')
                + error;
        if (self)
            self->onChannelStatus(status);
    });
    m_notificationsChannel = channel;
}

RealtimeCredential SmartAccountProvider::realtimeCredential() const
{
    RealtimeCredential credential;
    credential.orgCode = m_orgCode.value_or(QString());
    credential.deviceCode = m_deviceCode.value_or(QString());
    // The token is sent only for an owner session. Member sessions rely on the org and device
    // codes.
    if (isAdminSession())
        credential.sessionToken = m_sessionToken;
    return credential;
}

SlotCredential SmartAccountProvider::slotCredential() const
{
    SlotCredential credential;
    credential.deviceCode = m_deviceCode.value_or(QString());
    if (isAdminSession())
        credential.sessionToken = m_sessionToken;
    return credential;
}

void SmartAccountProvider::stopRealtimeListener()
{
    if (!m_realtime)
        return;
    if (m_membersChannel)
        m_realtime->removeChannel(m_membersChannel);
    if (m_notificationsChannel)
        m_realtime->removeChannel(m_notificationsChannel);
    m_membersChannel.clear();
    m_notificationsChannel.clear();
    // Cleared so the next channels' first subscription does not trigger a catch-up.
    m_realtimeGap = false;
}

void SmartAccountProvider::onChannelStatus(RealtimeStatus status)
{
    // After logout or during sign-in, channel statuses are ignored.
    if (m_step != AccountAuthStep::loggedIn)
        return;
    switch (status) {
    case RealtimeStatus::closed:
    case RealtimeStatus::timedOut:
        // The channel missed events. The gap is marked, and catch-up waits for a new subscription.
        m_realtimeGap = true;
        return;
    case RealtimeStatus::channelError:
        // The server refused or ended the channel: the session's credential
        // may no longer hold. The status says so, with the reason.
        pollPermission();
        return;
    case RealtimeStatus::subscribed:
        break;
    }
    if (!m_realtimeGap)
        return;
    // With a gap marked, catch-up waits until every channel that still exists is subscribed. If
    // the members channel returns first while notifications is still joining, this waits for the
    // second one's status.
    for (const QPointer<RealtimeChannel>& channel : {m_membersChannel, m_notificationsChannel})
        if (channel && channel->status() != RealtimeStatus::subscribed)
            return;
    // Cleared before catchUp, so a second subscribed status does not repeat it.
    m_realtimeGap = false;
    catchUp();
}

QCoro::Task<void> SmartAccountProvider::catchUp()
{
    if (!m_orgCode || m_step != AccountAuthStep::loggedIn)
        co_return;
    qCDebug(lcBackendClient).noquote() << "Realtime: joined again → fetching what was missed";
    // Changes made while the channels were down reached no one here: the
    // cached figures go, and the open pages read the members and the wallet again.
    ProCache::clear();
    call(onMembersChanged);
    call(onBalanceAdded);
    QPointer<SmartAccountProvider> self(this);
    const quint64 generation = m_generation;
    // Started, not awaited. If that start already ended or replaced the session, the generation
    // check below stops the unread count.
    pollPermission();
    if (!self || generation != m_generation)
        co_return;
    QCoro::Task<std::optional<qint64>> counting = SmartAccountService::unreadNotificationsCount(
        m_deviceCode.value_or(QString()), *m_orgCode, m_sessionToken);
    const std::optional<qint64> count = co_await std::move(counting);
    if (!self || generation != m_generation || !count)
        co_return;
    // A negative count from the backend is shown as 0.
    Q_EMIT unreadCountRead(std::max<qint64>(0, *count));
}

void SmartAccountProvider::onMemberChange(const RealtimeChange& change)
{
    qCDebug(lcBackendClient).noquote() << "Realtime event: " + change.event;
    qCDebug(lcBackendClient).noquote() << "  newRecord: " + rowForLog(change.newRecord);
    qCDebug(lcBackendClient).noquote() << "  oldRecord: " + rowForLog(change.oldRecord);
    if (change.event == QLatin1String("DELETE")) {
        // An empty old row cannot tell whose row went, so even the members refresh is skipped.
        if (emptyRow(change.oldRecord)) {
            qCDebug(lcBackendClient).noquote() << "oldRecord empty — relying on polling";
            return;
        }
        if (m_deviceCode && json::optString(change.oldRecord, "device_code") == *m_deviceCode) {
            // An owner session survives the removal of this device's member row.
            if (isAdminSession())
                return;
            call(onKickedOut);
            logout();
            return;
        }
    } else if (change.event == QLatin1String("UPDATE")) {
        // An UPDATE with an empty new row is ignored, with no members refresh.
        if (emptyRow(change.newRecord))
            return;
        if (m_deviceCode && json::optString(change.newRecord, "device_code") == *m_deviceCode) {
            if (isAdminSession())
                return;
            const std::optional<QString> newRole = json::optString(change.newRecord, "role");
            // An update to this device's own row only changes the role. A missing role changes
            // nothing, and no members refresh follows.
            if (newRole && newRole != m_role) {
                m_role = newRole;
                Q_EMIT changed();
                call(onRoleChanged);
            }
            return;
        }
    }
    // Any other event, including an INSERT or another device's row, refreshes the members page.
    call(onMembersChanged);
}

void SmartAccountProvider::onNewNotifInsert(const RealtimeChange& change)
{
    if (emptyRow(change.newRecord))
        return;
    const std::optional<QString> device = json::optString(change.newRecord, "device_code");
    // A notification with no device code, or an empty one, is for the whole organisation. One
    // addressed to another device is skipped.
    if (device && !device->isEmpty() && device != m_deviceCode)
        return;
    const QString type = json::optString(change.newRecord, "type").value_or(QString());
    // What the notification tells of was done elsewhere (an operator, another
    // member, the backend's own sweep): the cached figures it touches go.
    if (const std::optional<OrgChange> made = ProCacheChanges::forNotification(type)) {
        ProCacheChanges::apply(*made);
        if (ProCacheChanges::movesBalance(*made))
            call(onBalanceAdded);
    }
    // The callback may lead to this object's destruction. The signal is emitted only if the object
    // still exists.
    QPointer<SmartAccountProvider> self(this);
    if (onNewNotification) {
        const std::function<void(const QString&)> run = onNewNotification;
        run(type);
    }
    if (self)
        Q_EMIT notificationArrived(type);
}
