#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

#include "services/templates/sync_http.h"
#include "services/templates/template_sync_service.h"
#include "support/event_wait.h"
#include "support/scoped_override.h"
#include "support/wait_for_task.h"

namespace lumora_test_unit_sync_sync_http_test {

namespace {

using State = SyncHttp::ReplyReader::State;

// Feeds `bytes` in pieces of `piece` bytes, then the close when asked.
SyncHttp::ReplyReader readInPieces(const QByteArray& bytes, qsizetype piece, bool close)
{
    SyncHttp::ReplyReader reader;
    for (qsizetype at = 0; at < bytes.size(); at += piece)
        reader.feed(bytes.mid(at, piece));
    if (close)
        reader.close();
    return reader;
}

TEST(SyncReplyReader, ReadsRepliesOfEveryFormWhateverThePieces)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        bool close;
        State state;
        int status;
        QByteArray body;
    };
    const Case cases[] = {
        {"length", "HTTP/1.1 200 OK\r\nContent-Length: 17\r\n\r\n{\"ok\":true,\"n\":2}", false, State::done, 200,
         "{\"ok\":true,\"n\":2}"},
        {"chunked", "HTTP/1.1 403 Forbidden\r\nTransfer-Encoding: chunked\r\n\r\n3\r\n{\"o\r\nb\r\nk\":false}xx\r\n0\r\n\r\n",
         false, State::done, 403, "{\"ok\":false}xx"},
        {"until close", "HTTP/1.0 200 OK\r\n\r\n{\"ok\":true}", true, State::done, 200, "{\"ok\":true}"},
        {"cut short", "HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n{\"ok\"", true, State::bad, 0, ""},
        {"no status", "HTTP/1.1 abc\r\n\r\n", false, State::bad, 0, ""},
        {"signed length", "HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n", false, State::bad, 0, ""},
        {"declared too long", "HTTP/1.1 200 OK\r\nContent-Length: 1048577\r\n\r\n", false, State::bad, 0, ""},
        {"chunk too long", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n100001\r\n", false, State::bad, 0, ""},
        {"chunk extension", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3;x=y\r\nabc\r\n0\r\n\r\n", false,
         State::done, 200, "abc"},
        {"size line without an end",
         QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n") + QByteArray(SyncHttp::kMaxChunkLineBytes + 1, 'a'),
         false, State::bad, 0, ""},
    };
    for (const Case& c : cases) {
        for (const qsizetype piece : {qsizetype(1), qsizetype(5), c.bytes.size()}) {
            const SyncHttp::ReplyReader reader = readInPieces(c.bytes, piece, c.close);
            EXPECT_EQ(reader.state(), c.state) << c.name << " in pieces of " << piece;
            if (c.state == State::done) {
                EXPECT_EQ(reader.status(), c.status) << c.name;
                EXPECT_EQ(reader.body(), c.body) << c.name;
            }
        }
    }
}

TEST(SyncReplyReader, KeepsAtMostOneMebibyteOfAReplyWithoutALength)
{
    SyncHttp::ReplyReader reader;
    EXPECT_EQ(reader.feed("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n"), State::incomplete);
    const QByteArray piece(64 * 1024, 'a');
    qsizetype largest = 0;
    int pieces = 0;
    while (reader.state() == State::incomplete && pieces < 64) {
        reader.feed(piece);
        largest = std::max(largest, reader.bufferedBytes());
        ++pieces;
    }
    EXPECT_EQ(reader.state(), State::bad);
    EXPECT_EQ(pieces, 16) << "refused as soon as the reply passes 1 MiB";
    EXPECT_LE(largest, SyncHttp::kMaxReplyBytes);
    EXPECT_EQ(reader.bufferedBytes(), 0);
    EXPECT_EQ(reader.close(), State::bad);
}

// A peer on loopback that answers every request with an endless reply body.
class EndlessPeer {
public:
    explicit EndlessPeer(QByteArray head)
        : m_head(std::move(head))
    {
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    socket->readAll();
                    if (!socket->property("answered").toBool()) {
                        socket->setProperty("answered", true);
                        socket->write(m_head);
                        pour(socket);
                    }
                });
                // Keeps writing while what was written drains; stops when the client hangs up.
                QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket] { pour(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                    hungUp = true;
                    socket->deleteLater();
                });
            }
        });
    }

    quint16 port() const { return m_server.serverPort(); }

    qint64 sent = 0;
    bool hungUp = false;

private:
    void pour(QTcpSocket* socket)
    {
        // At most 64 MiB in all, far past any limit of the client.
        if (socket->state() != QAbstractSocket::ConnectedState || socket->bytesToWrite() > 256 * 1024
            || sent > 64LL * 1024 * 1024)
            return;
        const QByteArray chunk(64 * 1024, 'x');
        socket->write(chunk);
        sent += chunk.size();
    }

    QByteArray m_head;
    QTcpServer m_server;
};

TEST(SyncPushReply, AnOversizedReplyIsRefusedWithoutWaitingForItsEnd)
{
    // A limit far beyond the test's own wait: the answer must come from the size cap.
    ScopedOverride<std::chrono::milliseconds> reply{TemplateSyncService::replyTimeout, std::chrono::hours(1)};
    for (const QByteArray& head : {QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n"),
                                   QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n40000000\r\n")}) {
        EndlessPeer peer(head);
        const SyncOffer offer{QStringLiteral("127.0.0.1"), int(peer.port()), QStringLiteral("k"), QString()};
        const SyncPushResult result = waitForTask(TemplateSyncService::push(QStringLiteral("dev"), offer, {}));
        EXPECT_EQ(result.status, SyncPushStatus::refused) << head.toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return peer.hungUp; }, kEventWaitMs)) << "the client closed the connection";
        EXPECT_LT(peer.sent, 32LL * 1024 * 1024) << "the client hung up long before the peer was done";
    }
}

} // namespace

} // namespace lumora_test_unit_sync_sync_http_test
