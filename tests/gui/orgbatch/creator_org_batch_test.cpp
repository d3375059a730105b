// The creator in organisation mode: its start (the wallet asked for without a
// token, no visibility chosen), a batch from the create button to the done
// step with every code, the progress counted against the number fixed at the
// start with the number fields locked, the per-row downloads' messages, a
// partial and an empty batch, and a creator closed under a running batch.
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "core/app_localizations.h"
#include "core/app_paths.h"
#include "gui/orgsession/org_screen_test.h"
#include "models/org_code_models.h"
#include "models/wallet_models.h"
#include "qr/read/qr_decoder_core.h"
#include "qr/render/image_codec.h"
#include "screens/create/creator_fields.h"
#include "screens/create/qr_creator_screen.h"
#include "screens/create/steps/creator_done_step.h"
#include "screens/create/steps/creator_settings_step.h"
#include "screens/create/steps/creator_step_parts.h"
#include "services/backend/pro_cache.h"
#include "support/event_wait.h"
#include "support/qt_printers.h"
#include "support/toast_watch.h"
#include "support/wait_for_task.h"
#include "ui/page_routes.h"

namespace lumora_test_gui_orgbatch_creator_org_batch_test {

namespace {

using Reply = TestHttpServer::Reply;
using Request = TestHttpServer::Request;
const QString kWallet = QStringLiteral("/functions/v1/wallet");
const QString kCodes = QStringLiteral("/functions/v1/image_codes");

std::string actionOf(const Request& r)
{
    const ordered_json body = r.json();
    return body.is_object() && body.contains("action") && body["action"].is_string() ? body["action"].get<std::string>()
                                                                                     : std::string();
}

// What a running batch showed when its next code was asked for.
struct Seen {
    bool fieldsEnabled = true;
    QString progress;
};

class CreatorOrgBatch : public OrgScreenTest {
protected:
    void SetUp() override
    {
        OrgScreenTest::SetUp();
        server.route(QStringLiteral("/functions/v1/account_auth"), Reply::json(ownerSignInReply()));
        server.route(kWallet,
                     Reply::json({{"success", true}, {"wallet", {{"qr_balance", 40}, {"scan_balance", 1000}}}}));
        server.setHandler([this](const Request& r) -> std::optional<Reply> {
            if (r.path != kCodes)
                return std::nullopt;
            const std::string action = actionOf(r);
            if (action == "next_code") {
                ++nextCodes;
                if (nextCodes == 2)
                    seeWhatRuns();
                if (onSecondNextCode && nextCodes == 2)
                    onSecondNextCode();
                if (refuseNextCodes)
                    return Reply::json({{"success", false}, {"message", "insufficient_qr_balance"}});
                return Reply::json(
                    {{"success", true},
                     {"code", json::toStd(QStringLiteral("ACME0001-%1").arg(nextCodes, 5, 10, QLatin1Char('0')))}});
            }
            if (action == "upload_image")
                return Reply::json({{"success", true}, {"url", "https://media.test/c.png"}});
            if (action == "save" && ++saves == failSaveAt)
                return Reply::json({{"success", false}, {"message", "save_failed"}});
            return Reply::json({{"success", true}});
        });
        waitForTask(session->loginAsAdmin(QStringLiteral("ACME0001"), QStringLiteral("pw")));
    }

    QRCreatorScreen* openCreator()
    {
        QVariantMap arguments;
        arguments.insert(QStringLiteral("mode"), QStringLiteral("smart"));
        arguments.insert(QStringLiteral("session"), QVariant::fromValue<QObject*>(session));
        nav->pushRoute(PageRoutes::creator, arguments);
        creator = qobject_cast<QRCreatorScreen*>(nav->top());
        return creator;
    }

    // The creator at its settings step with a text payload, private codes, `count` of
    // them with 100 scans each.
    CreatorSettingsStep* readyToCreate(const QString& count)
    {
        if (!openCreator())
            return nullptr;
        creator->setState([](QRCreatorState& s) {
            s.dataType = QStringLiteral("text");
            s.qrData = QStringLiteral("hello");
            s.dataMap = QRDataMap{{QStringLiteral("text"), QStringLiteral("hello")}};
            s.step = 3;
        });
        if (!QTest::qWaitFor([&] { return creator->settingsStep() != nullptr; }, kEventWaitMs))
            return nullptr;
        CreatorSettingsStep* step = creator->settingsStep();
        step->tapVisibility(CreatorSettingsValues::kPrivateOrg);
        type(creator->settingsStep()->batchField(), count);
        type(creator->settingsStep()->totalScansField(), QStringLiteral("100"));
        return creator->settingsStep();
    }

    static void type(CreatorTextField* field, const QString& text)
    {
        ASSERT_TRUE(field);
        field->lineEdit()->selectAll();
        QTest::keyClicks(field->lineEdit(), text);
    }

    void seeWhatRuns()
    {
        CreatorSettingsStep* step = creator ? creator->settingsStep() : nullptr;
        if (!step)
            return;
        seen.fieldsEnabled = step->batchField()->isEnabled() || step->totalScansField()->isEnabled()
            || step->perDeviceField()->isEnabled();
        if (auto* text = step->findChild<QLabel*>(QStringLiteral("batchProgressText")))
            seen.progress = text->text();
    }

    // The toast the click raises (empty when none came).
    static QString toastAfter(QAbstractButton* button)
    {
        const ToastWatch toasts;
        QTest::mouseClick(button, Qt::LeftButton);
        (void)QTest::qWaitFor([&] { return toasts.raised(); }, kEventWaitMs);
        return toasts.message();
    }

    QPointer<QRCreatorScreen> creator;
    int nextCodes = 0;
    int saves = 0;
    int failSaveAt = 0;
    bool refuseNextCodes = false;
    std::function<void()> onSecondNextCode;
    Seen seen;
};

TEST_F(CreatorOrgBatch, AsksForTheWalletWithoutATokenAndStartsWithNoVisibility)
{
    ASSERT_TRUE(session->isAdminSession());
    server.clearRequests();
    ASSERT_TRUE(openCreator());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.requestsTo(kWallet).isEmpty(); }, kEventWaitMs));
    EXPECT_EQ(server.requestsTo(kWallet).first().json(),
              (ordered_json{{"action", "get_balance"}, {"org_code", "ACME0001"}, {"device_code", "dev-gui-000111"}}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return creator->state().settings.qrBalance == 40; }, kEventWaitMs));
    EXPECT_EQ(creator->state().settings.scanBalance, 1000);
    EXPECT_EQ(creator->state().settings.visibility, std::nullopt);
}

TEST_F(CreatorOrgBatch, ABatchEndsOnTheDoneStepWithEveryCodeAndEachRowReportsItsDownload)
{
    CreatorSettingsStep* step = readyToCreate(QStringLiteral("3"));
    ASSERT_TRUE(step);
    QTest::mouseClick(step->createButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return creator->state().step == 4; }, 60000));

    // While it ran: the numbers locked, the progress counted against 3.
    EXPECT_FALSE(seen.fieldsEnabled);
    EXPECT_EQ(seen.progress, QStringLiteral("1 / 3"));
    EXPECT_EQ(creator->state().batchCodes,
              (QStringList{QStringLiteral("00001"), QStringLiteral("00002"), QStringLiteral("00003")}));
    EXPECT_FALSE(creator->state().settings.isBatchRunning);
    CreatorDoneStep* done = creator->doneStep();
    ASSERT_TRUE(done);
    EXPECT_EQ(done->findChild<QLabel*>(QStringLiteral("doneTitle"))->text(),
              QStringLiteral("3 ") + loc("smartCodeCreatedCount"));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(done->findChild<QWidget*>(QStringLiteral("resultRow_%1").arg(i))
                      ->findChild<QLabel*>(QStringLiteral("resultCode"))
                      ->text(),
                  creator->state().batchCodes[i]);
    EXPECT_EQ(CustomSnackBar::currentToast(), nullptr);

    QWidget* second = done->findChild<QWidget*>(QStringLiteral("resultRow_1"));
    QDir().mkpath(AppPaths::downloadsDir());
    EXPECT_EQ(toastAfter(second->findChild<QToolButton*>(QStringLiteral("rowDownload"))), loc("imageSaved"));
    const QStringList files = QDir(AppPaths::downloadsDir()).entryList({QStringLiteral("*.png")}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    QFile saved(AppPaths::downloadsDir() + QLatin1Char('/') + files[0]);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), creator->state().batchImages[1]);

    // Downloads and Documents are plain files: nothing can be written under them.
    QDir(AppPaths::downloadsDir()).removeRecursively();
    QFile(AppPaths::downloadsDir()).open(QIODevice::WriteOnly);
    QDir(AppPaths::userDocumentsDir()).removeRecursively();
    QFile(AppPaths::userDocumentsDir()).open(QIODevice::WriteOnly);
    EXPECT_EQ(toastAfter(second->findChild<QToolButton*>(QStringLiteral("rowDownload"))), loc("errorSavingQRImage"));
}

// The batch is paid from the wallet: after "Create Another" the settings show
// what the wallet holds after it, not the balance read when the creator opened;
// the code list and the wallet load afresh when they open next.
TEST_F(CreatorOrgBatch, CreateAnotherShowsTheBalanceLeftAfterTheBatch)
{
    server.route(kWallet, Reply::json({{"success", true}, {"wallet", {{"qr_balance", 21}, {"scan_balance", 110}}}}));
    CreatorSettingsStep* step = readyToCreate(QStringLiteral("5"));
    ASSERT_TRUE(step);
    ASSERT_TRUE(QTest::qWaitFor([&] { return creator->state().settings.qrBalance == 21; }, kEventWaitMs));
    // What the backend holds once the five codes of five scans each are paid.
    server.route(kWallet, Reply::json({{"success", true}, {"wallet", {{"qr_balance", 16}, {"scan_balance", 85}}}}));
    type(step->totalScansField(), QStringLiteral("5"));
    // The code list and the wallet seen before the batch are no longer theirs to show after it.
    ProCache::put(QStringLiteral("org_codes"), QList<OrgCodeModel>{});
    ProCache::put(QStringLiteral("wallet"), WalletModel{});
    QTest::mouseClick(step->createButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return creator->state().step == 4; }, 60000));
    ASSERT_EQ(creator->state().batchCodes.size(), 5);
    EXPECT_FALSE(ProCache::get<QList<OrgCodeModel>>(QStringLiteral("org_codes")));
    EXPECT_FALSE(ProCache::get<WalletModel>(QStringLiteral("wallet")));

    CreatorDoneStep* done = creator->doneStep();
    ASSERT_TRUE(done);
    QTest::mouseClick(done->findChild<QPushButton*>(QStringLiteral("createAnother")), Qt::LeftButton);
    ASSERT_EQ(creator->state().step, 0);
    creator->setState([](QRCreatorState& s) {
        s.dataType = QStringLiteral("text");
        s.qrData = QStringLiteral("again");
        s.dataMap = QRDataMap{{QStringLiteral("text"), QStringLiteral("again")}};
        s.step = 3;
    });
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            CreatorSettingsStep* again = creator->settingsStep();
            auto* qr = again ? again->findChild<QLabel*>(QStringLiteral("qrBalance")) : nullptr;
            auto* scans = again ? again->findChild<QLabel*>(QStringLiteral("scanBalance")) : nullptr;
            return qr && scans && qr->text() == QStringLiteral("16") && scans->text() == QStringLiteral("85");
        },
        kEventWaitMs));
    ProCache::clear();
}

// A template saved in the no-background mode comes back merged with a clear
// placeholder as its picture: its codes are the code itself, as a code created
// on this device is.
TEST_F(CreatorOrgBatch, ADesignWithoutABackgroundMakesCodesThatFillTheirPicture)
{
    CreatorSettingsStep* step = readyToCreate(QStringLiteral("1"));
    ASSERT_TRUE(step);
    QImage clear(400, 400, QImage::Format_ARGB32_Premultiplied);
    clear.fill(Qt::transparent);
    const QByteArray placeholder = ImageCodec::encodePng(std::move(clear));
    creator->setState([&](QRCreatorState& s) {
        s.isMerged = true;
        s.bgBytes = placeholder;
        s.positionBgBytes = placeholder;
    });
    QTest::mouseClick(step->createButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return creator->state().step == 4; }, 60000));
    ASSERT_EQ(creator->state().batchImages.size(), 1);
    const QImage stored = ImageCodec::decode(creator->state().batchImages[0]);
    const std::optional<QRectF> code = QRDecoderCore::locateSync(stored);
    ASSERT_TRUE(code);
    EXPECT_GT(code->width(), 0.6 * stored.width()) << stored.width() << " px wide, the code " << code->width();
}

TEST_F(CreatorOrgBatch, APartialBatchListsWhatWasMadeAndAnEmptyOneStaysOnTheSettings)
{
    failSaveAt = 3;
    CreatorSettingsStep* step = readyToCreate(QStringLiteral("5"));
    ASSERT_TRUE(step);
    QTest::mouseClick(step->createButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return creator->state().step == 4; }, 60000));
    EXPECT_EQ(creator->state().batchCodes, (QStringList{QStringLiteral("00001"), QStringLiteral("00002")}));
    EXPECT_EQ(CustomSnackBar::currentToastMessage(),
              QStringLiteral("2 ") + loc("smartCodeCreatedCount") + QStringLiteral(" — save_failed"));

    // Back to the start; this time the wallet is empty from the first code on.
    refuseNextCodes = true;
    creator->setState([](QRCreatorState& s) {
        s.step = 3;
        s.settings.visibility = CreatorSettingsValues::kPrivateOrg;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return creator->settingsStep() != nullptr; }, kEventWaitMs));
    step = creator->settingsStep();
    const ToastWatch toasts;
    QTest::mouseClick(step->createButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return toasts.raised(); }, 60000));
    EXPECT_EQ(toasts.message(), loc("walletInsufficientQr"));
    EXPECT_EQ(creator->state().step, 3);
    EXPECT_FALSE(creator->state().settings.isCreating);
    ASSERT_TRUE(creator->settingsStep());
    EXPECT_TRUE(creator->settingsStep()->batchField()->isEnabled());
}

// A design that does not read back fails every code of the batch alike: the creator's
// unreadable-code dialog asks at the first code and decides for the rest.
TEST_F(CreatorOrgBatch, AnUnreadableDesignAsksOnceForTheWholeBatch)
{
    for (const bool proceed : {false, true}) {
        SCOPED_TRACE(proceed ? "continue anyway" : "back to edit");
        nextCodes = 0;
        saves = 0;
        CreatorSettingsStep* step = readyToCreate(QStringLiteral("3"));
        ASSERT_TRUE(step);
        creator->setState([](QRCreatorState& s) { s.style.colors.dark = 0xFFFFFFFF; });
        QTest::mouseClick(step->createButton(), Qt::LeftButton);
        QWidget* dialog = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                for (QWidget* w : window->findChildren<QWidget*>(QStringLiteral("unscannableCodeDialog")))
                    if (w->isVisible())
                        dialog = w;
                return dialog != nullptr;
            },
            60000));
        EXPECT_EQ(nextCodes, 1) << "asked at the first code, before any other is issued";
        QTest::mouseClick(dialog->findChild<QPushButton*>(proceed ? QStringLiteral("qrUnscannableProceed")
                                                                  : QStringLiteral("qrUnscannableEdit")),
                          Qt::LeftButton);
        if (proceed) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return creator->state().step == 4; }, 60000));
            EXPECT_EQ(creator->state().batchCodes.size(), 3);
            EXPECT_EQ(saves, 3);
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !creator->state().settings.isCreating; }, 60000));
            EXPECT_EQ(creator->state().step, 3);
            EXPECT_EQ(nextCodes, 1);
            EXPECT_EQ(saves, 0);
            EXPECT_EQ(CustomSnackBar::currentToast(), nullptr);
        }
        // Asked once only.
        int shown = 0;
        for (QWidget* w : window->findChildren<QWidget*>(QStringLiteral("unscannableCodeDialog")))
            shown += w->isVisible() ? 1 : 0;
        EXPECT_EQ(shown, 0);
        nav->popToRoot();
        ASSERT_TRUE(QTest::qWaitFor([&] { return creator.isNull(); }, kEventWaitMs));
    }
}

TEST_F(CreatorOrgBatch, AClosedCreatorLetsTheCodeInProgressFinishAndSendsNothingMore)
{
    CreatorSettingsStep* step = readyToCreate(QStringLiteral("5"));
    ASSERT_TRUE(step);
    onSecondNextCode = [this] {
        QMetaObject::invokeMethod(
            nav, [this] { nav->popToRoot(); }, Qt::QueuedConnection);
    };
    QTest::mouseClick(step->createButton(), Qt::LeftButton);
    // The second code is uploaded and saved after the creator closed ...
    ASSERT_TRUE(QTest::qWaitFor([&] { return saves == 2; }, 60000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return creator.isNull(); }, kEventWaitMs));
    // ... and no third code is asked for (a pause and a request would take far less).
    EXPECT_FALSE(QTest::qWaitFor([&] { return nextCodes > 2; }, 2000));
    EXPECT_EQ(nextCodes, 2);
}

} // namespace

} // namespace lumora_test_gui_orgbatch_creator_org_batch_test
