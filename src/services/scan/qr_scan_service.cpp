/*
 * Reads text from images and resolves a scanned text into content to show. detectType picks the
 * kind of text by testing patterns in a fixed order, and resolve sends each kind to its own
 * helper. With an organisation code given, tracked links and organisation codes go to the backend
 * through SmartAccountService::scanCode; private codes are looked up in the LocalQRService store,
 * and anything else is parsed as it stands. Backend refusal words map to localisation keys through
 * errorKeyForStatus, and every other failure becomes "networkError". Image bytes are first written
 * to a temporary file so that both kinds of input share the path-based decoder.
 */
#include "services/scan/qr_scan_service.h"

#include <QDir>
#include <QStringDecoder>
#include <QTemporaryFile>
#include <QUrl>

#include "config/backend_config.h"
#include "core/app_paths.h"
#include "qr/payload/contact_links.h"
#include "qr/payload/link_payloads.h"
#include "qr/payload/wifi_payload.h"
#include "qr/read/qr_decoder_platform.h"
#include "qr/read/qr_result_parser.h"
#include "services/backend/smart_account_service.h"
#include "services/stores/local_qr_service.h"

namespace {

// Error key for a failed call, a backend answer with no known word, and any exception caught in
// resolve.
const QString kNetworkError = QStringLiteral("networkError");
// Error key when the local store has no code whose id is exactly the scanned text.
const QString kNotFound = QStringLiteral("qrReaderNoQRFound");

// A JSON value in its text form: strings as they are, other values as JSON.
// Null for a missing or null value.
std::optional<QString> textOf(const ordered_json& data, const char* key)
{
    const auto it = data.find(key);
    if (it == data.end() || it->is_null())
        return std::nullopt;
    if (it->is_string())
        return json::toQString(it->get<std::string>());
    // Non-string values come back as their JSON text, so 5 gives "5" and true gives "true".
    return json::toQString(it->dump());
}

// Same text form as textOf, but for a value already in hand; there is no missing case, and a null
// value gives the text "null".
QString valueText(const ordered_json& value)
{
    if (value.is_string())
        return json::toQString(value.get<std::string>());
    return json::toQString(value.dump());
}

// The text a created code stands for: its "url", else its "text", else its
// first value.
std::optional<QString> localCodeText(const ordered_json& data)
{
    if (!data.is_object())
        return std::nullopt;
    if (std::optional<QString> url = textOf(data, "url"))
        return url;
    if (std::optional<QString> text = textOf(data, "text"))
        return text;
    if (data.empty())
        return std::nullopt;
    // Last resort is the first member in stored order, of any kind: {"ssid":"home"} gives "home"
    // and {"n":5} gives "5".
    return valueText(data.begin().value());
}

// A result with no parsed content: only the error key tells the screen what went wrong, and
// scanCount stays empty.
QRResolvedResult failure(QRCodeType type, QString code, QString errorKey)
{
    QRResolvedResult out;
    out.type = type;
    out.code = std::move(code);
    out.errorKey = std::move(errorKey);
    return out;
}

// The success form: the shown text goes through QRResultParser, while `code` keeps what identifies
// the scan, which can differ from the text shown.
QRResolvedResult parsed(QRCodeType type, QString code, const QString& text,
                        std::optional<qint64> scanCount = std::nullopt)
{
    QRResolvedResult out;
    out.result = QRResultParser::parse(text);
    out.type = type;
    out.code = std::move(code);
    out.scanCount = scanCount;
    return out;
}

// A given but empty device or organisation code counts as missing.
bool given(const std::optional<QString>& text) { return text && !text->isEmpty(); }

// The word of a refused scan: the scan's own "result", or, for a request the
// backend turned away before the scan ran ({"success": false, "message": …}
// reads as "error"), its message.
QString scanRefusalWord(const SmartScanResult& answer)
{
    if (answer.result == QLatin1String("error") && answer.message)
        return *answer.message;
    return answer.result;
}

QCoro::Task<QRResolvedResult> resolveTracked(QString value, QString device, std::optional<QString> deviceCode,
                                             std::optional<QString> orgCode)
{
    // For a text ending in "?a=1&t=ABCDEFGH" the capture is "ABCDEFGH"; resolve only calls this
    // after detectType matched the same pattern.
    const QString token = QRScanService::trackedPattern().match(value).captured(1);
    // Without an organisation session nothing goes to the backend: the text becomes the resolver
    // link, which the parser then handles like any scanned link.
    if (!given(orgCode))
        co_return parsed(QRCodeType::publicTracked, value, QRScanService::resolverLink(token, deviceCode));

    // A token that does not decode to a full organisation code is not scanned at all.
    const std::optional<QString> full = QRScanService::decodeToken(token);
    if (!full || full->isEmpty())
        co_return failure(QRCodeType::publicTracked, value, kNetworkError);
    // The organisation is the part before the first dash: "ABCD1234-00042" sends "ABCD1234".
    const QString org = full->section(QLatin1Char('-'), 0, 0);
    QCoro::Task<SmartScanResult> call = SmartAccountService::scanCode(device, *full, org);
    const SmartScanResult answer = co_await call;
    // A success without data is not shown as content; it goes on to the refusal check and, unless
    // its word maps to a key, ends as a network error.
    if (answer.isSuccess() && answer.data)
        co_return parsed(QRCodeType::publicTracked, *full, QRScanService::extractText(*answer.data), answer.scanCount);
    if (const std::optional<QString> key = QRScanService::errorKeyForStatus(scanRefusalWord(answer)))
        co_return failure(QRCodeType::publicTracked, *full, *key);
    // Reported against the scanned text, unlike a refusal, which is reported against the decoded
    // code.
    co_return failure(QRCodeType::publicTracked, value, kNetworkError);
}

QCoro::Task<QRResolvedResult> resolveSmart(QString value, QString device, std::optional<QString> orgCode)
{
    // Without an organisation session an organisation code or sequence number is shown as the
    // plain text it is.
    if (!given(orgCode))
        co_return parsed(QRCodeType::publicDirect, value, value);

    // A bare sequence number gets the open organisation's prefix: with orgCode "ABCD1234", "00042"
    // is sent as "ABCD1234-00042"; a text that already holds a dash is sent unchanged.
    const QString full = value.contains(QLatin1Char('-')) ? value : *orgCode + QLatin1Char('-') + value;
    QCoro::Task<SmartScanResult> call = SmartAccountService::scanCode(device, full, *orgCode);
    const SmartScanResult answer = co_await call;
    if (answer.isSuccess()) {
        // A success whose data yields no text shows the full code as its content, so the parsed
        // text is never empty.
        const QString text = answer.data ? QRScanService::extractText(*answer.data) : QString();
        co_return parsed(QRCodeType::smartPrivate, full, text.isEmpty() ? full : text, answer.scanCount);
    }
    if (const std::optional<QString> key = QRScanService::errorKeyForStatus(scanRefusalWord(answer)))
        co_return failure(QRCodeType::smartPrivate, full, *key);
    // No answer (the client reports any failed call as "error"), or a word
    // this client does not know: either way the scan did not succeed, and
    // showing the text as read would pass it off as a successful one.
    co_return failure(QRCodeType::smartPrivate, full, kNetworkError);
}

QCoro::Task<QRResolvedResult> resolveLocal(QString value)
{
    // Awaiting load first makes the lookup see the stored codes rather than an empty list while
    // the file is still being read.
    LocalQRService& store = LocalQRService::instance();
    QCoro::Task<> load = store.load();
    co_await load;
    // The id is matched against the whole scanned text, while localPattern only needs it somewhere
    // in the text, so an id with other text around it is not found.
    const std::optional<LocalQRCode> code = store.findById(value);
    if (!code)
        co_return failure(QRCodeType::localPrivate, value, kNotFound);
    // A created code without any content shows its own id as text.
    const QString text = localCodeText(code->data).value_or(value);
    co_return parsed(QRCodeType::localPrivate, value, text);
}

} // namespace

// ---- Patterns ---------------------------------------------------------------

const QRegularExpression& QRScanService::trackedPattern()
{
    // The token is the run of 8 to 60 letters, digits, "_" or "-" right after "?t=" or "&t="; a
    // longer run is cut at 60.
    static const QRegularExpression re(QStringLiteral(R"([?&]t=([A-Za-z0-9_\-]{8,60}))"));
    return re;
}

const QRegularExpression& QRScanService::smartPattern()
{
    // Eight upper-case letters or digits, a dash and five digits as a whole word, such as
    // "ABCD1234-00042"; lower case does not match.
    static const QRegularExpression re(QStringLiteral(R"(\b[A-Z0-9]{8}-\d{5}\b)"));
    return re;
}

const QRegularExpression& QRScanService::localPattern()
{
    static const QRegularExpression re(QStringLiteral(R"(\bQR-[A-Za-z0-9]{8}\b)"));
    return re;
}

const QRegularExpression& QRScanService::seqPattern()
{
    // The whole text and nothing else: \z, because $ would also accept a
    // trailing line break.
    static const QRegularExpression re(QStringLiteral(R"(\A\d{4,5}\z)"));
    return re;
}

QRCodeType QRScanService::detectType(const QString& text)
{
    // Tested in this order, so a text matching several patterns takes the first: a tracked link
    // whose text also holds an organisation code counts as tracked.
    if (trackedPattern().match(text).hasMatch())
        return QRCodeType::publicTracked;
    if (smartPattern().match(text).hasMatch())
        return QRCodeType::smartPrivate;
    if (localPattern().match(text).hasMatch())
        return QRCodeType::localPrivate;
    // Only a text of exactly four or five digits counts, which resolveSmart then prefixes with the
    // open organisation's code.
    if (seqPattern().match(text).hasMatch())
        return QRCodeType::smartPrivate;
    return QRCodeType::publicDirect;
}

// ---- Reading images ---------------------------------------------------------

QCoro::Task<QRScanResult> QRScanService::scanFromBytes(QByteArray bytes, QString fileName)
{
    // The name comes from outside (a dropped file, a dialog): it is not used
    // for the path, so it cannot point anywhere else or clash with another scan.
    Q_UNUSED(fileName);
    const QString dir = AppPaths::tempDir();
    if (!QDir().mkpath(dir))
        throw ScanFileError("the temporary folder cannot be created");
    // QTemporaryFile replaces XXXXXX with a unique part, so scans running at the same time get
    // different files.
    QTemporaryFile file(QDir(dir).filePath(QStringLiteral("lumora_scan_XXXXXX")));
    if (!file.open())
        throw ScanFileError("the temporary file cannot be created");
    // Written, flushed and closed before decoding, because the decoder opens the file by its path
    // and must see every byte.
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw ScanFileError("the temporary file cannot be written");
    const QString path = file.fileName();
    file.close();
    QCoro::Task<QRScanResult> scan = scanFromPath(path);
    // Awaited while `file` is still in scope, so the temporary file exists for the whole decode.
    QRScanResult result = co_await scan;
    // The file is removed here, when `file` goes; a failure to remove it is ignored.
    co_return result;
}

QCoro::Task<QRScanResult> QRScanService::scanFromPath(QString path)
{
    QCoro::Task<std::optional<QString>> decode = decodeFromPath(path);
    const std::optional<QString> text = co_await decode;
    if (text && !text->isEmpty())
        co_return QRScanResult{text, QStringLiteral("qr")};
    // The text-recognition fallback: this desktop has no on-device text
    // recogniser, so it finds nothing.
    co_return QRScanResult{std::nullopt, QStringLiteral("ocr")};
}

// ---- Resolving --------------------------------------------------------------

std::optional<QString> QRScanService::decodeToken(const QString& token)
{
    // Unpadded base64url is padded with "=" to a multiple of four: a 10-character token gets two,
    // giving 12.
    QByteArray encoded = token.toLatin1();
    while (encoded.size() % 4 != 0)
        encoded.append('=');
    // With AbortOnBase64DecodingErrors, a character outside the url alphabet fails the decode
    // instead of being skipped.
    const QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(
        encoded, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    // Stateless, so the bytes are decoded as one whole piece, and hasError reports invalid UTF-8.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(*decoded);
    // A decoded text without a dash cannot be a full organisation code, so it is refused like
    // undecodable bytes.
    if (utf8.hasError() || !text.contains(QLatin1Char('-')))
        return std::nullopt;
    return text;
}

QString QRScanService::extractText(const ordered_json& data)
{
    if (!data.is_object())
        return {};
    // Members are tried in a fixed priority: a record holding both "url" and "phone" yields the
    // url.
    if (std::optional<QString> url = textOf(data, "url"))
        return *url;
    if (std::optional<QString> phone = textOf(data, "phone"))
        return TelPayload::uri(*phone);
    if (std::optional<QString> email = textOf(data, "email")) {
        // Backend data adds no mail headers: only a plain address becomes a
        // mail link, anything else stays the text it is.
        if (const std::optional<QUrl> link = ContactLinks::mailto(*email, textOf(data, "subject").value_or(QString())))
            return QString::fromLatin1(link->toEncoded());
        return *email;
    }
    if (std::optional<QString> sms = textOf(data, "sms"))
        return SmsPayload::uri(*sms);
    {
        // Both coordinates are needed; one alone falls through to the later checks.
        const std::optional<QString> lat = textOf(data, "lat");
        const std::optional<QString> lng = textOf(data, "lng");
        if (lat && lng)
            return GeoPayload::build(*lat, *lng);
    }
    if (std::optional<QString> ssid = textOf(data, "ssid"))
        return WifiPayload::buildRecord(*ssid, textOf(data, "security").value_or(QStringLiteral("WPA")),
                                        textOf(data, "password").value_or(QString()));
    if (std::optional<QString> text = textOf(data, "text"))
        return *text;
    // Only string members count here, unlike in localCodeText, so a record holding nothing but
    // numbers gives empty text.
    for (auto it = data.begin(); it != data.end(); ++it)
        if (it->is_string())
            return json::toQString(it->get<std::string>());
    // With empty text, resolveSmart shows the full code instead.
    return {};
}

std::optional<QString> QRScanService::errorKeyForStatus(const QString& status)
{
    if (status == QLatin1String("expired"))
        return QStringLiteral("qrExpired");
    if (status == QLatin1String("limit_reached"))
        return QStringLiteral("qrLimitReached");
    if (status == QLatin1String("disabled"))
        return QStringLiteral("qrDisabled");
    if (status == QLatin1String("paused"))
        return QStringLiteral("qrScanPaused");
    if (status == QLatin1String("device_limit_reached"))
        return QStringLiteral("qrDeviceLimit");
    if (status == QLatin1String("not_found"))
        return QStringLiteral("smartInviteNotFound");
    if (status == QLatin1String("not_member") || status == QLatin1String("forbidden"))
        return QStringLiteral("qrNotMember");
    if (status == QLatin1String("rate_limited"))
        return QStringLiteral("tooManyAttempts");
    return std::nullopt;
}

QString QRScanService::resolverLink(const QString& token, const std::optional<QString>& deviceCode)
{
    QString link =
        BackendConfig::current().baseUrl + QStringLiteral("/functions/v1/r/") + token + QStringLiteral("?s=lumora");
    // The device code is percent-encoded because it can hold any characters; the token needs no
    // encoding, since the tracked pattern only lets letters, digits, "_" and "-" through.
    if (given(deviceCode))
        link += QStringLiteral("&d=") + QString::fromLatin1(QUrl::toPercentEncoding(*deviceCode));
    return link;
}

QCoro::Task<QRResolvedResult> QRScanService::resolve(QString value, std::optional<QString> deviceCode,
                                                     std::optional<QString> orgCode)
{
    // Backend scans always send a device name, which is "app_scan" when there is no device code.
    const QString device = given(deviceCode) ? *deviceCode : QStringLiteral("app_scan");
    const QRCodeType type = detectType(value);
    try {
        switch (type) {
        case QRCodeType::publicTracked: {
            // The original deviceCode goes along as well, so the resolver link carries "d=" only
            // for a real device code and never "app_scan".
            QCoro::Task<QRResolvedResult> task = resolveTracked(value, device, deviceCode, orgCode);
            co_return co_await task;
        }
        case QRCodeType::smartPrivate: {
            QCoro::Task<QRResolvedResult> task = resolveSmart(value, device, orgCode);
            co_return co_await task;
        }
        case QRCodeType::localPrivate: {
            QCoro::Task<QRResolvedResult> task = resolveLocal(value);
            co_return co_await task;
        }
        // Plain content leaves the switch and is parsed after the try block.
        case QRCodeType::publicDirect:
            break;
        }
    } catch (...) {
        // Nothing escapes: an unexpected failure is reported like a failed call.
        co_return failure(type, value, kNetworkError);
    }
    co_return parsed(QRCodeType::publicDirect, value, value);
}
