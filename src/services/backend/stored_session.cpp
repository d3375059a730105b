/*
 * Persists a StoredSession as JSON in Preferences and, for an owner session, its token in
 * SecretStore, queuing operations so that write, read and remove of StoredSessionStore complete in
 * the order they began. Each operation takes the next ticket, waits in awaitTurn until serving
 * reaches it, and a TurnEnd on its frame advances serving and queues a wake-up when the operation
 * leaves its scope. read refills a token stored as "" from the keyring and deletes a stored
 * session it cannot restore.
 */
#include "services/backend/stored_session.h"


#include "core/log.h"
#include "core/next_emission.h"
#include "core/preferences.h"
#include "core/value_notifier.h"
#include "platform/secret_store.h"

namespace {

// The ten text keys fromJson checks; isDeveloper is checked on its own, as a boolean.
const char* const kTextKeys[] = {"orgCode", "orgName", "role",         "memberId",      "memberName",
                                 "orgId",   "orgKey",  "sessionToken", "recoveryEmail", "phone"};

// Operations take numbered turns so that they finish in the order started.
struct SessionTurns {
    // next is the ticket handed out next and serving the ticket allowed to run, so serving never
    // passes next.
    quint64 next = 0;
    quint64 serving = 0;
    // Heap-allocated once along with the static turns; it only carries the changed signal that
    // wakes waiters.
    ValueNotifierBase* advanced = new ValueNotifierBase();
};

SessionTurns& sessionTurns()
{
    static SessionTurns turns;
    return turns;
}

QCoro::Task<void> awaitTurn(quint64 ticket)
{
    SessionTurns& turns = sessionTurns();
    // Every signal wakes all waiters and each rechecks: with tickets 0, 1 and 2, the end of 0 sets
    // serving to 1, so ticket 2 waits again.
    while (turns.serving != ticket) {
        QCoro::Task<> advancing = nextEmission(turns.advanced, &ValueNotifierBase::changed);
        co_await advancing;
    }
}

// Ends the current turn when it goes out of scope.
struct TurnEnd {
    ~TurnEnd()
    {
        SessionTurns& turns = sessionTurns();
        // Incremented before the queued emit, so every woken waiter already sees the new value.
        ++turns.serving;
        // Waiting operations resume from the event loop, after this one has finished.
        QMetaObject::invokeMethod(
            turns.advanced, [] { Q_EMIT sessionTurns().advanced->changed(); }, Qt::QueuedConnection);
    }
};

QCoro::Task<void> removeNow()
{
    // Both stores are cleared, preference first; the keyring's status is not looked at.
    Preferences::instance().remove(StoredSessionStore::kKey);
    QCoro::Task<SecretStore::Status> removing = SecretStore::instance().remove(StoredSessionStore::kKey);
    co_await std::move(removing);
}

ordered_json textOrNull(const std::optional<QString>& text)
{
    // nullopt becomes JSON null, so every key is written even when empty.
    return text ? ordered_json(json::toStd(*text)) : ordered_json(nullptr);
}

} // namespace

ordered_json StoredSession::toJson() const
{
    ordered_json obj = ordered_json::object();
    obj["orgCode"] = textOrNull(orgCode);
    obj["orgName"] = textOrNull(orgName);
    obj["role"] = textOrNull(role);
    obj["memberId"] = textOrNull(memberId);
    obj["memberName"] = textOrNull(memberName);
    obj["orgId"] = textOrNull(orgId);
    obj["orgKey"] = textOrNull(orgKey);
    obj["sessionToken"] = textOrNull(sessionToken);
    obj["recoveryEmail"] = textOrNull(recoveryEmail);
    obj["phone"] = textOrNull(phone);
    obj["isDeveloper"] = isDeveloper;
    return obj;
}

std::optional<StoredSession> StoredSession::fromJson(const ordered_json& obj)
{
    if (!obj.is_object())
        return std::nullopt;
    // Every key is checked before any is read, so one wrongly typed key, such as "role": 5,
    // rejects the whole object rather than giving a partial session.
    for (const char* key : kTextKeys) {
        const auto it = obj.find(key);
        if (it != obj.end() && !it->is_string() && !it->is_null())
            return std::nullopt;
    }
    const auto dev = obj.find("isDeveloper");
    if (dev != obj.end() && !dev->is_boolean() && !dev->is_null())
        return std::nullopt;
    StoredSession s;
    s.orgCode = json::optString(obj, "orgCode");
    s.orgName = json::optString(obj, "orgName");
    s.role = json::optString(obj, "role");
    s.memberId = json::optString(obj, "memberId");
    s.memberName = json::optString(obj, "memberName");
    s.orgId = json::optString(obj, "orgId");
    s.orgKey = json::optString(obj, "orgKey");
    s.sessionToken = json::optString(obj, "sessionToken");
    s.recoveryEmail = json::optString(obj, "recoveryEmail");
    s.phone = json::optString(obj, "phone");
    s.isDeveloper = json::boolean(obj, "isDeveloper", false);
    return s;
}

QCoro::Task<void> StoredSessionStore::write(StoredSession session)
{
    // The ticket is taken before the first suspension, so the order is that of the calls, not of
    // when they resume.
    const quint64 ticket = sessionTurns().next++;
    QCoro::Task<void> waiting = awaitTurn(ticket);
    co_await std::move(waiting);
    // Declared after the wait, so only the operation that holds the turn ends it.
    TurnEnd end;

    SecretStore& secrets = SecretStore::instance();
    ordered_json obj = session.toJson();
    if (session.isOwnerSession()) {
        QCoro::Task<SecretStore::Status> writing = secrets.write(kKey, *session.sessionToken);
        const SecretStore::Status status = co_await std::move(writing);
        if (status == SecretStore::Status::ok)
            obj["sessionToken"] = "";
        else
            qCWarning(lcBackendClient) << "no system keyring: the session token stays in the preference file";
    } else {
        // A member session leaves no owner token behind.
        QCoro::Task<SecretStore::Status> removing = secrets.remove(kKey);
        co_await std::move(removing);
    }
    // Written after the keyring step, so the preference holds "" only once the keyring write has
    // succeeded.
    Preferences::instance().setString(kKey, QString::fromUtf8(json::dump(obj)));
}

QCoro::Task<std::optional<StoredSession>> StoredSessionStore::read()
{
    const quint64 ticket = sessionTurns().next++;
    QCoro::Task<void> waiting = awaitTurn(ticket);
    co_await std::move(waiting);
    TurnEnd end;

    const std::optional<QString> stored = Preferences::instance().getString(kKey);
    if (!stored)
        co_return std::nullopt;
    const std::optional<ordered_json> parsed = json::parse(stored->toUtf8());
    std::optional<StoredSession> session = parsed ? StoredSession::fromJson(*parsed) : std::nullopt;
    // Only an empty token triggers a lookup; a null token (member session) or a stored token is
    // used as it is.
    if (session && session->sessionToken && session->sessionToken->isEmpty()) {
        QCoro::Task<SecretStore::ReadResult> reading = SecretStore::instance().read(kKey);
        const SecretStore::ReadResult secret = co_await std::move(reading);
        if (secret.status == SecretStore::Status::ok && !secret.secret.isEmpty())
            session->sessionToken = secret.secret;
        else
            session.reset();
    }
    // A body that does not parse, a failed strict reading or an unrecoverable token all end here,
    // and the stored data is deleted.
    if (!session) {
        qCInfo(lcBackendClient) << "the stored organisation session cannot be restored and is removed";
        // removeNow rather than remove(): remove() would take a new ticket and wait for a turn
        // that cannot come while this one holds serving.
        QCoro::Task<void> removing = removeNow();
        co_await std::move(removing);
    }
    co_return session;
}

QCoro::Task<void> StoredSessionStore::remove()
{
    const quint64 ticket = sessionTurns().next++;
    QCoro::Task<void> waiting = awaitTurn(ticket);
    co_await std::move(waiting);
    TurnEnd end;
    QCoro::Task<void> removing = removeNow();
    co_await std::move(removing);
}
