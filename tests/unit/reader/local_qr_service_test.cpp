/*
 * Tests the local code store, a process-wide singleton that keeps codes in memory and writes them
 * as one compact JSON array to local_qr_codes.json in the documents folder. The fixture clears the
 * singleton before and after each test, and restart() clears it again, simulates a relaunch and
 * reloads, so whatever all() returns afterwards came from disk. The cases cover the record format
 * and key order, how ids are chosen for public and private codes and for codes of equal content,
 * the rules for reading odd or broken files, and the backup kept of a file that could not be read.
 * They also cover adds started together reaching the file and a failed write being reported.
 */
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

#include <set>

#include "core/file_storage.h"
#include "core/json.h"
#include "services/stores/local_qr_service.h"
#include "services/stores/local_qr_service_internal.h"
#include "support/temp_data_folder.h"

namespace lumora_test_unit_reader_local_qr_service_test {

namespace {

// The temporary folder used through the `data` member comes from DataFolderTest; every file path
// here is built from data.documents().
class LocalQRServiceTest : public DataFolderTest {
protected:
    // instance() hands back the same object for the whole process, so without a reset on both ends
    // one test's codes would show up in the next.
    void SetUp() override { store().resetForTesting(); }
    void TearDown() override { store().resetForTesting(); }

    static LocalQRService& store() { return LocalQRService::instance(); }

    // Blocks on the store's coroutine so tests can read the result at once. The defaults give a
    // public code of type "website" with no label and a small url object as its data. For public
    // codes the text passed here becomes the id, as the later tests show.
    static StoreResult<LocalQRCode> add(const QString& text, QRVisibility visibility = QRVisibility::public_,
                                        std::optional<QString> label = std::nullopt,
                                        ordered_json data = {{"url", "https://example.org"}})
    {
        return QCoro::waitFor(store().add(data, QStringLiteral("website"), text, label, visibility));
    }

    QString filePath() const { return data.documents() + QStringLiteral("/local_qr_codes.json"); }
    QByteArray fileBytes() const
    {
        QFile f(filePath());
        // A missing or unopenable file reads as empty bytes, and fileJson() then turns a failed
        // parse into a JSON null.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    ordered_json fileJson() const { return json::parse(fileBytes()).value_or(ordered_json()); }
    // The order matters: memory is cleared first, so the load that follows can only fill the list
    // from what is on disk.
    void restart()
    {
        store().resetForTesting();
        data.simulateRestart();
        QCoro::waitFor(store().load());
    }
    // The store keeps a file it could not read under a name matching this pattern, so the number
    // of matches counts the backups made.
    QStringList backups() const
    {
        return QDir(data.documents()).entryList({QStringLiteral("local_qr_codes.unreadable-*.json")}, QDir::Files);
    }

    // Builds a stored record with all nine keys in the order the file uses. The id doubles as text
    // and displayData. scanCount is 2, so a count that was kept can be told from one reset to 0.
    static ordered_json entry(const char* id, const char* visibility = "public")
    {
        return ordered_json{{"id", id},
                            {"dataType", "text"},
                            {"data", {{"text", id}}},
                            {"visibility", visibility},
                            {"displayData", id},
                            {"createdAt", "2024-03-01T10:00:00.000"},
                            {"label", nullptr},
                            {"imageBytes", nullptr},
                            {"scanCount", 2}};
    }
};

} // namespace

TEST_F(LocalQRServiceTest, FileFormatAndRoundTrip)
{
    const StoreResult<LocalQRCode> added =
        add(QStringLiteral("https://example.org"), QRVisibility::public_, QStringLiteral("Home page"));
    // saved reports that the change reached the file, not only memory.
    ASSERT_TRUE(added.saved);
    EXPECT_EQ(added.value.id, QStringLiteral("https://example.org"));
    EXPECT_EQ(added.value.scanCount, 0);
    const QByteArray png("\x89PNG fake image bytes", 21);
    EXPECT_TRUE(QCoro::waitFor(store().updateImage(added.value.id, png)));
    EXPECT_TRUE(QCoro::waitFor(store().incrementScanCount(added.value.id)));
    // This data object has a second key, so the record must keep its data verbatim, key order
    // included.
    add(QStringLiteral("plain"), QRVisibility::public_, std::nullopt, ordered_json{{"text", "plain"}, {"n", 3}});

    const QByteArray bytes = fileBytes();
    // Compact output: the array is written with no line breaks.
    EXPECT_FALSE(bytes.contains('\n')); // compact
    const ordered_json file = fileJson();
    ASSERT_TRUE(file.is_array());
    ASSERT_EQ(file.size(), 2u);
    // ordered_json keeps keys in the order they were parsed, so this list is the order the store
    // wrote them.
    std::vector<std::string> keys;
    for (const auto& [k, v] : file[0].items()) {
        Q_UNUSED(v);
        keys.push_back(k);
    }
    EXPECT_EQ(keys,
              (std::vector<std::string>{"id", "dataType", "data", "visibility", "displayData", "createdAt", "label",
                                        "imageBytes", "scanCount"}));
    EXPECT_EQ(file[0]["visibility"], "public");
    EXPECT_EQ(file[0]["label"], "Home page");
    // Image bytes are stored as a base64 string.
    EXPECT_EQ(file[0]["imageBytes"], png.toBase64().toStdString());
    EXPECT_EQ(file[0]["scanCount"], 1);
    EXPECT_TRUE(file[0]["scanCount"].is_number_integer());
    // Local time with milliseconds and no zone suffix.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}$"))
                    .match(QString::fromStdString(file[0]["createdAt"].get<std::string>()))
                    .hasMatch());
    EXPECT_TRUE(file[1]["label"].is_null());
    EXPECT_TRUE(file[1]["imageBytes"].is_null());
    EXPECT_EQ(file[1]["data"].dump(), R"({"text":"plain","n":3})");

    restart();
    const QList<LocalQRCode> all = store().all();
    ASSERT_EQ(all.size(), 2);
    // The file holds the oldest first, while all() lists the newest first, so the first code added
    // is all[1] here.
    EXPECT_EQ(all[0].id, QStringLiteral("plain")); // newest first
    const LocalQRCode& first = all[1];
    EXPECT_EQ(first.label, QStringLiteral("Home page"));
    EXPECT_EQ(first.imageBytes, png);
    EXPECT_EQ(first.scanCount, 1);
    // Exact equality after a reload means the in-memory time carries nothing finer than the
    // milliseconds the file keeps.
    EXPECT_EQ(first.createdAt, added.value.createdAt);
    EXPECT_EQ(first.data, (ordered_json{{"url", "https://example.org"}}));
}

TEST_F(LocalQRServiceTest, PrivateIdsUseTheAlphabet)
{
    const StoreResult<LocalQRCode> added = add(QStringLiteral("what the caller typed"), QRVisibility::private_);
    // For a private code the generated id is also what is shown; the typed text is not used as
    // displayData.
    EXPECT_EQ(added.value.id, added.value.displayData);
    // "QR-" followed by eight characters, none of them I, O, l, o, 0 or 1.
    const QRegularExpression pattern(QStringLiteral("^QR-[A-HJ-NP-Za-km-np-z2-9]{8}$"));
    EXPECT_TRUE(pattern.match(added.value.id).hasMatch()) << added.value.id.toStdString();
    EXPECT_EQ(store().findById(added.value.id)->visibility, QRVisibility::private_);

    const QString alphabet = QString::fromLatin1(LocalQRIds::kAlphabet);
    ASSERT_EQ(alphabet.size(), 55);
    std::set<QChar> seen;
    // 3000 ids of 8 characters give 24,000 draws. The test expects every character of kAlphabet to
    // turn up, so the generator must draw from the whole alphabet.
    for (int i = 0; i < 3000; ++i) {
        const QString id = LocalQRIds::generate();
        ASSERT_TRUE(pattern.match(id).hasMatch()) << id.toStdString();
        // mid(3) skips the "QR-" prefix.
        for (QChar c : id.mid(3))
            seen.insert(c);
    }
    EXPECT_EQ(seen.size(), 55u); // 24,000 draws reach every letter
}

TEST_F(LocalQRServiceTest, CodesOfTheSameContentKeepTheirOwnIdentity)
{
    const LocalQRCode older = add(QStringLiteral("Same Content"), QRVisibility::public_, QStringLiteral("older")).value;
    const LocalQRCode newer = add(QStringLiteral("Same Content"), QRVisibility::public_, QStringLiteral("newer")).value;
    add(QStringLiteral("other"));
    // The first code takes its content as its id. The second has the same content and display text
    // but must get an id of its own.
    EXPECT_EQ(older.id, QStringLiteral("Same Content"));
    EXPECT_NE(newer.id, older.id);
    EXPECT_EQ(newer.displayData, QStringLiteral("Same Content"));

    EXPECT_EQ(store().findById(QStringLiteral("Same Content"))->label, QStringLiteral("older"));
    EXPECT_EQ(store().findById(newer.id)->label, QStringLiteral("newer"));
    // findById matches exactly and is case-sensitive. findByDisplayData trims and ignores case,
    // and here it gives back the older of the two twins.
    EXPECT_EQ(store().findById(QStringLiteral("same content")), std::nullopt);
    EXPECT_EQ(store().findByDisplayData(QStringLiteral("  SAME CONTENT \t"))->label, QStringLiteral("older"));

    // Image and count go to the code they name, not to its twin.
    QCoro::waitFor(store().updateImage(newer.id, QByteArray("img")));
    QCoro::waitFor(store().incrementScanCount(newer.id));
    QList<LocalQRCode> all = store().all();
    ASSERT_EQ(all.size(), 3);
    // Newest first, the list is [other, newer, older], so all[1] is the code the image and count
    // were sent to.
    EXPECT_EQ(all[1].imageBytes, QByteArray("img"));
    EXPECT_EQ(all[1].scanCount, 1);
    EXPECT_EQ(all[2].imageBytes, std::nullopt);
    EXPECT_EQ(all[2].scanCount, 0);

    // An id no code has changes nothing and writes nothing.
    const QByteArray before = fileBytes();
    // An unknown id still reports success, and the file bytes stay the same.
    EXPECT_TRUE(QCoro::waitFor(store().incrementScanCount(QStringLiteral("missing"))));
    EXPECT_TRUE(QCoro::waitFor(store().updateImage(QStringLiteral("missing"), QByteArray("x"))));
    EXPECT_EQ(fileBytes(), before);

    // Deletion compares exactly and takes only the code with that id.
    QCoro::waitFor(store().deleteCode(QStringLiteral("same content")));
    EXPECT_EQ(store().all().size(), 3);
    QCoro::waitFor(store().deleteCode(QStringLiteral("Same Content")));
    all = store().all();
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[1].label, QStringLiteral("newer"));
    // Once older is gone, the list is [other, newer].
    EXPECT_EQ(all[0].id, QStringLiteral("other"));

    // The ids survive a restart.
    restart();
    EXPECT_EQ(store().findById(newer.id)->label, QStringLiteral("newer"));

    // copyWith cannot remove an image.
    const LocalQRCode withImage = older.copyWith({QByteArray("a"), std::nullopt});
    EXPECT_EQ(withImage.copyWith({std::nullopt, 5}).imageBytes, QByteArray("a"));
}

// A file written while codes of the same content shared one id: each record
// is told apart on load, the same way on every load, and acts alone.
TEST_F(LocalQRServiceTest, StoredRecordsWithASharedIdAreToldApart)
{
    ordered_json first = entry("shared");
    ordered_json second = entry("shared");
    second["label"] = "second";
    // This record holds the literal id "shared#2", so that name is taken before the duplicates are
    // renamed.
    ordered_json third = entry("shared#2"); // a content that looks like a told-apart id
    third["label"] = "third";
    ordered_json fourth = entry("shared");
    fourth["label"] = "fourth";
    data.writeDocument(QStringLiteral("local_qr_codes.json"),
                       json::dump(ordered_json::array({first, second, third, fourth})));
    // The records load as: first keeps "shared", second cannot take the taken "shared#2" and
    // becomes "shared#3", third keeps its literal "shared#2", and fourth becomes "shared#4".
    // Newest first, that puts fourth at all[0] and first at all[3].
    restart();
    QList<LocalQRCode> all = store().all();
    ASSERT_EQ(all.size(), 4);
    QSet<QString> ids;
    for (const LocalQRCode& c : all)
        ids.insert(c.id);
    EXPECT_EQ(ids.size(), 4);
    EXPECT_EQ(all[3].id, QStringLiteral("shared"));
    EXPECT_EQ(all[2].id, QStringLiteral("shared#3"));
    EXPECT_EQ(all[1].id, QStringLiteral("shared#2"));
    EXPECT_EQ(all[0].id, QStringLiteral("shared#4"));
    EXPECT_EQ(all[2].displayData, QStringLiteral("shared"));

    // Second goes from 2 to 3 scans and fourth is deleted. After the reload the order is [third,
    // second, first], and the count is found on the record it was sent to.
    QCoro::waitFor(store().incrementScanCount(all[2].id));
    QCoro::waitFor(store().deleteCode(all[0].id));
    restart();
    all = store().all();
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(all[1].label, QStringLiteral("second"));
    EXPECT_EQ(all[1].scanCount, 3);
    EXPECT_EQ(all[2].scanCount, 2);
}

TEST_F(LocalQRServiceTest, ReadingRulesOfTheFile)
{
    // A missing scanCount reads as 0 and a missing label as no label. A timestamp with a Z suffix
    // is read as UTC.
    ordered_json noCount = entry("no-count");
    noCount.erase("scanCount");
    noCount.erase("label");
    ordered_json zoned = entry("zoned");
    zoned["createdAt"] = "2024-03-01T10:00:00Z";
    data.writeDocument(QStringLiteral("local_qr_codes.json"), json::dump(ordered_json::array({noCount, zoned})));
    QCoro::waitFor(store().load());
    const QList<LocalQRCode> all = store().all();
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[1].scanCount, 0);
    EXPECT_EQ(all[1].label, std::nullopt);
    // all[0] is the zoned entry, because it is last in the file.
    EXPECT_EQ(all[0].createdAt.toUTC(), QDateTime(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC));
    // Missing optional keys are not a fault, so no backup is made.
    EXPECT_TRUE(backups().isEmpty());

    // A JSON null reads as an empty list, without complaint.
    store().resetForTesting();
    data.writeDocument(QStringLiteral("local_qr_codes.json"), "null");
    QCoro::waitFor(store().load());
    EXPECT_TRUE(store().all().isEmpty());
    EXPECT_TRUE(backups().isEmpty());
}

// A file that cannot be parsed loads as an empty list and stays untouched on disk. The first save
// then copies the broken bytes to a backup before writing the new array.
TEST_F(LocalQRServiceTest, UnreadableFileIsKeptBeforeItIsReplaced)
{
    const QByteArray broken("[{\"id\": \"half a file");
    data.writeDocument(QStringLiteral("local_qr_codes.json"), broken);
    QCoro::waitFor(store().load());
    EXPECT_TRUE(store().all().isEmpty());
    EXPECT_EQ(fileBytes(), broken); // loading alone rewrites nothing

    ASSERT_TRUE(add(QStringLiteral("new")).saved);
    const QStringList copies = backups();
    ASSERT_EQ(copies.size(), 1);
    QFile copy(data.documents() + QLatin1Char('/') + copies.first());
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), broken);
    EXPECT_EQ(fileJson().size(), 1u);
}

TEST_F(LocalQRServiceTest, ReadableEntriesSurviveABrokenNeighbour)
{
    // Three faults sit among the good records: a visibility name the store does not know, an image
    // that is not valid base64, and a bare number instead of an object. Each is dropped on its
    // own, and the two good records load.
    ordered_json bad = entry("bad", "secret"); // not one of the two visibility names
    ordered_json badImage = entry("bad-image");
    badImage["imageBytes"] = "***not base64***";
    const QByteArray original = json::dump(ordered_json::array({entry("good-1"), bad, entry("good-2"), badImage, 42}));
    data.writeDocument(QStringLiteral("local_qr_codes.json"), original);
    QCoro::waitFor(store().load());
    QList<LocalQRCode> all = store().all();
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0].id, QStringLiteral("good-2"));
    EXPECT_EQ(all[1].id, QStringLiteral("good-1"));
    EXPECT_EQ(all[1].scanCount, 2);

    add(QStringLiteral("good-3"));
    // The file lost entries on reading, so the next save first keeps the original bytes as a
    // backup.
    ASSERT_EQ(backups().size(), 1);
    QFile copy(data.documents() + QLatin1Char('/') + backups().first());
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), original);
    // The new file holds good-1, good-2 and good-3; the dropped entries are not carried over.
    EXPECT_EQ(fileJson().size(), 3u);
}

TEST_F(LocalQRServiceTest, ChangesStartedTogetherAllReachTheFile)
{
    QCoro::waitFor(store().load());
    // All 25 adds are started before any is awaited, so their writes overlap in time.
    std::vector<QCoro::Task<StoreResult<LocalQRCode>>> tasks;
    for (int i = 0; i < 25; ++i)
        tasks.push_back(store().add(ordered_json::object(), QStringLiteral("text"), QStringLiteral("code %1").arg(i),
                                    std::nullopt, QRVisibility::public_));
    for (auto& t : tasks)
        EXPECT_TRUE(QCoro::waitFor(std::move(t)).saved);
    const ordered_json file = fileJson();
    ASSERT_EQ(file.size(), 25u);
    // The file keeps the order in which the adds were started, and none of them is lost.
    for (int i = 0; i < 25; ++i)
        EXPECT_EQ(file[size_t(i)]["id"], QStringLiteral("code %1").arg(i).toStdString());
}

TEST_F(LocalQRServiceTest, AFailedWriteIsReported)
{
    QCoro::waitFor(store().load());
    // A folder where the file should be: the atomic replace cannot succeed.
    ASSERT_TRUE(QDir().mkpath(filePath()));
    // The write fails, yet the code stays in memory and saved reports false.
    const StoreResult<LocalQRCode> added = add(QStringLiteral("kept in memory"));
    EXPECT_FALSE(added.saved);
    EXPECT_EQ(store().all().size(), 1);
    // deleteCode also reports false when its write cannot reach the file.
    EXPECT_FALSE(QCoro::waitFor(store().deleteCode(QStringLiteral("kept in memory"))));
}

} // namespace lumora_test_unit_reader_local_qr_service_test
