/*
 * Provides the process-wide AdminAdsService and reads single "app_settings" rows through the
 * backend's REST URL, sent with SmartAccountService's headers. init() currently finishes at once
 * without doing anything.
 */
#include "services/admin_ads_service.h"

#include <QUrl>

#include "config/backend_config.h"
#include "core/http_client.h"
#include "core/json.h"
#include "services/smart_account_service.h"

AdminAdsService& AdminAdsService::instance()
{
    // Created on the first call and never deleted, so no static destruction order can affect it.
    static AdminAdsService* service = new AdminAdsService();
    return *service;
}

QCoro::Task<QString> AdminAdsService::getSetting(QString key)
{
    // The key is percent-encoded so that a key holding '&', '#' or '+' still
    // names one row instead of changing the query.
    const QString query = QStringLiteral("app_settings?key=eq.")
        + QString::fromLatin1(QUrl::toPercentEncoding(key)) + QStringLiteral("&select=value");
    const QUrl url(BackendConfig::current().restUrl(query));
    const HttpResponse response =
        co_await HttpClient::get(url, SmartAccountService::headers(), std::chrono::seconds(10));
    // Any status other than 200, including errors, yields the empty text.
    if (response.status != 200)
        co_return QString();

    const std::optional<ordered_json> rows = json::parse(response.body);
    // The body must be a non-empty JSON array, and only its first row is read.
    if (!rows || !rows->is_array() || rows->empty())
        co_return QString();
    const ordered_json& first = rows->front();
    if (!first.is_object())
        co_return QString();
    auto it = first.find("value");
    if (it == first.end() || it->is_null())
        co_return QString();
    if (it->is_string())
        co_return json::toQString(it->get_ref<const std::string&>());
    // Non-string values come back as compact JSON. For example, the number 5 gives "5", and an
    // object gives its JSON text.
    co_return QString::fromUtf8(json::dump(*it));
}

QCoro::Task<> AdminAdsService::init()
{
    co_return;
}
