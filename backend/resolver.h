#pragma once
// The public resolver of tracked codes, opened by a browser:
// GET /functions/v1/r/<token>, /functions/v1/r/?t=<token> and /q/?t=<token>.
// It counts the scan like "scan_code" (method "link") and then redirects to an
// http(s) link or shows the content on an HTML page; refusals are pages too.
#include <QByteArray>
#include <QString>

class Store;

class RateLimiter;

struct ResolverRequest {
    QString token;
    QString source; // "s"
    QString device; // "d"
    QString remoteAddress; // the client's address (a trusted proxy's X-Forwarded-For)
    QString userAgent;
    RateLimiter* limiter = nullptr; // scans per address and code; null: none
};

struct ResolverReply {
    int status = 200;
    QByteArray body; // UTF-8 HTML
    QByteArray location; // set for a 302
    QString outcome; // for the log
};

// Runs in its own transaction on the store.
ResolverReply resolveTrackedCode(Store& store, const ResolverRequest& request);

// The full code a token carries: base64url of UTF-8 text (padding optional)
// holding a "-"; empty when the token is not one.
QString decodeResolverToken(const QString& token);
