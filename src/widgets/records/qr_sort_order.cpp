/*
 * Maps each sort order to the localization key of its label, and tells which orders make the
 * filter button show a chosen sort.
 */
#include "widgets/records/qr_sort_order.h"

QString qrSortOrderLabelKey(QRSortOrder order)
{
    switch (order) {
    case QRSortOrder::lastScanDesc:
        return QStringLiteral("sortLastScanDesc");
    case QRSortOrder::lastScanAsc:
        return QStringLiteral("sortLastScanAsc");
    case QRSortOrder::scansDesc:
        return QStringLiteral("sortScansDesc");
    case QRSortOrder::scansAsc:
        return QStringLiteral("sortScansAsc");
    case QRSortOrder::createdDesc:
        return QStringLiteral("sortCreatedDesc");
    case QRSortOrder::createdAsc:
        return QStringLiteral("sortCreatedAsc");
    case QRSortOrder::daysRemainingDesc:
        return QStringLiteral("sortDaysDesc");
    case QRSortOrder::daysRemainingAsc:
        return QStringLiteral("sortDaysAsc");
    }
    // Reached only for a value outside the enum, which gets an empty key.
    return {};
}

bool qrSortOrderIsChosen(QRSortOrder order)
{
    return order != QRSortOrder::lastScanDesc && order != QRSortOrder::createdDesc;
}
