/*
 * Implements the process-wide ads object. A rewarded ad succeeds at once unless a test has
 * installed a step. The day of the last completed organisation ad is stored in Preferences under
 * "pro_ad_day" and cached in m_proAdDay after the first read.
 */
#include "services/ads/ads_service.h"

#include "core/preferences.h"

namespace {
const QString kProAdDayKey = QStringLiteral("pro_ad_day");
}

AdsService& AdsService::instance()
{
    static AdsService* service = new AdsService();
    return *service;
}

QCoro::Task<bool> AdsService::showRewardedForReward()
{
    if (m_rewardedStep) {
        QCoro::Task<bool> step = m_rewardedStep();
        const bool earned = co_await std::move(step);
        co_return earned;
    }
    // No rewarded ad exists on this platform: the reward is granted at once.
    co_return true;
}

QCoro::Task<bool> AdsService::proAdCoveredToday()
{
    // Preferences are read only once. A missing key caches the empty text, which never equals a
    // date, so the answer is false.
    if (!m_proAdDay)
        m_proAdDay = Preferences::instance().getString(kProAdDayKey).value_or(QString());
    // Both sides are "yyyy-MM-dd" text, so coverage ends at local midnight.
    co_return *m_proAdDay == today();
}

QCoro::Task<> AdsService::markProAdWatched()
{
    // The cache is updated before the write, so this process counts the day as covered even if
    // storing it fails.
    m_proAdDay = today();
    Preferences::instance().setString(kProAdDayKey, *m_proAdDay);
    co_return;
}

void AdsService::setSsvIdentity(const QString& userId, const QString& customData)
{
    m_ssvUserId = userId;
    m_ssvCustomData = customData;
}

QString AdsService::dayText(const QDate& date) { return date.toString(QStringLiteral("yyyy-MM-dd")); }

QString AdsService::today() { return dayText(QDate::currentDate()); }

void AdsService::resetForTesting()
{
    m_proAdDay.reset();
    m_ssvUserId.reset();
    m_ssvCustomData.reset();
    m_rewardedStep = nullptr;
}
