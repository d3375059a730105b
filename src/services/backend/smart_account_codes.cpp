#include "services/backend/smart_account_service.h"

#include <exception>

QCoro::Task<SmartScanResult> SmartAccountService::scanCode(QString deviceCode, QString fullCode, QString orgCode)
{
    try {
        QCoro::Task<QString> fingerprinting = getDeviceFingerprint();
        const QString fingerprint = co_await std::move(fingerprinting);
        ordered_json body = ordered_json::object();
        body["full_code"] = json::toStd(fullCode);
        body["device_code"] = json::toStd(deviceCode);
        body["org_code"] = json::toStd(orgCode);
        body["method"] = "camera";
        body["fingerprint"] = json::toStd(fingerprint);
        body["platform"] = json::toStd(kScanPlatform);
        body["source"] = "lumora";
        QCoro::Task<ordered_json> calling = call(QStringLiteral("scan_code"), std::move(body), Seconds(15));
        const ordered_json reply = co_await std::move(calling);
        co_return SmartScanResult::fromJson(reply);
    } catch (const std::exception&) {
    }
    co_return SmartScanResult::error();
}
