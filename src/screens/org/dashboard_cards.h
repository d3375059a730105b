#pragma once

#include <QList>
#include <QRgb>
#include <QString>
#include <optional>

#include "config/ad_placements.h"

class SmartAccountProvider;

// The entries of the organisation dashboard.
enum class DashCardId {
    scan,
    create,
    orgCodes,
    wallet,
    members,
    orgSettings,
    accountInfo,
    developer,
};

// What the card table depends on, read from the session.
struct DashSessionView {
    bool canRead = false;
    bool canCreate = false;
    bool isAdmin = false; // role "admin"
    bool canViewAccount = false;
    bool hasSessionToken = false; // an owner's session token, present and not empty
    bool isDeveloper = false;

    static DashSessionView of(const SmartAccountProvider& session);
};

// One card of the dashboard: what it shows, the ad placement that guards it
// (if any) and the route of the page it opens.
struct DashCardSpec {
    DashCardId id;
    QString name; // the card widget's object name
    QString titleKey;
    QString descriptionKey;
    char32_t icon;
    QRgb accent;
    std::optional<AdPlacement> placement;
    QString route;
};

// The dashboard's card table and grid arithmetic, as plain functions.
namespace DashboardCards {

// Space between cards, both ways, and around the grid.
inline constexpr int kGap = 12;
inline constexpr int kMargin = 20;
// The width per column the grid aims for, and its column limits.
inline constexpr int kColumnWidth = 150;
inline constexpr int kMinColumns = 2;
inline constexpr int kMaxColumns = 6;

// The cards whose conditions hold for the session, in display order (the
// dashboard then drops those whose page has no factory yet).
QList<DashCardSpec> forSession(const DashSessionView& session);

struct Grid {
    int columns;
    double ratio; // card width over card height
};

// Columns and card ratio for the width the grid has (the page less its margins).
Grid gridFor(double width);

} // namespace DashboardCards
