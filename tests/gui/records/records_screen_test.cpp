// The history screen in the real main window: the ad gate, filter, sort and
// count, group deletion with undo, delete-all, the details sheet, the PDF
// export through the "Save as…" seam, and the failures it reports.
#include <QAbstractButton>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include "core/app_localizations.h"
#include "gui/readerscreen/reader_test_support.h"
#include "platform/share_sheet.h"
#include "records_support.h"
#include "screens/main_menu/main_menu_card.h"
#include "screens/main_menu/main_menu_screen.h"
#include "screens/reader/qr_reader_screen.h"
#include "screens/records/history_details_sheet.h"
#include "screens/records/qr_my_codes_screen.h"
#include "screens/records/qr_records_screen.h"
#include "screens/records/records_parts.h"
#include "support/manual_undo_clock.h"
#include "support/qt_printers.h"
#include "support/wait_until.h"
#include "ui/page_routes.h"
#include "ui/qr_type_table.h"
#include "widgets/common/app_dialogs.h"
#include "widgets/common/empty_state_widget.h"
#include "widgets/records/qr_type_filter_dropdown.h"
#include "widgets/settings/animated_settings_card.h"

namespace lumora_test_gui_records_records_screen_test {

namespace {

class RecordsScreenTest : public RecordsWindowTest {
protected:
    // url-a (2 scans, newest), wifi-b (1), url-c (4), text-d (1, oldest).
    void seedFour()
    {
        seedHistory({group("url-a", "url", 2, 40), group("wifi-b", "wifi", 1, 30), group("url-c", "url", 4, 20),
                     group("text-d", "text", 1, 10)});
    }

    QRRecordsScreen* openRecords()
    {
        start(900, 800);
        return openRoute<QRRecordsScreen>(PageRoutes::records);
    }

    // Deletes through the card's slide action, as a person does.
    static void deleteRow(QRRecordsScreen* screen, const QString& raw)
    {
        const int row = int(rows(screen->list()).indexOf(QStringLiteral("group_") + raw));
        ASSERT_GE(row, 0) << raw.toStdString();
        screen->list()->trigger(row, QRCardList::Action::remove);
    }

    // Deletes `raw`, lets its undo delay pass on the test's clock and waits
    // until the file no longer holds it.
    static void deleteAndCommit(QRRecordsScreen* screen, ManualUndoClock& clock, const QString& raw)
    {
        deleteRow(screen, raw);
        clock.advance(UndoTiming::commitMs);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !historyOnDisk().contains(raw); }, kEventWaitMs));
    }

    // Deletes `raw` and waits until the file no longer holds it.
    void deleteAndWaitForCommit(QRRecordsScreen* screen, const QString& raw)
    {
        deleteRow(screen, raw);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !historyOnDisk().contains(raw); }, kEventWaitMs));
    }
};

TEST_F(RecordsScreenTest, TheHistoryCardGoesThroughTheAdGate)
{
    seedFour();
    start(900, 800);
    auto* menu = qobject_cast<MainMenuScreen*>(app->navigator()->widget(0));
    ASSERT_NE(menu, nullptr);
    AdsService::instance().setRewardedStepForTesting([]() -> QCoro::Task<bool> { co_return false; });
    click(menu->card("qrHistory"));
    EXPECT_EQ(app->navigator()->depth(), 1);

    AdsService::instance().setRewardedStepForTesting([]() -> QCoro::Task<bool> { co_return true; });
    click(menu->card("qrHistory"));
    auto* screen = qobject_cast<QRRecordsScreen*>(top());
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->isLoading(); }, kEventWaitMs));
    EXPECT_EQ(rows(screen->list()), (QStringList{"group_url-a", "group_wifi-b", "group_url-c", "group_text-d"}));
    EXPECT_EQ(screen->list()->card(0).countText, QStringLiteral("×2"));
    EXPECT_EQ(screen->list()->card(0).dateText, "2026/04/02  10:40");
    EXPECT_EQ(screen->readerButton()->shownText(), "QR");
}

TEST_F(RecordsScreenTest, AnEmptyHistoryShowsTheEmptyStateWithItsRetry)
{
    QRRecordsScreen* screen = openRecords();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->body(), QRRecordsScreen::Body::empty);
    ASSERT_NE(screen->emptyState()->retryButton(), nullptr);
    EXPECT_EQ(screen->emptyState()->retryButton()->text(), "Try Again");
    EXPECT_FALSE(screen->pdfButton()->isVisibleTo(screen));
    EXPECT_FALSE(screen->deleteAllButton()->isVisibleTo(screen));
}

TEST_F(RecordsScreenTest, FilterSortAndTheCountBadge)
{
    seedFour();
    QRRecordsScreen* screen = openRecords();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->availableTypes(), (QStringList{"url", "wifi", "text"}));
    EXPECT_EQ(screen->countBadge()->text(), "4");

    // The filter counts the groups it shows; the type choices count all groups.
    screen->selectedTypes().insert(QStringLiteral("url"));
    screen->filterDropdown()->config().onChanged();
    EXPECT_EQ(rows(screen->list()), (QStringList{"group_url-a", "group_url-c"}));
    EXPECT_EQ(screen->countBadge()->text(), "2");
    EXPECT_EQ(screen->filterDropdown()->config().countFor("url"), 2);
    EXPECT_EQ(screen->filterDropdown()->config().countFor("wifi"), 1);
    EXPECT_EQ(screen->filterDropdown()->label(), loc(qrTypeKey("url")));

    struct Case {
        QRSortOrder order;
        QStringList expected;
    };
    const Case cases[] = {
        {QRSortOrder::scansDesc, {"group_url-c", "group_url-a"}},
        {QRSortOrder::lastScanAsc, {"group_url-c", "group_url-a"}},
        {QRSortOrder::createdAsc, {"group_url-a", "group_url-c"}},
    };
    for (const Case& c : cases) {
        screen->filterDropdown()->config().onSortChanged(c.order);
        settle();
        EXPECT_EQ(rows(screen->list()), c.expected) << int(c.order);
    }

    // A filter that shows nothing: "No results found", and no PDF to make.
    screen->selectedTypes().clear();
    screen->selectedTypes().insert(QStringLiteral("wifi"));
    screen->refresh();
    deleteRow(screen, QStringLiteral("wifi-b"));
    screen->selectedTypes().insert(QStringLiteral("text"));
    screen->refresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !historyOnDisk().contains("wifi-b"); }, kEventWaitMs));
    screen->selectedTypes().remove(QStringLiteral("text"));
    screen->refresh();
    EXPECT_TRUE(screen->noResultsLabel()->isVisibleTo(screen));
    EXPECT_EQ(screen->countBadge()->text(), "0");
    EXPECT_FALSE(screen->pdfButton()->isEnabled());
    // After a reload the gone type leaves the selection.
    click(screen->refreshButton());
    EXPECT_TRUE(screen->selectedTypes().isEmpty());
    EXPECT_EQ(screen->list()->count(), 3);
}

TEST_F(RecordsScreenTest, UndoKeepsTheGroupAndWithoutItTheGroupLeavesTheFile)
{
    seedFour();
    QRRecordsScreen* screen = openRecords();
    ASSERT_NE(screen, nullptr);
    // No event runs between the deletion and the tap: the tap comes well within the delay.
    deleteRow(screen, QStringLiteral("wifi-b"));
    ASSERT_TRUE(screen->list()->isBanner(1));
    EXPECT_EQ(screen->list()->card(1).banner->message, "Deleted. Tap to undo.");
    EXPECT_EQ(screen->list()->card(1).banner->secondsLeft, 4);
    EXPECT_EQ(screen->countBadge()->text(), "3");
    QTest::mouseClick(screen->list()->viewport(), Qt::LeftButton, Qt::NoModifier, screen->list()->cardRect(1).center());
    EXPECT_EQ(rows(screen->list()).value(1), "group_wifi-b");

    // The second deletion's commit comes after the first timer fired.
    deleteAndWaitForCommit(screen, QStringLiteral("url-c"));
    EXPECT_TRUE(historyOnDisk().contains("wifi-b"));
    EXPECT_EQ(rows(screen->list()), (QStringList{"group_url-a", "group_wifi-b", "group_text-d"}));
}

// A tap on "Tap to undo" restores the group wherever it lands in the undo
// window, also when the list is rebuilt between the press and the release (an
// earlier deletion committing moves the banner up a row under the pointer).
TEST_F(RecordsScreenTest, UndoRestoresAtEveryPointOfTheWindow)
{
    seedFour();
    QRRecordsScreen* screen = openRecords();
    ASSERT_NE(screen, nullptr);
    // The program's delays, stepped by the test.
    ScopedOverride<int> delay(UndoTiming::commitMs, 4000);
    ScopedOverride<int> tick(UndoTiming::tickMs, 1000);
    ManualUndoClock clock;
    QRCardList* list = screen->list();
    const auto tapBanner = [&](const QString& raw, qint64 between) {
        const int row = int(rows(list).indexOf(QStringLiteral("group_undo_") + raw));
        ASSERT_GE(row, 0) << raw.toStdString();
        const QPoint at = list->cardRect(row).center();
        QTest::mousePress(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        clock.advance(between);
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    };
    // 3999: the delay ends while the button is down on the banner; the
    // banner keeps its place and the release undoes.
    for (const qint64 at : {0, 1, 999, 1000, 1400, 2000, 3998, 3999}) {
        deleteRow(screen, QStringLiteral("wifi-b"));
        clock.advance(at);
        tapBanner(QStringLiteral("wifi-b"), 1);
        EXPECT_TRUE(rows(list).contains("group_wifi-b")) << at;
        clock.advance(10000);
        EXPECT_TRUE(rows(list).contains("group_wifi-b")) << at;
    }
    EXPECT_EQ(historyOnDisk().size(), 4);

    // url-a, above, was deleted 2.6 s earlier: its commit rebuilds the list
    // while the button is down on wifi-b's banner, 1.4 s into its window.
    deleteRow(screen, QStringLiteral("url-a"));
    clock.advance(2600);
    deleteRow(screen, QStringLiteral("wifi-b"));
    clock.advance(1399);
    tapBanner(QStringLiteral("wifi-b"), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !historyOnDisk().contains("url-a"); }, kEventWaitMs));
    EXPECT_EQ(rows(list), (QStringList{"group_wifi-b", "group_url-c", "group_text-d"}));
    EXPECT_EQ(screen->detailsSheet(), nullptr);
    clock.advance(10000);
    // A later deletion reaching the file shows every earlier timer came and went.
    deleteAndCommit(screen, clock, QStringLiteral("text-d"));
    EXPECT_TRUE(historyOnDisk().contains("wifi-b"));
}

// A tap meant for a banner that has just gone (its delay ended as the tap
// came) reaches no row: not the row that moved up into its place.
TEST_F(RecordsScreenTest, ATapWhereABannerJustWentOpensNothing)
{
    seedFour();
    QRRecordsScreen* screen = openRecords();
    ASSERT_NE(screen, nullptr);
    ScopedOverride<int> delay(UndoTiming::commitMs, 4000);
    ScopedOverride<int> held(UndoTiming::heldPlaceMs, 400);
    ManualUndoClock clock;
    QRCardList* list = screen->list();
    deleteRow(screen, QStringLiteral("wifi-b"));
    clock.advance(4000);
    ASSERT_EQ(rows(list).value(1), "group_url-c");
    clickRow(list, 1);
    EXPECT_EQ(screen->detailsSheet(), nullptr);
    // A moment later the row that moved up is an ordinary row again.
    clock.advance(400);
    clickRow(list, 1);
    ASSERT_NE(screen->detailsSheet(), nullptr);
    EXPECT_EQ(screen->detailsSheet()->group().rawData, "url-c");
}

// Deleting the only group keeps its banner in view, and its undo brings the
// group back; without the undo it goes from the file.
TEST_F(RecordsScreenTest, TheOnlyGroupKeepsItsBannerUntilItsDelayEnds)
{
    seedHistory({group("only-one", "url", 2, 40)});
    QRRecordsScreen* screen = openRecords();
    ASSERT_NE(screen, nullptr);
    ManualUndoClock clock;
    deleteRow(screen, QStringLiteral("only-one"));
    EXPECT_EQ(screen->body(), QRRecordsScreen::Body::list);
    ASSERT_EQ(rows(screen->list()), QStringList{"group_undo_only-one"});
    EXPECT_TRUE(screen->list()->isVisibleTo(screen));
    EXPECT_EQ(screen->countBadge()->text(), "0");
    EXPECT_FALSE(screen->deleteAllButton()->isVisibleTo(screen));
    clickRow(screen->list(), 0);
    EXPECT_EQ(rows(screen->list()), QStringList{"group_only-one"});
    clock.advance(10000);
    EXPECT_TRUE(historyOnDisk().contains("only-one"));

    deleteAndCommit(screen, clock, QStringLiteral("only-one"));
    EXPECT_EQ(screen->body(), QRRecordsScreen::Body::empty);
}

TEST_F(RecordsScreenTest, LeavingResortingOrRefreshingFirstKeepsThePendingGroup)
{
    struct Case {
        const char* name;
        std::function<void(QRRecordsScreen*)> act;
    };
    const Case cases[] = {
        {"refresh button", [](QRRecordsScreen* s) { s->refreshButton()->click(); }},
        {"F5", [](QRRecordsScreen* s) { QTest::keyClick(s, Qt::Key_F5); }},
        {"sort", [](QRRecordsScreen* s) { s->filterDropdown()->config().onSortChanged(QRSortOrder::scansDesc); }},
        {"leave", [this](QRRecordsScreen* s) { app->navigator()->removePage(s); }},
    };
    seedFour();
    start(900, 800);
    for (const Case& c : cases) {
        auto* screen = openRoute<QRRecordsScreen>(PageRoutes::records);
        ASSERT_NE(screen, nullptr);
        deleteRow(screen, QStringLiteral("url-a"));
        c.act(screen);
        if (std::string(c.name) == "leave")
            screen = openRoute<QRRecordsScreen>(PageRoutes::records);
        EXPECT_TRUE(rows(screen->list()).contains("group_url-a")) << c.name;
        // A later deletion reaching the file proves the first timer came and went.
        const QString victim = QStringLiteral("victim-") + QString::fromLatin1(c.name);
        QRResult r;
        r.raw = victim;
        ASSERT_TRUE(QCoro::waitFor(QRHistoryService::instance().addScanWithImage(r, QByteArray("i"))).saved);
        waitForTask(screen->load());
        deleteAndWaitForCommit(screen, victim);
        EXPECT_TRUE(historyOnDisk().contains("url-a")) << c.name;
        app->navigator()->removePage(screen);
        settle();
    }
}

// The history under the reader follows what the reader recorded: coming back
// shows the new count without a refresh. A deletion still waiting for its
// undo delay when the reader opened is neither lost nor undone by that reload.
TEST_F(RecordsScreenTest, AScanInTheReaderShowsOnTheWayBack)
{
    seedFour();
    QRRecordsScreen* screen = openRecords();
    ASSERT_NE(screen, nullptr);
    ManualUndoClock clock;
    const auto countOf = [screen](const QString& raw) -> QString {
        const QRCardList* list = screen->list();
        for (int i = 0; i < list->count(); ++i)
            if (list->card(i).key == QStringLiteral("group_") + raw)
                return list->card(i).countText.value_or(QString());
        return QString();
    };
    EXPECT_EQ(countOf(QStringLiteral("url-c")), QStringLiteral("×4"));
    deleteRow(screen, QStringLiteral("wifi-b"));

    for (const int expected : {5, 6}) {
        click(screen->readerButton());
        auto* reader = qobject_cast<QRReaderScreen*>(top());
        ASSERT_NE(reader, nullptr);
        reader->handleDroppedImage({pngBytes(qrImage(QStringLiteral("url-c"))), QStringLiteral("url-c.png")});
        LUMORA_WAIT_EQ(reader->scanCount(), expected);
        ASSERT_TRUE(app->navigator()->pop());
        ASSERT_EQ(top(), screen);
        LUMORA_WAIT_EQ(countOf(QStringLiteral("url-c")), QStringLiteral("×%1").arg(expected));
        // The scanned content is now the newest.
        EXPECT_EQ(rows(screen->list()).value(0), QStringLiteral("group_url-c"));
        // The pending deletion waits on (its undo still there), then commits.
        EXPECT_TRUE(rows(screen->list()).contains(QStringLiteral("group_undo_wifi-b")));
    }
    clock.advance(UndoTiming::commitMs);
    LUMORA_WAIT_UNTIL(!historyOnDisk().contains(QStringLiteral("wifi-b")));
    EXPECT_FALSE(rows(screen->list()).contains(QStringLiteral("group_wifi-b")));
    EXPECT_EQ(countOf(QStringLiteral("url-c")), QStringLiteral("×6"));
}

TEST_F(RecordsScreenTest, APendingDeleteAllHidesTheBarButtonsAndCommitsOnce)
{
    seedFour();
    QRRecordsScreen* screen = openRecords();
    ASSERT_NE(screen, nullptr);
    screen->deleteAll();
    confirmDeleteAll();
    ASSERT_EQ(screen->body(), QRRecordsScreen::Body::cleared);
    EXPECT_FALSE(screen->pdfButton()->isVisibleTo(screen));
    EXPECT_FALSE(screen->deleteAllButton()->isVisibleTo(screen));
    ASSERT_NE(screen->clearedBanner(), nullptr);
    EXPECT_EQ(screen->clearedBanner()->message(), "History cleared. Tap to undo.");
    screen->clearedBanner()->undo();
    EXPECT_EQ(screen->body(), QRRecordsScreen::Body::list);
    EXPECT_EQ(screen->list()->count(), 4);

    // A probe started now fires after the first delete-all's timer and before the second's.
    bool probed = false;
    QMap<QString, int> atProbe;
    QTimer::singleShot(UndoTiming::commitMs, screen, [&] {
        atProbe = historyOnDisk();
        probed = true;
    });
    screen->deleteAll();
    confirmDeleteAll();
    // A reload inside the window does not bring back what is being cleared.
    QTest::keyClick(screen, Qt::Key_F5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return historyOnDisk().isEmpty() && probed; }, kEventWaitMs));
    EXPECT_EQ(atProbe.size(), 4);
    EXPECT_EQ(screen->body(), QRRecordsScreen::Body::empty);
    EXPECT_EQ(screen->list()->count(), 0);
}

TEST_F(RecordsScreenTest, DetailsSheetDeletesScansByIdWithTheirOwnUndo)
{
    seedHistory({group("two-scans", "text", 2, 50), group("other", "url", 1, 10)});
    QRRecordsScreen* screen = openRecords();
    ASSERT_NE(screen, nullptr);
    clickRow(screen->list(), 0);
    HistoryDetailsSheet* sheet = screen->detailsSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_NEAR(sheet->height(), app->height() * 0.85, 2);
    EXPECT_EQ(sheet->pill()->text(), "×2");

    QToolButton* first = sheet->deleteButton(QStringLiteral("two-scans-scan-0"));
    ASSERT_NE(first, nullptr);
    first->click();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return sheet->bannerOf(QStringLiteral("two-scans-scan-0")) != nullptr; }, kEventWaitMs));
    // The pill counts scans at once; the subtitles count rows until the commit.
    EXPECT_EQ(sheet->pill()->text(), "×1");
    EXPECT_EQ(sheet->scansCard()->subtitle(), "2 scans");
    EXPECT_EQ(sheet->resultCard()->subtitle(), "2 scans");
    ASSERT_TRUE(QTest::qWaitFor([&] { return historyOnDisk().value("two-scans") == 1; }, kEventWaitMs));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return screen->list()->card(0).countText == QStringLiteral("×1"); }, kEventWaitMs));
    EXPECT_EQ(sheet->scansCard()->subtitle(), "1 scan");

    // The last scan: the sheet closes and the list holds the group's pending deletion.
    QPointer<HistoryDetailsSheet> closing(sheet);
    sheet->deleteButton(QStringLiteral("two-scans-scan-1"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return closing.isNull() || !closing->isVisible(); }, kEventWaitMs));
    EXPECT_TRUE(screen->list()->isBanner(0));
    EXPECT_EQ(screen->list()->card(0).key, "group_undo_two-scans");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !historyOnDisk().contains("two-scans"); }, kEventWaitMs));
}

TEST_F(RecordsScreenTest, TheResultOfAGroupIsRebuiltFromItsStoredType)
{
    ordered_json parsed = ordered_json::object();
    parsed["URL"] = "https://x.example";
    EXPECT_EQ(HistoryDetailsSheet::resultOf(group("r", "url", 1, 1, parsed)).type, QRResultType::url);
    EXPECT_EQ(HistoryDetailsSheet::resultOf(group("r", "URL", 1, 1, parsed)).type, QRResultType::text);
    const QRResult r = HistoryDetailsSheet::resultOf(group("raw text", "notAType", 1, 1, parsed));
    EXPECT_EQ(r.type, QRResultType::text);
    EXPECT_EQ(r.raw, "raw text");
    EXPECT_EQ(r.fields, (QList<QRField>{{"URL", "https://x.example"}}));
}

// The PDF export writes, through "Save as…", a report of the shown groups in
// their order, without the pending one; failures say so, a cancel says nothing.
class RecordsExportTest : public RecordsScreenTest {
protected:
    void SetUp() override
    {
        RecordsScreenTest::SetUp();
        ShareSheet::setDialog([this](QWidget*, ShareSheet::DialogRequest) -> QCoro::Task<std::optional<QString>> {
            ++asked;
            const std::optional<QString> chosen = answer; // a copy: the test reads it again
            co_return chosen;
        });
    }
    void TearDown() override
    {
        ShareSheet::setDialog(nullptr);
        RecordsScreenTest::TearDown();
    }
    static QString pdfText(const QString& path)
    {
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
        if (!p.waitForFinished(60000))
            return {};
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    void exportAndWait(QRRecordsScreen* screen)
    {
        const int before = asked;
        QCoro::Task<> exporting = screen->exportPDF();
        ASSERT_TRUE(QTest::qWaitFor([&] { return asked > before || !CustomSnackBar::currentToastMessage().isEmpty(); },
                                    kEventWaitMs));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !AppDialogs::currentLoading(app.get()); }, kEventWaitMs));
        waitForTask(std::move(exporting));
    }

    int asked = 0;
    std::optional<QString> answer;
};

TEST_F(RecordsExportTest, TheReportHoldsTheShownGroupsInOrderAndNotThePendingOne)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    // The report shows a group's parsed fields.
    auto textGroup = [](const char* raw, const char* type, int scans, int minute) {
        ordered_json parsed = ordered_json::object();
        parsed["Text"] = raw;
        return group(QString::fromLatin1(raw), QString::fromLatin1(type), scans, minute, parsed);
    };
    seedHistory({textGroup("alpha-one", "text", 1, 10), textGroup("bravo-two", "text", 3, 20),
                 textGroup("charlie-hidden", "url", 1, 30), textGroup("delta-pending", "text", 1, 40)});
    QRRecordsScreen* screen = openRecords();
    ASSERT_NE(screen, nullptr);
    screen->selectedTypes().insert(QStringLiteral("text"));
    screen->filterDropdown()->config().onSortChanged(QRSortOrder::lastScanAsc);
    settle();
    deleteRow(screen, QStringLiteral("delta-pending"));
    answer = data.root() + QStringLiteral("/report.pdf");
    exportAndWait(screen);
    ASSERT_TRUE(QFile::exists(*answer));
    const QString text = pdfText(*answer);
    const qsizetype alpha = text.indexOf(QLatin1String("alpha-one"));
    const qsizetype bravo = text.indexOf(QLatin1String("bravo-two"));
    EXPECT_GE(alpha, 0);
    EXPECT_GT(bravo, alpha);
    EXPECT_FALSE(text.contains(QLatin1String("charlie-hidden")));
    EXPECT_FALSE(text.contains(QLatin1String("delta-pending")));
    EXPECT_TRUE(CustomSnackBar::currentToastMessage().isEmpty());
}

TEST_F(RecordsExportTest, AFailedWriteShowsTheErrorAndACancelShowsNothing)
{
    seedHistory({group("one", "text", 1, 10)});
    QRRecordsScreen* screen = openRecords();
    ASSERT_NE(screen, nullptr);

    answer = std::nullopt; // "Save as…" cancelled
    exportAndWait(screen);
    EXPECT_TRUE(CustomSnackBar::currentToastMessage().isEmpty());

    // A folder that is a file: the report cannot be written there.
    const QString blocker = data.root() + QStringLiteral("/blocker");
    writeFile(blocker, "x");
    answer = blocker + QStringLiteral("/report.pdf");
    exportAndWait(screen);
    EXPECT_EQ(CustomSnackBar::currentToastMessage(), "Error generating PDF");
}

TEST_F(RecordsExportTest, TheGeneratingDialogClosesWhenTheScreenWasLeft)
{
    seedHistory({group("one", "text", 1, 10)});
    QRRecordsScreen* screen = openRecords();
    ASSERT_NE(screen, nullptr);
    answer = data.root() + QStringLiteral("/left.pdf");
    QCoro::Task<> exporting = screen->exportPDF();
    ASSERT_NE(AppDialogs::currentLoading(app.get()), nullptr);
    QPointer<QRRecordsScreen> left(screen);
    app->navigator()->removePage(screen);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !AppDialogs::currentLoading(app.get()) && left.isNull(); }, kEventWaitMs));
    waitForTask(std::move(exporting));
    EXPECT_EQ(asked, 0);
}

TEST_F(RecordsScreenTest, AFailedDeletionSaysSoAndTheGroupComesBack)
{
    seedFour();
    QRRecordsScreen* screen = openRecords();
    ASSERT_NE(screen, nullptr);
    // The history cannot be written: a folder stands where its file goes
    // (permissions alone would not stop root).
    QFile::remove(historyPath());
    ASSERT_TRUE(QDir().mkpath(historyPath()));
    deleteRow(screen, QStringLiteral("wifi-b"));
    ASSERT_TRUE(
        QTest::qWaitFor([] { return CustomSnackBar::currentToastMessage() == "Failed to delete QR"; }, kEventWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows(screen->list()).contains("group_wifi-b"); }, kEventWaitMs));
    EXPECT_EQ(screen->list()->count(), 4);
}

} // namespace

} // namespace lumora_test_gui_records_records_screen_test
