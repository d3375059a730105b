/*
 * Builds the wallet requests of SmartAccountService, sends them to the backend function "wallet"
 * and turns the replies into models. Each request starts from walletBody's three fields, adds its
 * own options and goes through call with a 10 or 15 second limit. The object readers share
 * walletRead, which yields the named object of a successful reply. Each getter catches
 * std::exception and returns null or an empty list, so its caller cannot tell a network failure
 * from a refusal, while createBalanceRequest and requestPurchase report a failure code instead.
 */
#include "services/backend/smart_account_service.h"

#include <QUrl>
#include <exception>

#include "config/backend_config.h"
#include "core/network_errors.h"
#include "models/record_fields.h"

namespace {

// Function name used both by call and by functionUrl in requestPurchase, so both paths reach the
// same endpoint.
const QString kWallet = QStringLiteral("wallet");

// "action", "org_code", "device_code": the start of every wallet request.
ordered_json walletBody(const char* action, const QString& orgCode, const QString& deviceCode)
{
    // ordered_json keeps insertion order, so these three keys always lead the serialized body,
    // followed by whatever the caller adds.
    ordered_json body = ordered_json::object();
    body["action"] = action;
    body["org_code"] = json::toStd(orgCode);
    body["device_code"] = json::toStd(deviceCode);
    return body;
}

void putTokenIfGiven(ordered_json& body, const std::optional<QString>& sessionToken)
{
    // An absent token leaves the key out entirely rather than sending null.
    if (sessionToken)
        body["session_token"] = json::toStd(*sessionToken);
}

// Sends a wallet read and gives the object under `key` of a successful reply;
// null for a reply without success or without the object. Raises what the
// call raises and when the member is not an object.
QCoro::Task<std::optional<ordered_json>> walletRead(ordered_json body, const char* key)
{
    QCoro::Task<ordered_json> calling =
        SmartAccountService::call(kWallet, std::move(body), SmartAccountService::Seconds(10));
    const ordered_json reply = co_await std::move(calling);
    // An unsuccessful reply gives null without looking at key at all.
    if (!RecordFields::flag(reply, "success"))
        co_return std::nullopt;
    co_return RecordFields::optObject(reply, key);
}

} // namespace

QCoro::Task<std::optional<WalletModel>> SmartAccountService::getWalletBalance(QString deviceCode, QString orgCode,
                                                                              std::optional<QString> sessionToken)
{
    ordered_json body = walletBody("get_balance", orgCode, deviceCode);
    putTokenIfGiven(body, sessionToken);
    try {
        // An exception from the call or from a non-object member is caught below and ends in null,
        // the same as an unsuccessful reply.
        QCoro::Task<std::optional<ordered_json>> reading = walletRead(std::move(body), "wallet");
        const std::optional<ordered_json> wallet = co_await std::move(reading);
        if (wallet)
            co_return WalletModel::fromJson(*wallet);
    } catch (const std::exception&) {
    }
    co_return std::nullopt;
}

QCoro::Task<QList<WalletTransactionModel>>
SmartAccountService::getWalletTransactions(QString deviceCode, QString orgCode, std::optional<QString> sessionToken,
                                           std::optional<QString> typeFilter)
{
    ordered_json body = walletBody("get_transactions", orgCode, deviceCode);
    // Without a filter the body carries no type_filter key at all.
    if (typeFilter)
        body["type_filter"] = json::toStd(*typeFilter);
    putTokenIfGiven(body, sessionToken);
    // Only the first page of 100 is ever asked for; transactions beyond it are not fetched.
    body["limit"] = 100;
    body["offset"] = 0;
    try {
        QCoro::Task<ordered_json> calling = call(kWallet, std::move(body), Seconds(10));
        const ordered_json reply = co_await std::move(calling);
        QList<WalletTransactionModel> out;
        if (!RecordFields::flag(reply, "success"))
            co_return out;
        // A successful reply without "transactions" yields an empty list; a member that is not a
        // list throws, and the catch below turns that into an empty list too.
        if (const ordered_json* rows = json::member(reply, "transactions")) {
            if (!rows->is_array())
                throw RecordError("record: \"transactions\" is not a list");
            for (const ordered_json& row : *rows)
                out.append(WalletTransactionModel::fromJson(row));
        }
        co_return out;
    } catch (const std::exception&) {
    }
    // Reached only after a caught exception, so it looks the same as a successful empty history.
    co_return {};
}

QCoro::Task<std::optional<WalletStats>> SmartAccountService::getWalletStats(QString deviceCode, QString orgCode,
                                                                            std::optional<QString> sessionToken)
{
    ordered_json body = walletBody("get_stats", orgCode, deviceCode);
    putTokenIfGiven(body, sessionToken);
    try {
        QCoro::Task<std::optional<ordered_json>> reading = walletRead(std::move(body), "stats");
        const std::optional<ordered_json> stats = co_await std::move(reading);
        if (stats)
            co_return WalletStats::fromJson(*stats);
    } catch (const std::exception&) {
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<PurchaseRequestModel>> SmartAccountService::getPendingRequest(QString deviceCode,
                                                                                        QString orgCode)
{
    // Unlike the balance and stats reads, this request carries no session token.
    try {
        QCoro::Task<std::optional<ordered_json>> reading =
            walletRead(walletBody("get_pending_request", orgCode, deviceCode), "request");
        const std::optional<ordered_json> request = co_await std::move(reading);
        if (request)
            co_return PurchaseRequestModel::fromJson(*request);
    } catch (const std::exception&) {
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<ContactSettings>> SmartAccountService::getContactSettings(QString deviceCode, QString orgCode)
{
    try {
        QCoro::Task<std::optional<ordered_json>> reading =
            walletRead(walletBody("get_contact_settings", orgCode, deviceCode), "settings");
        const std::optional<ordered_json> settings = co_await std::move(reading);
        if (settings)
            co_return ContactSettings::fromJson(*settings);
    } catch (const std::exception&) {
    }
    co_return std::nullopt;
}

QCoro::Task<TokenResult> SmartAccountService::createBalanceRequest(QString deviceCode, QString lang, QString orgCode,
                                                                   qint64 qrAmount, qint64 scanAmount)
{
    ordered_json body = walletBody("create_balance_request", orgCode, deviceCode);
    body["lang"] = json::toStd(lang);
    body["qr_amount"] = qrAmount;
    body["scan_amount"] = scanAmount;
    try {
        // Fifteen seconds, longer than the reads.
        QCoro::Task<ordered_json> calling = call(kWallet, std::move(body), Seconds(15));
        const ordered_json reply = co_await std::move(calling);
        // success is not checked first: a refused reply still passes on its message and any token.
        co_return TokenResult{RecordFields::optText(reply, "message"), RecordFields::flag(reply, "success"),
                              RecordFields::optText(reply, "token")};
    } catch (const std::exception& e) {
        // failureCode builds the message from the exception, with "network_error" passed as the
        // default.
        co_return TokenResult{failureCode(e, QStringLiteral("network_error")), false, std::nullopt};
    }
}

// Null means success; any other value is an error code or message.
QCoro::Task<std::optional<QString>> SmartAccountService::requestPurchase(std::optional<QString> contactEmail,
                                                                         std::optional<QString> contactPhone,
                                                                         QString deviceCode, QString orgCode,
                                                                         std::optional<qint64> qrAmount,
                                                                         std::optional<qint64> scanAmount)
{
    ordered_json body = walletBody("request_purchase", orgCode, deviceCode);
    if (qrAmount)
        body["qr_amount"] = *qrAmount;
    if (scanAmount)
        body["scan_amount"] = *scanAmount;
    if (contactPhone)
        body["contact_phone"] = json::toStd(*contactPhone);
    if (contactEmail)
        body["contact_email"] = json::toStd(*contactEmail);

    const QUrl url(BackendConfig::current().functionUrl(kWallet));
    // Posted directly rather than through call, so that no reply, an unparsable body and a
    // non-object body can each be told apart below.
    QCoro::Task<HttpResponse> posting = HttpClient::post(url, headers(), json::dump(body), Seconds(15));
    const HttpResponse response = co_await std::move(posting);
    if (!response.hasReply())
        co_return failureCode(BackendError::fromResponse(response), QStringLiteral("network_error"));

    const std::optional<ordered_json> reply = json::parse(response.body);
    // A body that does not parse is reported as "network_error", while parsed JSON that is not an
    // object is "parse_error".
    if (!reply)
        co_return QStringLiteral("network_error");
    if (!reply->is_object())
        co_return QStringLiteral("parse_error");
    if (RecordFields::flag(*reply, "success"))
        co_return std::nullopt;
    // A missing message becomes "error"; a message that is not text throws RecordError and falls
    // through to "network_error".
    try {
        co_return RecordFields::optText(*reply, "message").value_or(QStringLiteral("error"));
    } catch (const RecordError&) {
    }
    co_return QStringLiteral("network_error");
}
