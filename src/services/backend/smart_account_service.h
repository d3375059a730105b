#pragma once

#include <QCoroTask>
#include <QSize>
#include <QString>
#include <chrono>

#include "core/http_client.h"
#include "core/json.h"
#include "models/smart_scan_result.h"

// Client of the organisation backend. Every operation posts one JSON object to
// an edge function ("<base URL>/functions/v1/<name>") with the shared headers
// and reads one JSON object back. The class keeps no state in memory; the
// device code and the device fingerprint live in the preference store.
//
// The operations are grouped by edge function, one source file per group:
//   smart_account_call.cpp    - shared headers and the call frame
//   smart_account_device.cpp  - device code and device fingerprint
//   smart_account_codes.cpp   - "image_codes" and "scan_code"
class SmartAccountService {
public:
    using Seconds = std::chrono::seconds;
    using Limit = std::chrono::milliseconds;

    // ---- Call frame -------------------------------------------------------

    // The three headers every backend request carries, in this order:
    // "Content-Type: application/json", "apikey: <anonymous key>",
    // "Authorization: Bearer <anonymous key>". A new list on every use; used by
    // every backend client of the program.
    static HttpHeaders headers();

    // Posts `body` to the edge function `name` and returns the reply object,
    // whatever the HTTP status. Throws BackendError (core/network_errors.h) on a
    // transport failure, when `timeout` passes first (the request is left
    // running and its outcome ignored), on a body that is not JSON and on JSON
    // that is not an object. No retry, no logging, no status check.
    static QCoro::Task<ordered_json> call(QString name, ordered_json body, Limit timeout = Seconds(10));
    // The reply object of an HTTP reply with `status` and `body`, as call reads
    // it: throws BackendError (bad reply) when the body is not JSON or not a
    // JSON object.
    static ordered_json readReply(int status, const QByteArray& body);

    // ---- Device identity --------------------------------------------------

    // This installation's device code ("smart_qr_device_code"): the stored text
    // when one is stored (the empty text included); else "win_" + the Windows
    // device id, or a random UUID v4 where no such id can be read, stored for
    // good. Completes without suspending, so overlapping first calls cannot
    // make two codes.
    static QCoro::Task<QString> getDeviceCode();

    // "hwfp_" + 32 lower-case hex digits, derived once from the display and the
    // time zone and then kept in "smart_qr_device_fingerprint_v3". Throws
    // std::runtime_error when there is no display to derive it from.
    static QCoro::Task<QString> getDeviceFingerprint();

    // "<smaller>x<larger>|<utc offset minutes>" for a display of the given
    // physical size and pixel ratio (logical sizes rounded half away from zero).
    static QString fingerprintText(QSize physicalSize, double devicePixelRatio, int utcOffsetMinutes);
    // "hwfp_" + the first 32 hex digits of SHA-256 over the UTF-8 text.
    static QString fingerprintFromText(const QString& text);

    // ---- Codes and scans ("image_codes", "scan_code") ---------------------

    // Records one scan of an organisation code and answers the backend's
    // verdict. Any failure (no display for the fingerprint, no connection, the
    // 15-second limit, an unreadable reply) gives result "error". Never throws.
    static QCoro::Task<SmartScanResult> scanCode(QString deviceCode, QString fullCode, QString orgCode);
};
