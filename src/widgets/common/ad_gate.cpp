/*
 * Runs the rewarded-ad step as a coroutine and completes with whether the gated action may go on.
 */
#include "widgets/common/ad_gate.h"

#include <QPointer>
#include <QWidget>

#include "core/app_localizations.h"
#include "services/ads/ads_service.h"
#include "widgets/common/custom_snack_bar.h"

QCoro::Task<bool> AdGate::watch(QWidget* context, AdPlacement placement)
{
    // Kept as a QPointer because the widget may be destroyed during the awaits; the toast is shown
    // only if it still exists.
    QPointer<QWidget> ctx(context);
    if (!AdPlacements::isEnabled(placement))
        co_return true;
    AdsService& ads = AdsService::instance();
    const bool pro = AdPlacements::isPro(placement);
    if (pro) {
        QCoro::Task<bool> covered = ads.proAdCoveredToday();
        if (co_await std::move(covered))
            co_return true;
    }
    QCoro::Task<bool> rewarded = ads.showRewardedForReward();
    const bool earned = co_await std::move(rewarded);
    // Only an earned organisation ad is recorded, so a failed one does not cover the rest of the
    // day.
    if (earned && pro) {
        QCoro::Task<> mark = ads.markProAdWatched();
        co_await std::move(mark);
    }
    if (!earned && ctx)
        CustomSnackBar::showError(ctx, AppLocalizations::translate(QStringLiteral("adRewardFailed")));
    co_return earned;
}
