// Work that waits is served in turn across clients, not first come first
// served: the worker pool's queue (password checks and picture decodes) and
// the bodies waiting for room in the body budget. Each server test has
// attackers fill a queue and checks that a new client within its share is
// served within a bound, with the pool and the budget lowered so the runs
// stay small; the order is read from the pool and the front, never timed.
#include "code_fixture.h"
#include "fair_queue.h"
#include "front/body_cap_server.h"
#include "front/client_ledger.h"
#include "password_pool.h"
#include "picture_bounds.h"
#include "raw_client.h"

#include "support/scoped_override.h"

#include <QScopeGuard>
#include <QSemaphore>
#include <QtEndian>
#include <algorithm>
#include <memory>
#include <vector>

// Named: the unity build joins this file with others that have helpers of
// the same names.
namespace fair_pool_test {
namespace {

// The first bytes of a PNG: its signature and a header chunk declaring
// `width` x `height` of `depth` bits and `colourType`.
QByteArray pngHead(quint32 width, quint32 height, int depth, int colourType)
{
    QByteArray head("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    QByteArray sides(8, '\0');
    qToBigEndian(width, sides.data());
    qToBigEndian(height, sides.data() + 4);
    return head + sides + char(depth) + char(colourType) + QByteArray(7, '\0');
}

using Queue = FairQueue<int>;

// The keys of the next `count` jobs a free thread takes, each ending before
// the next is taken when `finishEach`.
QStringList popKeys(Queue& queue, int count, bool finishEach)
{
    QStringList keys;
    for (int i = 0; i < count; ++i) {
        auto next = queue.pop();
        if (!next)
            break;
        keys << next->first;
        if (finishEach)
            queue.finish(next->first);
    }
    return keys;
}

} // namespace

// Turns go round the clients with jobs waiting, one job a turn: a client's
// job waits for at most one job of each client queued before it, however
// many those queued; a client that arrives takes its turn after them.
TEST(FairQueue, ClientsTakeTurnsOneJobEach)
{
    Queue queue({1, 100, 100});
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(queue.push(QStringLiteral("A"), i), Queue::Admission::Queued);
    ASSERT_EQ(queue.push(QStringLiteral("B"), 10), Queue::Admission::Queued);
    ASSERT_EQ(queue.push(QStringLiteral("C"), 20), Queue::Admission::Queued);
    EXPECT_EQ(popKeys(queue, 2, true), (QStringList{"A", "B"}));
    // D arrives while A and C wait: after C and A, before A's next.
    ASSERT_EQ(queue.push(QStringLiteral("D"), 30), Queue::Admission::Queued);
    ASSERT_EQ(queue.push(QStringLiteral("B"), 11), Queue::Admission::Queued);
    EXPECT_EQ(popKeys(queue, 7, true), (QStringList{"C", "A", "D", "B", "A", "A"}));
    EXPECT_EQ(queue.queued(), 0);
    EXPECT_EQ(queue.running(), 0);

    // A client's jobs run in the order it queued them.
    for (int i = 0; i < 3; ++i)
        queue.push(QStringLiteral("A"), i);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(queue.pop()->second, i);
}

// While another client's job waits, a client runs at most its share of the
// threads (the threads over the clients with work, rounded up); a thread
// with nothing else to do takes its next job all the same.
TEST(FairQueue, AClientRunsAtMostItsShareOfTheThreadsWhileOthersWait)
{
    Queue queue({3, 100, 100});
    for (int i = 0; i < 4; ++i)
        queue.push(QStringLiteral("A"), i);
    for (int i = 0; i < 3; ++i)
        queue.push(QStringLiteral("B"), i);
    // Three threads: A, B, A; then B's ends twice, and each time B's next
    // job runs, not A's, though A's turn comes first: A runs its share (2).
    EXPECT_EQ(popKeys(queue, 3, false), (QStringList{"A", "B", "A"}));
    EXPECT_EQ(queue.threadShare(), 2);
    queue.finish(QStringLiteral("B"));
    EXPECT_EQ(popKeys(queue, 1, false), QStringList{"B"});
    queue.finish(QStringLiteral("B"));
    EXPECT_EQ(popKeys(queue, 1, false), QStringList{"B"});
    // B has nothing left waiting: A's jobs take the free threads.
    queue.finish(QStringLiteral("B"));
    EXPECT_EQ(popKeys(queue, 1, false), QStringList{"A"});
    EXPECT_EQ(queue.heldBy(QStringLiteral("A")), 4);
    EXPECT_EQ(queue.heldBy(QStringLiteral("B")), 0);
}

// A client queues at most its own bound; once the queue holds its capacity,
// a client within its even share of it is still queued, one past it not.
TEST(FairQueue, WhatAClientMayQueueIsBoundedAndAFullQueueSharedEvenly)
{
    Queue queue({1, 2, 4});
    EXPECT_EQ(queue.push(QStringLiteral("A"), 0), Queue::Admission::Queued);
    EXPECT_EQ(queue.push(QStringLiteral("A"), 1), Queue::Admission::Queued);
    EXPECT_EQ(queue.push(QStringLiteral("A"), 2), Queue::Admission::ClientFull);
    EXPECT_EQ(queue.push(QStringLiteral("B"), 0), Queue::Admission::Queued);
    EXPECT_EQ(queue.push(QStringLiteral("B"), 1), Queue::Admission::Queued);
    // Full (4): C's first is within its even share (4 / 3), its second not;
    // each new client's first is, up to twice the capacity.
    EXPECT_EQ(queue.push(QStringLiteral("C"), 0), Queue::Admission::Queued);
    EXPECT_EQ(queue.push(QStringLiteral("C"), 1), Queue::Admission::QueueFull);
    EXPECT_EQ(queue.push(QStringLiteral("B"), 2), Queue::Admission::ClientFull);
    for (const char* key : {"D", "E", "F"})
        EXPECT_EQ(queue.push(QString::fromLatin1(key), 0), Queue::Admission::Queued) << key;
    EXPECT_EQ(queue.queued(), 8);
    EXPECT_EQ(queue.push(QStringLiteral("G"), 0), Queue::Admission::QueueFull);
    // A refused client leaves nothing behind, and the queue serves on.
    EXPECT_EQ(queue.heldBy(QStringLiteral("G")), 0);
    EXPECT_EQ(popKeys(queue, 8, true), (QStringList{"A", "B", "C", "D", "E", "F", "A", "B"}));
}

// A job's expected cost is booked to its client's serving time when it is
// queued, before it runs; a picture's is its decoded bytes' worth. Password
// checks have threads of their own: one is served while every picture
// thread is busy.
TEST(WorkerPool, ExpectedCostIsBookedWhenQueuedAndChecksPassPictures)
{
    ScopedOverride frozen(ClientLedger::frozenSecond, ClientLedger::currentSecond());
    ClientLedger::process().forgetRates();
    PasswordPool pool(1, 1);
    const auto replies = std::make_shared<WorkReplies>();
    auto closing = qScopeGuard([&] { replies->close(); });
    QSemaphore gate;
    auto open = qScopeGuard([&] { gate.release(4); });
    std::vector<QString> done;
    const auto record = [&done](const QString& what) { return [&done, what](const QVariant&) { done.push_back(what); }; };
    ASSERT_EQ(pool.run(
                  PasswordPool::Lane::Picture, QStringLiteral("198.51.100.1"), 1,
                  [&gate] {
                      gate.acquire();
                      return QVariant();
                  },
                  record(QStringLiteral("gate")), replies),
              PasswordPool::Admission::Queued);
    ASSERT_TRUE(waitUntil([&] { return pool.running(PasswordPool::Lane::Picture) == 1; }));

    const QString owner = QStringLiteral("198.51.100.7");
    const qint64 bytes = pictures::kMaxDecodedBytes;
    const qint64 expected = bytes * pool.nanosPerUnit(PasswordPool::Lane::Picture) / 1000;
    ASSERT_GT(expected, 0);
    const qint64 before = ClientLedger::process().held(owner, ClientLedger::Resource::ServingTime);
    ASSERT_EQ(pool.run(
                  PasswordPool::Lane::Picture, owner, bytes, [] { return QVariant(); }, record(owner), replies),
              PasswordPool::Admission::Queued);
    EXPECT_EQ(ClientLedger::process().held(owner, ClientLedger::Resource::ServingTime) - before, expected);
    EXPECT_EQ(pool.queued(PasswordPool::Lane::Picture), 1);

    // A check of another client runs and answers while the picture waits.
    ASSERT_EQ(pool.run(
                  PasswordPool::Lane::Password, QStringLiteral("198.51.100.9"), 1, [] { return QVariant(); },
                  record(QStringLiteral("check")), replies),
              PasswordPool::Admission::Queued);
    ASSERT_TRUE(waitUntil([&] { return !done.empty(); }));
    EXPECT_EQ(done, std::vector<QString>{QStringLiteral("check")});

    open.dismiss();
    gate.release(4);
    ASSERT_TRUE(waitUntil([&] { return done.size() == 3; }));
    EXPECT_EQ(done.back(), owner);
}

// A picture is decoded only when its header declares one within the bounds:
// its sides, and its decoded bytes (sides x channels x bytes of a sample),
// which every picture of 8-bit samples within the sides passes, as the
// program sends them. The upload's text is refused as soon as its head
// declares one past them.
TEST(PictureBounds, DecodedBytesAreBoundedAsWellAsTheSides)
{
    struct Case {
        const char* what;
        quint32 width;
        quint32 height;
        int depth;
        int colourType;
        bool within;
    };
    const std::vector<Case> cases{
        {"4,096 square, 8-bit colour with alpha", 4096, 4096, 8, 6, true},
        {"4,096 square, 8-bit grey", 4096, 4096, 8, 0, true},
        {"4,096 square, 8-bit palette", 4096, 4096, 8, 3, true},
        {"4,096 square, 16-bit grey with alpha", 4096, 4096, 16, 4, true},
        {"4,096 square, 16-bit colour with alpha", 4096, 4096, 16, 6, false},
        {"4,096 square, 16-bit colour", 4096, 4096, 16, 2, false},
        {"2,896 square, 16-bit colour with alpha", 2896, 2896, 16, 6, true},
        {"4,097 wide, 8-bit grey", 4097, 1, 8, 0, false},
        {"a palette of 16-bit samples", 64, 64, 16, 3, false},
        {"colour of 4-bit samples", 64, 64, 4, 2, false},
        {"an unknown colour type", 64, 64, 8, 5, false},
    };
    for (const Case& c : cases) {
        const QByteArray head = pngHead(c.width, c.height, c.depth, c.colourType);
        const std::optional<pictures::Header> header = pictures::pngHeader(head);
        EXPECT_EQ(header && pictures::withinBounds(*header), c.within) << c.what;
        // As an upload's text arrives, in pieces.
        pictures::Base64Check check;
        const QByteArray text = (head + QByteArray(30, '\0')).toBase64();
        for (qsizetype at = 0; at < text.size(); at += 7)
            check.feed(text.constData() + at, qMin<qsizetype>(7, text.size() - at));
        EXPECT_EQ(check.feed("\"", 1), c.within ? pictures::Base64Check::Verdict::Done
                                                : pictures::Base64Check::Verdict::Refused)
            << c.what;
    }
}

class FairPool : public CodeTest {
protected:
    // The server again behind a trusted proxy (this host), with `change`.
    void restart(const std::function<void(ServerOptions&)>& change)
    {
        BackendTest::restart([&](ServerOptions& o) {
            o.trustedProxies = {QStringLiteral("127.0.0.1")};
            change(o);
        });
    }

    // An upload as the app sends it: the credential keys lead, the picture follows.
    QByteArray uploadBody(const OrgSession& org, const QString& code, const QByteArray& picture)
    {
        return uploadStart(org.code, code, uploadToken(code)) + picture.toBase64() + "\"}";
    }

    // Sends `body` (its first `sent` bytes, all when negative) to
    // "image_codes" from `address` on a connection of its own.
    std::unique_ptr<RawClient> send(const QByteArray& address, const QByteArray& body, qint64 sent = -1)
    {
        auto client = std::make_unique<RawClient>(m_server->port());
        EXPECT_TRUE(waitUntil([&] { return client->connected(); }));
        client->socket.write(postHeader("/functions/v1/image_codes", body.size(), kAnonKey, address)
                             + (sent < 0 ? body : body.left(sent)));
        return client;
    }
};

// Attackers: one owner's uploads fill the picture thread's queue (the pool
// lowered to one picture thread, held by a job that waits on the test, and
// to three pictures an address), and the next is refused unread. A new
// client is served within: its sign-in at once, while every picture waits;
// its picture after at most one of the owner's, though the owner queued
// three before it.
TEST_P(FairPool, OneOwnersPicturesLeaveOthersTheirTurn)
{
    ScopedOverride oneThread(PasswordPool::bounds(PasswordPool::Lane::Picture).threads, 1);
    ScopedOverride threeEach(PasswordPool::bounds(PasswordPool::Lane::Picture).perClient, 3);
    restart([](ServerOptions&) {});
    PasswordPool& pool = m_server->dispatcher().passwordPool();
    const OrgSession owner = createOrg(QStringLiteral("Picture Owner"), QStringLiteral("picture-owner"));
    const OrgSession other = createOrg(QStringLiteral("Other Org"), QStringLiteral("other-owner"), QStringLiteral("other-pass"));
    std::vector<QString> codes;
    for (int i = 0; i < 4; ++i)
        codes.push_back(issue(owner));
    const QString otherCode = issue(other);

    QSemaphore gate;
    auto open = qScopeGuard([&] { gate.release(); });
    ASSERT_EQ(pool.run(
                  PasswordPool::Lane::Picture, QStringLiteral("gate"), 1,
                  [&gate] {
                      gate.acquire();
                      return QVariant();
                  },
                  [](const QVariant&) {}),
              PasswordPool::Admission::Queued);
    ASSERT_TRUE(waitUntil([&] { return pool.running(PasswordPool::Lane::Picture) == 1; }));

    // Above the small size: an upload whose lead is checked before the rest is read.
    const QByteArray picture = noisePng(200);
    std::vector<std::unique_ptr<RawClient>> uploads;
    for (int i = 0; i < 3; ++i) {
        uploads.push_back(send("203.0.113.50", uploadBody(owner, codes[size_t(i)], picture)));
        ASSERT_TRUE(waitUntil([&] { return pool.queued(PasswordPool::Lane::Picture) == i + 1; }));
    }
    // Past its bound (3 here) the owner's next upload is refused from its
    // lead, before its picture is read.
    const qint64 readBefore = m_server->listener()->requestsRead();
    auto refused = send("203.0.113.50", uploadBody(owner, codes[3], picture));
    ASSERT_TRUE(waitUntil([&] { return refused->answered(); }));
    EXPECT_EQ(verdict(parseRaw(refused->received).json()), "rate_limited");
    EXPECT_EQ(m_server->listener()->requestsRead(), readBefore);
    // The other client's sign-in is checked while every picture waits.
    const Json signedIn = signIn(other.code, other.device, QStringLiteral("other-pass"));
    EXPECT_FALSE(signedIn.value("session_token", "").empty()) << signedIn.dump();
    EXPECT_EQ(pool.queued(PasswordPool::Lane::Picture), 3);
    // Its picture waits its turn: after one of the owner's.
    uploads.push_back(send("203.0.113.60", uploadBody(other, otherCode, picture)));
    ASSERT_TRUE(waitUntil([&] { return pool.queued(PasswordPool::Lane::Picture) == 4; }));
    EXPECT_TRUE(std::all_of(uploads.begin(), uploads.end(), [](const auto& u) { return u->received.isEmpty(); }));

    open.dismiss();
    gate.release();
    ASSERT_TRUE(waitUntil(
        [&] { return std::all_of(uploads.begin(), uploads.end(), [](const auto& u) { return u->answered(); }); }));
    for (const auto& upload : uploads)
        EXPECT_EQ(verdict(parseRaw(upload->received).json()), "success");
    QStringList started = pool.startedKeys(PasswordPool::Lane::Picture);
    started = started.mid(started.lastIndexOf(QStringLiteral("gate")) + 1);
    EXPECT_EQ(started, (QStringList{"203.0.113.50", "203.0.113.60", "203.0.113.50", "203.0.113.50"}));
}

// Attackers: addresses that were let in lately keep the uploads' part of the
// budget full with uploads arriving at a good rate (fast enough never to be
// ended for slowness), and another of them waits for room. A new client's
// first upload is let in at once, ending one of theirs, and is served; then
// the room freed goes to the waiting address that holds least, not to the
// one that began to wait first.
TEST_P(FairPool, AGoodRateCrowdLetsANewcomersUploadIn)
{
    ScopedOverride grace(BodyCapServer::bodyGraceMs, 3600 * 1000);
    const OrgSession org = createOrg(QStringLiteral("Crowd"), QStringLiteral("crowd-owner"));
    const QByteArray picture = noisePng(220);
    const qint64 size = uploadBody(org, issue(org), picture).size();
    // Room for two and a half uploads in the large part.
    const qint64 budget = (5 * size / 2) / 3 * 4 + 4;
    restart([&](ServerOptions& o) {
        o.bodyBudget = budget;
        // Every body here arrives at a good rate.
        o.minBodyRate = 1;
    });
    BodyCapServer* front = m_server->listener();
    const auto served = [&](const QByteArray& address) {
        auto client = send(address, uploadBody(org, issue(org), picture));
        EXPECT_TRUE(waitUntil([&] { return client->answered(); }));
        EXPECT_EQ(verdict(parseRaw(client->received).json()), "success") << address.constData();
    };
    // Three addresses are let in (and served) once: none is new any more.
    for (const char* address : {"203.0.113.1", "203.0.113.2", "203.0.113.3"})
        served(address);

    // Two of them hold the large part with uploads all but ended.
    std::vector<std::unique_ptr<RawClient>> held;
    std::vector<QByteArray> heldBodies;
    for (const char* address : {"203.0.113.1", "203.0.113.2"}) {
        heldBodies.push_back(uploadBody(org, issue(org), picture));
        held.push_back(send(address, heldBodies.back(), heldBodies.back().size() - 10));
        const qint64 holding = qint64(held.size()) * size;
        ASSERT_TRUE(waitUntil([&] { return front->largeBodyBytes() >= holding - 16; }));
    }
    // The first of them sends another, and the third one: both wait, as
    // neither address is new and no body here may be ended for slowness.
    // Each sends all but its last bytes, so that one let in holds its room.
    const QByteArray secondBody = uploadBody(org, issue(org), picture);
    auto second = send("203.0.113.1", secondBody, secondBody.size() - 10);
    ASSERT_TRUE(waitUntil([&] { return front->bodiesWaiting() == 1; }));
    const QByteArray thirdBody = uploadBody(org, issue(org), picture);
    auto third = send("203.0.113.3", thirdBody, thirdBody.size() - 10);
    ASSERT_TRUE(waitUntil([&] { return front->bodiesWaiting() == 2; }));
    EXPECT_EQ(front->bodiesPreempted(), 0);

    // A newcomer's first upload is let in, ending one of the held ones.
    auto newcomer = send("203.0.113.9", uploadBody(org, issue(org), picture));
    ASSERT_TRUE(waitUntil([&] { return newcomer->answered(); }));
    EXPECT_EQ(verdict(parseRaw(newcomer->received).json()), "success");
    EXPECT_EQ(front->bodiesPreempted(), 1);
    const int ended = int(std::count_if(held.begin(), held.end(), [](const auto& h) {
        return h->answered() && verdict(parseRaw(h->received).json()) == "server_busy";
    }));
    EXPECT_EQ(ended, 1);

    // The room it freed goes to the address holding least (and let in
    // longest ago): the third address, though the first began to wait
    // before. Let in, its upload ends when its last bytes come; the first's
    // never was, or the third's would still wait behind it.
    third->socket.write(thirdBody.right(10));
    ASSERT_TRUE(waitUntil([&] { return third->answered(); }));
    EXPECT_EQ(verdict(parseRaw(third->received).json()), "success");
    EXPECT_TRUE(second->received.isEmpty());
    // What is still held is given back before the server goes.
    second->socket.abort();
    for (const auto& h : held)
        h->socket.abort();
    EXPECT_TRUE(waitUntil([&] { return front->bodyBytesReceiving() == 0; }));
}

INSTANTIATE_TEST_SUITE_P(Drivers, FairPool, ::testing::Values(DbKind::Sqlite, DbKind::Postgres), dbKindName);

} // namespace fair_pool_test
