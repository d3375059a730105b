/*
 * Turns a resolver token into a recorded scan and an HTTP reply. `decodeResolverToken` recovers
 * the full code, and `resolveTrackedCode` fills a `scans::ScanRequest` with the caller's device,
 * OS, browser and source. It then applies the optional per-address rate limit, runs `scans::scan`
 * in a transaction and maps the verdict to a reply: a 302 for an http(s) link, or an HTML page
 * built by `page` for any other content or a refusal. `payloadText` reduces the code's data object
 * to one text, and `esc` escapes every piece of user text placed in the HTML.
 */
#include "resolver.h"

#include "backend_log.h"
#include "rate_limiter.h"
#include "scan_engine.h"
#include "store.h"

#include <QCryptographicHash>
#include <QStringDecoder>
#include <QUrl>

namespace {

// `toHtmlEscaped` leaves the apostrophe alone, so it is replaced here too, which lets the result
// sit inside attributes quoted either way.
QString esc(const QString& text) { return text.toHtmlEscaped().replace(QLatin1Char('\''), QStringLiteral("&#39;")); }

// The title is escaped here, but `bodyHtml` goes in as given, so every caller must escape the text
// it builds into it.
QByteArray page(const QString& title, const QString& bodyHtml)
{
    return (QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
                           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                           "<title>")
            + esc(title) + QStringLiteral("</title></head><body><h1>") + esc(title) + QStringLiteral("</h1>") + bodyHtml
            + QStringLiteral("</body></html>\n"))
        .toUtf8();
}

// Any result not listed, including the empty string used for an undecodable token, gives the
// not-found heading.
QString refusalTitle(const QString& result)
{
    if (result == QLatin1String("expired"))
        return QStringLiteral("This code has expired");
    if (result == QLatin1String("paused"))
        return QStringLiteral("This code is paused");
    if (result == QLatin1String("limit_reached"))
        return QStringLiteral("This code's scan limit has been reached");
    if (result == QLatin1String("device_limit_reached"))
        return QStringLiteral("This device's scan limit for this code has been reached");
    if (result == QLatin1String("disabled"))
        return QStringLiteral("This code is disabled");
    return QStringLiteral("Code not found");
}

// A missing key, a value that is not a string, or one that is blank after trimming all give
// nothing, so `payloadText` falls through to its next key.
std::optional<QString> field(const Json& data, const char* key)
{
    const auto it = data.find(key);
    if (it == data.end() || !it->is_string())
        return std::nullopt;
    const QString value = qstr(it->get<std::string>()).trimmed();
    if (value.isEmpty())
        return std::nullopt;
    return value;
}

// The payload text of a code's content, by the reader's rules.
QString payloadText(const Json& data)
{
    if (auto url = field(data, "url"))
        return *url;
    if (auto phone = field(data, "phone"))
        return QStringLiteral("tel:") + *phone;
    if (auto email = field(data, "email")) {
        QString link = QStringLiteral("mailto:") + *email;
        if (auto subject = field(data, "subject"))
            link += QStringLiteral("?subject=") + QString::fromUtf8(QUrl::toPercentEncoding(*subject));
        return link;
    }
    if (auto sms = field(data, "sms"))
        return QStringLiteral("sms:") + *sms;
    // A geo link needs both coordinates; "lat" alone falls through to the checks below.
    if (auto lat = field(data, "lat")) {
        if (auto lng = field(data, "lng"))
            return QStringLiteral("geo:") + *lat + QLatin1Char(',') + *lng;
    }
    if (auto ssid = field(data, "ssid")) {
        // A missing security or password leaves its field empty: an "ssid" of "Home" alone gives
        // "WIFI:T:;S:Home;P:;;".
        return QStringLiteral("WIFI:T:%1;S:%2;P:%3;;")
            .arg(field(data, "security").value_or(QString()), *ssid, field(data, "password").value_or(QString()));
    }
    if (auto text = field(data, "text"))
        return *text;
    // The last resort is the first non-empty string value in the object's iteration order, taken
    // untrimmed, unlike `field`.
    for (const auto& [key, value] : data.items()) {
        if (value.is_string() && !value.get<std::string>().empty())
            return qstr(value.get<std::string>());
    }
    return {};
}

bool isHttpLink(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !url.host().isEmpty();
}

// The first match wins, so order matters. Android agents also contain "Linux", and iPhone agents
// contain "Mac OS X", which is why each is checked before those.
QString osFromAgent(const QString& agent)
{
    if (agent.contains(QLatin1String("Android")))
        return QStringLiteral("Android");
    if (agent.contains(QLatin1String("iPhone")) || agent.contains(QLatin1String("iPad")))
        return QStringLiteral("iOS");
    if (agent.contains(QLatin1String("Windows")))
        return QStringLiteral("Windows");
    if (agent.contains(QLatin1String("Mac OS X")) || agent.contains(QLatin1String("Macintosh")))
        return QStringLiteral("macOS");
    if (agent.contains(QLatin1String("Linux")))
        return QStringLiteral("Linux");
    return QStringLiteral("Unknown");
}

// Edge agents also carry "Chrome/" and "Safari/", and Chrome agents carry "Safari/", so the more
// specific markers are tested first.
QString browserFromAgent(const QString& agent)
{
    if (agent.contains(QLatin1String("Edg/")))
        return QStringLiteral("Edge");
    if (agent.contains(QLatin1String("Firefox/")))
        return QStringLiteral("Firefox");
    if (agent.contains(QLatin1String("Chrome/")))
        return QStringLiteral("Chrome");
    if (agent.contains(QLatin1String("Safari/")))
        return QStringLiteral("Safari");
    return QStringLiteral("Browser");
}

} // namespace

// Padding is added up to a multiple of four, so a 10-character token gets two "=". Any invalid
// base64url character aborts decoding. An empty result, invalid UTF-8, or a text without "-" gives
// an empty string.
QString decodeResolverToken(const QString& token)
{
    QByteArray raw = token.trimmed().toLatin1();
    while (raw.size() % 4 != 0)
        raw += '=';
    const auto decoded =
        QByteArray::fromBase64Encoding(raw, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        return {};
    QStringDecoder utf8Decoder(QStringDecoder::Utf8);
    const QString text = utf8Decoder.decode(decoded.decoded);
    if (utf8Decoder.hasError() || !text.contains(QLatin1Char('-')))
        return {};
    return text;
}

ResolverReply resolveTrackedCode(Store& store, const ResolverRequest& request)
{
    ResolverReply reply;
    // A token over 200 characters is not decoded at all and takes the same not-found path as one
    // that fails to decode.
    const QString full = request.token.size() <= 200 ? decodeResolverToken(request.token) : QString();
    if (full.isEmpty()) {
        reply.status = 404;
        reply.body = page(refusalTitle({}), {});
        reply.outcome = QStringLiteral("not_found");
        return reply;
    }

    scans::ScanRequest scan;
    scan.fullCode = full;
    scan.method = QStringLiteral("link");
    scan.trackedOnly = true;
    // A device code is stored with the scan: one that no text column can
    // hold (NUL) or that passes the bound of device codes counts as none.
    const QString device = request.device.trimmed();
    // The length check counts UTF-16 units of the trimmed value, and a device that fails any test
    // falls back to the browser-derived code.
    const bool fromApp = request.source == QLatin1String("lumora") && !device.isEmpty() && device.size() <= 64
        && !device.contains(QChar(0));
    if (fromApp) {
        scan.device = device;
        scan.osName = osFromAgent(request.userAgent) + QStringLiteral(" — Lumora");
    } else {
        // A browser has no device code: one is made from its address and agent.
        const QByteArray hash =
            QCryptographicHash::hash((request.remoteAddress + request.userAgent).toUtf8(), QCryptographicHash::Sha256);
        scan.device = QStringLiteral("web_") + QString::fromLatin1(hash.toHex().left(16));
        scan.osName = osFromAgent(request.userAgent) + QStringLiteral(" — ") + browserFromAgent(request.userAgent);
    }
    // This is a plain substring test on the agent, so a desktop agent that happens to contain
    // "Mobile" counts as mobile.
    scan.isMobile =
        request.userAgent.contains(QLatin1String("Mobile")) || request.userAgent.contains(QLatin1String("Android"));
    scan.source = fromApp ? QStringLiteral("lumora") : QStringLiteral("web");

    // The scan key combines the address with `scans::limitKey` of the code. A second key, shared
    // by every address for that code, decides the flag passed to `noteRateLimited`.
    if (request.limiter && request.limiter->enabled()) {
        const QString key = scans::limitKey(full);
        if (!request.limiter->allow(QStringLiteral("scan:") + request.remoteAddress + QLatin1Char(':') + key,
                                    scans::kScansPerSecond, 1)) {
            {
                // The refusal is written and committed in its own transaction before the 429 page
                // is returned; no scan is run.
                Transaction tx(store);
                scans::noteRateLimited(
                    store, scan,
                    request.limiter->allow(QStringLiteral("scan_logged:") + key, scans::kLoggedRefusalsPerMinute, 60));
                tx.commit();
            }
            reply.status = 429;
            reply.body = page(QStringLiteral("Too many scans — try again later"), {});
            reply.outcome = QStringLiteral("rate_limited");
            return reply;
        }
    }

    scans::ScanVerdict verdict;
    {
        // The transaction is committed whatever the verdict is, before the result is examined.
        Transaction tx(store);
        verdict = scans::scan(store, scan);
        tx.commit();
    }
    reply.outcome = verdict.result;
    if (verdict.result != QLatin1String("success")) {
        // Only not-found is a 404; expired, paused, limit and disabled refusals return status 200
        // with their own page.
        reply.status = verdict.result == QLatin1String("not_found") ? 404 : 200;
        reply.body = page(refusalTitle(verdict.result), {});
        return reply;
    }

    const QString payload = payloadText(verdict.data);
    // A redirect needs both the "url" data type and an http(s) payload. A "url" code holding any
    // other scheme is shown as a page. The body repeats the link for clients that do not follow
    // the Location header.
    if (verdict.dataType == QLatin1String("url") && isHttpLink(payload)) {
        reply.status = 302;
        reply.location = QUrl(payload).toEncoded();
        reply.body = page(QStringLiteral("Redirecting"),
                          QStringLiteral("<p><a href=\"") + esc(payload) + QStringLiteral("\">") + esc(payload)
                              + QStringLiteral("</a></p>"));
        return reply;
    }
    // Any other content is shown, never followed; only these schemes get a link.
    const QString lower = payload.toLower();
    // The comparison uses the lower-cased payload, so "TEL:" and "Mailto:" get links too; the link
    // itself keeps the original case.
    const bool linkable = lower.startsWith(QLatin1String("tel:")) || lower.startsWith(QLatin1String("mailto:"))
        || lower.startsWith(QLatin1String("sms:")) || lower.startsWith(QLatin1String("geo:"));
    QString html = QStringLiteral("<pre style=\"white-space: pre-wrap\">") + esc(payload) + QStringLiteral("</pre>");
    if (linkable)
        html += QStringLiteral("<p><a href=\"") + esc(payload) + QStringLiteral("\">") + esc(payload)
            + QStringLiteral("</a></p>");
    // With no non-empty string label, the page title falls back to "Scanned code"; the status
    // stays at its default 200.
    const QString title = verdict.label.is_string() && !verdict.label.get<std::string>().empty()
        ? qstr(verdict.label.get<std::string>())
        : QStringLiteral("Scanned code");
    reply.body = page(title, html);
    return reply;
}
