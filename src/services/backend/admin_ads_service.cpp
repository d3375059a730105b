/*
 * Publishes the active house ads through a notifier. It first seeds the notifier from a JSON
 * preference cache, then replaces the list from the backend table, and it also wraps the
 * operators' console actions on the admin_ads function. Each refresh is stamped with a rising
 * generation, and a refresh publishes only if no later one has published already. Only a published
 * list is written back to the cache, together with its time. Settings are read directly from the
 * app_settings table, while console calls build their body with ConsoleCall and post through
 * callAdmin.
 */
#include "services/backend/admin_ads_service.h"

#include <QDateTime>
#include <QUrl>
#include <exception>

#include "config/backend_config.h"
#include "core/http_client.h"
#include "core/log.h"
#include "core/network_errors.h"
#include "core/preferences.h"
#include "services/backend/console_call.h"
#include "services/backend/smart_account_service.h"

namespace {

// The server filters and orders the rows: only active ones, by sort_order and then by creation
// time, so the published list keeps the backend's order.
const QString kAdsQuery = QStringLiteral("admin_ads?active=eq.true&order=sort_order.asc,created_at.asc&select=*");

using ConsoleCall::failure;
using ConsoleCall::succeeded;

} // namespace

AdminAdsService::AdminAdsService()
    : m_ads(new ValueNotifier<QList<AdminAd>>({}, this))
{
}

AdminAdsService& AdminAdsService::instance()
{
    // Created with new on the first call and never deleted; the constructor is private, so this is
    // the only instance.
    static AdminAdsService* service = new AdminAdsService();
    return *service;
}

void AdminAdsService::resetForTesting()
{
    m_initialised = false;
    // Any in-flight refresh older than the latest one started will drop its answer, but the latest
    // one can still publish.
    m_shownGeneration = m_refreshGeneration;
    m_lastTryMs = 0;
    m_ads->setValue({});
}

QCoro::Task<> AdminAdsService::init()
{
    if (m_initialised)
        co_return;
    // Set first, so a second call returns without reading the cache or starting another refresh.
    m_initialised = true;

    const std::optional<QString> cached = Preferences::instance().getString(kCacheKey);
    if (cached && !cached->isEmpty()) {
        // A throw while reading the cache or any of its rows discards the whole cached list and
        // leaves the published list as it was.
        try {
            const std::optional<ordered_json> list = json::parse(cached->toUtf8());
            if (list && list->is_array()) {
                QList<AdminAd> ads;
                for (const ordered_json& row : *list)
                    ads.append(AdminAd::fromJson(row));
                m_ads->setValue(std::move(ads));
            }
        } catch (const std::exception& e) {
            qCWarning(lcBackendClient) << "House ads: cached list unreadable:" << e.what();
        }
    }

    // The cached list shows at once; what the operators changed since it was
    // written comes from the backend in the background.
    refresh();
}

void AdminAdsService::refreshIfOlderThan(std::chrono::milliseconds age)
{
    if (!m_initialised)
        return;
    // Every refresh notes when it started, and init always starts one.
    if (QDateTime::currentMSecsSinceEpoch() - m_lastTryMs > qint64(age.count()))
        refresh();
}

bool AdminAdsService::isStale() const
{
    const std::optional<qint64> at = Preferences::instance().getInt(kCacheAtKey);
    if (!at)
        return true;
    const qint64 age = QDateTime::currentMSecsSinceEpoch() - *at;
    // Example: six hours is 21600000 ms, so a cache written exactly that long ago is still fresh,
    // and one millisecond more makes it stale.
    return age > qint64(kCacheMaxAge.count());
}

QCoro::Task<> AdminAdsService::refresh()
{
    // The generation is bumped and the start time stamped before the request, so overlapping
    // refreshes get increasing generations and the age check counts from the start, not from the
    // answer.
    const quint64 generation = ++m_refreshGeneration;
    m_lastTryMs = QDateTime::currentMSecsSinceEpoch();
    const QUrl url(BackendConfig::current().restUrl(kAdsQuery));
    QCoro::Task<HttpResponse> getting = HttpClient::get(url, SmartAccountService::headers(), std::chrono::seconds(15));
    const HttpResponse response = co_await std::move(getting);
    // A later refresh's list is shown already: this older one is not.
    if (response.status != 200 || generation < m_shownGeneration)
        co_return;
    try {
        const std::optional<ordered_json> rows = json::parse(response.body);
        if (!rows || !rows->is_array())
            co_return;
        QList<AdminAd> ads;
        ordered_json cache = ordered_json::array();
        for (const ordered_json& row : *rows) {
            AdminAd ad = AdminAd::fromJson(row);
            // The cache stores each row as produced by toJson rather than the raw backend row, so
            // init rereads the model's own shape.
            cache.push_back(ad.toJson());
            ads.append(std::move(ad));
        }
        // The list and the cache change only after every row has parsed. Example: refreshes 3 and
        // 4 overlap. If 4 answers first, shown becomes 4 and 3 is later dropped because 3 < 4. If
        // 3 answers first, it publishes and 4 then replaces it.
        m_shownGeneration = generation;
        m_ads->setValue(std::move(ads));
        Preferences& prefs = Preferences::instance();
        prefs.setString(kCacheKey, QString::fromUtf8(json::dump(cache)));
        prefs.setInt(kCacheAtKey, QDateTime::currentMSecsSinceEpoch());
    } catch (const std::exception& e) {
        qCWarning(lcBackendClient) << "House ads: backend list unreadable:" << e.what();
    }
}

QCoro::Task<std::optional<QString>> AdminAdsService::readSetting(QString key)
{
    // The key is percent-encoded so that a key holding '&', '#' or '+' still
    // names one row instead of changing the query.
    const QString query = QStringLiteral("app_settings?key=eq.") + QString::fromLatin1(QUrl::toPercentEncoding(key))
        + QStringLiteral("&select=value");
    const QUrl url(BackendConfig::current().restUrl(query));
    QCoro::Task<HttpResponse> getting = HttpClient::get(url, SmartAccountService::headers(), std::chrono::seconds(10));
    const HttpResponse response = co_await std::move(getting);
    // A status other than 200 is a failed read (null), unlike a missing row, which gives the empty
    // text, so callers can tell the two apart.
    if (response.status != 200)
        co_return std::nullopt;

    const std::optional<ordered_json> rows = json::parse(response.body);
    if (!rows || !rows->is_array())
        co_return std::nullopt;
    if (rows->empty())
        co_return QString();
    // Only the first row is read; any further rows with the same key are ignored.
    const ordered_json& first = rows->front();
    if (!first.is_object())
        co_return QString();
    auto it = first.find("value");
    if (it == first.end() || it->is_null())
        co_return QString();
    if (it->is_string())
        co_return json::toQString(it->get_ref<const std::string&>());
    co_return QString::fromUtf8(json::dump(*it));
}

QCoro::Task<QString> AdminAdsService::getSetting(QString key)
{
    QCoro::Task<std::optional<QString>> reading = readSetting(std::move(key));
    const std::optional<QString> value = co_await std::move(reading);
    // A failed read and an empty value both become "" here.
    co_return value.value_or(QString());
}

// ---- Console calls ---------------------------------------------------------

ordered_json AdminAdsService::consoleBody(const char* action, const QString& deviceCode, const QString& orgCode,
                                          const std::optional<QString>& sessionToken)
{
    return ConsoleCall::body(action, deviceCode, orgCode, sessionToken);
}

QCoro::Task<ordered_json> AdminAdsService::callAdmin(ordered_json body)
{
    // Every console action shares the 30-second limit, and the reply is always an object, a
    // made-up failure object when the request failed.
    return ConsoleCall::post(QStringLiteral("admin_ads"), std::move(body), std::chrono::seconds(30));
}

QCoro::Task<std::optional<QList<AdminAd>>> AdminAdsService::adminList(QString deviceCode, QString orgCode,
                                                                      std::optional<QString> sessionToken)
{
    QCoro::Task<ordered_json> call = callAdmin(consoleBody("list", deviceCode, orgCode, sessionToken));
    const ordered_json reply = co_await std::move(call);
    if (!succeeded(reply))
        co_return std::nullopt;
    QList<AdminAd> ads;
    auto it = reply.find("ads");
    // A success without a usable "ads" array yields an empty list, not null, so it stays distinct
    // from a failed call.
    if (it == reply.end() || !it->is_array())
        co_return ads;
    for (const ordered_json& row : *it) {
        try {
            ads.append(AdminAd::fromJson(row));
        } catch (const std::exception& e) {
            // One unreadable row must not hide the others from the console.
            qCWarning(lcBackendClient) << "House ads: skipped a row of the console list:" << e.what();
        }
    }
    co_return ads;
}

QCoro::Task<ordered_json> AdminAdsService::adminSave(QString deviceCode, QString orgCode,
                                                     std::optional<QString> sessionToken, bool active,
                                                     ordered_json content, ordered_json icons,
                                                     std::optional<QString> id, qint64 sortOrder)
{
    ordered_json body = consoleBody("save", deviceCode, orgCode, sessionToken);
    if (id && !id->isEmpty())
        body["id"] = json::toStd(*id);
    // A null content is sent as {}, so "content" is always an object.
    body["content"] = content.is_null() ? ordered_json::object() : std::move(content);
    // Icons are left out when null or empty, so a save with no images sends no "icons" key.
    if (!icons.is_null() && !icons.empty())
        body["icons"] = std::move(icons);
    // sort_order and active are always sent, on updates as well as creates.
    body["sort_order"] = sortOrder;
    body["active"] = active;
    QCoro::Task<ordered_json> call = callAdmin(std::move(body));
    co_return co_await std::move(call);
}

QCoro::Task<bool> AdminAdsService::adminToggle(QString deviceCode, QString orgCode, std::optional<QString> sessionToken,
                                               bool active, QString id)
{
    ordered_json body = consoleBody("toggle", deviceCode, orgCode, sessionToken);
    body["id"] = json::toStd(id);
    body["active"] = active;
    QCoro::Task<ordered_json> call = callAdmin(std::move(body));
    const ordered_json reply = co_await std::move(call);
    // Only a JSON boolean true counts; the failure objects made by ConsoleCall carry false.
    co_return succeeded(reply);
}

QCoro::Task<bool> AdminAdsService::adminDelete(QString deviceCode, QString orgCode, std::optional<QString> sessionToken,
                                               QString id)
{
    ordered_json body = consoleBody("delete", deviceCode, orgCode, sessionToken);
    body["id"] = json::toStd(id);
    QCoro::Task<ordered_json> call = callAdmin(std::move(body));
    const ordered_json reply = co_await std::move(call);
    co_return succeeded(reply);
}

QCoro::Task<bool> AdminAdsService::adminSetSetting(QString deviceCode, QString orgCode,
                                                   std::optional<QString> sessionToken, QString key, QString value)
{
    // This is the same request as adminWriteSetting reduced to its success flag, so the refusal
    // message is dropped.
    QCoro::Task<ordered_json> call = adminWriteSetting(deviceCode, orgCode, sessionToken, key, value);
    const ordered_json reply = co_await std::move(call);
    co_return succeeded(reply);
}

QCoro::Task<ordered_json> AdminAdsService::adminWriteSetting(QString deviceCode, QString orgCode,
                                                             std::optional<QString> sessionToken, QString key,
                                                             QString value)
{
    ordered_json body = consoleBody("set_setting", deviceCode, orgCode, sessionToken);
    body["key"] = json::toStd(key);
    // The value is always sent as a JSON string whatever the setting holds, and readSetting gives
    // string values back unchanged.
    body["value"] = json::toStd(value);
    QCoro::Task<ordered_json> call = callAdmin(std::move(body));
    co_return co_await std::move(call);
}
