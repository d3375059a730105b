/*
 * Holds the one process-wide backend configuration. It starts from the compiled-in defaults and is
 * replaced through setCurrent(), and every stored value passes through normalised() first.
 */
#include "config/backend_config.h"

#include "config/app_config.h"

#include <QtGlobal>

namespace {

QString withoutTrailingSlash(QString url)
{
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

BackendConfig normalised(BackendConfig c)
{
    c.baseUrl = withoutTrailingSlash(c.baseUrl.trimmed());
    c.webHost = withoutTrailingSlash(c.webHost.trimmed());
    return c;
}

BackendConfig& slot()
{
    static BackendConfig config = BackendConfig::defaults();
    return config;
}

} // namespace

BackendConfig BackendConfig::defaults()
{
    BackendConfig c;
    c.baseUrl = QStringLiteral(LUMORA_DEFAULT_BACKEND_URL);
    c.anonKey = QStringLiteral(LUMORA_DEFAULT_BACKEND_ANON_KEY);
    c.webHost = QStringLiteral(LUMORA_DEFAULT_WEB_HOST);
    // No web host of its own: the backend's address, where it serves the resolver pages.
    if (c.webHost.trimmed().isEmpty())
        c.webHost = c.baseUrl;
    c.syncPort = LUMORA_DEFAULT_SYNC_PORT;
    return normalised(c);
}

const BackendConfig& BackendConfig::current() { return slot(); }

void BackendConfig::setCurrent(const BackendConfig& config) { slot() = normalised(config); }

void BackendConfig::reset() { slot() = defaults(); }

void BackendConfig::applyEnvironment()
{
    BackendConfig c = current();
    const QString url = qEnvironmentVariable("LUMORA_BACKEND_URL").trimmed();
    // Unlike the URL, the key is taken untrimmed.
    const QString key = qEnvironmentVariable("LUMORA_BACKEND_ANON_KEY");
    if (!url.isEmpty()) {
        // A web host that followed the backend's address follows it to the new one.
        if (c.webHost == c.baseUrl)
            c.webHost = url;
        c.baseUrl = url;
    }
    if (!key.isEmpty())
        c.anonKey = key;
    // Going through setCurrent() also trims the new URL and strips its trailing slashes.
    setCurrent(c);
}

QString BackendConfig::functionUrl(const QString& name) const
{
    return baseUrl + QStringLiteral("/functions/v1/") + name;
}

QString BackendConfig::restUrl(const QString& pathAndQuery) const
{
    return baseUrl + QStringLiteral("/rest/v1/") + pathAndQuery;
}
