#include "widgets/reader/qr_result_links.h"

#include <QDesktopServices>

#include "config/backend_config.h"
#include "qr/payload/link_payloads.h"
#include "services/backend/smart_account_service.h"

namespace {

// Marks the part of a link that points at the backend's public resolver.
const QString kResolverPath = QStringLiteral("/functions/v1/r/");

int effectivePort(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.port(scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1);
}

// Whether a link points at the configured backend (same scheme, host and port).
bool isBackendLink(const QUrl& link)
{
    const QUrl base(BackendConfig::current().baseUrl);
    if (!base.isValid() || base.host().isEmpty() || !link.isValid())
        return false;
    return link.scheme().compare(base.scheme(), Qt::CaseInsensitive) == 0
        && link.host().compare(base.host(), Qt::CaseInsensitive) == 0 && effectivePort(link) == effectivePort(base);
}

// The link with "d" set to the device code and "s" to "lumora": other
// parameters keep their order and their encoding, an existing "d" or "s" keeps
// its place.
QString withResolverParams(const QUrl& link, const QString& deviceCode)
{
    const QString d = QStringLiteral("d=") + QString::fromLatin1(QUrl::toPercentEncoding(deviceCode));
    const QString s = QStringLiteral("s=lumora");
    bool hasD = false;
    bool hasS = false;
    QStringList out;
    const QStringList parts = link.query(QUrl::FullyEncoded).split(QLatin1Char('&'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        const QString key = QUrl::fromPercentEncoding(part.section(QLatin1Char('='), 0, 0).toUtf8());
        if (key == QLatin1String("d")) {
            if (!hasD)
                out << d;
            hasD = true;
        } else if (key == QLatin1String("s")) {
            if (!hasS)
                out << s;
            hasS = true;
        } else {
            out << part;
        }
    }
    if (!hasD)
        out << d;
    if (!hasS)
        out << s;
    QUrl result(link);
    result.setQuery(out.join(QLatin1Char('&')));
    return result.toString(QUrl::FullyEncoded);
}

// "smsto:<number>[:<message>]" opens as the "sms:" link the system knows.
QString smsLink(const QString& link)
{
    if (!link.startsWith(QLatin1String("smsto:"), Qt::CaseInsensitive))
        return link;
    const QString rest = link.mid(6);
    if (rest.contains(QLatin1Char('?')))
        return SmsPayload::uri(rest);
    const qsizetype colon = rest.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return SmsPayload::uri(rest.trimmed());
    return SmsPayload::build(rest.left(colon), rest.mid(colon + 1));
}

QRResultLinks::UrlOpener& urlOpener()
{
    static QRResultLinks::UrlOpener opener;
    return opener;
}

} // namespace

namespace QRResultLinks {

const QStringList& openableSchemes()
{
    static const QStringList schemes = {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto"),
                                        QStringLiteral("tel"),  QStringLiteral("sms"),   QStringLiteral("geo")};
    return schemes;
}

QCoro::Task<QString> resolve(QString url)
{
    QString link = url.startsWith(QLatin1String("www.")) ? QStringLiteral("https://") + url : url;
    link = smsLink(link);
    // Only the configured backend gets the device code.
    if (link.contains(kResolverPath)) {
        try {
            const QUrl parsed(link);
            if (isBackendLink(parsed)) {
                QCoro::Task<QString> codeTask = SmartAccountService::getDeviceCode();
                const QString deviceCode = co_await codeTask;
                link = withResolverParams(parsed, deviceCode);
            }
        } catch (...) {
            // The link stays as it was.
        }
    }
    co_return link;
}

bool open(const QUrl& link)
{
    const UrlOpener& opener = urlOpener();
    return opener ? opener(link) : QDesktopServices::openUrl(link);
}

void setUrlOpener(UrlOpener opener) { urlOpener() = std::move(opener); }

} // namespace QRResultLinks
