/*
 * Sends the scan and image-code requests of an organisation and updates the local pro cache after
 * changes that succeed. Most methods build a body with codeBody, add the session token, and read
 * the reply through callAndRead with a fallback result. scanCode, toggleCodeStatus, saveImageCode,
 * generateNextCode and uploadImage call the backend directly instead. Creating a code takes three
 * steps: generateNextCode issues the code and an upload token, uploadImage sends the PNG with
 * both, and saveImageCode stores the code's details. The create path throws on failure, while the
 * other methods return empty or failed results.
 */
#include "services/backend/smart_account_service.h"

#include <QUrl>
#include <exception>

#include "config/backend_config.h"
#include "core/log.h"
#include "core/network_errors.h"
#include "models/iso_date_time.h"
#include "models/record_fields.h"
#include "services/backend/pro_cache_changes.h"
#include "services/backend/smart_account_request.h"

QCoro::Task<SmartScanResult> SmartAccountService::scanCode(QString deviceCode, QString fullCode, QString orgCode)
{
    try {
        // The fingerprint is fetched inside the try block, so a failure there also ends in
        // SmartScanResult::error().
        QCoro::Task<QString> fingerprinting = getDeviceFingerprint();
        const QString fingerprint = co_await std::move(fingerprinting);
        ordered_json body = ordered_json::object();
        body["full_code"] = json::toStd(fullCode);
        body["device_code"] = json::toStd(deviceCode);
        body["org_code"] = json::toStd(orgCode);
        // method, source and platform are fixed values; only the codes and the fingerprint vary
        // per call.
        body["method"] = "camera";
        body["fingerprint"] = json::toStd(fingerprint);
        body["platform"] = json::toStd(kScanPlatform);
        body["source"] = "lumora";
        QCoro::Task<ordered_json> calling = call(QStringLiteral("scan_code"), std::move(body), Seconds(15));
        const ordered_json reply = co_await std::move(calling);
        SmartScanResult result = SmartScanResult::fromJson(reply);
        // A counted scan changes the code's counts (and pays an unlimited
        // code's scan); a scan past the expiry expires the code with a refund.
        if (result.isSuccess())
            ProCacheChanges::apply(OrgChange::codeScanned);
        else if (result.result == QLatin1String("expired"))
            ProCacheChanges::apply(OrgChange::codeExpired);
        co_return result;
    } catch (const std::exception&) {
    }
    co_return SmartScanResult::error();
}

namespace {

using SmartAccountRequest::callAndRead;
using SmartAccountRequest::putSessionToken;

const QString kImageCodes = QStringLiteral("image_codes");

// "action", "org_code", "device_code", then "full_code" when given.
ordered_json codeBody(const char* action, const QString& orgCode, const QString& deviceCode,
                      const std::optional<QString>& fullCode = {})
{
    // The body begins with the action, org_code and device_code from orgBody, then adds full_code
    // when given, so the key order is fixed.
    ordered_json body = SmartAccountRequest::orgBody(action, orgCode, deviceCode);
    if (fullCode)
        body["full_code"] = json::toStd(*fullCode);
    return body;
}

// A list member of a reply: missing or null is empty; anything but a list fails.
const ordered_json& codeRows(const ordered_json& reply, const char* key)
{
    // A static empty array, so a missing member can be returned by reference without a dangling
    // temporary.
    static const ordered_json empty = ordered_json::array();
    const ordered_json* rows = json::member(reply, key);
    if (!rows)
        return empty;
    // A list member that is present but of the wrong type throws a RecordError, which escapes the
    // read lambda that asked for it.
    if (!rows->is_array())
        throw RecordError(std::string("record: \"") + key + "\" is not a list");
    return *rows;
}

// A date sent to the backend: in UTC with "Z".
std::string utcWireDate(const QDateTime& dt) { return json::toStd(RecordFields::wireDate(dt.toUTC())); }

} // namespace

QCoro::Task<std::optional<QList<OrgCodeModel>>> SmartAccountService::listOrgCodes(QString deviceCode, QString orgCode,
                                                                                  std::optional<QString> sessionToken)
{
    ordered_json body = codeBody("list_org_codes", orgCode, deviceCode);
    putSessionToken(body, sessionToken);
    const auto read = [](const ordered_json& reply) -> std::optional<QList<OrgCodeModel>> {
        // A reply without success gives nullopt, which the caller cannot tell apart from the
        // fallback for no reply. A success with no "codes" gives an empty list.
        if (!RecordFields::flag(reply, "success"))
            return std::nullopt;
        QList<OrgCodeModel> codes;
        for (const ordered_json& row : codeRows(reply, "codes"))
            codes.append(OrgCodeModel::fromJson(row));
        return codes;
    };
    QCoro::Task<std::optional<QList<OrgCodeModel>>> calling =
        callAndRead<std::optional<QList<OrgCodeModel>>>(kImageCodes, std::move(body), Seconds(15), read, std::nullopt);
    co_return co_await std::move(calling);
}

QCoro::Task<ListCodeScansResult> SmartAccountService::listCodeScans(QString deviceCode, QString fullCode,
                                                                    QString orgCode,
                                                                    std::optional<QString> sessionToken,
                                                                    std::optional<QString> filter)
{
    ordered_json body = codeBody("list_scans", orgCode, deviceCode, fullCode);
    // The filter "all" is never sent; leaving the key out asks for every scan.
    if (filter && *filter != QLatin1String("all"))
        body["filter"] = json::toStd(*filter);
    putSessionToken(body, sessionToken);
    const auto read = [](const ordered_json& reply) {
        ListCodeScansResult result;
        if (!RecordFields::flag(reply, "success"))
            return result;
        for (const ordered_json& row : codeRows(reply, "scans"))
            result.scans.append(ScanLogModel::fromJson(row));
        // success is set only after every row has been read, so a row that throws never yields a
        // half-filled success.
        result.success = true;
        return result;
    };
    QCoro::Task<ListCodeScansResult> calling =
        callAndRead<ListCodeScansResult>(kImageCodes, std::move(body), Seconds(15), read, ListCodeScansResult{});
    co_return co_await std::move(calling);
}

QCoro::Task<ExpireCodeResult> SmartAccountService::expireCode(QString deviceCode, QString fullCode, QString orgCode,
                                                              std::optional<QString> sessionToken)
{
    ordered_json body = codeBody("expire_code", orgCode, deviceCode, fullCode);
    putSessionToken(body, sessionToken);
    const auto read = [](const ordered_json& reply) {
        ExpireCodeResult result;
        if (!RecordFields::flag(reply, "success"))
            return result;
        result.success = true;
        result.refunded = RecordFields::integer(reply, "scans_refunded");
        // The cache is updated only after a reply with success, the same as after a scan past
        // expiry in scanCode.
        ProCacheChanges::apply(OrgChange::codeExpired);
        return result;
    };
    QCoro::Task<ExpireCodeResult> calling =
        callAndRead<ExpireCodeResult>(kImageCodes, std::move(body), Seconds(15), read, ExpireCodeResult{});
    co_return co_await std::move(calling);
}

QCoro::Task<std::optional<QString>> SmartAccountService::toggleCodeStatus(QString deviceCode, QString fullCode,
                                                                          QString orgCode,
                                                                          std::optional<QString> sessionToken)
{
    // Every value of this body is a JSON string.
    ordered_json body = codeBody("toggle_status", orgCode, deviceCode, fullCode);
    putSessionToken(body, sessionToken);
    try {
        // Posts directly instead of through call, so the raw status and body can be logged. A
        // reply that is not an object then gives nullopt instead of throwing.
        const QUrl url(BackendConfig::current().functionUrl(kImageCodes));
        QCoro::Task<HttpResponse> posting = HttpClient::post(url, headers(), json::dump(body), Seconds(15));
        const HttpResponse response = co_await std::move(posting);
        if (!response.hasReply())
            throw BackendError::fromResponse(response);
        qCDebug(lcBackendClient).noquote() << "[toggleCodeStatus] status=" + QString::number(response.status)
                + " body=" + QString::fromUtf8(response.body);
        const std::optional<ordered_json> reply = json::parse(response.body);
        if (reply && reply->is_object() && RecordFields::flag(*reply, "success")) {
            // A successful reply without "new_status" still updates the cache and returns nullopt,
            // the same value as a failure.
            std::optional<QString> status = RecordFields::optText(*reply, "new_status");
            ProCacheChanges::apply(OrgChange::codeStatusChanged);
            co_return status;
        }
    } catch (const std::exception& e) {
        qCWarning(lcBackendClient).noquote() << "[toggleCodeStatus] exception: " + errorText(e);
    }
    co_return std::nullopt;
}

QCoro::Task<DeleteCodeResult> SmartAccountService::deleteCode(QString deviceCode, QString fullCode, QString orgCode,
                                                              std::optional<QString> sessionToken)
{
    ordered_json body = codeBody("delete_code", orgCode, deviceCode, fullCode);
    putSessionToken(body, sessionToken);
    const auto read = [](const ordered_json& reply) {
        const DeleteCodeResult result{RecordFields::flag(reply, "success")};
        if (result.success)
            ProCacheChanges::apply(OrgChange::codeDeleted);
        return result;
    };
    QCoro::Task<DeleteCodeResult> calling =
        callAndRead<DeleteCodeResult>(kImageCodes, std::move(body), Seconds(15), read, DeleteCodeResult{});
    co_return co_await std::move(calling);
}

QCoro::Task<UpdateCodeResult> SmartAccountService::updateCode(CodeUpdate update)
{
    ordered_json body = codeBody("update_code", update.orgCode, update.deviceCode, update.fullCode);
    putSessionToken(body, update.sessionToken);
    // clearLabel wins over a given label, and clearExpiry over a given expiry. Each sends JSON
    // null to clear the field.
    if (update.clearLabel)
        body["label"] = nullptr;
    else if (update.label)
        body["label"] = json::toStd(*update.label);
    // max_total_scans is sent whatever its value, including 0, while max_scans_per_device is sent
    // only when above 0.
    if (update.maxTotalScans)
        body["max_total_scans"] = *update.maxTotalScans;
    if (update.maxScansPerDevice && *update.maxScansPerDevice > 0)
        body["max_scans_per_device"] = *update.maxScansPerDevice;
    if (update.clearExpiry)
        body["expires_at"] = nullptr;
    else if (update.expiry)
        body["expires_at"] = utcWireDate(*update.expiry);
    if (update.dataType)
        body["data_type"] = json::toStd(*update.dataType);
    if (update.data)
        body["data"] = *update.data;
    const auto read = [](const ordered_json& reply) {
        if (RecordFields::flag(reply, "success")) {
            // On success the message is nullopt and the two balances come from the reply when
            // present. On failure the balances are nullopt and the message defaults to
            // "unknown_error".
            UpdateCodeResult result{std::nullopt, RecordFields::optInteger(reply, "qr_balance"),
                                    RecordFields::optInteger(reply, "scan_balance")};
            ProCacheChanges::apply(OrgChange::codeEdited);
            return result;
        }
        return UpdateCodeResult{RecordFields::optText(reply, "message").value_or(QStringLiteral("unknown_error")),
                                std::nullopt, std::nullopt};
    };
    QCoro::Task<UpdateCodeResult> calling =
        callAndRead<UpdateCodeResult>(kImageCodes, std::move(body), Seconds(15), read,
                                      UpdateCodeResult{QStringLiteral("network_error"), std::nullopt, std::nullopt});
    co_return co_await std::move(calling);
}

QCoro::Task<void> SmartAccountService::saveImageCode(CodeSave save)
{
    ordered_json body = codeBody("save", save.orgCode, save.deviceCode);
    body["code"] = json::toStd(save.code);
    body["data_type"] = json::toStd(save.dataType);
    body["data"] = save.data;
    body["image_url"] = json::toStd(save.imageUrl);
    // label is always present in the body, as null when none is given.
    body["label"] = save.label ? ordered_json(json::toStd(*save.label)) : ordered_json(nullptr);
    body["visibility"] = json::toStd(save.visibility);
    putSessionToken(body, save.sessionToken);
    // Both scan limits are sent only when above 0, so 0 or a negative value means no limit.
    if (save.maxTotalScans && *save.maxTotalScans > 0)
        body["max_total_scans"] = *save.maxTotalScans;
    if (save.maxScansPerDevice && *save.maxScansPerDevice > 0)
        body["max_scans_per_device"] = *save.maxScansPerDevice;
    if (save.expiry)
        body["expires_at"] = utcWireDate(*save.expiry);
    body["notify_on_scan"] = save.notifyOnScan;
    QCoro::Task<ordered_json> calling = call(kImageCodes, std::move(body), Seconds(15));
    const ordered_json reply = co_await std::move(calling);
    // A missing reply or a bad reply throws from call. An unsuccessful reply throws
    // CodeCreationError with its message, or "save_failed".
    if (!RecordFields::flag(reply, "success"))
        throw CodeCreationError(json::toStd(json::optString(reply, "message").value_or(QStringLiteral("save_failed"))));
    ProCacheChanges::apply(OrgChange::codeCreated);
}

QCoro::Task<IssuedCode> SmartAccountService::generateNextCode(QString deviceCode, QString orgCode,
                                                              std::optional<QString> sessionToken)
{
    ordered_json body = codeBody("next_code", orgCode, deviceCode);
    putSessionToken(body, sessionToken);
    QCoro::Task<ordered_json> calling = call(kImageCodes, std::move(body), Seconds(10));
    const ordered_json reply = co_await std::move(calling);
    if (RecordFields::flag(reply, "success")) {
        const ordered_json* code = json::member(reply, "code");
        if (!code || !code->is_string())
            throw RecordError("record: \"code\" is not a string");
        // A missing upload_token becomes an empty string, and uploadImage then leaves the key out.
        co_return IssuedCode{json::toQString(code->get_ref<const std::string&>()),
                             json::optString(reply, "upload_token").value_or(QString())};
    }
    // The message is tried first, then "error", then "next_code_failed".
    QString message = json::optString(reply, "message")
                          .value_or(json::optString(reply, "error").value_or(QStringLiteral("next_code_failed")));
    throw CodeCreationError(json::toStd(message));
}

QCoro::Task<QString> SmartAccountService::uploadImage(IssuedCode code, QString fileName, QByteArray png,
                                                      QString orgCode)
{
    // The credential keys first (organisation, code, upload token), the image last.
    ordered_json body = codeBody("upload_image", orgCode, QStringLiteral("upload"));
    body["code"] = json::toStd(code.fullCode);
    if (!code.uploadToken.isEmpty())
        body["upload_token"] = json::toStd(code.uploadToken);
    body["filename"] = json::toStd(fileName);
    body["image_base64"] = Base64Field::encode(png);
    // 90 seconds, for the base64 image body.
    QCoro::Task<ordered_json> calling = call(kImageCodes, std::move(body), Seconds(90));
    const ordered_json reply = co_await std::move(calling);
    if (RecordFields::flag(reply, "success")) {
        const ordered_json* url = json::member(reply, "url");
        if (!url || !url->is_string())
            throw RecordError("record: \"url\" is not a string");
        co_return json::toQString(url->get_ref<const std::string&>());
    }
    // json::string reads the message of the failed reply into the thrown error's text.
    throw CodeCreationError("Upload failed: " + json::toStd(json::string(reply, "message")));
}
