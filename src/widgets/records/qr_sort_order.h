#pragma once

#include <QString>

// The orders in which the history, my-codes and organisation code lists sort
// their entries. Each list compares its own entries; this names the orders and
// their labels. Held in memory only.
enum class QRSortOrder {
    lastScanDesc,
    lastScanAsc,
    scansDesc,
    scansAsc,
    createdDesc,
    createdAsc,
    daysRemainingDesc,
    daysRemainingAsc,
};

// The localization key of an order's label ("sortLastScanDesc" ...).
QString qrSortOrderLabelKey(QRSortOrder order);

// Whether the order counts as a chosen sort for the filter button: every order
// but the two starting ones, latest scan first and newest first.
bool qrSortOrderIsChosen(QRSortOrder order);
