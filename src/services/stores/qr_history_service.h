#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

#include "models/qr_result.h"
#include "models/qr_scan_record.h"
#include "services/stores/serial_file_writer.h"
#include "services/stores/store_result.h"

// Every code read on this device, grouped by its exact raw text, kept in
// "qr_history.json" (scoped by LocalScope) in the documents folder. Loaded
// once, then held in memory, newest group first; the whole file is rewritten
// after every change.
//
// The file is never lost: one that cannot be read is copied aside before
// anything is written over it, groups and scans that can be read survive a
// broken neighbour, writes are atomic and never overlap, a failed write is
// reported through the operation's result, and clearing the history cannot be
// undone by a load that was still running.
class QRHistoryService : public QObject {
    Q_OBJECT
public:
    // Draws the plain picture stored with a scan that brought none of its own;
    // answers null when it cannot.
    using ImageGenerator = std::function<QCoro::Task<std::optional<QByteArray>>(QString)>;

    static QRHistoryService& instance();

    // The picture maker for scans without a picture; none set: such scans keep no picture.
    static void setImageGenerator(ImageGenerator generator);

    QCoro::Task<> loadHistory();
    QCoro::Task<QList<QRRecordGroup>> getAllGroups();
    // Records a scan of the result's raw text, with the given picture or, when
    // none is given, a generated one. A given picture also replaces the picture
    // of every earlier scan of the same text.
    QCoro::Task<StoreResult<QRScanRecord>> addScanWithImage(QRResult result, std::optional<QByteArray> imageBytes);
    // Number of scans of exactly this raw text; 0 when never scanned.
    QCoro::Task<int> getScanCount(QString rawData);
    // Removes every group of exactly this raw text and saves. False when the
    // write failed; memory then keeps the group, as the file does.
    QCoro::Task<bool> deleteGroup(QString rawData);
    // Removes one scan from the group of this raw text (the group goes with its
    // last scan). No such group: nothing is written and the answer is true.
    QCoro::Task<bool> deleteScan(QString rawData, QString scanId);
    // Empties the history without loading it first and saves; a failed write
    // leaves the groups in memory, as in the file.
    QCoro::Task<bool> clearAllHistory();

    // Blocks until every scan handed in has been written (shutdown): scans still
    // being prepared (waiting for the load or their picture) are recorded at
    // once, with their own picture scaled down or none, then every queued write
    // is waited for.
    bool flushPendingWrites();

    // Longest side of a stored scan picture, in pixels.
    static constexpr int kMaxStoredImageSide = 1024;
    // The picture as a scan stores it: a picture up to kMaxStoredImageSide on
    // its longer side as given; a larger one scaled down to that and encoded as
    // PNG or JPEG, whichever is smaller. Bytes that are no picture stay as given.
    static QByteArray storedImage(const QByteArray& bytes);
    // Forgets everything in memory, as on a fresh start (tests).
    void resetForTesting();

Q_SIGNALS:
    void loadFinished();
    // The groups in memory changed: a scan recorded, a group or scan deleted,
    // the history cleared, or a deletion put back after its write failed.
    void changed();

public:
    // A group with its stored JSON form, kept so that a save only encodes the
    // groups that changed.
    struct Entry {
        QRRecordGroup group;
        qint64 lastScanMs = 0;
        QByteArray json;

        static Entry of(QRRecordGroup group);
    };

private:
    QRHistoryService() = default;
    QCoro::Task<> runLoad();
    QCoro::Task<bool> saveHistory();
    void sortGroups();
    void restoreEntries(std::vector<Entry> entries);
    static QString path();

    // A scan handed to addScanWithImage and not yet in the list.
    struct PendingScan {
        QRResult result;
        std::optional<QByteArray> image;
    };
    void insertScan(const QRScanRecord& scan, const std::optional<QByteArray>& givenImage);
    static QRScanRecord makeScan(const QRResult& result, const std::optional<QByteArray>& image);

    std::vector<Entry> m_entries;
    QHash<quint64, PendingScan> m_pending;
    QHash<quint64, QRScanRecord> m_flushed; // recorded by flushPendingWrites
    quint64 m_nextPending = 0;
    bool m_loaded = false;
    bool m_loading = false;
    bool m_backupPending = false;
    quint64 m_generation = 0;
    SerialFileWriter m_writer;
};
