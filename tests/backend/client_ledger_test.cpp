// The per-process ledger of what each client may cost: address keys (IPv6 by
// its /64), shares and caps of held resources and of per-second rates, holds
// that give back, and one count shared by every thread of the process.
#include "front/client_ledger.h"

#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "support/scoped_override.h"

namespace {

using Resource = ClientLedger::Resource;

TEST(ClientLedger, KeysAnAddressWholeOrItsIpv6Slash64)
{
    struct Row {
        const char* address;
        const char* key;
    };
    const std::vector<Row> rows{
        {"203.0.113.7", "203.0.113.7"},
        {"::ffff:203.0.113.7", "203.0.113.7"}, // IPv4 on a dual-stack socket
        {"2001:db8:1:2::1", "2001:db8:1:2::/64"},
        {"2001:db8:1:2:ffff:ffff:ffff:ffff", "2001:db8:1:2::/64"},
        {"2001:0db8:0001:0002:abcd::9", "2001:db8:1:2::/64"},
        {"2001:db8:1:3::1", "2001:db8:1:3::/64"}, // the next /64 is another client
        {"::1", "::/64"},
        {"not an address", "not an address"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ClientLedger::keyOf(QString::fromLatin1(row.address)).toStdString(), row.key) << row.address;
}

// A held resource: the address's share, then the process's cap across
// addresses; what is given back is room again, and a hold gives back when it
// goes. Each case uses addresses of its own (the ledger is the process's).
TEST(ClientLedger, HeldResourcesStopAtTheShareAndTheCap)
{
    ClientLedger& ledger = ClientLedger::process();
    const Resource r = Resource::Channels;
    const ScopedOverride share(ClientLedger::limit(r).perAddress, 3);
    const ScopedOverride cap(ClientLedger::limit(r).process, ledger.total(r) + 5);
    const QString a = ClientLedger::keyOf(QStringLiteral("2001:db8:a::1"));
    const QString aSibling = ClientLedger::keyOf(QStringLiteral("2001:db8:a::ffff")); // the same /64
    const QString b = QStringLiteral("198.51.100.1");

    ASSERT_TRUE(ledger.take(a, r, 2));
    ClientLedger::Refusal why = ClientLedger::Refusal::None;
    EXPECT_FALSE(ledger.take(aSibling, r, 2, &why)) << "one /64 is one client";
    EXPECT_EQ(why, ClientLedger::Refusal::AddressShare);
    EXPECT_TRUE(ledger.take(aSibling, r, 1, &why));
    EXPECT_EQ(why, ClientLedger::Refusal::None);
    EXPECT_EQ(ledger.held(a, r), 3);

    ClientLedger::Hold first = ledger.hold(b, r, 2);
    ASSERT_TRUE(first);
    ClientLedger::Hold over = ledger.hold(b, r, 1, &why);
    EXPECT_FALSE(over) << "the process is at its cap, though b has room";
    EXPECT_EQ(why, ClientLedger::Refusal::ProcessCap);

    ledger.give(a, r, 3);
    EXPECT_EQ(ledger.held(a, r), 0);
    ClientLedger::Hold moved = std::move(first);
    EXPECT_EQ(ledger.held(b, r), 2) << "a moved hold holds once";
    moved.release();
    EXPECT_EQ(ledger.held(b, r), 0);
    ledger.give(b, r, 5);
    EXPECT_EQ(ledger.held(b, r), 0) << "never more than was taken is given back";
    {
        const ClientLedger::Hold scoped = ledger.hold(b, r, 3);
        EXPECT_TRUE(scoped);
        EXPECT_EQ(ledger.held(b, r), 3);
    }
    EXPECT_EQ(ledger.held(b, r), 0);
}

// A rate counts in the current second and is never given back; the process's
// cap holds across addresses.
TEST(ClientLedger, RatesCountPerSecondAgainstShareAndCap)
{
    ClientLedger& ledger = ClientLedger::process();
    const Resource r = Resource::InboundFrames;
    const ScopedOverride share(ClientLedger::limit(r).perAddress, 10);
    const QString a = QStringLiteral("192.0.2.10");
    const QString b = QStringLiteral("192.0.2.11");
    // Both takes of a round fall in one second, or the round is tried again.
    for (;;) {
        const qint64 second = ClientLedger::currentSecond();
        const ScopedOverride cap(ClientLedger::limit(r).process, ledger.total(r) + 15);
        const bool first = ledger.take(a, r, 10);
        ClientLedger::Refusal shareRefusal = ClientLedger::Refusal::None;
        const bool overShare = ledger.take(a, r, 1, &shareRefusal);
        ClientLedger::Refusal capRefusal = ClientLedger::Refusal::None;
        const bool overCap = ledger.take(b, r, 6, &capRefusal);
        ledger.give(a, r, 10); // nothing: a rate is not given back
        const qint64 stillCounted = ledger.held(a, r);
        if (ClientLedger::currentSecond() != second)
            continue;
        EXPECT_TRUE(first);
        EXPECT_FALSE(overShare);
        EXPECT_EQ(shareRefusal, ClientLedger::Refusal::AddressShare);
        EXPECT_FALSE(overCap);
        EXPECT_EQ(capRefusal, ClientLedger::Refusal::ProcessCap);
        EXPECT_EQ(stillCounted, 10);
        break;
    }

    for (;;) {
        const qint64 second = ClientLedger::currentSecond();
        ClientLedger::Window fresh;
        const bool within = fresh.add(4, 5);
        const bool over = fresh.add(2, 5);
        const bool rest = fresh.add(1, 5);
        if (ClientLedger::currentSecond() != second)
            continue;
        EXPECT_TRUE(within);
        EXPECT_FALSE(over);
        EXPECT_TRUE(rest) << "a refused add counts nothing";
        break;
    }
}

// Every thread of the process books into the one ledger: however the takes
// of one address are spread over threads, they stop at its share together.
TEST(ClientLedger, OneShareForEveryThreadOfTheProcess)
{
    ClientLedger& ledger = ClientLedger::process();
    const Resource r = Resource::RealtimeSockets;
    const ScopedOverride share(ClientLedger::limit(r).perAddress, 100);
    const QString a = QStringLiteral("192.0.2.20");
    std::atomic<int> granted{0};
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back(QThread::create([&] {
            for (int i = 0; i < 100; ++i)
                granted += ledger.take(a, r, 1);
        }));
        threads.back()->start();
    }
    for (auto& thread : threads)
        thread->wait();
    EXPECT_EQ(granted.load(), 100);
    EXPECT_EQ(ledger.held(a, r), 100);
    ledger.give(a, r, 100);
    EXPECT_EQ(ledger.held(a, r), 0);
}

} // namespace
