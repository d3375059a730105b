/*
 * Checks the ad gate that guards actions behind a rewarded ad, with the fixture swapping the
 * platform's ad step for a lambda that counts its runs and returns `rewardResult`. The tests cover
 * several rules: a placement switched off passes with no ad, and a successful pro-placement ad
 * stores today's date under `pro_ad_day` and waives the ad for every pro placement until the day
 * changes. Switches persist as `adplc_<name>` preferences only after `AdPlacements::init()` has
 * run. A failed ad blocks the action and raises a localized toast.
 */
#include <QDate>
#include <QLabel>
#include <gtest/gtest.h>

#include "config/ad_placements.h"
#include "core/app_localizations.h"
#include "core/preferences.h"
#include "services/ads/ads_service.h"
#include "support/ui_window.h"
#include "widgets/common/ad_gate.h"
#include "widgets/common/custom_snack_bar.h"

namespace lumora_test_gui_uikit_ad_gate_test {

namespace {

class AdGateTest : public UiWindowTest {
protected:
    void SetUp() override
    {
        UiWindowTest::SetUp();
        // Both singletons are reset before the counting step is installed and before `init()`
        // loads the switches, so every test starts from the stored preferences rather than from
        // state left by the previous test.
        AdPlacements::resetForTesting();
        AdsService::instance().resetForTesting();
        AdsService::instance().setRewardedStepForTesting([this]() -> QCoro::Task<bool> {
            ++rewardedRuns;
            co_return rewardResult;
        });
        waitForTask(AdPlacements::init());
    }

    void TearDown() override
    {
        // The toast is dismissed before the reset so a failure toast from one test cannot be read
        // by the next.
        CustomSnackBar::dismissCurrent();
        AdPlacements::resetForTesting();
        AdsService::instance().resetForTesting();
        UiWindowTest::TearDown();
    }

    // Runs the gate with `home` as the screen to report to and blocks until the coroutine answers
    // true (proceed) or false (blocked).
    bool gate(AdPlacement p) { return waitForTask(AdGate::watch(home, p)); }

    // Counts how many times the ad step actually ran; the pro-day shortcut is proven by this
    // staying unchanged.
    int rewardedRuns = 0;
    // What the installed step answers; tests set it to false to simulate a failed or skipped ad.
    bool rewardResult = true;
};

TEST_F(AdGateTest, EveryPlacementPassesWithTheDefaultSwitches)
{
    AdsService::instance().setRewardedStepForTesting(nullptr); // the platform's own step
    // The set has exactly 15 placements, and with default switches each must be enabled and pass
    // through the platform step.
    ASSERT_EQ(AdPlacements::all().size(), 15);
    for (AdPlacement p : AdPlacements::all()) {
        SCOPED_TRACE(adPlacementName(p).toStdString());
        EXPECT_TRUE(AdPlacements::isEnabled(p));
        EXPECT_TRUE(gate(p));
    }
}

TEST_F(AdGateTest, ProSetIsTheTenOrganisationPlacements)
{
    QStringList pro;
    for (AdPlacement p : AdPlacements::all())
        if (AdPlacements::isPro(p))
            pro << adPlacementName(p);
    EXPECT_EQ(pro,
              QStringList({"createQr", "openWallet", "exitWallet", "openMembers", "editMember", "editName", "editEmail",
                           "revealScanCountPro", "openOrgCodes", "editCodeGift"}));
}

TEST_F(AdGateTest, OneProAdCoversEveryProPlacementForTheRestOfTheDay)
{
    // The first pro placement of the day runs the step once and records today as yyyy-MM-dd.
    EXPECT_TRUE(gate(AdPlacement::openWallet));
    EXPECT_EQ(rewardedRuns, 1);
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    EXPECT_EQ(Preferences::instance().getString(QStringLiteral("pro_ad_day")), today);

    EXPECT_TRUE(gate(AdPlacement::openMembers));
    EXPECT_TRUE(gate(AdPlacement::editEmail));
    EXPECT_EQ(rewardedRuns, 1);

    // Placements outside the set always run the step.
    EXPECT_TRUE(gate(AdPlacement::openRecords));
    EXPECT_TRUE(gate(AdPlacement::revealScanCount));
    // One run from `openWallet` plus one each for `openRecords` and `revealScanCount` gives 3; the
    // two pro gates in between added none.
    EXPECT_EQ(rewardedRuns, 3);
}

TEST_F(AdGateTest, StoredDayCountsOnlyWhenItIsToday)
{
    // A stored date equal to today lets a pro placement through with zero step runs.
    Preferences::instance().setString(QStringLiteral("pro_ad_day"), AdsService::today());
    EXPECT_TRUE(gate(AdPlacement::openOrgCodes));
    EXPECT_EQ(rewardedRuns, 0);

    // A fresh service with a counting step that always succeeds, so only the stored date, now
    // yesterday, decides whether the step runs.
    AdsService::instance().resetForTesting();
    AdsService::instance().setRewardedStepForTesting([this]() -> QCoro::Task<bool> {
        ++rewardedRuns;
        co_return true;
    });
    Preferences::instance().setString(QStringLiteral("pro_ad_day"),
                                      AdsService::dayText(QDate::currentDate().addDays(-1)));
    EXPECT_TRUE(gate(AdPlacement::openOrgCodes));
    EXPECT_EQ(rewardedRuns, 1);
    // After the stale date forced one run, the stored date is moved forward to today.
    EXPECT_EQ(Preferences::instance().getString(QStringLiteral("pro_ad_day")), AdsService::today());
}

TEST_F(AdGateTest, DayTextHasTwoDigitMonthAndDay)
{
    EXPECT_EQ(AdsService::dayText(QDate(2026, 3, 7)), QStringLiteral("2026-03-07"));
    EXPECT_EQ(AdsService::dayText(QDate(2025, 12, 31)), QStringLiteral("2025-12-31"));
}

TEST_F(AdGateTest, SwitchedOffPlacementPassesWithoutTheStepAndStaysOffAfterRestart)
{
    // `revision()` rises by one on every `setEnabled` call, so observers can react to switch
    // changes.
    const int before = AdPlacements::revision().value();
    waitForTask(AdPlacements::setEnabled(AdPlacement::openRecords, false));
    EXPECT_EQ(AdPlacements::revision().value(), before + 1);
    EXPECT_TRUE(gate(AdPlacement::openRecords));
    EXPECT_EQ(rewardedRuns, 0);
    // The switch is stored as a boolean under the placement's name with the `adplc_` prefix.
    EXPECT_EQ(Preferences::instance().getBool(QStringLiteral("adplc_openRecords")), false);

    // Setting the same value again still counts as a change.
    waitForTask(AdPlacements::setEnabled(AdPlacement::openRecords, false));
    EXPECT_EQ(AdPlacements::revision().value(), before + 2);

    AdPlacements::resetForTesting();
    // After the reset and simulated restart, the switch reads its default (on) until `init()`
    // reloads the stored off value; untouched placements such as `createQr` stay on.
    data.simulateRestart();
    EXPECT_TRUE(AdPlacements::isEnabled(AdPlacement::openRecords));
    waitForTask(AdPlacements::init());
    EXPECT_FALSE(AdPlacements::isEnabled(AdPlacement::openRecords));
    EXPECT_TRUE(AdPlacements::isEnabled(AdPlacement::createQr));
}

TEST_F(AdGateTest, SwitchesChangedBeforeLoadingAreNotStored)
{
    AdPlacements::resetForTesting();
    // Without `init()` the switch changes in memory only and writes no preference.
    waitForTask(AdPlacements::setEnabled(AdPlacement::editName, false));
    EXPECT_FALSE(AdPlacements::isEnabled(AdPlacement::editName));
    EXPECT_FALSE(Preferences::instance().contains(QStringLiteral("adplc_editName")));
}

TEST_F(AdGateTest, FailedRewardBlocksTheActionAndShowsTheErrorToast)
{
    rewardResult = false;
    // A false reward blocks a pro placement, shows the `adRewardFailed` toast, and leaves no pro
    // day stored, so the next pro action asks again.
    EXPECT_FALSE(gate(AdPlacement::editMember));
    EXPECT_EQ(CustomSnackBar::currentToastMessage(), AppLocalizations::translate(QStringLiteral("adRewardFailed")));
    EXPECT_FALSE(Preferences::instance().contains(QStringLiteral("pro_ad_day")));

    // Without a screen to report to, the gate still answers.
    CustomSnackBar::dismissCurrent();
    // With a null screen the gate still returns false from the failing step, and no toast is
    // created.
    EXPECT_FALSE(waitForTask(AdGate::watch(nullptr, AdPlacement::openRecords)));
    EXPECT_EQ(CustomSnackBar::currentToast(), nullptr);
}

} // namespace

} // namespace lumora_test_gui_uikit_ad_gate_test
