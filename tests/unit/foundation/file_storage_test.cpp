/*
 * Tests FileStorage's text and blob helpers and Preferences against a temporary data folder that
 * the DataFolderTest fixture exposes as data. Covers UTF-8 decoding, folder creation by saveBlob,
 * refusal of blob paths that leave the documents folder, atomic replacement through QSaveFile, and
 * typed preferences that persist across simulateRestart.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <gtest/gtest.h>

#include "core/file_storage.h"
#include "core/preferences.h"
#include "support/temp_data_folder.h"

namespace lumora_test_unit_foundation_file_storage_test {

namespace {

using FileStorageTest = DataFolderTest;

TEST_F(FileStorageTest, TextRoundTripAndInvalidUtf8)
{
    // readText returns an empty result both for a missing file and, below, for bytes that do not
    // decode.
    EXPECT_FALSE(FileStorage::readText(QStringLiteral("missing.json")));
    EXPECT_TRUE(FileStorage::writeText(QStringLiteral("a.json"), QStringLiteral("héllo ✓")));
    EXPECT_EQ(FileStorage::readText(QStringLiteral("a.json")), QStringLiteral("héllo ✓"));

    // The raw bytes are written past FileStorage. The trailing 0xff and 0xfe can never appear in
    // UTF-8, so the whole read must fail rather than return "ok".
    data.writeDocument(QStringLiteral("bad.json"), QByteArray("ok\xff\xfe", 4));
    EXPECT_FALSE(FileStorage::readText(QStringLiteral("bad.json")));
    // writeText creates no folders.
    EXPECT_FALSE(FileStorage::writeText(QStringLiteral("nofolder/a.json"), QStringLiteral("x")));
}

TEST_F(FileStorageTest, SaveBlobCreatesFoldersAndReturnsFullPath)
{
    // saveBlob takes a path relative to documents and creates the missing folders. It returns the
    // absolute path, which readBlob and deleteBlob then expect.
    const auto path = FileStorage::saveBlob(QStringLiteral("one/two/file.png"), "PNG");
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, data.documents() + QStringLiteral("/one/two/file.png"));
    EXPECT_EQ(FileStorage::readBlob(*path), QByteArray("PNG"));
    FileStorage::deleteBlob(*path);
    EXPECT_FALSE(QFileInfo::exists(*path));
}

TEST_F(FileStorageTest, BlobsOutsideTheDataFolderAreRefused)
{
    const QString outside = data.root() + QStringLiteral("/outside.txt");
    QFile f(outside);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("secret");
    f.close();
    const QString sneaky = data.documents() + QStringLiteral("/../outside.txt");
    // The list also includes the empty path. deleteBlob runs on each one, and the later exists
    // check proves that deletion was refused as well as reading.
    for (const QString& p : {outside, sneaky, QStringLiteral("/etc/passwd"), QString()}) {
        EXPECT_FALSE(FileStorage::readBlob(p)) << p.toStdString();
        FileStorage::deleteBlob(p);
    }
    EXPECT_TRUE(QFileInfo::exists(outside));
    // A link inside the folder that points out of it is refused too.
    const QString link = data.documents() + QStringLiteral("/link.txt");
    // QFile::link makes a symbolic link on Unix, so the refusal must follow where a link points,
    // not only the path text.
    ASSERT_TRUE(QFile::link(outside, link));
    EXPECT_FALSE(FileStorage::readBlob(link));
}

TEST_F(FileStorageTest, InterruptedWriteLeavesTheOldFile)
{
    ASSERT_TRUE(FileStorage::writeText(QStringLiteral("store.json"), QStringLiteral("old")));
    // A write that is abandoned before its commit (a crash) never touches the target.
    {
        // QSaveFile writes to a temporary file and replaces the target only on commit().
        // Destroying it without commit discards that temporary file.
        QSaveFile f(FileStorage::handleFor(QStringLiteral("store.json")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("half-writ");
        // destroyed without commit()
    }
    EXPECT_EQ(FileStorage::readText(QStringLiteral("store.json")), QStringLiteral("old"));
    // A write into a folder that cannot be written fails and keeps the old content.
    QFile::setPermissions(data.documents(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const bool wrote = FileStorage::writeText(QStringLiteral("store.json"), QStringLiteral("new"));
    QFile::setPermissions(data.documents(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (!wrote) // root may write anyway; then the new content is complete
        EXPECT_EQ(FileStorage::readText(QStringLiteral("store.json")), QStringLiteral("old"));
    else
        EXPECT_EQ(FileStorage::readText(QStringLiteral("store.json")), QStringLiteral("new"));
}

TEST_F(FileStorageTest, PreferencesAreTypedAndSurviveARestart)
{
    Preferences& p = Preferences::instance();
    p.setBool(QStringLiteral("b"), true);
    p.setInt(QStringLiteral("i"), 6);
    p.setString(QStringLiteral("s"), QStringLiteral("x"));
    p.setStringList(QStringLiteral("l"), {QStringLiteral("a"), QStringLiteral("b")});
    // Reads after simulateRestart must come from disk, not from values kept in memory.
    data.simulateRestart();
    EXPECT_EQ(p.getBool(QStringLiteral("b")), true);
    EXPECT_EQ(p.getInt(QStringLiteral("i")), 6);
    EXPECT_EQ(p.getString(QStringLiteral("s")), QStringLiteral("x"));
    EXPECT_EQ(p.getStringList(QStringLiteral("l")), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    // A value of the wrong type reads as absent.
    EXPECT_FALSE(p.getString(QStringLiteral("b")));
    EXPECT_FALSE(p.getBool(QStringLiteral("i")));
    EXPECT_FALSE(p.getInt(QStringLiteral("s")));
    EXPECT_FALSE(p.getStringList(QStringLiteral("s")));
    // remove returns true because the key existed.
    EXPECT_TRUE(p.remove(QStringLiteral("b")));
    EXPECT_FALSE(p.contains(QStringLiteral("b")));
}

} // namespace

} // namespace lumora_test_unit_foundation_file_storage_test
