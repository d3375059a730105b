// Organisation batches against the local backend server over real HTTP: the
// codes are issued, rendered, read back, uploaded, saved and paid from the
// wallet; each image decodes (our reader and zbarimg) to its payload and the
// in-account reader resolves it; a table of batches that end short shows what
// stays and what the user is told.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>

#include "code_fixture.h"
#include "config/backend_config.h"
#include "core/app_localizations.h"
#include "e2e/program_backend_test.h"
#include "services/backend/resolver_url_service.h"
#include "services/backend/smart_account_service.h"
#include "services/create/org_batch_creation.h"
#include "services/scan/qr_scan_service.h"
#include "support/png_bytes.h"
#include "support/qt_printers.h"
#include "support/wait_for_task.h"

namespace lumora_test_e2e_orgbatch_org_batch_e2e_test {

namespace {

using S = SmartAccountService;

// What zbarimg reads from a PNG.
QString zbarRead(const QByteArray& png)
{
    const QString zbar = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
    if (zbar.isEmpty())
        return QStringLiteral("<zbarimg missing>");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("code.png"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(png);
    file.close();
    QProcess process;
    process.start(zbar, {QStringLiteral("--raw"), QStringLiteral("-q"), path});
    if (!process.waitForFinished(20000))
        return {};
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QString ourRead(const QByteArray& png)
{
    const QRScanResult read = waitForTask(QRScanService::scanFromBytes(png, QStringLiteral("code.png")));
    return read.text.value_or(QString());
}

// The pauses a batch asked for, answered at once.
struct PauseLog {
    QList<std::chrono::milliseconds> pauses;
    QCoro::Task<void> wait(std::chrono::milliseconds duration)
    {
        pauses.append(duration);
        co_return;
    }
};

// A render that fails for one code, or hands over a JPEG the backend refuses.
struct RenderPlan {
    int calls = 0;
    int failAt = 0;
    bool tooLong = false;
    int jpegAt = 0;
};

QCoro::Task<QByteArray> plannedRender(RenderPlan* plan, OrgBatchRequest request, QString payload)
{
    const int n = ++plan->calls;
    if (n == plan->failAt) {
        if (plan->tooLong)
            throw QRDataTooLongException();
        throw std::runtime_error("renderer failed");
    }
    QCoro::Task<QByteArray> rendering = OrgBatchCreation::renderCode(std::move(request), payload);
    QByteArray png = co_await std::move(rendering);
    if (n == plan->jpegAt) {
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QImage::fromData(png).save(&buffer, "JPG", 95);
        co_return jpeg;
    }
    co_return png;
}

class OrgBatchE2E : public CodeTest {
protected:
    void SetUp() override
    {
        CodeTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_program = std::make_unique<ProgramBackendSettings>(m_server->publicUrl(), kAnonKey);
        ResolverUrlService::resetForTesting();
        m_device = waitForTask(S::getDeviceCode());
    }
    void TearDown() override
    {
        ResolverUrlService::resetForTesting();
        m_program.reset();
        CodeTest::TearDown();
    }

    OrgBatchRequest request(const OrgSession& org, const QString& visibility, int count) const
    {
        OrgBatchRequest r;
        r.orgCode = org.code;
        r.deviceCode = org.device;
        r.sessionToken = org.token;
        r.dataType = QStringLiteral("url");
        r.dataMap = ordered_json{{"url", "https://example.org/menu"}};
        r.visibility = visibility;
        r.count = count;
        r.resolverUrl = ResolverUrlService::url();
        return r;
    }

    qint64 codeRows(const OrgSession& org)
    {
        QSqlQuery& q =
            m_server->store().exec(QStringLiteral("SELECT COUNT(*) FROM image_codes WHERE org_code = ?"), {org.code});
        const qint64 n = q.next() ? q.value(0).toLongLong() : -1;
        q.finish();
        return n;
    }

    // Issued codes of the organisation not saved (yet).
    qint64 unsavedCodes(const OrgSession& org)
    {
        QSqlQuery& q = m_server->store().exec(
            QStringLiteral("SELECT COUNT(*) FROM issued_codes WHERE saved_at IS NULL AND account_id = "
                           "(SELECT id FROM accounts WHERE code = ?)"),
            {org.code});
        const qint64 n = q.next() ? q.value(0).toLongLong() : -1;
        q.finish();
        return n;
    }

    std::unique_ptr<ProgramBackendSettings> m_program;
    QString m_device;
};

// A design drawn white on white reads back for no code: the batch asks once at its
// first code and, unless told to go on, ends there, leaving one issued code rather
// than one per code asked for (which would lock the organisation out of new codes).
TEST_P(OrgBatchE2E, AnUnreadableDesignIsPutToTheUserOnceForTheWholeBatch)
{
    setGift(20, 1000);
    struct Case {
        const char* what;
        bool hook;
        bool proceed;
        int created;
        OrgBatchEnd end;
    };
    const Case cases[] = {
        {"no one to ask", false, false, 0, OrgBatchEnd::unreadable},
        {"back to edit", true, false, 0, OrgBatchEnd::unreadable},
        {"continue anyway", true, true, 3, OrgBatchEnd::completed},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ++n;
        const OrgSession org = createOrg(QStringLiteral("Pale %1").arg(n), QStringLiteral("pale-owner-%1").arg(n));
        OrgBatchRequest r = request(org, QStringLiteral("private_org"), 3);
        r.style.colors.dark = 0xFFFFFFFF;
        int asked = 0;
        PauseLog pauses;
        OrgBatchHooks hooks;
        hooks.wait = [&pauses](std::chrono::milliseconds d) { return pauses.wait(d); };
        if (c.hook) {
            const bool proceed = c.proceed;
            hooks.askProceed = [&asked, proceed]() -> QCoro::Task<bool> {
                ++asked;
                co_return proceed;
            };
        }
        const OrgBatchResult result = waitForTask(OrgBatchCreation::run(r, hooks));
        EXPECT_EQ(result.created(), c.created);
        EXPECT_EQ(result.end, c.end);
        EXPECT_EQ(asked, c.hook ? 1 : 0);
        EXPECT_EQ(codeRows(org), c.created);
        // Stopped: the one code issued for the first image stays unsaved, and no other.
        EXPECT_EQ(unsavedCodes(org), c.created == 0 ? 1 : 0);
        // Going back to edit before any code was made needs no toast: the dialog said it.
        if (c.created == 0) {
            EXPECT_EQ(result.message(), std::nullopt);
        }
    }
}

// A refusal that every next request would meet ends the batch at once with its reason,
// instead of counting one failed code per request up to the batch's size.
TEST_P(OrgBatchE2E, ARefusalThatWillNotChangeEndsTheBatchWithItsReason)
{
    setGift(40, 1000);
    const OrgSession org = createOrg(QStringLiteral("Pending Co"), m_device);
    // Twenty codes issued and never saved: the backend refuses a twenty-first.
    for (int i = 0; i < 20; ++i)
        ASSERT_FALSE(waitForTask(S::generateNextCode(org.device, org.code, org.token)).fullCode.isEmpty());
    ASSERT_EQ(unsavedCodes(org), 20);
    PauseLog pauses;
    OrgBatchHooks hooks;
    hooks.wait = [&pauses](std::chrono::milliseconds d) { return pauses.wait(d); };
    const OrgBatchResult result =
        waitForTask(OrgBatchCreation::run(request(org, QStringLiteral("private_org"), 50), hooks));
    EXPECT_EQ(result.end, OrgBatchEnd::refused);
    EXPECT_EQ(result.created(), 0);
    EXPECT_EQ(result.failedCodes, 0);
    EXPECT_EQ(pauses.pauses.size(), 0) << "one request, no second";
    EXPECT_EQ(result.message(), std::optional<QString>(loc("tooManyPendingCodes")));
    EXPECT_EQ(unsavedCodes(org), 20);
    EXPECT_EQ(codeRows(org), 0);

    // After codes were made, the count comes first and the reason after the dash.
    OrgBatchResult partial;
    partial.requested = 5;
    partial.shortIds = {QStringLiteral("00001"), QStringLiteral("00002")};
    partial.end = OrgBatchEnd::refused;
    partial.failureText = loc("proSectionClosed");
    EXPECT_EQ(partial.message(),
              std::optional<QString>(QStringLiteral("2 ") + loc("smartCodeCreatedCount") + QStringLiteral(" — ")
                                     + loc("proSectionClosed")));
}

// A code placed on a detailed photo makes a PNG over the backend's 2 MB: the upload goes
// at PNG's highest compression, scaled down until it fits, and still reads back.
TEST_P(OrgBatchE2E, APictureTooLargeToUploadIsMadeToFit)
{
    setGift(10, 1000);
    const OrgSession org = createOrg(QStringLiteral("Photo Co"), m_device);
    QImage noise(1024, 1024, QImage::Format_RGB32);
    quint32 seed = 12345;
    for (int y = 0; y < noise.height(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(noise.scanLine(y));
        for (int x = 0; x < noise.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            row[x] = 0xFF000000u | (seed >> 8);
        }
    }
    const QByteArray photo = pngBytes(noise);
    ASSERT_FALSE(photo.isEmpty());
    OrgBatchRequest r = request(org, QStringLiteral("private_org"), 2);
    r.positionBgBytes = photo;
    r.qrScale = 0.3;
    // As rendered, the picture is over the limit.
    const QByteArray rendered = waitForTask(OrgBatchCreation::renderCode(r, QStringLiteral("12345")));
    ASSERT_GT(rendered.size(), OrgBatchCreation::kMaxUploadBytes);

    PauseLog pauses;
    OrgBatchHooks hooks;
    hooks.wait = [&pauses](std::chrono::milliseconds d) { return pauses.wait(d); };
    const OrgBatchResult result = waitForTask(OrgBatchCreation::run(r, hooks));
    ASSERT_EQ(result.created(), 2) << result.message().value_or(QString()).toStdString();
    EXPECT_EQ(result.end, OrgBatchEnd::completed);
    for (int i = 0; i < 2; ++i) {
        EXPECT_LE(result.images[i].size(), OrgBatchCreation::kMaxUploadBytes);
        EXPECT_EQ(ourRead(result.images[i]), result.shortIds[i]);
        const QImage uploaded = QImage::fromData(result.images[i]);
        EXPECT_LT(uploaded.width(), 1024);
        EXPECT_GE(uploaded.width(), 256);
    }
    EXPECT_EQ(codeRows(org), 2);
    EXPECT_EQ(unsavedCodes(org), 0);
}

// A picture wider than the backend decodes is scaled within its bound, however few its
// bytes; one within the bounds goes as it is.
TEST(OrgBatchUploadFit, APictureWiderThanTheBackendTakesIsScaledWithinItsBound)
{
    const auto pngOf = [](int width, int height) {
        return solidPng(QSize(width, height), QColor(0xFF336699u), QImage::Format_RGB32);
    };
    const QByteArray wide = pngOf(OrgBatchCreation::kMaxUploadSide + 200, 400);
    ASSERT_LT(wide.size(), OrgBatchCreation::kMaxUploadBytes);
    const std::optional<QByteArray> fitted = waitForTask(OrgBatchCreation::fitForUpload(wide, std::nullopt));
    ASSERT_TRUE(fitted);
    const QImage uploaded = QImage::fromData(*fitted);
    EXPECT_LE(uploaded.width(), OrgBatchCreation::kMaxUploadSide);
    EXPECT_GE(uploaded.width(), OrgBatchCreation::kMinUploadSide);

    const QByteArray within = pngOf(OrgBatchCreation::kMaxUploadSide, 40);
    EXPECT_EQ(waitForTask(OrgBatchCreation::fitForUpload(within, std::nullopt)), std::optional<QByteArray>(within));
}

// The program started before the backend: its start-up refresh of the resolver link
// found no one, and the link was the built-in one. A tracked batch asks again first,
// so its codes carry the backend's link, which answers a browser with a redirect.
TEST_P(OrgBatchE2E, ATrackedBatchAsksForTheResolverLinkTheStartCouldNotGet)
{
    setGift(10, 1000);
    const OrgSession org = createOrg(QStringLiteral("Late Co"), m_device);
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 deadPort = probe.serverPort();
    probe.close();
    const BackendConfig live = BackendConfig::current();
    BackendConfig dead = live;
    dead.baseUrl = QStringLiteral("http://127.0.0.1:%1").arg(deadPort);
    BackendConfig::setCurrent(dead);
    waitForTask(ResolverUrlService::init());
    EXPECT_FALSE(ResolverUrlService::hasBackendLink());
    EXPECT_EQ(ResolverUrlService::url(), ResolverUrlService::defaultUrl());

    // The backend is up now.
    BackendConfig::setCurrent(live);
    OrgBatchRequest r = request(org, QStringLiteral("public_tracked"), 2);
    r.resolverUrl.reset();
    PauseLog pauses;
    OrgBatchHooks hooks;
    hooks.wait = [&pauses](std::chrono::milliseconds d) { return pauses.wait(d); };
    const OrgBatchResult result = waitForTask(OrgBatchCreation::run(r, hooks));
    ASSERT_EQ(result.created(), 2);
    EXPECT_TRUE(ResolverUrlService::hasBackendLink());
    for (int i = 0; i < 2; ++i) {
        const QString link = ourRead(result.images[i]);
        SCOPED_TRACE(link.toStdString());
        ASSERT_TRUE(link.startsWith(m_server->publicUrl() + QStringLiteral("/q/?t=")));
        const QByteArray response = raw("GET " + link.mid(m_server->publicUrl().size()).toUtf8()
                                        + " HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: Mozilla/5.0\r\n"
                                          "Connection: close\r\n\r\n");
        EXPECT_EQ(parseRaw(response).status, 302);
        EXPECT_TRUE(response.contains("\r\nLocation: https://example.org/menu")
                    || response.contains("\r\nlocation: https://example.org/menu"))
            << response.left(400).toStdString();
    }
}

TEST_P(OrgBatchE2E, TrackedAndPrivateBatchesReadBackResolveAndArePaidFromTheWallet)
{
    setGift(10, 1000);
    const OrgSession org = createOrg(QStringLiteral("Batch Co"), m_device);
    ASSERT_FALSE(org.code.isEmpty());
    // The server's own resolver link replaces the built-in one.
    waitForTask(ResolverUrlService::init());
    ASSERT_EQ(ResolverUrlService::url(), m_server->publicUrl() + QStringLiteral("/q/"));

    OrgBatchRequest tracked = request(org, QStringLiteral("public_tracked"), 3);
    tracked.labelText = QStringLiteral("  Menu  ");
    tracked.maxTotalScans = 100;
    tracked.maxScansPerDevice = 2;
    tracked.notifyOnScan = true;
    PauseLog pauses;
    QList<int> progress;
    OrgBatchHooks hooks;
    hooks.wait = [&pauses](std::chrono::milliseconds d) { return pauses.wait(d); };
    hooks.progress = [&progress](int done) { progress.append(done); };
    const OrgBatchResult made = waitForTask(OrgBatchCreation::run(tracked, hooks));

    ASSERT_EQ(made.created(), 3);
    EXPECT_EQ(made.end, OrgBatchEnd::completed);
    EXPECT_EQ(made.message(), std::nullopt);
    EXPECT_EQ(progress, (QList<int>{1, 2, 3}));
    EXPECT_EQ(pauses.pauses.size(), 2);
    const QRegularExpression fiveDigits(QStringLiteral(R"(\A\d{5}\z)"));
    for (int i = 0; i < 3; ++i) {
        const QString full = made.fullCodes[i];
        SCOPED_TRACE(full.toStdString());
        EXPECT_EQ(full, org.code + QLatin1Char('-') + made.shortIds[i]);
        EXPECT_TRUE(fiveDigits.match(made.shortIds[i]).hasMatch());
        const QString token =
            QString::fromLatin1(full.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
        const QString link = m_server->publicUrl() + QStringLiteral("/q/?t=") + token;
        EXPECT_FALSE(token.contains(QLatin1Char('=')));
        EXPECT_EQ(ourRead(made.images[i]), link);
        EXPECT_EQ(zbarRead(made.images[i]), link);
        const QRResolvedResult resolved = waitForTask(QRScanService::resolve(link, m_device, org.code));
        EXPECT_EQ(resolved.errorKey, std::nullopt);
        EXPECT_EQ(resolved.code, full);
        ASSERT_TRUE(resolved.result.has_value());
        EXPECT_EQ(resolved.result->raw, QStringLiteral("https://example.org/menu"));
        // Saved as asked, with the image the server stored.
        EXPECT_EQ(codeValue(full, QStringLiteral("visibility")).toString(), QStringLiteral("public_tracked"));
        EXPECT_EQ(codeValue(full, QStringLiteral("label")).toString(), QStringLiteral("Menu"));
        EXPECT_EQ(codeValue(full, QStringLiteral("max_total_scans")).toLongLong(), 100);
        EXPECT_EQ(codeValue(full, QStringLiteral("max_scans_per_device")).toLongLong(), 2);
        EXPECT_EQ(codeValue(full, QStringLiteral("creator_device_code")).toString(), m_device);
        EXPECT_TRUE(codeValue(full, QStringLiteral("image_url"))
                        .toString()
                        .endsWith(made.shortIds[i] + QStringLiteral("_smart.png")));
    }

    OrgBatchRequest members = request(org, QStringLiteral("private_org"), 2);
    members.dataType = QStringLiteral("text");
    members.dataMap = ordered_json{{"text", "Members only"}};
    members.maxTotalScans = 50;
    const OrgBatchResult privateCodes = waitForTask(OrgBatchCreation::run(members, hooks));
    ASSERT_EQ(privateCodes.created(), 2);
    for (int i = 0; i < 2; ++i) {
        const QString id = privateCodes.shortIds[i];
        SCOPED_TRACE(id.toStdString());
        EXPECT_TRUE(fiveDigits.match(id).hasMatch());
        EXPECT_EQ(ourRead(privateCodes.images[i]), id);
        EXPECT_EQ(zbarRead(privateCodes.images[i]), id);
        const QRResolvedResult resolved = waitForTask(QRScanService::resolve(id, m_device, org.code));
        EXPECT_EQ(resolved.errorKey, std::nullopt);
        EXPECT_EQ(resolved.code, privateCodes.fullCodes[i]);
        ASSERT_TRUE(resolved.result.has_value());
        EXPECT_EQ(resolved.result->raw, QStringLiteral("Members only"));
    }

    // Five codes paid: one QR credit each, their scan limits reserved. The
    // owner's device reads its wallet without a token; the transactions add up
    // to the balance.
    const std::optional<WalletModel> balance = waitForTask(S::getWalletBalance(m_device, org.code));
    ASSERT_TRUE(balance);
    EXPECT_EQ(balance->qrBalance, 10 - 5);
    // Two tracked scans were resolved above, paid from the tracked codes' own reservations.
    EXPECT_EQ(balance->scanBalance, 1000 - 3 * 100 - 2 * 50);
    EXPECT_EQ(wallet(org), (WalletFigures{balance->qrBalance, balance->scanBalance}));
    const QList<WalletTransactionModel> txs = waitForTask(S::getWalletTransactions(m_device, org.code, org.token));
    qint64 qrSum = 0;
    qint64 scanSum = 0;
    int charges = 0;
    for (const WalletTransactionModel& tx : txs) {
        qrSum += tx.qrDelta;
        scanSum += tx.scanDelta;
        if (tx.qrDelta < 0)
            ++charges;
    }
    EXPECT_EQ(qrSum, balance->qrBalance);
    EXPECT_EQ(scanSum, balance->scanBalance);
    EXPECT_EQ(charges, 5);
}

TEST_P(OrgBatchE2E, ABatchThatEndsShortKeepsItsCodesAndSaysWhy)
{
    struct Case {
        const char* what;
        int gift;
        RenderPlan plan;
        int offlineAfter; // the backend goes away after this many codes (-1: never)
        int created;
        OrgBatchEnd end;
        QString message;
        int pauses;
    };
    const QString made = QStringLiteral(" ") + loc("smartCodeCreatedCount");
    const QString dash = QStringLiteral(" — ");
    const std::vector<Case> cases{
        {"2nd render fails, 4th out of balance",
         2,
         {.failAt = 2},
         -1,
         2,
         OrgBatchEnd::balanceOut,
         QStringLiteral("2") + made + dash + loc("walletInsufficientQr"),
         3},
        {"3rd does not fit",
         10,
         {.failAt = 3, .tooLong = true},
         -1,
         4,
         OrgBatchEnd::completed,
         QStringLiteral("4") + made + QStringLiteral(" ") + loc("doesNotFit"),
         4},
        {"3rd fails otherwise",
         10,
         {.failAt = 3},
         -1,
         4,
         OrgBatchEnd::completed,
         QStringLiteral("4") + made + QStringLiteral(" ") + loc("errorCreatingCode"),
         4},
        {"balance out after 3",
         3,
         {},
         -1,
         3,
         OrgBatchEnd::balanceOut,
         QStringLiteral("3") + made + dash + loc("walletInsufficientQr"),
         3},
        {"upload refused after 2",
         10,
         {.jpegAt = 3},
         -1,
         2,
         OrgBatchEnd::failed,
         QStringLiteral("2") + made + dash + QStringLiteral("Upload failed: invalid_image"),
         2},
        {"no internet after 2",
         10,
         {},
         2,
         2,
         OrgBatchEnd::noInternet,
         QStringLiteral("2") + made + dash + loc("noInternetConnection"),
         2},
        {"no internet at all", 10, {}, 0, 0, OrgBatchEnd::noInternet, loc("noInternetConnection"), 0},
        {"nothing fits", 10, {.failAt = 1, .tooLong = true}, -1, 0, OrgBatchEnd::completed, loc("doesNotFit"), 0},
    };
    // A port nothing listens on.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 deadPort = probe.serverPort();
    probe.close();
    const BackendConfig live = BackendConfig::current();
    BackendConfig dead = live;
    dead.baseUrl = QStringLiteral("http://127.0.0.1:%1").arg(deadPort);

    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BackendConfig::setCurrent(live);
        setGift(c.gift, 1000);
        ++n;
        const OrgSession org = createOrg(QStringLiteral("Short %1").arg(n), QStringLiteral("short-owner-%1").arg(n));
        OrgBatchRequest r = request(org, QStringLiteral("private_org"), 5);
        if (c.what == std::string("nothing fits"))
            r.count = 1;
        RenderPlan plan = c.plan;
        PauseLog pauses;
        OrgBatchHooks hooks;
        hooks.wait = [&pauses](std::chrono::milliseconds d) { return pauses.wait(d); };
        hooks.render = [&plan](OrgBatchRequest req, QString payload) {
            return plannedRender(&plan, std::move(req), std::move(payload));
        };
        const int offlineAfter = c.offlineAfter;
        hooks.progress = [offlineAfter, dead](int done) {
            if (done == offlineAfter)
                BackendConfig::setCurrent(dead);
        };
        if (offlineAfter == 0)
            BackendConfig::setCurrent(dead);

        const OrgBatchResult result = waitForTask(OrgBatchCreation::run(r, hooks));
        BackendConfig::setCurrent(live);

        EXPECT_EQ(result.created(), c.created);
        EXPECT_EQ(result.images.size(), c.created);
        EXPECT_EQ(result.end, c.end);
        EXPECT_EQ(result.message(), std::optional<QString>(c.message));
        EXPECT_EQ(int(pauses.pauses.size()), c.pauses);
        // Exactly the codes listed exist on the backend, each paid once.
        EXPECT_EQ(codeRows(org), c.created);
        EXPECT_EQ(wallet(org).qr, c.gift - c.created);
        for (const QString& full : result.fullCodes)
            EXPECT_TRUE(codeValue(full, QStringLiteral("id")).isValid()) << full.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Drivers, OrgBatchE2E, ::testing::Values(DbKind::Sqlite, DbKind::Postgres), dbKindName);

} // namespace

} // namespace lumora_test_e2e_orgbatch_org_batch_e2e_test
