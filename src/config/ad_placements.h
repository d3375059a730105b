#pragma once

#include <QCoroTask>

// The ad placements and their on/off switches.
class AdPlacements {
public:
    // Loads the per-placement switches from the preference store.
    static QCoro::Task<> init();
};
