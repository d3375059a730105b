/*
 * Decides which dashboard cards a session sees and how the card grid is sized. DashSessionView
 * copies the provider's permission flags into plain booleans, so forSession works without a
 * provider. forSession appends in a fixed order: scan, create, organisation codes, wallet,
 * members, settings, account info, developer. The organisation codes and wallet cards are always
 * present. gridFor derives the column count from the width and picks a tile ratio from width
 * bands.
 */
#include "screens/org/dashboard_cards.h"

#include <algorithm>
#include <cmath>

#include "core/material_icon.h"
#include "providers/smart_account_provider.h"
#include "ui/page_routes.h"

DashSessionView DashSessionView::of(const SmartAccountProvider& session)
{
    DashSessionView v;
    v.canRead = session.canRead();
    v.canCreate = session.canCreate();
    v.isAdmin = session.isAdmin();
    v.canViewAccount = session.canViewAccount();
    // hasSessionToken is filled from isAdminSession.
    v.hasSessionToken = session.isAdminSession();
    v.isDeveloper = session.isDeveloper();
    return v;
}

namespace DashboardCards {

QList<DashCardSpec> forSession(const DashSessionView& s)
{
    QList<DashCardSpec> cards;
    if (s.canRead)
        cards.append({DashCardId::scan, QStringLiteral("scanCard"), QStringLiteral("smartInviteScan"), QStringLiteral("smartInviteScanDesc"),
                      MaterialIcon::qrCodeScanner, qRgb(0x00, 0x89, 0x7B), std::nullopt, PageRoutes::orgScan});
    if (s.canCreate)
        cards.append({DashCardId::create, QStringLiteral("createCodeCard"), QStringLiteral("smartInviteCreateCode"),
                      QStringLiteral("smartInviteCreateDesc"), MaterialIcon::qrCode2, qRgb(0x1E, 0x88, 0xE5),
                      std::nullopt, PageRoutes::creator});
    cards.append({DashCardId::orgCodes, QStringLiteral("orgCodesCard"), QStringLiteral("orgCodesTitle"), QStringLiteral("orgCodesDesc"),
                  MaterialIcon::article, qRgb(0x5E, 0x35, 0xB1), AdPlacement::openOrgCodes, PageRoutes::orgCodes});
    cards.append({DashCardId::wallet, QStringLiteral("walletCard"), QStringLiteral("walletTitle"), QStringLiteral("walletDesc"),
                  MaterialIcon::accountBalanceWallet, qRgb(0x43, 0xA0, 0x47), AdPlacement::openWallet,
                  PageRoutes::wallet});
    // A developer account's operators sign in with its password and answer
    // their own member role: each sees the members page (read-only unless it
    // is the administrator's).
    if (s.isAdmin || (s.isDeveloper && s.hasSessionToken))
        cards.append({DashCardId::members, QStringLiteral("membersCard"), QStringLiteral("smartInviteMembers"), QStringLiteral("smartInviteMembersDesc"),
                      MaterialIcon::group, qRgb(0xF5, 0x7C, 0x00), AdPlacement::openMembers, PageRoutes::orgMembers});
    if (s.hasSessionToken)
        cards.append({DashCardId::orgSettings, QStringLiteral("orgSettingsCard"), QStringLiteral("orgSettings"), QStringLiteral("orgSettingsDesc"),
                      MaterialIcon::settings, qRgb(0x54, 0x6E, 0x7A), std::nullopt, PageRoutes::orgSettings});
    // Settings and account info never appear together: a session token shows settings, and without
    // one account info appears if the account may be viewed.
    if (s.canViewAccount && !s.hasSessionToken)
        cards.append({DashCardId::accountInfo, QStringLiteral("accountInfoCard"), QStringLiteral("accountInfoTitle"), QStringLiteral("accountInfoDesc"),
                      MaterialIcon::infoOutline, qRgb(0x00, 0xAC, 0xC1), std::nullopt, PageRoutes::accountInfo});
    if (s.isDeveloper && s.hasSessionToken)
        cards.append({DashCardId::developer, QStringLiteral("developerCard"), QStringLiteral("developerPanel"), QStringLiteral("allAccounts"),
                      MaterialIcon::code, qRgb(0xD8, 0x1B, 0x60), std::nullopt, PageRoutes::developer});
    return cards;
}

Grid gridFor(double width)
{
    // A width too narrow for one column still yields kMinColumns, and a very wide one stops at
    // kMaxColumns.
    const int columns = std::clamp(int(std::floor(width / kColumnWidth)), kMinColumns, kMaxColumns);
    // Bands are exclusive at their lower edge: a width of 900 gets 1.0, 901 gets 1.1, and 400 or
    // less keeps 0.8.
    double ratio = 0.8;
    if (width > 1200)
        ratio = 1.2;
    else if (width > 900)
        ratio = 1.1;
    else if (width > 600)
        ratio = 1.0;
    else if (width > 400)
        ratio = 0.9;
    return {columns, ratio};
}

} // namespace DashboardCards
