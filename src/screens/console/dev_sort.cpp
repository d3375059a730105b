/*
 * Orders the console's account list and describes the rows of the sort sheet, as free functions
 * with no state. sortedAccounts sorts a copy of the list on the developer flag first, then on
 * compareByField, the field comparison. fieldInfo and ascendingAfterTap agree on the starting
 * direction: a field not yet chosen starts ascending only for name. So the label a row shows
 * before a tap matches the order that tap produces.
 */
#include "screens/console/dev_sort.h"

#include <algorithm>

#include "core/material_icon.h"

namespace DevSort {

const QList<DevSortField>& fields()
{
    static const QList<DevSortField> all{DevSortField::name, DevSortField::qrBalance, DevSortField::scanBalance,
                                         DevSortField::dateCreated, DevSortField::lastActivity};
    return all;
}

namespace {

// Negative, zero or positive as `a` comes before, with or after `b` ascending.
int compareByField(const DevAccountModel& a, const DevAccountModel& b, DevSortField field)
{
    // Balances compare as numbers. The dates are compared as the strings that were sent, character
    // by character, and a missing last activity counts as the empty string, so in ascending order
    // it comes before any set one.
    switch (field) {
    case DevSortField::name: {
        // By code value, not by locale: the order is the same on every machine.
        const QString x = a.name.toLower();
        const QString y = b.name.toLower();
        return QString::compare(x, y, Qt::CaseSensitive);
    }
    case DevSortField::qrBalance:
        return a.qrBalance < b.qrBalance ? -1 : (a.qrBalance > b.qrBalance ? 1 : 0);
    case DevSortField::scanBalance:
        return a.scanBalance < b.scanBalance ? -1 : (a.scanBalance > b.scanBalance ? 1 : 0);
    case DevSortField::dateCreated:
        return QString::compare(a.createdAt, b.createdAt, Qt::CaseSensitive);
    case DevSortField::lastActivity:
        return QString::compare(a.lastActivity.value_or(QString()), b.lastActivity.value_or(QString()),
                                Qt::CaseSensitive);
    }
    // This line is reached only for a value outside the enum, and such accounts compare as equal.
    return 0;
}

} // namespace

QList<DevAccountModel> sortedAccounts(const QList<DevAccountModel>& accounts, DevSortField field, bool ascending)
{
    QList<DevAccountModel> sorted = accounts;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [field, ascending](const DevAccountModel& a, const DevAccountModel& b) {
                         // The developer flag is checked before the direction. With a developer
                         // account a and a non-developer b, a comes first in both ascending and
                         // descending order.
                         if (a.isDeveloper != b.isDeveloper)
                             return a.isDeveloper;
                         const int order = compareByField(a, b, field);
                         // Descending flips the comparison rather than reversing the sorted list,
                         // so stable_sort still keeps equal accounts in their input order.
                         return ascending ? order < 0 : order > 0;
                     });
    return sorted;
}

FieldInfo fieldInfo(DevSortField field, bool current, bool ascending)
{
    switch (field) {
    case DevSortField::name:
        return {current && !ascending ? QStringLiteral("sortNameZA") : QStringLiteral("sortNameAZ"),
                MaterialIcon::textFields};
    case DevSortField::qrBalance:
        return {current && ascending ? QStringLiteral("sortQrLow") : QStringLiteral("sortQrHigh"),
                MaterialIcon::qrCode};
    case DevSortField::scanBalance:
        return {current && ascending ? QStringLiteral("sortScanLow") : QStringLiteral("sortScanHigh"),
                MaterialIcon::qrCodeScanner};
    case DevSortField::dateCreated:
        return {current && ascending ? QStringLiteral("sortDateOld") : QStringLiteral("sortDateNew"),
                MaterialIcon::calendarToday};
    case DevSortField::lastActivity:
        return {current && ascending ? QStringLiteral("sortActivityOld") : QStringLiteral("sortActivityNew"),
                MaterialIcon::accessTime};
    }
    return {QString(), MaterialIcon::textFields};
}

bool ascendingAfterTap(DevSortField field, DevSortField current, bool ascending)
{
    // Example: with name as the current field and ascending, a tap on name gives descending, and a
    // tap on qrBalance gives descending. With qrBalance current, a tap on name gives ascending.
    if (field == current)
        return !ascending;
    return field == DevSortField::name;
}

} // namespace DevSort
