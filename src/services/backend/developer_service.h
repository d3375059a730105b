#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

#include "core/json.h"
#include "models/account_models.h"
#include "models/developer_models.h"
#include "models/wallet_models.h"

// The operators' console client: one static operation per action of the
// backend function "developer_wallet". It keeps no state.
//
// Every body starts with "action", "org_code", "device_code" and, when a
// non-empty session token is given, "session_token"; then the action's keys
// in a fixed order. An optional value not given is left out, never sent as
// null. Nothing here throws: a failure comes back as a reply object
// {"success": false, "message": …} ("no_internet", "unexpected_response", the
// backend's code, or the text of a local failure), as an empty list or as no
// record. A reply row that cannot be read is skipped.
class DeveloperService {
public:
    // Every exchange ends after this long.
    static constexpr std::chrono::milliseconds kTimeLimit = std::chrono::seconds(20);

    // How an added balance is booked.
    enum class BalanceKind {
        gift,
        request
    };

    // A list read by a console operation: `ok` is false when the request failed
    // or the backend refused it (then `message` says why and `rows` is empty).
    template <typename Row>
    struct ListResult {
        bool ok = false;
        QString message;
        QList<Row> rows;
    };
    using AccountsResult = ListResult<DevAccountModel>;
    using RequestsResult = ListResult<PurchaseRequestModel>;

    // The values "update_contact_settings" may carry; each is sent only when set.
    struct ContactSettingsUpdate {
        std::optional<QString> whatsappNumber;
        std::optional<QString> whatsappNumbers;
        std::optional<bool> whatsappEnabled;
        std::optional<QString> emailAddress;
        std::optional<bool> emailEnabled;
        std::optional<QString> contactMessage;
        std::optional<QString> emailSubject;
        std::optional<QString> emailBody;
        std::optional<QString> recoveryWaNumbers;
        std::optional<QString> recoveryWaMessage;
        std::optional<bool> recoveryWaEnabled;
        std::optional<QString> recoveryEmailAddress;
        std::optional<QString> recoveryEmailSubject;
        std::optional<QString> recoveryEmailBody;
        std::optional<bool> recoveryEmailEnabled;
        std::optional<bool> directRequestEnabled;
    };

    // Posts one request object; the reply object whatever the HTTP status. A
    // reply that is JSON but no object gives "unexpected_response", a missing
    // network "no_internet", any other failure its description.
    static QCoro::Task<ordered_json> call(ordered_json request);

    // "list_accounts": "search" (only when not empty), "limit" 50, "offset" 0.
    // The accounts in the backend's order; empty unless the reply succeeded.
    static QCoro::Task<QList<DevAccountModel>> listAccounts(QString orgCode, QString deviceCode,
                                                            std::optional<QString> sessionToken, QString search);
    // The same request, telling a failure from an empty list.
    static QCoro::Task<AccountsResult> listAccountsChecked(QString orgCode, QString deviceCode,
                                                           std::optional<QString> sessionToken, QString search);

    // "get_account_details": "target_account_code". None unless the reply
    // succeeded and carries a readable "account".
    static QCoro::Task<std::optional<DevAccountDetails>>
    getAccountDetails(QString orgCode, QString deviceCode, std::optional<QString> sessionToken, QString accountCode);

    // "get_my_permissions": the reply object ("is_admin", "permissions").
    static QCoro::Task<ordered_json> getMyPermissions(QString orgCode, QString deviceCode,
                                                      std::optional<QString> sessionToken);

    // "list_requests": "status_filter" ("pending", "fulfilled" or "rejected"),
    // "limit" 100, "offset" 0. The requests in the backend's order; empty
    // unless the reply succeeded.
    static QCoro::Task<QList<PurchaseRequestModel>>
    listRequests(QString orgCode, QString deviceCode, std::optional<QString> sessionToken, QString statusFilter);
    static QCoro::Task<RequestsResult> listRequestsChecked(QString orgCode, QString deviceCode,
                                                           std::optional<QString> sessionToken, QString statusFilter);

    // "add_balance": "target_account_code", "qr_amount"?, "scan_amount"?,
    // "notes"?, "balance_kind" (always). The reply object.
    static QCoro::Task<ordered_json> addBalance(QString orgCode, QString deviceCode,
                                                std::optional<QString> sessionToken, QString accountCode,
                                                std::optional<qint64> qrAmount, std::optional<qint64> scanAmount,
                                                std::optional<QString> notes, BalanceKind kind);
    // "deduct_balance": "target_account_code", "qr_amount"?, "scan_amount"?, "notes"?.
    static QCoro::Task<ordered_json> deductBalance(QString orgCode, QString deviceCode,
                                                   std::optional<QString> sessionToken, QString accountCode,
                                                   std::optional<qint64> qrAmount, std::optional<qint64> scanAmount,
                                                   std::optional<QString> notes);
    // "fulfill_request": "request_id".
    static QCoro::Task<ordered_json> fulfillRequest(QString orgCode, QString deviceCode,
                                                    std::optional<QString> sessionToken, QString requestId);
    // "reject_request": "request_id", "rejection_reason"?.
    static QCoro::Task<ordered_json> rejectRequest(QString orgCode, QString deviceCode,
                                                   std::optional<QString> sessionToken, QString requestId,
                                                   std::optional<QString> reason);
    // "delete_account": "target_account_code", "confirm_code" (as typed; the backend compares).
    static QCoro::Task<ordered_json> deleteAccount(QString orgCode, QString deviceCode,
                                                   std::optional<QString> sessionToken, QString accountCode,
                                                   QString confirmCode);
    // "reset_account_password": "target_account_code", "new_password"?. On
    // success the reply's "new_password" is the password now in force.
    static QCoro::Task<ordered_json> resetAccountPassword(QString orgCode, QString deviceCode,
                                                          std::optional<QString> sessionToken, QString accountCode,
                                                          std::optional<QString> newPassword);
    // "get_contact_settings": the reply object ("settings").
    static QCoro::Task<ordered_json> getContactSettings(QString orgCode, QString deviceCode,
                                                        std::optional<QString> sessionToken);
    // "update_contact_settings": each set value of `update`, in the order of its members.
    static QCoro::Task<ordered_json> updateContactSettings(QString orgCode, QString deviceCode,
                                                           std::optional<QString> sessionToken,
                                                           ContactSettingsUpdate update);
    // "set_member_permissions": the target ("target_member_id", or
    // "target_device_code"), "permissions" (list of texts).
    static QCoro::Task<ordered_json> setMemberPermissions(QString orgCode, QString deviceCode,
                                                          std::optional<QString> sessionToken, MemberTarget target,
                                                          QStringList permissions);
    // "redeem_qr_request": "token". A failure says whether the backend refused
    // the token or the request never got a readable answer.
    static QCoro::Task<QrRequestResult> redeemQrRequest(QString orgCode, QString deviceCode,
                                                        std::optional<QString> sessionToken, QString token);
    // "read_qr_request": "token". What the request holds, as redeeming
    // answers it, without spending the token; the same refusals.
    static QCoro::Task<QrRequestResult> readQrRequest(QString orgCode, QString deviceCode,
                                                      std::optional<QString> sessionToken, QString token);

    // The "balance_kind" text of a kind.
    static const char* balanceKindName(BalanceKind kind);

private:
    static QCoro::Task<QrRequestResult> requestCodeCall(const char* action, QString orgCode, QString deviceCode,
                                                        std::optional<QString> sessionToken, QString token);
};
