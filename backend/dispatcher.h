#pragma once
// The function dispatcher: a function name and its "action" lead to a handler
// whose request keys are declared with their types. Unknown names, missing and
// ill-typed keys are answered uniformly, each handler runs in one transaction,
// and every answer is a JSON object.
#include "json_out.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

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
    Admin,
    Operator, // an owner or member of a developer organisation
    OperatorBalance, // an operator whose device holds "balance" (or is its "admin")
    OperatorDelete,
    OperatorContact,
    DeveloperAdmin, // ADMIN of a developer organisation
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
    QString tokenHash; // the owner token's hash, empty without one
    // Console rights of the device in a developer organisation, from its member
    // row: role "admin" holds every right, else its "developer_permissions".
    bool consoleAdmin = false;
    QStringList consoleRights;
    bool isOwner() const { return kind == Kind::Owner; }
    bool holdsConsoleRight(const QString& right) const { return consoleAdmin || consoleRights.contains(right); }
    bool isAdmin() const { return kind == Kind::Owner || role == QLatin1String("admin"); }
};

struct RequestContext {
    Store& store;
    const Json& body;
    std::string function;
    std::string action; // empty for functions called without one
    Caller caller = {};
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
};

struct FunctionSpec {
    std::string name;
    std::map<std::string, ActionSpec> actions; // by "action"
    std::optional<ActionSpec> withoutAction; // a request that carries no "action"
};

class Dispatcher {
public:
    explicit Dispatcher(Store& store);

    void registerFunction(FunctionSpec spec);

    // Runs inside the request's transaction before the handler: resolves the
    // caller into the context and answers a refusal, or nothing to go on.
    using Guard = std::function<std::optional<Json>(RequestContext&, const ActionSpec&)>;
    void setGuard(Guard guard) { m_guard = std::move(guard); }

    struct Outcome {
        Json reply;
        std::string action;
        std::string outcome; // "success", the step, or the message code
        QString org; // "org_code" of the request, for the log
        QString device; // "device_code" of the request, masked
    };
    Outcome dispatch(const QString& function, const QByteArray& body);

    // The failure reply of an action's form.
    static Json failure(const ActionSpec* spec, const char* code);

private:
    Store& m_store;
    std::map<std::string, FunctionSpec> m_functions;
    Guard m_guard;
};
