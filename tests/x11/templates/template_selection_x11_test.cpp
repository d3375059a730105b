#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "app/my_app.h"
#include "app/startup.h"
#include "core/app_localizations.h"
#include "core/app_paths.h"
#include "core/preferences.h"
#include "platform/share_sheet.h"
#include "screens/create/qr_creator_screen.h"
#include "screens/main_menu/main_menu_card.h"
#include "screens/main_menu/main_menu_screen.h"
#include "screens/templates/qr_template_selection_screen.h"
#include "screens/templates/template_grid_view.h"
#include "services/stores/qr_template_service.h"
#include "support/qt_printers.h"
#include "support/temp_data_folder.h"
#include "support/ui_window.h"
#include "support/wait_until.h"
#include "ui/navigator.h"

namespace lumora_test_x11_templates_template_selection_x11_test {

namespace {

QFileDialog* shownDialog(const char* name)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QFileDialog*>(w);
            dialog && dialog->isVisible() && dialog->objectName() == QLatin1String(name))
            return dialog;
    return nullptr;
}

// Types a file name into the dialog and presses Return once its Save button
// takes it. A bare name in an empty folder: a path, or a folder with entries,
// opens the completer's popup over the field, which takes the Return key.
void typeInto(QFileDialog* dialog, const QString& fileName)
{
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    ASSERT_TRUE(QDir(dialog->directory()).isEmpty()) << dialog->directory().absolutePath().toStdString();
    // A key goes first to the shortcuts of the window with the focus: the
    // dialog takes keys once it is the active window, not the window under it.
    LUMORA_WAIT_UNTIL(QApplication::activeWindow() == dialog);
    name->selectAll();
    QTest::keyClicks(name, fileName);
    QPushButton* save = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save);
    ASSERT_NE(save, nullptr);
    LUMORA_WAIT_UNTIL(save->isEnabled());
    QTest::keyClick(name, Qt::Key_Return);
}

class TemplateSelectionX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Two stored templates before the program starts.
        QRStyleOptions style;
        style.colors.dark = 0xFF6A1B9A;
        ASSERT_TRUE(QCoro::waitFor(QRTemplateService::saveTemplate(QStringLiteral("Violet"), QStringLiteral("Seeded"),
                                                                   style, true, 0.5, 0.5, 0.25)));
        style.colors.dark = 0xFF00695C;
        ASSERT_TRUE(QCoro::waitFor(
            QRTemplateService::saveTemplate(QStringLiteral("Teal #2"), QString(), style, false, 0.4, 0.6, 0.3)));
        // Not the first start: that would put the guide over the main menu.
        Preferences::instance().setBool(QStringLiteral("has_opened_before"), true);
        data.simulateRestart();
        // The "Save as…" dialog starts in the data folder's own, empty Downloads.
        QDir().mkpath(AppPaths::downloadsDir());
        root = QCoro::waitFor(Startup::launch());
        ASSERT_NE(root, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(root, kEventWaitMs));
        root->activateWindow();
    }
    void TearDown() override
    {
        for (const char* name : {"shareSheetDialog", "templateImportDialog"})
            if (QFileDialog* dialog = shownDialog(name))
                dialog->reject();
        delete root;
        QCoreApplication::processEvents();
    }

    TempDataFolder data;
    MyApp* root = nullptr;
};

TEST_F(TemplateSelectionX11Test, FromTheMainMenuShareThroughSaveAsAndImportTheFileBack)
{
    Navigator* nav = root->navigator();
    MainMenuScreen* menu = nullptr;
    LUMORA_WAIT_UNTIL((menu = qobject_cast<MainMenuScreen*>(nav->top())) != nullptr);
    QTest::mouseClick(menu->card(QStringLiteral("qrGenerator")), Qt::LeftButton);
    // The creator opens at its data step; its templates step embeds the list.
    QRCreatorScreen* creator = nullptr;
    LUMORA_WAIT_UNTIL((creator = qobject_cast<QRCreatorScreen*>(nav->top())) != nullptr);
    creator->setState([](QRCreatorState& s) { s.step = 2; });
    QRTemplateSelectionScreen* screen = nullptr;
    LUMORA_WAIT_UNTIL((screen = nav->top()->findChild<QRTemplateSelectionScreen*>()) != nullptr);
    LUMORA_WAIT_UNTIL(!screen->isLoading());
    LUMORA_WAIT_EQ(screen->templates().size(), 2);
    const QRTemplate original = screen->templates().first();
    EXPECT_EQ(original.name, QStringLiteral("Teal #2"));

    TemplateGridView* grid = screen->grid();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->cardRect(0).center().toPoint());
    LUMORA_WAIT_UNTIL(screen->selected().has_value());

    // Share: the real "Save as…" dialog, offered the template's file name.
    QTest::mouseClick(screen->findChild<QAbstractButton*>(QStringLiteral("shareTemplate")), Qt::LeftButton);
    QFileDialog* dialog = nullptr;
    LUMORA_WAIT_UNTIL((dialog = shownDialog("shareSheetDialog")) != nullptr);
    EXPECT_EQ(dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text(),
              QStringLiteral("Teal_2.lumoratpl"));
    EXPECT_EQ(QDir(dialog->directory()).absolutePath(), QDir(AppPaths::downloadsDir()).absolutePath());
    const QString saved = AppPaths::downloadsDir() + QStringLiteral("/shared.lumoratpl");
    const int sharesBefore = ShareSheet::sharesEnded();
    ASSERT_NO_FATAL_FAILURE(typeInto(dialog, QStringLiteral("shared.lumoratpl")));
    LUMORA_WAIT_UNTIL(ShareSheet::sharesEnded() > sharesBefore);
    EXPECT_EQ(ShareSheet::lastResult().status, ShareStatus::shared);
    EXPECT_TRUE(QFile::exists(saved));
    LUMORA_WAIT_UNTIL(shownDialog("shareSheetDialog") == nullptr);

    // Import: the real open-file dialog, the saved file chosen.
    QTest::mouseClick(screen->findChild<QAbstractButton*>(QStringLiteral("importTemplate")), Qt::LeftButton);
    LUMORA_WAIT_UNTIL((dialog = shownDialog("templateImportDialog")) != nullptr);
    EXPECT_TRUE(dialog->nameFilters().join(QString()).contains(QLatin1Char('*')) || dialog->nameFilters().isEmpty());
    // The file is chosen in the dialog and its Open button pressed (typing the
    // path opens the completer's popup, which takes the Return key).
    dialog->selectFile(saved);
    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    QPushButton* open = buttons->button(QDialogButtonBox::Open);
    ASSERT_NE(open, nullptr);
    LUMORA_WAIT_UNTIL(open->isEnabled());
    QTest::mouseClick(open, Qt::LeftButton);
    LUMORA_WAIT_UNTIL(shownDialog("templateImportDialog") == nullptr);
    LUMORA_WAIT_UNTIL(screen->templates().size() == 3);

    const QRTemplate imported = screen->templates().first();
    EXPECT_NE(imported.id, original.id);
    EXPECT_EQ(imported.name, original.name);
    EXPECT_EQ(imported.description, original.description);
    EXPECT_EQ(imported.styleOptions, original.styleOptions);
    EXPECT_EQ(imported.isMerged, original.isMerged);
    EXPECT_DOUBLE_EQ(imported.qrX, original.qrX);
    EXPECT_DOUBLE_EQ(imported.qrY, original.qrY);
    EXPECT_DOUBLE_EQ(imported.qrScale, original.qrScale);
}

} // namespace

} // namespace lumora_test_x11_templates_template_selection_x11_test
