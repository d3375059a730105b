/*
 * Keeps design templates as a list of JSON texts in one preference entry, with their pictures
 * stored as PNG files named by template id. Every changing operation reads the whole list through
 * readStored, changes that copy, and writes it all back with writeStored. Entries that fail to
 * parse travel along untouched after the parsed ones. New ids come from newStoredId, which checks
 * both parsed and unreadable entries, and they become file names only after isSafeId accepts them.
 * Files are removed only through deleteFile, which refuses anything outside a template folder of
 * the documents folder, while session imports are tracked under a separate preference for
 * clearSessionBlobs.
 */
#include "services/stores/qr_template_service.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <chrono>
#include <exception>

#include "core/app_paths.h"
#include "core/file_storage.h"
#include "core/local_scope.h"
#include "core/log.h"
#include "core/preferences.h"
#include "services/stores/qr_template_file.h"

namespace {

// Unscoped names; listKey and sessionBlobsKey pass them through LocalScope::key before any use.
const QString kListKey = QStringLiteral("qr_templates");
const QString kSessionBlobsKey = QStringLiteral("tpl_session_blobs");
// Matched by isTemplateFile as a prefix of the first folder below the documents folder, so every
// folder whose name starts with it counts as a template folder.
const QString kBaseTemplateFolder = QStringLiteral("qr_templates");

// Chooses the file name prefix in blobName.
enum class Role {
    background,
    preview,
    centerIcon
};

// The stored list as read: the templates newest first, and the texts that could
// not be read, which are written back unchanged so that nothing is lost.
struct StoredList {
    // False when the preference exists but is not a string list; each changing operation then
    // returns without writing, so that stored value is never overwritten.
    bool readable = true;
    QList<QRTemplate> templates;
    QStringList unreadable;
};

// A missing preference gives an empty, readable list. Each text is parsed on its own, so one bad
// entry costs only itself and is kept in unreadable in its stored order.
StoredList readStored()
{
    StoredList out;
    Preferences& prefs = Preferences::instance();
    const QString key = QRTemplateService::listKey();
    if (!prefs.contains(key))
        return out;
    const std::optional<QStringList> texts = prefs.getStringList(key);
    if (!texts) {
        qCWarning(lcStore) << "Templates: the stored list is not a list of texts; left as it is";
        out.readable = false;
        return out;
    }
    for (const QString& text : *texts) {
        try {
            const std::optional<ordered_json> parsed = json::parse(text.toUtf8());
            if (!parsed)
                throw QRTemplateFormatError("template: not JSON");
            out.templates.append(QRTemplate::fromJson(*parsed));
        } catch (const std::exception& e) {
            qCWarning(lcStore) << "Templates: an unreadable stored entry is kept aside:" << e.what();
            out.unreadable.append(text);
        }
    }
    // Newest first; within one millisecond the later id (ids grow with time) first.
    std::stable_sort(out.templates.begin(), out.templates.end(), [](const QRTemplate& a, const QRTemplate& b) {
        if (a.createdAt != b.createdAt)
            return a.createdAt > b.createdAt;
        if (a.id.size() != b.id.size())
            return a.id.size() > b.id.size();
        return a.id > b.id;
    });
    return out;
}

// Parsed templates go first in the order given, then the unreadable texts verbatim; the order on
// disk matters little because readStored sorts again. The result is what
// Preferences::setStringList reports.
bool writeStored(const QList<QRTemplate>& templates, const QStringList& unreadable)
{
    QStringList texts;
    texts.reserve(templates.size() + unreadable.size());
    for (const QRTemplate& t : templates)
        texts.append(QString::fromUtf8(json::dump(t.toJson())));
    texts.append(unreadable);
    return Preferences::instance().setStringList(QRTemplateService::listKey(), texts);
}

// Linear search over parsed templates only; -1 when none has the id.
qsizetype indexOfId(const QList<QRTemplate>& templates, const QString& id)
{
    for (qsizetype i = 0; i < templates.size(); ++i)
        if (templates[i].id == id)
            return i;
    return -1;
}

qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

// A new id: the current milliseconds, moved forward past every id already
// issued in this run or stored, so two templates made within one millisecond
// never share their picture files.
QString newStoredId(const StoredList& stored)
{
    // Lives for the whole process, keeping issued ids strictly increasing even when the clock
    // stands still or goes back: with nowMs 1000 and lastIssued 1000 the candidate is 1001.
    static qint64 lastIssued = 0;
    qint64 candidate = std::max(nowMs(), lastIssued + 1);
    auto taken = [&](qint64 value) {
        const QString id = QString::number(value);
        if (indexOfId(stored.templates, id) >= 0)
            return true;
        // Unreadable entries cannot be parsed, so their ids are searched as the literal text
        // "id":"<id>".
        const QString needle = QStringLiteral("\"id\":\"%1\"").arg(id);
        return std::any_of(stored.unreadable.begin(), stored.unreadable.end(),
                           [&](const QString& text) { return text.contains(needle); });
    };
    // Steps one millisecond at a time until both checks pass, e.g. a candidate of 5000 with 5000
    // and 5001 already stored ends at 5002.
    while (taken(candidate))
        ++candidate;
    lastIssued = candidate;
    return QString::number(candidate);
}

// Microsecond ids with a "sync_" prefix; they are not checked against stored ids because session
// templates never enter the stored list. Two calls in the same microsecond M give sync_M and
// sync_M+1.
QString newSessionId()
{
    static qint64 lastIssued = 0;
    const qint64 micros =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    lastIssued = std::max(micros, lastIssued + 1);
    return QStringLiteral("sync_") + QString::number(lastIssued);
}

// Ids become part of file names; one that could leave the template folder gets no file.
bool isSafeId(const QString& id)
{
    // At least one ASCII letter, digit, '_' or '-', so no '/', '.' or empty id can reach a path;
    // the sync_ session ids pass.
    static const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9_-]+$"));
    return safe.match(id).hasMatch();
}

QString blobName(Role role, const QString& id)
{
    // Background gives bg_, preview gives preview_, any other role icon_.
    const char* prefix = role == Role::background ? "/bg_" : role == Role::preview ? "/preview_" : "/icon_";
    return LocalScope::dir() + QLatin1String(prefix) + id + QStringLiteral(".png");
}

// An unsafe id yields no path without a warning; a failed save logs and also yields no path, so
// callers store the template without that picture.
std::optional<QString> writeBlob(Role role, const QString& id, const QByteArray& bytes)
{
    if (!isSafeId(id))
        return std::nullopt;
    std::optional<QString> path = FileStorage::saveBlob(blobName(role, id), bytes);
    if (!path)
        qCWarning(lcStore) << "Templates: a picture file could not be written";
    return path;
}

// True for a file directly inside a template folder of the documents folder
// (the scoped one, or the unscoped one of older data): the only files the
// store ever deletes.
bool isTemplateFile(const QString& path)
{
    // An empty path is rejected before any path resolution.
    if (path.isEmpty())
        return false;
    // The path is made absolute and cleaned so ".." segments are resolved first. E.g.
    // <docs>/qr_templates_x/bg_1.png gives "qr_templates_x/bg_1.png": two parts, the first
    // starting with the folder name, so true; <docs>/qr_templates/a/b.png has three parts and
    // gives false.
    const QString rel =
        QDir(AppPaths::documentsDir()).relativeFilePath(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    const QStringList parts = rel.split(QLatin1Char('/'));
    return parts.size() == 2 && parts[0].startsWith(kBaseTemplateFolder) && !parts[1].isEmpty()
        && FileStorage::isInsideDocuments(path);
}

void deleteFile(const std::optional<QString>& path)
{
    // Null, non-template and missing paths are skipped silently; the result of deleteBlob is not
    // checked.
    if (path && isTemplateFile(*path) && QFileInfo::exists(*path))
        FileStorage::deleteBlob(*path);
}

// A null or empty path gives no bytes, so a template without a picture carries none into exports
// or copies.
std::optional<QByteArray> readFile(const std::optional<QString>& path)
{
    if (!path || path->isEmpty())
        return std::nullopt;
    return FileStorage::readBlob(*path);
}

// The template a file becomes on this device: only the design is taken over;
// the other device's id, dates, flags and paths are not.
QRTemplate importedTemplate(const QRTemplateFile::Content& file, const QString& id)
{
    QRTemplate t;
    t.id = id;
    t.name = file.design.name;
    t.description = file.design.description;
    t.styleOptions = file.design.styleOptions;
    t.isMerged = file.design.isMerged;
    t.qrX = file.design.qrX;
    t.qrY = file.design.qrY;
    t.qrScale = file.design.qrScale;
    // Pictures are written under the new id, so an import never shares files with an existing
    // template; a picture that cannot be written leaves its path null.
    if (file.background)
        t.backgroundImagePath = writeBlob(Role::background, id, *file.background);
    if (file.preview)
        t.previewImagePath = writeBlob(Role::preview, id, *file.preview);
    if (file.centerIcon)
        t.centerIconPath = writeBlob(Role::centerIcon, id, *file.centerIcon);
    t.createdAt = QDateTime::fromMSecsSinceEpoch(nowMs());
    t.isFavorite = false;
    t.type = QRTemplateType::custom;
    t.lockedCenterIcon = false;
    t.ownedFromReady = false;
    // updateTemplate and duplicateAsCustom both set this flag back to false.
    t.sharedImport = true;
    return t;
}

} // namespace

// Computed on each call, not cached, so each operation uses the key LocalScope gives at that
// moment.
QString QRTemplateService::listKey() { return LocalScope::key(kListKey); }

QString QRTemplateService::sessionBlobsKey() { return LocalScope::key(kSessionBlobsKey); }

// Unreadable entries are dropped from the result; a preference that is not a string list gives an
// empty list, not a failure.
QCoro::Task<QList<QRTemplate>> QRTemplateService::getTemplates()
{
    try {
        co_return readStored().templates;
    } catch (const std::exception& e) {
        qCWarning(lcStore) << "Templates could not be listed:" << e.what();
        co_return QList<QRTemplate>();
    }
}

// Filters the already sorted list, so the result stays newest first; matching templates are moved
// out of the temporary list.
QCoro::Task<QList<QRTemplate>> QRTemplateService::getTemplatesByType(QRTemplateType type)
{
    QList<QRTemplate> out;
    try {
        for (QRTemplate& t : readStored().templates)
            if (t.type == type)
                out.append(std::move(t));
    } catch (const std::exception& e) {
        qCWarning(lcStore) << "Templates could not be listed:" << e.what();
        out.clear();
    }
    co_return out;
}

QCoro::Task<QList<QRTemplate>> QRTemplateService::getFavoriteTemplates()
{
    QList<QRTemplate> out;
    try {
        for (QRTemplate& t : readStored().templates)
            if (t.isFavorite)
                out.append(std::move(t));
    } catch (const std::exception& e) {
        qCWarning(lcStore) << "Templates could not be listed:" << e.what();
        out.clear();
    }
    co_return out;
}

QCoro::Task<bool> QRTemplateService::saveTemplate(QString name, QString description, QRStyleOptions styleOptions,
                                                  bool isMerged, double qrX, double qrY, double qrScale,
                                                  std::optional<QByteArray> backgroundBytes,
                                                  std::optional<QByteArray> previewBytes,
                                                  std::optional<QByteArray> centerIconBytes)
{
    try {
        StoredList stored = readStored();
        if (!stored.readable)
            co_return false;
        QRTemplate t;
        // The id is taken before any picture is written because it names the picture files.
        t.id = newStoredId(stored);
        if (backgroundBytes)
            t.backgroundImagePath = writeBlob(Role::background, t.id, *backgroundBytes);
        if (previewBytes)
            t.previewImagePath = writeBlob(Role::preview, t.id, *previewBytes);
        if (centerIconBytes)
            t.centerIconPath = writeBlob(Role::centerIcon, t.id, *centerIconBytes);
        t.name = name;
        t.description = description;
        t.styleOptions = std::move(styleOptions);
        t.isMerged = isMerged;
        t.qrX = qrX;
        t.qrY = qrY;
        t.qrScale = qrScale;
        t.createdAt = QDateTime::fromMSecsSinceEpoch(nowMs());
        t.isFavorite = false;
        t.type = QRTemplateType::custom;
        // Appended at the end; its current createdAt puts it first on the next read.
        stored.templates.append(t);
        co_return writeStored(stored.templates, stored.unreadable);
    } catch (const std::exception& e) {
        qCWarning(lcStore) << "Template could not be saved:" << e.what();
        co_return false;
    }
}

// Builds a fresh template instead of editing in place: id, createdAt, isFavorite, type and
// lockedCenterIcon come from the stored one, the design from the arguments, and ownedFromReady and
// sharedImport are cleared.
QCoro::Task<bool> QRTemplateService::updateTemplate(QString id, QString name, QString description,
                                                    QRStyleOptions styleOptions, bool isMerged, double qrX, double qrY,
                                                    double qrScale, std::optional<QByteArray> backgroundBytes,
                                                    std::optional<QByteArray> previewBytes,
                                                    std::optional<QByteArray> centerIconBytes, bool removeCenterIcon)
{
    try {
        StoredList stored = readStored();
        if (!stored.readable)
            co_return false;
        const qsizetype index = indexOfId(stored.templates, id);
        if (index < 0)
            co_return false;
        // A reference into stored.templates; it stays valid because the list is not resized before
        // index is overwritten at the end.
        const QRTemplate& old = stored.templates[index];

        // A new picture is written first (replacing the file atomically); the old
        // file goes only once the new one is there, so a failed write loses nothing.
        auto replace = [&](Role role, const std::optional<QString>& oldPath, const QByteArray& bytes) {
            const std::optional<QString> written = writeBlob(role, id, bytes);
            // On a failed write the old path is kept, so the template goes on showing its previous
            // picture.
            if (!written)
                return oldPath;
            // The same id and role give the same file name, so while LocalScope::dir is unchanged
            // the new file overwrites the old one and must not be deleted; only an old path that
            // differs, such as one in another folder, is removed.
            if (oldPath && QFileInfo(*oldPath).absoluteFilePath() != QFileInfo(*written).absoluteFilePath())
                deleteFile(oldPath);
            return written;
        };

        QRTemplate t;
        t.id = old.id;
        t.name = name;
        t.description = description;
        t.styleOptions = std::move(styleOptions);
        t.backgroundImagePath = backgroundBytes ? replace(Role::background, old.backgroundImagePath, *backgroundBytes)
                                                : old.backgroundImagePath;
        t.previewImagePath =
            previewBytes ? replace(Role::preview, old.previewImagePath, *previewBytes) : old.previewImagePath;
        // removeCenterIcon wins over centerIconBytes, and the icon file is deleted before the list
        // is written.
        if (removeCenterIcon) {
            deleteFile(old.centerIconPath);
            t.centerIconPath = std::nullopt;
        } else if (centerIconBytes) {
            t.centerIconPath = replace(Role::centerIcon, old.centerIconPath, *centerIconBytes);
        } else {
            t.centerIconPath = old.centerIconPath;
        }
        t.createdAt = old.createdAt;
        t.isFavorite = old.isFavorite;
        t.type = old.type;
        t.isMerged = isMerged;
        t.qrX = qrX;
        t.qrY = qrY;
        t.qrScale = qrScale;
        t.lockedCenterIcon = old.lockedCenterIcon;
        t.ownedFromReady = false;
        t.sharedImport = false;
        stored.templates[index] = std::move(t);
        co_return writeStored(stored.templates, stored.unreadable);
    } catch (const std::exception& e) {
        qCWarning(lcStore) << "Template could not be updated:" << e.what();
        co_return false;
    }
}

QCoro::Task<bool> QRTemplateService::deleteTemplate(QString id)
{
    try {
        StoredList stored = readStored();
        if (!stored.readable)
            co_return false;
        const qsizetype index = indexOfId(stored.templates, id);
        if (index < 0)
            co_return false;
        // A copy, not a reference, since takeAt removes the entry and its paths are still needed
        // after the write.
        const QRTemplate old = stored.templates.takeAt(index);
        // The list goes first: when it cannot be written the template stays,
        // and so must its pictures.
        if (!writeStored(stored.templates, stored.unreadable))
            co_return false;
        // Only files inside a template folder are deleted; paths that point elsewhere are left
        // alone.
        deleteFile(old.backgroundImagePath);
        deleteFile(old.previewImagePath);
        deleteFile(old.centerIconPath);
        co_return true;
    } catch (const std::exception& e) {
        qCWarning(lcStore) << "Template could not be deleted:" << e.what();
        co_return false;
    }
}

QCoro::Task<bool> QRTemplateService::toggleFavorite(QString id)
{
    try {
        StoredList stored = readStored();
        if (!stored.readable)
            co_return false;
        const qsizetype index = indexOfId(stored.templates, id);
        if (index < 0)
            co_return false;
        QRTemplate& t = stored.templates[index];
        // Flips only the favourite flag through copyWith, then rewrites the whole list.
        t = t.copyWith({.isFavorite = !t.isFavorite});
        co_return writeStored(stored.templates, stored.unreadable);
    } catch (const std::exception& e) {
        qCWarning(lcStore) << "Template favourite could not be changed:" << e.what();
        co_return false;
    }
}

// Picture bytes are read from the source's files and written under a new id, so copy and source
// own separate files and deleting one leaves the other's pictures in place.
QCoro::Task<std::optional<QRTemplate>> QRTemplateService::duplicateAsCustom(QRTemplate source,
                                                                            std::optional<QString> newName)
{
    try {
        StoredList stored = readStored();
        if (!stored.readable)
            co_return std::nullopt;
        const std::optional<QByteArray> background = readFile(source.backgroundImagePath);
        // Icon bytes held in the style options take precedence over the icon file.
        const std::optional<QByteArray> icon =
            source.styleOptions.centerIconBytes ? source.styleOptions.centerIconBytes : readFile(source.centerIconPath);
        // No preview is copied, so previewImagePath stays unset.
        QRTemplate t;
        t.id = newStoredId(stored);
        if (background)
            t.backgroundImagePath = writeBlob(Role::background, t.id, *background);
        if (icon)
            t.centerIconPath = writeBlob(Role::centerIcon, t.id, *icon);
        t.name = newName ? *newName : source.name;
        t.description = source.description;
        t.styleOptions = source.styleOptions;
        t.isMerged = source.isMerged;
        t.qrX = source.qrX;
        t.qrY = source.qrY;
        t.qrScale = source.qrScale;
        // Unlike updateTemplate and importedTemplate, lockedCenterIcon and ownedFromReady are
        // carried over from the source.
        t.lockedCenterIcon = source.lockedCenterIcon;
        t.ownedFromReady = source.ownedFromReady;
        t.createdAt = QDateTime::fromMSecsSinceEpoch(nowMs());
        t.isFavorite = false;
        t.type = QRTemplateType::custom;
        t.sharedImport = false;
        stored.templates.append(t);
        if (!writeStored(stored.templates, stored.unreadable))
            co_return std::nullopt;
        co_return t;
    } catch (const std::exception& e) {
        qCWarning(lcStore) << "Template could not be duplicated:" << e.what();
        co_return std::nullopt;
    }
}

// Deletion goes through deleteFile, so listed paths outside a template folder are skipped, yet the
// whole entry is removed afterwards. A missing or non-list entry counts as empty and leaves the
// preference untouched.
QCoro::Task<> QRTemplateService::clearSessionBlobs()
{
    try {
        Preferences& prefs = Preferences::instance();
        const QStringList paths = prefs.getStringList(sessionBlobsKey()).value_or(QStringList());
        for (const QString& path : paths)
            deleteFile(path);
        if (!paths.isEmpty())
            prefs.remove(sessionBlobsKey());
    } catch (const std::exception& e) {
        qCWarning(lcStore) << "Session template pictures could not be cleared:" << e.what();
    }
    co_return;
}

// tpl is moved into design only after its three paths have been read; missing pictures stay null
// in the content.
QCoro::Task<QByteArray> QRTemplateService::exportTemplateBytes(QRTemplate tpl)
{
    try {
        QRTemplateFile::Content content;
        content.background = readFile(tpl.backgroundImagePath);
        content.preview = readFile(tpl.previewImagePath);
        content.centerIcon = readFile(tpl.centerIconPath);
        content.design = std::move(tpl);
        co_return QRTemplateFile::encode(content);
    } catch (const std::exception& e) {
        qCWarning(lcStore) << "Template could not be exported:" << e.what();
        co_return QByteArray();
    }
}

// Decoding comes before the stored list is read, so a file that cannot be decoded never touches
// storage; a store that is not a string list refuses the import after decoding.
QCoro::Task<std::optional<QRTemplate>> QRTemplateService::importTemplateBytes(QByteArray bytes)
{
    try {
        const std::optional<QRTemplateFile::Content> file = QRTemplateFile::decode(bytes);
        if (!file)
            co_return std::nullopt;
        StoredList stored = readStored();
        if (!stored.readable)
            co_return std::nullopt;
        QRTemplate t = importedTemplate(*file, newStoredId(stored));
        stored.templates.append(t);
        if (!writeStored(stored.templates, stored.unreadable))
            co_return std::nullopt;
        co_return t;
    } catch (const std::exception& e) {
        qCWarning(lcStore) << "Template file could not be imported:" << e.what();
        co_return std::nullopt;
    }
}

// Nothing enters the template list; the template lives only with the caller. Its picture paths are
// appended to the session preference so clearSessionBlobs in a later run can remove them; if that
// preference cannot be written, a warning is logged and the template is still returned.
QCoro::Task<std::optional<QRTemplate>> QRTemplateService::importTemplateSessionBytes(QByteArray bytes)
{
    try {
        const std::optional<QRTemplateFile::Content> file = QRTemplateFile::decode(bytes);
        if (!file)
            co_return std::nullopt;
        QRTemplate t = importedTemplate(*file, newSessionId());
        QStringList written;
        for (const std::optional<QString>& path : {t.backgroundImagePath, t.previewImagePath, t.centerIconPath})
            if (path && !path->isEmpty())
                written.append(*path);
        if (!written.isEmpty()) {
            Preferences& prefs = Preferences::instance();
            QStringList list = prefs.getStringList(sessionBlobsKey()).value_or(QStringList());
            list.append(written);
            if (!prefs.setStringList(sessionBlobsKey(), list))
                qCWarning(lcStore) << "Templates: the list of session pictures could not be written";
        }
        co_return t;
    } catch (const std::exception& e) {
        qCWarning(lcStore) << "Template file could not be read:" << e.what();
        co_return std::nullopt;
    }
}

QString QRTemplateService::templateFileName(const QString& templateName)
{
    return QRTemplateFile::fileName(templateName);
}
