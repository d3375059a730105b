#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <optional>

#include "platform/share_sheet.h"
#include "services/files/file_result.h"

// Saves images for the user and hands files to the share sheet. Every
// operation catches its own failures and answers a FileResult whose message
// is a fixed English text (or the text of the failure caught); none throws.
class FileService {
public:
    FileService() = delete;

    // The longest wait for the share sheet to answer; the time the sheet's
    // dialog waits for its user does not count. Tests shorten it.
    static inline std::chrono::milliseconds shareWaitLimit{30000};

    // Shares one PNG image.
    static QCoro::Task<FileResult> shareImage(QByteArray bytes);
    // Writes each PNG image to a fresh folder of this share inside the user's own share
    // folder (AppPaths::shareDir, mode 0700) and shares them with an optional text. Each
    // file is named "<name>.png" after `names` (one per image, e.g. a batch's short ids),
    // else "qr_share_<ms>_<i>.png". The files are removed once the share has ended.
    static QCoro::Task<FileResult> shareImages(QList<QByteArray> images, std::optional<QString> text = std::nullopt,
                                               QStringList names = {});
    // Saves PNG bytes as "circle_art_<ms>.png" in Downloads (Documents when
    // there is no Downloads folder), never replacing a file.
    static QCoro::Task<FileResult> saveImage(QByteArray bytes);
    // Writes bytes under `fileName` (a plain name, no folders) in a fresh folder
    // of this share, as shareImages does, and shares that file with `text`; the
    // file is removed once the share has ended.
    static QCoro::Task<FileResult> shareRawFile(QByteArray bytes, QString fileName, QString text);

    // True for a name that stays inside the folder it is written to: not
    // empty, no path separator, no "..", no control character, not absolute.
    static bool isPlainFileName(const QString& fileName);

    // What hands files to the system: ShareSheet::share unless replaced.
    using ShareFacility = std::function<QCoro::Task<ShareSheetResult>(QStringList files, QString text,
                                                                      std::function<void(bool)> userWait)>;
    // Test seams: the share facility and the clock (milliseconds since the
    // epoch). Null restores the real one.
    static void setShareFacility(ShareFacility facility);
    static void setClock(std::function<qint64()> clock);
};
