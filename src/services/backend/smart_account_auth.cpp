#include "services/backend/smart_account_service.h"

#include <exception>

#include "core/network_errors.h"
#include "models/record_fields.h"
#include "services/backend/pro_gate_service.h"
#include "services/backend/smart_account_request.h"

namespace {

using SmartAccountRequest::callAndRead;
using SmartAccountRequest::callAndReadOr;

const QString kAccountAuth = QStringLiteral("account_auth");

// A request body that starts with "action" (none for the owner sign-in).
ordered_json accountBody(const char* action)
{
    ordered_json body = ordered_json::object();
    if (action)
        body["action"] = action;
    return body;
}

void putText(ordered_json& body, const char* key, const QString& value) { body[key] = json::toStd(value); }

// Adds the key only when a value is given.
void putIfGiven(ordered_json& body, const char* key, const std::optional<QString>& value)
{
    if (value)
        body[key] = json::toStd(*value);
}

MessageResult messageReply(const ordered_json& reply)
{
    return {RecordFields::optText(reply, "message"), RecordFields::flag(reply, "success")};
}

// Sends the request and reads an AuthResult; a raised error becomes step
// "error" with "no_internet" or the error's text.
QCoro::Task<AuthResult> authCall(ordered_json body)
{
    const auto read = [](const ordered_json& reply) { return AuthResult::fromJson(reply); };
    const auto failed = [](const std::exception& e) {
        return AuthResult::failure(SmartAccountService::failureCode(e, SmartAccountService::errorText(e)));
    };
    return callAndReadOr<AuthResult>(kAccountAuth, std::move(body), SmartAccountService::Seconds(15), read, failed);
}

// Sends the request and reads "success" and "message"; a raised error gives
// `offline` for a failed connection and "network_error" otherwise.
QCoro::Task<MessageResult> messageCall(ordered_json body, QString offline)
{
    const auto failed = [offline](const std::exception& e) {
        return MessageResult{isNoInternetError(e) ? offline : QStringLiteral("network_error"), false};
    };
    return callAndReadOr<MessageResult>(kAccountAuth, std::move(body), SmartAccountService::Seconds(15), messageReply,
                                        failed);
}

QCoro::Task<bool> stepSuccessCall(ordered_json body)
{
    const auto read = [](const ordered_json& reply) {
        return RecordFields::optText(reply, "step") == QStringLiteral("success");
    };
    return callAndRead<bool>(kAccountAuth, std::move(body), SmartAccountService::Seconds(10), read, false);
}

} // namespace

QString SmartAccountService::errorText(const std::exception& error)
{
    if (const auto* backend = dynamic_cast<const BackendError*>(&error))
        return backend->text();
    return QString::fromUtf8(error.what());
}

QString SmartAccountService::failureCode(const std::exception& error, const QString& other)
{
    return isNoInternetError(error) ? QStringLiteral("no_internet") : other;
}

QCoro::Task<AuthResult> SmartAccountService::auth(QString deviceCode, QString deviceName, QString identifier,
                                                  QString password, AuthOrigin origin)
{
    if (origin == AuthOrigin::ownerDialog && !ProGateService::isOpen())
        co_return AuthResult::failure(QStringLiteral("pro_closed"));
    ordered_json body = accountBody(nullptr);
    putText(body, "identifier", identifier);
    putText(body, "device_code", deviceCode);
    putText(body, "device_name", deviceName);
    putText(body, "password", password);
    body["admin_only"] = true;
    QCoro::Task<AuthResult> calling = authCall(std::move(body));
    co_return co_await std::move(calling);
}

QCoro::Task<SessionCheck> SmartAccountService::verifyAdminSession(QString identifier, QString sessionToken,
                                                                  bool developerSession)
{
    if (!developerSession && !ProGateService::isOpen())
        co_return SessionCheck::invalid;
    ordered_json body = accountBody("verify_session");
    putText(body, "identifier", identifier);
    body["device_code"] = "session_check";
    putText(body, "session_token", sessionToken);
    const auto read = [](const ordered_json& reply) {
        if (json::optString(reply, "message") == QStringLiteral("pro_closed")) {
            ProGateService::setLocal(false);
            return SessionCheck::invalid;
        }
        return RecordFields::flag(reply, "valid") ? SessionCheck::valid : SessionCheck::invalid;
    };
    QCoro::Task<SessionCheck> calling =
        callAndRead<SessionCheck>(kAccountAuth, std::move(body), Seconds(8), read, SessionCheck::noAnswer);
    co_return co_await std::move(calling);
}

QCoro::Task<std::optional<ordered_json>> SmartAccountService::checkMemberStatus(QString deviceCode, QString orgCode,
                                                                                std::optional<QString> slotId)
{
    ordered_json body = accountBody("check_status");
    putText(body, "org_code", orgCode);
    putText(body, "device_code", deviceCode);
    putIfGiven(body, "slot_id", slotId);
    const auto read = [](const ordered_json& reply) -> std::optional<ordered_json> {
        if (RecordFields::flag(reply, "pro_closed")) {
            ProGateService::setLocal(false);
            return ordered_json{{"pro_closed", true}};
        }
        if (!RecordFields::flag(reply, "success"))
            return ordered_json::object();
        std::optional<ordered_json> member = RecordFields::optObject(reply, "member");
        if (!member)
            return ordered_json{{"deleted", true}};
        (*member)["slot_kicked"] = RecordFields::flag(reply, "slot_kicked");
        return member;
    };
    QCoro::Task<std::optional<ordered_json>> calling = callAndRead<std::optional<ordered_json>>(
        QStringLiteral("members"), std::move(body), Seconds(10), read, std::nullopt);
    co_return co_await std::move(calling);
}

QCoro::Task<AuthResult> SmartAccountService::createOrg(QString deviceCode, QString deviceName, QString identifier,
                                                       QString password)
{
    ordered_json body = accountBody("create_org");
    putText(body, "identifier", identifier);
    putText(body, "device_code", deviceCode);
    putText(body, "device_name", deviceName);
    putText(body, "password", password);
    QCoro::Task<AuthResult> calling = authCall(std::move(body));
    co_return co_await std::move(calling);
}

QCoro::Task<AuthResult> SmartAccountService::checkDeviceAccounts(QString deviceCode)
{
    ordered_json body = accountBody("check_device_accounts");
    putText(body, "device_code", deviceCode);
    QCoro::Task<AuthResult> calling = authCall(std::move(body));
    co_return co_await std::move(calling);
}

QCoro::Task<TokenResult> SmartAccountService::createRecoveryRequest(QString deviceCode, QString email, QString lang,
                                                                    QString identifier)
{
    ordered_json body = accountBody("create_recovery_request");
    putText(body, "identifier", identifier);
    putText(body, "email", email);
    putText(body, "device_code", deviceCode);
    putText(body, "lang", lang);
    const auto read = [](const ordered_json& reply) {
        const MessageResult r = messageReply(reply);
        return TokenResult{r.message, r.success, RecordFields::optText(reply, "token")};
    };
    const auto failed = [](const std::exception& e) {
        return TokenResult{failureCode(e, QStringLiteral("network_error")), false, std::nullopt};
    };
    QCoro::Task<TokenResult> calling =
        callAndReadOr<TokenResult>(kAccountAuth, std::move(body), Seconds(15), read, failed);
    co_return co_await std::move(calling);
}

QCoro::Task<MessageResult> SmartAccountService::sendPasswordResetOtp(std::optional<QString> deviceCode, QString email,
                                                                     QString lang)
{
    ordered_json body = accountBody("forgot_password_send_otp");
    putText(body, "email", email);
    putText(body, "lang", lang);
    putIfGiven(body, "device_code", deviceCode);
    QCoro::Task<MessageResult> calling = messageCall(std::move(body), QStringLiteral("no_internet"));
    co_return co_await std::move(calling);
}

QCoro::Task<MessageResult> SmartAccountService::verifyResetOtp(std::optional<QString> deviceCode, QString email,
                                                               QString orgCode, QString otp)
{
    ordered_json body = accountBody("reset_password_verify");
    putText(body, "email", email);
    putText(body, "org_code", orgCode);
    putText(body, "otp", otp);
    putIfGiven(body, "device_code", deviceCode);
    QCoro::Task<MessageResult> calling = messageCall(std::move(body), QStringLiteral("no_internet"));
    co_return co_await std::move(calling);
}

QCoro::Task<MessageResult> SmartAccountService::resetPassword(std::optional<QString> deviceCode, QString email,
                                                              QString newPassword, QString orgCode, QString otp)
{
    ordered_json body = accountBody("reset_password");
    putText(body, "email", email);
    putIfGiven(body, "device_code", deviceCode);
    putText(body, "otp", otp);
    putText(body, "org_code", orgCode);
    putText(body, "new_password", newPassword);
    QCoro::Task<MessageResult> calling = messageCall(std::move(body), QStringLiteral("no_internet"));
    co_return co_await std::move(calling);
}

QCoro::Task<MessageResult> SmartAccountService::requestEmailOtp(QString deviceCode, QString email, QString lang,
                                                                QString identifier, std::optional<QString> sessionToken)
{
    ordered_json body = accountBody("request_email_otp");
    putText(body, "identifier", identifier);
    putText(body, "device_code", deviceCode);
    putText(body, "email", email);
    putText(body, "lang", lang);
    putIfGiven(body, "session_token", sessionToken);
    // These two have no separate code for a failed connection.
    QCoro::Task<MessageResult> calling = messageCall(std::move(body), QStringLiteral("network_error"));
    co_return co_await std::move(calling);
}

QCoro::Task<MessageResult> SmartAccountService::verifyEmailOtp(QString deviceCode, QString email, QString identifier,
                                                               QString otp, std::optional<QString> sessionToken)
{
    ordered_json body = accountBody("verify_email_otp");
    putText(body, "identifier", identifier);
    putText(body, "device_code", deviceCode);
    putText(body, "email", email);
    putText(body, "otp", otp);
    putIfGiven(body, "session_token", sessionToken);
    QCoro::Task<MessageResult> calling = messageCall(std::move(body), QStringLiteral("network_error"));
    co_return co_await std::move(calling);
}

QCoro::Task<std::optional<QString>> SmartAccountService::changePassword(QString currentPassword, QString deviceCode,
                                                                        QString newPassword, QString identifier,
                                                                        std::optional<QString> sessionToken)
{
    ordered_json body = accountBody("change_password");
    putText(body, "identifier", identifier);
    putText(body, "device_code", deviceCode);
    putText(body, "current_password", currentPassword);
    putText(body, "new_password", newPassword);
    putIfGiven(body, "session_token", sessionToken);
    const auto read = [](const ordered_json& reply) -> std::optional<QString> {
        if (RecordFields::flag(reply, "success"))
            return std::nullopt;
        return RecordFields::optText(reply, "message").value_or(QStringLiteral("network_error"));
    };
    QCoro::Task<std::optional<QString>> calling = callAndRead<std::optional<QString>>(
        kAccountAuth, std::move(body), Seconds(12), read, QStringLiteral("network_error"));
    co_return co_await std::move(calling);
}

QCoro::Task<bool> SmartAccountService::updateOrgPhone(QString deviceCode, QString identifier, QString phone,
                                                      std::optional<QString> sessionToken)
{
    ordered_json body = accountBody("update_phone");
    putText(body, "identifier", identifier);
    putText(body, "device_code", deviceCode);
    putText(body, "phone", phone);
    putIfGiven(body, "session_token", sessionToken);
    QCoro::Task<bool> calling = stepSuccessCall(std::move(body));
    co_return co_await std::move(calling);
}

QCoro::Task<bool> SmartAccountService::updateOrgEmail(QString deviceCode, QString email, QString identifier,
                                                      std::optional<QString> sessionToken)
{
    ordered_json body = accountBody("update_email");
    putText(body, "identifier", identifier);
    putText(body, "device_code", deviceCode);
    putText(body, "email", email);
    putIfGiven(body, "session_token", sessionToken);
    QCoro::Task<bool> calling = stepSuccessCall(std::move(body));
    co_return co_await std::move(calling);
}
