#pragma once
// The function dispatcher: a function name and its "action" lead to a handler
// whose request keys are declared with their types. Unknown names, missing and
// ill-typed keys are answered uniformly, each handler runs in one transaction,
// and every answer is a JSON object.
#include "json_out.h"
#include "request_limits.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class PasswordPool;
class WorkReplies;
class Transaction;
class RateLimiter;
class Store;

enum class KeyType {
    String,
    Integer, // a whole number
    Boolean,
    Object,
    Array,
    Id, // a string or an integer
    Any,
};

// The right an action needs, checked by the guard before its handler runs: the
// organisation rights (anyone, the device's own row, any member or owner,
// readers, creators, administrators) and the operators' rights of developer
// organisations.
enum class Right {
    Any, // the handler checks what the form carries
    Device, // the device's own member row (answered by the handler)
    MemberPlus,
    Reader,
    Creator,
    // The organisation's own actions (its password, recovery e-mail, phone,
    // name, members, code edits): an administrator's session (Caller::isAdmin),
    // never a device code alone, whatever its member row's role.
    Admin,
    // A change to the one code "full_code" names: Admin's callers, or a member
    // of the organisation whose own device created that code.
    CodeChange,
    // The member list: an owner session; in a developer organisation every
    // operator (an owner session on a member device).
    MemberList,
    // The operators' console: an owner session of a developer organisation
    // bound to the calling device, which must have a member row; the rights
    // are those of that row (role "admin" holds every right). In a developer
    // organisation a session on a device without a member row holds no right
    // at all.
    Operator,
    OperatorBalance, // an operator whose device holds "balance" (or is its "admin")
    OperatorDelete,
    OperatorContact,
    DeveloperAdmin, // an operator whose device is the "admin" member
    RequestList, // OperatorBalance, or the owner of an ordinary organisation
};

struct KeySpec {
    std::string name;
    KeyType type = KeyType::String;
    bool required = true;
    bool nullable = false; // an explicit null is accepted
};

// Who is calling, as resolved from the organisation code, the device code
// and the owner token before the handler runs.
struct Caller {
    enum class Kind {
        None,
        Member,
        Owner
    };
    Kind kind = Kind::None;
    qint64 accountId = 0;
    QString orgCode;
    QString orgName;
    bool isDeveloper = false;
    QString device;
    QString role; // the member row's role, empty without one
    qint64 memberId = 0; // 0 without a member row
    QString memberName; // the member row's name, empty without one
    QString tokenHash; // the owner token's hash, empty without one
    // Console rights of the device in a developer organisation, from its member
    // row: role "admin" holds every right, else its "developer_permissions".
    bool consoleAdmin = false;
    QStringList consoleRights;
    bool isOwner() const { return kind == Kind::Owner; }
    bool holdsConsoleRight(const QString& right) const { return consoleAdmin || consoleRights.contains(right); }
    // An administrator's session: a live token of the organisation's password
    // (an owner session) and, in a developer organisation, whose operators all
    // hold that password, only on the "admin" member's own device. A device
    // code alone is never one, whatever its member row's role says: it acts
    // with at most the member rights of its row (reading and creating codes),
    // since it is shown and passed around far more than the password.
    bool isAdmin() const { return kind == Kind::Owner && (!isDeveloper || role == QLatin1String("admin")); }
};

struct RequestContext {
    Store& store;
    const Json& body;
    std::string function;
    std::string action; // empty for functions called without one
    Caller caller = {};
    QString clientAddress; // the socket's peer, or what a trusted proxy forwarded
    RateLimiter* limiter = nullptr; // per-address limits; null when none apply

    // Work that must not run on the event loop (password hashing, picture
    // decoding). A handler that calls defer() has its transaction committed
    // as it stands (its reply is not used); `work` then runs on the worker
    // pool without database access (a password check's lane, or for
    // deferPicture() the pictures' lane, with the picture's decoded bytes as
    // its cost), and `then` answers with the work's result in a second
    // transaction, with this context (the caller stays as resolved).
    struct Deferred {
        std::function<QVariant()> work;
        std::function<Json(RequestContext&, const QVariant&)> then;
        bool picture = false;
        qint64 units = 1;
    };
    std::optional<Deferred> deferred;
    void defer(std::function<QVariant()> work, std::function<Json(RequestContext&, const QVariant&)> then)
    {
        deferred = Deferred{std::move(work), std::move(then)};
    }
    void deferPicture(qint64 decodedBytes, std::function<QVariant()> work,
                      std::function<Json(RequestContext&, const QVariant&)> then)
    {
        deferred = Deferred{std::move(work), std::move(then), true, decodedBytes};
    }
};

// A handler throws Refusal to answer with the given reply after rolling back
// what it changed.
struct Refusal {
    Json reply;
};

using Handler = std::function<Json(RequestContext&)>;

struct ActionSpec {
    std::vector<KeySpec> keys;
    Handler handler;
    // Errors of this action are answered as {"step": "error", "message": …}
    // instead of {"success": false, "message": …}.
    bool stepReplies = false;
    // The right this action needs when the rights table does not name it.
    // An action with neither is refused before its handler runs.
    std::optional<Right> right = std::nullopt;
    // Bounds of this action's text keys that differ from the shared table of
    // request_limits (a template's per-language "name").
    std::vector<limits::KeyBound> textBounds = {};
};

struct FunctionSpec {
    std::string name;
    std::map<std::string, ActionSpec> actions; // by "action"
    std::optional<ActionSpec> withoutAction; // a request that carries no "action"
};

class Dispatcher {
public:
    explicit Dispatcher(Store& store);
    ~Dispatcher();

    void registerFunction(FunctionSpec spec);

    // Runs inside the request's transaction before the handler: resolves the
    // caller into the context and answers a refusal, or nothing to go on.
    using Guard = std::function<std::optional<Json>(RequestContext&, const ActionSpec&)>;
    void setGuard(Guard guard) { m_guard = std::move(guard); }
    // The check of a large body's lead (its leading members, see
    // `limits::BodyLead`), run like the guard over a body made of the lead
    // alone: nothing when the lead's credential lets the body have more than
    // the small size, else the refusal to answer before the rest is read.
    // Unset: every lead passes.
    void setLeadGuard(Guard guard) { m_leadGuard = std::move(guard); }
    // Runs the lead guard of `function` over `lead` in a transaction of its
    // own: nothing when the body may go on, else the reply that refuses it
    // (an unknown function or action is refused as a call would be).
    std::optional<Json> checkLead(const QString& function, const Json& lead, const QString& clientAddress = {});

    struct Outcome {
        Json reply;
        std::string action;
        std::string outcome; // "success", the step, or the message code
        QString org; // "org_code" of the request, for the log
        QString device; // "device_code" of the request, masked
    };
    // Answers at once; deferred work runs inline (tools and tests).
    Outcome dispatch(const QString& function, const QByteArray& body, const QString& clientAddress = {});
    // Answers at once, or, when the handler deferred work, returns nothing
    // and calls `later` on the event loop once the work is done.
    std::optional<Outcome> dispatchAsync(const QString& function, const QByteArray& body, const QString& clientAddress,
                                         std::function<void(Outcome)> later);

    void setLimiter(RateLimiter* limiter) { m_limiter = limiter; }
    PasswordPool& passwordPool() { return *m_pool; }

    // The failure reply of an action's form.
    static Json failure(const ActionSpec* spec, const char* code);

    // Runs of one transaction that PostgreSQL ended with a deadlock or a
    // serialization failure, the first included; the last one's failure is
    // answered "server_error".
    static constexpr int kMaxAttempts = 4;
    // The pause before the next run: random, growing with the attempt.
    static unsigned long retryPauseMs(int attempt);

private:
    struct Pending;
    // The request with its body parsed (within the parse limits), unless no
    // function of that name exists.
    std::shared_ptr<Pending> prepare(const QString& function, const QByteArray& body, const QString& clientAddress);
    // Runs the request up to its answer or its deferred work.
    std::optional<Outcome> start(const std::shared_ptr<Pending>& pending);
    Outcome finishDeferred(const std::shared_ptr<Pending>& pending, const QVariant& result);
    // One transaction around `step`, with the uniform answers to failures;
    // `step` runs again (in a new transaction) when PostgreSQL ends the
    // transaction to break a deadlock or a serialization conflict.
    Json inTransaction(const ActionSpec* spec, const std::function<Json(Transaction&)>& step);

    Store& m_store;
    std::map<std::string, FunctionSpec> m_functions;
    Guard m_guard;
    Guard m_leadGuard;
    RateLimiter* m_limiter = nullptr;
    std::shared_ptr<PasswordPool> m_pool; // the process's
    std::shared_ptr<WorkReplies> m_replies; // where its jobs answer, on this thread
};
