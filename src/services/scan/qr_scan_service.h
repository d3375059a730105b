#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QRegularExpression>
#include <QString>
#include <optional>
#include <stdexcept>

#include "core/json.h"
#include "models/qr_result.h"

// What was read from an image file, and by which means.
struct QRScanResult {
    std::optional<QString> text;
    // "qr" when the decoder read it, "ocr" when the text-recognition fallback
    // produced it (also when that fallback found nothing).
    QString source;

    bool success() const { return text && !text->isEmpty(); }
};

// The kinds of scanned text, in this order.
enum class QRCodeType {
    publicDirect, // the text is the content itself
    publicTracked, // a tracked link of an organisation code
    smartPrivate, // an organisation code, or a four-digit sequence number
    localPrivate, // a private code created on this device
};

// What a scanned text resolved to.
struct QRResolvedResult {
    // The parsed content to show; null when resolution failed.
    std::optional<QRResult> result;
    QRCodeType type = QRCodeType::publicDirect;
    // The scanned text, or the full organisation code sent to the backend.
    QString code;
    // Localization key of the failure; null on success.
    std::optional<QString> errorKey;
    // The scan count the backend reported for the code.
    std::optional<qint64> scanCount;
};

// Raised by scanFromBytes when the image cannot be written to a temporary file.
class ScanFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Between the decoder and the screens that show results: reads a text from an
// image, and resolves a scanned text into something to show (plain content,
// a tracked link or a code of an organisation, a private code of this device).
class QRScanService {
public:
    // Writes the bytes to a new temporary file of the program's own (the file
    // name is not used for the path), scans it and deletes it. Throws
    // ScanFileError when the file cannot be written.
    static QCoro::Task<QRScanResult> scanFromBytes(QByteArray bytes, QString fileName);
    // Decodes the file; when no code is read, the text-recognition fallback,
    // which this desktop does not have, answers null with the source "ocr".
    static QCoro::Task<QRScanResult> scanFromPath(QString path);

    static QRCodeType detectType(const QString& text);

    // Resolves a scanned text. `deviceCode` is this installation's device code;
    // `orgCode` the organisation code of an open organisation session, or null
    // for the reader. Never throws; failures come back as an error key:
    // "qrExpired", "qrLimitReached", "qrDisabled", "qrScanPaused",
    // "qrDeviceLimit", "smartInviteNotFound", "qrNotMember", "tooManyAttempts",
    // "networkError" or "qrReaderNoQRFound". With an organisation code, every
    // answer of the backend but a success is a failure.
    static QCoro::Task<QRResolvedResult> resolve(QString value, std::optional<QString> deviceCode,
                                                 std::optional<QString> orgCode = std::nullopt);

    // ---- Internals, public for tests ----------------------------------------

    static const QRegularExpression& trackedPattern();
    static const QRegularExpression& smartPattern();
    static const QRegularExpression& localPattern();
    static const QRegularExpression& seqPattern();

    // The full organisation code a tracked link's token carries (base64url of
    // UTF-8 text holding a "-"); null otherwise.
    static std::optional<QString> decodeToken(const QString& token);
    // The payload text of an organisation code's content data map.
    static QString extractText(const ordered_json& data);
    // The error key of a backend status word; null for "success" and every
    // word not listed.
    static std::optional<QString> errorKeyForStatus(const QString& status);
    // The link to the backend's public resolver for a tracked token.
    static QString resolverLink(const QString& token, const std::optional<QString>& deviceCode);
};
