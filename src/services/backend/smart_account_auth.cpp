/*
 * Sends the account and session requests to the backend's account function, and checkMemberStatus
 * to its members function. Each public method builds an ordered JSON body with accountBody, which
 * puts the action first. It then hands the body to a shared caller that posts it and maps the
 * reply into a result type. Three local wrappers fix the time limit and the error mapping:
 * authCall for sign-in style results, messageCall for success-and-message replies, and
 * stepSuccessCall for replies that report step "success". Error texts become codes such as
 * "no_internet" or "network_error" through failureCode and errorText. checkAdminSession and
 * checkMemberStatus also close the local pro gate when the backend says it is closed.
 */
#include "services/backend/smart_account_service.h"

#include <exception>
#include <initializer_list>
#include <optional>
#include <utility>

#include "core/network_errors.h"
#include "models/record_fields.h"
#include "services/backend/pro_gate_service.h"
#include "services/backend/smart_account_request.h"

namespace {

using SmartAccountRequest::callAndRead;
using SmartAccountRequest::callAndReadOr;

// The backend function name shared by every request here except checkMemberStatus, which posts to
// "members".
const QString kAccountAuth = QStringLiteral("account_auth");

// The body's text values in the order they are sent; an absent optional value
// leaves its key out.
using BodyFields = std::initializer_list<std::pair<const char*, std::optional<QString>>>;

// A request body: "action" first (none for the owner sign-in), then the fields.
ordered_json accountBody(const char* action, BodyFields fields)
{
    // ordered_json keeps insertion order, so the body goes out as the action followed by the
    // fields in list order. For example, accountBody("sign_out", {{"identifier", "A"},
    // {"session_token", nullopt}}) gives {"action":"sign_out","identifier":"A"}.
    ordered_json body = ordered_json::object();
    // Only the owner sign-in passes a null action, through credentialsBody.
    if (action)
        body["action"] = action;
    for (const auto& [key, value] : fields)
        if (value)
            body[key] = json::toStd(*value);
    return body;
}

MessageResult messageReply(const ordered_json& reply)
{
    // The message and the success flag are read independently, so a reply can carry a message with
    // either outcome.
    return {RecordFields::optText(reply, "message"), RecordFields::flag(reply, "success")};
}

// Sends the request and reads an AuthResult; a raised error becomes step
// "error" with "no_internet" or the error's text.
QCoro::Task<AuthResult> authCall(ordered_json body)
{
    const auto read = [](const ordered_json& reply) { return AuthResult::fromJson(reply); };
    const auto failed = [](const std::exception& e) {
        // A failed connection gives "no_internet"; any other error keeps its own text as the
        // failure code.
        return AuthResult::failure(SmartAccountService::failureCode(e, SmartAccountService::errorText(e)));
    };
    // Sign-in style calls get 15 seconds.
    return callAndReadOr<AuthResult>(kAccountAuth, std::move(body), SmartAccountService::Seconds(15), read, failed);
}

// Sends the request and reads "success" and "message"; a raised error gives
// `offline` for a failed connection and "network_error" otherwise.
QCoro::Task<MessageResult> messageCall(ordered_json body, QString offline)
{
    // offline is captured by value because the lambda is used after this function has returned its
    // task.
    const auto failed = [offline](const std::exception& e) {
        return MessageResult{isNoInternetError(e) ? offline : QStringLiteral("network_error"), false};
    };
    return callAndReadOr<MessageResult>(kAccountAuth, std::move(body), SmartAccountService::Seconds(15), messageReply,
                                        failed);
}

// Success requires the reply's "step" to be exactly "success"; a missing step or any other text
// gives false, as does the fallback when no reply is read. The limit is 10 seconds.
QCoro::Task<bool> stepSuccessCall(ordered_json body)
{
    const auto read = [](const ordered_json& reply) {
        return RecordFields::optText(reply, "step") == QStringLiteral("success");
    };
    return callAndRead<bool>(kAccountAuth, std::move(body), SmartAccountService::Seconds(10), read, false);
}

// The owner's credentials for signing in or registering: organisation, device and password.
ordered_json credentialsBody(const char* action, const QString& deviceCode, const QString& deviceName,
                             const QString& identifier, const QString& password)
{
    // The keys go out as identifier, device_code, device_name, then password.
    return accountBody(
        action,
        {{"identifier", identifier}, {"device_code", deviceCode}, {"device_name", deviceName}, {"password", password}});
}

// An e-mail one-time-code step of the account settings: the address, then `key`
// (the language of the mail or the code), the owner's token when there is one.
// These two have no separate code for a failed connection.
QCoro::Task<MessageResult> emailOtpCall(const char* action, const QString& deviceCode, const QString& email,
                                        const QString& identifier, const char* key, const QString& value,
                                        const std::optional<QString>& sessionToken)
{
    // `key` sits between the address and the token. With key "lang" this gives identifier,
    // device_code, email, lang, session_token, and the token is dropped when it is nullopt.
    ordered_json body = accountBody(action,
                                    {{"identifier", identifier},
                                     {"device_code", deviceCode},
                                     {"email", email},
                                     {key, value},
                                     {"session_token", sessionToken}});
    return messageCall(std::move(body), QStringLiteral("network_error"));
}

// Sets one of the organisation's contact values (`key`) with the owner's token when there is one.
QCoro::Task<bool> updateOrgValue(const char* action, const char* key, const QString& deviceCode,
                                 const QString& identifier, const QString& value,
                                 const std::optional<QString>& sessionToken)
{
    // The contact value goes under `key`. For example, updateOrgPhone passes "update_phone" and
    // "phone".
    ordered_json body = accountBody(
        action,
        {{"identifier", identifier}, {"device_code", deviceCode}, {key, value}, {"session_token", sessionToken}});
    return stepSuccessCall(std::move(body));
}

} // namespace

QString SmartAccountService::errorText(const std::exception& error)
{
    // A BackendError supplies its own text; any other exception falls back to what(), read as
    // UTF-8.
    if (const auto* backend = dynamic_cast<const BackendError*>(&error))
        return backend->text();
    return QString::fromUtf8(error.what());
}

QString SmartAccountService::failureCode(const std::exception& error, const QString& other)
{
    // `other` is returned unchanged unless the error is recognised as a lost connection.
    return isNoInternetError(error) ? QStringLiteral("no_internet") : other;
}

QCoro::Task<AuthResult> SmartAccountService::auth(QString deviceCode, QString deviceName, QString identifier,
                                                  QString password, AuthOrigin origin)
{
    // The gate is checked before any request is sent, so a closed gate costs no network round
    // trip. It applies only to sign-ins from the owner dialog.
    if (origin == AuthOrigin::ownerDialog && !ProGateService::isOpen())
        co_return AuthResult::failure(QStringLiteral("pro_closed"));
    ordered_json body = credentialsBody(nullptr, deviceCode, deviceName, identifier, password);
    // Added after the credentials, so admin_only is the last key of the body.
    body["admin_only"] = true;
    QCoro::Task<AuthResult> calling = authCall(std::move(body));
    co_return co_await std::move(calling);
}

QCoro::Task<SessionCheck> SmartAccountService::verifyAdminSession(QString identifier, QString sessionToken,
                                                                  bool developerSession)
{
    QCoro::Task<SessionVerdict> checking =
        checkAdminSession(std::move(identifier), std::move(sessionToken), developerSession);
    // Keeps only the verdict and drops the reason that checkAdminSession reports.
    co_return (co_await std::move(checking)).check;
}

QCoro::Task<SessionVerdict> SmartAccountService::checkAdminSession(QString identifier, QString sessionToken,
                                                                   bool developerSession)
{
    const QString closed = QStringLiteral("pro_closed");
    // A developer session skips the local gate check and always asks the backend.
    if (!developerSession && !ProGateService::isOpen())
        co_return SessionVerdict{SessionCheck::invalid, closed};
    ordered_json body = accountBody("verify_session",
                                    {{"identifier", identifier},
                                     {"device_code", QStringLiteral("session_check")},
                                     {"session_token", sessionToken}});
    const auto read = [closed](const ordered_json& reply) {
        // Checked before "valid", so a reply with message "pro_closed" is invalid and closes the
        // local gate even if it also sets valid.
        if (json::optString(reply, "message") == closed) {
            ProGateService::setLocal(false);
            return SessionVerdict{SessionCheck::invalid, closed};
        }
        if (RecordFields::flag(reply, "valid"))
            return SessionVerdict{SessionCheck::valid, {}};
        // A rejection without a "reason" gives an empty reason.
        return SessionVerdict{SessionCheck::invalid, json::optString(reply, "reason").value_or(QString())};
    };
    QCoro::Task<SessionVerdict> calling = callAndRead<SessionVerdict>(kAccountAuth, std::move(body), Seconds(8), read,
                                                                      SessionVerdict{SessionCheck::noAnswer, {}});
    co_return co_await std::move(calling);
}

QCoro::Task<bool> SmartAccountService::signOut(QString identifier, QString deviceCode, QString sessionToken)
{
    ordered_json body = accountBody(
        "sign_out", {{"identifier", identifier}, {"device_code", deviceCode}, {"session_token", sessionToken}});
    const auto read = [](const ordered_json& reply) { return RecordFields::flag(reply, "success"); };
    QCoro::Task<bool> calling = callAndRead<bool>(kAccountAuth, std::move(body), Seconds(8), read, false);
    co_return co_await std::move(calling);
}

QCoro::Task<std::optional<ordered_json>> SmartAccountService::checkMemberStatus(QString deviceCode, QString orgCode,
                                                                                std::optional<QString> slotId)
{
    ordered_json body =
        accountBody("check_status", {{"org_code", orgCode}, {"device_code", deviceCode}, {"slot_id", slotId}});
    // The result takes one of five shapes. It is {"pro_closed":true} with the local gate closed,
    // or an empty object when success is not set. It is {"deleted":true} when a successful reply
    // has no member, or else the member object with slot_kicked added. nullopt is the fallback
    // when no reply is read.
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
    // The same credentials as auth under action "create_org", with no admin_only key and no pro
    // gate check.
    QCoro::Task<AuthResult> calling =
        authCall(credentialsBody("create_org", deviceCode, deviceName, identifier, password));
    co_return co_await std::move(calling);
}

QCoro::Task<AuthResult> SmartAccountService::checkDeviceAccounts(QString deviceCode)
{
    ordered_json body = accountBody("check_device_accounts", {{"device_code", deviceCode}});
    QCoro::Task<AuthResult> calling = authCall(std::move(body));
    co_return co_await std::move(calling);
}

QCoro::Task<TokenResult> SmartAccountService::createRecoveryRequest(QString deviceCode, QString email, QString lang,
                                                                    QString identifier)
{
    ordered_json body =
        accountBody("create_recovery_request",
                    {{"identifier", identifier}, {"email", email}, {"device_code", deviceCode}, {"lang", lang}});
    // The token is optional and present only when the reply carries one.
    const auto read = [](const ordered_json& reply) {
        const MessageResult r = messageReply(reply);
        return TokenResult{r.message, r.success, RecordFields::optText(reply, "token")};
    };
    const auto failed = [](const std::exception& e) {
        // A failed connection gives "no_internet"; every other error gives "network_error", with
        // success false and no token.
        return TokenResult{failureCode(e, QStringLiteral("network_error")), false, std::nullopt};
    };
    QCoro::Task<TokenResult> calling =
        callAndReadOr<TokenResult>(kAccountAuth, std::move(body), Seconds(15), read, failed);
    co_return co_await std::move(calling);
}

QCoro::Task<MessageResult> SmartAccountService::sendPasswordResetOtp(std::optional<QString> deviceCode, QString email,
                                                                     QString lang)
{
    ordered_json body =
        accountBody("forgot_password_send_otp", {{"email", email}, {"lang", lang}, {"device_code", deviceCode}});
    QCoro::Task<MessageResult> calling = messageCall(std::move(body), QStringLiteral("no_internet"));
    co_return co_await std::move(calling);
}

QCoro::Task<MessageResult> SmartAccountService::verifyResetOtp(std::optional<QString> deviceCode, QString email,
                                                               QString orgCode, QString otp)
{
    ordered_json body = accountBody(
        "reset_password_verify", {{"email", email}, {"org_code", orgCode}, {"otp", otp}, {"device_code", deviceCode}});
    QCoro::Task<MessageResult> calling = messageCall(std::move(body), QStringLiteral("no_internet"));
    co_return co_await std::move(calling);
}

QCoro::Task<MessageResult> SmartAccountService::resetPassword(std::optional<QString> deviceCode, QString email,
                                                              QString newPassword, QString orgCode, QString otp)
{
    ordered_json body = accountBody("reset_password",
                                    {{"email", email},
                                     {"device_code", deviceCode},
                                     {"otp", otp},
                                     {"org_code", orgCode},
                                     {"new_password", newPassword}});
    QCoro::Task<MessageResult> calling = messageCall(std::move(body), QStringLiteral("no_internet"));
    co_return co_await std::move(calling);
}

QCoro::Task<MessageResult> SmartAccountService::requestEmailOtp(QString deviceCode, QString email, QString lang,
                                                                QString identifier, std::optional<QString> sessionToken)
{
    QCoro::Task<MessageResult> calling =
        emailOtpCall("request_email_otp", deviceCode, email, identifier, "lang", lang, sessionToken);
    co_return co_await std::move(calling);
}

QCoro::Task<MessageResult> SmartAccountService::verifyEmailOtp(QString deviceCode, QString email, QString identifier,
                                                               QString otp, std::optional<QString> sessionToken)
{
    QCoro::Task<MessageResult> calling =
        emailOtpCall("verify_email_otp", deviceCode, email, identifier, "otp", otp, sessionToken);
    co_return co_await std::move(calling);
}

QCoro::Task<std::optional<QString>> SmartAccountService::changePassword(QString currentPassword, QString deviceCode,
                                                                        QString newPassword, QString identifier,
                                                                        std::optional<QString> sessionToken)
{
    ordered_json body = accountBody("change_password",
                                    {{"identifier", identifier},
                                     {"device_code", deviceCode},
                                     {"current_password", currentPassword},
                                     {"new_password", newPassword},
                                     {"session_token", sessionToken}});
    // The result is inverted: nullopt means the password was changed, and a text is the failure
    // code. The text is the reply's message, or "network_error" when there is none or no reply at
    // all. The limit is 12 seconds.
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
    QCoro::Task<bool> calling = updateOrgValue("update_phone", "phone", deviceCode, identifier, phone, sessionToken);
    co_return co_await std::move(calling);
}

QCoro::Task<bool> SmartAccountService::updateOrgEmail(QString deviceCode, QString email, QString identifier,
                                                      std::optional<QString> sessionToken)
{
    QCoro::Task<EmailSaveResult> saving = saveOrgEmail(deviceCode, email, identifier, sessionToken);
    const EmailSaveResult result = co_await std::move(saving);
    // Only the success flag is kept; the message and recovery address from saveOrgEmail are
    // dropped.
    co_return result.success;
}

QCoro::Task<EmailSaveResult> SmartAccountService::saveOrgEmail(QString deviceCode, QString email, QString identifier,
                                                               std::optional<QString> sessionToken)
{
    ordered_json body = accountBody("update_email", {{"identifier", identifier},
                                                     {"device_code", deviceCode},
                                                     {"email", email},
                                                     {"session_token", sessionToken}});
    const auto read = [](const ordered_json& reply) {
        EmailSaveResult result;
        result.success = RecordFields::optText(reply, "step") == QStringLiteral("success");
        // The message and recovery address are filled only on failure, so a successful result
        // carries neither. A failure without a message reads as "network_error".
        if (!result.success) {
            result.message = RecordFields::optText(reply, "message").value_or(QStringLiteral("network_error"));
            result.recoveryEmail = RecordFields::optText(reply, "recovery_email");
        }
        return result;
    };
    QCoro::Task<EmailSaveResult> calling =
        callAndRead<EmailSaveResult>(kAccountAuth, std::move(body), SmartAccountService::Seconds(10), read,
                                     EmailSaveResult{false, QStringLiteral("network_error"), std::nullopt});
    co_return co_await std::move(calling);
}
