// The system keyring itself (the Secret Service over D-Bus). It runs where a
// keyring daemon was started for it (.ci/run starts an unlocked one inside its
// own D-Bus session and sets LUMORA_TEST_SECRET_SERVICE); elsewhere it reports
// skipped, so no test ever writes to the keyring of the person running it.
#include <QUuid>
#include <gtest/gtest.h>

#include "core/preferences.h"
#include "platform/secret_store.h"
#include "services/backend/stored_session.h"
#include "support/qt_printers.h"
#include "support/temp_data_folder.h"
#include "support/wait_for_task.h"

namespace lumora_test_unit_backendclient_system_keyring_test {

namespace {

// Runs only when the environment variable is exactly "1" and a probe write to the system keyring
// answers ok; any other case skips the test rather than failing it.
class SystemKeyring : public DataFolderTest {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariable("LUMORA_TEST_SECRET_SERVICE") != QLatin1String("1"))
            GTEST_SKIP() << "no keyring daemon was started for this run";
        keyring = SecretStore::system();
        // A random UUID suffix keeps the probe from clashing with any existing entry; it is
        // removed again before the test body runs.
        const QString probe = QStringLiteral("lumora-test-probe-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        if (waitForTask(keyring->write(probe, QStringLiteral("x"))) != SecretStore::Status::ok)
            GTEST_SKIP() << "the keyring daemon did not answer";
        waitForTask(keyring->remove(probe));
        // The system keyring becomes the store that StoredSessionStore uses, so the session test
        // below goes through the real daemon.
        SecretStore::setForTesting(keyring);
    }
    // keyring stays null only when the environment check skipped the test, so no keyring call is
    // made then; every other run deletes the session entry and puts an in-memory store back.
    void TearDown() override
    {
        if (keyring)
            waitForTask(keyring->remove(StoredSessionStore::kKey));
        SecretStore::setForTesting(std::make_shared<MemorySecretStore>());
    }

    std::shared_ptr<SecretStore> keyring;
};

TEST_F(SystemKeyring, EntriesAreWrittenReadAndRemoved)
{
    // A fresh random key, so the first read must answer notFound.
    const QString key = QStringLiteral("lumora-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The full cycle: notFound, a write that returns ok, a read that returns the same secret, a
    // remove that returns ok, then notFound again.
    EXPECT_EQ(waitForTask(keyring->read(key)).status, SecretStore::Status::notFound);
    EXPECT_EQ(waitForTask(keyring->write(key, QStringLiteral("s3cret"))), SecretStore::Status::ok);
    const SecretStore::ReadResult read = waitForTask(keyring->read(key));
    EXPECT_EQ(read.status, SecretStore::Status::ok);
    EXPECT_EQ(read.secret, QStringLiteral("s3cret"));
    EXPECT_EQ(waitForTask(keyring->remove(key)), SecretStore::Status::ok);
    EXPECT_EQ(waitForTask(keyring->read(key)).status, SecretStore::Status::notFound);
}

TEST_F(SystemKeyring, AnOwnerSessionKeepsItsTokenInTheKeyring)
{
    StoredSession session;
    session.orgCode = QStringLiteral("ORG12345");
    session.role = QStringLiteral("admin");
    session.sessionToken = QStringLiteral("owner-token-in-keyring");
    waitForTask(StoredSessionStore::write(session));
    const std::optional<QString> stored = Preferences::instance().getString(StoredSessionStore::kKey);
    ASSERT_TRUE(stored);
    // The preference text holds only the empty-string marker, while the token itself is read from
    // the daemon.
    EXPECT_TRUE(stored->contains(QStringLiteral("\"sessionToken\":\"\"")));
    EXPECT_EQ(waitForTask(keyring->read(StoredSessionStore::kKey)).secret, QStringLiteral("owner-token-in-keyring"));

    data.simulateRestart();
    const std::optional<StoredSession> back = waitForTask(StoredSessionStore::read());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->sessionToken, QStringLiteral("owner-token-in-keyring"));

    // Removing the session must also delete the keyring entry.
    waitForTask(StoredSessionStore::remove());
    EXPECT_EQ(waitForTask(keyring->read(StoredSessionStore::kKey)).status, SecretStore::Status::notFound);
}

} // namespace

} // namespace lumora_test_unit_backendclient_system_keyring_test
