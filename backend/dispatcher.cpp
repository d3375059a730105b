#include "dispatcher.h"

#include "backend_log.h"
#include "store.h"

namespace {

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
{
}

void Dispatcher::registerFunction(FunctionSpec spec)
{
    std::string name = spec.name;
    m_functions[name] = std::move(spec);
}

Json Dispatcher::failure(const ActionSpec* spec, const char* code)
{
    if (spec && spec->stepReplies)
        return Json{{"step", "error"}, {"message", code}};
    return Json{{"success", false}, {"message", code}};
}

Dispatcher::Outcome Dispatcher::dispatch(const QString& function, const QByteArray& body)
{
    Outcome out;
    const auto finish = [&out](Json reply) {
        out.outcome = outcomeOf(reply);
        out.reply = std::move(reply);
        return out;
    };

    const auto fn = m_functions.find(utf8(function));
    if (fn == m_functions.end())
        return finish(failure(nullptr, "unknown_function"));

    const Json request = parseJson(body);
    out.org = stringField(request, "org_code");
    if (const QString device = stringField(request, "device_code"); !device.isEmpty())
        out.device = backendlog::maskDevice(device);

    const ActionSpec* spec = nullptr;
    std::string action;
    if (request.is_object() && request.contains("action")) {
        const Json& value = request["action"];
        if (!value.is_string())
            return finish(failure(fn->second.withoutAction ? &*fn->second.withoutAction : nullptr, "invalid_request"));
        action = value.get<std::string>();
        out.action = action;
        const auto it = fn->second.actions.find(action);
        if (it == fn->second.actions.end())
            return finish(failure(nullptr, "unknown_action"));
        spec = &it->second;
    } else if (fn->second.withoutAction) {
        spec = &*fn->second.withoutAction;
    } else {
        return finish(failure(nullptr, "invalid_request"));
    }

    if (!request.is_object() || !keysValid(request, *spec))
        return finish(failure(spec, "invalid_request"));

    RequestContext context{m_store, request, fn->first, action};
    try {
        Transaction tx(m_store);
        if (m_guard) {
            if (std::optional<Json> refusal = m_guard(context, *spec)) {
                tx.commit();
                return finish(std::move(*refusal));
            }
        }
        Json reply = spec->handler(context);
        if (!reply.is_object()) {
            qCWarning(lcBackend).noquote() << "handler of" << qstr(fn->first) << "answered no object";
            return finish(failure(spec, "server_error"));
        }
        tx.commit();
        return finish(std::move(reply));
    } catch (const Refusal& refusal) {
        return finish(refusal.reply.is_object() ? refusal.reply : failure(spec, "server_error"));
    } catch (const std::exception& e) {
        qCWarning(lcBackend).noquote() << "request failed and was rolled back:" << e.what();
        return finish(failure(spec, "server_error"));
    } catch (...) {
        qCWarning(lcBackend).noquote() << "request failed and was rolled back";
        return finish(failure(spec, "server_error"));
    }
}
