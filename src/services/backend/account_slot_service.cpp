/*
 * Builds one JSON request per slot action and posts it to the account_auth function. call records
 * the slot id it used, claim reads the busy status, and release ignores the answer. The slot id
 * comes from preferences and is created and stored on first need, so every request from one
 * installation carries the same id. A failed request, a status other than 200 or a body that is
 * not an object makes call yield null, which claim treats as granted.
 */
#include "services/backend/account_slot_service.h"

#include <QUrl>
#include <QUuid>

#include "config/backend_config.h"
#include "core/http_client.h"
#include "core/preferences.h"
#include "services/backend/smart_account_service.h"

QString AccountSlotService::slotId()
{
    Preferences& prefs = Preferences::instance();
    const std::optional<QString> stored = prefs.getString(kSlotIdKey);
    if (stored && !stored->isEmpty())
        return *stored;
    // The id is created only when none, or an empty one, is stored, and it is stored before it is
    // returned so the next call gets the same id.
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    prefs.setString(kSlotIdKey, id);
    return id;
}

QCoro::Task<std::optional<ordered_json>> AccountSlotService::call(const char* action, QString identifier,
                                                                  SlotCredential credential, bool takeover)
{
    const QString id = slotId();
    // This is set before the request, so lastSlotId reflects the attempt even when the request
    // fails.
    s_lastSlotId = id;
    ordered_json body = ordered_json::object();
    body["action"] = action;
    body["identifier"] = json::toStd(identifier);
    body["device_code"] = json::toStd(credential.deviceCode);
    // An empty token is left out rather than sent as "".
    if (credential.sessionToken && !credential.sessionToken->isEmpty())
        body["session_token"] = json::toStd(*credential.sessionToken);
    body["slot_id"] = json::toStd(id);
    body["slot_name"] = json::toStd(kSlotName);
    body["takeover"] = takeover;

    const QUrl url(BackendConfig::current().functionUrl(QStringLiteral("account_auth")));
    QCoro::Task<HttpResponse> posting =
        HttpClient::post(url, SmartAccountService::headers(), json::dump(body), timeLimit);
    const HttpResponse response = co_await std::move(posting);
    if (!response.hasReply() || response.status != 200)
        co_return std::nullopt;
    std::optional<ordered_json> reply = json::parse(response.body);
    if (!reply || !reply->is_object())
        co_return std::nullopt;
    co_return std::move(*reply);
}

QCoro::Task<AccountSlotResult> AccountSlotService::claim(QString identifier, SlotCredential credential, bool takeover)
{
    QCoro::Task<std::optional<ordered_json>> calling =
        call("claim_slot", std::move(identifier), std::move(credential), takeover);
    const std::optional<ordered_json> answer = co_await std::move(calling);
    // Only an explicit "slot_busy" status reports busy; any other status, a missing status or no
    // answer at all gives ok.
    if (answer && json::optString(*answer, "status") == QStringLiteral("slot_busy")) {
        s_lastHolderName = json::string(*answer, "other_name");
        co_return AccountSlotResult::busy;
    }
    co_return AccountSlotResult::ok;
}

QCoro::Task<void> AccountSlotService::release(QString identifier, SlotCredential credential)
{
    QCoro::Task<std::optional<ordered_json>> calling =
        call("release_slot", std::move(identifier), std::move(credential), false);
    co_await std::move(calling);
}

void AccountSlotService::resetForTesting()
{
    s_lastSlotId.reset();
    s_lastHolderName.clear();
}
