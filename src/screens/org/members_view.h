#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include "models/account_models.h"

struct ColorScheme;

// What the members page shows of each member, as plain functions: which parts
// of a card appear, the role picker's entries, role labels and colours, the
// shortened device code and the operator permissions.
namespace MembersView {

// The facts a card depends on.
struct CardFlags {
    bool thisDevice = false; // the member is this device
    bool adminRole = false; // the session's role is "admin"
    bool adminSession = false; // the session holds an owner token
    bool orgHasAdmin = false; // some listed member has the role "admin"
    bool developer = false; // the organisation is a developer account
    bool ownRowAdmin = false; // this device's own listed row has the role "admin"
};

// The parts of a card that appear.
struct CardParts {
    bool renamePencil = false;
    bool youBadge = false;
    bool rolePicker = false; // with the delete button; else the read-only role badge
    bool canViewRow = false;
    bool devPermissionsRow = false;

    bool operator==(const CardParts&) const = default;
};

// A member the page cannot name (a row with neither an id nor a device code)
// offers no action. A developer account's members are
// managed only by its administrator, the "admin" member's own device in an
// owner session: names, roles, the account switch and operator permissions,
// each on another member's card (its own row keeps the role "admin"); every
// other operator sees the cards read-only.
CardParts partsFor(const MemberModel& member, const CardFlags& flags);
// Whether the session is a developer account's administrator.
bool managesDeveloperMembers(const CardFlags& flags);
// Whether the page offers the add sheet: always, but in a developer account
// only to its administrator.
bool offersAdd(const CardFlags& flags);
bool anyAdmin(const QList<MemberModel>& members);
// How the page tells its members apart and names them to the backend: the
// row's id (other devices' codes reach it masked), or its device code for a
// row without one.
QString keyOf(const MemberModel& member);
// Whether the listed row of `deviceCode` has the role "admin".
bool rowIsAdmin(const QList<MemberModel>& members, const QString& deviceCode);

// "read", "create", "both"; "admin" in an owner session while no member is an
// admin or this one is; the member's own role last when it is none of these.
QStringList pickerEntries(const QString& currentRole, bool adminSession, bool orgHasAdmin);
// The add sheet's roles: "admin" only while no listed member has it.
QStringList addSheetRoles(bool orgHasAdmin);

// The label key of a role: "smartInviteRole_" + the role.
QString roleLabelKey(const QString& role);
QColor roleColor(const QString& role, const ColorScheme& cs);

// The first 8 characters of a device code, then "...".
QString shortCode(const QString& deviceCode);

struct Permission {
    QString id;
    const char* labelKey;
    char32_t icon;
};
// "balance", "delete", "contact", in this order.
const QList<Permission>& permissions();
// The selection with `id` removed when present, else appended.
QStringList toggled(QStringList selected, const QString& id);

} // namespace MembersView
