#pragma once
// The operators' console functions ("admin_ads", "admin_templates", …) share
// one request frame and one way of reading replies: the body starts with the
// action and the caller's identity, and every failure comes back as
// {"success": false, "message": …} so callers read one shape.
#include <QCoroTask>
#include <QString>
#include <chrono>
#include <optional>

#include "core/json.h"

namespace ConsoleCall {

// {"action", "org_code", "device_code", "session_token" (only when held)}.
ordered_json body(const char* action, const QString& deviceCode, const QString& orgCode,
                  const std::optional<QString>& sessionToken);

// What one exchange gave: the reply object, and whether it is the backend's
// own answer (false: the client made it up because the request failed or the
// reply could not be read).
struct Answer {
    ordered_json reply;
    bool fromBackend = false;
};

// POSTs `body` to the backend function; the reply object, or a failure object
// ("no_internet", the transport error's text, a non-JSON or non-object reply).
QCoro::Task<ordered_json> post(QString function, ordered_json body, std::chrono::milliseconds limit);
// The same exchange, telling a backend's reply from a failure made here.
QCoro::Task<Answer> exchange(QString function, ordered_json body, std::chrono::milliseconds limit);

ordered_json failure(const QString& message);

// True only when "success" is exactly true.
bool succeeded(const ordered_json& reply);

} // namespace ConsoleCall
