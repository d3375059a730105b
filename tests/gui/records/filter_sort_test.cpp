// The shared list controls in a window: the filter-and-sort button and its
// sheet, the search bar and the full-size image view, driven by clicks.
#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "core/app_localizations.h"
#include "support/png_bytes.h"
#include "support/qt_printers.h"
#include "support/ui_window.h"
#include "ui/qr_type_table.h"
#include "ui/screen_context.h"
#include "widgets/records/qr_filter_sort_sheet.h"
#include "widgets/records/qr_search_bar.h"
#include "widgets/records/qr_type_filter_dropdown.h"
#include "widgets/records/qr_view_dialog.h"
#include "widgets/records/toggle_sort_tile.h"

namespace lumora_test_gui_records_filter_sort {

// Builds the set from Latin-1 literals, so repeated keys collapse into one entry and an empty list
// gives an empty set; the tests use it to spell out expected selections.
QSet<QString> setOf(std::initializer_list<const char*> keys)
{
    QSet<QString> out;
    for (const char* k : keys)
        out.insert(QString::fromLatin1(k));
    return out;
}

// Plays the owner of the button: it keeps the selection, the sort order and counters of every
// callback, and rebuilds the button's configuration from them each time a callback fires.
class ListControlsTest : public UiWindowTest {
protected:
    void SetUp() override
    {
        // The English table is chosen before the base set-up runs, and every expected label in
        // these tests is the English text.
        AppLocalizations::selectTable(QStringLiteral("en"));
        UiWindowTest::SetUp();
    }

    // A button as an owner builds it: the owner keeps the set and the order and
    // hands the button a new configuration whenever it redraws.
    QRTypeFilterDropdown* makeDropdown(QStringList types, QRSortOrder order, bool created)
    {
        // A new set on each call means a second button made in the same test starts with nothing
        // selected; the configuration shares this pointer, so toggles in the sheet land in the
        // fixture's own set.
        selected = std::make_shared<QSet<QString>>();
        sortOrder = order;
        dropdown = new QRTypeFilterDropdown(config(types, created), home);
        dropdown->resize(240, 38);
        dropdown->show();
        return dropdown;
    }

    // Each call snapshots the current order and shares the same set; the callbacks capture the
    // types and the created flag by value, so every redraw rebuilds a button of the same shape.
    // The count is the length of the type key, so "wifi" shows 4.
    QRTypeFilterDropdown::Config config(QStringList types, bool created)
    {
        QRTypeFilterDropdown::Config c;
        c.types = types;
        c.selected = selected;
        c.countFor = [](const QString& type) { return int(type.size()); };
        // This callback never writes the set; the selection already changed through the shared
        // pointer, so the owner only counts the change and redraws.
        c.onChanged = [this, types, created] {
            ++changes;
            dropdown->setConfig(config(types, created));
        };
        c.sortOrder = sortOrder;
        // The order is stored before the rebuild so the new configuration carries it, and each
        // report is appended to told so the tests can check the exact sequence.
        c.onSortChanged = [this, types, created](QRSortOrder o) {
            sortOrder = o;
            told << o;
            dropdown->setConfig(config(types, created));
        };
        c.showCreatedSort = created;
        return c;
    }

    // Events are processed so the sheet is in the host before it is read; the cast yields null
    // when nothing is shown or the first item is not a sheet, which the tests assert against.
    QRFilterSortSheet* openSheet()
    {
        QTest::mouseClick(dropdown, Qt::LeftButton);
        QCoreApplication::processEvents();
        return qobject_cast<QRFilterSortSheet*>(host->contents().value(0));
    }

    // Clicks the centre and then drains the queue, so callbacks and redraws caused by the click
    // have run before the next assertion.
    void click(QWidget* w)
    {
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        QCoreApplication::processEvents();
    }

    // Shared with the button's configuration; it is replaced by each makeDropdown.
    std::shared_ptr<QSet<QString>> selected;
    QRSortOrder sortOrder = QRSortOrder::createdDesc;
    // Every order reported through onSortChanged, oldest first.
    QList<QRSortOrder> told;
    // Number of onChanged calls since the button was made.
    int changes = 0;
    // Null until makeDropdown runs and after a test deletes the button; the callbacks dereference
    // it.
    QRTypeFilterDropdown* dropdown = nullptr;
};

TEST_F(ListControlsTest, ButtonLabelAndHighlightFollowFilterAndSort)
{
    struct Case {
        QSet<QString> selected;
        QRSortOrder order;
        QString label;
        bool highlighted;
    };
    // The table pins these rules: one selected type shows that type's name whatever the order; two
    // show a count; three or more fall back to "Filter & Sort" yet stay highlighted; with nothing
    // selected a non-default order shows its own name, while createdDesc and lastScanDesc count as
    // unfiltered and are not highlighted.
    const Case cases[] = {
        {setOf({"url"}), QRSortOrder::lastScanDesc, QStringLiteral("URL"), true},
        {setOf({"url"}), QRSortOrder::createdDesc, QStringLiteral("URL"), true},
        {setOf({"url", "wifi", "email"}), QRSortOrder::scansDesc, QStringLiteral("Filter & Sort"), true},
        {setOf({"url", "wifi"}), QRSortOrder::createdDesc, QStringLiteral("2 Filter Applied"), true},
        {{}, QRSortOrder::createdAsc, QStringLiteral("Oldest First"), true},
        {{}, QRSortOrder::daysRemainingAsc, QStringLiteral("Expiring Soonest"), true},
        {{}, QRSortOrder::createdDesc, QStringLiteral("Filter & Sort"), false},
        {{}, QRSortOrder::lastScanDesc, QStringLiteral("Filter & Sort"), false},
    };
    for (const Case& c : cases) {
        // Some labels repeat across cases, so the trace names the expected label but not always a
        // single row.
        SCOPED_TRACE(c.label.toStdString());
        EXPECT_EQ(QRTypeFilterDropdown::labelFor(c.selected, c.order), c.label);
        EXPECT_EQ(QRTypeFilterDropdown::highlightedFor(c.selected, c.order), c.highlighted);
    }

    // The button shows the owner's state and paints the highlight in primary.
    makeDropdown({QStringLiteral("url")}, QRSortOrder::createdDesc, true);
    const QColor primary = ScreenContext::theme(dropdown).colorScheme.primary;
    // Takes a fresh grab on every call and reads the middle of the top pixel row, so each call
    // reflects the current paint.
    auto border = [this] { return dropdown->grab().toImage().pixelColor(dropdown->width() / 2, 0); };
    EXPECT_FALSE(dropdown->isHighlighted());
    const QColor plain = border();
    // Changing the shared set alone does not repaint the button; handing it a rebuilt
    // configuration, as the owner does, is what updates label and highlight.
    selected->insert(QStringLiteral("url"));
    dropdown->setConfig(config({QStringLiteral("url")}, true));
    EXPECT_EQ(dropdown->label(), QStringLiteral("URL"));
    EXPECT_TRUE(dropdown->isHighlighted());
    const QColor lit = border();
    EXPECT_NE(lit, plain);
    // Comparing blue minus red, rather than an exact colour, lets the check hold for any bluish
    // primary.
    EXPECT_GT(lit.blueF() - lit.redF(), plain.blueF() - plain.redF()) << "primary is a blue";
    EXPECT_TRUE(primary.isValid());
}

TEST_F(ListControlsTest, SheetHeightComesFromTheWindowHeight)
{
    struct Case {
        int types;
        int windowHeight;
        int height;
    };
    // Worked through: 12 types give 12 x 52 + 266 = 890 and 85 % of 800 is 680, so the cap wins;
    // at 1200 the cap is 1020 and 890 stands; 0 types leave 266; 3 types need 422 but the window
    // allows 170.
    const Case cases[] = {
        {12, 800, 680}, // 12 x 52 + 250 + 16 = 890, at most 85 % of 800
        {12, 1200, 890},
        {0, 800, 266},
        {3, 200, 170}, // a window too low for the least height: the window wins
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.types);
        EXPECT_EQ(QRTypeFilterDropdown::sheetHeight(c.types, c.windowHeight), c.height);
    }

    // The window is set to 800 high so the opened sheet must match the first table case, 680.
    window->resize(800, 800);
    QCoreApplication::processEvents();
    makeDropdown(qrTypeOrder().mid(0, 12), QRSortOrder::createdDesc, true);
    QRFilterSortSheet* sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->height(), 680);
    // QRect::bottom() is top + height - 1, so this holds only when the sheet sits flush on the
    // window's lower edge.
    EXPECT_EQ(sheet->geometry().bottom(), window->height() - 1) << "a bottom sheet";
    EXPECT_EQ(sheet->typeTiles().size(), 12);
    EXPECT_EQ(dropdown->sheet(), sheet);
}

TEST_F(ListControlsTest, SortTileGoesDescThenAscThenDesc)
{
    makeDropdown({QStringLiteral("url")}, QRSortOrder::createdDesc, true);
    QRFilterSortSheet* sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(sheet->sortTiles().size(), 3);
    // With the created tiles shown there are three sort tiles in this order: creation, scans and
    // remaining time.
    ToggleSortTile* created = sheet->sortTiles()[0];
    ToggleSortTile* scans = sheet->sortTiles()[1];
    EXPECT_EQ(sheet->sortTiles()[2]->label(), QStringLiteral("Longest Remaining First"));
    EXPECT_TRUE(created->values().isActive);
    EXPECT_FALSE(scans->values().isActive);
    EXPECT_EQ(scans->label(), QStringLiteral("Most Scanned First"));

    // A click on an inactive tile selects its descending order; each further click on the active
    // tile flips its direction.
    click(scans);
    EXPECT_EQ(sheet->order(), QRSortOrder::scansDesc);
    EXPECT_TRUE(scans->values().isActive);
    EXPECT_FALSE(scans->arrowUp());
    EXPECT_FALSE(created->values().isActive);

    click(scans);
    EXPECT_EQ(sheet->order(), QRSortOrder::scansAsc);
    EXPECT_EQ(scans->label(), QStringLiteral("Least Scanned First"));
    EXPECT_TRUE(scans->arrowUp());

    click(scans);
    EXPECT_EQ(sheet->order(), QRSortOrder::scansDesc);
    EXPECT_FALSE(scans->arrowUp());

    // One report per click, and the sheet itself never closes on a sort change.
    EXPECT_EQ(told, (QList<QRSortOrder>{QRSortOrder::scansDesc, QRSortOrder::scansAsc, QRSortOrder::scansDesc}));
    EXPECT_TRUE(host->isShown(sheet)) << "the sheet stays open";
    EXPECT_EQ(dropdown->label(), QStringLiteral("Most Scanned First")) << "the owner redrew the button";

    // The history's sheet offers the last-scan and scan-count tiles.
    host->closeAll();
    // Without the created tiles two remain; the last-scan tile is already active at lastScanDesc,
    // so a single click flips it to ascending.
    makeDropdown({}, QRSortOrder::lastScanDesc, false);
    sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(sheet->sortTiles().size(), 2);
    EXPECT_EQ(sheet->sortTiles()[0]->label(), QStringLiteral("Latest Scan First"));
    click(sheet->sortTiles()[0]);
    EXPECT_EQ(sheet->order(), QRSortOrder::lastScanAsc);
    EXPECT_EQ(sheet->allButton(), nullptr) << "no type section without types";
}

TEST_F(ListControlsTest, AllShowsOnlyWhileATypeIsSelectedAndClearsThem)
{
    const QStringList types{QStringLiteral("url"), QStringLiteral("wifi"), QStringLiteral("email")};
    makeDropdown(types, QRSortOrder::createdDesc, true);
    QRFilterSortSheet* sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_NE(sheet->allButton(), nullptr);
    EXPECT_TRUE(sheet->allButton()->isHidden());
    // The count of 4 comes from the fixture's counting rule: the length of "wifi".
    EXPECT_EQ(sheet->typeTile(QStringLiteral("wifi"))->count(), 4);

    click(sheet->typeTile(QStringLiteral("url")));
    click(sheet->typeTile(QStringLiteral("email")));
    // The set compared is the fixture's own, so the sheet wrote through the shared pointer.
    EXPECT_EQ(*selected, setOf({"url", "email"})) << "the owner's own set";
    EXPECT_EQ(changes, 2);
    EXPECT_FALSE(sheet->allButton()->isHidden());
    EXPECT_EQ(dropdown->label(), QStringLiteral("2 Filter Applied"));

    click(sheet->typeTile(QStringLiteral("email")));
    EXPECT_EQ(*selected, setOf({"url"}));
    EXPECT_EQ(dropdown->label(), QStringLiteral("URL"));

    click(sheet->typeTile(QStringLiteral("wifi")));
    click(sheet->allButton());
    EXPECT_TRUE(selected->isEmpty());
    // Five changes: url on, email on, email off, wifi on, then All clears the rest as one change.
    EXPECT_EQ(changes, 5);
    for (QRTypeCheckTile* tile : sheet->typeTiles())
        EXPECT_FALSE(tile->isChecked()) << tile->type().toStdString();
    EXPECT_TRUE(sheet->allButton()->isHidden());
    EXPECT_EQ(dropdown->label(), QStringLiteral("Filter & Sort"));
    EXPECT_FALSE(dropdown->isHighlighted());
}

TEST_F(ListControlsTest, SheetOutlivingItsButtonCallsNoOne)
{
    makeDropdown({QStringLiteral("url")}, QRSortOrder::createdDesc, true);
    QRFilterSortSheet* sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    // Once the button is gone, any callback would dereference the null dropdown; the counters
    // staying at zero show the sheet calls nothing.
    delete dropdown;
    dropdown = nullptr;
    click(sheet->typeTile(QStringLiteral("url")));
    click(sheet->sortTiles()[1]);
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(told.isEmpty());
}

TEST_F(ListControlsTest, PasteReplacesTheTextWithTheCaretAtTheEnd)
{
    SearchTextController controller;
    QStringList heard;
    auto* bar = new QRSearchBar(
        &controller, loc("searchQRCodes"), [&](const QString& t) { heard << t; }, home);
    bar->resize(320, 48);
    bar->show();
    EXPECT_EQ(bar->lineEdit()->placeholderText(), QStringLiteral("Search by name..."));
    EXPECT_FALSE(bar->hasText());
    // The end button is the paste button while the field is empty and the clear button once it
    // holds text.
    EXPECT_EQ(bar->endButton()->objectName(), QStringLiteral("pasteButton"));

    // Nothing on the clipboard: nothing happens.
    QApplication::clipboard()->clear();
    click(bar->endButton());
    EXPECT_TRUE(heard.isEmpty());

    QApplication::clipboard()->setText(QStringLiteral("https://example.org/menu"));
    bar->lineEdit()->setFocus();
    QTest::keyClicks(bar->lineEdit(), QStringLiteral("ab"));
    EXPECT_EQ(heard.last(), QStringLiteral("ab"));
    EXPECT_EQ(controller.text(), QStringLiteral("ab"));
    EXPECT_EQ(bar->endButton()->objectName(), QStringLiteral("clearButton"));
    click(bar->endButton());
    // Clearing reports an empty string to the listener as well.
    EXPECT_EQ(heard.last(), QString());
    EXPECT_EQ(bar->lineEdit()->text(), QString());

    // A field left holding only what the owner put back in.
    controller.setText(QStringLiteral("old"), 1);
    controller.clear();
    click(bar->endButton());
    EXPECT_EQ(bar->lineEdit()->text(), QStringLiteral("https://example.org/menu"));
    EXPECT_EQ(controller.text(), QStringLiteral("https://example.org/menu"));
    // The caret sits after the last of the 24 characters of the pasted text, in the field and in
    // the controller alike.
    EXPECT_EQ(bar->lineEdit()->cursorPosition(), 24);
    EXPECT_EQ(controller.cursorPosition(), 24);
    EXPECT_EQ(heard.last(), QStringLiteral("https://example.org/menu"));
    EXPECT_EQ(bar->endButton()->objectName(), QStringLiteral("clearButton"));

    // The owner's controller outlives the bar and stops reaching it.
    delete bar;
    const qsizetype before = heard.size();
    controller.setText(QStringLiteral("later"));
    EXPECT_EQ(heard.size(), before);
}

TEST_F(ListControlsTest, ImageViewSideAndOpening)
{
    // Three window sizes pin three sides; the last matches the side the test window yields below.
    EXPECT_EQ(QrViewDialog::imageSide(QSize(300, 500)), 212);
    EXPECT_EQ(QrViewDialog::imageSide(QSize(500, 200)), 160);
    EXPECT_EQ(QrViewDialog::imageSide(QSize(1000, 1200)), 340);

    // Empty bytes open nothing at all.
    showQrFullScreen(home, QByteArray());
    QCoreApplication::processEvents();
    EXPECT_TRUE(host->contents().isEmpty()) << "no image, no dialog";

    // A 2 x 2 checkerboard shown large keeps hard module edges.
    QImage image(2, 2, QImage::Format_RGB32);
    image.setPixel(0, 0, qRgb(0, 0, 0));
    image.setPixel(1, 1, qRgb(0, 0, 0));
    image.setPixel(1, 0, qRgb(255, 255, 255));
    image.setPixel(0, 1, qRgb(255, 255, 255));
    showQrFullScreen(home, pngBytes(image));
    QCoreApplication::processEvents();
    auto* dialog = qobject_cast<QrViewDialog*>(host->contents().value(0));
    ASSERT_NE(dialog, nullptr);
    const int side = QrViewDialog::imageSide(window->size());
    EXPECT_EQ(side, 340);
    const QImage shot = dialog->grab().toImage();
    // Assumes the image is centred across the dialog; the sampled row lies a quarter of the side
    // below a 20 px top offset, inside the top module row.
    const int left = (dialog->width() - side) / 2;
    const QColor nearEdge = shot.pixelColor(left + side / 2 - 2, 20 + side / 4);
    const QColor pastEdge = shot.pixelColor(left + side / 2 + 2, 20 + side / 4);
    // Two pixels either side of the centre line must be pure black and pure white; blended scaling
    // would leave grey there.
    EXPECT_EQ(nearEdge, QColor(Qt::black));
    EXPECT_EQ(pastEdge, QColor(Qt::white));

    click(dialog->closeButton());
    EXPECT_TRUE(host->contents().isEmpty());
}

} // namespace lumora_test_gui_records_filter_sort
