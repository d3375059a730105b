// The request-code scanner offscreen against a scripted console backend:
// request codes drawn by the program's own encoder are dropped, picked or
// handed over as screen-scan results; the page redeems the token, shows the
// request's card, reports each failure with its own text, hands a balance
// request back to the page below it, and takes one input at a time.
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <gtest/gtest.h>

#include "support/png_bytes.h"
#include "ui/code_text.h"
#include "core/app_localizations.h"
#include "gui/orgsession/org_screen_test.h"
#include "platform/platform_image_picker.h"
#include "screens/console/qr_request_balance_action.h"
#include "screens/console/qr_request_scanner_screen.h"
#include "support/bad_pictures.h"
#include "support/qt_printers.h"
#include "support/ui_window.h"
#include "support/wait_for_task.h"
#include "support/wait_until.h"
#include "widgets/common/qr_request_share_service.h"
#include "widgets/reader/desktop_image_drop_zone.h"
#include "widgets/reader/picker_area.h"
#include "widgets/reader/screen_scan_launcher.h"

namespace lumora_test_gui_console_consolepages_scanner_test {

namespace {

using Reply = TestHttpServer::Reply;
using Request = TestHttpServer::Request;

// Request codes side by side on one white picture, as PNG bytes.
QByteArray consolePagesCodesPng(const QStringList& tokens)
{
    // Each token is drawn by the program's own encoder, and the coroutine is awaited on the spot,
    // so the sheet holds exactly the pictures the console would share.
    QList<QImage> codes;
    for (const QString& token : tokens) {
        QImage code;
        code.loadFromData(waitForTask(QrRequestShareService::_buildQr(token)));
        codes << code;
    }
    // Every code takes its width plus a 40 px gap. With two 200×200 codes, width comes to 480 and
    // height to 200.
    int width = 0, height = 0;
    for (const QImage& c : codes) {
        width += c.width() + 40;
        height = qMax(height, c.height());
    }
    // There is an extra 40 px on the right and 80 px of height. The two 200×200 codes give a
    // 520×280 sheet, with a 40 px white margin on every side.
    QImage sheet(width + 40, height + 80, QImage::Format_RGB32);
    // A new QImage's pixels are uninitialised, so the fill gives every code a white quiet zone
    // that a reader needs to find it.
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    // Codes sit left to right at y = 40. In the 200 px example the first starts at x = 40 and the
    // second at x = 280.
    int x = 40;
    for (const QImage& c : codes) {
        p.drawImage(x, 40, c);
        x += c.width() + 40;
    }
    // The painter is ended so the image is no longer being painted when it is encoded.
    p.end();
    return pngBytes(sheet);
}

// Each test pushes a fresh scanner page onto the session's navigator. The scripted backend records
// every token it is asked to redeem and answers with redeemReply. Setting hold makes it keep that
// reply back until released.
class ConsolePagesScanner : public OrgScreenTest {
protected:
    void SetUp() override
    {
        OrgScreenTest::SetUp();
        // The English table is chosen so that loc() keys match the text the page shows.
        AppLocalizations::selectTable(QStringLiteral("en"));
        // The screen-scan launcher keeps state between tests, so it is reset here and again in
        // TearDown.
        ScreenScanLauncher::resetForTesting();
        server.setHandler([this](const Request& r) -> std::optional<Reply> {
            // Only the developer-wallet endpoint is scripted; the handler declines every other
            // path.
            if (!r.path.endsWith(QStringLiteral("/developer_wallet")))
                return std::nullopt;
            const ordered_json body = r.json();
            // Any action other than a redeem gets a failure reply, so a stray call cannot pass as
            // a redeem.
            if (body.value("action", "") != "redeem_qr_request")
                return Reply::json({{"success", false}, {"message", "unknown"}});
            // Tokens are recorded in arrival order, before the reply is chosen. Failed redeems are
            // therefore counted too.
            tokens << QString::fromStdString(body.value("token", ""));
            Reply reply = redeemReply;
            // A non-empty hold keeps the reply under that name until server.release() is called
            // with it.
            if (!hold.isEmpty())
                reply = reply.held(hold);
            return reply;
        });
    }
    void TearDown() override
    {
        // The chooser that the recovery test installs would otherwise stay in place for later
        // tests.
        PlatformImagePicker::setFileChooser(nullptr);
        ScreenScanLauncher::resetForTesting();
        OrgScreenTest::TearDown();
    }

    // This is a successful balance_request reply with fixed account and device fields; only the
    // payload varies.
    static Reply balanceReply(ordered_json payload)
    {
        return Reply::json({{"success", true},
                            {"type", "balance_request"},
                            {"account_code", "ACME0001"},
                            {"account_name", "Acme"},
                            {"device_code", "acme-device-1"},
                            {"payload", std::move(payload)},
                            {"lang", "en"},
                            {"created_at", "2026-03-02T10:00:00Z"}});
    }

    // Pushes the page and keeps the result it closes with.
    QrRequestScannerScreen* open()
    {
        // The page is built for a fixed operator account, device and session token.
        auto* page = new QrRequestScannerScreen(QStringLiteral("OPS00001"), QStringLiteral("ops-device"),
                                                QStringLiteral("ops-token"));
        // A new Pending is made for each open(). closed then holds what this page closes with: a
        // QrRequestBalanceAction, or an invalid QVariant when nothing is handed back.
        closed = std::make_shared<Pending<QVariant>>();
        keepResult(nav->push(page), closed);
        return page;
    }
    QString writePng(const QString& name, const QByteArray& bytes)
    {
        const QString path = QDir(data.root()).filePath(name);
        QFile f(path);
        // EXPECT rather than ASSERT, so the path is still returned when the file cannot be opened.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // Drops a file without waiting for what the page does with it.
    void drop(QrRequestScannerScreen* page, const QString& path)
    {
        // The task that handleDrop returns is discarded. The caller then waits on the page's own
        // state, which lets a test act while the page is still busy.
        page->dropZone()->handleDrop({QUrl::fromLocalFile(path)});
    }
    // Drops a file and waits until the page has taken or refused it.
    void dropAndWait(QrRequestScannerScreen* page, const QString& path)
    {
        // This waits only for the drop zone's task. A toast raised after the task ends may still
        // be pending.
        waitForTask(page->dropZone()->handleDrop({QUrl::fromLocalFile(path)}));
    }
    static QStringList tileValues(QWidget* page)
    {
        QStringList out;
        // With no result card there are no tiles, and the empty list makes tile comparisons fail.
        QWidget* card = page->findChild<QWidget*>(QStringLiteral("requestResultCard"));
        if (!card)
            return out;
        // Tiles come in findChildren order, so the expected lists in the tests also check the
        // order the card builds them in.
        for (QWidget* tile : card->findChildren<QWidget*>())
            if (tile->objectName().startsWith(QLatin1String("field_")))
                out << tile->objectName().mid(6) + QLatin1Char('=')
                        + tile->findChild<QLabel*>(QStringLiteral("value"))->text();
        return out;
    }
    QWidget* overlay(const char* name) const
    {
        const QList<QWidget*> found = overlaysNamed(QString::fromLatin1(name));
        // This returns nullptr when no such overlay is open, so it can be used directly as a wait
        // condition.
        return found.isEmpty() ? nullptr : found.first();
    }
    void goOffline()
    {
        // Binding an ephemeral localhost port and closing it again yields a port that has no
        // listener.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        probe.close();
        BackendConfig config = BackendConfig::current();
        config.baseUrl = QStringLiteral("http://127.0.0.1:%1").arg(port);
        // Every later request is refused by the closed port. The offline case must come last,
        // because nothing points the config back at the scripted server.
        BackendConfig::setCurrent(config);
    }

    // This is the default balance reply. scan_amount is a string here while qr_amount is a number,
    // and the first test expects both to arrive as integers.
    Reply redeemReply = balanceReply(
        {{"qr_amount", 5}, {"scan_amount", "20"}, {"member_name", "Mia"}, {"role", "admin"}, {"note", "for the fair"}});
    QString hold;
    QStringList tokens;
    std::shared_ptr<Pending<QVariant>> closed;
};

TEST_F(ConsolePagesScanner, DroppedBalanceRequestShowsItsCardAndHandsTheActionBack)
{
    QrRequestScannerScreen* page = open();
    drop(page, writePng(QStringLiteral("request.png"), consolePagesCodesPng({QStringLiteral("REQ-TOKEN-0005")})));
    // The drop was not awaited, so the test waits for the redeem round trip to produce a result.
    LUMORA_WAIT_UNTIL(page->result().has_value());
    EXPECT_EQ(tokens, QStringList{"REQ-TOKEN-0005"});
    EXPECT_FALSE(page->isBusy());
    // A dropped picture stays on the page next to its result.
    EXPECT_TRUE(page->pickedImage().has_value());
    EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("resultTitle"))->text(), loc("qrRequestTypeBalance"));
    EXPECT_EQ(tileValues(page),
              (QStringList{"accountCode=ACME0001", "accountName=Acme", "qrRequestedAmount=5", "scanRequestedAmount=20",
                           "memberName=Mia", "deviceCode=acme-device-1", "role=admin", "notes=for the fair"}));
    // The codes, read and typed again, in the code face; names and words in the text face.
    for (const auto& [field, codeFace] : {std::pair{"accountCode", true}, std::pair{"deviceCode", true},
                                          std::pair{"accountName", false}, std::pair{"memberName", false}}) {
        QWidget* tile = page->findChild<QWidget*>(QStringLiteral("field_") + QLatin1String(field));
        ASSERT_TRUE(tile) << field;
        // Codes that are read out and typed again use the code face; names use the text face.
        EXPECT_EQ(CodeText::isApplied(tile->findChild<QLabel*>(QStringLiteral("value"))), codeFace) << field;
    }
    // A balance card offers no copy-all button; only the recovery card has one.
    EXPECT_FALSE(page->findChild<QPushButton*>(QStringLiteral("copyAllMainButton")));

    // The QPointer turns null once the page is deleted after popping.
    QPointer<QrRequestScannerScreen> watched(page);
    page->findChild<QPushButton*>(QStringLiteral("addBalanceButton"))->click();
    LUMORA_WAIT_UNTIL(closed->value.has_value());
    EXPECT_FALSE(watched);
    // The type is checked first, because value<>() on a mismatched QVariant would silently yield a
    // default action.
    ASSERT_EQ(closed->value->userType(), qMetaTypeId<QrRequestBalanceAction>());
    const QrRequestBalanceAction action = closed->value->value<QrRequestBalanceAction>();
    // 5 and "20" become integers. member_name and note are joined as "Mia — for the fair".
    EXPECT_EQ(action,
              (QrRequestBalanceAction{QStringLiteral("ACME0001"), 5, 20, QStringLiteral("Mia — for the fair")}));
}

TEST_F(ConsolePagesScanner, RecoveryRequestShowsFourTilesAndCopiesInsteadOfAdding)
{
    // A recovery reply carries an email instead of amounts, and no lang or created_at.
    redeemReply = Reply::json({{"success", true},
                               {"type", "password_recovery"},
                               {"account_code", "ACME0001"},
                               {"account_name", "Acme"},
                               {"device_code", "acme-device-1"},
                               {"payload", {{"email", "owner@acme.io"}, {"role", "admin"}}}});
    // Picked from the file dialog this time.
    const QString path =
        writePng(QStringLiteral("recovery.png"), consolePagesCodesPng({QStringLiteral("  REC-TOKEN-1  ")}));
    // The chooser coroutine returns the file at once, so clicking the picker area takes it without
    // a dialog.
    PlatformImagePicker::setFileChooser([path](QWidget*) -> QCoro::Task<std::optional<QString>> { co_return path; });
    QrRequestScannerScreen* page = open();
    QTest::mouseClick(page->pickerArea(), Qt::LeftButton);
    LUMORA_WAIT_UNTIL(page->result().has_value());
    // The code encodes "  REC-TOKEN-1  " with its spaces; the page trims them before redeeming.
    EXPECT_EQ(tokens, QStringList{"REC-TOKEN-1"}); // the token is sent trimmed
    EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("resultTitle"))->text(), loc("qrRequestTypeRecovery"));
    // The reply's device code is left off the recovery card, which shows only four tiles.
    EXPECT_EQ(tileValues(page),
              (QStringList{"accountCode=ACME0001", "accountName=Acme", "accountEmail=owner@acme.io", "role=admin"}));
    EXPECT_FALSE(page->findChild<QPushButton*>(QStringLiteral("addBalanceButton")));
    page->findChild<QPushButton*>(QStringLiteral("copyAllMainButton"))->click();
    // Copy-all writes one "label: value" line per tile, joined by newlines, with no trailing
    // newline.
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              loc("accountCode") + ": ACME0001\n" + loc("accountName") + ": Acme\n" + loc("accountEmail")
                  + ": owner@acme.io\n" + loc("role") + ": admin");
    LUMORA_WAIT_EQ(CustomSnackBar::currentToastMessage(), loc("copied"));
    // A single field's copy button copies the bare value, without its label.
    page->findChild<QWidget*>(QStringLiteral("field_accountName"))
        ->findChild<QToolButton*>(QStringLiteral("copyFieldButton"))
        ->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Acme"));

    // The card's close button goes back to the empty page.
    page->findChild<QToolButton*>(QStringLiteral("scanAgainButton"))->click();
    // Closing the card clears both the result and the picked image.
    EXPECT_FALSE(page->result().has_value());
    EXPECT_FALSE(page->pickedImage().has_value());
    EXPECT_TRUE(page->findChild<QWidget*>(QStringLiteral("resultPanel"))->isHidden());
}

TEST_F(ConsolePagesScanner, EachRedeemFailureShowsItsOwnTextAndKeepsTheImage)
{
    struct Case {
        const char* name;
        // An empty reply stands for a backend that cannot be reached.
        std::optional<Reply> reply; // none: the backend cannot be reached
        const char* key;
    };
    const Case cases[] = {
        {"used", Reply::json({{"success", false}, {"message", "already_redeemed"}}), "qrRequestAlreadyUsed"},
        {"expired", Reply::json({{"success", false}, {"message", "expired"}}, 410), "qrRequestExpired"},
        {"unknown", Reply::json({{"success", false}, {"message", "not_found"}}), "qrRequestNotFound"},
        {"garbled", Reply::text("<html>bad gateway</html>", "text/html", 502), "networkError"},
        {"offline", std::nullopt, "noInternetConnection"},
    };
    // One picture is reused for every case, which works only because a failure leaves the page
    // idle.
    const QString path = writePng(QStringLiteral("code.png"), consolePagesCodesPng({QStringLiteral("REQ-1")}));
    QrRequestScannerScreen* page = open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case's toast is dismissed so it cannot satisfy this case's check.
        CustomSnackBar::dismissCurrent();
        if (c.reply)
            redeemReply = *c.reply;
        else
            goOffline();
        // The spy is made fresh for each case, so a count of 1 means this drop has settled.
        QSignalSpy settled(page, &QrRequestScannerScreen::settled);
        drop(page, path);
        LUMORA_WAIT_EQ(settled.count(), 1);
        EXPECT_EQ(CustomSnackBar::currentToastMessage(), loc(c.key));
        EXPECT_FALSE(page->result().has_value());
        // After a failure the picture stays, so the user can retry without picking it again.
        EXPECT_TRUE(page->pickedImage().has_value());
        EXPECT_FALSE(page->isBusy());
    }
}

TEST_F(ConsolePagesScanner, TwoCodesOpenThePickerAndOnlyTheChosenOneIsRedeemed)
{
    QrRequestScannerScreen* page = open();
    drop(page,
         writePng(QStringLiteral("two.png"),
                  consolePagesCodesPng({QStringLiteral("REQ-LEFT-01"), QStringLiteral("REQ-RIGHT-02")})));
    // A picture with two codes opens a chooser sheet instead of redeeming either code.
    LUMORA_WAIT_UNTIL(overlay("MultiQrSheet"));
    QWidget* chosen = nullptr;
    // Each choice card exposes its decoded text as the codeText property.
    for (QWidget* card : overlay("MultiQrSheet")->findChildren<QWidget*>(QStringLiteral("qrChoiceCard")))
        if (card->property("codeText").toString() == QLatin1String("REQ-RIGHT-02"))
            chosen = card;
    ASSERT_TRUE(chosen);
    // The chosen card is clicked only once it is actually shown.
    LUMORA_WAIT_UNTIL(chosen->isVisible());
    QTest::mouseClick(chosen, Qt::LeftButton, {}, chosen->rect().center());
    LUMORA_WAIT_UNTIL(page->result().has_value());
    EXPECT_EQ(tokens, QStringList{"REQ-RIGHT-02"});

    // A dismissed choice ends like an image without a code.
    drop(page,
         writePng(QStringLiteral("two-again.png"),
                  consolePagesCodesPng({QStringLiteral("REQ-LEFT-01"), QStringLiteral("REQ-RIGHT-02")})));
    LUMORA_WAIT_UNTIL(overlay("MultiQrSheet"));
    overlay("MultiQrSheet")->findChild<QPushButton*>(QStringLiteral("multiQrCancel"))->click();
    // Cancelling the choice gives the same toast as a picture with no code at all.
    LUMORA_WAIT_EQ(CustomSnackBar::currentToastMessage(), loc("qrReaderNoQRFound"));
    EXPECT_FALSE(page->isBusy());
    // Only the earlier chosen code was ever sent.
    EXPECT_EQ(tokens.size(), 1);
}

// Each kind of bad picture says which it is, and nothing is redeemed.
TEST_F(ConsolePagesScanner, EachKindOfBadPictureGivesItsOwnMessage)
{
    QrRequestScannerScreen* page = open();
    // Every bad picture comes with the kind it is and the toast it should produce.
    for (const BadPicture& bad : writeBadPictures(data.root() + QStringLiteral("/bad"))) {
        SCOPED_TRACE(bad.kind);
        CustomSnackBar::dismissCurrent();
        dropAndWait(page, bad.path);
        // The toast can appear after the drop task ends, so the test also waits for the page to go
        // idle with a message shown.
        LUMORA_WAIT_UNTIL(!page->isBusy() && !CustomSnackBar::currentToastMessage().isEmpty());
        EXPECT_EQ(CustomSnackBar::currentToastMessage(), bad.message);
    }
    // None of the bad pictures got as far as a redeem.
    EXPECT_TRUE(tokens.isEmpty());
}

TEST_F(ConsolePagesScanner, ABusyPageTakesNoOtherInputAndAClosedPageNoScreenScan)
{
    // The redeem reply is held, keeping the page busy until it is released below.
    hold = QStringLiteral("redeem");
    QrRequestScannerScreen* page = open();
    const QString path = writePng(QStringLiteral("busy.png"), consolePagesCodesPng({QStringLiteral("REQ-BUSY-1")}));
    drop(page, path);
    // The request is known to have reached the server, so the page is mid-redeem for the checks
    // that follow.
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_TRUE(page->isBusy());
    EXPECT_FALSE(page->screenScanButton()->isEnabled());
    EXPECT_TRUE(page->pickerArea()->isProcessing());
    EXPECT_FALSE(page->findChild<QWidget*>(QStringLiteral("processingView"))->isHidden());
    // A screen-scan result and a second drop while busy are dropped.
    EXPECT_TRUE(ScreenScanLauncher::deliver(QStringLiteral("qr_request"), QStringLiteral("REQ-OTHER"), std::nullopt,
                                            std::nullopt));
    // While busy, both the screen-scan result and this second drop are accepted by their senders
    // but ignored by the page.
    dropAndWait(page, path);
    // The spy is made after the ignored inputs, so its first signal belongs to the held redeem.
    QSignalSpy settled(page, &QrRequestScannerScreen::settled);
    // hold is cleared before release, so later redeems are answered at once.
    hold.clear();
    server.release(QStringLiteral("redeem"));
    LUMORA_WAIT_EQ(settled.count(), 1);
    // Only the first token was sent; the ignored inputs caused no request.
    EXPECT_EQ(tokens, QStringList{"REQ-BUSY-1"});

    // Idle again, a screen-scan result is redeemed (its unreadable image left out).
    EXPECT_TRUE(ScreenScanLauncher::deliver(QStringLiteral("qr_request"), QStringLiteral("REQ-SCREEN-2"), std::nullopt,
                                            QStringLiteral("/no/such/capture.png")));
    // The same spy now counts a second settle.
    LUMORA_WAIT_EQ(settled.count(), 2);
    EXPECT_EQ(tokens, (QStringList{"REQ-BUSY-1", "REQ-SCREEN-2"}));
    EXPECT_TRUE(page->result().has_value());
    // The capture path cannot be read, so the token is redeemed with no picture kept.
    EXPECT_FALSE(page->pickedImage().has_value());

    // A screen-scan result with several codes whose choice is dismissed does nothing.
    EXPECT_TRUE(ScreenScanLauncher::deliver(QStringLiteral("qr_request"), QStringLiteral("A"),
                                            QStringList{QStringLiteral("A"), QStringLiteral("B")}, std::nullopt));
    LUMORA_WAIT_UNTIL(overlay("MultiQrSheet"));
    // The page stays idle while the user chooses.
    EXPECT_FALSE(page->isBusy());
    overlay("MultiQrSheet")->findChild<QPushButton*>(QStringLiteral("multiQrCancel"))->click();
    LUMORA_WAIT_UNTIL(!overlay("MultiQrSheet"));
    // Dismissing the choice sent nothing and kept the previous result.
    EXPECT_EQ(tokens.size(), 2);
    EXPECT_TRUE(page->result().has_value());

    // Closed by its back button: no result, and the target is gone.
    QPointer<QrRequestScannerScreen> watched(page);
    page->findChild<QToolButton*>(QStringLiteral("backButton"))->click();
    LUMORA_WAIT_UNTIL(closed->value.has_value());
    // Leaving by the back button closes with an invalid QVariant, meaning no action.
    EXPECT_FALSE(closed->value->isValid());
    // Once the page is deleted, the launcher has no target and reports a late result as
    // undelivered.
    LUMORA_WAIT_UNTIL(!watched);
    EXPECT_FALSE(ScreenScanLauncher::deliver(QStringLiteral("qr_request"), QStringLiteral("REQ-LATE"), std::nullopt,
                                             std::nullopt));
}

} // namespace

} // namespace lumora_test_gui_console_consolepages_scanner_test
