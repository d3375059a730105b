#pragma once

// What the account, code and member calls share: the start of an
// organisation's request body and the one way a reply is read.
#include <exception>
#include <optional>
#include <utility>

#include "services/backend/smart_account_service.h"

namespace SmartAccountRequest {

// "action", "org_code", "device_code": the start of every code, member and notification request.
inline ordered_json orgBody(const char* action, const QString& orgCode, const QString& deviceCode)
{
    ordered_json body = ordered_json::object();
    body["action"] = action;
    body["org_code"] = json::toStd(orgCode);
    body["device_code"] = json::toStd(deviceCode);
    return body;
}

// Adds "session_token" when there is one.
inline void putSessionToken(ordered_json& body, const std::optional<QString>& sessionToken)
{
    if (sessionToken)
        body["session_token"] = json::toStd(*sessionToken);
}

// Sends the request to the edge function and returns read(reply); when the
// call or the reading raises, returns failed(error) instead.
template <typename T, typename Read, typename Failed>
QCoro::Task<T> callAndReadOr(QString function, ordered_json body, SmartAccountService::Limit timeout, Read read,
                             Failed failed)
{
    try {
        QCoro::Task<ordered_json> calling = SmartAccountService::call(std::move(function), std::move(body), timeout);
        const ordered_json reply = co_await std::move(calling);
        co_return read(reply);
    } catch (const std::exception& e) {
        co_return failed(e);
    }
}

// As callAndReadOr, with one value for any raised error.
template <typename T, typename Read>
QCoro::Task<T> callAndRead(QString function, ordered_json body, SmartAccountService::Limit timeout, Read read,
                           T fallback)
{
    const auto failed = [fallback](const std::exception&) { return fallback; };
    return callAndReadOr<T>(std::move(function), std::move(body), timeout, std::move(read), failed);
}

} // namespace SmartAccountRequest
