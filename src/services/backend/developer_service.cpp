/*
 * Wraps the developer_wallet backend function. Each method builds a ConsoleCall body (action, org
 * and device code, optional session token), adds its own keys and posts it with the class time
 * limit. Optional arguments are written only when set, so an update sends just the fields it
 * carries. List calls read their rows through devReadList into a result holding success, a message
 * and the rows, and the plain list methods keep only the rows. The request-code calls use exchange
 * instead of post, so a failure made locally can be told from a refusal by the backend.
 */
#include "services/backend/developer_service.h"

#include <exception>
#include <utility>

#include "core/log.h"
#include "services/backend/console_call.h"

namespace {

// Every action in this file goes to this one function, and the "action" key selects the operation.
const QString kDevFunction = QStringLiteral("developer_wallet");

// Callers here pass the org code before the device code, and this helper swaps them into
// ConsoleCall::body's order.
ordered_json devEnvelope(const char* action, const QString& orgCode, const QString& deviceCode,
                         const std::optional<QString>& sessionToken)
{
    return ConsoleCall::body(action, deviceCode, orgCode, sessionToken);
}

// The key is written only when the optional holds a value, and an empty string is still sent,
// unlike the session-token rule.
void devPutText(ordered_json& body, const char* key, const std::optional<QString>& value)
{
    if (value)
        body[key] = json::toStd(*value);
}

// Only a set amount is written, so an absent amount sends no key rather than zero.
void devPutInteger(ordered_json& body, const char* key, const std::optional<qint64>& value)
{
    if (value)
        body[key] = *value;
}

// A false flag is sent as false and only an unset flag is left out, so false and unset stay
// distinct in the body.
void devPutFlag(ordered_json& body, const char* key, const std::optional<bool>& value)
{
    if (value)
        body[key] = *value;
}

// Gives empty when the reply has no message or a non-string one; failure objects made by
// ConsoleCall always carry a string message.
QString devMessageOf(const ordered_json& reply)
{
    const auto it = reply.find("message");
    if (it != reply.end() && it->is_string())
        return json::toQString(it->get_ref<const std::string&>());
    return {};
}

// The rows of a successful list reply under `key` (absent: none); a row that
// cannot be read is skipped so one bad row does not hide the others.
template <typename Row>
DeveloperService::ListResult<Row> devReadList(const ordered_json& reply, const char* key, const char* what)
{
    // ok starts false and rows starts empty, so an early return reports a failure with whatever
    // message the reply had.
    DeveloperService::ListResult<Row> out;
    if (!ConsoleCall::succeeded(reply)) {
        out.message = devMessageOf(reply);
        return out;
    }
    out.ok = true;
    const auto it = reply.find(key);
    // A missing or null list is a success with no rows.
    if (it == reply.end() || it->is_null())
        return out;
    // Any other non-array value turns the whole call into a failure with the local message
    // "unexpected_response", even though success was true.
    if (!it->is_array()) {
        out.ok = false;
        out.message = QStringLiteral("unexpected_response");
        qCWarning(lcBackendClient) << "Console:" << key << "is not a list";
        return out;
    }
    for (const ordered_json& row : *it) {
        try {
            // Rows keep the reply's order, and a skipped row is only logged.
            out.rows.append(Row::fromJson(row));
        } catch (const std::exception& e) {
            qCWarning(lcBackendClient) << "Console: skipped" << what << "row:" << e.what();
        }
    }
    return out;
}

} // namespace

const char* DeveloperService::balanceKindName(BalanceKind kind)
{
    // Every kind other than gift is sent as "request".
    return kind == BalanceKind::gift ? "gift" : "request";
}

QCoro::Task<ordered_json> DeveloperService::call(ordered_json request)
{
    // This uses post, so a backend refusal and a local failure look the same here; requestCodeCall
    // uses exchange to tell them apart.
    return ConsoleCall::post(kDevFunction, std::move(request), kTimeLimit);
}

QCoro::Task<QList<DevAccountModel>> DeveloperService::listAccounts(QString orgCode, QString deviceCode,
                                                                   std::optional<QString> sessionToken, QString search)
{
    // Success and message are dropped, so a failed call and an empty result both give an empty
    // list.
    QCoro::Task<AccountsResult> checked = listAccountsChecked(orgCode, deviceCode, sessionToken, search);
    AccountsResult result = co_await std::move(checked);
    co_return std::move(result.rows);
}

QCoro::Task<DeveloperService::AccountsResult> DeveloperService::listAccountsChecked(QString orgCode, QString deviceCode,
                                                                                    std::optional<QString> sessionToken,
                                                                                    QString search)
{
    ordered_json body = devEnvelope("list_accounts", orgCode, deviceCode, sessionToken);
    // An empty search is left out rather than sent as "".
    if (!search.isEmpty())
        body["search"] = json::toStd(search);
    // This is a fixed first page of at most 50 accounts starting at 0, with no paging argument.
    body["limit"] = 50;
    body["offset"] = 0;
    QCoro::Task<ordered_json> posting = call(std::move(body));
    const ordered_json reply = co_await std::move(posting);
    co_return devReadList<DevAccountModel>(reply, "accounts", "an account");
}

QCoro::Task<std::optional<DevAccountDetails>> DeveloperService::getAccountDetails(QString orgCode, QString deviceCode,
                                                                                  std::optional<QString> sessionToken,
                                                                                  QString accountCode)
{
    ordered_json body = devEnvelope("get_account_details", orgCode, deviceCode, sessionToken);
    body["target_account_code"] = json::toStd(accountCode);
    QCoro::Task<ordered_json> posting = call(std::move(body));
    const ordered_json reply = co_await std::move(posting);
    // A refusal, a local failure, a missing account object and an unreadable one all give null, so
    // callers cannot tell them apart.
    if (!ConsoleCall::succeeded(reply))
        co_return std::nullopt;
    const ordered_json* account = json::member(reply, "account");
    if (!account)
        co_return std::nullopt;
    try {
        co_return DevAccountDetails::fromJson(*account);
    } catch (const std::exception& e) {
        qCWarning(lcBackendClient) << "Console: account details unreadable:" << e.what();
        co_return std::nullopt;
    }
}

QCoro::Task<ordered_json> DeveloperService::getMyPermissions(QString orgCode, QString deviceCode,
                                                             std::optional<QString> sessionToken)
{
    // Returns the raw reply object, and reading the permissions is left to the caller.
    return call(devEnvelope("get_my_permissions", orgCode, deviceCode, sessionToken));
}

QCoro::Task<QList<PurchaseRequestModel>> DeveloperService::listRequests(QString orgCode, QString deviceCode,
                                                                        std::optional<QString> sessionToken,
                                                                        QString statusFilter)
{
    // As with listAccounts, a failed call reads as an empty list.
    QCoro::Task<RequestsResult> checked = listRequestsChecked(orgCode, deviceCode, sessionToken, statusFilter);
    RequestsResult result = co_await std::move(checked);
    co_return std::move(result.rows);
}

QCoro::Task<DeveloperService::RequestsResult> DeveloperService::listRequestsChecked(QString orgCode, QString deviceCode,
                                                                                    std::optional<QString> sessionToken,
                                                                                    QString statusFilter)
{
    ordered_json body = devEnvelope("list_requests", orgCode, deviceCode, sessionToken);
    // status_filter is always sent, with an empty filter sent as "", and the page is fixed at 100
    // rows from 0.
    body["status_filter"] = json::toStd(statusFilter);
    body["limit"] = 100;
    body["offset"] = 0;
    QCoro::Task<ordered_json> posting = call(std::move(body));
    const ordered_json reply = co_await std::move(posting);
    co_return devReadList<PurchaseRequestModel>(reply, "requests", "a request");
}

QCoro::Task<ordered_json> DeveloperService::addBalance(QString orgCode, QString deviceCode,
                                                       std::optional<QString> sessionToken, QString accountCode,
                                                       std::optional<qint64> qrAmount, std::optional<qint64> scanAmount,
                                                       std::optional<QString> notes, BalanceKind kind)
{
    ordered_json body = devEnvelope("add_balance", orgCode, deviceCode, sessionToken);
    body["target_account_code"] = json::toStd(accountCode);
    // An unset amount sends no key, while 0 is sent as 0.
    devPutInteger(body, "qr_amount", qrAmount);
    devPutInteger(body, "scan_amount", scanAmount);
    devPutText(body, "notes", notes);
    // balance_kind is always present, unlike the optional amounts and notes.
    body["balance_kind"] = balanceKindName(kind);
    return call(std::move(body));
}

QCoro::Task<ordered_json> DeveloperService::deductBalance(QString orgCode, QString deviceCode,
                                                          std::optional<QString> sessionToken, QString accountCode,
                                                          std::optional<qint64> qrAmount,
                                                          std::optional<qint64> scanAmount,
                                                          std::optional<QString> notes)
{
    // Same body as addBalance, but with no balance_kind key.
    ordered_json body = devEnvelope("deduct_balance", orgCode, deviceCode, sessionToken);
    body["target_account_code"] = json::toStd(accountCode);
    devPutInteger(body, "qr_amount", qrAmount);
    devPutInteger(body, "scan_amount", scanAmount);
    devPutText(body, "notes", notes);
    return call(std::move(body));
}

QCoro::Task<ordered_json> DeveloperService::fulfillRequest(QString orgCode, QString deviceCode,
                                                           std::optional<QString> sessionToken, QString requestId)
{
    ordered_json body = devEnvelope("fulfill_request", orgCode, deviceCode, sessionToken);
    body["request_id"] = json::toStd(requestId);
    return call(std::move(body));
}

QCoro::Task<ordered_json> DeveloperService::rejectRequest(QString orgCode, QString deviceCode,
                                                          std::optional<QString> sessionToken, QString requestId,
                                                          std::optional<QString> reason)
{
    ordered_json body = devEnvelope("reject_request", orgCode, deviceCode, sessionToken);
    body["request_id"] = json::toStd(requestId);
    // Without a reason, no rejection_reason key is sent; an empty reason is sent as "".
    devPutText(body, "rejection_reason", reason);
    return call(std::move(body));
}

QCoro::Task<ordered_json> DeveloperService::deleteAccount(QString orgCode, QString deviceCode,
                                                          std::optional<QString> sessionToken, QString accountCode,
                                                          QString confirmCode)
{
    ordered_json body = devEnvelope("delete_account", orgCode, deviceCode, sessionToken);
    body["target_account_code"] = json::toStd(accountCode);
    // The client does not compare confirm_code with accountCode; both are sent as given.
    body["confirm_code"] = json::toStd(confirmCode);
    return call(std::move(body));
}

QCoro::Task<ordered_json> DeveloperService::resetAccountPassword(QString orgCode, QString deviceCode,
                                                                 std::optional<QString> sessionToken,
                                                                 QString accountCode,
                                                                 std::optional<QString> newPassword)
{
    ordered_json body = devEnvelope("reset_account_password", orgCode, deviceCode, sessionToken);
    body["target_account_code"] = json::toStd(accountCode);
    // An unset password sends no new_password key.
    devPutText(body, "new_password", newPassword);
    return call(std::move(body));
}

QCoro::Task<ordered_json> DeveloperService::getContactSettings(QString orgCode, QString deviceCode,
                                                               std::optional<QString> sessionToken)
{
    // Returns the raw reply object, which the caller reads.
    return call(devEnvelope("get_contact_settings", orgCode, deviceCode, sessionToken));
}

QCoro::Task<ordered_json> DeveloperService::updateContactSettings(QString orgCode, QString deviceCode,
                                                                  std::optional<QString> sessionToken,
                                                                  ContactSettingsUpdate update)
{
    // Each field of the update is written only when set, so a partial update sends just its keys,
    // and flags set to false are still sent.
    ordered_json body = devEnvelope("update_contact_settings", orgCode, deviceCode, sessionToken);
    devPutText(body, "whatsapp_number", update.whatsappNumber);
    // whatsapp_numbers and recovery_wa_numbers are sent as one text each, not as arrays.
    devPutText(body, "whatsapp_numbers", update.whatsappNumbers);
    devPutFlag(body, "whatsapp_enabled", update.whatsappEnabled);
    devPutText(body, "email_address", update.emailAddress);
    devPutFlag(body, "email_enabled", update.emailEnabled);
    devPutText(body, "contact_message", update.contactMessage);
    devPutText(body, "email_subject", update.emailSubject);
    devPutText(body, "email_body", update.emailBody);
    devPutText(body, "recovery_wa_numbers", update.recoveryWaNumbers);
    devPutText(body, "recovery_wa_message", update.recoveryWaMessage);
    devPutFlag(body, "recovery_wa_enabled", update.recoveryWaEnabled);
    devPutText(body, "recovery_email_address", update.recoveryEmailAddress);
    devPutText(body, "recovery_email_subject", update.recoveryEmailSubject);
    devPutText(body, "recovery_email_body", update.recoveryEmailBody);
    devPutFlag(body, "recovery_email_enabled", update.recoveryEmailEnabled);
    devPutFlag(body, "direct_request_enabled", update.directRequestEnabled);
    return call(std::move(body));
}

QCoro::Task<ordered_json> DeveloperService::setMemberPermissions(QString orgCode, QString deviceCode,
                                                                 std::optional<QString> sessionToken,
                                                                 MemberTarget target, QStringList permissions)
{
    ordered_json body = devEnvelope("set_member_permissions", orgCode, deviceCode, sessionToken);
    // The target adds its own keys to the body, and the permission list is always sent.
    target.putInto(body);
    body["permissions"] = json::fromStringList(permissions);
    return call(std::move(body));
}

QCoro::Task<QrRequestResult> DeveloperService::redeemQrRequest(QString orgCode, QString deviceCode,
                                                               std::optional<QString> sessionToken, QString token)
{
    // Redeem and read differ only in the action name, and both go through requestCodeCall.
    return requestCodeCall("redeem_qr_request", std::move(orgCode), std::move(deviceCode), std::move(sessionToken),
                           std::move(token));
}

QCoro::Task<QrRequestResult> DeveloperService::readQrRequest(QString orgCode, QString deviceCode,
                                                             std::optional<QString> sessionToken, QString token)
{
    return requestCodeCall("read_qr_request", std::move(orgCode), std::move(deviceCode), std::move(sessionToken),
                           std::move(token));
}

QCoro::Task<QrRequestResult> DeveloperService::requestCodeCall(const char* action, QString orgCode, QString deviceCode,
                                                               std::optional<QString> sessionToken, QString token)
{
    ordered_json body = devEnvelope(action, orgCode, deviceCode, sessionToken);
    // The token is sent unchanged under "token".
    body["token"] = json::toStd(token);
    // exchange is used rather than post, so fromBackend tells a locally made failure from a
    // backend refusal.
    QCoro::Task<ConsoleCall::Answer> posting = ConsoleCall::exchange(kDevFunction, std::move(body), kTimeLimit);
    const ConsoleCall::Answer answer = co_await std::move(posting);
    // Example: with no connection the reply is a locally made {success: false, message:
    // "no_internet"}, which gives Failure::local with "no_internet".
    if (!answer.fromBackend)
        co_return QrRequestResult::failed(QrRequestResult::Failure::local, devMessageOf(answer.reply));
    // The backend answered, but success is not exactly true: this is a refusal carrying the
    // backend's message, which may be empty.
    if (!ConsoleCall::succeeded(answer.reply))
        co_return QrRequestResult::failed(QrRequestResult::Failure::refused, devMessageOf(answer.reply));
    try {
        co_return QrRequestResult::fromSuccessReply(answer.reply);
    } catch (const std::exception& e) {
        // A redeemed token may be spent on the backend, but nothing of it can be shown.
        qCWarning(lcBackendClient) << "Console: request code reply unreadable:" << e.what();
        // The message here is fixed and not taken from the reply.
        co_return QrRequestResult::failed(QrRequestResult::Failure::local, QStringLiteral("unexpected_response"));
    }
}
