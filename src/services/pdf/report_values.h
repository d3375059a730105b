#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <optional>
#include <utility>

#include "core/json.h"
#include "models/iso_date_time.h"
#include "models/org_code_models.h"

// Small readers shared by the report builders: a record's member as text or
// number, the dash a cell shows for nothing, and the reading order of a row.
namespace report_values {

using nlohmann::ordered_json;

inline const QString kDash = QStringLiteral("—");

// The text form of a member: none when missing or null.
inline std::optional<QString> text(const ordered_json& record, const char* key)
{
    if (!record.is_object())
        return std::nullopt;
    const auto it = record.find(key);
    if (it == record.end() || it->is_null())
        return std::nullopt;
    if (it->is_string())
        return json::toQString(it->get<std::string>());
    return QString::fromUtf8(json::dump(*it));
}

// A text that must show something: "—" for none or empty.
inline QString cell(const std::optional<QString>& value) { return value && !value->isEmpty() ? *value : kDash; }

// A numeric member (a fraction is cut); none when missing or not a number.
inline std::optional<qint64> integer(const ordered_json& record, const char* key)
{
    if (!record.is_object())
        return std::nullopt;
    const auto it = record.find(key);
    if (it == record.end())
        return std::nullopt;
    if (it->is_number_integer())
        return it->get<qint64>();
    if (it->is_number_float())
        return qint64(it->get<double>());
    return std::nullopt;
}

// The "result" of a scan record of the code reports: "success" when the
// record has none.
inline QString scanResult(const ordered_json& scan) { return text(scan, "result").value_or(QStringLiteral("success")); }
// The record is a counted scan; any other result is an attempt the backend refused.
inline bool countedScan(const ordered_json& scan) { return scanResult(scan) == QLatin1String("success"); }
// The text key that says the record's result in words.
inline QString scanResultKey(const ordered_json& scan) { return ScanLogModel::resultKey(scanResult(scan)); }
// The first and the last counted scan's time, by the "scanned_at" texts in text order.
inline std::pair<std::optional<QDateTime>, std::optional<QDateTime>> scanSpan(const QList<ordered_json>& scans)
{
    QStringList times;
    for (const ordered_json& scan : scans)
        if (countedScan(scan))
            times << text(scan, "scanned_at").value_or(QString());
    if (times.isEmpty())
        return {};
    std::sort(times.begin(), times.end());
    return {IsoDateTime::parseAsSent(times.first()), IsoDateTime::parseAsSent(times.last())};
}

// Columns and panels are listed left to right; a right-to-left page reads them the other way.
template <typename T>
QList<T> inReadingOrder(QList<T> items, bool isAR)
{
    if (isAR)
        std::reverse(items.begin(), items.end());
    return items;
}

} // namespace report_values
