#pragma once

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <chrono>
#include <optional>

#include "core/json.h"
#include "core/value_notifier.h"
#include "models/admin_ad.h"

// House ads and site settings of the backend. One process-wide instance,
// created on first use.
//
// The active house ads are published in ads(): first from the preference cache
// ("admin_ads_cache_v1", written with its time in "admin_ads_cache_at"), at
// once, then from the backend table "admin_ads", read in the background at
// each start and again whenever the main menu shows and the list was last
// read (or tried) more than recheckAge ago, so an ad the operators
// withdrew or added shows as such without waiting for the cache to age. The
// operators' console lists, saves, switches and deletes house ads and writes
// site settings through the backend function "admin_ads". Nothing here throws.
class AdminAdsService : public QObject {
    Q_OBJECT
public:
    static inline const QString kCacheKey = QStringLiteral("admin_ads_cache_v1");
    static inline const QString kCacheAtKey = QStringLiteral("admin_ads_cache_at");
    // A cache is stale when strictly older than this.
    static constexpr std::chrono::milliseconds kCacheMaxAge = std::chrono::hours(6);
    // The main menu reads the list again once it is older than this.
    static inline std::chrono::milliseconds recheckAge{std::chrono::minutes(5)};

    static AdminAdsService& instance();

    // The published list, empty at start; replaced as a whole.
    ValueNotifier<QList<AdminAd>>& ads() { return *m_ads; }

    // Runs once per process: publishes the cached list, then starts a refresh
    // (not awaited). Started after the first frame.
    QCoro::Task<> init();
    // Fetches the active ads (15-second limit), publishes them and writes the
    // cache. A status other than 200, a failure or an unreadable row ends it
    // silently and leaves the published list and the cache as they were.
    // Refreshes may overlap: the answer of the one started last that came
    // back wins, an older one arriving after it is dropped.
    QCoro::Task<> refresh();
    // Starts a refresh (not awaited) when init has run and the list was last
    // read or tried more than `age` ago; nothing otherwise.
    void refreshIfOlderThan(std::chrono::milliseconds age);
    // True when the cache time is missing, unreadable or more than six hours ago.
    bool isStale() const;

    // The text value of the "app_settings" row `key` (10-second limit): a
    // string value as it is, any other JSON value as its compact JSON text; the
    // empty text when the reply is an empty array or its first row has no
    // value. Null when the read failed: a status other than 200, a failure or
    // a body that is not a JSON array. Writers of a setting read it first and
    // write only after a read that did not fail.
    static QCoro::Task<std::optional<QString>> readSetting(QString key);
    // readSetting with a failed read as the empty text.
    static QCoro::Task<QString> getSetting(QString key);

    // ---- Console calls (backend function "admin_ads", 30-second limit) ----
    // Every body starts with "action", "org_code", "device_code" and, when a
    // non-empty session token is given, "session_token"; then the action's keys.

    // The house ads when the reply's "success" is true (no "ads" array: an
    // empty list); a row that cannot be read is skipped. Null otherwise.
    static QCoro::Task<std::optional<QList<AdminAd>>> adminList(QString deviceCode, QString orgCode,
                                                                std::optional<QString> sessionToken);
    // Creates (no or empty id) or updates an ad. Sends "id" only when given and
    // not empty, "content" as prepared by the console (language to an object
    // with "icon", "text", "link"), "icons" (language to base64 image text)
    // only when not empty, "sort_order" and "active". Answers the reply object.
    static QCoro::Task<ordered_json> adminSave(QString deviceCode, QString orgCode, std::optional<QString> sessionToken,
                                               bool active, ordered_json content, ordered_json icons,
                                               std::optional<QString> id, qint64 sortOrder);
    // True when the reply's "success" is true.
    static QCoro::Task<bool> adminToggle(QString deviceCode, QString orgCode, std::optional<QString> sessionToken,
                                         bool active, QString id);
    static QCoro::Task<bool> adminDelete(QString deviceCode, QString orgCode, std::optional<QString> sessionToken,
                                         QString id);
    static QCoro::Task<bool> adminSetSetting(QString deviceCode, QString orgCode, std::optional<QString> sessionToken,
                                             QString key, QString value);
    // The same write, answering the reply object (the refusal's "message").
    static QCoro::Task<ordered_json> adminWriteSetting(QString deviceCode, QString orgCode,
                                                       std::optional<QString> sessionToken, QString key,
                                                       QString value);

    // Posts one console body and gives the reply object whatever its status; a
    // reply that is JSON but no object gives {"success": false, "message":
    // "unexpected_response"}, a connection failure "no_internet", any other
    // failure the error's text.
    static QCoro::Task<ordered_json> callAdmin(ordered_json body);

    // Forgets the published list and whether init has run (tests).
    void resetForTesting();

private:
    AdminAdsService();
    static ordered_json consoleBody(const char* action, const QString& deviceCode, const QString& orgCode,
                                    const std::optional<QString>& sessionToken);

    ValueNotifier<QList<AdminAd>>* m_ads;
    bool m_initialised = false;
    quint64 m_refreshGeneration = 0; // of the refresh started last
    quint64 m_shownGeneration = 0; // of the refresh whose list is published
    qint64 m_lastTryMs = 0; // when a refresh last started, since the epoch
};
