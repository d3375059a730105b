#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <optional>

#include "core/value_notifier.h"

// The places where an action may be preceded by a rewarded ad. The order is
// fixed; the name is also the suffix of the placement's preference key.
enum class AdPlacement {
    openRecords,
    createQr,
    openWallet,
    exitWallet,
    openMembers,
    editMember,
    editName,
    editEmail,
    revealScanCount,
    revealScanCountPro,
    openOrgCodes,
    editCodeGift,
    bottomBanner,
    unlockTemplate,
    removeTemplateLogo,
};

// The placement's name ("openRecords", ...).
QString adPlacementName(AdPlacement placement);
// The placement with that name, if any.
std::optional<AdPlacement> adPlacementFromName(const QString& name);

// One on/off switch per placement on this device, all on until switched off.
// The switches live for the whole process and are written through to the
// preference store ("adplc_" + name) once init() has run.
class AdPlacements {
public:
    AdPlacements() = delete;

    // Every placement in order.
    static QList<AdPlacement> all();

    // Loads the stored switches. Awaited once during start-up.
    static QCoro::Task<> init();
    // The switch; true when none was ever set.
    static bool isEnabled(AdPlacement placement);
    // Changes and stores one switch; increments revision() on every call.
    static QCoro::Task<> setEnabled(AdPlacement placement, bool enabled);
    // Whether the placement belongs to the organisation section.
    static bool isPro(AdPlacement placement);

    // Incremented by every setEnabled(); controls that depend on the switches listen to it.
    static ValueNotifier<int>& revision();

    // Back to the state of a fresh process (every switch on, nothing loaded); for tests.
    static void resetForTesting();
};
