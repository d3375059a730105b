#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "core/json.h"

// Records of the organisation's codes and their scans, as the "image_codes"
// function returns them. fromJson raises RecordError (models/record_fields.h)
// when a value has the wrong kind or a strictly read date does not parse.

// One organisation code.
struct OrgCodeModel {
    QString id;
    QString fullCode; // organisation code, "-", short id
    QString orgCode;
    qint64 seqNumber = 0;
    std::optional<QString> label;
    QString dataType;
    std::optional<ordered_json> data; // the content's data map
    std::optional<QString> imageUrl;
    qint64 scanCount = 0;
    QString status = QStringLiteral("active"); // "active", "paused", "expired"
    QString visibility = QStringLiteral("private_org"); // "public_direct", "public_tracked", "private_org"
    std::optional<QString> creatorDeviceCode;
    std::optional<QString> creatorName;
    QDateTime createdAt; // read strictly; the moment of reading when missing
    std::optional<qint64> maxTotalScans;
    std::optional<qint64> maxScansPerDevice;
    std::optional<qint64> scansRemaining;
    qint64 scanBalanceUsed = 0;
    bool isFirstEdit = true;
    std::optional<QDateTime> expiresAt; // read leniently
    std::optional<QDateTime> lastScannedAt;
    std::optional<QDateTime> deletionScheduledAt;

    // Dates with a zone are held in UTC, dates without one in local time.
    static OrgCodeModel fromJson(const ordered_json& obj);
    // The 22 keys in order, nulls kept, dates as the backend frame writes them.
    ordered_json toJson() const;

    bool isExpired() const; // the expiry lies before now
    bool isExpiredStatus() const { return status == QLatin1String("expired"); }
    bool isActive() const { return status == QLatin1String("active"); }
    bool isPaused() const { return status == QLatin1String("paused"); }
    // The short id: after the last "-" of the full code; the full code when it
    // has none; else the sequence number padded to four digits ("" below 1).
    QString seqPart() const;
    // The label when it is not empty, else the short id.
    QString displayName() const;
    // Scans left under the total limit: the limit less the scans, no more than
    // the backend's "scans_remaining" (0 once an expiry gave them back), kept
    // within 0 … limit; none without a total limit.
    std::optional<qint64> remainingScans() const;
    // The record brought up to a scan log read after it: `counted` scans (the
    // successes that log lists), and "scans_remaining" less the scans the
    // record had not counted yet. A page's figures and its report read the
    // same count this way, however old the record it was opened with.
    OrgCodeModel withCountedScans(qint64 counted) const;
};

// One recorded scan of a code.
struct ScanLogModel {
    QString deviceCode;
    QString method = QStringLiteral("app");
    QString result = QStringLiteral("success");
    QDateTime scannedAt; // local time; the moment of reading when missing
    std::optional<QString> country;
    std::optional<QString> city;
    std::optional<QString> osName;
    bool isMobile = false;
    bool isNewDevice = false;
    bool isProxy = false;
    bool isOrgMember = false;
    std::optional<QString> memberName;
    std::optional<QString> memberRole;
    QStringList sameDeviceCodes;

    static ScanLogModel fromJson(const ordered_json& obj);
    // City and country, each only when not empty, joined with ", ".
    QString locationDisplay() const;
    // The scan counted ("success"). Any other result is an attempt the
    // backend refused (paused, a limit reached, ...): logged, never counted.
    bool isCounted() const { return result == QLatin1String("success"); }
    // The text key that says a result in words: "orgScanResultCounted" for a
    // counted scan, "orgScanRefused…" with the reason for a refused attempt.
    static QString resultKey(const QString& result);
    // Every key resultKey() gives.
    static QStringList resultKeys();
};

// The figures of a code's loaded scans. Only counted scans are figures:
// refused attempts in the log are left out of every one.
struct ScanStats {
    qint64 total = 0;
    qint64 members = 0; // scans by a member of the organisation
    qint64 nonMembers = 0;
    qint64 uniqueDevices = 0; // distinct device codes; a scan without one counts under ""
    // Scans left under the code's total limit (OrgCodeModel::remainingScans);
    // none when the code has no total limit.
    std::optional<qint64> remaining;

    // None for an empty list; `remaining` is the code record's brought up to
    // the scans counted here (OrgCodeModel::withCountedScans).
    static std::optional<ScanStats> calculate(const QList<ScanLogModel>& scans, const OrgCodeModel& code);
    // The counted scans of a log.
    static qint64 countedIn(const QList<ScanLogModel>& scans);
};

struct ListCodeScansResult {
    bool success = false; // the list was read; false tells a failed load from an empty log
    QList<ScanLogModel> scans; // empty when the operation failed
};

// The answer of a code's expiry: success only for "success": true, and the
// scans given back to the wallet.
struct ExpireCodeResult {
    bool success = false;
    qint64 refunded = 0;
};

struct DeleteCodeResult {
    bool success = false;
};
