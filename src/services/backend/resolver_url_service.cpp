/*
 * Keeps the resolver base link handed out to tracked codes. The link is one of two: a link read
 * from the backend's app settings, or else the built-in one made from the web host. init loads the
 * link saved in the preferences and asks the backend again only when the saved time is missing or
 * stale. The other refresh entry points ask only while no backend link is held. Every link, cached
 * or fetched, must pass isAcceptableBaseUrl before it is stored in g_url, which url() and
 * hasBackendLink() read.
 */
#include "services/backend/resolver_url_service.h"

#include <QDateTime>
#include <QHostAddress>
#include <QUrl>
#include <optional>

#include "config/backend_config.h"
#include "core/http_client.h"
#include "core/json.h"
#include "core/log.h"
#include "core/next_emission.h"
#include "core/preferences.h"
#include "services/backend/smart_account_service.h"

namespace {

const QString kCacheKey = QStringLiteral("resolver_url_cache_v2");
const QString kCacheAtKey = QStringLiteral("resolver_url_cache_at");

std::optional<QString> g_url; // null: the built-in link

// Emits `ended` when a refresh that others joined is over.
class ResolverRefreshState : public QObject {
    Q_OBJECT
public:
    // Set for the whole of a refresh by refreshFromBackend; startRefreshIfNoBackendLink reads it
    // so that it does not start a task that would only wait.
    bool running = false;
Q_SIGNALS:
    void ended();
};

ResolverRefreshState& resolverRefreshState()
{
    // Created on first use and never deleted, so the signal object outlives every waiting
    // coroutine.
    static ResolverRefreshState* state = new ResolverRefreshState;
    return *state;
}

QCoro::Task<void> fetchFromBackend();

// One refresh at a time: a second caller waits for the one under way.
QCoro::Task<void> refreshFromBackend()
{
    ResolverRefreshState& state = resolverRefreshState();
    if (state.running) {
        // ended is emitted only after running is cleared, so a caller that arrives after that
        // starts a refresh of its own instead of waiting for a signal that has already passed.
        QCoro::Task<> joining = nextEmission(&state, &ResolverRefreshState::ended);
        co_await std::move(joining);
        co_return;
    }
    state.running = true;
    QCoro::Task<> fetching = fetchFromBackend();
    co_await std::move(fetching);
    state.running = false;
    Q_EMIT state.ended();
}

QCoro::Task<void> fetchFromBackend()
{
    const QUrl url(
        BackendConfig::current().restUrl(QStringLiteral("app_settings?key=eq.lumorapro_resolver_url&select=value")));
    QCoro::Task<HttpResponse> getting = HttpClient::get(url, SmartAccountService::headers(), std::chrono::seconds(10));
    const HttpResponse response = co_await std::move(getting);
    if (response.status != 200)
        co_return;
    const std::optional<ordered_json> rows = json::parse(response.body);
    if (!rows || !rows->is_array() || rows->empty() || !rows->front().is_object())
        co_return;
    const ordered_json& row = rows->front();
    QString value;
    // A value that is not a string is kept as its JSON text, so a number or an object goes through
    // the same link check as any other text.
    if (auto it = row.find("value"); it != row.end() && !it->is_null())
        value =
            it->is_string() ? json::toQString(it->get_ref<const std::string&>()) : QString::fromUtf8(json::dump(*it));
    value = value.trimmed();
    // An empty or missing value keeps the current link and writes nothing, so the cache time stays
    // as it was.
    if (value.isEmpty())
        co_return;
    if (!ResolverUrlService::isAcceptableBaseUrl(value)) {
        qCWarning(lcBackendClient) << "Resolver link from the backend refused; the current link stays";
        co_return;
    }
    g_url = value;
    Preferences& prefs = Preferences::instance();
    prefs.setString(kCacheKey, value);
    // The time is saved only with an accepted link. init compares it with kCacheMaxAgeMs
    // (604,800,000 ms), so a link saved 8 days ago (691,200,000 ms) is asked for again.
    prefs.setInt(kCacheAtKey, QDateTime::currentMSecsSinceEpoch());
}

} // namespace

QString ResolverUrlService::defaultUrl()
{
    QString host = BackendConfig::current().webHost;
    if (!host.contains(QStringLiteral("://")))
        host.prepend(QStringLiteral("https://"));
    return host + QStringLiteral("/q/");
}

bool ResolverUrlService::isAcceptableBaseUrl(const QString& link)
{
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    const QString host = url.host().toLower();
    if (host == QLatin1String("localhost"))
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QString ResolverUrlService::url() { return g_url.value_or(defaultUrl()); }

bool ResolverUrlService::hasBackendLink() { return g_url.has_value(); }

QCoro::Task<void> ResolverUrlService::refreshIfNoBackendLink()
{
    if (hasBackendLink())
        co_return;
    QCoro::Task<> refreshing = refreshFromBackend();
    co_await std::move(refreshing);
}

void ResolverUrlService::startRefreshIfNoBackendLink()
{
    if (!hasBackendLink() && !resolverRefreshState().running)
        refreshIfNoBackendLink();
}

QCoro::Task<void> ResolverUrlService::init()
{
    Preferences& prefs = Preferences::instance();
    if (std::optional<QString> cached = prefs.getString(kCacheKey)) {
        const QString trimmed = cached->trimmed();
        if (ResolverUrlService::isAcceptableBaseUrl(trimmed))
            g_url = trimmed;
        else if (!trimmed.isEmpty())
            qCWarning(lcBackendClient) << "Cached resolver link refused; the built-in link is used";
    }
    // The time is read whether or not a cached link was accepted; only a missing time, or one
    // older than kCacheMaxAgeMs, leads on to the refresh.
    if (std::optional<qint64> at = prefs.getInt(kCacheAtKey)) {
        // A time in the future (the clock was set back) counts as fresh.
        if (QDateTime::currentMSecsSinceEpoch() - *at <= kCacheMaxAgeMs)
            co_return;
    }
    QCoro::Task<> refreshing = refreshFromBackend();
    co_await std::move(refreshing);
}

void ResolverUrlService::resetForTesting() { g_url.reset(); }

#include "resolver_url_service.moc"
