// The per-process ledger of what each client may cost: address keys (IPv6 by
// its /64), shares and caps of held resources and of per-second rates, holds
// that give back, and one count shared by every thread of the process.
#include "front/client_ledger.h"

#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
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

// A rate counts in the current second and is never given back; its share
// holds per address.
TEST(ClientLedger, RatesCountPerSecondAgainstTheShare)
{
    ClientLedger& ledger = ClientLedger::process();
    const Resource r = Resource::InboundFrames;
    const ScopedOverride share(ClientLedger::limit(r).perAddress, 10);
    const QString a = QStringLiteral("192.0.2.10");
    // Both takes of a round fall in one second, or the round is tried again.
    for (;;) {
        const qint64 second = ClientLedger::currentSecond();
        const bool first = ledger.take(a, r, 10);
        ClientLedger::Refusal shareRefusal = ClientLedger::Refusal::None;
        const bool overShare = ledger.take(a, r, 1, &shareRefusal);
        ledger.give(a, r, 10); // nothing: a rate is not given back
        const qint64 stillCounted = ledger.held(a, r);
        if (ClientLedger::currentSecond() != second)
            continue;
        EXPECT_TRUE(first);
        EXPECT_FALSE(overShare);
        EXPECT_EQ(shareRefusal, ClientLedger::Refusal::AddressShare);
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

// At a full process cap a held resource is shared max-min fairly: an address
// within its even share (the cap over the addresses holding it, itself
// included) is still let in, and the owners are asked to give back a unit of
// the address furthest above its even share; an address at or above its even
// share is refused as the server's state (ProcessCap), never as its own
// excess; a new address is let in while fewer addresses than the cap's units
// hold it.
TEST(ClientLedger, AFullCapOfAHeldResourceIsSharedFairly)
{
    ClientLedger& ledger = ClientLedger::process();
    const Resource r = Resource::Channels;
    const ScopedOverride share(ClientLedger::limit(r).perAddress, 100);
    const ScopedOverride cap(ClientLedger::limit(r).process, ledger.total(r) + 6);
    std::vector<QString> asked;
    const int owner = ledger.addEvictor(r, [&](const QString& key, std::function<void()>) { asked.push_back(key); });
    const QString a = QStringLiteral("198.51.100.21");
    const QString b = QStringLiteral("198.51.100.22");
    const QString c = QStringLiteral("198.51.100.23");
    ASSERT_TRUE(ledger.take(a, r, 4));
    ASSERT_TRUE(ledger.take(b, r, 2));
    EXPECT_TRUE(asked.empty()) << "below the cap no one gives way";

    // Three addresses: an even share of 2.
    ClientLedger::Refusal why = ClientLedger::Refusal::None;
    EXPECT_TRUE(ledger.take(c, r, 1, &why)) << "a newcomer within its even share is let in";
    EXPECT_EQ(asked, std::vector<QString>{a}) << "the address furthest above its even share gives way";
    EXPECT_FALSE(ledger.take(b, r, 1, &why)) << "b holds its even share";
    EXPECT_EQ(why, ClientLedger::Refusal::ProcessCap);
    EXPECT_FALSE(ledger.take(a, r, 1, &why));
    EXPECT_EQ(why, ClientLedger::Refusal::ProcessCap);
    // A unit asked of a and not yet given back is not asked again: the next
    // newcomer's unit is asked of a, which still holds 3 (furthest above).
    EXPECT_TRUE(ledger.take(c, r, 1));
    EXPECT_EQ(asked, (std::vector<QString>{a, a}));
    ledger.give(a, r, 2); // what the owners gave back
    EXPECT_EQ(ledger.held(a, r), 2);
    EXPECT_EQ(ledger.total(r), ClientLedger::limit(r).process);

    ledger.give(a, r, 2);
    ledger.give(b, r, 2);
    ledger.give(c, r, 2);
    ledger.removeEvictor(owner);
}

// More addresses than a held cap's units, each within its even share: a
// newcomer still gets its first unit, and of the addresses holding the most
// the least recently active gives one back; an address that holds one
// already gets no second.
TEST(ClientLedger, AHeldCapFullOfEvenSharesLetsANewcomerIn)
{
    ClientLedger& ledger = ClientLedger::process();
    const Resource r = Resource::Channels;
    const ScopedOverride share(ClientLedger::limit(r).perAddress, 100);
    const ScopedOverride cap(ClientLedger::limit(r).process, ledger.total(r) + 6);
    std::vector<QString> asked;
    const int owner = ledger.addEvictor(r, [&](const QString& key, std::function<void()>) { asked.push_back(key); });
    std::vector<QString> six;
    for (int i = 0; i < 6; ++i) {
        six.push_back(QStringLiteral("198.51.100.%1").arg(30 + i));
        ASSERT_TRUE(ledger.take(six.back(), r, 1)) << i;
    }
    // The first of them is active again: the second is now the least
    // recently active.
    ASSERT_TRUE(ledger.take(six[0], Resource::CredentialChecks, 1));
    ClientLedger::Refusal why = ClientLedger::Refusal::None;
    EXPECT_TRUE(ledger.take(QStringLiteral("198.51.100.40"), r, 1, &why)) << "a newcomer's first unit";
    EXPECT_EQ(asked, std::vector<QString>{six[1]});
    EXPECT_FALSE(ledger.take(six[2], r, 1, &why)) << "a second unit is past its even share";
    EXPECT_EQ(why, ClientLedger::Refusal::ProcessCap);
    EXPECT_TRUE(ledger.take(QStringLiteral("198.51.100.41"), r, 1));
    EXPECT_EQ(asked, (std::vector<QString>{six[1], six[2]})) << "a unit asked is not asked again";
    ledger.give(six[1], r, 1);
    ledger.give(six[2], r, 1);
    for (const QString& key : six)
        ledger.give(key, r, 1);
    ledger.give(QStringLiteral("198.51.100.40"), r, 1);
    ledger.give(QStringLiteral("198.51.100.41"), r, 1);
    ledger.removeEvictor(owner);
}

// The same rule, for a cap an owner keeps itself (a serving thread's
// connections): within the even share, the address furthest above gives
// way; with none above, one of those holding the most, the least recently
// active; past it, a newcomer's first unit, or an idle holder's unit.
TEST(ClientLedger, TheHeldRuleAsAFunctionOfWhoHoldsWhat)
{
    using Holders = QHash<QString, ClientLedger::Holder>;
    struct Case {
        const char* what;
        Holders holders;
        const char* key;
        ClientLedger::Refusal refusal;
        const char* giveWay;
    };
    const std::vector<Case> cases{
        {"within, one far above", {{"a", {4, 1}}, {"b", {2, 2}}}, "c", ClientLedger::Refusal::None, "a"},
        {"within, none above: the least recently active of the most",
         {{"a", {2, 5}}, {"b", {2, 3}}, {"c", {2, 4}}},
         "d",
         ClientLedger::Refusal::None,
         "b"},
        {"a newcomer past an even share of none",
         {{"a", {1, 5}}, {"b", {1, 2}}, {"c", {1, 9}}},
         "d",
         ClientLedger::Refusal::None,
         "b"},
        {"a holder past its even share", {{"a", {1, 5}}, {"b", {1, 2}}, {"c", {1, 9}}}, "a",
         ClientLedger::Refusal::ProcessCap, ""},
        {"the furthest above asks for more", {{"a", {4, 1}}, {"b", {2, 2}}}, "a",
         ClientLedger::Refusal::ProcessCap, ""},
        {"an active holder past its even share: an idle one gives way",
         {{"a", {1, 5}}, {"b", {1, 2, true}}, {"c", {1, 9}}, {"d", {1, 1, true}}},
         "c",
         ClientLedger::Refusal::None,
         "d"},
    };
    for (const Case& c : cases) {
        const ClientLedger::Verdict verdict = ClientLedger::shareAtFullCap(c.holders, QString::fromLatin1(c.key), 1, 3);
        EXPECT_EQ(verdict.refusal, c.refusal) << c.what;
        EXPECT_EQ(verdict.giveWay.toStdString(), c.giveWay) << c.what;
    }
}

// Connections wanted by more addresses than the cap holds are served least
// recently served first: an address let in past its share within its last
// two rounds takes only a connection idle for twice the idle time, so one
// idle for less is left to an address not served lately (a new client, or
// an active one asking for another) however fast the others come back.
TEST(ClientLedger, ConnectionsPastTheEvenShareGoFirstToThoseNotServedLately)
{
    ClientLedger& ledger = ClientLedger::process();
    const Resource r = Resource::HttpConnections;
    const ScopedOverride share(ClientLedger::limit(r).perAddress, 100);
    const ScopedOverride cap(ClientLedger::limit(r).process, ledger.total(r) + 3);
    const ScopedOverride idleAfter(ClientLedger::idleAfterMs, 1000);
    const qint64 start = ClientLedger::steadyMs();
    const ScopedOverride clock(ClientLedger::frozenMs, start);
    const qint64 second = ClientLedger::currentSecond() + 2000000;
    const ScopedOverride frozen(ClientLedger::frozenSecond, second);
    std::vector<QString> asked;
    const int owner = ledger.addEvictor(r, [&](const QString& key, std::function<void()>) { asked.push_back(key); });
    const auto at = [](int n) { return QStringLiteral("198.51.100.%1").arg(60 + n); };
    const QString lately = at(0), b = at(1), c = at(2), x = at(3), y = at(4), newcomer = at(5), active = at(6);
    for (const QString& key : {b, c, x})
        ASSERT_TRUE(ledger.take(key, r, 1));
    // 1.5 s on, `lately` is let in past its share (b, idle longest, gives
    // way), c and x are active again, and `lately`'s connection closes;
    // y takes the free one.
    ClientLedger::frozenMs = start + 1500;
    ASSERT_TRUE(ledger.take(lately, r, 1));
    ASSERT_EQ(asked, std::vector<QString>{b});
    ledger.give(b, r, 1);
    for (const QString& key : {c, x})
        ASSERT_TRUE(ledger.take(key, Resource::CredentialChecks, 1));
    ledger.give(lately, r, 1);
    ASSERT_TRUE(ledger.take(y, r, 1));
    ASSERT_EQ(ledger.total(r), ClientLedger::limit(r).process);

    // Three seconds on (past one round, within two), every connection has
    // been idle 1.1 s.
    ClientLedger::frozenSecond = second + 3;
    ClientLedger::frozenMs = start + 2600;
    ClientLedger::Refusal why = ClientLedger::Refusal::None;
    EXPECT_FALSE(ledger.take(lately, r, 1, &why)) << "let in lately: no connection has been idle two seconds";
    EXPECT_EQ(why, ClientLedger::Refusal::ProcessCap);
    EXPECT_TRUE(ledger.take(newcomer, r, 1)) << "never served: a connection idle a second gives way";
    EXPECT_EQ(asked, (std::vector<QString>{b, c}));
    ledger.give(c, r, 1);
    // An active address that holds one and asks for another: idle a second
    // is enough.
    ASSERT_TRUE(ledger.take(active, Resource::CredentialChecks, 1));
    ledger.force(active, r, 1);
    EXPECT_TRUE(ledger.take(active, r, 1));
    EXPECT_EQ(asked, (std::vector<QString>{b, c, x}));
    ledger.give(x, r, 1);
    // Two seconds after y was let in, its connection gives way to `lately`.
    ClientLedger::frozenMs = start + 3600;
    EXPECT_TRUE(ledger.take(lately, r, 1));
    EXPECT_EQ(asked, (std::vector<QString>{b, c, x, y}));
    ledger.give(y, r, 1);
    for (const QString& key : {lately, newcomer})
        ledger.give(key, r, 1);
    ledger.give(active, r, 2);
    ledger.removeEvictor(owner);
}

// A rate's cap wanted by more addresses than it has units: each address
// earns an even part of the cap a second and is served while it has earned
// a take, so the first comers of each second do not take every unit, the
// later ones are served as often, and an address never served gets its
// first unit at once.
TEST(ClientLedger, ARateWantedByMoreAddressesThanItsUnitsIsSharedOverTime)
{
    ClientLedger& ledger = ClientLedger::process();
    const Resource r = Resource::CredentialChecks;
    const qint64 start = ClientLedger::currentSecond() + 2000000;
    ScopedOverride second(ClientLedger::frozenSecond, start);
    const ScopedOverride share(ClientLedger::limit(r).perAddress, 100);
    const ScopedOverride cap(ClientLedger::limit(r).process, 4);
    // Eight addresses, each asking at the start of every second, in the
    // same order; a new address asks after them.
    std::vector<QString> eight;
    for (int i = 0; i < 8; ++i)
        eight.push_back(QStringLiteral("198.51.100.%1").arg(120 + i));
    constexpr int kWarmUp = 8; // the seconds in which the newcomers' credit is spent
    constexpr int kSeconds = 24;
    std::vector<int> served(eight.size());
    for (int s = 0; s < kSeconds; ++s) {
        ClientLedger::frozenSecond = start + s;
        for (size_t i = 0; i < eight.size(); ++i) {
            const bool got = ledger.take(eight[i], r, 1);
            if (s >= kWarmUp)
                served[i] += got;
        }
        ClientLedger::Refusal why = ClientLedger::Refusal::None;
        EXPECT_TRUE(ledger.take(QStringLiteral("198.51.100.140.%1").arg(s), r, 1, &why))
            << "a newcomer after the others, second " << s;
    }
    // Four units a second among nine addresses asking: each of the eight
    // earns about 7 takes in the 16 seconds measured.
    const int measured = kSeconds - kWarmUp;
    int total = 0;
    for (size_t i = 0; i < eight.size(); ++i) {
        EXPECT_GE(served[i], 5) << i << ": the later comers are served as often";
        EXPECT_LE(served[i], 9) << i << ": the first comers do not take every unit";
        total += served[i];
    }
    EXPECT_LE(total, 4 * measured) << "the cap holds over time";
    ledger.forgetRates();
}

// A rate at a full process cap: an address within its even share of this
// second's cap is still counted and let in, one above it is refused; nothing
// is asked of anyone (the window starts again each second).
TEST(ClientLedger, AFullCapOfARateIsSharedFairly)
{
    ClientLedger& ledger = ClientLedger::process();
    const Resource r = Resource::CredentialChecks;
    const ScopedOverride second(ClientLedger::frozenSecond, ClientLedger::currentSecond() + 1000000);
    const ScopedOverride share(ClientLedger::limit(r).perAddress, 100);
    const ScopedOverride cap(ClientLedger::limit(r).process, 10);
    const qint64 askedBefore = ledger.evictionsAsked();
    const QString a = QStringLiteral("198.51.100.51");
    const QString b = QStringLiteral("198.51.100.52");
    const QString c = QStringLiteral("198.51.100.53");
    ASSERT_TRUE(ledger.take(a, r, 8));
    ASSERT_TRUE(ledger.take(b, r, 2));
    // Three addresses this second: an even share of 3.
    ClientLedger::Refusal why = ClientLedger::Refusal::None;
    EXPECT_TRUE(ledger.take(c, r, 1, &why));
    EXPECT_FALSE(ledger.take(a, r, 1, &why)) << "the address far above its even share";
    EXPECT_EQ(why, ClientLedger::Refusal::ProcessCap);
    EXPECT_TRUE(ledger.take(b, r, 1)) << "b is within its even share";
    EXPECT_TRUE(ledger.take(c, r, 2));
    EXPECT_FALSE(ledger.take(c, r, 1, &why));
    EXPECT_EQ(why, ClientLedger::Refusal::ProcessCap);
    EXPECT_EQ(ledger.held(c, r), 3);
    EXPECT_EQ(ledger.evictionsAsked(), askedBefore);
}

// After a burst of connections and sockets the process gives its memory
// back, once, when they fall to a quarter of their peak.
TEST(ClientLedger, MemoryIsGivenBackAfterABurst)
{
    ClientLedger& ledger = ClientLedger::process();
    const Resource r = Resource::RealtimeSockets;
    // Far above what the earlier tests of this process held at their peak.
    constexpr int kBurst = 800;
    const ScopedOverride after(ClientLedger::trimAfter,
                               ledger.total(r) + ledger.total(Resource::HttpConnections) + kBurst);
    const qint64 before = ledger.memoryTrims();
    const qint64 base = ledger.total(r);
    std::vector<ClientLedger::Hold> burst;
    for (int i = 0; i < kBurst; ++i)
        burst.push_back(ledger.hold(QStringLiteral("198.51.100.%1").arg(60 + i % 20), r));
    ASSERT_EQ(ledger.total(r), base + kBurst);
    while (burst.size() > kBurst / 2)
        burst.pop_back();
    EXPECT_EQ(ledger.memoryTrims(), before) << "half the peak is still held";
    burst.clear();
    EXPECT_EQ(ledger.memoryTrims(), before + 1);
}

} // namespace
