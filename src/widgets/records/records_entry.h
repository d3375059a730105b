#pragma once

#include <QString>
#include <QtGlobal>
#include <memory>

class UndoCountdown;

// One entry of a code list (history, my codes, the organisation's codes): an
// item, or (with `pending` set) the placeholder standing where that item waits
// for its deletion. The lower-cased keys the filters compare are computed
// once, when the entry is made.
template <typename T>
struct RecordsEntry {
    T item;
    QString typeKey; // the item's type in lower case
    QString labelKey; // the label in lower case (empty without one)
    qint64 timeMs = 0; // the time the list sorts by, ms since the epoch
    std::shared_ptr<UndoCountdown> pending;

    bool isPlaceholder() const { return pending != nullptr; }
};
