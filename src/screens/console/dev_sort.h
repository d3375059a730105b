#pragma once

#include <QList>
#include <QString>

#include "models/developer_models.h"

// The fields the console orders its accounts by, in the sort sheet's order.
enum class DevSortField {
    name,
    qrBalance,
    scanBalance,
    dateCreated,
    lastActivity
};

// The order of the console's account list, as plain functions.
namespace DevSort {

// Every field, in the sort sheet's order.
const QList<DevSortField>& fields();

// A sorted copy of `accounts`: developer accounts first whatever the
// direction, then by `field` (names lower-cased and compared by code value,
// dates compared as sent, no last activity counting as empty), reversed when
// descending. Equal accounts keep their order.
QList<DevAccountModel> sortedAccounts(const QList<DevAccountModel>& accounts, DevSortField field, bool ascending);

// The label key and icon of one sort sheet row: the current field names its
// direction, another field names the order a tap on it gives.
struct FieldInfo {
    QString labelKey;
    char32_t icon;
};
FieldInfo fieldInfo(DevSortField field, bool current, bool ascending);

// The direction a tap on `field` leaves: the current field reverses it, another
// field starts ascending for name and descending for every other field.
bool ascendingAfterTap(DevSortField field, DevSortField current, bool ascending);

} // namespace DevSort
