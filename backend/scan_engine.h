#pragma once
// One scan of an organisation code, shared by "scan_code" and the resolver:
// the verdicts in their order, the counting of a success, the scan log and
// the notices a success sends.
#include "json_out.h"

#include <QString>

class Store;

namespace scans {

struct ScanRequest {
    QString fullCode;
    QString device;
    QString fingerprint; // empty = none
    QString method; // "camera", "link"
    QString osName; // "<OS> — <source>"
    bool isMobile = false;
    QString platform;
    QString source;
    // The resolver serves tracked codes only and skips the member check.
    bool trackedOnly = false;
};

struct ScanVerdict {
    QString result; // "success", "not_found", "not_member", "expired", …
    QString dataType;
    Json data = Json::object();
    Json label = nullptr;
    qint64 scanCount = 0;
    QString visibility;
};

// Runs inside the request's transaction.
ScanVerdict scan(Store& store, const ScanRequest& request);

// Scans from one client address are limited per code; this is the key of
// the code in that limit (the same for "0042" and "00042").
QString limitKey(const QString& fullCode);
constexpr int kScansPerSecond = 20; // per client address and code: a crowd behind one address passes
constexpr int kLoggedRefusalsPerMinute = 5; // per code; further refusals are only counted

// A scan refused by that limit: nothing is counted as a scan and no credit
// is spent. With `logRow` the attempt gets a scan log row ("rate_limited");
// otherwise it is only counted (bucket "scan_refused:<code id>", per minute).
void noteRateLimited(Store& store, const ScanRequest& request, bool logRow);

// "Windows" from "windows", and whether the platform is a phone's.
QString osFromPlatform(const QString& platform);
bool mobilePlatform(const QString& platform);

} // namespace scans
