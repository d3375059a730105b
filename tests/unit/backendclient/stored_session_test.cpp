// The stored organisation session: the owner's token in the keyring, the
// preference file readable by its owner alone, the strict restore checks.
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "core/app_paths.h"
#include "core/preferences.h"
#include "platform/secret_store.h"
#include "providers/smart_account_provider.h"
#include "services/backend/stored_session.h"
#include "support/qt_printers.h"
#include "support/temp_data_folder.h"
#include "support/wait_for_task.h"

namespace lumora_test_unit_backendclient_stored_session_test {

namespace {

// kKey names both the preference entry that holds the session JSON and the secret-store entry that
// holds the owner's token, so every check in this file looks under this one key.
const QString kKey = StoredSessionStore::kKey;

// Every Qt log message text seen during a test, in order; cleared by the fixture's constructor so
// each test sees only its own.
QStringList g_messages;
// The handler that was installed before the fixture's; collect forwards to it and the destructor
// puts it back.
QtMessageHandler g_previous = nullptr;

// Records the text first, then passes the message on to the earlier handler when there is one, so
// ordinary log output still appears while the test can inspect it.
void collect(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    g_messages.append(text);
    if (g_previous)
        g_previous(type, context, text);
}

// An owner session: it has a non-empty token, role "admin" and isDeveloper true; memberId,
// memberName, orgKey, recoveryEmail and phone are left unset, and the stored JSON shows them as
// null.
StoredSession ownerSession()
{
    StoredSession s;
    s.orgCode = QStringLiteral("ORG12345");
    s.orgName = QStringLiteral("Acme");
    s.role = QStringLiteral("admin");
    s.orgId = QStringLiteral("42");
    s.sessionToken = QStringLiteral("owner-secret-token");
    s.isDeveloper = true;
    return s;
}

// Each test gets a fresh in-memory secret store and a log collector on top of the temporary data
// folder; the destructor restores the earlier handler and installs a new empty store, so no entry
// written here reaches a later test.
class StoredSessionTest : public DataFolderTest {
protected:
    StoredSessionTest()
    {
        SecretStore::setForTesting(secrets);
        g_messages.clear();
        g_previous = qInstallMessageHandler(collect);
    }
    ~StoredSessionTest() override
    {
        qInstallMessageHandler(g_previous);
        SecretStore::setForTesting(std::make_shared<MemorySecretStore>());
    }

    // nullopt when the key is absent; json::parse throws on malformed text, so it is only called
    // after a write of valid JSON.
    static std::optional<ordered_json> storedJson()
    {
        const std::optional<QString> text = Preferences::instance().getString(kKey);
        return text ? json::parse(text->toUtf8()) : std::nullopt;
    }
    // Reads the raw preference file rather than going through Preferences, so a token anywhere in
    // its bytes is found; an unopenable file gives empty bytes.
    static QByteArray preferenceFileBytes()
    {
        QFile file(AppPaths::preferencesFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // A default member initializer runs before the constructor body, so the pointer handed to
    // SecretStore::setForTesting is already set.
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
};

TEST_F(StoredSessionTest, TheOwnerTokenRestsInTheKeyringAndIsReadBack)
{
    waitForTask(StoredSessionStore::write(ownerSession()));
    const std::optional<ordered_json> stored = storedJson();
    ASSERT_TRUE(stored);
    // With a keyring available, the JSON keeps the empty string as a marker under sessionToken
    // while the real token goes to the keyring under kKey; unset fields are written as null in a
    // fixed key order.
    EXPECT_EQ(stored->dump(),
              R"({"orgCode":"ORG12345","orgName":"Acme","role":"admin","memberId":null,"memberName":null,)"
              R"("orgId":"42","orgKey":null,"sessionToken":"","recoveryEmail":null,"phone":null,"isDeveloper":true})");
    EXPECT_EQ(secrets->value(kKey), QStringLiteral("owner-secret-token"));
    EXPECT_FALSE(preferenceFileBytes().contains("owner-secret-token"));

    // After the restart, read joins the preference JSON with the keyring token, so the result
    // equals the whole original session, token included.
    data.simulateRestart();
    const std::optional<StoredSession> back = waitForTask(StoredSessionStore::read());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, ownerSession());

    // The session object restores through it.
    SmartAccountProvider provider;
    provider.useDeviceCode(QStringLiteral("dev"));
    EXPECT_TRUE(waitForTask(provider.tryRestoreSession()));
    EXPECT_EQ(provider.sessionToken(), QStringLiteral("owner-secret-token"));
    EXPECT_TRUE(provider.isOwnerSession());
}

TEST_F(StoredSessionTest, WithoutAKeyringTheTokenStaysInAFileOnlyItsOwnerReads)
{
    // The keyring refuses, so write falls back to the preference file; the log must say so without
    // ever printing the token, and the file must be readable and writable by its owner only.
    secrets->available = false;
    waitForTask(StoredSessionStore::write(ownerSession()));
    EXPECT_EQ((*storedJson())["sessionToken"], "owner-secret-token");
    EXPECT_TRUE(
        g_messages.contains(QStringLiteral("no system keyring: the session token stays in the preference file")))
        << g_messages.join(QLatin1Char('|')).toStdString();
    for (const QString& line : std::as_const(g_messages))
        EXPECT_FALSE(line.contains(QStringLiteral("owner-secret-token")));
    const QFileDevice::Permissions perms = QFileInfo(AppPaths::preferencesFile()).permissions();
    EXPECT_TRUE(perms.testFlag(QFileDevice::ReadOwner) && perms.testFlag(QFileDevice::WriteOwner));
    EXPECT_FALSE(perms
                 & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                    | QFileDevice::WriteOther | QFileDevice::ExeOther));
    const std::optional<StoredSession> back = waitForTask(StoredSessionStore::read());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->sessionToken, QStringLiteral("owner-secret-token"));
}

// An empty-string marker whose keyring entry is gone makes read answer nothing and delete the
// preference entry, rather than restore a session without its token.
TEST_F(StoredSessionTest, AMarkerWhoseTokenIsNotInTheKeyringRemovesTheSession)
{
    waitForTask(StoredSessionStore::write(ownerSession()));
    waitForTask(secrets->remove(kKey));
    EXPECT_FALSE(waitForTask(StoredSessionStore::read()));
    EXPECT_FALSE(Preferences::instance().contains(kKey));

    // Keyring gone since the session was written: removed as well.
    waitForTask(StoredSessionStore::write(ownerSession()));
    // The keyring becomes unavailable after the write, so restore cannot fetch the token: it
    // fails, the provider stays idle and the entry is deleted.
    secrets->available = false;
    SmartAccountProvider provider;
    provider.useDeviceCode(QStringLiteral("dev"));
    EXPECT_FALSE(waitForTask(provider.tryRestoreSession()));
    EXPECT_EQ(provider.step(), AccountAuthStep::idle);
    EXPECT_FALSE(Preferences::instance().contains(kKey));
}

// The owner session is written first, so the empty entry count shows that writing a member session
// with no token clears the earlier keyring entry; reading it back needs no keyring at all.
TEST_F(StoredSessionTest, AMemberSessionNeverAsksTheKeyringAndLeavesNoTokenThere)
{
    waitForTask(StoredSessionStore::write(ownerSession()));
    StoredSession member = ownerSession();
    member.sessionToken.reset();
    member.role = QStringLiteral("read");
    waitForTask(StoredSessionStore::write(member));
    EXPECT_TRUE((*storedJson())["sessionToken"].is_null());
    EXPECT_EQ(secrets->entryCount(), 0);
    secrets->available = false;
    const std::optional<StoredSession> back = waitForTask(StoredSessionStore::read());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, member);
}

TEST_F(StoredSessionTest, WritesAndRemovalsFinishInTheOrderStarted)
{
    // The three tasks are all started before any is awaited; the final read sees "Later" only if
    // the third write lands after the removal.
    QCoro::Task<void> first = StoredSessionStore::write(ownerSession());
    QCoro::Task<void> second = StoredSessionStore::remove();
    StoredSession later = ownerSession();
    later.orgName = QStringLiteral("Later");
    QCoro::Task<void> third = StoredSessionStore::write(later);
    waitForTask(std::move(first));
    waitForTask(std::move(second));
    waitForTask(std::move(third));
    const std::optional<StoredSession> back = waitForTask(StoredSessionStore::read());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->orgName, QStringLiteral("Later"));

    waitForTask(StoredSessionStore::remove());
    EXPECT_FALSE(Preferences::instance().contains(kKey));
    EXPECT_EQ(secrets->entryCount(), 0);
}

// name becomes the test's name, stored is raw preference text written straight to the key, and
// restored is the expected outcome of the restore.
struct RestoreCase {
    const char* name;
    const char* stored;
    bool restored;
};

class RestoreChecks : public StoredSessionTest, public ::testing::WithParamInterface<RestoreCase> { };

TEST_P(RestoreChecks, UnreadableSessionsAreRemoved)
{
    Preferences::instance().setString(kKey, QString::fromUtf8(GetParam().stored));
    SmartAccountProvider provider;
    provider.useDeviceCode(QStringLiteral("dev"));
    EXPECT_EQ(waitForTask(provider.tryRestoreSession()), GetParam().restored);
    // A failed restore removes the entry, so the key remains exactly when the session was
    // restored.
    EXPECT_EQ(Preferences::instance().contains(kKey), GetParam().restored);
    EXPECT_EQ(provider.step(), GetParam().restored ? AccountAuthStep::loggedIn : AccountAuthStep::idle);
    if (GetParam().restored) {
        // Both accepted cases either lack isDeveloper or store null for it, and either way it
        // reads as false.
        EXPECT_FALSE(provider.isDeveloper());
    }
}

// An array, broken JSON, a number under role and text under isDeveloper are all refused; a missing
// or null isDeveloper is accepted.
INSTANTIATE_TEST_SUITE_P(
    Stored, RestoreChecks,
    ::testing::Values(RestoreCase{"NotAnObject", "[1,2]", false}, RestoreCase{"NotJson", "{orgCode", false},
                      RestoreCase{"NumberUnderRole", R"({"orgCode":"A","role":5})", false},
                      RestoreCase{"TextUnderIsDeveloper", R"({"orgCode":"A","isDeveloper":"no"})", false},
                      RestoreCase{"WithoutIsDeveloper", R"({"orgCode":"A","role":"read","sessionToken":null})", true},
                      RestoreCase{"NullIsDeveloper", R"({"orgCode":"A","isDeveloper":null})", true}),
    [](const ::testing::TestParamInfo<RestoreCase>& info) { return std::string(info.param.name); });

} // namespace

} // namespace lumora_test_unit_backendclient_stored_session_test
