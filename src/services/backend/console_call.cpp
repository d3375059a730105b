/*
 * Builds console request bodies and turns each POST to a backend function into one JSON object:
 * either the backend's own object or a {success: false, message} object made here. exchange
 * performs the request and reads the reply, and post drops the flag that tells those two cases
 * apart. succeeded checks the single shape that both kinds produce.
 */
#include "services/backend/console_call.h"

#include <QUrl>

#include "config/backend_config.h"
#include "core/http_client.h"
#include "core/network_errors.h"
#include "services/backend/smart_account_service.h"

namespace ConsoleCall {

ordered_json body(const char* action, const QString& deviceCode, const QString& orgCode,
                  const std::optional<QString>& sessionToken)
{
    ordered_json out = ordered_json::object();
    out["action"] = action;
    out["org_code"] = json::toStd(orgCode);
    out["device_code"] = json::toStd(deviceCode);
    // An empty token is left out, so it never reaches the backend as "".
    if (sessionToken && !sessionToken->isEmpty())
        out["session_token"] = json::toStd(*sessionToken);
    return out;
}

QCoro::Task<ordered_json> post(QString function, ordered_json body, std::chrono::milliseconds limit)
{
    QCoro::Task<Answer> call = exchange(std::move(function), std::move(body), limit);
    Answer answer = co_await std::move(call);
    co_return std::move(answer.reply);
}

QCoro::Task<Answer> exchange(QString function, ordered_json body, std::chrono::milliseconds limit)
{
    const QUrl url(BackendConfig::current().functionUrl(function));
    QCoro::Task<HttpResponse> posting = HttpClient::post(url, SmartAccountService::headers(), json::dump(body), limit);
    const HttpResponse response = co_await std::move(posting);
    if (!response.hasReply()) {
        if (response.isNoInternet())
            co_return Answer{failure(QStringLiteral("no_internet")), false};
        co_return Answer{failure(BackendError::fromResponse(response).text()), false};
    }
    std::optional<ordered_json> reply = json::parse(response.body);
    // Example: a received reply of HTTP 502 that is not JSON gives the message "FormatException:
    // reply of HTTP 502 is not JSON".
    if (!reply)
        co_return Answer{failure(QStringLiteral("FormatException: reply of HTTP %1 is not JSON").arg(response.status)),
                         false};
    if (!reply->is_object())
        co_return Answer{failure(QStringLiteral("unexpected_response")), false};
    // The status is never checked, so a JSON object received under any status counts as the
    // backend's answer, and a refusal's own success and message reach the caller.
    co_return Answer{std::move(*reply), true};
}

ordered_json failure(const QString& message)
{
    ordered_json out = ordered_json::object();
    out["success"] = false;
    out["message"] = json::toStd(message);
    return out;
}

bool succeeded(const ordered_json& reply)
{
    const auto it = reply.find("success");
    // A string "true" or the number 1 is not success; only a JSON boolean true is.
    return it != reply.end() && it->is_boolean() && it->get<bool>();
}

} // namespace ConsoleCall
