// The created-codes screen in the real main window: one code deleted by its
// own key, the query, the filter row, the creator's return, the details and
// a deletion the file refuses.
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

#include "gui/readerscreen/reader_test_support.h"
#include "qr/read/qr_result_parser.h"
#include "records_support.h"
#include "screens/reader/qr_reader_screen.h"
#include "screens/records/qr_my_codes_screen.h"
#include "screens/records/qr_records_screen.h"
#include "support/qt_printers.h"
#include "support/scoped_routes.h"
#include "support/wait_until.h"
#include "ui/page_routes.h"
#include "widgets/records/qr_type_filter_dropdown.h"

namespace lumora_test_gui_records_my_codes_screen_test {

namespace {

// Keys keep the order they are given, and a repeated key overwrites the earlier value; an empty
// list still gives an empty object, not null.
ordered_json fields(std::initializer_list<std::pair<const char*, const char*>> pairs)
{
    ordered_json data = ordered_json::object();
    for (const auto& [k, v] : pairs)
        data[k] = v;
    return data;
}

// Adds route overrides to the records window; tests register pages through routes, and those are
// undone at tear-down.
class MyCodesScreenTest : public RecordsWindowTest {
protected:
    void TearDown() override
    {
        // Restores any replaced route before the base tear-down runs.
        routes.restore();
        RecordsWindowTest::TearDown();
    }
    ScopedRoutes routes;
    QRMyCodesScreen* openMyCodes()
    {
        // Opens a 900 x 800 window and pushes the created-codes route; the result is null if that
        // route does not yield this screen.
        start(900, 800);
        return openRoute<QRMyCodesScreen>(PageRoutes::myCodes);
    }
    static void typeQuery(QRMyCodesScreen* screen, const QString& text)
    {
        // Clearing first makes each query replace the last rather than extend it; focus is needed
        // for the typed keys to reach the field, and settling lets the filtered rows appear before
        // they are read.
        screen->searchField()->clear();
        screen->searchField()->setFocus();
        QTest::keyClicks(screen->searchField(), text);
        settle();
    }
};

TEST_F(MyCodesScreenTest, DeletingOneOfTwoCodesOfOneContentKeepsTheOther)
{
    // Both encode the same content: one display text, two ids.
    LocalQRCode second =
        code("https://same.example#2", "url", fields({{"url", "https://same.example"}}), 20, QStringLiteral("Second"));
    second.displayData = QStringLiteral("https://same.example");
    seedCodes({code("https://same.example", "url", fields({{"url", "https://same.example"}}), 10), second});
    QRMyCodesScreen* screen = openMyCodes();
    ASSERT_NE(screen, nullptr);
    // Newer first: the code created at 20 leads.
    ASSERT_EQ(rows(screen->list()), (QStringList{"code_https://same.example#2", "code_https://same.example"}));
    // Removal first turns the row into a banner, and only later does the file lose the entry; the
    // wait covers that delay.
    screen->list()->trigger(0, QRCardList::Action::remove);
    ASSERT_TRUE(screen->list()->isBanner(0));
    ASSERT_TRUE(QTest::qWaitFor([] { return codesOnDisk().size() == 1; }, kEventWaitMs));
    // Only the chosen id goes, though both share one display text.
    EXPECT_EQ(codesOnDisk(), QStringList{"https://same.example"});
    EXPECT_EQ(rows(screen->list()), QStringList{"code_https://same.example"});
}

// A reader opened over the created codes (as the hotkey or a later start opens
// it) counts scans of a created code; ordered by scans, the list shows the new
// order on the way back, without a refresh.
TEST_F(MyCodesScreenTest, ScansCountedInTheReaderReorderTheListOnTheWayBack)
{
    LocalQRCode scannedBefore = code("https://a.example", "url", fields({{"url", "https://a.example"}}), 10);
    scannedBefore.scanCount = 1;
    seedCodes({scannedBefore, code("https://b.example", "url", fields({{"url", "https://b.example"}}), 20)});
    QRMyCodesScreen* screen = openMyCodes();
    ASSERT_NE(screen, nullptr);
    // Under scansDesc the code with one earlier scan leads.
    screen->setSortOrder(QRSortOrder::scansDesc);
    LUMORA_WAIT_UNTIL(!screen->isLoading());
    ASSERT_EQ(rows(screen->list()), (QStringList{"code_https://a.example", "code_https://b.example"}));

    ASSERT_TRUE(app->navigator()->pushRoute(PageRoutes::reader));
    settle();
    auto* reader = qobject_cast<QRReaderScreen*>(top());
    ASSERT_NE(reader, nullptr);
    // Waiting for each count keeps the two drops as two separate scans, lifting b to 2, above a's
    // 1.
    for (const int scans : {1, 2}) {
        reader->handleDroppedImage({pngBytes(qrImage(QStringLiteral("https://b.example"))), QStringLiteral("b.png")});
        LUMORA_WAIT_EQ(reader->scanCount(), scans);
    }
    ASSERT_TRUE(app->navigator()->pop());
    ASSERT_EQ(top(), screen);
    LUMORA_WAIT_EQ(rows(screen->list()), (QStringList{"code_https://b.example", "code_https://a.example"}));
}

TEST_F(MyCodesScreenTest, TypingFiltersByLabelAndTypeKey)
{
    seedCodes({code("w1", "wifi", fields({{"ssid", "Home"}}), 10),
               code("u1", "url", fields({{"url", "x"}}), 20, QStringLiteral("Widget shop")),
               code("t1", "text", fields({{"text", "t"}}), 30, QStringLiteral("a wish"))});
    QRMyCodesScreen* screen = openMyCodes();
    ASSERT_NE(screen, nullptr);
    struct Case {
        QString typed;
        QStringList expected;
    };
    // "wi" matches w1 by its type key, u1 by "Widget shop" (so case is ignored) and t1 by "a
    // wish"; the leading space is kept, so " wi" matches only "a wish". Rows stay newest first.
    const Case cases[] = {
        {"wi", {"code_t1", "code_u1", "code_w1"}},
        {" wi", {"code_t1"}},
        {"zz", {}},
    };
    for (const Case& c : cases) {
        typeQuery(screen, c.typed);
        EXPECT_EQ(rows(screen->list()), c.expected) << c.typed.toStdString();
    }
    EXPECT_EQ(screen->body(), QRMyCodesScreen::Body::noResults);
}

TEST_F(MyCodesScreenTest, TheFilterRowShowsOnlyForMoreThanOneType)
{
    // The two keys differ only in case, and the row stays hidden, so they count as one type.
    seedCodes({code("a", "url", fields({{"url", "a"}}), 10), code("b", "URL", fields({{"url", "b"}}), 20)});
    QRMyCodesScreen* screen = openMyCodes();
    ASSERT_NE(screen, nullptr);
    EXPECT_FALSE(screen->filterDropdown()->isVisible());
    app->navigator()->removePage(screen);

    seedCodes({code("a", "url", fields({{"url", "a"}}), 10), code("b", "wifi", fields({{"ssid", "b"}}), 20)});
    // The service is reset before reopening, so the second seed is what the new screen shows.
    LocalQRService::instance().resetForTesting();
    screen = openRoute<QRMyCodesScreen>(PageRoutes::myCodes);
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->filterDropdown()->isVisible());
    // The creation tiles: newest and oldest first by creation time.
    EXPECT_TRUE(screen->filterDropdown()->config().showCreatedSort);
    // Called as the sheet would call it; createdAsc puts a (created at 10) ahead of b (at 20).
    screen->filterDropdown()->config().onSortChanged(QRSortOrder::createdAsc);
    settle();
    EXPECT_EQ(rows(screen->list()), (QStringList{"code_a", "code_b"}));
}

TEST_F(MyCodesScreenTest, CreatePutsTheNewCodeOnTopOnReturn)
{
    seedCodes({code("old", "text", fields({{"text", "old"}}), 10)});
    QRMyCodesScreen* screen = openMyCodes();
    ASSERT_NE(screen, nullptr);
    // The creator's stand-in: stores a code, then closes (registered
    // after the window's own routes, which the window's start registers).
    QVariant given;
    // The registered page stores one code and then removes itself, returning to the list.
    routes.add(PageRoutes::creator, [&given](const QVariant& arguments) -> QWidget* {
        given = arguments;
        auto* page = new QWidget();
        page->setObjectName(QStringLiteral("fakeCreator"));
        // The zero delay lets the page be returned and pushed before the store starts; the guarded
        // pointer keeps a page destroyed during the wait from being touched.
        QTimer::singleShot(0, page, [page]() -> QCoro::Task<> {
            QPointer<QWidget> self(page);
            QCoro::Task<StoreResult<LocalQRCode>> adding =
                LocalQRService::instance().add(fields({{"text", "fresh"}}), QStringLiteral("text"),
                                               QStringLiteral("fresh"), QStringLiteral("Fresh"), QRVisibility::public_);
            co_await std::move(adding);
            if (self)
                Navigator::of(self)->removePage(self);
        });
        return page;
    });
    click(screen->createButton());
    // The create button opens the creator in regular mode.
    EXPECT_EQ(given.toMap().value("mode"), "regular");
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows(screen->list()).value(0) == "code_fresh"; }, kEventWaitMs));
    EXPECT_EQ(top(), screen);
    EXPECT_EQ(screen->list()->card(0).title, "Fresh");

    // With no creator registered the button does nothing harmful.
    routes.add(PageRoutes::creator, nullptr);
    click(screen->createButton());
    EXPECT_EQ(top(), screen);
}

TEST_F(MyCodesScreenTest, DetailsShowTheSmsWithItsMessageAndTheWholeNetworkName)
{
    LocalQRCode sms = code("sms", "sms", fields({{"phone", "+4915112345"}, {"message", "hello"}}), 10);
    // The details come from parsing this display text, which gives the phone and message fields.
    sms.displayData = QStringLiteral("sms:+4915112345?body=hello");
    LocalQRCode wifi = code("wifi", "wifi", fields({{"ssid", "Cafe;Guest"}, {"security", "WPA"}, {"password", "a;b"}}),
                            20, QStringLiteral("Cafe"));
    // The C++ escapes leave a backslash before each semicolon inside the name and password, and
    // the parsed values come back without it.
    wifi.displayData = QStringLiteral("WIFI:S:Cafe\\;Guest;T:WPA;P:a\\;b;;");
    seedCodes({sms, wifi});
    QRMyCodesScreen* screen = openMyCodes();
    ASSERT_NE(screen, nullptr);
    screen->showDetails(QStringLiteral("sms"));
    ASSERT_NE(screen->detailsSheet(), nullptr);
    EXPECT_EQ(screen->detailsSheet()->result().type, QRResultType::sms);
    EXPECT_EQ(screen->detailsSheet()->result().value(QStringLiteral("Phone")), "+4915112345");
    EXPECT_EQ(screen->detailsSheet()->result().value(QStringLiteral("Message")), "hello");
    // The sheet takes about three quarters of the window height, within 2 px.
    EXPECT_NEAR(screen->detailsSheet()->height(), app->height() * 0.75, 2);
    screen->detailsSheet()->closeSheet();
    settle();

    screen->showDetails(QStringLiteral("wifi"));
    ASSERT_NE(screen->detailsSheet(), nullptr);
    const QRResult network = screen->detailsSheet()->result();
    EXPECT_EQ(network.type, QRResultType::wifi);
    EXPECT_EQ(network.value(QStringLiteral("SSID")), "Cafe;Guest");
    EXPECT_EQ(network.value(QStringLiteral("Password")), "a;b");
}

TEST_F(MyCodesScreenTest, AFailedDeletionSaysSoAndTheCodeComesBack)
{
    seedCodes({code("keep", "text", fields({{"text", "k"}}), 10), code("gone", "text", fields({{"text", "g"}}), 20)});
    QRMyCodesScreen* screen = openMyCodes();
    ASSERT_NE(screen, nullptr);
    // A directory now stands where the codes file was, so writing the deletion fails.
    QFile::remove(codesPath());
    ASSERT_TRUE(QDir().mkpath(codesPath()));
    screen->list()->trigger(0, QRCardList::Action::remove);
    ASSERT_TRUE(
        QTest::qWaitFor([] { return CustomSnackBar::currentToastMessage() == "Failed to delete QR"; }, kEventWaitMs));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The removed row comes back in its old place, newer code first.
            return rows(screen->list()) == QStringList{"code_gone", "code_keep"};
        },
        kEventWaitMs));
}

TEST_F(MyCodesScreenTest, DeleteAllTakesPendingCodesTooAndUndoRestoresPlaceholders)
{
    seedCodes({code("a", "text", fields({{"text", "a"}}), 10), code("b", "text", fields({{"text", "b"}}), 20)});
    QRMyCodesScreen* screen = openMyCodes();
    ASSERT_NE(screen, nullptr);
    // Row 0, code b, is left pending removal when Delete all starts.
    screen->list()->trigger(0, QRCardList::Action::remove);
    screen->deleteAll();
    confirmDeleteAll();
    ASSERT_EQ(screen->body(), QRMyCodesScreen::Body::cleared);
    ASSERT_NE(screen->clearedBanner(), nullptr);
    screen->clearedBanner()->undo();
    // Undo brings the pending code back as a placeholder whose id carries the undo_ prefix, still
    // ahead of a.
    EXPECT_EQ(rows(screen->list()), (QStringList{"code_undo_b", "code_a"}));

    screen->deleteAll();
    confirmDeleteAll();
    // The second Delete all has nothing pending, empties the file and leaves the empty body with
    // its create button.
    ASSERT_TRUE(QTest::qWaitFor([] { return codesOnDisk().isEmpty(); }, kEventWaitMs));
    EXPECT_EQ(screen->body(), QRMyCodesScreen::Body::empty);
    EXPECT_TRUE(screen->emptyCreateButton()->isVisible());
}

} // namespace

} // namespace lumora_test_gui_records_my_codes_screen_test
