/*
 * Lets a later start of the program pass its launch request to an already running instance over a
 * local socket whose name comes from the data folder and the user. handOverOrListen() takes a lock
 * file, tries handOver(), which connects, writes one framed message and waits for an
 * acknowledgement within ackLimit, and only when nobody answers starts listening itself. The
 * listening side keeps each accepted connection's bytes in m_buffers, checks the peer on Linux,
 * size and timing, decodes exactly one message per connection, acknowledges it and emits
 * callReceived(). Every rejected connection goes through drop(), which emits messageDropped().
 */
#include "platform/single_instance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QTimer>
#include <QtEndian>

#include "core/log.h"

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace {
QString launchRuntimeFolder()
{
    // XDG_RUNTIME_DIR is used only when it names an existing folder; otherwise Qt's runtime
    // location.
    const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!xdg.isEmpty() && QFileInfo(xdg).isDir())
        return xdg;
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

QString launchUserId()
{
#ifdef Q_OS_UNIX
    return QString::number(getuid());
#else
    return qEnvironmentVariable("USERNAME");
#endif
}

// Whether the process at the other end of the connection runs as this user.
bool launchPeerIsThisUser(QLocalSocket* socket)
{
#if defined(Q_OS_LINUX)
    // SO_PEERCRED gives the uid of the connecting process; a failed query counts as another user.
    struct ucred credentials { };
    socklen_t size = sizeof(credentials);
    if (getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return false;
    return credentials.uid == getuid();
#else
    // Elsewhere the socket file's mode (owner only) is the guard.
    Q_UNUSED(socket);
    return true;
#endif
}

// Reads one framed message of at most `cap` body bytes until the deadline.
std::optional<QByteArray> readLaunchFrame(QLocalSocket& socket, qsizetype cap, const QDeadlineTimer& deadline)
{
    QByteArray buffer;
    while (true) {
        // Reads no more than one header plus `cap` body bytes in total, so nothing past a maximal
        // frame is consumed.
        buffer += socket.read(LaunchMessage::kHeaderBytes + cap - buffer.size());
        if (buffer.size() >= LaunchMessage::kHeaderBytes) {
            // The first four bytes hold the body length, big-endian; a length over cap fails at
            // once instead of waiting for the body.
            const quint32 length = qFromBigEndian<quint32>(buffer.constData());
            if (length > quint32(cap))
                return std::nullopt;
            if (buffer.size() >= LaunchMessage::kHeaderBytes + qsizetype(length))
                return buffer.mid(LaunchMessage::kHeaderBytes, length);
        }
        if (deadline.hasExpired() || !socket.waitForReadyRead(int(deadline.remainingTime())))
            return std::nullopt;
    }
}
} // namespace

QString SingleInstance::socketPath(const QString& dataFolder)
{
    // Example: "data/../data" and "data" in the same working folder clean to one absolute path and
    // so hash alike; the first 16 hex digits of its SHA-256 plus the user id form the name, giving
    // each user and data folder its own socket.
    const QString folder = QDir::cleanPath(QFileInfo(dataFolder).absoluteFilePath());
    const QByteArray hash = QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return launchRuntimeFolder() + QStringLiteral("/lumora-%1-%2").arg(launchUserId(), QString::fromLatin1(hash));
}

SingleInstance::Handover SingleInstance::handOver(const QString& dataFolder, const LaunchCall& call)
{
    // One deadline covers connecting, writing and the reply, so the whole hand-over takes at most
    // ackLimit.
    const QDeadlineTimer deadline(ackLimit);
    QLocalSocket socket;
    socket.connectToServer(socketPath(dataFolder));
    // A missing socket, or a file nobody listens on (a crashed run), answers at once.
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return Handover::nobody;
    socket.write(LaunchMessage::encode(call));
    if (!socket.waitForBytesWritten(int(deadline.remainingTime()))) {
        qCWarning(lcPlatform) << "The running window took no request:" << socket.errorString();
        return Handover::noAnswer;
    }
    // A reply whose header announces more than 256 body bytes is rejected.
    const std::optional<QByteArray> reply = readLaunchFrame(socket, 256, deadline);
    socket.abort();
    if (!reply || !LaunchMessage::isAcknowledgement(*reply)) {
        qCWarning(lcPlatform) << "The running window did not acknowledge the request in time";
        return Handover::noAnswer;
    }
    return Handover::delivered;
}

SingleInstance::SingleInstance(QObject* parent)
    : QObject(parent)
{
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
}

SingleInstance::Handover SingleInstance::handOverOrListen(const QString& dataFolder, const LaunchCall& call)
{
    const QString path = socketPath(dataFolder);
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Two starts at the same moment: the second waits until the first listens.
    QLockFile lock(path + QStringLiteral(".lock"));
    // Waits up to twice ackLimit for a start that holds the lock; the lock is released when this
    // function returns, after listen(), so a waiting start then finds the server.
    if (!lock.tryLock(int(ackLimit.count()) * 2))
        qCWarning(lcPlatform) << "The start-up lock" << lock.fileName() << "is held; going on without it";
    const Handover handover = handOver(dataFolder, call);
    // With noAnswer something holds the socket but did not confirm, so this start does not listen
    // and replace it.
    if (handover == Handover::nobody)
        listen(path);
    return handover;
}

bool SingleInstance::isListening() const { return m_server && m_server->isListening(); }

QString SingleInstance::serverPath() const { return m_server ? m_server->fullServerName() : QString(); }

bool SingleInstance::listen(const QString& path)
{
    delete m_server;
    m_server = new QLocalServer(this);
    // The socket file is created for this user alone.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // Nobody answered on the path: a socket file left there is stale.
    QLocalServer::removeServer(path);
    if (!m_server->listen(path)) {
        qCWarning(lcPlatform) << "Cannot listen for later starts on" << path << ":" << m_server->errorString();
        delete m_server;
        m_server = nullptr;
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::accept);
    return true;
}

void SingleInstance::accept()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        // m_buffers holds only connections still awaiting their message, so kMaxConnections caps
        // those in progress, not those already answered.
        if (m_buffers.size() >= kMaxConnections) {
            drop(socket, QStringLiteral("too many connections at once"));
            continue;
        }
        if (!launchPeerIsThisUser(socket)) {
            drop(socket, QStringLiteral("the peer is another user"));
            continue;
        }
        m_buffers.insert(socket, QByteArray());
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
        // A connection that does not deliver its message in time is closed.
        QTimer::singleShot(readLimit, socket, [this, socket] {
            if (m_buffers.contains(socket))
                drop(socket, QStringLiteral("the message did not arrive in time"));
        });
        // Bytes may already be buffered before readyRead was connected, so they are read at once.
        readFrom(socket);
    }
}

void SingleInstance::readFrom(QLocalSocket* socket)
{
    auto it = m_buffers.find(socket);
    if (it == m_buffers.end())
        return;
    QByteArray& buffer = it.value();
    // Never more than one whole message of the largest size, plus one byte to tell an overlong one.
    buffer += socket->read(LaunchMessage::kHeaderBytes + LaunchMessage::kMaxBodyBytes + 1 - buffer.size());
    if (buffer.size() < LaunchMessage::kHeaderBytes)
        return;
    const quint32 length = qFromBigEndian<quint32>(buffer.constData());
    if (length > quint32(LaunchMessage::kMaxBodyBytes)) {
        drop(socket, QStringLiteral("the message is over the size limit"));
        return;
    }
    const qsizetype whole = LaunchMessage::kHeaderBytes + qsizetype(length);
    // Each connection carries exactly one message; extra bytes in the read are rejected rather
    // than ignored.
    if (buffer.size() > whole) {
        drop(socket, QStringLiteral("bytes follow the message"));
        return;
    }
    if (buffer.size() < whole)
        return;
    const QByteArray body = buffer.mid(LaunchMessage::kHeaderBytes);
    // Removed before decoding, so the read-limit timer finds it gone and a later disconnected()
    // has nothing left to remove.
    m_buffers.erase(it);
    QString why;
    const std::optional<LaunchCall> call = LaunchMessage::decode(body, &why);
    if (!call) {
        drop(socket, why);
        return;
    }
    socket->write(LaunchMessage::acknowledgement());
    // The disconnected() connection made in accept() then schedules the socket's deletion.
    socket->disconnectFromServer();
    Q_EMIT callReceived(*call);
}

void SingleInstance::drop(QLocalSocket* socket, const QString& reason)
{
    qCWarning(lcPlatform).noquote() << "A request of a later start was dropped:" << reason;
    m_buffers.remove(socket);
    // Cuts every connection from the socket to this object, so its readyRead and disconnected
    // handlers cannot run during abort(); the timer check in accept() finds it gone from
    // m_buffers.
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    Q_EMIT messageDropped(reason);
}
