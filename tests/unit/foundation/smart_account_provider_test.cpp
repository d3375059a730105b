/*
 * Tests how SmartAccountProvider handles the device code and a session stored in preferences under
 * kSessionKey. useDeviceCode trims its input and ignores blank text. tryRestoreSession reads the
 * stored JSON: on success it signs in and emits changed once, and on an unreadable entry it
 * removes the entry and stays idle. A device code given beforehand survives a restore; without
 * one, the provider obtains the device's own code.
 */
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "core/preferences.h"
#include "providers/smart_account_provider.h"
#include "support/temp_data_folder.h"
#include "support/wait_for_task.h"

namespace lumora_test_unit_foundation_smart_account_provider_test {

namespace {

using SmartAccountProviderTest = DataFolderTest;

TEST_F(SmartAccountProviderTest, UseDeviceCodeTakesTrimmedTextOnly)
{
    SmartAccountProvider session;
    // Whitespace-only text counts as no code, so neither the code nor the given flag is set.
    session.useDeviceCode(QStringLiteral("   "));
    EXPECT_FALSE(session.deviceCode());
    EXPECT_FALSE(session.deviceCodeGiven());
    session.useDeviceCode(QStringLiteral("  paired-1 "));
    EXPECT_EQ(session.deviceCode(), QStringLiteral("paired-1"));
    EXPECT_TRUE(session.deviceCodeGiven());
}

TEST_F(SmartAccountProviderTest, RestoresAStoredSession)
{
    // A role of admin with a null memberId restores as an owner session, and leaving out
    // isDeveloper shows its default.
    Preferences::instance().setString(
        SmartAccountProvider::kSessionKey,
        QStringLiteral(R"({"orgCode":"ORG1","orgName":"Acme","role":"admin","memberId":null,"memberName":null,)"
                       R"("orgId":"9","orgKey":"k","sessionToken":"tok","recoveryEmail":null,"phone":null})"));
    SmartAccountProvider session;
    session.useDeviceCode(QStringLiteral("dev"));
    QSignalSpy changed(&session, &SmartAccountProvider::changed);
    EXPECT_TRUE(waitForTask(session.tryRestoreSession()));
    EXPECT_EQ(session.step(), AccountAuthStep::loggedIn);
    EXPECT_EQ(session.orgCode(), QStringLiteral("ORG1"));
    EXPECT_EQ(session.orgName(), QStringLiteral("Acme"));
    EXPECT_FALSE(session.memberId());
    EXPECT_TRUE(session.isOwnerSession());
    EXPECT_FALSE(session.isDeveloper()); // absent means false
    EXPECT_EQ(session.deviceCode(), QStringLiteral("dev")); // a given code is kept
    // changed fires once for the whole restore, not once per field.
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(SmartAccountProviderTest, UnreadableSessionsAreRemovedAndNothingIsSignedIn)
{
    // Unparseable text, a non-object, a non-string orgCode and a non-boolean isDeveloper are all
    // rejected.
    const QString bad[] = {
        QStringLiteral("not json"),
        QStringLiteral("[1,2]"),
        QStringLiteral(R"({"orgCode":5})"),
        QStringLiteral(R"({"orgCode":"A","isDeveloper":"yes"})"),
    };
    for (const QString& stored : bad) {
        Preferences::instance().setString(SmartAccountProvider::kSessionKey, stored);
        SmartAccountProvider session;
        EXPECT_FALSE(waitForTask(session.tryRestoreSession())) << stored.toStdString();
        EXPECT_EQ(session.step(), AccountAuthStep::idle);
        EXPECT_FALSE(Preferences::instance().contains(SmartAccountProvider::kSessionKey));
        // Without a given code the device's own code is obtained.
        EXPECT_TRUE(session.deviceCode());
    }
    // With no stored entry at all, restoring simply returns false.
    SmartAccountProvider none;
    EXPECT_FALSE(waitForTask(none.tryRestoreSession()));
}

} // namespace

} // namespace lumora_test_unit_foundation_smart_account_provider_test
