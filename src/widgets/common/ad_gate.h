#pragma once

#include <QCoroTask>

#include "config/ad_placements.h"

class QWidget;

// The gate a screen awaits before an ad-supported action; the action goes on
// only when it completes with true.
class AdGate {
public:
    AdGate() = delete;

    // True at once for a switched-off placement, and for an organisation
    // placement when an organisation ad was already completed today;
    // otherwise the result of the rewarded step (a failure shows the error
    // toast "adRewardFailed" while `context` still exists).
    static QCoro::Task<bool> watch(QWidget* context, AdPlacement placement);
};
