/*
 * Tests the push client's HTTP pieces apart from the host. ReplyReader and ChunkedBodyReader are
 * fed byte streams cut into several piece sizes, and each must reach the same state and body
 * whatever the cut, refusing oversized or malformed input with a bounded buffer. A loopback
 * EndlessPeer then answers a real push with a reply that never ends. This checks that the client
 * refuses it from the size cap alone and hangs up.
 */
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
    // Pieces go in in order; the last piece may be shorter than `piece`. close() marks the end of
    // the stream, which matters for replies with no length.
    SyncHttp::ReplyReader reader;
    for (qsizetype at = 0; at < bytes.size(); at += piece)
        reader.feed(bytes.mid(at, piece));
    if (close)
        reader.close();
    return reader;
}

// Each case runs with 1-byte pieces, 5-byte pieces and the whole reply at once. Chunk sizes are
// hex: "b" is 11 bytes, so the body keeps the trailing "xx" and is not parsed as JSON. 1048577 and
// 0x100001 are both one byte over 1 MiB. A reply with no length is done only on close; one cut
// short of its declared length is bad.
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
        {"chunked",
         "HTTP/1.1 403 Forbidden\r\nTransfer-Encoding: chunked\r\n\r\n3\r\n{\"o\r\nb\r\nk\":false}xx\r\n0\r\n\r\n",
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
         QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n")
             + QByteArray(SyncHttp::kMaxChunkLineBytes + 1, 'a'),
         false, State::bad, 0, ""},
    };
    for (const Case& c : cases) {
        // Cutting at 1 and 5 bytes splits the status line, size lines and CRLFs at every point.
        for (const qsizetype piece : {qsizetype(1), qsizetype(5), c.bytes.size()}) {
            const SyncHttp::ReplyReader reader = readInPieces(c.bytes, piece, c.close);
            EXPECT_EQ(reader.state(), c.state) << c.name << " in pieces of " << piece;
            // Status and body are only checked for finished replies.
            if (c.state == State::done) {
                EXPECT_EQ(reader.status(), c.status) << c.name;
                EXPECT_EQ(reader.body(), c.body) << c.name;
            }
        }
    }
}

// The head is about 50 bytes, so 15 pieces of 64 KiB stay under 1 MiB and the 16th passes it. The
// reader must go bad then, never hold more than kMaxReplyBytes, and drop its buffer.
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
    // Closing a reader that is already bad keeps it bad.
    EXPECT_EQ(reader.close(), State::bad);
}

using ChunkState = SyncHttp::ChunkedBodyReader::State;

// Every case uses a cap of 100 bytes. "65" is 101 in hex and is refused at its size line. "40" +
// "25" is 64 + 37 = 101 over two chunks, while "64" is exactly 100 and allowed. Sizes must be bare
// hex digits with CRLF line ends; extensions and trailers are skipped.
TEST(SyncChunkedBody, DecodesChunksWhateverThePiecesAndRefusesWhatBreaksTheForm)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        ChunkState state;
        QByteArray body;
    };
    const QByteArray longLine = QByteArray(SyncHttp::kMaxChunkLineBytes, '0') + "3\r\nabc\r\n0\r\n\r\n";
    const Case cases[] = {
        {"two chunks", "3\r\n{\"k\r\nC\r\n\":\"x\",\"n\":1}\r\n0\r\n\r\n", ChunkState::done, "{\"k\":\"x\",\"n\":1}"},
        {"upper-case size and extension", "A;name=v\r\n0123456789\r\n0\r\n\r\n", ChunkState::done, "0123456789"},
        {"trailer", "2\r\n{}\r\n0\r\nX-Sum: 1\r\n\r\n", ChunkState::done, "{}"},
        {"bytes after the end are ignored", "2\r\n{}\r\n0\r\n\r\nGET / HTTP/1.1", ChunkState::done, "{}"},
        {"empty", "0\r\n\r\n", ChunkState::done, ""},
        {"not yet ended", "2\r\n{}\r\n0\r\n", ChunkState::incomplete, ""},
        {"signed size", "-2\r\n{}\r\n0\r\n\r\n", ChunkState::bad, ""},
        {"size with a prefix", "0x2\r\n{}\r\n0\r\n\r\n", ChunkState::bad, ""},
        {"no size", "\r\n{}\r\n", ChunkState::bad, ""},
        {"data longer than its size", "2\r\n{}}\r\n0\r\n\r\n", ChunkState::bad, ""},
        {"bare line feeds", "2\n{}\n0\n\n", ChunkState::bad, ""},
        {"size line over 1 KiB", longLine, ChunkState::bad, ""},
        {"past the cap in one chunk", "65\r\n", ChunkState::bad, ""},
        {"past the cap over two", "40\r\n" + QByteArray(64, 'a') + "\r\n25\r\n", ChunkState::bad, ""},
        {"exactly the cap", "64\r\n" + QByteArray(100, 'a') + "\r\n0\r\n\r\n", ChunkState::done, QByteArray(100, 'a')},
    };
    for (const Case& c : cases) {
        for (const qsizetype piece : {qsizetype(1), qsizetype(3), c.bytes.size()}) {
            SyncHttp::ChunkedBodyReader reader(100);
            // Feeding stops once the state leaves incomplete, so bytes past the end are never fed
            // in small pieces; with one whole piece the reader itself must ignore them.
            for (qsizetype at = 0; at < c.bytes.size() && reader.state() == ChunkState::incomplete; at += piece)
                reader.feed(c.bytes.mid(at, piece));
            EXPECT_EQ(reader.state(), c.state) << c.name << " in pieces of " << piece;
            if (c.state == ChunkState::done) {
                EXPECT_EQ(reader.takeBody(), c.body) << c.name;
            }
        }
    }
}

// Each piece is one 0x4000 (16384-byte) chunk, 16392 bytes with its framing. Sixty-four pieces
// fill the 1 MiB cap exactly, so the next size line passes it. The loop also stops after 64 MiB,
// so a reader that never refuses ends the test instead of hanging it.
TEST(SyncChunkedBody, AnEndlessBodyIsRefusedAtTheCapWithFlatMemory)
{
    // One chunk size line per piece of data, each within the cap alone: only the
    // sum passes it.
    constexpr qint64 kCap = 1024 * 1024;
    SyncHttp::ChunkedBodyReader reader(kCap);
    const QByteArray piece = "4000\r\n" + QByteArray(0x4000, 'a') + "\r\n";
    qsizetype largest = 0;
    qint64 sent = 0;
    while (reader.state() == ChunkState::incomplete && sent < 64LL * kCap) {
        reader.feed(piece);
        sent += piece.size();
        largest = std::max(largest, reader.bufferedBytes());
    }
    EXPECT_EQ(reader.state(), ChunkState::bad);
    // Allows for the piece that fills the cap and the one whose size line passes it.
    EXPECT_LE(sent, kCap + 2 * piece.size()) << "refused as soon as the body would pass the cap";
    EXPECT_LE(largest, kCap);
    EXPECT_EQ(reader.bufferedBytes(), 0);
    // A size line that never ends holds no more than its limit either.
    SyncHttp::ChunkedBodyReader endless(kCap);
    // Up to 64,000 digits with no line end; the line limit must turn the reader bad long before
    // that.
    for (int i = 0; i < 64 && endless.state() == ChunkState::incomplete; ++i)
        endless.feed(QByteArray(1000, '1'));
    EXPECT_EQ(endless.state(), ChunkState::bad);
}

// A peer on loopback that answers every request with an endless reply body.
class EndlessPeer {
public:
    // Listens on an ephemeral loopback port. On the first data from each client it sends the given
    // head and then starts pouring 'x' bytes.
    explicit EndlessPeer(QByteArray head)
        : m_head(std::move(head))
    {
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    socket->readAll();
                    // The "answered" property keeps the head from being written again when more
                    // request bytes arrive.
                    if (!socket->property("answered").toBool()) {
                        socket->setProperty("answered", true);
                        socket->write(m_head);
                        pour(socket);
                    }
                });
                // Keeps writing while what was written drains; stops when the client hangs up.
                QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket] { pour(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                    // Marks that the client closed its side; the socket is then deleted on the
                    // event loop.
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
    // Writes at most one 64 KiB block per call and only while fewer than 256 KiB are queued, so
    // each bytesWritten signal tops the queue up again.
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

// The reply timeout is set to an hour, so only the client's size limits can end the push. Both
// heads have no usable length: one is read until close, and the other announces a chunk of
// 0x40000000 bytes (1 GiB). Each push must be refused, the client must hang up, and the peer must
// have sent under 32 MiB.
TEST(SyncPushReply, AnOversizedReplyIsRefusedWithoutWaitingForItsEnd)
{
    // A limit far beyond the test's own wait: the answer must come from the size cap.
    ScopedOverride<std::chrono::milliseconds> reply{TemplateSyncService::replyTimeout, std::chrono::hours(1)};
    for (const QByteArray& head : {QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n"),
                                   QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n40000000\r\n")}) {
        EndlessPeer peer(head);
        // The offer points at the endless peer; the key "k" and the empty device code only need to
        // let the request go out.
        const SyncOffer offer{QStringLiteral("127.0.0.1"), int(peer.port()), QStringLiteral("k"), QString()};
        const SyncPushResult result = waitForTask(TemplateSyncService::push(QStringLiteral("dev"), offer, {}));
        EXPECT_EQ(result.status, SyncPushStatus::refused) << head.toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return peer.hungUp; }, kEventWaitMs)) << "the client closed the connection";
        EXPECT_LT(peer.sent, 32LL * 1024 * 1024) << "the client hung up long before the peer was done";
    }
}

} // namespace

} // namespace lumora_test_unit_sync_sync_http_test
