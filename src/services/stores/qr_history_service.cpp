/*
 * Keeps the scan history in memory as a vector of entries sorted newest scan first, each holding a
 * group and a cached JSON encoding of it, so a save assembles the file from those pieces and
 * encodes again only entries whose cache is empty. Loading runs readHistory on a worker thread,
 * and every public operation awaits loadHistory first, so concurrent callers wait on loadFinished
 * instead of reading the file twice. A generation counter lets clearAllHistory, flushPendingWrites
 * and resetForTesting discard the result of a load still in flight. Deletions change memory first,
 * then save, and put the removed groups back through restoreEntries when the write fails.
 */
#include "services/stores/qr_history_service.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QImageReader>
#include <QPainter>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

#include "core/file_storage.h"
#include "core/local_scope.h"
#include "core/log.h"
#include "core/next_emission.h"
#include "models/iso_date_time.h"
#include "services/stores/store_file.h"

namespace {

const QString kHistoryFileName = QStringLiteral("qr_history.json");

// A function-local static, so a generator set through setImageGenerator before any scan is the one
// used; while it is empty, scans without a picture of their own store none.
QRHistoryService::ImageGenerator& imageGenerator()
{
    static QRHistoryService::ImageGenerator generator;
    return generator;
}

struct LoadedHistory {
    std::vector<QRHistoryService::Entry> entries;
    // Something in the file could not be read; a copy of it was attempted.
    bool damaged = false;
    // Whether StoreFile::backup produced a copy; runLoad turns a false here into m_backupPending
    // so the next save tries the copy again before overwriting the file.
    bool backedUp = false;
};

// Runs on a worker: reads, converts and pre-encodes the groups, and copies a
// damaged file aside.
LoadedHistory readHistory(const QString& path)
{
    LoadedHistory out;
    const StoreFile::Content content = StoreFile::read(path);
    // A missing or empty file is an empty history, not damage, and nothing is copied aside.
    if (content.state == StoreFile::State::missing || content.state == StoreFile::State::empty)
        return out;
    // Marks the file damaged, attempts the copy and moves out what was gathered so far; it is only
    // used before any group has been read.
    const auto damaged = [&]() {
        out.damaged = true;
        out.backedUp = StoreFile::backup(path).has_value();
        return std::move(out);
    };
    if (content.state == StoreFile::State::unreadable)
        return damaged();
    const std::optional<ordered_json> parsed = json::parse(content.bytes);
    if (!parsed || !parsed->is_object())
        return damaged();
    auto groups = parsed->find("groups");
    // A file with no "groups" member, or a null one, loads as an empty, undamaged history.
    if (groups == parsed->end() || groups->is_null())
        return out;
    if (!groups->is_array())
        return damaged();
    bool dropped = false;
    out.entries.reserve(groups->size());
    for (const ordered_json& g : *groups) {
        // fromJson counts the scans it had to skip; a group that cannot be read at all is left
        // out, one with skipped scans is kept without them, and both mark the file damaged. For
        // example, with three groups and the second unreadable, two entries load and the file is
        // copied aside.
        int droppedScans = 0;
        std::optional<QRRecordGroup> group = QRRecordGroup::fromJson(g, &droppedScans);
        if (droppedScans > 0 || !group)
            dropped = true;
        if (group)
            out.entries.push_back(QRHistoryService::Entry::of(std::move(*group)));
    }
    // Encoding here, still on the worker, fills every cache, so the first save after loading
    // encodes only groups changed since.
    for (QRHistoryService::Entry& e : out.entries)
        e.json = json::dump(e.group.toJson());
    if (dropped) {
        out.damaged = true;
        out.backedUp = StoreFile::backup(path).has_value();
    }
    return out;
}

} // namespace

// lastScanMs caches the group's last scan time so sorting compares integers; json stays empty, so
// the next save encodes this group again.
QRHistoryService::Entry QRHistoryService::Entry::of(QRRecordGroup group)
{
    Entry e;
    e.lastScanMs = group.lastScan.toMSecsSinceEpoch();
    e.group = std::move(group);
    return e;
}

QRHistoryService& QRHistoryService::instance()
{
    static QRHistoryService* service = new QRHistoryService();
    return *service;
}

void QRHistoryService::setImageGenerator(ImageGenerator generator) { imageGenerator() = std::move(generator); }

QString QRHistoryService::path() { return FileStorage::handleFor(LocalScope::fileName(kHistoryFileName)); }

QCoro::Task<> QRHistoryService::loadHistory()
{
    // A caller finding a load already running waits for its loadFinished and checks again; if that
    // load's result was discarded by resetForTesting, m_loaded is still false and this caller
    // starts a fresh read.
    while (!m_loaded) {
        if (m_loading) {
            QCoro::Task<> loaded = nextEmission(this, &QRHistoryService::loadFinished);
            co_await loaded;
            continue;
        }
        QCoro::Task<> run = runLoad();
        co_await run;
    }
}

QCoro::Task<> QRHistoryService::runLoad()
{
    m_loading = true;
    // Compared after the read: clearAllHistory, flushPendingWrites and resetForTesting each
    // increase m_generation, which makes this read's result be thrown away.
    const quint64 generation = m_generation;
    QFuture<LoadedHistory> work = QtConcurrent::run(&readHistory, path());
    LoadedHistory loaded = co_await work;
    // A clear (or a reset) while the file was being read wins over what was read.
    if (generation == m_generation) {
        m_loading = false;
        if (loaded.damaged) {
            qCWarning(lcStore) << "QRHistoryService: the history file could not be read completely; keeping a copy";
            m_backupPending = !loaded.backedUp;
        }
        m_entries = std::move(loaded.entries);
        sortGroups();
        m_loaded = true;
    }
    // Emitted even when the result was discarded, so callers waiting in loadHistory wake and check
    // m_loaded again.
    Q_EMIT loadFinished();
}

void QRHistoryService::sortGroups()
{
    // Descending by last scan time; the stable sort keeps groups of equal time in their current
    // order, so a group just inserted at the front stays ahead of an older one with the same time.
    std::stable_sort(m_entries.begin(), m_entries.end(),
                     [](const Entry& a, const Entry& b) { return a.lastScanMs > b.lastScanMs; });
}

QCoro::Task<QList<QRRecordGroup>> QRHistoryService::getAllGroups()
{
    QCoro::Task<> loading = loadHistory();
    co_await loading;
    QList<QRRecordGroup> out;
    out.reserve(qsizetype(m_entries.size()));
    for (const Entry& e : m_entries)
        out.append(e.group);
    co_return out;
}

QByteArray QRHistoryService::storedImage(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // Only the header is read here; with auto-transform on, a 90-degree rotation means the header
    // size is transposed to the displayed size.
    QSize size = reader.size();
    // Bytes no image reader recognises are stored unchanged.
    if (!size.isValid())
        return bytes;
    if (reader.transformation() & QImageIOHandler::TransformationRotate90)
        size.transpose();
    if (std::max(size.width(), size.height()) <= kMaxStoredImageSide)
        return bytes;
    // Decoded straight at the stored size: a huge photo is never held whole.
    const QSize target = size.scaled(kMaxStoredImageSide, kMaxStoredImageSide, Qt::KeepAspectRatio);
    reader.setScaledSize(reader.transformation() & QImageIOHandler::TransformationRotate90 ? target.transposed()
                                                                                           : target);
    QImage image = reader.read();
    if (image.isNull())
        return bytes;
    // Covers a reader that ignored the requested scaled size.
    if (std::max(image.width(), image.height()) > kMaxStoredImageSide)
        image = image.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QByteArray png;
    {
        QBuffer out(&png);
        out.open(QIODevice::WriteOnly);
        image.save(&out, "PNG");
    }
    // JPEG has no transparency: the picture goes on white first.
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    {
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
    }
    QByteArray jpeg;
    {
        QBuffer out(&jpeg);
        out.open(QIODevice::WriteOnly);
        flat.save(&out, "JPEG", 85);
    }
    // Both encodings are tried; if PNG failed the JPEG is used, or the original bytes when both
    // failed; otherwise the smaller of the two wins.
    if (png.isEmpty())
        return jpeg.isEmpty() ? bytes : jpeg;
    return !jpeg.isEmpty() && jpeg.size() < png.size() ? jpeg : png;
}

QRScanRecord QRHistoryService::makeScan(const QRResult& result, const std::optional<QByteArray>& image)
{
    QRScanRecord scan;
    // Each scan gets a fresh UUID as its id, which deleteScan and restoring after a failed delete
    // match on.
    scan.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    scan.rawData = result.raw;
    scan.qrType = qrResultTypeName(result.type);
    scan.parsedData = ordered_json::object();
    // Each parsed field becomes a label-to-value pair; a later field with the same label replaces
    // an earlier one.
    for (const QRField& f : result.fields)
        scan.parsedData[json::toStd(f.label)] = json::toStd(f.value);
    scan.scanTime = QDateTime::currentDateTime();
    scan.qrImageBytes = image;
    return scan;
}

void QRHistoryService::insertScan(const QRScanRecord& scan, const std::optional<QByteArray>& givenImage)
{
    // Groups match on the exact raw text; a new text starts a group at the front, and the sort
    // then places it by its scan time.
    auto it = std::find_if(m_entries.begin(), m_entries.end(),
                           [&](const Entry& e) { return e.group.rawData == scan.rawData; });
    if (it == m_entries.end()) {
        m_entries.insert(m_entries.begin(), Entry::of(QRRecordGroup::fromRecord(scan)));
    } else {
        QRRecordGroup group = it->group;
        // The scaled picture, shared by every scan of the group.
        if (givenImage)
            group = group.updateImage(*givenImage);
        *it = Entry::of(group.addScan(scan));
    }
    sortGroups();
    Q_EMIT changed();
}

QCoro::Task<StoreResult<QRScanRecord>> QRHistoryService::addScanWithImage(QRResult result,
                                                                          std::optional<QByteArray> imageBytes)
{
    // Known from the first moment, so that a shutdown meanwhile still records it.
    const quint64 token = ++m_nextPending;
    m_pending.insert(token, PendingScan{result, imageBytes});
    // Checked after every suspension: once flushPendingWrites has taken the token, its record is
    // returned with saved set to true and this coroutine records nothing more.
    const auto flushed = [&]() -> std::optional<StoreResult<QRScanRecord>> {
        if (m_pending.contains(token))
            return std::nullopt;
        return StoreResult<QRScanRecord>{m_flushed.take(token), true};
    };

    QCoro::Task<> loading = loadHistory();
    co_await loading;
    if (std::optional<StoreResult<QRScanRecord>> done = flushed())
        co_return *done;

    // A given picture is stored scaled down, off the UI thread.
    std::optional<QByteArray> given;
    if (imageBytes) {
        QFuture<QByteArray> shrinking = QtConcurrent::run(&QRHistoryService::storedImage, *imageBytes);
        given = co_await shrinking;
        if (std::optional<StoreResult<QRScanRecord>> done = flushed())
            co_return *done;
    }
    std::optional<QByteArray> image = given;
    // A generated picture goes only to this scan; it is not passed to insertScan as given, so
    // earlier scans of the text keep their picture.
    if (!image && imageGenerator()) {
        QCoro::Task<std::optional<QByteArray>> generating = imageGenerator()(result.raw);
        image = co_await generating;
        if (std::optional<StoreResult<QRScanRecord>> done = flushed())
            co_return *done;
    }

    // Taken out of the pending table right before recording, with no suspension in between, so the
    // scan cannot be recorded both here and by flushPendingWrites.
    m_pending.remove(token);
    const QRScanRecord scan = makeScan(result, image);
    insertScan(scan, given);
    QCoro::Task<bool> saving = saveHistory();
    const bool saved = co_await saving;
    co_return StoreResult<QRScanRecord>{scan, saved};
}

QCoro::Task<int> QRHistoryService::getScanCount(QString rawData)
{
    QCoro::Task<> loading = loadHistory();
    co_await loading;
    for (const Entry& e : m_entries)
        if (e.group.rawData == rawData)
            co_return int(e.group.scans.size());
    co_return 0;
}

QCoro::Task<bool> QRHistoryService::deleteGroup(QString rawData)
{
    QCoro::Task<> loading = loadHistory();
    co_await loading;
    // Copies of the removed groups are kept so a failed save can put them back.
    std::vector<Entry> removed;
    for (const Entry& e : m_entries)
        if (e.group.rawData == rawData)
            removed.push_back(e);
    std::erase_if(m_entries, [&](const Entry& e) { return e.group.rawData == rawData; });
    if (!removed.empty())
        Q_EMIT changed();
    // The save runs even when nothing matched.
    QCoro::Task<bool> saving = saveHistory();
    const bool saved = co_await saving;
    if (!saved)
        restoreEntries(std::move(removed));
    co_return saved;
}

QCoro::Task<bool> QRHistoryService::deleteScan(QString rawData, QString scanId)
{
    QCoro::Task<> loading = loadHistory();
    co_await loading;
    auto it =
        std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.group.rawData == rawData; });
    if (it == m_entries.end())
        co_return true;
    const Entry before = *it;
    // removeScan answers nothing when the last scan goes, and then the whole group is erased.
    if (std::optional<QRRecordGroup> rest = it->group.removeScan(scanId))
        *it = Entry::of(std::move(*rest));
    else
        m_entries.erase(it);
    Q_EMIT changed();
    QCoro::Task<bool> saving = saveHistory();
    const bool saved = co_await saving;
    if (!saved) {
        // The file still holds the scan: put the group back as it was, keeping
        // scans recorded meanwhile.
        auto now = std::find_if(m_entries.begin(), m_entries.end(),
                                [&](const Entry& e) { return e.group.rawData == rawData; });
        QRRecordGroup group = before.group;
        if (now != m_entries.end()) {
            for (const QRScanRecord& scan : std::as_const(now->group.scans))
                if (std::none_of(group.scans.begin(), group.scans.end(),
                                 [&](const QRScanRecord& s) { return s.id == scan.id; }))
                    group = group.addScan(scan);
            m_entries.erase(now);
        }
        restoreEntries({Entry::of(std::move(group))});
    }
    co_return saved;
}

QCoro::Task<bool> QRHistoryService::clearAllHistory()
{
    // A load still reading the old file must not bring the groups back.
    ++m_generation;
    m_loading = false;
    // Marked loaded so callers arriving now do not read the old file back before this save
    // overwrites it.
    m_loaded = true;
    std::vector<Entry> removed = std::move(m_entries);
    m_entries.clear();
    Q_EMIT changed();
    QCoro::Task<bool> saving = saveHistory();
    const bool saved = co_await saving;
    if (!saved)
        restoreEntries(std::move(removed));
    co_return saved;
}

void QRHistoryService::restoreEntries(std::vector<Entry> entries)
{
    // A deletion whose write failed: the file still holds these groups, so
    // memory takes them back (groups of the same text recorded meanwhile win).
    for (Entry& e : entries)
        if (std::none_of(m_entries.begin(), m_entries.end(),
                         [&](const Entry& have) { return have.group.rawData == e.group.rawData; }))
            m_entries.push_back(std::move(e));
    sortGroups();
    Q_EMIT changed();
}

QCoro::Task<bool> QRHistoryService::saveHistory()
{
    const QString file = path();
    // While a damaged file still needs copying aside, a failed copy stops the save with false, so
    // the file is never overwritten uncopied.
    if (m_backupPending) {
        if (!StoreFile::backup(file))
            co_return false;
        m_backupPending = false;
    }
    // The file is handed over as its cached pieces; only changed groups are encoded again.
    QByteArrayList parts;
    // Room for the opening piece, each entry and its comma, and the closing piece.
    parts.reserve(qsizetype(m_entries.size()) * 2 + 3);
    parts.append(QByteArrayLiteral("{\"groups\":["));
    bool first = true;
    for (Entry& e : m_entries) {
        if (e.json.isEmpty())
            e.json = json::dump(e.group.toJson());
        if (!first)
            parts.append(QByteArrayLiteral(","));
        first = false;
        parts.append(e.json);
    }
    parts.append(QByteArrayLiteral("],\"lastUpdated\":")
                 + json::dump(ordered_json(json::toStd(IsoDateTime::toLocalString(QDateTime::currentDateTime()))))
                 + '}');
    // The writer queues the pieces, so writes from overlapping operations land one after another.
    QCoro::Task<bool> writing = m_writer.write(file, parts);
    const bool ok = co_await writing;
    if (!ok)
        qCWarning(lcStore) << "QRHistoryService: writing the history file failed";
    co_return ok;
}

bool QRHistoryService::flushPendingWrites()
{
    if (!m_pending.isEmpty()) {
        // Read synchronously on the calling thread; the generation increase discards the worker's
        // result when it arrives.
        if (!m_loaded) {
            // A load still under way is overtaken: the file is read here, now.
            ++m_generation;
            LoadedHistory loaded = readHistory(path());
            if (loaded.damaged)
                m_backupPending = !loaded.backedUp;
            m_entries = std::move(loaded.entries);
            sortGroups();
            m_loading = false;
            m_loaded = true;
        }
        QList<quint64> tokens = m_pending.keys();
        // Tokens grow with each call, so sorted they record the pending scans in the order they
        // were handed in; pictures are shrunk inline and none is generated.
        std::sort(tokens.begin(), tokens.end());
        for (const quint64 token : tokens) {
            const PendingScan pending = m_pending.take(token);
            std::optional<QByteArray> given;
            if (pending.image)
                given = storedImage(*pending.image);
            const QRScanRecord scan = makeScan(pending.result, given);
            insertScan(scan, given);
            m_flushed.insert(token, scan);
        }
        // Hands the whole list to the writer now; the flush below waits for it.
        [[maybe_unused]] QCoro::Task<bool> saving = saveHistory();
    }
    // Blocks until every queued write, including the one just started, has finished.
    return m_writer.flush();
}

void QRHistoryService::resetForTesting()
{
    // Waits for queued writes first, so none lands after the state is cleared; the generation
    // increase discards any load in flight.
    m_writer.flush();
    ++m_generation;
    m_entries.clear();
    m_pending.clear();
    m_flushed.clear();
    m_loaded = false;
    m_loading = false;
    m_backupPending = false;
}
