#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>

#include "core/json.h"
#include "models/local_qr_code.h"
#include "models/qr_scan_record.h"
#include "widgets/records/qr_sort_order.h"
#include "widgets/records/records_entry.h"

using HistoryEntry = RecordsEntry<QRRecordGroup>;
using CodeEntry = RecordsEntry<LocalQRCode>;

// The ordering, filtering and type lists of the history and my-codes screens:
// plain functions over the loaded entries, so typing re-filters at once.
namespace RecordsLists {

HistoryEntry historyEntry(QRRecordGroup group);
CodeEntry codeEntry(LocalQRCode code);

// History groups by the order: last scan (newest or oldest first) or number of
// scans (most or fewest first); the creation and days-remaining orders sort as
// newest last scan first. Stable, so equal keys keep the store's order.
void sortGroups(QList<HistoryEntry>& entries, QRSortOrder order);
// Created codes: oldest first under createdAsc, by scan count under the two
// scan orders, newest first under every other order. Stable.
void sortCodes(QList<CodeEntry>& entries, QRSortOrder order);

// The positions of the entries to show: every entry when nothing is selected,
// else those (placeholders by their item) whose type key is selected.
QList<int> filterGroups(const QList<HistoryEntry>& entries, const QSet<QString>& selected);
// As filterGroups, then, for a query that is not empty, the entries whose label
// or type key contains the query lower-cased (not trimmed).
QList<int> filterCodes(const QList<CodeEntry>& entries, const QSet<QString>& selected, const QString& query);

// The distinct type keys of the entries that are no placeholders, in the type
// order (keys the order does not hold first).
QStringList availableTypes(const QList<HistoryEntry>& entries);
QStringList availableTypes(const QList<CodeEntry>& entries);

// The number of items (not placeholders) of a type key.
int countOf(const QList<HistoryEntry>& entries, const QString& typeKey);
int countOf(const QList<CodeEntry>& entries, const QString& typeKey);

// Drops from the selection every key that no entry has.
void pruneSelection(QSet<QString>& selected, const QStringList& available);

// The text the reader's parser reads for a created code's fields: the first
// of url, phone, email (with its subject), sms, lat+lng, ssid, text that is
// present decides; else the first text of the map. Built with the payload
// writers, so a network name holding ";" or a subject holding "&" stays whole.
QString extractText(const ordered_json& data);
// The text the reader's parser reads for a created code: the payload the code
// holds (its display data) when the code encodes its own content, so an SMS
// keeps its message and a contact card all its fields; a private code, whose
// display data is only its id, and a code without display data fall back to
// the data map.
QString extractText(const LocalQRCode& code);

} // namespace RecordsLists
