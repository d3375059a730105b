/*
 * Keeps one process-wide on/off switch per ad placement, backed by a static table that gives each
 * placement its name and organisation flag. All switches start on. init() overlays the values
 * found in preferences and remembers the store, so later setEnabled() calls write through to it.
 * Each change also bumps the revision notifier that dependent controls watch.
 */
#include "config/ad_placements.h"

#include <QHash>

#include "core/preferences.h"

namespace {

struct PlacementInfo {
    AdPlacement placement;
    const char* name;
    bool pro;
};

// infoOf() indexes this table by the enum's value, so the rows must stay in the enum's declaration
// order, one per enumerator.
constexpr PlacementInfo kPlacements[] = {
    {AdPlacement::openRecords, "openRecords", false},
    {AdPlacement::createQr, "createQr", true},
    {AdPlacement::openWallet, "openWallet", true},
    {AdPlacement::exitWallet, "exitWallet", true},
    {AdPlacement::openMembers, "openMembers", true},
    {AdPlacement::editMember, "editMember", true},
    {AdPlacement::editName, "editName", true},
    {AdPlacement::editEmail, "editEmail", true},
    {AdPlacement::revealScanCount, "revealScanCount", false},
    {AdPlacement::revealScanCountPro, "revealScanCountPro", true},
    {AdPlacement::openOrgCodes, "openOrgCodes", true},
    {AdPlacement::editCodeGift, "editCodeGift", true},
    {AdPlacement::bottomBanner, "bottomBanner", false},
    {AdPlacement::unlockTemplate, "unlockTemplate", false},
    {AdPlacement::removeTemplateLogo, "removeTemplateLogo", false},
};

const PlacementInfo& infoOf(AdPlacement placement) { return kPlacements[size_t(placement)]; }

// For example, createQr is stored under "adplc_createQr".
QString keyOf(AdPlacement placement) { return QStringLiteral("adplc_") + adPlacementName(placement); }

struct State {
    QHash<int, bool> enabled;
    Preferences* prefs = nullptr;

    State() { reset(); }
    void reset()
    {
        enabled.clear();
        for (const PlacementInfo& p : kPlacements)
            enabled.insert(int(p.placement), true);
        // With no store set, setEnabled() changes the switches only in memory until init() runs
        // again.
        prefs = nullptr;
    }
};

State& state()
{
    static State s;
    return s;
}

} // namespace

QString adPlacementName(AdPlacement placement) { return QString::fromLatin1(infoOf(placement).name); }

std::optional<AdPlacement> adPlacementFromName(const QString& name)
{
    for (const PlacementInfo& p : kPlacements)
        if (name == QLatin1String(p.name))
            return p.placement;
    return std::nullopt;
}

QList<AdPlacement> AdPlacements::all()
{
    QList<AdPlacement> out;
    for (const PlacementInfo& p : kPlacements)
        out << p.placement;
    return out;
}

QCoro::Task<> AdPlacements::init()
{
    State& s = state();
    s.prefs = &Preferences::instance();
    for (const PlacementInfo& p : kPlacements)
        if (const std::optional<bool> stored = s.prefs->getBool(keyOf(p.placement)))
            s.enabled.insert(int(p.placement), *stored);
    co_return;
}

bool AdPlacements::isEnabled(AdPlacement placement) { return state().enabled.value(int(placement), true); }

QCoro::Task<> AdPlacements::setEnabled(AdPlacement placement, bool enabled)
{
    State& s = state();
    // The map is updated before the revision bumps, so a listener that reads isEnabled() already
    // sees the new value.
    s.enabled.insert(int(placement), enabled);
    ValueNotifier<int>& rev = revision();
    rev.setValue(rev.value() + 1);
    if (s.prefs)
        s.prefs->setBool(keyOf(placement), enabled);
    co_return;
}

bool AdPlacements::isPro(AdPlacement placement) { return infoOf(placement).pro; }

ValueNotifier<int>& AdPlacements::revision()
{
    // Allocated once and never destroyed, so it stays usable for the whole process;
    // resetForTesting() leaves its count as it is.
    static ValueNotifier<int>* notifier = new ValueNotifier<int>(0);
    return *notifier;
}

void AdPlacements::resetForTesting() { state().reset(); }
