#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>

#include "core/app_paths.h"
#include "core/json.h"
#include "core/local_scope.h"
#include "core/preferences.h"
#include "services/stores/local_qr_service.h"
#include "services/stores/qr_history_service.h"

namespace lumora_test_unit_reader_store_crash_test {

namespace {

const char* const kDirVariable = "LUMORA_STORE_CRASH_DIR";
const char* const kRunVariable = "LUMORA_STORE_CRASH_RUN";
constexpr int kWrites = 1000;
constexpr int kKills = 20;

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The writer: runs in a child process started by the test below. It records
// created codes and scans one after the other and reports each one the store
// acknowledged as saved on its standard output, until it is killed.
TEST(StoreCrashTest, ChildWriter)
{
    if (qEnvironmentVariableIsEmpty(kDirVariable))
        GTEST_SKIP() << "runs only as the child of KilledWritersNeverLoseAcknowledgedData";
    AppPaths::setRootForTesting(qEnvironmentVariable(kDirVariable));
    Preferences::instance().reload();
    LocalScope::resetForTesting();
    LocalQRService& codes = LocalQRService::instance();
    QRHistoryService& history = QRHistoryService::instance();
    codes.resetForTesting();
    history.resetForTesting();
    const QString run = qEnvironmentVariable(kRunVariable);
    for (int i = 0; i < kWrites; ++i) {
        const QString text = QStringLiteral("run %1 write %2").arg(run).arg(i);
        const StoreResult<LocalQRCode> code =
            QCoro::waitFor(codes.add(ordered_json{{"text", json::toStd(text)}}, QStringLiteral("text"), text,
                                     std::nullopt, QRVisibility::public_));
        if (code.saved)
            std::printf("ACK code %s\n", code.value.id.toUtf8().constData());
        QRResult result;
        result.raw = text;
        result.type = QRResultType::text;
        const StoreResult<QRScanRecord> scan = QCoro::waitFor(history.addScanWithImage(result, std::nullopt));
        if (scan.saved)
            std::printf("ACK scan %s\n", scan.value.rawData.toUtf8().constData());
        std::fflush(stdout);
    }
}

// A writer killed with SIGKILL at random moments, twenty times over: every
// file read afterwards is whole (the old one or the new one, never a torn
// mix), and nothing the store acknowledged as saved is missing from it.
TEST(StoreCrashTest, KilledWritersNeverLoseAcknowledgedData)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString documents = root.path() + QStringLiteral("/documents");
    QDir().mkpath(documents);
    QSet<QString> ackedCodes;
    QSet<QString> ackedScans;
    QRandomGenerator rng(20261214);

    for (int kill = 0; kill < kKills; ++kill) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kDirVariable), root.path());
        env.insert(QString::fromLatin1(kRunVariable), QString::number(kill));
        child.setProcessEnvironment(env);
        child.setProgram(QCoreApplication::applicationFilePath());
        child.setArguments({QStringLiteral("--gtest_filter=StoreCrashTest.ChildWriter")});
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start();
        ASSERT_TRUE(child.waitForStarted());

        // Killed after a random number of acknowledgements, while the next
        // writes are under way; the parent waits on the pipe, never on a clock.
        const int killAfter = int(rng.bounded(1, 80));
        int seen = 0;
        QByteArray pending;
        const auto take = [&](const QByteArray& bytes) {
            pending += bytes;
            qsizetype nl;
            while ((nl = pending.indexOf('\n')) >= 0) {
                const QByteArray line = pending.left(nl);
                pending.remove(0, nl + 1);
                if (line.startsWith("ACK code "))
                    ackedCodes.insert(QString::fromUtf8(line.mid(9)));
                else if (line.startsWith("ACK scan "))
                    ackedScans.insert(QString::fromUtf8(line.mid(9)));
                else
                    continue;
                ++seen;
            }
        };
        while (seen < killAfter && child.state() == QProcess::Running) {
            if (!child.waitForReadyRead(120000))
                break;
            take(child.readAllStandardOutput());
        }
        ASSERT_GE(seen, killAfter) << "the writer stopped early: " << child.readAllStandardError().toStdString();
        child.kill(); // SIGKILL
        ASSERT_TRUE(child.waitForFinished(60000));
        // Acknowledgements already in the pipe count too.
        take(child.readAllStandardOutput());

        const std::optional<ordered_json> codesFile = json::parse(readAll(documents + "/local_qr_codes.json"));
        ASSERT_TRUE(codesFile && codesFile->is_array()) << "after kill " << kill;
        QSet<QString> storedCodes;
        for (const ordered_json& c : *codesFile)
            storedCodes.insert(json::toQString(c.at("id").get<std::string>()));
        for (const QString& id : std::as_const(ackedCodes))
            EXPECT_TRUE(storedCodes.contains(id)) << "code lost after kill " << kill << ": " << id.toStdString();

        const std::optional<ordered_json> historyFile = json::parse(readAll(documents + "/qr_history.json"));
        ASSERT_TRUE(historyFile && historyFile->is_object()) << "after kill " << kill;
        QSet<QString> storedScans;
        for (const ordered_json& g : historyFile->at("groups"))
            for (const ordered_json& s : g.at("scans"))
                storedScans.insert(json::toQString(s.at("rawData").get<std::string>()));
        for (const QString& raw : std::as_const(ackedScans))
            EXPECT_TRUE(storedScans.contains(raw)) << "scan lost after kill " << kill << ": " << raw.toStdString();

        // Nothing was ever found unreadable.
        EXPECT_TRUE(QDir(documents).entryList({QStringLiteral("*.unreadable-*")}, QDir::Files).isEmpty());
    }
    EXPECT_GE(ackedCodes.size(), kKills);
    EXPECT_GE(ackedScans.size(), kKills);
}

} // namespace

} // namespace lumora_test_unit_reader_store_crash_test
