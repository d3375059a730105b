/*
 * Exercises the QR scan history store through its singleton. Scans go in through addScanWithImage
 * and come back through getAllGroups, and the tests also read the JSON file in the temporary
 * documents folder directly. The fixture resets the singleton and clears the image generator
 * around each test so no state carries over. restart() pairs resetForTesting with the data
 * folder's simulated restart, so the next read has to come from disk. The tests cover the file's
 * layout and key order, grouping by exact raw text, picture replacement and scaling, deletion,
 * damaged files and their backup copies, clearing during a load, parallel adds, write failures and
 * the shutdown flush.
 */
#include <QBuffer>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QSet>
#include <gtest/gtest.h>

#include "core/json.h"
#include "models/iso_date_time.h"
#include "qr/read/qr_result_parser.h"
#include "services/stores/qr_history_service.h"
#include "support/temp_data_folder.h"

namespace lumora_test_unit_reader_qr_history_service_test {

namespace {

// Fixture giving every test helpers over the history singleton and its file; the data member
// inherited from DataFolderTest supplies the documents folder.
class QRHistoryServiceTest : public DataFolderTest {
protected:
    // Resets before each test because the service is a process-wide singleton that would otherwise
    // keep groups and a generator from an earlier test.
    void SetUp() override
    {
        history().resetForTesting();
        QRHistoryService::setImageGenerator(nullptr);
    }
    // Resets again afterwards, so a test that fails midway leaves neither a generator nor cached
    // groups for the next one.
    void TearDown() override
    {
        history().resetForTesting();
        QRHistoryService::setImageGenerator(nullptr);
    }

    static QRHistoryService& history() { return QRHistoryService::instance(); }

    // Parses the text first, so the record gets the parser's kind and fields (a WIFI string
    // becomes qrType wifi), then blocks on the coroutine until the store says whether it saved.
    static StoreResult<QRScanRecord> scan(const QString& text, std::optional<QByteArray> image = std::nullopt)
    {
        return QCoro::waitFor(history().addScanWithImage(QRResultParser::parse(text), image));
    }
    // Bypasses the parser, whose raw text is the trimmed input, so this is how an exact raw text
    // such as one with a trailing blank reaches the store; the only field is Text.
    static StoreResult<QRScanRecord> scanRaw(const QString& raw)
    {
        QRResult r;
        r.raw = raw;
        r.fields = {{QStringLiteral("Text"), raw}};
        return QCoro::waitFor(history().addScanWithImage(r, std::nullopt));
    }
    static QList<QRRecordGroup> groups() { return QCoro::waitFor(history().getAllGroups()); }

    // The tests read this file themselves instead of asking the service, so they see exactly what
    // was written.
    QString filePath() const { return data.documents() + QStringLiteral("/qr_history.json"); }
    QByteArray fileBytes() const
    {
        QFile f(filePath());
        // A missing or unopenable file reads as empty bytes, which fileJson turns into a null JSON
        // value.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    ordered_json fileJson() const { return json::parse(fileBytes()).value_or(ordered_json()); }
    void writeFile(const QByteArray& bytes) const { data.writeDocument(QStringLiteral("qr_history.json"), bytes); }
    // Drops the service's in-memory state and simulates a restart of the data folder, so the next
    // call must load the history from disk.
    void restart() const
    {
        history().resetForTesting();
        data.simulateRestart();
    }
    // Lists the copies the service keeps of a file it could not fully read; only this name pattern
    // ties them to the test.
    QStringList backups() const
    {
        return QDir(data.documents()).entryList({QStringLiteral("qr_history.unreadable-*.json")}, QDir::Files);
    }

    // Builds one scan object with the seven keys in the order the service writes them, so
    // hand-made files match the service's own layout.
    static ordered_json scanJson(const char* id, const char* raw, const char* time, const char* image = nullptr)
    {
        return ordered_json{{"id", id},
                            {"rawData", raw},
                            {"qrType", "text"},
                            {"parsedData", {{"Text", raw}}},
                            {"scanTime", time},
                            {"location", nullptr},
                            {"qrImageBytes", image ? ordered_json(image) : ordered_json(nullptr)}};
    }
    // Group object with its six keys in file order; firstScan and lastScan are passed in, so a
    // test can set them apart from the scan times.
    static ordered_json groupJson(const char* raw, std::vector<ordered_json> scans, const char* first, const char* last)
    {
        return ordered_json{
            {"rawData", raw},     {"qrType", "text"}, {"parsedData", {{"Text", raw}}}, {"scans", std::move(scans)},
            {"firstScan", first}, {"lastScan", last}};
    }
    // Dereferences the parse result unchecked, so it is only given well-formed ISO text.
    static QDateTime at(const char* iso) { return *IsoDateTime::parse(QString::fromLatin1(iso)); }
};

// ordered_json keeps insertion order, so the returned keys show the order in the file, which is
// what the layout assertions compare.
std::vector<std::string> keysOf(const ordered_json& obj)
{
    std::vector<std::string> keys;
    for (const auto& [k, v] : obj.items()) {
        Q_UNUSED(v);
        keys.push_back(k);
    }
    return keys;
}

} // namespace

TEST_F(QRHistoryServiceTest, FirstScanFileFormatAndRoundTrip)
{
    // The length is given because the literal starts with a non-ASCII byte; 1 + 11 characters
    // makes 12.
    const QByteArray image("\x89PNG picture", 12);
    const StoreResult<QRScanRecord> first = scan(QStringLiteral("WIFI:S:Home;T:WPA;P:pw;;"), image);
    ASSERT_TRUE(first.saved);
    EXPECT_EQ(first.value.id.size(), 36);
    EXPECT_EQ(first.value.qrType, QStringLiteral("wifi"));
    EXPECT_EQ(first.value.parsed(QStringLiteral("SSID")), QStringLiteral("Home"));
    // This scan is newer, so it becomes groups()[0] and the Wi-Fi group moves to index 1.
    scan(QStringLiteral("https://example.org"));

    QList<QRRecordGroup> all = groups();
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0].rawData, QStringLiteral("https://example.org")); // newest first
    EXPECT_EQ(all[1].scans.size(), 1);
    EXPECT_EQ(all[1].firstScan, all[1].lastScan);

    const ordered_json file = fileJson();
    EXPECT_EQ(keysOf(file), (std::vector<std::string>{"groups", "lastUpdated"}));
    // No newline anywhere means the file is written compactly, not pretty-printed.
    EXPECT_FALSE(fileBytes().contains('\n'));
    const ordered_json& g = file["groups"][1];
    EXPECT_EQ(keysOf(g),
              (std::vector<std::string>{"rawData", "qrType", "parsedData", "scans", "firstScan", "lastScan"}));
    const ordered_json& s = g["scans"][0];
    EXPECT_EQ(
        keysOf(s),
        (std::vector<std::string>{"id", "rawData", "qrType", "parsedData", "scanTime", "location", "qrImageBytes"}));
    EXPECT_TRUE(s["location"].is_null());
    // Picture bytes are stored as base64 text inside the JSON.
    EXPECT_EQ(s["qrImageBytes"], image.toBase64().toStdString());
    // parsedData keeps the parser's field order SSID, Password, Security, not the S, T, P order of
    // the scanned string.
    EXPECT_EQ(g["parsedData"].dump(), R"({"SSID":"Home","Password":"pw","Security":"WPA"})");

    // After the restart every group must come back from disk with the same values and scan data.
    restart();
    const QList<QRRecordGroup> reread = groups();
    ASSERT_EQ(reread.size(), all.size());
    for (qsizetype i = 0; i < all.size(); ++i) {
        EXPECT_EQ(reread[i].rawData, all[i].rawData);
        EXPECT_EQ(reread[i].qrType, all[i].qrType);
        EXPECT_EQ(reread[i].parsedData, all[i].parsedData);
        EXPECT_EQ(reread[i].firstScan, all[i].firstScan);
        EXPECT_EQ(reread[i].lastScan, all[i].lastScan);
        ASSERT_EQ(reread[i].scans.size(), all[i].scans.size());
        EXPECT_EQ(reread[i].scans[0].id, all[i].scans[0].id);
        EXPECT_EQ(reread[i].scans[0].scanTime, all[i].scans[0].scanTime);
        EXPECT_EQ(reread[i].scans[0].qrImageBytes, all[i].scans[0].qrImageBytes);
        EXPECT_EQ(reread[i].scans[0].location, std::nullopt);
    }
}

TEST_F(QRHistoryServiceTest, GroupingAndImageReplacement)
{
    // The generator prefixes the text, so a generated picture can be told apart from a supplied
    // one.
    QRHistoryService::setImageGenerator([](QString text) -> QCoro::Task<std::optional<QByteArray>> {
        co_return QByteArray("generated:") + text.toUtf8();
    });
    const QString text = QStringLiteral("hello");
    // Both scans use the same text, so they land in one group.
    scan(text, QByteArray("first picture"));
    scan(text, QByteArray("second picture"));
    QList<QRRecordGroup> all = groups();
    ASSERT_EQ(all.size(), 1);
    ASSERT_EQ(all[0].scans.size(), 2);
    // A new picture replaces the pictures of the earlier scans of the same text.
    EXPECT_EQ(all[0].scans[0].qrImageBytes, QByteArray("second picture"));
    EXPECT_EQ(all[0].scans[1].qrImageBytes, QByteArray("second picture"));

    // Without a picture: the earlier pictures stay, the new scan gets a generated one.
    scan(text);
    all = groups();
    ASSERT_EQ(all[0].scans.size(), 3);
    EXPECT_EQ(all[0].scans[0].qrImageBytes, QByteArray("second picture"));
    EXPECT_EQ(all[0].scans[2].qrImageBytes, QByteArray("generated:hello"));
    // Scans are listed oldest first, so firstScan matches scans[0] and lastScan the newest,
    // scans[2].
    EXPECT_EQ(all[0].firstScan, all[0].scans[0].scanTime);
    EXPECT_EQ(all[0].lastScan, all[0].scans[2].scanTime);
    // getScanCount counts the scans in the group with exactly this raw text: three here.
    EXPECT_EQ(QCoro::waitFor(history().getScanCount(text)), 3);

    // No generator: the scan keeps no picture.
    QRHistoryService::setImageGenerator(nullptr);
    // With the generator cleared and no picture given, qrImageBytes stays empty.
    EXPECT_EQ(scan(QStringLiteral("no picture")).value.qrImageBytes, std::nullopt);

    // Case and a trailing blank make different groups.
    scanRaw(QStringLiteral("Hello"));
    scanRaw(QStringLiteral("hello "));
    // hello, no picture, Hello and hello followed by a blank make four groups.
    EXPECT_EQ(groups().size(), 4);
    EXPECT_EQ(QCoro::waitFor(history().getScanCount(QStringLiteral("Hello"))), 1);

    // Counting a text never scanned creates nothing.
    EXPECT_EQ(QCoro::waitFor(history().getScanCount(QStringLiteral("never"))), 0);
    EXPECT_EQ(groups().size(), 4);

    // The group keeps the kind and fields of its first scan.
    EXPECT_EQ(groups().last().qrType, QStringLiteral("text"));
}

TEST_F(QRHistoryServiceTest, DeletingScansAndGroups)
{
    // Group a has the latest lastScan (05-03), so it is listed first.
    const ordered_json file{
        {"groups",
         {groupJson("a",
                    {scanJson("a1", "a", "2024-05-01T10:00:00.000"), scanJson("a2", "a", "2024-05-03T10:00:00.000")},
                    "2024-05-01T10:00:00.000", "2024-05-03T10:00:00.000"),
          groupJson("b", {scanJson("b1", "b", "2024-05-02T10:00:00.000")}, "2024-05-02T10:00:00.000",
                    "2024-05-02T10:00:00.000")}},
        {"lastUpdated", "2024-05-03T10:00:00.000"}};
    writeFile(json::dump(file));
    QList<QRRecordGroup> all = groups();
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0].rawData, QStringLiteral("a"));

    // A raw text without a group: nothing happens, nothing is written.
    const QByteArray before = fileBytes();
    // Deleting from a raw text with no group still returns true but leaves the file bytes
    // untouched.
    EXPECT_TRUE(QCoro::waitFor(history().deleteScan(QStringLiteral("zzz"), QStringLiteral("a1"))));
    EXPECT_EQ(fileBytes(), before);

    // Deleting the latest scan moves lastScan back; the list is not re-sorted.
    EXPECT_TRUE(QCoro::waitFor(history().deleteScan(QStringLiteral("a"), QStringLiteral("a2"))));
    all = groups();
    ASSERT_EQ(all.size(), 2);
    // With a2 gone, a's ends fall back to a1's time, yet a stays first even though b's scan is now
    // later.
    EXPECT_EQ(all[0].rawData, QStringLiteral("a"));
    EXPECT_EQ(all[0].lastScan, at("2024-05-01T10:00:00.000"));
    EXPECT_EQ(all[0].firstScan, at("2024-05-01T10:00:00.000"));

    // The only scan of a group takes the group with it.
    QCoro::waitFor(history().deleteScan(QStringLiteral("b"), QStringLiteral("b1")));
    EXPECT_EQ(groups().size(), 1);
    // deleteGroup removes a with all its scans, so the written file holds an empty groups array.
    EXPECT_TRUE(QCoro::waitFor(history().deleteGroup(QStringLiteral("a"))));
    EXPECT_TRUE(groups().isEmpty());
    EXPECT_TRUE(fileJson()["groups"].empty());
}

TEST_F(QRHistoryServiceTest, FilesThatLoadAsEmpty)
{
    // A file without a groups key is an empty history, not damage, so no backup is made.
    writeFile(R"({"lastUpdated":"2024-01-01T00:00:00.000"})");
    EXPECT_TRUE(groups().isEmpty());
    EXPECT_TRUE(backups().isEmpty());

    restart();
    // A null groups value is treated the same way.
    writeFile(R"({"groups":null})");
    EXPECT_TRUE(groups().isEmpty());
    EXPECT_TRUE(backups().isEmpty());

    // A top-level array is not a history file: empty, and kept aside before any write.
    restart();
    writeFile(R"([{"rawData":"x"}])");
    EXPECT_TRUE(groups().isEmpty());
    // The copy is made at load time, before anything has been written.
    EXPECT_EQ(backups().size(), 1);
}

TEST_F(QRHistoryServiceTest, UnreadableFileIsKeptBeforeItIsReplaced)
{
    // The JSON stops inside a string, so no part of it can be read.
    const QByteArray broken = QByteArray("{\"groups\":[{\"rawData\":\"cut off");
    writeFile(broken);
    EXPECT_TRUE(groups().isEmpty());
    // The first save replaces the file, so the backup must already exist and still hold the exact
    // damaged bytes.
    ASSERT_TRUE(scan(QStringLiteral("after the damage")).saved);
    const QStringList copies = backups();
    ASSERT_EQ(copies.size(), 1);
    QFile copy(data.documents() + QLatin1Char('/') + copies.first());
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), broken);
    // The new file holds only the scan made after the damage.
    EXPECT_EQ(fileJson()["groups"].size(), 1u);
}

TEST_F(QRHistoryServiceTest, ReadableGroupsAndScansSurviveBrokenNeighbours)
{
    // A scan whose time does not parse.
    ordered_json badScan = scanJson("a2", "a", "not a time");
    ordered_json badGroup = groupJson("b", {scanJson("b1", "b", "2024-05-02T10:00:00.000")}, "2024-05-02T10:00:00.000",
                                      "2024-05-02T10:00:00.000");
    badGroup["parsedData"] = {{"Text", 5}}; // values must be strings
    // Group a mixes one good and one bad scan, b is bad as a whole, and c is good.
    const ordered_json file{{"groups",
                             {groupJson("a", {scanJson("a1", "a", "2024-05-01T10:00:00.000", "aW1n"), badScan},
                                        "2024-05-01T10:00:00.000", "2024-05-03T10:00:00.000"),
                              badGroup,
                              groupJson("c", {scanJson("c1", "c", "2024-05-04T10:00:00.000")},
                                        "2024-05-04T10:00:00.000", "2024-05-04T10:00:00.000")}}};
    const QByteArray original = json::dump(file);
    writeFile(original);
    // Only the bad scan and the bad group are dropped: c (newest) and a remain, a with just a1.
    const QList<QRRecordGroup> all = groups();
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0].rawData, QStringLiteral("c"));
    EXPECT_EQ(all[1].rawData, QStringLiteral("a"));
    ASSERT_EQ(all[1].scans.size(), 1);
    // a1's base64 picture text comes back as the decoded bytes.
    EXPECT_EQ(all[1].scans[0].qrImageBytes, QByteArray("img"));

    // Dropping parts counts as damage, so the original bytes are kept aside unchanged.
    const QStringList copies = backups();
    ASSERT_EQ(copies.size(), 1);
    QFile copy(data.documents() + QLatin1Char('/') + copies.first());
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), original);
}

TEST_F(QRHistoryServiceTest, ClearingWinsOverALoadInFlight)
{
    const ordered_json file{{"groups",
                             {groupJson("old", {scanJson("o1", "old", "2024-05-01T10:00:00.000")},
                                        "2024-05-01T10:00:00.000", "2024-05-01T10:00:00.000")}}};
    writeFile(json::dump(file));
    // Started but not awaited, so the load is still running when clearing is requested.
    QCoro::Task<> loading = history().loadHistory(); // reading on its worker now
    // Clearing must win: the load, finishing later, may not bring the old group back.
    EXPECT_TRUE(QCoro::waitFor(history().clearAllHistory()));
    QCoro::waitFor(std::move(loading));
    EXPECT_TRUE(groups().isEmpty());
    EXPECT_TRUE(fileJson()["groups"].empty());
    // After a restart the file also shows the cleared state.
    restart();
    EXPECT_TRUE(groups().isEmpty());
}

TEST_F(QRHistoryServiceTest, ScansStartedTogetherAllReachTheFileAndFailuresAreReported)
{
    // All twenty adds are started before any is awaited, so they reach the store together.
    std::vector<QCoro::Task<StoreResult<QRScanRecord>>> tasks;
    for (int i = 0; i < 20; ++i)
        tasks.push_back(
            history().addScanWithImage(QRResultParser::parse(QStringLiteral("scan %1").arg(i)), std::nullopt));
    for (auto& t : tasks)
        EXPECT_TRUE(QCoro::waitFor(std::move(t)).saved);
    // Each distinct text forms its own group, so all twenty must be in the file.
    EXPECT_EQ(fileJson()["groups"].size(), 20u);

    QFile::remove(filePath());
    // A folder at the file's path makes every later write fail.
    ASSERT_TRUE(QDir().mkpath(filePath())); // a folder where the file should be
    // The failed write reports saved false, yet the scan stays in memory, giving 21 groups.
    EXPECT_FALSE(scan(QStringLiteral("not written")).saved);
    EXPECT_EQ(groups().size(), 21);
    // Clearing must write too, so it reports failure as well.
    EXPECT_FALSE(QCoro::waitFor(history().clearAllHistory()));
}

namespace {

// Encodes the image into memory in the given format; a failed save returns whatever was written,
// possibly nothing.
QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A photo-like picture: noise, which no format squeezes much.
QImage noisyPhoto(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    // The fixed seed gives the same noise, and so the same encoded sizes, on every run.
    QRandomGenerator rng(7);
    for (int y = 0; y < h; ++y) {
        // RGB32 scan lines are QRgb arrays; each pixel gets full alpha and random RGB.
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x)
            line[x] = 0xFF000000u | (rng.generate() & 0xFFFFFFu);
    }
    return image;
}

} // namespace

TEST_F(QRHistoryServiceTest, StoredPicturesAreAtMost1024PixelsAndTheSmallerFormat)
{
    // 3000 by 1500 is above the 1024 limit; 200 by 100 is below it.
    const QByteArray photo = encoded(noisyPhoto(3000, 1500), "PNG");
    const QByteArray small = encoded(noisyPhoto(200, 100), "PNG");

    scan(QStringLiteral("same text"), small);
    EXPECT_EQ(groups().value(0).scans.value(0).qrImageBytes, small) << "a small picture is kept as given";

    // A rescan with a big photo replaces every picture of the group with one scaled copy.
    scan(QStringLiteral("same text"), photo);
    // Restart so the stored picture is read from disk, not from memory.
    restart();
    const QRRecordGroup group = groups().value(0);
    ASSERT_EQ(group.scans.size(), 2);
    const QByteArray stored = group.scans[1].qrImageBytes.value_or(QByteArray());
    const QImage image = QImage::fromData(stored);
    ASSERT_FALSE(image.isNull());
    // The longer side is cut to 1024 and the ratio kept, so 3000x1500 becomes 1024x512.
    EXPECT_EQ(image.size(), QSize(1024, 512));
    // The stored bytes must be under a quarter of the input size.
    EXPECT_LT(stored.size(), photo.size() / 4);
    // The earlier small picture was replaced by the same scaled copy.
    EXPECT_EQ(group.scans[0].qrImageBytes, stored);
    // Noise: JPEG is far smaller than PNG, and the smaller one is kept.
    EXPECT_TRUE(stored.startsWith("\xFF\xD8")) << "JPEG expected";
    // Re-encoding the stored picture as PNG is no smaller, which shows the smaller format was
    // kept.
    EXPECT_LE(stored.size(), encoded(image, "PNG").size());
}

TEST_F(QRHistoryServiceTest, ScansStillBeingPreparedAreWrittenByTheShutdownFlush)
{
    // Handed in, then the program ends before the event loop runs again: the
    // load, the picture scaling and the write are all still to come.
    QRResult first;
    first.raw = QStringLiteral("scanned at the last moment");
    // A 2048 by 2048 photo, so the flush also has to scale it before writing.
    QCoro::Task<StoreResult<QRScanRecord>> adding =
        history().addScanWithImage(first, encoded(noisyPhoto(2048, 2048), "PNG"));
    QRResult second;
    second.raw = QStringLiteral("and another");
    QCoro::Task<StoreResult<QRScanRecord>> another = history().addScanWithImage(second, std::nullopt);
    // The flush runs synchronously before either task is awaited and must report success.
    EXPECT_TRUE(history().flushPendingWrites());

    const ordered_json file = fileJson();
    ASSERT_TRUE(file.is_object());
    // Both pending scans reach the file; the group order is not checked, so a set is used.
    ASSERT_EQ(file["groups"].size(), 2u);
    QSet<std::string> raws;
    for (const ordered_json& g : file["groups"])
        raws.insert(g["rawData"].get<std::string>());
    EXPECT_TRUE(raws.contains("scanned at the last moment"));
    EXPECT_TRUE(raws.contains("and another"));
    for (const ordered_json& g : file["groups"]) {
        if (g["rawData"] != "scanned at the last moment")
            continue;
        // Scaling happened during the flush: the 2048 square is stored as 1024 square.
        const QImage image = QImage::fromData(
            QByteArray::fromBase64(QByteArray::fromStdString(g["scans"][0]["qrImageBytes"].get<std::string>())));
        EXPECT_EQ(image.size(), QSize(1024, 1024));
    }

    // The tasks end with what was written, and nothing is recorded twice.
    EXPECT_EQ(QCoro::waitFor(std::move(adding)).value.rawData, first.raw);
    EXPECT_EQ(QCoro::waitFor(std::move(another)).value.rawData, second.raw);
    // After a restart there are two groups and the first text once, so awaiting the tasks did not
    // add them again.
    restart();
    EXPECT_EQ(groups().size(), 2);
    EXPECT_EQ(QCoro::waitFor(history().getScanCount(first.raw)), 1);
}

} // namespace lumora_test_unit_reader_qr_history_service_test
