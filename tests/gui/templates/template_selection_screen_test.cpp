/*
 * GUI tests for the template selection screen, run in a test window with a navigator and an
 * overlay host. Setup points the backend at a closed loopback port, so the ready-templates tab
 * fails fast, and empties the shared list of templates received by sync. Helpers seed stored
 * templates through `QRTemplateService`, push a screen and wait until its first load ends. They
 * then act on the grid by clicking card centres and badge rectangles computed by the grid view
 * itself. Share, import, the template reader, routes and sync timing are swapped through scoped
 * overrides, and teardown resets the process-wide hooks the tests touched. Screenshots are saved
 * only when an environment variable names a directory.
 */
#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <gtest/gtest.h>

#include "core/app_localizations.h"
#include "core/file_storage.h"
#include "core/preferences.h"
#include "qr/read/qr_decoder_platform.h"
#include "qr/render/image_codec.h"
#include "screens/templates/qr_template_selection_screen.h"
#include "screens/templates/template_grid_model.h"
#include "screens/templates/template_grid_view.h"
#include "screens/templates/template_preview_dialogs.h"
#include "screens/templates/template_sync_screen.h"
#include "config/backend_config.h"
#include "services/files/file_service.h"
#include "services/stores/qr_template_service.h"
#include "services/templates/ready_templates_service.h"
#include "services/templates/template_sync_service.h"
#include "support/event_wait.h"
#include "support/scoped_override.h"
#include "support/scoped_routes.h"
#include "support/test_gate.h"
#include "support/ui_window.h"
#include "ui/page_routes.h"
#include "ui/template_edit_request.h"
#include "widgets/common/admin_ads_bar.h"
#include "widgets/common/custom_snack_bar.h"
#include "widgets/common/qr_template_preview.h"

namespace lumora_test_gui_templates_template_selection_screen_test {

namespace {

using Screen = QRTemplateSelectionScreen;

// True once the spy has seen the signal, also when it came before the wait.
bool seen(QSignalSpy& spy) { return !spy.isEmpty() || spy.wait(kEventWaitMs); }

// One call the screen made to `onMultiSelectChanged`. hasAction records whether a delete action
// came with it.
struct HostCall {
    bool active;
    int count;
    bool hasAction;
};

class TemplateSelectionTest : public UiWindowTest {
protected:
    // Sets the language to English, clears the ready-template cache, and points the backend at a
    // port with no listener before any screen exists. The first load of each screen then sees this
    // configuration.
    void SetUp() override
    {
        UiWindowTest::SetUp();
        AppLocalizations::selectTable(QStringLiteral("en"));
        ReadyTemplatesService::resetForTesting();
        // No backend in these tests: the ready fetch fails fast.
        BackendConfig config = BackendConfig::defaults();
        config.baseUrl = QStringLiteral("http://127.0.0.1:1");
        BackendConfig::setCurrent(config);
        // The received list is shared process-wide. Emptying it keeps templates received in one
        // test out of another test's grid.
        TemplateSyncService::received().setValue({});
        // Screenshots in another look: LUMORA_SHOT_VARIANT "dark" or "ar".
        const QString variant = qEnvironmentVariable("LUMORA_SHOT_VARIANT");
        if (variant == QLatin1String("dark"))
            setDark(true);
        if (variant == QLatin1String("ar")) {
            AppLocalizations::selectTable(QStringLiteral("ar"));
            window->setLayoutDirection(Qt::RightToLeft);
        }
        // At width 900 the grid has three columns, per the table in
        // `GridColumnsFollowTheWidthAvailable`.
        window->resize(900, 640);
    }
    // Closes any overlays and the snack bar first, then resets each hook that setup or a test may
    // have changed: the sync host, the received list, the share facility, the backend config, the
    // ready cache and the language.
    void TearDown() override
    {
        host->closeAll();
        CustomSnackBar::dismissCurrent();
        UiWindowTest::TearDown();
        TemplateSyncService::stopHost();
        TemplateSyncService::received().setValue({});
        FileService::setShareFacility(nullptr);
        BackendConfig::reset();
        ReadyTemplatesService::resetForTesting();
        AppLocalizations::selectTable(QStringLiteral("en"));
    }

    // Saves a template with the given dark colour and reads it back as the first entry of
    // `getTemplates`. The tests rely on the newest template coming first. The copy is read before
    // any favourite toggle, so the flag is also set on it by hand.
    static QRTemplate seed(const QString& name, QRgb dark = 0xFF1A237E, bool favorite = false)
    {
        QRStyleOptions style;
        style.colors.dark = dark;
        EXPECT_TRUE(waitForTask(QRTemplateService::saveTemplate(name, QStringLiteral("A description"), style, true,
                                                                0.5, 0.5, 0.25)));
        QRTemplate saved = waitForTask(QRTemplateService::getTemplates()).first();
        if (favorite) {
            waitForTask(QRTemplateService::toggleFavorite(saved.id));
            saved.isFavorite = true;
        }
        return saved;
    }

    // The navigator takes the screen. Waiting until loading ends, then processing events once
    // more, lets the grid lay out before tests read card positions.
    Screen* open(Screen::Options options = {})
    {
        auto* screen = new Screen(std::move(options));
        nav->pushAndForget(screen);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !screen->isLoading(); }, kEventWaitMs));
        QCoreApplication::processEvents();
        return screen;
    }

    // Scrolls the card into view first, because `cardRect` gives viewport coordinates and an
    // off-screen card cannot be clicked.
    static QPoint cardCenter(Screen* screen, int row)
    {
        screen->grid()->scrollTo(screen->gridModel()->index(row));
        return screen->grid()->cardRect(row).center().toPoint();
    }
    static void tap(Screen* screen, int row)
    {
        QTest::mouseClick(screen->grid()->viewport(), Qt::LeftButton, {}, cardCenter(screen, row));
    }
    // Holds the press until the grid reports a long press, then releases. Releasing earlier would
    // count as a tap. A failed ASSERT here only leaves the helper.
    static void longPress(Screen* screen, int row)
    {
        QSignalSpy pressed(screen->grid(), &TemplateGridView::cardLongPressed);
        const QPoint at = cardCenter(screen, row);
        QTest::mousePress(screen->grid()->viewport(), Qt::LeftButton, {}, at);
        ASSERT_TRUE(seen(pressed));
        QTest::mouseRelease(screen->grid()->viewport(), Qt::LeftButton, {}, at);
    }
    static void tapBadge(Screen* screen, int row, TemplateGridView::Badge badge)
    {
        const QPoint at = screen->grid()->badgeRect(row, badge).center().toPoint();
        QTest::mouseClick(screen->grid()->viewport(), Qt::LeftButton, {}, at);
    }

    // Looks through the host's overlay widgets for the first one with this object name, or one
    // containing a child with it. Returns null if none is found or the widget is not a T.
    template <typename T>
    T* overlay(const char* name) const
    {
        for (QWidget* w : host->contents()) {
            if (w->objectName() == QLatin1String(name))
                return qobject_cast<T*>(w);
            if (T* inner = w->findChild<T*>(QString::fromLatin1(name)))
                return inner;
        }
        return nullptr;
    }
    // Waits for the confirmation dialog to appear, then clicks its confirm or cancel button.
    void answerConfirm(bool yes)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return overlay<QWidget>("confirmDialog") != nullptr; }, kEventWaitMs));
        QWidget* dialog = overlay<QWidget>("confirmDialog");
        QTest::mouseClick(dialog->findChild<QAbstractButton*>(yes ? "confirmButton" : "cancelButton"), Qt::LeftButton);
    }

    static QStringList names(const Screen* screen)
    {
        QStringList out;
        for (const QRTemplate& t : screen->templates())
            out << t.name;
        return out;
    }

    // Returns at once when no directory is set, so normal runs write nothing. The 50 ms wait lets
    // pending paints finish before the window is grabbed.
    void saveShot(const QString& name) const
    {
        const QString dir = qEnvironmentVariable("LUMORA_SHOT_DIR");
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        QTest::qWait(50);
        const QString variant = qEnvironmentVariable("LUMORA_SHOT_VARIANT", QStringLiteral("light"));
        window->grab().save(dir + QStringLiteral("/templates_%1_%2.png").arg(name, variant));
    }
};

TEST_F(TemplateSelectionTest, GridColumnsFollowTheWidthAvailable)
{
    seed(QStringLiteral("One"));
    Screen* screen = open();
    // Column boundaries: 600 gives 2 columns and 601 gives 3, 900 gives 3 and 901 gives 4, and so
    // on. Both the static rule and the live grid must agree at each width.
    const std::pair<int, int> widths[] = {{600, 2}, {601, 3}, {900, 3}, {901, 4}, {1200, 4},
                                          {1201, 5}, {1400, 5}, {1401, 6}};
    for (const auto& [width, columns] : widths) {
        EXPECT_EQ(TemplateGridModel::columnsFor(width), columns) << width;
        window->resize(width, 700);
        QCoreApplication::processEvents();
        ASSERT_EQ(screen->grid()->width(), width);
        EXPECT_EQ(screen->grid()->columns(), columns) << width;
        const QSize grid = screen->grid()->gridSize();
        // Cells are 13 apart with a width-to-height ratio of 0.9.
        EXPECT_NEAR(double(grid.width() - 13) / (grid.height() - 13), 0.9, 0.01) << width;
    }
}

TEST_F(TemplateSelectionTest, SelectionMultiSelectHostAndHouseAdsStrip)
{
    seed(QStringLiteral("A"));
    seed(QStringLiteral("B"));
    seed(QStringLiteral("C"));
    // The strip's suppress counter is shared. The test compares against its starting value, which
    // rises by one while a card is selected.
    const int baseline = AdminAdsBar::suppress().value();
    QList<HostCall> calls;
    std::function<void()> deleteAction;
    Screen::Options options;
    // Records every host notification and keeps the latest delete action, so the test can call it
    // as the host would.
    options.onMultiSelectChanged = [&](bool active, int count, std::function<void()> action) {
        calls.append({active, count, bool(action)});
        deleteAction = action;
    };
    std::optional<QRTemplate> confirmed;
    options.onTemplateSelected = [&](QRTemplate t) { confirmed = t; };
    QPointer<Screen> screen = open(std::move(options));
    // Newest first: C was seeded last.
    ASSERT_EQ(names(screen), (QStringList{"C", "B", "A"}));

    tap(screen, 0);
    ASSERT_TRUE(screen->selected());
    EXPECT_EQ(screen->selected()->name, QStringLiteral("C"));
    EXPECT_TRUE(screen->selectionBar()->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return AdminAdsBar::suppress().value() == baseline + 1; }, kEventWaitMs));
    saveShot(QStringLiteral("selected"));
    // Tapping the selected card again clears the selection; the strip comes back.
    tap(screen, 0);
    EXPECT_FALSE(screen->selected());
    EXPECT_FALSE(screen->selectionBar()->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return AdminAdsBar::suppress().value() == baseline; }, kEventWaitMs));

    // A long press while another card is selected: selection gone, the pressed card marked.
    tap(screen, 0);
    longPress(screen, 1);
    EXPECT_FALSE(screen->selected());
    EXPECT_TRUE(screen->multiSelectMode());
    EXPECT_EQ(screen->multiSelectedIds().size(), 1);
    ASSERT_EQ(calls.size(), 1);
    EXPECT_TRUE(calls[0].active && calls[0].count == 1 && calls[0].hasAction);
    // With no single selection left, the strip is no longer suppressed, and the tab bar is hidden
    // during multi-select.
    EXPECT_TRUE(QTest::qWaitFor([&] { return AdminAdsBar::suppress().value() == baseline; }, kEventWaitMs));
    EXPECT_FALSE(screen->findChild<QTabBar*>("templateTabs")->isVisible());
    // In multi-select the favourite badge is gone and every card has a marking badge.
    EXPECT_FALSE(screen->grid()->showsBadge(0, TemplateGridView::Badge::favorite));
    EXPECT_TRUE(screen->grid()->showsBadge(2, TemplateGridView::Badge::start));
    // Tapping the start badge of card 2 marks it, giving two marked cards.
    tapBadge(screen, 2, TemplateGridView::Badge::start);
    EXPECT_EQ(screen->multiSelectedIds().size(), 2);
    saveShot(QStringLiteral("multiselect"));

    // Cancelling the multi-delete deletes nothing and stays in multi-select.
    deleteAction();
    answerConfirm(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(waitForTask(QRTemplateService::getTemplates()).size(), 3);
    EXPECT_TRUE(screen->multiSelectMode());

    // Unmarking the last card leaves multi-select: inactive, 0, no action.
    tap(screen, 1);
    tap(screen, 2);
    EXPECT_FALSE(screen->multiSelectMode());
    EXPECT_FALSE(calls.last().active || calls.last().count != 0 || calls.last().hasAction);

    // Confirm hands the selection over.
    tap(screen, 2);
    QTest::mouseClick(screen->findChild<QAbstractButton*>("confirmTemplate"), Qt::LeftButton);
    ASSERT_TRUE(confirmed);
    EXPECT_EQ(confirmed->name, QStringLiteral("A"));
    // Closing the screen while selected gives the strip back once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return AdminAdsBar::suppress().value() == baseline + 1; }, kEventWaitMs));
    nav->popToRoot();
    EXPECT_TRUE(QTest::qWaitFor([&] { return screen.isNull(); }, kEventWaitMs));
    EXPECT_EQ(AdminAdsBar::suppress().value(), baseline);
}

TEST_F(TemplateSelectionTest, MultiDeleteAndFavourites)
{
    seed(QStringLiteral("A"));
    seed(QStringLiteral("B"));
    seed(QStringLiteral("C"));
    int favouriteChanges = 0;
    Screen::Options options;
    options.onFavoritesChanged = [&] { ++favouriteChanges; };
    Screen* screen = open(std::move(options));

    QSignalSpy done(screen, &Screen::actionFinished);
    // The favourite badge on row 1 ("B") finishes with `actionFinished`, calls
    // `onFavoritesChanged` once and marks the row as a favourite.
    tapBadge(screen, 1, TemplateGridView::Badge::favorite);
    ASSERT_TRUE(seen(done));
    EXPECT_EQ(favouriteChanges, 1);
    EXPECT_TRUE(screen->templates()[1].isFavorite);

    // The favourites view reloads and shows only B; toggling again returns to C, B, A.
    screen->toggleFavoritesView();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->isLoading(); }, kEventWaitMs));
    EXPECT_EQ(names(screen), QStringList{"B"});
    EXPECT_TRUE(screen->findChild<QWidget*>("favoritesHeader")->isVisible());
    saveShot(QStringLiteral("favorites"));
    screen->toggleFavoritesView();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->isLoading(); }, kEventWaitMs));

    // Marks row 0 ("C") by long press and row 2 ("A") by tap, then deletes both after confirming.
    // Only B remains and multi-select ends.
    longPress(screen, 0);
    tap(screen, 2);
    done.clear();
    screen->deleteMultiSelected();
    answerConfirm(true);
    ASSERT_TRUE(seen(done));
    EXPECT_EQ(names(screen), QStringList{"B"});
    EXPECT_FALSE(screen->multiSelectMode());
}

TEST_F(TemplateSelectionTest, ShareNamesAndResults)
{
    struct Shared {
        QString name;
        QByteArray bytes;
    };
    std::optional<Shared> shared;
    ShareStatus status = ShareStatus::shared;
    // The share stub records the first file's name and bytes and answers with whatever `status`
    // holds at the time of the call.
    FileService::setShareFacility(
        [&](QStringList files, QString, std::function<void(bool)>) -> QCoro::Task<ShareSheetResult> {
            QFile file(files.value(0));
            if (file.open(QIODevice::ReadOnly))
                shared = Shared{QFileInfo(files.value(0)).fileName(), file.readAll()};
            co_return ShareSheetResult{status, QString()};
        });
    Screen* screen = open();
    // Nothing selected.
    QSignalSpy done(screen, &Screen::actionFinished);
    QTest::mouseClick(screen->findChild<QAbstractButton*>("shareTemplate"), Qt::LeftButton);
    EXPECT_EQ(CustomSnackBar::currentToastMessage(), AppLocalizations::translate("shareSelectFirst"));

    // Expected file names: a run of spaces and '#' becomes one underscore, "é" becomes an
    // underscore, and a name of blanks falls back to "template".
    const std::pair<QString, QString> cases[] = {{QStringLiteral("My Logo #1"), QStringLiteral("My_Logo_1.lumoratpl")},
                                                 {QStringLiteral("   "), QStringLiteral("template.lumoratpl")},
                                                 {QStringLiteral("Café"), QStringLiteral("Caf_.lumoratpl")}};
    for (const auto& [name, file] : cases) {
        const QRTemplate t = seed(name);
        // Reloads so the newly seeded template sits at row 0.
        waitForTask(screen->loadAllTemplates());
        tap(screen, 0);
        ASSERT_TRUE(screen->selected());
        shared.reset();
        done.clear();
        QTest::mouseClick(screen->findChild<QAbstractButton*>("shareTemplate"), Qt::LeftButton);
        ASSERT_TRUE(seen(done));
        ASSERT_TRUE(shared);
        EXPECT_EQ(shared->name, file);
        // The shared bytes must equal the service's own export of the template.
        EXPECT_EQ(shared->bytes, waitForTask(QRTemplateService::exportTemplateBytes(t)));
        // Tapping the selected card again clears the selection before the next case.
        tap(screen, 0);
    }

    // A share the sheet cannot take is reported; a dismissed one is silent.
    tap(screen, 0);
    CustomSnackBar::dismissCurrent();
    status = ShareStatus::dismissed;
    done.clear();
    QTest::mouseClick(screen->findChild<QAbstractButton*>("shareTemplate"), Qt::LeftButton);
    ASSERT_TRUE(seen(done));
    // A dismissed sheet shows no failure toast; an unavailable sheet shows shareFailed.
    EXPECT_NE(CustomSnackBar::currentToastMessage(), AppLocalizations::translate("shareFailed"));
    status = ShareStatus::unavailable;
    done.clear();
    QTest::mouseClick(screen->findChild<QAbstractButton*>("shareTemplate"), Qt::LeftButton);
    ASSERT_TRUE(seen(done));
    EXPECT_EQ(CustomSnackBar::currentToastMessage(), AppLocalizations::translate("shareFailed"));
}

TEST_F(TemplateSelectionTest, ImportTakesTemplateFilesOnly)
{
    const QRTemplate mine = seed(QStringLiteral("Mine"));
    const QByteArray file = waitForTask(QRTemplateService::exportTemplateBytes(mine));
    const QString good = data.writeDocument(QStringLiteral("in/good.lumoratpl"), file);
    const QString bad = data.writeDocument(QStringLiteral("in/notes.txt"), QByteArrayLiteral("just some notes"));
    // Larger than a template file may be (sparse: nothing is written).
    const QString huge = data.writeDocument(QStringLiteral("in/huge.lumoratpl"), file);
    {
        QFile f(huge);
        // Grows the file one byte past the service's limit.
        ASSERT_TRUE(f.resize(QRTemplateService::kMaxTemplateFileBytes + 1));
    }
    QString chosen;
    // The chooser answers with `chosen`, or with nothing when it is empty, which stands for a
    // cancelled dialog.
    ScopedOverride chooser(Screen::fileChooser, [&](QWidget*) -> QCoro::Task<std::optional<QString>> {
        co_return chosen.isEmpty() ? std::nullopt : std::optional<QString>(chosen);
    });
    Screen* screen = open();
    QSignalSpy done(screen, &Screen::actionFinished);
    // A text file and an oversize template both fail with the same toast and leave the list as it
    // was.
    for (const QString& path : {bad, huge}) {
        chosen = path;
        done.clear();
        QTest::mouseClick(screen->findChild<QAbstractButton*>("importTemplate"), Qt::LeftButton);
        ASSERT_TRUE(seen(done));
        EXPECT_EQ(CustomSnackBar::currentToastMessage(), AppLocalizations::translate("templateImportFailed"));
        EXPECT_EQ(names(screen), QStringList{"Mine"});
        CustomSnackBar::dismissCurrent();
    }
    // Cancelled: nothing happens.
    chosen.clear();
    done.clear();
    QTest::mouseClick(screen->findChild<QAbstractButton*>("importTemplate"), Qt::LeftButton);
    ASSERT_TRUE(seen(done));
    // A cancelled choice finishes the action without any toast.
    EXPECT_EQ(CustomSnackBar::currentToast(), nullptr);

    chosen = good;
    done.clear();
    QTest::mouseClick(screen->findChild<QAbstractButton*>("importTemplate"), Qt::LeftButton);
    ASSERT_TRUE(seen(done));
    EXPECT_EQ(CustomSnackBar::currentToastMessage(), AppLocalizations::translate("templateImported"));
    // Importing the export of "Mine" adds a second entry with the same name instead of replacing
    // the first.
    EXPECT_EQ(names(screen), (QStringList{"Mine", "Mine"}));
}

TEST_F(TemplateSelectionTest, TemplatesReceivedInThisRunAreDeletedFromTheRunAndEditedAsCopies)
{
    seed(QStringLiteral("Stored"));
    // A template received by sync in this run, with two files written to storage. It is placed in
    // the shared received list, not in the stored list.
    QRTemplate received;
    received.id = QStringLiteral("sync_1");
    received.name = QStringLiteral("From phone");
    received.createdAt = QDateTime::currentDateTime();
    received.sharedImport = true;
    received.previewImagePath = data.writeDocument(QStringLiteral("tpl/preview_sync_1.png"), QByteArrayLiteral("x"));
    received.backgroundImagePath = data.writeDocument(QStringLiteral("tpl/bg_sync_1.png"), QByteArrayLiteral("y"));
    TemplateSyncService::received().setValue({received});

    Screen* screen = open();
    // Received templates come before stored ones. The received card has no favourite badge; the
    // stored card does.
    ASSERT_EQ(names(screen), (QStringList{"From phone", "Stored"}));
    EXPECT_FALSE(screen->grid()->showsBadge(0, TemplateGridView::Badge::favorite));
    EXPECT_TRUE(screen->grid()->showsBadge(1, TemplateGridView::Badge::favorite));

    // Edit opens a stored copy with the fresh-duplicate flag on.
    std::optional<TemplateEditRequest> opened;
    // Replaces the editor route so the test can capture the request. It is restored once the
    // request has been seen.
    ScopedRoutes editorRoute;
    editorRoute.add(PageRoutes::templateEditor, [&](const QVariant& arguments) -> QWidget* {
        opened = arguments.value<TemplateEditRequest>();
        return new QLabel(QStringLiteral("editor"));
    });
    tap(screen, 0);
    EXPECT_TRUE(screen->findChild<QAbstractButton*>("editTemplate")->isVisible());
    screen->editSelected();
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.has_value(); }, kEventWaitMs));
    editorRoute.restore();
    EXPECT_TRUE(opened->freshDuplicate);
    // The editor gets a stored copy with a new id and " (Copy)" added to the name, so the stored
    // count goes from 1 to 2.
    EXPECT_NE(opened->tpl.id, received.id);
    EXPECT_EQ(opened->tpl.name, QStringLiteral("From phone (Copy)"));
    EXPECT_EQ(waitForTask(QRTemplateService::getTemplates()).size(), 2);
    nav->pop();
    // After the editor is popped, the screen reloads: the received template, its stored copy and
    // "Stored".
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->isLoading() && screen->templates().size() == 3; }, kEventWaitMs));

    // Delete takes it out of this run's list and deletes its files.
    QSignalSpy done(screen, &Screen::actionFinished);
    ASSERT_EQ(screen->templates().first().id, received.id);
    // A reload keeps the selection.
    ASSERT_TRUE(screen->selected());
    EXPECT_EQ(screen->selected()->id, received.id);
    // On the selected received card, the start badge asks to delete it. Confirming removes it from
    // the received list and deletes both of its files.
    tapBadge(screen, 0, TemplateGridView::Badge::start);
    answerConfirm(true);
    ASSERT_TRUE(seen(done));
    EXPECT_TRUE(TemplateSyncService::received().value().isEmpty());
    EXPECT_FALSE(QFile::exists(*received.previewImagePath));
    EXPECT_FALSE(QFile::exists(*received.backgroundImagePath));
    EXPECT_FALSE(names(screen).contains(QStringLiteral("From phone")));
    EXPECT_FALSE(screen->selected());
}

TEST_F(TemplateSelectionTest, OnlyTheNewestLoadIsShown)
{
    seed(QStringLiteral("Plain"));
    seed(QStringLiteral("Loved"), 0xFF1A237E, true);
    TestGate slowCustom;
    // Favourites are read at once, while the custom list waits on a gate. The first load can then
    // be made to finish after a newer one.
    ScopedOverride reader(Screen::templateReader, [&](bool favorites) -> QCoro::Task<QList<QRTemplate>> {
        if (favorites) {
            QCoro::Task<QList<QRTemplate>> reading = QRTemplateService::getFavoriteTemplates();
            co_return co_await std::move(reading);
        }
        co_await slowCustom.wait();
        QCoro::Task<QList<QRTemplate>> reading = QRTemplateService::getTemplatesByType(QRTemplateType::custom);
        co_return co_await std::move(reading);
    });
    // Built directly rather than through `open()`, because `open()` waits for loading to end and
    // the gated custom load would keep it waiting.
    auto* screen = new Screen({});
    nav->pushAndForget(screen);
    EXPECT_TRUE(screen->isLoading());
    screen->toggleFavoritesView();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->isLoading(); }, kEventWaitMs));
    EXPECT_EQ(names(screen), QStringList{"Loved"});
    // Opening the gate lets the older custom load finish. Its result must not replace the
    // favourites list.
    slowCustom.open();
    QCoreApplication::processEvents();
    EXPECT_EQ(names(screen), QStringList{"Loved"});
    EXPECT_TRUE(screen->favoritesView());
}

TEST_F(TemplateSelectionTest, CardBadgesInRightToLeftAndEmptyStates)
{
    Screen* screen = open();
    EXPECT_TRUE(screen->findChild<QWidget*>("emptyCustom")->isVisible());
    saveShot(QStringLiteral("empty"));
    // Tab 1 is the ready-templates tab. With no backend reachable, it shows the notice instead of
    // a grid.
    screen->setCurrentTab(1);
    QCoreApplication::processEvents();
    EXPECT_TRUE(screen->findChild<QWidget*>("readyNotice")->isVisible());
    saveShot(QStringLiteral("ready"));
    screen->setCurrentTab(0);
    screen->toggleFavoritesView();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->isLoading(); }, kEventWaitMs));
    EXPECT_TRUE(screen->findChild<QWidget*>("emptyFavorites")->isVisible());
    saveShot(QStringLiteral("empty_favorites"));
    screen->toggleFavoritesView();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->isLoading(); }, kEventWaitMs));

    seed(QStringLiteral("One"));
    waitForTask(screen->loadAllTemplates());
    window->setLayoutDirection(Qt::RightToLeft);
    QCoreApplication::processEvents();
    tap(screen, 0);
    const QRectF card = screen->grid()->cardRect(0);
    const QRectF favourite = screen->grid()->badgeRect(0, TemplateGridView::Badge::favorite);
    const QRectF start = screen->grid()->badgeRect(0, TemplateGridView::Badge::start);
    // Right to left: the favourite badge on the left, the start badge on the right, both hanging 5.5 out.
    EXPECT_DOUBLE_EQ(favourite.left(), card.left() - 5.5);
    EXPECT_DOUBLE_EQ(start.right(), card.right() + 5.5);
    EXPECT_DOUBLE_EQ(start.top(), card.top() - 5.5);
    saveShot(QStringLiteral("rtl_card"));
    window->setLayoutDirection(Qt::LeftToRight);
    QCoreApplication::processEvents();
    const QRectF leftToRight = screen->grid()->cardRect(0);
    // Left to right mirrors the layout: the start badge hangs 5.5 out on the left and the
    // favourite badge 5.5 out on the right.
    EXPECT_DOUBLE_EQ(screen->grid()->badgeRect(0, TemplateGridView::Badge::start).left(), leftToRight.left() - 5.5);
    EXPECT_DOUBLE_EQ(screen->grid()->badgeRect(0, TemplateGridView::Badge::favorite).right(),
                     leftToRight.right() + 5.5);
}

TEST_F(TemplateSelectionTest, PreviewAndReadabilityTest)
{
    // The preview side for three window sizes: 400×250 gives 180, 350×900 gives 230 and 800×500
    // gives 280.
    const std::pair<QSize, int> sides[] = {{QSize(400, 250), 180}, {QSize(350, 900), 230}, {QSize(800, 500), 280}};
    for (const auto& [size, side] : sides)
        EXPECT_EQ(TemplatePreviewDialog::previewSide(size), side);
    const QString sixty(60, QLatin1Char('a'));
    // Text of 60 characters is kept whole; at 61 it is cut to 60 with an ellipsis added.
    EXPECT_EQ(TemplateTestResultDialog::cut(sixty), sixty);
    EXPECT_EQ(TemplateTestResultDialog::cut(sixty + QLatin1Char('b')), sixty + QStringLiteral("…"));

    seed(QStringLiteral("Tested"));
    Screen* screen = open();
    tap(screen, 0);
    QSignalSpy done(screen, &Screen::actionFinished);
    // The test button renders the selected template with the sample link and decodes it. Both the
    // expected and decoded text must show that link.
    QTest::mouseClick(screen->findChild<QAbstractButton*>("testTemplate"), Qt::LeftButton);
    ASSERT_TRUE(seen(done));
    auto* result = overlay<TemplateTestResultDialog>("templateTestResultDialog");
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(result->passed());
    EXPECT_EQ(result->expectedShown(), Screen::sampleLink());
    EXPECT_EQ(result->decodedShown(), Screen::sampleLink());
    saveShot(QStringLiteral("test_result"));
    QTest::mouseClick(result->closeButton(), Qt::LeftButton);
    // Closing the result dialog must leave the overlay host empty.
    EXPECT_TRUE(QTest::qWaitFor([&] { return host->contents().isEmpty(); }, kEventWaitMs));

    QTest::mouseClick(screen->findChild<QAbstractButton*>("previewTemplate"), Qt::LeftButton);
    auto* preview = overlay<TemplatePreviewDialog>("templatePreviewDialog");
    ASSERT_NE(preview, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !preview->isLoading(); }, kEventWaitMs));
    ASSERT_TRUE(preview->imageBytes());
    EXPECT_EQ(preview->side(), TemplatePreviewDialog::previewSide(window->size()));
    // The preview image must decode back to the sample link.
    EXPECT_EQ(waitForTask(decodeFromBytes(*preview->imageBytes())), std::optional<QString>(Screen::sampleLink()));
    saveShot(QStringLiteral("preview"));
}

TEST_F(TemplateSelectionTest, PayloadMadeOfBlanksFailsTheTest)
{
    seed(QStringLiteral("Blank"));
    Screen::Options options;
    // A payload of only spaces makes the readability test fail.
    options.previewData = QStringLiteral("   ");
    Screen* screen = open(std::move(options));
    tap(screen, 0);
    QSignalSpy done(screen, &Screen::actionFinished);
    screen->testTemplateReadability();
    ASSERT_TRUE(seen(done));
    auto* result = overlay<TemplateTestResultDialog>("templateTestResultDialog");
    ASSERT_NE(result, nullptr);
    EXPECT_FALSE(result->passed());
    saveShot(QStringLiteral("test_failed"));
}

TEST_F(TemplateSelectionTest, SyncBringsTwoTemplatesFirstAndALaterOpenClearsTheirFiles)
{
    // Sync runs on loopback with a short close delay. The ticker and key rotation are set to an
    // hour so neither fires during the test.
    ScopedOverride address(TemplateSyncService::localAddressProvider,
                           [] { return std::optional<QString>(QStringLiteral("127.0.0.1")); });
    ScopedOverride closeDelay(TemplateSyncScreen::closeDelay, std::chrono::milliseconds(20));
    ScopedOverride tick(TemplateSyncScreen::tickInterval, std::chrono::hours(1));
    ScopedOverride rotation(TemplateSyncService::keyRotationInterval, std::chrono::hours(1));
    seed(QStringLiteral("Stored"));
    Screen* screen = open();

    QTest::mouseClick(screen->findChild<QAbstractButton*>("syncTemplates"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<TemplateSyncScreen*>(nav->top()) != nullptr; }, kEventWaitMs));
    auto* sync = qobject_cast<TemplateSyncScreen*>(nav->top());
    // Waits for the sync screen to publish an offer, which the phone side then pushes to.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sync->offer().has_value(); }, kEventWaitMs));

    // The phone's side: two templates sent to the offer on loopback.
    QList<QRTemplate> sent;
    for (const char* name : {"Phone one", "Phone two"}) {
        QRTemplate t;
        t.id = QString::fromLatin1(name);
        t.name = QString::fromLatin1(name);
        t.createdAt = QDateTime::currentDateTime();
        QImage picture(64, 64, QImage::Format_ARGB32);
        picture.fill(Qt::darkCyan);
        t.previewImagePath =
            data.writeDocument(QStringLiteral("phone/%1.png").arg(sent.size()), ImageCodec::encodePng(picture));
        sent.append(t);
    }
    QSignalSpy loaded(screen, &Screen::loaded);
    // Pushes two templates, each with a preview image. The result must report success and a count
    // of 2.
    const SyncPushResult pushed = waitForTask(TemplateSyncService::push(QStringLiteral("phone"), *sync->offer(), sent));
    EXPECT_EQ(pushed.status, SyncPushStatus::ok);
    EXPECT_EQ(pushed.n, 2);
    // After the push, the selection screen reloads and is back on top. The two session templates
    // come first and "Stored" comes last.
    ASSERT_TRUE(seen(loaded));
    EXPECT_EQ(nav->top(), screen);
    ASSERT_EQ(screen->templates().size(), 3);
    EXPECT_EQ(screen->templates().last().name, QStringLiteral("Stored"));
    EXPECT_TRUE(screen->gridModel()->isSession(screen->templates().first().id));

    // A later run: none held, the session files go when the screen opens.
    const QStringList files =
        Preferences::instance().getStringList(QRTemplateService::sessionBlobsKey()).value_or(QStringList());
    ASSERT_FALSE(files.isEmpty());
    for (const QString& f : files)
        EXPECT_TRUE(QFile::exists(f)) << f.toStdString();
    // With the received list emptied, a newly opened screen shows only "Stored" and deletes every
    // recorded session file.
    nav->popToRoot();
    TemplateSyncService::received().setValue({});
    Screen* later = open();
    EXPECT_EQ(names(later), QStringList{"Stored"});
    for (const QString& f : files)
        EXPECT_FALSE(QFile::exists(f)) << f.toStdString();
}

TEST_F(TemplateSelectionTest, FiveHundredTemplatesScrollToTheLastThumbnail)
{
    ordered_json list = ordered_json::array();
    QStringList entries;
    for (int i = 0; i < 500; ++i) {
        QRTemplate t;
        // Writes 500 entries straight into the stored list, bypassing the service's save. Each has
        // a distinct id and creation time.
        t.id = QString::number(1700000000000LL + i);
        t.name = QStringLiteral("Design %1").arg(i);
        t.createdAt = QDateTime::fromMSecsSinceEpoch(1700000000000LL + i);
        // The high byte is set so every dark colour is fully opaque.
        t.styleOptions.colors.dark = 0xFF000000u | ((quint32(i) * 2654435761u) & 0x7F7F7Fu);
        entries << QString::fromUtf8(json::dump(t.toJson()));
    }
    Preferences::instance().setStringList(QRTemplateService::listKey(), entries);
    Screen* screen = open();
    ASSERT_EQ(screen->templates().size(), 500);
    screen->grid()->scrollToBottom();
    QCoreApplication::processEvents();
    screen->grid()->viewport()->repaint();
    // Thumbnail 499 may take up to a minute, since it is made only once its row is painted.
    EXPECT_TRUE(QTest::qWaitFor([&] { return screen->gridModel()->hasThumbnail(499); }, 60000));
    // Rows the view passed over without painting were never asked for.
    EXPECT_FALSE(screen->gridModel()->hasThumbnail(250));
}

} // namespace

} // namespace lumora_test_gui_templates_template_selection_screen_test
