#pragma once

#include <QCoroTask>
#include <QString>

// The public resolver base link that tracked organisation codes carry: the web
// front-end host followed by "/q/", unless the backend setting
// "lumorapro_resolver_url" names another one. The backend's link is cached in
// the preferences "resolver_url_cache_v2" and "resolver_url_cache_at" (ms
// since the epoch) and asked for again only when the cache is over 7 days old.
class ResolverUrlService {
public:
    static constexpr qint64 kCacheMaxAgeMs = 7LL * 24 * 60 * 60 * 1000;

    // Loads the cached link and, when the cache time is missing or older than 7
    // days, refreshes it from the backend (10-second limit); completes after
    // the refresh. Every error is ignored.
    static QCoro::Task<void> init();
    // Asks the backend for its link again while none is known (neither cached nor read
    // this run): the backend may have started after the program, and tracked codes must
    // not carry the built-in link while the backend can be asked. Completes when the
    // refresh ends (at once when a backend link is known); a refresh already under way is
    // joined, not repeated. Every error is ignored.
    static QCoro::Task<void> refreshIfNoBackendLink();
    // The same, started without waiting for it.
    static void startRefreshIfNoBackendLink();
    // True once the current link came from the backend (this run, or from the cache).
    static bool hasBackendLink();
    // The current link.
    static QString url();
    // The built-in link: the web front-end host (https:// when it names no
    // scheme) followed by "/q/".
    static QString defaultUrl();
    // Whether a link may become the base of every tracked code: an absolute
    // "https://" link with a host, or "http://" to a loopback host only.
    static bool isAcceptableBaseUrl(const QString& link);

    static void resetForTesting();
};
