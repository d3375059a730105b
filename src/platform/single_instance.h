#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <chrono>

#include "platform/launch_request.h"

class QLocalServer;
class QLocalSocket;

// One running window per user and data folder. The first start listens on a
// local socket named after the user id and a hash of the data folder; a later
// start connects, sends its request as one small message, waits for the
// acknowledgement and ends. The socket accepts this user only (the file's
// mode, and the peer's user id where the system tells it); a message over the
// size cap, one that does not arrive in time, or one that is not one of the
// launch channel's calls is dropped with a log line.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // How long a later start waits for the running window's acknowledgement,
    // and how long the running window waits for a whole message.
    static inline std::chrono::milliseconds ackLimit{2000};
    static inline std::chrono::milliseconds readLimit{2000};
    // Connections read at the same time; more are closed at once.
    static constexpr int kMaxConnections = 16;

    // The socket's path: in $XDG_RUNTIME_DIR (else Qt's runtime location),
    // named after the user id and a hash of the data folder's absolute path.
    static QString socketPath(const QString& dataFolder);

    enum class Handover {
        delivered, // the running window took the call
        nobody, // no window runs for this data folder
        noAnswer, // something listens, but gave no acknowledgement in time
    };
    // A later start's side (blocking, before the event loop runs).
    static Handover handOver(const QString& dataFolder, const LaunchCall& call);

    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    // Hands the call to the window already running for the data folder, or,
    // when none runs, starts listening (a stale socket of a crashed run is
    // removed first). Both under a lock file, so two starts at once end with
    // one listener.
    Handover handOverOrListen(const QString& dataFolder, const LaunchCall& call);
    bool isListening() const;
    QString serverPath() const;

Q_SIGNALS:
    // A call a later start sent, already checked against the launch calls.
    void callReceived(const LaunchCall& call);
    // A connection dropped without a call (for tests and logs; never the content).
    void messageDropped(const QString& reason);

private:
    bool listen(const QString& path);
    void accept();
    void readFrom(QLocalSocket* socket);
    void drop(QLocalSocket* socket, const QString& reason);

    QLocalServer* m_server = nullptr;
    QHash<QLocalSocket*, QByteArray> m_buffers;
};
