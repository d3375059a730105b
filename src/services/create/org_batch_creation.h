#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <optional>

#include "core/json.h"
#include "models/qr_style_options.h"

// Everything a batch of organisation codes needs, copied when it starts: the
// page that asked for it may close while the batch runs.
struct OrgBatchRequest {
    // The organisation session.
    QString orgCode;
    QString deviceCode;
    std::optional<QString> sessionToken;

    // What every code of the batch carries.
    QString dataType;
    ordered_json dataMap = ordered_json::object();
    // "public_tracked" encodes the resolver link; "private_org" the short id.
    QString visibility;
    // The label as typed; saved trimmed, or as none when that leaves it empty.
    QString labelText;
    std::optional<qint64> maxTotalScans;
    std::optional<qint64> maxScansPerDevice;
    std::optional<QDateTime> expiresAt;
    bool notifyOnScan = false;

    // The design, drawn as a code created on this device is drawn
    // (RegularCreation::renderFinal): the code with its halo, the merged
    // picture inside it (none in the no-background mode), or the code placed on
    // the placement picture when the design is not merged.
    QRStyleOptions style;
    bool isMerged = false;
    bool isTransparent = false;
    std::optional<QByteArray> bgBytes;
    std::optional<QByteArray> positionBgBytes;
    double qrScale = 0.25;
    double qrX = 0.5;
    double qrY = 0.5;

    // Codes to make, 1..500 (clamped).
    int count = 1;
    // The resolver base link tracked codes carry. None: the program's link
    // (ResolverUrlService) when the batch starts, asked of the backend first
    // while none is known, so that a backend started after the program is asked
    // before any code carries the built-in link.
    std::optional<QString> resolverUrl;
};

// How a batch ended.
enum class OrgBatchEnd {
    completed, // every code was tried
    balanceOut, // the backend refused a next code for lack of QR credit
    noInternet, // the backend could not be reached
    failed, // an upload or a save failed (or the session was incomplete)
    closed, // the page closed: the code in progress was finished, nothing more sent
    refused, // the backend refused a next code for a reason that holds for every next one
    unreadable, // a code did not read back and the user went back to edit (or no one could be asked)
};

// The codes a batch made, in creation order, and why it made fewer than asked.
struct OrgBatchResult {
    int requested = 0;
    QStringList shortIds;
    QStringList fullCodes;
    QList<QByteArray> images; // one PNG per code, at the index of its short id
    // Codes skipped because their next-code request or their image failed, and
    // of them the ones whose payload fits no symbol.
    int failedCodes = 0;
    int tooLongCodes = 0;
    OrgBatchEnd end = OrgBatchEnd::completed;
    // The failure's text when `end` is `failed` or `refused`.
    QString failureText;

    int created() const { return int(shortIds.size()); }
    bool isEmpty() const { return shortIds.isEmpty(); }
    // The reason the batch made fewer codes than asked; empty when it made them all.
    QString reason() const;
    // The error toast for the user: none when every code was made or the page
    // closed; the reason alone for an empty batch; else the count,
    // "codes created" and the reason (after " — " for a reason that stopped
    // the batch, after a blank for skipped codes).
    std::optional<QString> message() const;
};

// What a batch calls out to; each may be left empty for the program's own.
struct OrgBatchHooks {
    // Awaited between two codes with OrgBatchCreation::kPause.
    std::function<QCoro::Task<void>(std::chrono::milliseconds)> wait;
    // The image of one code's payload; throws what rendering throws.
    std::function<QCoro::Task<QByteArray>(OrgBatchRequest, QString)> render;
    // False once the page that started the batch is gone.
    std::function<bool()> keepGoing;
    // Told the number of codes made after every saved code.
    std::function<void(int)> progress;
    // Asked once, at the first code that does not read back: true keeps that code and
    // every later one without asking again ("Continue anyway"), false ends the batch.
    // Left empty, the batch ends there.
    std::function<QCoro::Task<bool>()> askProceed;
};

// Makes a batch of organisation codes, strictly one after the other with a
// pause between two: for each, the next code number from the backend, the
// payload (the tracked link or the short id), the image rendered and read
// back, the upload of the image and the save of the code (which the backend
// pays from the organisation's wallet).
//
// A code whose next-code request or image fails is skipped; a refusal for
// lack of QR credit or another that every next request would meet too
// ("too_many_pending", "pro_closed", "forbidden", "code_space_exhausted"), an
// unreachable backend and a failed upload or save end the batch. A code whose
// image does not read back is put to the user once (`askProceed`): a design
// that cannot be read fails every code, and each failed code would leave an
// issued, unsaved code on the backend. An image over the upload limit is
// compressed harder, then scaled down while it still reads back. Whatever ends
// the batch, the codes already saved exist on the backend and are paid for,
// so the result always lists them.
class OrgBatchCreation {
public:
    OrgBatchCreation() = delete;

    static constexpr int kMaxCodes = 500;
    static constexpr std::chrono::milliseconds kPause{300};
    // The largest PNG the backend takes, and its widest side.
    static constexpr qsizetype kMaxUploadBytes = 2 * 1024 * 1024;
    static constexpr int kMaxUploadSide = 4096;
    // Each step of scaling an image down to the upload limit keeps this share of its side.
    static constexpr double kShrinkStep = 0.85;

    static QCoro::Task<OrgBatchResult> run(OrgBatchRequest request, OrgBatchHooks hooks = {});

    // The resolver link, "?t=" and the full code's UTF-8 bytes in base64url without "=".
    static QString trackedLink(const QString& resolverUrl, const QString& fullCode);
    // The part of a full code after its last "-".
    static QString shortId(const QString& fullCode);
    // The name the image is uploaded under.
    static QString imageFileName(const QString& shortId);
    // The program's image of a code, drawn as regular creation draws it: the
    // code itself, its merged picture inside, unless a design that is not
    // merged places it on a picture. Throws what rendering throws.
    static QCoro::Task<QByteArray> renderCode(OrgBatchRequest request, QString payload);
    // `png` within `maxBytes` and kMaxUploadSide: as it is when it fits, else at PNG's highest
    // compression, else scaled down in steps until it fits, each step read back for `payload` (none: a
    // code the user keeps unreadable, scaled down to kMinUploadSide at most). Nothing when
    // it cannot fit while it reads back (or cannot be decoded).
    static QCoro::Task<std::optional<QByteArray>> fitForUpload(QByteArray png, std::optional<QString> payload,
                                                               qsizetype maxBytes = kMaxUploadBytes);
    static constexpr int kMinUploadSide = 256;
};
