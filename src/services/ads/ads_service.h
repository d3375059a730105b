#pragma once

#include <QCoroTask>
#include <QDate>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

// The process-wide ads object. This platform has no rewarded ads: the
// rewarded step succeeds at once. It also remembers the local day on which an
// ad of an organisation-section placement was completed ("pro_ad_day"), since
// one such ad covers every organisation placement for the rest of that day.
class AdsService : public QObject {
    Q_OBJECT
public:
    static AdsService& instance();

    // True when the user earned the reward; always true on this platform.
    QCoro::Task<bool> showRewardedForReward();
    // True when an organisation-section ad was completed today (local date).
    QCoro::Task<bool> proAdCoveredToday();
    // Remembers today as that day; a failed write is ignored.
    QCoro::Task<> markProAdWatched();

    // Identity for the server-side check of rewarded ads; nothing on this platform reads it.
    void setSsvIdentity(const QString& userId, const QString& customData);
    std::optional<QString> ssvUserId() const { return m_ssvUserId; }
    std::optional<QString> ssvCustomData() const { return m_ssvCustomData; }

    // A local date in the stored form: "2026-03-07".
    static QString dayText(const QDate& date);
    // Today's local date in that form.
    static QString today();

    // Tests replace the rewarded step and forget the remembered day.
    using RewardedStep = std::function<QCoro::Task<bool>()>;
    void setRewardedStepForTesting(RewardedStep step) { m_rewardedStep = std::move(step); }
    void resetForTesting();

private:
    AdsService() = default;

    std::optional<QString> m_ssvUserId;
    std::optional<QString> m_ssvCustomData;
    std::optional<QString> m_proAdDay;
    RewardedStep m_rewardedStep;
};
