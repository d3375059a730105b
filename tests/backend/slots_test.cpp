// The slot is held by one device's session at a time: a claim binds the
// claimer's own session and nobody else's, a release speaks for its own
// token's slot, and a device that leaves the organisation leaves its slot.
// Beside them, what ends a device's standing from the command line
// (--seat-admin, which takes only the device codes the app makes), the
// channels of a device that ended, and the pictures a dead process left
// half stored.
#include "code_fixture.h"
#include "front/realtime_hub.h"
#include "realtime_fixture.h"
#include "support/scoped_override.h"

#include <QDirIterator>
#include <QFile>
#include <sys/file.h>

namespace {

using namespace std::chrono_literals;

class Slots : public CodeTest {
protected:
    QString tokenOf(const Json& signedIn) { return qstr(signedIn.value("session_token", "")); }

    Json claim(const OrgSession& org, const QString& slotId, const QString& device, const QString& token = {},
               bool takeover = false)
    {
        return slot(QStringLiteral("claim_slot"), org.code, slotId, takeover, device, token);
    }
    Json release(const OrgSession& org, const QString& slotId, const QString& device, const QString& token = {})
    {
        return slot(QStringLiteral("release_slot"), org.code, slotId, false, device, token);
    }
    // The slot id holding the organisation's slot, empty when it is free.
    QString holder(const OrgSession& org)
    {
        QSqlQuery& q = m_server->store().exec(QStringLiteral("SELECT slot_id FROM account_slots WHERE account_id = ?"),
                                              {org.id.toLongLong()});
        return q.next() ? q.value(0).toString() : QString();
    }
    Json signOut(const OrgSession& org, const QString& device, const QString& token)
    {
        return auth(Json{{"action", "sign_out"},
                         {"identifier", utf8(org.code)},
                         {"device_code", utf8(device)},
                         {"session_token", utf8(token)}});
    }
    Json removeMember(const OrgSession& org, const QString& device)
    {
        return call(QStringLiteral("members"),
                    Json{{"action", "remove"},
                         {"org_code", utf8(org.code)},
                         {"device_code", utf8(org.device)},
                         {"target_device_code", utf8(device)},
                         {"session_token", utf8(org.token)}});
    }
};

// A member that claims its slot again and again while the owner signs in
// takes nothing of the owner's: the owner's takeover leaves the owner's own
// session valid. Two operators of the console who sign in close together and
// both move the slot to their device: the one who moved it last keeps it.
TEST_P(Slots, RepeatedClaimsOfAnotherDeviceLeaveTheTakeoverWithItsSession)
{
    const OrgSession org = createOrg(QStringLiteral("Captured"), QStringLiteral("captured-owner"));
    addMember(org, QStringLiteral("captured-member"), QStringLiteral("read"));
    ASSERT_EQ(verdict(claim(org, QStringLiteral("slot-member"), QStringLiteral("captured-member"))), "ok");
    const QString owner = tokenOf(signIn(org.code, QStringLiteral("owner-laptop"), QStringLiteral("pass1234")));
    ASSERT_FALSE(owner.isEmpty());
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(verdict(claim(org, QStringLiteral("slot-member"), QStringLiteral("captured-member"))), "ok");
    EXPECT_EQ(verdict(claim(org, QStringLiteral("slot-owner"), QStringLiteral("owner-laptop"), owner)), "slot_busy");
    ASSERT_EQ(verdict(claim(org, QStringLiteral("slot-member"), QStringLiteral("captured-member"))), "ok");
    EXPECT_EQ(verdict(claim(org, QStringLiteral("slot-owner"), QStringLiteral("owner-laptop"), owner, true)),
              "taken_over");
    EXPECT_EQ(verdict(verify(org.code, owner)), "valid");
    EXPECT_EQ(holder(org), QStringLiteral("slot-owner"));
    EXPECT_EQ(checkStatus(org.code, QStringLiteral("captured-member"), QStringLiteral("slot-member"))["slot_kicked"],
              true);
    // The owner can act on the member now.
    EXPECT_EQ(verdict(removeMember(org, QStringLiteral("captured-member"))), "success");

    const OrgSession console = createOrg(QStringLiteral("Moved Twice"), QStringLiteral("moved-creator"));
    ASSERT_EQ(admin({QStringLiteral("--make-developer"), console.code}), 0);
    ASSERT_EQ(verdict(claim(console, QStringLiteral("slot-creator"), console.device, console.token)), "ok");
    std::vector<QString> tokens;
    for (const char* device : {"desk-one", "desk-two"}) {
        addMember(console, QString::fromLatin1(device), QStringLiteral("both"));
        tokens.push_back(tokenOf(signIn(console.code, QString::fromLatin1(device), QStringLiteral("pass1234"))));
        ASSERT_FALSE(tokens.back().isEmpty());
        EXPECT_EQ(verdict(claim(console, QStringLiteral("slot-") + QString::fromLatin1(device),
                                QString::fromLatin1(device), tokens.back())),
                  "slot_busy");
    }
    EXPECT_EQ(verdict(claim(console, QStringLiteral("slot-desk-one"), QStringLiteral("desk-one"), tokens[0], true)),
              "taken_over");
    EXPECT_EQ(verdict(claim(console, QStringLiteral("slot-desk-two"), QStringLiteral("desk-two"), tokens[1], true)),
              "taken_over");
    EXPECT_EQ(verdict(verify(console.code, tokens[1])), "valid") << "the last move keeps the console";
    EXPECT_EQ(endReason(verify(console.code, tokens[0])), "slot_taken");
    EXPECT_EQ(endReason(verify(console.code, console.token)), "slot_taken");
}

// A release frees only the slot its own token was bound to, with a token
// live or ended within the last minute; a member's release only the slot its
// device claimed. Anything else is refused and the slot stays held.
TEST_P(Slots, AReleaseSpeaksForItsOwnTokensSlotOnly)
{
    const OrgSession org = createOrg(QStringLiteral("Released"), QStringLiteral("released-owner"));
    addMember(org, QStringLiteral("released-member"), QStringLiteral("both"));
    const QString member = QStringLiteral("released-member");

    // The owner's session is bound to slot-owner; the member takes over.
    ASSERT_EQ(verdict(claim(org, QStringLiteral("slot-owner"), org.device, org.token)), "ok");
    ASSERT_EQ(verdict(claim(org, QStringLiteral("slot-member"), member, {}, true)), "taken_over");
    ASSERT_EQ(verdict(verify(org.code, org.token)), "invalid_session");
    // A fresh sign-in that never claimed, and one that claimed and signed
    // out a day ago.
    const QString unbound = tokenOf(signIn(org.code, org.device, QStringLiteral("pass1234")));
    const QString old = tokenOf(signIn(org.code, QStringLiteral("old-laptop"), QStringLiteral("pass1234")));
    ASSERT_EQ(verdict(claim(org, QStringLiteral("slot-member"), QStringLiteral("old-laptop"), old, true)),
              "taken_over");
    ASSERT_EQ(verdict(signOut(org, QStringLiteral("old-laptop"), old)), "success");
    serverclock::advance(qint64(24) * 3600 * 1000);
    ASSERT_EQ(verdict(claim(org, QStringLiteral("slot-member"), member, {}, true)), "taken_over");

    struct Refused {
        const char* name;
        QString slotId;
        QString device;
        QString token;
    };
    const std::vector<Refused> refused{
        {"another slot than the token's own (ended just now)", QStringLiteral("slot-member"), org.device, org.token},
        {"a live token bound to no slot", QStringLiteral("slot-member"), org.device, unbound},
        {"a token signed out a day ago, on its own slot", QStringLiteral("slot-member"), QStringLiteral("old-laptop"),
         old},
        {"a token of another device", QStringLiteral("slot-member"), member, unbound},
        {"a member's release of a slot its device does not hold", QStringLiteral("slot-owner"), member, {}},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.name);
        ASSERT_EQ(verdict(claim(org, QStringLiteral("slot-member"), member, {}, true)), "taken_over");
        EXPECT_NE(verdict(release(org, r.slotId, r.device, r.token)), "released");
        EXPECT_EQ(holder(org), QStringLiteral("slot-member"));
    }
    // A token expired long ago (30 days after its last use), on the slot it
    // holds.
    const QString idle = tokenOf(signIn(org.code, QStringLiteral("idle-laptop"), QStringLiteral("pass1234")));
    ASSERT_EQ(verdict(claim(org, QStringLiteral("slot-idle"), QStringLiteral("idle-laptop"), idle, true)),
              "taken_over");
    serverclock::advance(qint64(31) * 24 * 3600 * 1000);
    EXPECT_EQ(verdict(release(org, QStringLiteral("slot-idle"), QStringLiteral("idle-laptop"), idle)), "unauthorized");
    EXPECT_EQ(holder(org), QStringLiteral("slot-idle"));

    // The member's own release, and the owner's within a minute of its
    // sign-out (the app sends both without waiting).
    ASSERT_EQ(verdict(claim(org, QStringLiteral("slot-member"), member, {}, true)), "taken_over");
    EXPECT_EQ(verdict(release(org, QStringLiteral("slot-member"), member)), "released");
    const QString again = tokenOf(signIn(org.code, org.device, QStringLiteral("pass1234")));
    ASSERT_EQ(verdict(claim(org, QStringLiteral("slot-again"), org.device, again)), "ok");
    ASSERT_EQ(verdict(signOut(org, org.device, again)), "success");
    serverclock::advance(50 * 1000);
    EXPECT_EQ(verdict(release(org, QStringLiteral("slot-again"), org.device, again)), "released");
    EXPECT_TRUE(holder(org).isEmpty());
}

// A member removed while its device holds the slot leaves the slot free: the
// owner's next claim is not told the account is in use elsewhere. The same
// for a console operator, whose sessions end with its row.
TEST_P(Slots, ARemovedMembersSlotIsFree)
{
    const OrgSession org = createOrg(QStringLiteral("Left Behind"), QStringLiteral("left-owner"));
    addMember(org, QStringLiteral("left-member"), QStringLiteral("read"));
    ASSERT_EQ(verdict(claim(org, QStringLiteral("slot-left"), QStringLiteral("left-member"))), "ok");
    ASSERT_EQ(verdict(removeMember(org, QStringLiteral("left-member"))), "success");
    EXPECT_TRUE(holder(org).isEmpty());
    EXPECT_EQ(verdict(claim(org, QStringLiteral("slot-owner"), org.device, org.token)), "ok");

    const OrgSession console = createOrg(QStringLiteral("Left Console"), QStringLiteral("left-creator"));
    ASSERT_EQ(admin({QStringLiteral("--make-developer"), console.code}), 0);
    addMember(console, QStringLiteral("left-operator"), QStringLiteral("both"));
    const QString token = tokenOf(signIn(console.code, QStringLiteral("left-operator"), QStringLiteral("pass1234")));
    ASSERT_EQ(verdict(claim(console, QStringLiteral("slot-operator"), QStringLiteral("left-operator"), token)), "ok");
    ASSERT_EQ(verdict(removeMember(console, QStringLiteral("left-operator"))), "success");
    EXPECT_TRUE(holder(console).isEmpty());
    EXPECT_EQ(verdict(claim(console, QStringLiteral("slot-creator"), console.device, console.token)), "ok");

    // Another member's removal leaves the holder's slot alone.
    addMember(org, QStringLiteral("left-other"), QStringLiteral("read"));
    ASSERT_EQ(verdict(removeMember(org, QStringLiteral("left-other"))), "success");
    EXPECT_EQ(holder(org), QStringLiteral("slot-owner"));
}

// --seat-admin takes only the device codes the app makes; anything else is
// refused with a message, and nothing changes: the administrator keeps its
// row and its session.
TEST_P(Slots, SeatAdminTakesOnlyTheDeviceCodesTheAppMakes)
{
    const OrgSession console = createOrg(QStringLiteral("Seat Forms"), QStringLiteral("forms-creator"));
    ASSERT_EQ(admin({QStringLiteral("--make-developer"), console.code}), 0);
    const QString uuid = QStringLiteral("1f2e3d4c-5b6a-4798-8a9b-0c1d2e3f4a5b");
    const QString windows = QStringLiteral("win_{8D7D3E1A-1234-4ABC-9DEF-0123456789AB}");
    const auto adminDevice = [&] {
        QSqlQuery& q = m_server->store().exec(
            QStringLiteral("SELECT device_code FROM members WHERE account_id = ? AND role = 'admin'"),
            {console.id.toLongLong()});
        return q.next() ? q.value(0).toString() : QString();
    };

    const QStringList malformed{
        QStringLiteral("x"),
        QStringLiteral("1f2e3d4c-5b6a-4798-8a9b 0c1d2e3f4a5b"),
        QStringLiteral("1f2e3d4c-5b6a-4798-8a9b-0c1d2e3f\t4a5b"),
        QStringLiteral("1f2e3d4c-5b6a-4798-8a9b-0c1d2e3f4a5"),
        uuid + QStringLiteral("\n"),
        QStringLiteral("1F2E3D4C-5B6A-4798-8A9B-0C1D2E3F4A5B"),
        QStringLiteral("1f2e3d4c-5b6a-4798-8\u0430") + QStringLiteral("9b-0c1d2e3f4a5b"), // a Cyrillic "a"
        QStringLiteral("win_"),
        QStringLiteral("win_{8D7D3E1A-1234-4ABC-9DEF-0123456789A"),
        QStringLiteral("WIN_{8D7D3E1A-1234-4ABC-9DEF-0123456789AB}"),
        QStringLiteral("w\u0131n_{8D7D3E1A-1234-4ABC-9DEF-0123456789AB}"), // a dotless i
        QStringLiteral("win_{8D7D3E1A-1234-4ABC-9DEF-0123456789AB}\u212A"), // a Kelvin sign
        QStringLiteral("win_ {8D7D3E1A-1234-4ABC-9DEF-0123456789AB}"),
        QString(),
    };
    for (const QString& device : malformed) {
        SCOPED_TRACE(device.toStdString());
        QString err;
        EXPECT_EQ(admin({QStringLiteral("--seat-admin"), console.code, device}, nullptr, &err), 1);
        EXPECT_EQ(err, QStringLiteral("error: invalid_device_code"));
        EXPECT_EQ(adminDevice(), console.device);
        EXPECT_EQ(verdict(verify(console.code, console.token)), "valid");
    }
    for (const QString& device : {uuid, windows}) {
        SCOPED_TRACE(device.toStdString());
        EXPECT_EQ(admin({QStringLiteral("--seat-admin"), console.code, device}), 0);
        EXPECT_EQ(adminDevice(), device);
    }
    EXPECT_EQ(endReason(verify(console.code, console.token)), "admin_seated");
}

// Pictures are written under a temporary name and take their place when
// their row commits: a stored picture leaves nothing else behind, and what a
// process that died mid-store left (a temporary file, a picture without its
// row) is gone after the next start, while a store another process still
// holds, and every indexed picture, stay.
TEST_P(Slots, NoPictureOutlivesItsRowAcrossARestart)
{
    const OrgSession org = createOrg(QStringLiteral("Swept"), QStringLiteral("swept-owner"));
    const QString code = issue(org);
    ASSERT_EQ(verdict(upload(org, code, png())), "success");
    const QString folder = mediaDir() + QStringLiteral("/code-images/") + org.code + QLatin1Char('/');
    const QString stored = folder + code.section(QLatin1Char('-'), -1) + QStringLiteral("_smart.png");
    const auto files = [&] {
        QStringList names;
        QDirIterator it(mediaDir(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            names << it.next().mid(mediaDir().size() + 1);
        names.sort();
        return names;
    };
    ASSERT_EQ(files().join(QLatin1Char(' ')).toStdString(), stored.mid(mediaDir().size() + 1).toStdString());

    const auto plant = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    // Killed before its commit: the temporary file of a picture with no row,
    // and a picture of an older server that wrote it before its commit.
    plant(folder + QStringLiteral("00077_smart.png.00000000deadbeef.part"), png());
    plant(folder + QStringLiteral("00078_smart.png"), png());
    // Killed after the commit, before the file took its place.
    const QString moved = stored + QStringLiteral(".0123456789abcdef.part");
    ASSERT_TRUE(QFile::rename(stored, moved));
    // A store of another process still holds its file.
    const QString held = folder + QStringLiteral("00079_smart.png.fedcba9876543210.part");
    plant(held, png());
    QFile holding(held);
    ASSERT_TRUE(holding.open(QIODevice::ReadOnly));
    ASSERT_EQ(::flock(holding.handle(), LOCK_EX | LOCK_NB), 0);

    m_server.reset();
    m_server = std::make_unique<BackendServer>();
    QString error;
    ASSERT_TRUE(m_server->start(options(), &error)) << error.toStdString();

    QStringList kept{held.mid(mediaDir().size() + 1), stored.mid(mediaDir().size() + 1)};
    kept.sort();
    EXPECT_EQ(files().join(QLatin1Char(' ')).toStdString(), kept.join(QLatin1Char(' ')).toStdString());
    EXPECT_EQ(getUrl(m_server->publicUrl() + QStringLiteral("/media/code-images/") + org.code + QLatin1Char('/')
                     + code.section(QLatin1Char('-'), -1) + QStringLiteral("_smart.png"))
                  .status,
              200);
}

INSTANTIATE_TEST_SUITE_P(Drivers, Slots, ::testing::Values(DbKind::Sqlite, DbKind::Postgres), dbKindName);

// The hub's timer is stretched past the test from the server's start: what a
// command ends reaches the channels with the server's next change, never
// after it.
class EndedChannels : public RealtimeOrgTest {
protected:
    ScopedOverride<std::chrono::milliseconds> m_tick{RealtimeHub::tickInterval, std::chrono::milliseconds(1h)};
};

// After --seat-admin, the old administrator device's channels (its owner
// session's and its device code's) hear no later change: the new
// administrator's first member, whose row names its device whole, reaches a
// member's channel and never theirs.
TEST_P(EndedChannels, ADeviceWhoseStandingEndedHearsNothingAfterTheEnd)
{
    const QString seated = QStringLiteral("6a5b4c3d-2e1f-4a0b-9c8d-7e6f5a4b3c2d");
    const OrgSession org = createOrg(QStringLiteral("Ended"), QStringLiteral("ended-old"));
    ASSERT_EQ(admin({QStringLiteral("--make-developer"), org.code}), 0);
    addMember(org, QStringLiteral("ended-watcher"), QStringLiteral("both"));
    const QString members = QStringLiteral("org_members_") + org.id;
    std::vector<std::unique_ptr<Channel>> old;
    for (const Json& credential : {ownerOf(org), joinCredential(org.code, org.device)}) {
        old.push_back(std::make_unique<Channel>(socketUrl()));
        ASSERT_TRUE(old.back()->waitOpen());
        ASSERT_EQ(old.back()->join(members, "members", "*", filterOf(org), credential)["payload"]["status"], "ok");
    }
    Channel watcher(socketUrl());
    ASSERT_TRUE(watcher.waitOpen());
    ASSERT_EQ(watcher.join(members, "members", "*", filterOf(org),
                           joinCredential(org.code, QStringLiteral("ended-watcher")))["payload"]["status"],
              "ok");

    ASSERT_EQ(admin({QStringLiteral("--seat-admin"), org.code, seated}), 0);
    const QString token = qstr(signIn(org.code, seated, QStringLiteral("pass1234")).value("session_token", ""));
    ASSERT_FALSE(token.isEmpty());
    ASSERT_EQ(verdict(call(QStringLiteral("members"),
                           Json{{"action", "add"},
                                {"org_code", utf8(org.code)},
                                {"device_code", utf8(seated)},
                                {"target_device_code", "after-the-seat"},
                                {"role", "read"},
                                {"name", "After"},
                                {"session_token", utf8(token)}})),
              "success");
    ASSERT_TRUE(waitUntil([&] {
        const std::vector<Json> heard = watcher.changes();
        return std::any_of(heard.begin(), heard.end(),
                           [](const Json& f) { return f["payload"]["data"]["type"] == "INSERT"; });
    }));
    for (const auto& channel : old) {
        ASSERT_TRUE(channel->settle());
        EXPECT_EQ(channel->ended().size(), 1u);
        for (const Json& frame : channel->frames) {
            EXPECT_EQ(frame.dump().find("after-the-seat"), std::string::npos) << frame.dump();
            EXPECT_EQ(frame.dump().find(utf8(seated)), std::string::npos) << frame.dump();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Drivers, EndedChannels, ::testing::Values(DbKind::Sqlite, DbKind::Postgres), dbKindName);

} // namespace
