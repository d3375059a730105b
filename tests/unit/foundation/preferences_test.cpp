/*
 * Checks how Preferences recovers from a damaged settings file. A file cut off mid-write still
 * yields every top-level key parsed completely before the break. Content that is not a JSON object
 * yields no keys at all. In both cases, the next successful write first saves the old bytes beside
 * the file, under its base name followed by .unreadable-.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "core/app_paths.h"
#include "core/preferences.h"
#include "support/temp_data_folder.h"

namespace lumora_test_unit_foundation_preferences_test {

namespace {

class PreferencesTest : public DataFolderTest {
protected:
    // Writes raw bytes to the real preferences path, creating its folder first, so the next
    // simulated restart reads them.
    static void writePreferenceFile(const QByteArray& bytes)
    {
        const QString path = AppPaths::preferencesFile();
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // Lists the backups: files next to the preferences file whose names begin with its base name
    // and .unreadable-.
    static QStringList backups()
    {
        const QFileInfo info(AppPaths::preferencesFile());
        return QDir(info.absolutePath())
            .entryList({info.completeBaseName() + QStringLiteral(".unreadable-*")}, QDir::Files);
    }
};

// A file cut off in the middle (a crash, a full disk) keeps every key read
// whole before the break, and a copy of itself, when the next setting is written.
TEST_F(PreferencesTest, DamagedFileKeepsItsReadableKeysAndABackup)
{
    // The text breaks inside the value of half. The earlier keys, including the nested session
    // object, are complete and survive, while half is dropped.
    const QByteArray damaged = R"({"local_scope_code":"abc","qr_templates":["t1","t2"],)"
                               R"("session":{"user":"u1","at":5},"device_code":"dev-1","half":{"x":)";
    writePreferenceFile(damaged);
    data.simulateRestart();
    Preferences& prefs = Preferences::instance();

    EXPECT_EQ(prefs.getString(QStringLiteral("local_scope_code")), QStringLiteral("abc"));
    EXPECT_EQ(prefs.getStringList(QStringLiteral("qr_templates")),
              (QStringList{QStringLiteral("t1"), QStringLiteral("t2")}));
    EXPECT_EQ(prefs.getString(QStringLiteral("device_code")), QStringLiteral("dev-1"));
    EXPECT_TRUE(prefs.contains(QStringLiteral("session")));
    EXPECT_FALSE(prefs.contains(QStringLiteral("half")));

    // The first write after a damaged load copies the old file before replacing it, and the copy
    // must hold the damaged bytes exactly.
    ASSERT_TRUE(prefs.setBool(QStringLiteral("theme_dark"), true));
    const QStringList copies = backups();
    ASSERT_EQ(copies.size(), 1);
    QFile copy(QFileInfo(AppPaths::preferencesFile()).absolutePath() + QLatin1Char('/') + copies.first());
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), damaged);

    // The rewritten file holds the kept keys and the new one, and reads whole.
    data.simulateRestart();
    EXPECT_EQ(prefs.getString(QStringLiteral("local_scope_code")), QStringLiteral("abc"));
    EXPECT_EQ(prefs.getBool(QStringLiteral("theme_dark")), true);
    // The file written above reads whole, so this second write must not add another backup.
    ASSERT_TRUE(prefs.setBool(QStringLiteral("theme_dark"), false));
    EXPECT_EQ(backups().size(), 1) << "a readable file is not copied again";
}

TEST_F(PreferencesTest, FileThatIsNoObjectIsCopiedBeforeItIsReplaced)
{
    writePreferenceFile("[1,2,3]");
    data.simulateRestart();
    Preferences& prefs = Preferences::instance();
    // A JSON array holds no keys, so the store starts empty, yet the array is still backed up on
    // the first write.
    EXPECT_TRUE(prefs.keys().isEmpty());
    ASSERT_TRUE(prefs.setString(QStringLiteral("k"), QStringLiteral("v")));
    EXPECT_EQ(backups().size(), 1);
}

} // namespace

} // namespace lumora_test_unit_foundation_preferences_test
