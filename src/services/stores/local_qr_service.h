#pragma once

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

#include "core/json.h"
#include "models/local_qr_code.h"
#include "services/stores/serial_file_writer.h"
#include "services/stores/store_result.h"

// The codes the user created on this device, kept in "local_qr_codes.json"
// (scoped by LocalScope) in the documents folder. Loaded once, then held in
// memory; the whole file is rewritten after every change.
//
// Every code has an id of its own; records stored when codes of the same
// content shared one id are told apart on load (see LocalQRIds::distinguish).
//
// The file is never lost: one that cannot be read is copied aside before
// anything is written over it, entries that can be read survive a broken
// neighbour, writes are atomic and never overlap, and a failed write is
// reported through the operation's result.
class LocalQRService : public QObject {
    Q_OBJECT
public:
    static LocalQRService& instance();

    // Reads the file once; later calls return at once.
    QCoro::Task<> load();
    // Newest first. Starts the load in the background when it has not run yet
    // and then gives what is in memory (callers await load() first).
    QList<LocalQRCode> all();
    // Adds a code under an id of its own: a private code gets a new "QR-" id
    // that is also its display text; a public code keeps the display text, and
    // its id is that text, or the text + "#2" (#3, …) when another code has it.
    // `saved` is false when the file could not be written.
    QCoro::Task<StoreResult<LocalQRCode>> add(ordered_json data, QString dataType, QString displayText,
                                              std::optional<QString> label, QRVisibility visibility);
    // Removes the code with exactly this id (codes of the same content stay),
    // then saves. False when the file could not be written; the code then
    // stays in memory, as in the file.
    QCoro::Task<bool> deleteCode(QString id);
    // The first code with this id gets a copy of the bytes as its image. No match:
    // nothing is written and the answer is true. False when the write failed.
    QCoro::Task<bool> updateImage(QString id, QByteArray bytes);
    // The first code with this id counts one more scan; as updateImage otherwise.
    QCoro::Task<bool> incrementScanCount(QString id);
    // The first (oldest) code with exactly this id.
    std::optional<LocalQRCode> findById(const QString& id);
    // The first (oldest) code whose display text, lower-cased and trimmed,
    // equals the given text lower-cased and trimmed.
    std::optional<LocalQRCode> findByDisplayData(const QString& text);

    // Blocks until every change handed to the file has been written (shutdown).
    bool flushPendingWrites();
    // Forgets everything in memory, as on a fresh start (tests).
    void resetForTesting();

Q_SIGNALS:
    void loadFinished();
    // The codes in memory changed: one added, deleted (or put back after its
    // write failed), its picture replaced or a scan counted.
    void changed();

private:
    LocalQRService() = default;
    QCoro::Task<> runLoad();
    void startBackgroundLoad();
    QCoro::Task<bool> save();
    static QString path();

    QList<LocalQRCode> m_codes;
    bool m_loaded = false;
    bool m_loading = false;
    bool m_backupPending = false;
    quint64 m_generation = 0;
    SerialFileWriter m_writer;
};
