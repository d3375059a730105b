/*
 * Covers LocalScope, which appends a short hash of the paired code, read from
 * desktop_gate_linked_code, to stored key, file and folder names. init fixes the scope once and
 * keeps it in local_scope_code, so pairing after an unscoped start changes nothing. When a scope
 * is set, init copies unscoped data to the scoped names if no scoped copy exists yet: the history
 * and code files, top-level qr_templates pictures and the qr_templates preference. Success is
 * recorded in localscope_base_migrated_v1, so the copy runs once and is retried after a failure.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "core/file_storage.h"
#include "core/local_scope.h"
#include "core/preferences.h"
#include "support/temp_data_folder.h"

namespace lumora_test_unit_foundation_local_scope_test {

namespace {

class LocalScopeTest : public DataFolderTest {
protected:
    // Stores the code as if the desktop pairing had happened; init picks it up only on its next
    // run.
    void pair(const QString& code)
    {
        Preferences::instance().setString(QStringLiteral("desktop_gate_linked_code"), code);
    }
};

TEST_F(LocalScopeTest, ShortHashTable)
{
    // An empty expected value skips the exact compare, but every row must still parse as
    // hexadecimal below 2^31.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("abc"), QStringLiteral("17862")},
        {QStringLiteral("A"), QStringLiteral("41")},
        {QString(), QStringLiteral("0")},
        // Long codes wrap modulo 2^31 and never print a sign.
        {QStringLiteral("win_0123456789abcdef0123456789abcdef"), QString()},
    };
    for (const auto& [code, expected] : cases) {
        const QString h = LocalScope::shortHash(code);
        if (!expected.isEmpty()) {
            EXPECT_EQ(h, expected) << code.toStdString();
        }
        bool ok = false;
        // Parsing in base 16 and bounding the value by 0x80000000 checks that the result fits in
        // 31 bits, so no row can print a minus sign.
        const qulonglong v = h.toULongLong(&ok, 16);
        EXPECT_TRUE(ok);
        EXPECT_LT(v, 0x80000000ULL);
    }
}

TEST_F(LocalScopeTest, NoPairingGivesEmptyScopeThatLaterPairingDoesNotChange)
{
    LocalScope::init();
    // With no pairing, an empty scope code is stored and every scoped name equals its base name.
    EXPECT_EQ(Preferences::instance().getString(QStringLiteral("local_scope_code")), QString());
    EXPECT_EQ(LocalScope::key(QStringLiteral("qr_templates")), QStringLiteral("qr_templates"));
    EXPECT_EQ(LocalScope::fileName(QStringLiteral("qr_history.json")), QStringLiteral("qr_history.json"));
    EXPECT_EQ(LocalScope::dir(), QStringLiteral("qr_templates"));

    pair(QStringLiteral("abc"));
    // Pairing after an empty scope was saved has no effect, because init reuses the stored empty
    // code instead of hashing the new one.
    data.simulateRestart();
    LocalScope::init();
    EXPECT_EQ(LocalScope::suffix(), QString());
}

TEST_F(LocalScopeTest, ScopedNamesTable)
{
    pair(QStringLiteral("abc"));
    LocalScope::init();
    // Keys get an underscore and the hash appended. File names get them inserted before the last
    // extension, so a.b.json becomes a.b_17862.json and a bare .json becomes _17862.json.
    EXPECT_EQ(LocalScope::key(QStringLiteral("qr_templates")), QStringLiteral("qr_templates_17862"));
    const std::pair<QString, QString> names[] = {
        {QStringLiteral("qr_history.json"), QStringLiteral("qr_history_17862.json")},
        {QStringLiteral("notes"), QStringLiteral("notes_17862")},
        {QStringLiteral(".json"), QStringLiteral("_17862.json")},
        {QStringLiteral("a.b.json"), QStringLiteral("a.b_17862.json")},
    };
    for (const auto& [in, out] : names)
        EXPECT_EQ(LocalScope::fileName(in), out);
    EXPECT_EQ(LocalScope::dir(), QStringLiteral("qr_templates_17862"));
}

TEST_F(LocalScopeTest, MigrationCopiesOnlyWhatIsMissingAndSkipsSubfolders)
{
    // The scoped history already exists, local_qr_codes has no scoped copy yet, and one picture
    // sits in a subfolder. Migration must leave the first alone, copy the second and skip the
    // subfolder.
    Preferences::instance().setStringList(QStringLiteral("qr_templates"), {QStringLiteral("t1")});
    data.writeDocument(QStringLiteral("qr_history.json"), "base-history");
    data.writeDocument(QStringLiteral("qr_history_17862.json"), "scoped-history");
    data.writeDocument(QStringLiteral("local_qr_codes.json"), "base-codes");
    data.writeDocument(QStringLiteral("qr_templates/a.png"), "A");
    data.writeDocument(QStringLiteral("qr_templates/sub/b.png"), "B");
    pair(QStringLiteral("abc"));

    LocalScope::init();

    auto read = [&](const QString& rel) {
        QFile f(data.documents() + QLatin1Char('/') + rel);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    };
    EXPECT_EQ(read(QStringLiteral("qr_history_17862.json")), "scoped-history");
    EXPECT_EQ(read(QStringLiteral("local_qr_codes_17862.json")), "base-codes");
    EXPECT_EQ(read(QStringLiteral("qr_templates_17862/a.png")), "A");
    // Only files directly inside qr_templates are copied; nested folders are not recreated.
    EXPECT_FALSE(QFileInfo::exists(data.documents() + QStringLiteral("/qr_templates_17862/sub")));
    EXPECT_EQ(read(QStringLiteral("local_qr_codes.json")), "base-codes"); // copied, not moved
    EXPECT_EQ(Preferences::instance().getStringList(QStringLiteral("qr_templates_17862")),
              QStringList{QStringLiteral("t1")});
    EXPECT_EQ(Preferences::instance().getBool(QStringLiteral("localscope_base_migrated_v1")), true);

    // Runs once: a later unscoped file is not copied again.
    QFile::remove(data.documents() + QStringLiteral("/local_qr_codes_17862.json"));
    data.simulateRestart();
    LocalScope::init();
    EXPECT_FALSE(QFileInfo::exists(data.documents() + QStringLiteral("/local_qr_codes_17862.json")));
}

TEST_F(LocalScopeTest, FailedMigrationIsRetriedAndCopiesNothingTwice)
{
    data.writeDocument(QStringLiteral("qr_history.json"), "base-history");
    data.writeDocument(QStringLiteral("qr_templates/a.png"), "A");
    // A file where the scoped picture folder belongs: the folder cannot be made.
    data.writeDocument(QStringLiteral("qr_templates_17862"), "in the way");
    pair(QStringLiteral("abc"));

    LocalScope::init();
    const QString docs = data.documents() + QLatin1Char('/');
    // The failed folder step leaves the flag unset (nullopt), not false, so the next init retries.
    // The history copy that did succeed stays in place.
    EXPECT_EQ(Preferences::instance().getBool(QStringLiteral("localscope_base_migrated_v1")), std::nullopt);
    ASSERT_TRUE(QFileInfo::exists(docs + QStringLiteral("qr_history_17862.json")));

    // What was copied has been used since; the retry must not copy it again.
    data.writeDocument(QStringLiteral("qr_history_17862.json"), "scoped-since");
    QFile::remove(docs + QStringLiteral("qr_templates_17862"));
    data.simulateRestart();
    LocalScope::init();

    QFile history(docs + QStringLiteral("qr_history_17862.json"));
    ASSERT_TRUE(history.open(QIODevice::ReadOnly));
    EXPECT_EQ(history.readAll(), "scoped-since");
    QFile picture(docs + QStringLiteral("qr_templates_17862/a.png"));
    ASSERT_TRUE(picture.open(QIODevice::ReadOnly));
    EXPECT_EQ(picture.readAll(), "A");
    // Once the blocking file is gone, the retry makes the picture folder, copies a.png and sets
    // the flag.
    EXPECT_EQ(Preferences::instance().getBool(QStringLiteral("localscope_base_migrated_v1")), true);
}

} // namespace

} // namespace lumora_test_unit_foundation_local_scope_test
