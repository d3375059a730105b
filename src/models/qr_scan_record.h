#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

#include "core/json.h"

// One scan of a code on this device.
struct QRScanRecord {
    // A random version-4 UUID.
    QString id;
    // The exact text read from the code.
    QString rawData;
    // Name of the content kind ("url", "wifi", ...).
    QString qrType;
    // Parsed fields of the content: label to value (a JSON object of strings).
    ordered_json parsedData = ordered_json::object();
    // Local time of the scan.
    QDateTime scanTime;
    // Never filled on this system.
    std::optional<QString> location;
    // The picture the scan was read from, or a generated plain picture.
    std::optional<QByteArray> qrImageBytes;

    // Two scans are equal when their raw texts are.
    bool operator==(const QRScanRecord& other) const { return rawData == other.rawData; }

    // Value of a parsed field; empty when absent.
    QString parsed(const QString& label) const;

    struct Changes {
        std::optional<QByteArray> qrImageBytes;
    };
    QRScanRecord copyWith(const Changes& changes) const;

    // Members in order: "id", "rawData", "qrType", "parsedData", "scanTime", "location", "qrImageBytes".
    ordered_json toJson() const;
    static std::optional<QRScanRecord> fromJson(const ordered_json& json);
};

// All scans of one raw text.
struct QRRecordGroup {
    QString rawData;
    // Kind and parsed fields of the group's first scan.
    QString qrType;
    ordered_json parsedData = ordered_json::object();
    // Oldest first.
    QList<QRScanRecord> scans;
    QDateTime firstScan;
    QDateTime lastScan;

    QString parsed(const QString& label) const;

    static QRRecordGroup fromRecord(const QRScanRecord& scan);
    // The scan appended; lastScan moves forward when the scan is later.
    QRRecordGroup addScan(const QRScanRecord& scan) const;
    // Every scan carries the given picture.
    QRRecordGroup updateImage(const QByteArray& bytes) const;
    // Without the scans of that id, times recomputed; null when none is left.
    std::optional<QRRecordGroup> removeScan(const QString& scanId) const;

    // Members in order: "rawData", "qrType", "parsedData", "scans", "firstScan", "lastScan".
    ordered_json toJson() const;
    // std::nullopt when the group's own members break the stored form. A scan
    // that breaks it is left out and counted in `droppedScans`; a group whose
    // every stored scan was left out is dropped too.
    static std::optional<QRRecordGroup> fromJson(const ordered_json& json, int* droppedScans = nullptr);
};
