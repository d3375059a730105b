/*
 * Posts a JSON body to a named backend function and returns the reply, provided it is a JSON
 * object. headers() supplies the configured anonymous key both as apikey and as a Bearer token on
 * every request. call turns a missing reply, a reply that is not an object, and a server-side
 * timeout message into thrown BackendErrors, so callers only see replies they can read.
 */
#include "services/backend/smart_account_service.h"

#include <QUrl>

#include "config/backend_config.h"
#include "core/json.h"
#include "core/network_errors.h"
#include "models/record_fields.h"

HttpHeaders SmartAccountService::headers()
{
    const QByteArray key = BackendConfig::current().anonKey.toUtf8();
    return {
        {QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")},
        {QByteArrayLiteral("apikey"), key},
        {QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + key},
    };
}

QCoro::Task<ordered_json> SmartAccountService::call(QString name, ordered_json body, Limit timeout)
{
    const QUrl url(BackendConfig::current().functionUrl(name));
    QCoro::Task<HttpResponse> posting = HttpClient::post(url, headers(), json::dump(body), timeout);
    const HttpResponse response = co_await std::move(posting);
    // No reply at all, such as a failed connection or a timeout, throws before any parsing.
    if (!response.hasReply())
        throw BackendError::fromResponse(response);

    // Any HTTP status goes on to parsing; the status only appears in the error text.
    ordered_json reply = readReply(response.status, response.body);
    // The server ended a request whose body came too slowly: the call timed
    // out, as it does by its own time limit.
    if (json::optString(reply, "message") == QStringLiteral("timeout") && !RecordFields::flag(reply, "success"))
        throw BackendError(BackendError::Kind::TimedOut, QStringLiteral("the server timed out the request"));
    co_return reply;
}

ordered_json SmartAccountService::readReply(int status, const QByteArray& body)
{
    // An unparsable body and a JSON value that is not an object, such as an array, are reported
    // apart. Both are BadReply.
    std::optional<ordered_json> reply = json::parse(body);
    if (!reply)
        throw BackendError(BackendError::Kind::BadReply,
                           QStringLiteral("FormatException: reply of HTTP %1 is not JSON").arg(status));
    if (!reply->is_object())
        throw BackendError(BackendError::Kind::BadReply,
                           QStringLiteral("FormatException: reply of HTTP %1 is not a JSON object").arg(status));
    return std::move(*reply);
}
