#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "core/json.h"

// Records of the operators' console ("developer_wallet" replies): accounts as
// the console lists them, the members and figures of one account, and the
// answer to redeeming a request code. Every fromJson raises RecordError
// (models/record_fields.h) when a required key is missing or a value has the
// wrong kind; DeveloperService catches it and skips the row.

// One organisation account as the console lists it.
struct DevAccountModel {
    QString code; // the account's organisation code, its identity in the console
    QString name;
    QString createdAt; // as sent; compared as text when sorting
    bool isDeveloper = false;
    qint64 qrBalance = 0;
    qint64 scanBalance = 0;
    qint64 memberCount = 0;
    std::optional<QString> lastActivity; // as sent

    // Requires "id", "code", "name" and "created_at". The balances come from
    // "wallets": its first element when it is a list (none when empty),
    // otherwise the object itself; 0 without a wallet object or value.
    static DevAccountModel fromJson(const ordered_json& obj);

    bool operator==(const DevAccountModel&) const = default;
};

// One member of an account, for the account details page.
struct DevMemberModel {
    QString deviceCode;
    QString name;
    QString role = QStringLiteral("read");
    QString addedAt; // "added_at", else "created_at", else empty; as sent

    // Requires "id", "device_code" and "name".
    static DevMemberModel fromJson(const ordered_json& obj);

    bool operator==(const DevMemberModel&) const = default;
};

// The extra figures of one account, from a "get_account_details" reply's "account".
struct DevAccountDetails {
    QList<DevMemberModel> members; // a member row that cannot be read is left out
    qint64 qrCount = 0;
    std::optional<QString> lastActivity;
    std::optional<QString> recoveryEmail;
    // Where to call the account back (a direct balance request fills them).
    std::optional<QString> phone;
    std::optional<QString> contactEmail;
    // The balances when the reply carries them.
    std::optional<qint64> qrBalance;
    std::optional<qint64> scanBalance;
    bool hasPassword = false;

    static DevAccountDetails fromJson(const ordered_json& obj);
};

// The answer to redeeming a scanned request code.
struct QrRequestResult {
    // Why a redeem did not succeed: nothing (it succeeded), the request never
    // got a readable answer (no network, time limit, an unreadable reply), or
    // the backend answered and refused (already redeemed, expired, unknown).
    enum class Failure {
        none,
        local,
        refused
    };

    bool success = false;
    Failure failure = Failure::local;
    std::optional<QString> message; // set on failure
    std::optional<QString> type; // "password_recovery" or "balance_request"
    std::optional<QString> accountCode;
    std::optional<QString> accountName;
    std::optional<QString> deviceCode;
    ordered_json payload = ordered_json::object(); // always an object; empty on failure

    // A successful reply read into a result; raises RecordError when one of
    // the four texts has the wrong kind. A "payload" that is no object gives
    // an empty one.
    static QrRequestResult fromSuccessReply(const ordered_json& reply);
    static QrRequestResult failed(Failure why, const QString& message);

    bool isLocalFailure() const { return !success && failure == Failure::local; }
    bool isRefused() const { return !success && failure == Failure::refused; }
};
