#include "services/stores/local_qr_service.h"

#include <QCoroFuture>
#include <QRandomGenerator>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

#include "core/file_storage.h"
#include "core/local_scope.h"
#include "core/log.h"
#include "core/next_emission.h"
#include "services/stores/local_qr_service_internal.h"
#include "services/stores/store_file.h"

namespace {

const QString kCodesFileName = QStringLiteral("local_qr_codes.json");

struct LoadedCodes {
    QList<LocalQRCode> codes;
    // The file held something that could not be read (all of it or some entries).
    bool damaged = false;
};

LoadedCodes readCodes(const QString& path)
{
    LoadedCodes out;
    const StoreFile::Content content = StoreFile::read(path);
    if (content.state == StoreFile::State::missing || content.state == StoreFile::State::empty)
        return out;
    if (content.state == StoreFile::State::unreadable) {
        out.damaged = true;
        return out;
    }
    const std::optional<ordered_json> parsed = json::parse(content.bytes);
    if (!parsed || !(parsed->is_array() || parsed->is_null())) {
        out.damaged = true;
        return out;
    }
    if (parsed->is_null())
        return out;
    for (const ordered_json& entry : *parsed) {
        if (std::optional<LocalQRCode> code = LocalQRCode::fromJson(entry))
            out.codes.append(std::move(*code));
        else
            out.damaged = true;
    }
    LocalQRIds::distinguish(out.codes);
    return out;
}

} // namespace

namespace LocalQRIds {

QString generate()
{
    constexpr quint32 size = sizeof(kAlphabet) - 1; // 55
    constexpr quint32 limit = (256 / size) * size; // 220: keeps every letter equally likely
    QString id = QStringLiteral("QR-");
    QRandomGenerator* rng = QRandomGenerator::system();
    while (id.size() < 11) {
        const quint32 byte = rng->generate() & 0xFFu;
        if (byte < limit)
            id += QLatin1Char(kAlphabet[byte % size]);
    }
    return id;
}

QString unusedPrivate(const QSet<QString>& taken)
{
    for (;;) {
        const QString id = generate();
        if (!taken.contains(id))
            return id;
    }
}

QString unusedPublic(const QString& text, const QSet<QString>& taken)
{
    if (!taken.contains(text))
        return text;
    for (int n = 2;; ++n) {
        const QString id = text + QLatin1Char('#') + QString::number(n);
        if (!taken.contains(id))
            return id;
    }
}

void distinguish(QList<LocalQRCode>& codes)
{
    QSet<QString> taken;
    for (const LocalQRCode& c : codes)
        taken.insert(c.id);
    QSet<QString> seen;
    for (LocalQRCode& c : codes) {
        if (!seen.contains(c.id)) {
            seen.insert(c.id);
            continue;
        }
        // A later record with an id already in use (stored before ids were
        // unique) gets the id plus "#" and the first free number; the same
        // file always gives the same ids.
        const QString id = unusedPublic(c.id, taken);
        taken.insert(id);
        seen.insert(id);
        c.id = id;
    }
}

} // namespace LocalQRIds

LocalQRService& LocalQRService::instance()
{
    static LocalQRService* service = new LocalQRService();
    return *service;
}

QString LocalQRService::path() { return FileStorage::handleFor(LocalScope::fileName(kCodesFileName)); }

QCoro::Task<> LocalQRService::load()
{
    while (!m_loaded) {
        if (m_loading) {
            QCoro::Task<> loaded = nextEmission(this, &LocalQRService::loadFinished);
            co_await loaded;
            continue;
        }
        QCoro::Task<> run = runLoad();
        co_await run;
    }
}

QCoro::Task<> LocalQRService::runLoad()
{
    m_loading = true;
    const quint64 generation = m_generation;
    QFuture<LoadedCodes> work = QtConcurrent::run(&readCodes, path());
    LoadedCodes loaded = co_await work;
    if (generation == m_generation) {
        m_loading = false;
        if (loaded.damaged) {
            qCWarning(lcStore) << "LocalQRService: the codes file could not be read completely; keeping a copy";
            m_backupPending = !StoreFile::backup(path()).has_value();
        }
        if (!loaded.codes.isEmpty() || !loaded.damaged)
            m_codes = std::move(loaded.codes);
        m_loaded = true;
    }
    Q_EMIT loadFinished();
}

void LocalQRService::startBackgroundLoad()
{
    if (m_loaded || m_loading)
        return;
    // Runs on its own; the task object may go.
    load();
}

QList<LocalQRCode> LocalQRService::all()
{
    startBackgroundLoad();
    QList<LocalQRCode> out;
    out.reserve(m_codes.size());
    for (auto it = m_codes.crbegin(); it != m_codes.crend(); ++it)
        out.append(*it);
    return out;
}

QCoro::Task<StoreResult<LocalQRCode>> LocalQRService::add(ordered_json data, QString dataType, QString displayText,
                                                          std::optional<QString> label, QRVisibility visibility)
{
    QCoro::Task<> loading = load();
    co_await loading;
    QSet<QString> taken;
    for (const LocalQRCode& c : m_codes)
        taken.insert(c.id);
    const bool isPrivate = visibility == QRVisibility::private_;
    LocalQRCode code;
    // Every code gets an id of its own, so that two codes with the same content
    // are still two codes. A private code's id is what it encodes; a public
    // code's is its content, or, when another code has that, the content
    // plus "#" and the first free number.
    code.id = isPrivate ? LocalQRIds::unusedPrivate(taken) : LocalQRIds::unusedPublic(displayText, taken);
    code.displayData = isPrivate ? code.id : displayText;
    code.dataType = dataType;
    code.data = data.is_object() ? std::move(data) : ordered_json::object();
    code.label = label;
    code.visibility = visibility;
    code.createdAt = QDateTime::currentDateTime();
    code.scanCount = 0;
    m_codes.append(code);
    Q_EMIT changed();
    QCoro::Task<bool> saving = save();
    const bool saved = co_await saving;
    co_return StoreResult<LocalQRCode>{code, saved};
}

QCoro::Task<bool> LocalQRService::deleteCode(QString id)
{
    QCoro::Task<> loading = load();
    co_await loading;
    QList<std::pair<qsizetype, LocalQRCode>> removed;
    for (qsizetype i = 0; i < m_codes.size(); ++i)
        if (m_codes.at(i).id == id)
            removed.append({i, m_codes.at(i)});
    m_codes.removeIf([&](const LocalQRCode& c) { return c.id == id; });
    if (!removed.isEmpty())
        Q_EMIT changed();
    QCoro::Task<bool> saving = save();
    const bool saved = co_await saving;
    if (!saved) {
        // The write failed: memory follows what the file still holds, so a code
        // it keeps is listed again and one it never held (an unwritten add, a
        // file gone) stays gone. A file that cannot be read is taken to hold them.
        QFuture<LoadedCodes> reading = QtConcurrent::run(&readCodes, path());
        const LoadedCodes onDisk = co_await reading;
        for (const auto& [index, code] : removed) {
            const QString& removedId = code.id;
            const bool kept = onDisk.damaged
                || std::any_of(onDisk.codes.cbegin(), onDisk.codes.cend(),
                               [&removedId](const LocalQRCode& c) { return c.id == removedId; });
            if (kept && !findById(removedId))
                m_codes.insert(std::min(index, m_codes.size()), code);
        }
        Q_EMIT changed();
    }
    co_return saved;
}

QCoro::Task<bool> LocalQRService::updateImage(QString id, QByteArray bytes)
{
    QCoro::Task<> loading = load();
    co_await loading;
    for (LocalQRCode& c : m_codes) {
        if (c.id == id) {
            c = c.copyWith({bytes, std::nullopt});
            Q_EMIT changed();
            QCoro::Task<bool> saving = save();
            co_return co_await saving;
        }
    }
    co_return true;
}

QCoro::Task<bool> LocalQRService::incrementScanCount(QString id)
{
    QCoro::Task<> loading = load();
    co_await loading;
    for (LocalQRCode& c : m_codes) {
        if (c.id == id) {
            c = c.copyWith({std::nullopt, c.scanCount + 1});
            Q_EMIT changed();
            QCoro::Task<bool> saving = save();
            co_return co_await saving;
        }
    }
    co_return true;
}

std::optional<LocalQRCode> LocalQRService::findById(const QString& id)
{
    startBackgroundLoad();
    for (const LocalQRCode& c : m_codes)
        if (c.id == id)
            return c;
    return std::nullopt;
}

std::optional<LocalQRCode> LocalQRService::findByDisplayData(const QString& text)
{
    startBackgroundLoad();
    const QString wanted = text.toLower().trimmed();
    for (const LocalQRCode& c : m_codes)
        if (c.displayData.toLower().trimmed() == wanted)
            return c;
    return std::nullopt;
}

QCoro::Task<bool> LocalQRService::save()
{
    const QString file = path();
    // What could not be read is copied aside before the file is replaced; when
    // even that fails, the file is left alone and the write reported as failed.
    if (m_backupPending) {
        if (!StoreFile::backup(file))
            co_return false;
        m_backupPending = false;
    }
    ordered_json arr = ordered_json::array();
    for (const LocalQRCode& c : m_codes)
        arr.push_back(c.toJson());
    QCoro::Task<bool> writing = m_writer.write(file, json::dump(arr));
    const bool ok = co_await writing;
    if (!ok)
        qCWarning(lcStore) << "LocalQRService: writing the codes file failed";
    co_return ok;
}

bool LocalQRService::flushPendingWrites() { return m_writer.flush(); }

void LocalQRService::resetForTesting()
{
    m_writer.flush();
    ++m_generation;
    m_codes.clear();
    m_loaded = false;
    m_loading = false;
    m_backupPending = false;
}
