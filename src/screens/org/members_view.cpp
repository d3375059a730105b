/*
 * Decides, from a member row and a few session facts, what a members card shows. partsFor turns
 * CardFlags into CardParts; it checks keyOf first and, in a developer account, defers to
 * managesDeveloperMembers. The role picker and the add sheet both start from "read", "create",
 * "both" and differ only in when "admin" joins. The other helpers map roles to label keys and
 * colours, shorten device codes and toggle permission selections.
 */
#include "screens/org/members_view.h"

#include <algorithm>

#include "core/material_icon.h"
#include "core/theme/color_scheme.h"

namespace MembersView {

CardParts partsFor(const MemberModel& member, const CardFlags& flags)
{
    const bool memberIsAdmin = member.role == QLatin1String("admin");
    CardParts parts;
    // The badge is set before the early returns, so even a keyless or read-only card still marks
    // this device.
    parts.youBadge = flags.thisDevice;
    // A row with an empty id and an empty device code leaves every action off.
    if (keyOf(member).isEmpty())
        return parts;
    if (flags.developer) {
        // Only the administrator manages a developer account's members, and
        // its own row keeps the role "admin".
        if (!managesDeveloperMembers(flags))
            return parts;
        parts.renamePencil = true;
        // On the administrator's own card (thisDevice) only the pencil appears, so the session
        // cannot demote or restrict itself.
        parts.rolePicker = !flags.thisDevice && !memberIsAdmin;
        parts.canViewRow = !flags.thisDevice;
        parts.devPermissionsRow = !flags.thisDevice && !memberIsAdmin;
        return parts;
    }
    parts.renamePencil = flags.adminRole;
    // An owner session gets the picker on every card, its own and an admin's included. Without the
    // owner token the "admin" role only gets it on other non-admin members. Example: adminRole
    // true, adminSession false, thisDevice false, role "read" gives true.
    parts.rolePicker = flags.adminSession || (flags.adminRole && !flags.thisDevice && !memberIsAdmin);
    parts.canViewRow = flags.adminSession && !flags.thisDevice;
    return parts;
}

// The id wins; an empty id falls back to the device code, so a row with both empty yields an empty
// key.
QString keyOf(const MemberModel& member) { return member.id.isEmpty() ? member.deviceCode : member.id; }

bool managesDeveloperMembers(const CardFlags& flags) { return flags.adminSession && flags.ownRowAdmin; }

bool offersAdd(const CardFlags& flags) { return !flags.developer || managesDeveloperMembers(flags); }

bool anyAdmin(const QList<MemberModel>& members)
{
    return std::any_of(members.begin(), members.end(),
                       [](const MemberModel& m) { return m.role == QLatin1String("admin"); });
}

bool rowIsAdmin(const QList<MemberModel>& members, const QString& deviceCode)
{
    // An empty device code never matches, not even a row whose device code is also empty.
    return !deviceCode.isEmpty() && std::any_of(members.begin(), members.end(), [&](const MemberModel& m) {
        return m.deviceCode == deviceCode && m.role == QLatin1String("admin");
    });
}

QStringList pickerEntries(const QString& currentRole, bool adminSession, bool orgHasAdmin)
{
    QStringList entries{QStringLiteral("read"), QStringLiteral("create"), QStringLiteral("both")};
    // Example: owner session, the organisation already has an admin, current role "read" gives
    // three entries; current role "admin" appends "admin".
    if (adminSession && (!orgHasAdmin || currentRole == QLatin1String("admin")))
        entries << QStringLiteral("admin");
    // A role outside the list, for instance "viewer" or an empty one, is appended so the picker
    // can still show the current value.
    if (!entries.contains(currentRole))
        entries << currentRole;
    return entries;
}

QStringList addSheetRoles(bool orgHasAdmin)
{
    QStringList roles{QStringLiteral("read"), QStringLiteral("create"), QStringLiteral("both")};
    if (!orgHasAdmin)
        roles << QStringLiteral("admin");
    return roles;
}

QString roleLabelKey(const QString& role) { return QStringLiteral("smartInviteRole_") + role; }

QColor roleColor(const QString& role, const ColorScheme& cs)
{
    if (role == QLatin1String("create"))
        return cs.secondary;
    if (role == QLatin1String("both"))
        return QColor(0x2E, 0x7D, 0x32);
    if (role == QLatin1String("admin"))
        return cs.primary;
    // Every other role, "read" included, gets this colour.
    return QColor(0xF5, 0x7C, 0x00);
}

// A code shorter than 8 characters comes back whole, still followed by "...".
QString shortCode(const QString& deviceCode) { return deviceCode.left(8) + QStringLiteral("..."); }

const QList<Permission>& permissions()
{
    static const QList<Permission> list{
        {QStringLiteral("balance"), "devPermBalance", MaterialIcon::accountBalanceWallet},
        {QStringLiteral("delete"), "devPermDelete", MaterialIcon::deleteOutline},
        {QStringLiteral("contact"), "devPermContact", MaterialIcon::tune},
    };
    return list;
}

QStringList toggled(QStringList selected, const QString& id)
{
    if (selected.contains(id))
        selected.removeAll(id);
    else
        selected << id;
    return selected;
}

} // namespace MembersView
