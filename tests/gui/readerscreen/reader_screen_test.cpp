/*
 * Drives the QR reader screen through its user paths inside a test host window: picking or
 * dropping an image, opening a shared file, choosing among several codes, quick mode, screen
 * capture, pinning, sync offers, and routing screen-scan results through ScreenScanLauncher. Each
 * test opens a reader with open(), feeds it an image through an overridden file chooser or a
 * direct call, then polls with waitUntil while the asynchronous reading and history recording
 * finish. The shared stores, snack bar, picker and launcher are reset in ReaderTest's SetUp and
 * TearDown, so one test's records never reach the next. ScreenScanDeliveryTest also resets
 * LaunchChannel and may own a MyApp, which is destroyed before that reset.
 */
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "app/my_app.h"
#include "core/app_localizations.h"
#include "core/preferences.h"
#include "platform/launch_channel.h"
#include "platform/platform_image_picker.h"
#include "reader_test_support.h"
#include "screens/reader/qr_reader_screen.h"
#include "services/stores/local_qr_service.h"
#include "services/stores/qr_history_service.h"
#include "services/templates/template_sync_service.h"
#include "support/scoped_override.h"
#include "support/test_http_server.h"
#include "support/toast_watch.h"
#include "support/wait_for_task.h"
#include "widgets/common/custom_snack_bar.h"
#include "widgets/reader/desktop_image_drop_zone.h"
#include "widgets/reader/desktop_region_select_screen.h"
#include "widgets/reader/desktop_screen_capture.h"
#include "widgets/reader/picker_area.h"
#include "widgets/reader/qr_result_card.h"
#include "widgets/reader/scan_count_row.h"
#include "widgets/reader/screen_scan_launcher.h"

namespace lumora_test_gui_readerscreen_reader_screen_test {

namespace {

// The host member is built with the fixture before SetUp and destroyed after TearDown, so its
// window, navigator and overlays last for the whole test body.
class ReaderScreenTest : public ReaderTest {
protected:
    // The reader on top of a plain home page (or as the home page itself).
    QRReaderScreen* open(QRReaderScreenOptions options = {}, bool overHome = true)
    {
        // With a home page below it, the reader is not the bottom page; the quick mode tests
        // depend on this difference, since closing the reader leaves depth 1 only when a home page
        // exists.
        if (overHome)
            host.navigator()->pushAndForget(new QWidget());
        auto* reader = new QRReaderScreen(std::move(options));
        host.navigator()->pushAndForget(reader);
        // Lets the pushes and the first layout run before the test clicks or reads widgets.
        settle();
        return reader;
    }

    // The picker hands over this file next.
    void pickFile(const QString& name, const QByteArray& bytes)
    {
        // The file is written under the test documents folder; its full path is what the chooser
        // hands back.
        const QString path = data.writeDocument(QStringLiteral("pictures/") + name, bytes);
        // The chooser returns the same path on every call, so a second click reads the same file
        // again; the count-of-two step relies on this.
        PlatformImagePicker::setFileChooser(
            [path](QWidget*) -> QCoro::Task<std::optional<QString>> { co_return path; });
    }

    // Blocks on the history coroutine and returns the number of scans stored under that exact
    // text.
    static int historyCount(const QString& raw) { return waitForTask(QRHistoryService::instance().getScanCount(raw)); }

    // Empty when no snack bar is showing, which several tests use as "no message raised".
    static QString toast() { return CustomSnackBar::currentToastMessage(); }
    static QString tr(const char* key) { return AppLocalizations::translate(QString::fromLatin1(key)); }

    // The reader's count turns positive only once the history write has completed, so this serves
    // as the signal that recording finished.
    static bool recorded(QRReaderScreen* reader) { return reader->scanCount() > 0; }

    HostWindow host;
};

TEST_F(ReaderScreenTest, ImagePickedThroughThePickerIsShownAndRecordedWithItsCount)
{
    const QByteArray png = pngBytes(qrImage(QStringLiteral("https://example.com/page")));
    pickFile(QStringLiteral("code.png"), png);
    QRReaderScreen* reader = open();
    // Before any image is read the result panel stays hidden.
    EXPECT_FALSE(reader->resultPanel()->isVisible());

    // Clicking the picker's centre runs the chooser installed by pickFile.
    QTest::mouseClick(reader->pickerArea(), Qt::LeftButton, {}, reader->pickerArea()->rect().center());
    ASSERT_TRUE(waitUntil([&] { return reader->result().has_value(); }));
    EXPECT_EQ(reader->result()->type, QRResultType::url);
    EXPECT_EQ(reader->result()->raw, QStringLiteral("https://example.com/page"));
    EXPECT_EQ(reader->imageBytes(), png);
    EXPECT_TRUE(reader->pickerArea()->hasImage());
    EXPECT_TRUE(reader->resultPanel()->isVisible());
    ASSERT_NE(reader->resultCard(), nullptr);
    EXPECT_EQ(reader->resultCard()->scanCount(), 0) << "the card shows no count of its own";

    // The scan is recorded without holding the result back; the count row follows.
    ASSERT_TRUE(waitUntil([&] { return recorded(reader); }));
    // The first record of this text yields 1, held both by the reader and by the notifier that
    // drives the count row.
    EXPECT_EQ(reader->scanCount(), 1);
    EXPECT_EQ(reader->scanCountNotifier()->value(), 1);
    EXPECT_TRUE(reader->scanCountRow()->isVisible());
    EXPECT_EQ(historyCount(QStringLiteral("https://example.com/page")), 1);
    // One distinct text makes exactly one history group.
    const QList<QRRecordGroup> groups = waitForTask(QRHistoryService::instance().getAllGroups());
    ASSERT_EQ(groups.size(), 1);

    // The same code again counts two.
    QTest::mouseClick(reader->pickerArea(), Qt::LeftButton, {}, reader->pickerArea()->rect().center());
    // Same file, same text: the count moves from 1 to 2 rather than starting a second group.
    ASSERT_TRUE(waitUntil([&] { return reader->scanCount() == 2; }));
    EXPECT_EQ(historyCount(QStringLiteral("https://example.com/page")), 2);

    // Reset: idle again, the placeholder back.
    QTest::mouseClick(reader->resultCard()->findChild<QToolButton*>(QStringLiteral("resetButton")), Qt::LeftButton);
    settle();
    EXPECT_FALSE(reader->result());
    EXPECT_FALSE(reader->imageBytes());
    EXPECT_FALSE(reader->pickerArea()->hasImage());
    EXPECT_FALSE(reader->resultPanel()->isVisible());
}

// Checks two lookups: the history key is the trimmed text, and a code created on this device has
// its own scan count raised.
TEST_F(ReaderScreenTest, CountIsLookedUpUnderTheTextTheHistoryKeptAndCreatedCodesCountTheirScans)
{
    // A code whose text has blanks around it is kept under the trimmed text.
    pickFile(QStringLiteral("padded.png"), pngBytes(qrImage(QStringLiteral("  hello reader  "))));
    QRReaderScreen* reader = open();
    // Calls the gallery scan directly instead of clicking the picker; the result is the same path.
    reader->scanFromGallery();
    ASSERT_TRUE(waitUntil([&] { return recorded(reader); }));
    EXPECT_EQ(reader->result()->raw, QStringLiteral("hello reader"));
    EXPECT_EQ(reader->scanCount(), 1);

    // A code created on this device counts the scan of its display text.
    LocalQRService& codes = LocalQRService::instance();
    // The local code store is loaded before a code is added to it.
    waitForTask(codes.load());
    // Adds a public text code whose display text is what the next scanned image contains.
    const auto created = waitForTask(codes.add(ordered_json{{"text", "my own"}}, QStringLiteral("text"),
                                               QStringLiteral("my own"), std::nullopt, QRVisibility::public_));
    pickFile(QStringLiteral("own.png"), pngBytes(qrImage(QStringLiteral("my own"))));
    reader->scanFromGallery();
    // recorded() is already true from the first scan, so the text check is what makes this wait
    // for the second read.
    ASSERT_TRUE(waitUntil(
        [&] { return reader->result() && reader->result()->raw == QLatin1String("my own") && recorded(reader); }));
    // Looks the created code up again by its display text to see its stored scan count, expected
    // to be 1 after one scan.
    const std::optional<LocalQRCode> after = codes.findByDisplayData(QStringLiteral("my own"));
    ASSERT_TRUE(after);
    EXPECT_EQ(after->scanCount, 1);
}

TEST_F(ReaderScreenTest, ImageWithoutCodeAndCancelledPickLeaveNoResult)
{
    // A plain white image holds no code, so reading it must fail without a result.
    QImage blank(200, 200, QImage::Format_RGB32);
    blank.fill(Qt::white);
    pickFile(QStringLiteral("blank.png"), pngBytes(blank));
    QRReaderScreen* reader = open();
    // The watch is created before the scan so it catches the toast that the failed read raises.
    const ToastWatch toasts;
    reader->scanFromGallery();
    ASSERT_TRUE(waitUntil([&] { return toasts.raised(); }));
    EXPECT_EQ(toasts.message(), tr("qrReaderNoQRFound"));
    EXPECT_FALSE(reader->result());
    EXPECT_FALSE(reader->isProcessing());
    EXPECT_TRUE(reader->pickerArea()->hasImage()) << "the image stays shown";
    // A failed read records nothing in the history.
    EXPECT_TRUE(waitForTask(QRHistoryService::instance().getAllGroups()).isEmpty());

    // Clears the earlier toast so the empty-toast check after the cancelled pick means something.
    CustomSnackBar::dismissCurrent();
    // A chooser yielding no path is how a cancelled pick is modelled.
    PlatformImagePicker::setFileChooser(
        [](QWidget*) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; });
    // The cancelled pick has run to its end (not a number of event rounds).
    waitForTask(reader->scanFromGallery());
    // A cancelled pick raises no message at all.
    EXPECT_TRUE(toast().isEmpty());
    EXPECT_FALSE(reader->isProcessing());
}

TEST_F(ReaderScreenTest, ImageOpenedByPathIsReadAndItsFailuresHaveTheirOwnMessages)
{
    const QByteArray png = pngBytes(qrImage(QStringLiteral("shared code")));
    QRReaderScreenOptions withCode;
    // A shared image path makes the reader read the file as it opens, with no user action.
    withCode.sharedImagePath = data.writeDocument(QStringLiteral("shared/code.png"), png);
    QRReaderScreen* reader = open(withCode);
    ASSERT_TRUE(waitUntil([&] { return reader->result().has_value(); }));
    EXPECT_EQ(reader->result()->raw, QStringLiteral("shared code"));
    EXPECT_EQ(reader->imageBytes(), png);
    // The shared image goes through the same recording as a picked one.
    ASSERT_TRUE(waitUntil([&] { return recorded(reader); }));

    QImage blank(200, 200, QImage::Format_RGB32);
    blank.fill(Qt::white);
    // Each case names its failure for the assertion output, the translation key of the expected
    // toast, and whether the image bytes were loaded.
    struct Case {
        const char* what;
        QString path;
        const char* message;
        bool imageShown;
    };
    const Case cases[] = {
        {"no code", data.writeDocument(QStringLiteral("shared/blank.png"), pngBytes(blank)), "sharedImageNoQR", true},
        {"unreadable file", data.documents() + QStringLiteral("/shared/missing.png"), "qrReaderErrorImage", false},
    };
    for (const Case& c : cases) {
        // Without clearing, the wait for a non-empty toast would pass at once on the previous
        // case's message.
        CustomSnackBar::dismissCurrent();
        QRReaderScreenOptions options;
        options.sharedImagePath = c.path;
        // Each case pushes a fresh reader on top; earlier readers stay on the navigator.
        QRReaderScreen* failing = open(options);
        ASSERT_TRUE(waitUntil([&] { return !toast().isEmpty(); })) << c.what;
        EXPECT_EQ(toast(), tr(c.message)) << c.what;
        EXPECT_FALSE(failing->result()) << c.what;
        EXPECT_FALSE(failing->isProcessing()) << c.what;
        EXPECT_EQ(failing->imageBytes().has_value(), c.imageShown) << c.what;
    }
}

TEST_F(ReaderScreenTest, FileDroppedOnTheReaderIsRead)
{
    // The name has a space and an upper-case extension; the drop must still be read as an image.
    const QString path = data.writeDocument(QStringLiteral("drop/Wifi Card.PNG"),
                                            pngBytes(qrImage(QStringLiteral("WIFI:T:WPA;S:Home;P:secret;;"))));
    QRReaderScreen* reader = open();
    QMimeData mime;
    // A text file is listed before the image, so the reader has to find the image among the
    // dropped URLs.
    mime.setUrls(
        {QUrl::fromLocalFile(data.writeDocument(QStringLiteral("drop/notes.txt"), "x")), QUrl::fromLocalFile(path)});
    // Sends enter before drop, in the order a real drag delivers them.
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(reader->dropZone(), &enter);
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(reader->dropZone(), &drop);
    ASSERT_TRUE(waitUntil([&] { return reader->result().has_value(); }));
    EXPECT_EQ(reader->result()->type, QRResultType::wifi);
    ASSERT_TRUE(waitUntil([&] { return recorded(reader); }));
}

TEST_F(ReaderScreenTest, SeveralCodesOpenThePickerAndTheChosenOneIsShown)
{
    const QStringList texts{QStringLiteral("first code"), QStringLiteral("tel:+15551234567"),
                            QStringLiteral("https://example.org")};
    // Three codes side by side in one picture, so the reader finds more than one.
    const QByteArray png = pngBytes(qrRow(texts));
    QRReaderScreen* reader = open();

    // Passes the bytes and a file name directly, skipping the drag events.
    reader->handleDroppedImage({png, QStringLiteral("three.png")});
    ASSERT_TRUE(waitUntil([&] { return host.overlayNamed(QStringLiteral("MultiQrSheet")) != nullptr; }));
    QWidget* sheet = host.overlayNamed(QStringLiteral("MultiQrSheet"));
    const QList<QWidget*> cards = sheet->findChildren<QWidget*>(QStringLiteral("qrChoiceCard"));
    ASSERT_EQ(cards.size(), 3);
    QStringList shown;
    for (QWidget* card : cards)
        shown << card->property("codeText").toString();
    // Both lists are sorted because the order of the cards is not part of the check.
    shown.sort();
    QStringList expected = texts;
    expected.sort();
    EXPECT_EQ(shown, expected);
    // The description must match the parameterised translation for a count of 3; the next check
    // also confirms the number is really in the text.
    EXPECT_EQ(sheet->findChild<QLabel*>(QStringLiteral("multiQrDesc"))->text(),
              AppLocalizations::translateParams(QStringLiteral("multiQrFoundDesc"), {{QStringLiteral("count"), 3}}));
    EXPECT_TRUE(sheet->findChild<QLabel*>(QStringLiteral("multiQrDesc"))->text().contains(QLatin1String("3")));

    QWidget* phone = nullptr;
    for (QWidget* card : cards)
        if (card->property("codeText").toString().startsWith(QLatin1String("tel:")))
            phone = card;
    // The click is sent only once the chosen card is visible on the sheet.
    ASSERT_TRUE(waitUntil([&] { return phone->isVisible(); }));
    QTest::mouseClick(phone, Qt::LeftButton, {}, phone->rect().center());
    ASSERT_TRUE(waitUntil([&] { return reader->result().has_value(); }));
    EXPECT_EQ(reader->result()->type, QRResultType::phone);
    // Choosing a card closes the sheet.
    EXPECT_EQ(host.overlayNamed(QStringLiteral("MultiQrSheet")), nullptr);
    ASSERT_TRUE(waitUntil([&] { return recorded(reader); }));
    EXPECT_EQ(waitForTask(QRHistoryService::instance().getAllGroups()).size(), 1) << "only the chosen code is recorded";

    // Cancelling the choice: the new image cleared the old result, nothing is
    // recorded, "no code found".
    reader->handleDroppedImage({png, QStringLiteral("three.png")});
    ASSERT_TRUE(waitUntil([&] { return host.overlayNamed(QStringLiteral("MultiQrSheet")) != nullptr; }));
    QTest::mouseClick(
        host.overlayNamed(QStringLiteral("MultiQrSheet"))->findChild<QPushButton*>(QStringLiteral("multiQrCancel")),
        Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return toast() == tr("qrReaderNoQRFound"); }));
    EXPECT_FALSE(reader->result()) << "the previous result does not stay under the new image";
    // Still one group: the cancelled choice recorded nothing.
    EXPECT_EQ(waitForTask(QRHistoryService::instance().getAllGroups()).size(), 1);
}

TEST_F(ReaderScreenTest, QuickModeShowsTheSheetAndClosesTheReaderWithIt)
{
    // Quick mode over a home page, so the reader is not the bottom page.
    QRReaderScreen* reader = open({.quick = true});
    // The guard becomes null once the reader is deleted, which is how its closing is detected.
    QPointer<QRReaderScreen> guard(reader);
    // Feeds a result text with no image straight to the reader.
    reader->handleResult(QStringLiteral("quick text"), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return host.overlayNamed(QStringLiteral("QuickScanSheet")) != nullptr; }));
    QWidget* sheet = host.overlayNamed(QStringLiteral("QuickScanSheet"));
    auto* row = sheet->findChild<ScanCountRow*>();
    ASSERT_NE(row, nullptr);
    // The row follows the reader's count holder: hidden below 1, shown from 1.
    ASSERT_TRUE(waitUntil([&] { return reader->scanCountNotifier()->value() == 1; }));
    EXPECT_TRUE(row->isVisible());
    // Setting the notifier changes the row's visibility at once, with no event rounds in between.
    reader->scanCountNotifier()->setValue(0);
    EXPECT_FALSE(row->isVisible());
    reader->scanCountNotifier()->setValue(4);
    EXPECT_TRUE(row->isVisible());
    EXPECT_EQ(row->count(), 4);

    // The card's reset closes the sheet, and the reader goes with it.
    QTest::mouseClick(sheet->findChild<QRResultCard*>()->findChild<QToolButton*>(QStringLiteral("resetButton")),
                      Qt::LeftButton);
    // After the reader is gone only the home page remains on the navigator.
    ASSERT_TRUE(waitUntil([&] { return guard.isNull(); }));
    EXPECT_EQ(host.navigator()->depth(), 1);
}

TEST_F(ReaderScreenTest, QuickModeKeepsTheReaderWhenItIsTheBottomPage)
{
    // Without a home page the reader is the navigator's only page.
    QRReaderScreen* reader = open({.quick = true}, false);
    // The handling task is kept so the test can wait for it after the sheet is closed.
    QCoro::Task<> handling = reader->handleResult(QStringLiteral("bottom page"), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return host.overlayNamed(QStringLiteral("QuickScanSheet")) != nullptr; }));
    // The sheet is closed through the overlay host, not through the card's reset button.
    host.overlays()->close(host.overlayNamed(QStringLiteral("QuickScanSheet")));
    waitForTask(std::move(handling));
    // Closing the sheet leaves the bottom-page reader in place instead of popping it.
    EXPECT_EQ(host.navigator()->top(), reader);
    EXPECT_TRUE(reader->mainMenuButton()->isVisible()) << "the bottom page offers the main menu";
}

TEST_F(ReaderScreenTest, ScreenScanReadsTheSelectedRegion)
{
    // The capture settle delay is set to 1 ms for this test's scope so the capture does not wait
    // long.
    const ScopedOverride settleTime(DesktopScreenCapture::defaultSettle, std::chrono::milliseconds(1));
    // The capturer returns a rendered code at module size 8 instead of grabbing the real screen.
    DesktopScreenCapture::setCapturer([]() -> QCoro::Task<std::optional<QByteArray>> {
        co_return pngBytes(qrImage(QStringLiteral("from the screen"), 8));
    });
    QRReaderScreen* reader = open();
    // The button pushes the region selection screen on top of the reader.
    QTest::mouseClick(reader->screenScanButton(), Qt::LeftButton);
    ASSERT_TRUE(
        waitUntil([&] { return qobject_cast<DesktopRegionSelectScreen*>(host.navigator()->top()) != nullptr; }));
    EXPECT_TRUE(reader->isScreenScanActive());
    reader->scanFromScreen(); // a second press while one runs does nothing
    // Depth 3 is home, reader and region selection; the second press pushed nothing.
    EXPECT_EQ(host.navigator()->depth(), 3);
    // Confirming the selection hands the captured region to the reader for reading.
    qobject_cast<DesktopRegionSelectScreen*>(host.navigator()->top())->confirm();
    ASSERT_TRUE(waitUntil([&] { return reader->result().has_value(); }));
    EXPECT_EQ(reader->result()->raw, QStringLiteral("from the screen"));
    // The active flag clears only after the scan has finished.
    ASSERT_TRUE(waitUntil([&] { return !reader->isScreenScanActive(); }));
}

TEST_F(ReaderScreenTest, PinAsksOnceThenToggles)
{
    QRReaderScreen* reader = open();
    Preferences& prefs = Preferences::instance();
    // The first press opens the hint dialog and marks the hint as shown before any answer is
    // given.
    QTest::mouseClick(reader->pinButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return host.overlayNamed(QStringLiteral("readerDialog")) != nullptr; }));
    // getBool returns an optional, so it is compared with true rather than tested directly.
    EXPECT_EQ(prefs.getBool(QStringLiteral("pin_hint_shown")), true);
    QTest::mouseClick(
        host.overlayNamed(QStringLiteral("readerDialog"))->findChild<QPushButton*>(QStringLiteral("cancelButton")),
        Qt::LeftButton);
    settle();
    // Cancelling the hint leaves the reader unpinned and the pin preference unset or false.
    EXPECT_FALSE(reader->isPinned());
    EXPECT_FALSE(prefs.getBool(QStringLiteral("pin_reader")).value_or(false));

    QTest::mouseClick(reader->pinButton(), Qt::LeftButton);
    settle();
    // The hint flag is already set, so the second press pins straight away.
    EXPECT_EQ(host.overlayNamed(QStringLiteral("readerDialog")), nullptr) << "the hint comes only once";
    EXPECT_TRUE(reader->isPinned());
    EXPECT_EQ(prefs.getBool(QStringLiteral("pin_reader")), true);
    EXPECT_EQ(toast(), tr("readerPinned"));
    // When pinned, the tooltip offers unpinning.
    EXPECT_EQ(reader->pinButton()->toolTip(), tr("readerUnpin"));

    QTest::mouseClick(reader->pinButton(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(reader->isPinned());
    EXPECT_EQ(toast(), tr("readerUnpinned"));
}

TEST_F(ReaderScreenTest, SyncOfferSendsTemplatesAfterConfirmationAndIsNeverRecorded)
{
    // A local HTTP server answers /sync with success and an accepted count of 0.
    TestHttpServer server;
    server.route(QStringLiteral("/sync"), TestHttpServer::Reply::json(ordered_json{{"ok", true}, {"n", 0}}));
    const QString offer = QStringLiteral("{\"t\":\"lumora_sync\",\"v\":1,\"h\":\"127.0.0.1\",\"p\":%1,\"k\":"
                                         "\"abcdefghijkmnpqrstuvwxyz\",\"d\":\"\"}")
                              .arg(server.port());
    QRReaderScreen* reader = open();

    // Cancelled: nothing is sent (the offer's handling has run to its end).
    QCoro::Task<> cancelled = reader->handleResult(offer, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return host.overlayNamed(QStringLiteral("readerDialog")) != nullptr; }));
    QWidget* dialog = host.overlayNamed(QStringLiteral("readerDialog"));
    // The dialog's detail shows the target host before anything is sent.
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("dialogDetail"))->text(), QStringLiteral("127.0.0.1"))
        << "the user sees where the templates would go";
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("cancelButton")), Qt::LeftButton);
    // Once the task has ended no request can still be on its way, so a count of 0 is final.
    waitForTask(std::move(cancelled));
    EXPECT_EQ(server.requestCount(), 0);

    // Confirmed: pushed, and "pairDone" with the accepted count, even 0.
    QCoro::Task<> confirmed = reader->handleResult(offer, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return host.overlayNamed(QStringLiteral("readerDialog")) != nullptr; }));
    // The watch is created before confirming so it catches the toast raised by the push.
    const ToastWatch paired;
    QTest::mouseClick(
        host.overlayNamed(QStringLiteral("readerDialog"))->findChild<QPushButton*>(QStringLiteral("confirmButton")),
        Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return paired.raised(); }));
    // The toast reports the server's count, here 0.
    EXPECT_EQ(paired.message(),
              AppLocalizations::translateParams(QStringLiteral("pairDone"), {{QStringLiteral("n"), 0}}));
    EXPECT_EQ(server.requestCount(), 1);
    // A sync offer never becomes a shown result.
    EXPECT_FALSE(reader->result());
    EXPECT_FALSE(reader->isProcessing());
    waitForTask(std::move(confirmed));
    // Sync offers are kept out of the scan history.
    EXPECT_TRUE(waitForTask(QRHistoryService::instance().getAllGroups()).isEmpty());

    // A refusal of the other device reads as a stale code.
    CustomSnackBar::dismissCurrent();
    // The same route now answers 403 with a failure body.
    server.route(QStringLiteral("/sync"), TestHttpServer::Reply::json(ordered_json{{"ok", false}, {"e", "key"}}, 403));
    // The task is not kept here; the toast is what the test waits on.
    reader->handleResult(offer, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return host.overlayNamed(QStringLiteral("readerDialog")) != nullptr; }));
    QTest::mouseClick(
        host.overlayNamed(QStringLiteral("readerDialog"))->findChild<QPushButton*>(QStringLiteral("confirmButton")),
        Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !toast().isEmpty(); }));
    EXPECT_EQ(toast(), tr("pairStaleCode"));
}

// Adds a LaunchChannel reset around each test and an optional full app for the reader routing
// checks.
class ScreenScanDeliveryTest : public ReaderScreenTest {
protected:
    // LaunchChannel is reset after the base setup so each test starts with a fresh channel.
    void SetUp() override
    {
        ReaderScreenTest::SetUp();
        LaunchChannel::instance().resetForTesting();
    }
    // The app is destroyed first and its pending events settled, then the channel is reset, then
    // the base teardown clears the stores.
    void TearDown() override
    {
        app.reset();
        settle();
        LaunchChannel::instance().resetForTesting();
        ReaderScreenTest::TearDown();
    }
    // Stays null unless a test builds the app.
    std::unique_ptr<MyApp> app;
};

// A screen closed between the delivery and its turn has unregistered its
// handler: the result goes nowhere and the closed screen is never called.
TEST_F(ScreenScanDeliveryTest, AScreenClosedMeanwhileIsNeverCalled)
{
    int closedCalls = 0;
    QStringList later;
    // Counts every call, so any call after unregistering shows up as a non-zero count.
    auto closing = std::make_shared<ScreenScanLauncher::Handler>([&closedCalls](auto&&...) { ++closedCalls; });
    auto open =
        std::make_shared<ScreenScanLauncher::Handler>([&later](const QString& raw, auto&&...) { later << raw; });
    ScreenScanLauncher::registerTarget(QStringLiteral("pro_scan"), closing);
    ScreenScanLauncher::registerTarget(QStringLiteral("qr_request"), open);
    // deliver returns true for a registered target, but the handler has not run yet.
    EXPECT_TRUE(
        ScreenScanLauncher::deliver(QStringLiteral("pro_scan"), QStringLiteral("x"), std::nullopt, std::nullopt));
    // Unregistering happens before the queued call gets its turn.
    ScreenScanLauncher::unregisterTarget(QStringLiteral("pro_scan"), closing);
    closing.reset(); // the screen and its handler are gone
    // Delivered after the first one: once it has arrived, the first had its turn.
    EXPECT_TRUE(
        ScreenScanLauncher::deliver(QStringLiteral("qr_request"), QStringLiteral("y"), std::nullopt, std::nullopt));
    // The second result was queued after the first, so once it has arrived the first one's turn
    // has passed.
    ASSERT_TRUE(waitUntil([&] { return !later.isEmpty(); }));
    EXPECT_EQ(closedCalls, 0);
    ScreenScanLauncher::unregisterTarget(QStringLiteral("qr_request"), open);
}

TEST_F(ScreenScanDeliveryTest, ResultGoesToItsRegisteredTargetOrElseToTheReader)
{
    QStringList received;
    // Records the text and the number of extra texts, or -1 when there are none.
    auto handler = std::make_shared<ScreenScanLauncher::Handler>(
        [&received](const QString& raw, const std::optional<QStringList>& raws, const std::optional<QString>&) {
            received << raw << QString::number(raws ? raws->size() : -1);
        });
    ScreenScanLauncher::registerTarget(QStringLiteral("pro_scan"), handler);
    EXPECT_TRUE(ScreenScanLauncher::deliver(QStringLiteral("pro_scan"), QStringLiteral("ABCDEFGH-00001"),
                                            QStringList{QStringLiteral("a"), QStringLiteral("b")}, std::nullopt));
    EXPECT_TRUE(received.isEmpty()) << "the handler runs after the call returned";
    ASSERT_TRUE(waitUntil([&] { return !received.isEmpty(); }));
    EXPECT_EQ(received, (QStringList{QStringLiteral("ABCDEFGH-00001"), QStringLiteral("2")}));

    // Delivery fails for the "reader" target, for no target, and for an unregistered target; these
    // go to the app's reader instead.
    EXPECT_FALSE(
        ScreenScanLauncher::deliver(QStringLiteral("reader"), QStringLiteral("x"), std::nullopt, std::nullopt));
    EXPECT_FALSE(ScreenScanLauncher::deliver(std::nullopt, QStringLiteral("x"), std::nullopt, std::nullopt));
    EXPECT_FALSE(
        ScreenScanLauncher::deliver(QStringLiteral("qr_request"), QStringLiteral("x"), std::nullopt, std::nullopt));
    // Unregistering with a different handler leaves the registered one in place, so delivery still
    // succeeds.
    auto other = std::make_shared<ScreenScanLauncher::Handler>([](auto&&...) {});
    ScreenScanLauncher::unregisterTarget(QStringLiteral("pro_scan"), other);
    EXPECT_TRUE(
        ScreenScanLauncher::deliver(QStringLiteral("pro_scan"), QStringLiteral("x"), std::nullopt, std::nullopt));
    // Unregistering with the same handler removes the target, and delivery now fails.
    ScreenScanLauncher::unregisterTarget(QStringLiteral("pro_scan"), handler);
    EXPECT_FALSE(
        ScreenScanLauncher::deliver(QStringLiteral("pro_scan"), QStringLiteral("x"), std::nullopt, std::nullopt));

    // A result for the reader opens it on the text, with the runner's picture.
    const QByteArray png = pngBytes(qrImage(QStringLiteral("runner text")));
    const QString picture = data.writeDocument(QStringLiteral("runner.png"), png);
    // Built with default values; the teardown destroys it before the channel reset.
    app = std::make_unique<MyApp>(MyAppValues{});
    settle();
    // The "reader" target opens a reader screen showing the text and the image at the given path.
    app->openScreenScanResult(QStringLiteral("runner text"), picture, std::nullopt, QStringLiteral("reader"));
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<QRReaderScreen*>(app->navigator()->top()) != nullptr; }));
    auto* reader = qobject_cast<QRReaderScreen*>(app->navigator()->top());
    ASSERT_TRUE(waitUntil([&] { return reader->result().has_value(); }));
    EXPECT_EQ(reader->result()->raw, QStringLiteral("runner text"));
    EXPECT_EQ(reader->imageBytes(), png);
    // The routed result is recorded like any other scan.
    ASSERT_TRUE(waitUntil([&] { return reader->scanCount() == 1; }));

    // Two texts: the user chooses; dismissing ends quietly.
    CustomSnackBar::dismissCurrent();
    // Two texts with no picture and no target make the reader ask which one to use.
    app->openScreenScanResult(QStringLiteral("one"), std::nullopt,
                              QStringList{QStringLiteral("one"), QStringLiteral("two")}, std::nullopt);
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget* w : app->overlays()->contents())
            if (w->objectName() == QLatin1String("MultiQrSheet"))
                return true;
        return false;
    }));
    // The reader that shows the choice sheet is the navigator's top page.
    auto* second = qobject_cast<QRReaderScreen*>(app->navigator()->top());
    // Closing the sheet without a choice is the dismissal being tested.
    for (QWidget* w : app->overlays()->contents())
        if (w->objectName() == QLatin1String("MultiQrSheet"))
            app->overlays()->close(w);
    // More event rounds than the default so the dismissal's effects have run before checking.
    settle(20);
    EXPECT_FALSE(second->result());
    // Dismissing ends quietly: no result and no toast.
    EXPECT_TRUE(toast().isEmpty());
}

} // namespace

} // namespace lumora_test_gui_readerscreen_reader_screen_test
