/*
 * Runs a named function's request from raw body to JSON answer. prepare parses the body only for a
 * registered function, and start resolves the action's spec, checks its keys and text bounds, then
 * runs the guard and handler inside inTransaction. A handler that defers work commits its first
 * transaction with an empty reply; the work then runs inline (dispatch) or on a lane of the
 * process's pool (dispatchAsync), and finishDeferred answers through `then` in a second
 * transaction. Pending is held by shared pointer so the pool's callback keeps the request and its
 * context alive until that answer. checkLead runs the lead guard alone, in its own transaction.
 */
#include "dispatcher.h"

#include "backend_log.h"
#include "front/client_ledger.h"
#include "front/serving_time.h"
#include "password_pool.h"
#include "request_limits.h"
#include "store.h"

#include <QRandomGenerator>
#include <QThread>

namespace {

// KeyType::Id accepts a string or an integer, Any accepts every value, and a value outside the
// enum matches nothing.
bool typeMatches(const Json& value, KeyType type)
{
    switch (type) {
    case KeyType::String:
        return value.is_string();
    case KeyType::Integer:
        return isWholeNumber(value);
    case KeyType::Boolean:
        return value.is_boolean();
    case KeyType::Object:
        return value.is_object();
    case KeyType::Array:
        return value.is_array();
    case KeyType::Id:
        return value.is_string() || value.is_number_integer();
    case KeyType::Any:
        return true;
    }
    return false;
}

// Only keys the spec declares are checked, so extra keys pass. An optional Integer "limit" passes
// when absent. An explicit null passes only with nullable and then skips the type check. "5" as a
// string fails.
bool keysValid(const Json& body, const ActionSpec& spec)
{
    for (const KeySpec& key : spec.keys) {
        const auto it = body.find(key.name);
        if (it == body.end()) {
            if (key.required)
                return false;
            continue;
        }
        if (it->is_null()) {
            if (!key.nullable)
                return false;
            continue;
        }
        if (!typeMatches(*it, key.type))
            return false;
    }
    return true;
}

// The order of the checks picks the logged outcome. {"step":"error","message":"invalid_request"}
// gives "invalid_request". {"step":"done"} gives "done". {"success":true} gives "success".
std::string outcomeOf(const Json& reply)
{
    if (const auto step = reply.find("step"); step != reply.end() && step->is_string() && *step != "error")
        return step->get<std::string>();
    if (const auto result = reply.find("result"); result != reply.end() && result->is_string())
        return result->get<std::string>();
    if (const auto message = reply.find("message"); message != reply.end() && message->is_string())
        return message->get<std::string>();
    return "success";
}

// An empty QString when the body is not an object, or the key is missing or not a string.
QString stringField(const Json& body, const char* key)
{
    if (!body.is_object())
        return {};
    const auto it = body.find(key);
    return it != body.end() && it->is_string() ? qstr(it->get<std::string>()) : QString();
}

} // namespace

Dispatcher::Dispatcher(Store& store)
    : m_store(store)
    , m_pool(PasswordPool::forProcess())
    , m_replies(std::make_shared<WorkReplies>())
{
}

void Dispatcher::registerFunction(FunctionSpec spec)
{
    // The name is copied before the spec is moved. Registering a name again replaces the earlier
    // spec.
    std::string name = spec.name;
    m_functions[name] = std::move(spec);
}

Json Dispatcher::failure(const ActionSpec* spec, const char* code)
{
    // Without a spec, as for an unknown function or action, the reply always takes the {"success":
    // false} form.
    if (spec && spec->stepReplies)
        return Json{{"step", "error"}, {"message", code}};
    return Json{{"success", false}, {"message", code}};
}

// context.body refers to `request`. Since `request` is declared first, it is initialised before
// context binds to it.
struct Dispatcher::Pending {
    Pending(Store& store, Json parsed, std::string function, QString address, RateLimiter* limiter)
        : request(std::move(parsed))
        , context{store, request, std::move(function), {}, {}, std::move(address), limiter}
    {
    }
    Json request;
    RequestContext context;
    const ActionSpec* spec = nullptr;
    Outcome out;
};

Dispatcher::~Dispatcher()
{
    // Work of this thread's requests that ends later answers no one.
    m_replies->close();
}

Json Dispatcher::inTransaction(const ActionSpec* spec, const std::function<Json(Transaction&)>& step)
{
    // Each attempt opens a new Transaction. Only an object reply is committed, and any throw
    // leaves the attempt uncommitted.
    for (int attempt = 1;; ++attempt) {
        try {
            Transaction tx(m_store);
            Json reply = step(tx);
            if (!reply.is_object()) {
                qCWarning(lcBackend).noquote() << "a handler answered no object";
                return failure(spec, "server_error");
            }
            tx.commit();
            return reply;
        } catch (const Refusal& refusal) {
            // A Refusal whose reply is not an object is answered "server_error", keeping every
            // answer an object.
            return refusal.reply.is_object() ? refusal.reply : failure(spec, "server_error");
        } catch (const DbError& e) {
            // A value the schema refuses is the request's fault, not the server's.
            if (e.valueRefused())
                return failure(spec, "invalid_request");
            // PostgreSQL broke a deadlock or a serialization conflict by ending
            // this transaction, all of it rolled back: the whole step runs
            // again after a short random pause, so the two contenders do not
            // meet again in step.
            if (e.lostToConcurrency() && attempt < kMaxAttempts) {
                backendlog::line({{QStringLiteral("event"), QStringLiteral("transaction_retry")},
                                  {QStringLiteral("attempt"), QString::number(attempt)},
                                  {QStringLiteral("code"), e.nativeCode()}});
                QThread::msleep(retryPauseMs(attempt));
                continue;
            }
            qCWarning(lcBackend).noquote() << "request failed and was rolled back:" << e.what();
            return failure(spec, "server_error");
        } catch (const std::exception& e) {
            qCWarning(lcBackend).noquote() << "request failed and was rolled back:" << e.what();
            return failure(spec, "server_error");
        } catch (...) {
            qCWarning(lcBackend).noquote() << "request failed and was rolled back";
            return failure(spec, "server_error");
        }
    }
}

// bounded(9) draws 0–8, so attempt 1 waits 2–10 ms, attempt 2 waits 4–20 ms and attempt 3 waits
// 8–40 ms. A draw of 5 on attempt 3 gives (2+5)<<2 = 28 ms. With kMaxAttempts of 4, attempt 4
// never pauses.
unsigned long Dispatcher::retryPauseMs(int attempt)
{
    // 2-10 ms, doubling with each attempt: at most 70 ms over a request's retries.
    return (2UL + QRandomGenerator::global()->bounded(9U)) << (attempt - 1);
}

std::optional<Dispatcher::Outcome> Dispatcher::start(const std::shared_ptr<Pending>& pending)
{
    Outcome& out = pending->out;
    // The lambda fills the shared Outcome and returns a copy of it for the optional.
    const auto finish = [&out](Json reply) {
        out.outcome = outcomeOf(reply);
        out.reply = std::move(reply);
        return out;
    };
    RequestContext& context = pending->context;
    const std::string& function = context.function;
    const auto fn = m_functions.find(function);
    if (fn == m_functions.end())
        return finish(failure(nullptr, "unknown_function"));

    const Json& request = pending->request;
    // Kept to 16 characters, since it only feeds the log.
    out.org = stringField(request, "org_code").left(16);
    if (const QString device = stringField(request, "device_code"); !device.isEmpty())
        out.device = backendlog::maskDevice(device);

    const ActionSpec* spec = nullptr;
    // A non-string "action" is answered in the form of the function's action-less spec, when it
    // has one.
    if (request.is_object() && request.contains("action")) {
        const Json& value = request["action"];
        if (!value.is_string())
            return finish(failure(fn->second.withoutAction ? &*fn->second.withoutAction : nullptr, "invalid_request"));
        context.action = value.get<std::string>();
        out.action = context.action;
        const auto it = fn->second.actions.find(context.action);
        if (it == fn->second.actions.end())
            return finish(failure(nullptr, "unknown_action"));
        spec = &it->second;
    } else if (fn->second.withoutAction) {
        spec = &*fn->second.withoutAction;
    } else {
        return finish(failure(nullptr, "invalid_request"));
    }
    pending->spec = spec;

    // A body that failed to parse, or is no object, is refused here in the spec's reply form.
    if (!request.is_object() || !keysValid(request, *spec) || !limits::textsWithinBounds(request, spec->textBounds))
        return finish(failure(spec, "invalid_request"));

    bool answered = false;
    Json reply = inTransaction(spec, [&](Transaction&) -> Json {
        // A transaction run again starts from the request as it came.
        context.caller = {};
        context.deferred.reset();
        answered = false;
        // The guard fills context.caller; `answered` keeps its refusal as the reply.
        if (m_guard) {
            if (std::optional<Json> refusal = m_guard(context, *spec)) {
                answered = true;
                return std::move(*refusal);
            }
        }
        Json first = spec->handler(context);
        // Deferred work: this transaction's changes stand, the answer comes later.
        return context.deferred ? Json::object() : first;
    });
    // After a defer, the committed reply is the empty placeholder. A non-empty reply here is a
    // failure from inTransaction and is answered at once; only the empty one goes on to the
    // deferred work.
    if (answered || !context.deferred || !reply.empty())
        return finish(std::move(reply));
    return std::nullopt;
}

Dispatcher::Outcome Dispatcher::finishDeferred(const std::shared_ptr<Pending>& pending, const QVariant& result)
{
    RequestContext& context = pending->context;
    // Copied out before the second transaction so that a retried run calls the same `then` with
    // the same result.
    const RequestContext::Deferred deferred = std::move(*context.deferred);
    context.deferred.reset();
    Json reply = inTransaction(pending->spec, [&](Transaction&) { return deferred.then(context, result); });
    pending->out.outcome = outcomeOf(reply);
    pending->out.reply = std::move(reply);
    return pending->out;
}

std::shared_ptr<Dispatcher::Pending> Dispatcher::prepare(const QString& function, const QByteArray& body,
                                                         const QString& clientAddress)
{
    std::string name = utf8(function);
    // The cheap check first: a body sent to no function is never parsed.
    const bool known = m_functions.count(name) > 0;
    // An unknown function gets a null Json, which start never reads, because it answers
    // "unknown_function" first.
    return std::make_shared<Pending>(m_store, known ? limits::parseBounded(body) : Json(), std::move(name),
                                     clientAddress, m_limiter);
}

// Resolves the spec as start does but checks no key types. Every failure here has the {"success":
// false} form.
std::optional<Json> Dispatcher::checkLead(const QString& function, const Json& lead, const QString& clientAddress)
{
    if (!m_leadGuard)
        return std::nullopt;
    const auto fn = m_functions.find(utf8(function));
    if (fn == m_functions.end())
        return failure(nullptr, "unknown_function");
    const ActionSpec* spec = nullptr;
    std::string action;
    if (const auto it = lead.find("action"); it != lead.end()) {
        if (!it->is_string())
            return failure(nullptr, "invalid_request");
        action = it->get<std::string>();
        const auto found = fn->second.actions.find(action);
        if (found == fn->second.actions.end())
            return failure(nullptr, "unknown_action");
        spec = &found->second;
    } else if (fn->second.withoutAction) {
        spec = &*fn->second.withoutAction;
    } else {
        return failure(nullptr, "invalid_request");
    }
    // The caller starts empty, and the lead guard may resolve it.
    RequestContext context{m_store, lead, fn->first, action, {}, clientAddress, m_limiter};
    std::optional<Json> refusal;
    const Json reply = inTransaction(spec, [&](Transaction&) -> Json {
        refusal = m_leadGuard(context, *spec);
        // The empty object lets the look-up transaction commit.
        return Json::object();
    });
    // A failure of the look-up itself refuses the body too.
    if (!refusal && reply.contains("message"))
        return reply;
    return refusal;
}

Dispatcher::Outcome Dispatcher::dispatch(const QString& function, const QByteArray& body, const QString& clientAddress)
{
    // The deferred work runs on the calling thread. Its result goes straight to finishDeferred.
    auto pending = prepare(function, body, clientAddress);
    if (std::optional<Outcome> now = start(pending))
        return *now;
    return finishDeferred(pending, pending->context.deferred->work());
}

std::optional<Dispatcher::Outcome> Dispatcher::dispatchAsync(const QString& function, const QByteArray& body,
                                                             const QString& clientAddress,
                                                             std::function<void(Outcome)> later)
{
    auto pending = prepare(function, body, clientAddress);
    if (std::optional<Outcome> now = start(pending))
        return now;
    // Its work waits its client's turn on its lane of the pool; a client
    // past its own bound of the lane is refused, and at a full lane one past
    // its even share of it is told the server is busy.
    const RequestContext::Deferred& deferred = *pending->context.deferred;
    // The fairness key: jobs are queued and bounded per client key, not per request.
    const QString key = ClientLedger::keyOf(clientAddress);
    // Pictures go to their own lane with their decoded size as cost; other work costs its units on
    // the password lane. The callback owns `pending`. m_replies is where the result is delivered,
    // so results that arrive after the destructor closes it answer no one.
    const PasswordPool::Admission admission = m_pool->run(
        deferred.picture ? PasswordPool::Lane::Picture : PasswordPool::Lane::Password, key, deferred.units,
        deferred.work, [this, pending, later = std::move(later), key](const QVariant& result) {
            // Its second step and answer are the client's serving time.
            const servingtime::Stretch serving(key);
            later(finishDeferred(pending, result));
        },
        m_replies);
    // Work the pool did not queue was never run. PoolFull is answered "server_busy", and any other
    // refusal is answered "rate_limited", both in the spec's reply form.
    if (admission != PasswordPool::Admission::Queued) {
        const char* why = admission == PasswordPool::Admission::PoolFull ? "server_busy" : "rate_limited";
        pending->out.reply = failure(pending->spec, why);
        pending->out.outcome = why;
        return pending->out;
    }
    return std::nullopt;
}
