// A code made from the main menu to a saved file with the keyboard alone, in
// the program's own window on a real X server.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include "app/my_app.h"
#include "app/startup.h"
#include "core/app_paths.h"
#include "core/preferences.h"
#include "qr/read/qr_decoder_platform.h"
#include "screens/create/qr_creator_screen.h"
#include "screens/create/types/base_qr_input_screen.h"
#include "screens/main_menu/main_menu_card.h"
#include "screens/main_menu/main_menu_screen.h"
#include "services/stores/qr_template_service.h"
#include "support/qt_printers.h"
#include "support/temp_data_folder.h"
#include "support/test_files.h"
#include "support/ui_window.h"
#include "support/wait_for_task.h"
#include "support/wait_until.h"
#include "ui/keyboard_navigation.h"
#include "ui/navigator.h"

namespace lumora_test_x11_creator_keyboard_creation_x11_test {

namespace {

class KeyboardCreationX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        QRStyleOptions style;
        style.colors.dark = 0xFF1A237E;
        ASSERT_TRUE(QCoro::waitFor(
            QRTemplateService::saveTemplate(QStringLiteral("Navy"), QString(), style, true, 0.5, 0.5, 0.25)));
        Preferences::instance().setBool(QStringLiteral("has_opened_before"), true);
        data.simulateRestart();
        root = QCoro::waitFor(Startup::launch());
        ASSERT_NE(root, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(root, kEventWaitMs));
        root->activateWindow();
        LUMORA_WAIT_UNTIL(QApplication::activeWindow() == root);
    }
    void TearDown() override
    {
        delete root;
        QCoreApplication::processEvents();
    }

    // One key, as the keyboard sends it: to the control with the focus, else the window.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* target = QApplication::focusWidget();
        QTest::keyClick(target ? target : static_cast<QWidget*>(root), key, modifiers);
    }

    // Tab until the focus is on a control that `wanted` accepts; false when a
    // whole round of the window's controls passes without it.
    template <typename Wanted>
    bool tabTo(Wanted wanted)
    {
        for (int i = 0; i < 400; ++i) {
            if (QWidget* focus = QApplication::focusWidget(); focus && wanted(focus))
                return true;
            press(Qt::Key_Tab);
        }
        return false;
    }
    bool tabToName(const QString& name)
    {
        return tabTo([&](QWidget* w) { return w->objectName() == name; });
    }

    // The ring shows on the control the keyboard reached.
    bool ringOn(QWidget* control) const
    {
        auto* keys = root->findChild<KeyboardNavigation*>();
        QWidget* ring = keys ? keys->visibleRing() : nullptr;
        return ring && ring->parentWidget() == control && ring->isVisible();
    }

    TempDataFolder data;
    MyApp* root = nullptr;
};

TEST_F(KeyboardCreationX11Test, AUrlCodeIsCreatedAndDownloadedWithKeysAlone)
{
    Navigator* nav = root->navigator();
    MainMenuScreen* menu = nullptr;
    LUMORA_WAIT_UNTIL((menu = qobject_cast<MainMenuScreen*>(nav->top())) != nullptr);

    // The generator's card of the main menu.
    QWidget* card = menu->card(QStringLiteral("qrGenerator"));
    ASSERT_TRUE(tabTo([card](QWidget* w) { return w == card; }));
    press(Qt::Key_Return);
    QRCreatorScreen* creator = nullptr;
    LUMORA_WAIT_UNTIL((creator = qobject_cast<QRCreatorScreen*>(nav->top())) != nullptr);

    // The link's type card takes Space; its input screen opens with its field focused.
    ASSERT_TRUE(tabToName(QStringLiteral("typeCell_url")));
    EXPECT_TRUE(ringOn(QApplication::focusWidget()));
    press(Qt::Key_Space);
    BaseQRInputScreen* input = nullptr;
    LUMORA_WAIT_UNTIL((input = qobject_cast<BaseQRInputScreen*>(nav->top())) != nullptr);
    LUMORA_WAIT_UNTIL(qobject_cast<QLineEdit*>(QApplication::focusWidget()) != nullptr
                      && input->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("https://example.org/keys"));
    // Enter in the one-line field confirms the screen.
    press(Qt::Key_Return);
    LUMORA_WAIT_UNTIL(nav->top() == creator && creator->state().step == 1 && creator->state().designPreview
                      && !creator->state().isRendering);

    // Next, with its focus ring.
    ASSERT_TRUE(tabToName(QStringLiteral("designNextButton")));
    EXPECT_TRUE(ringOn(QApplication::focusWidget()));
    press(Qt::Key_Return);
    LUMORA_WAIT_UNTIL(creator->state().step == 2);

    // The template: the grid takes Space on its current card, then "Use" takes Enter.
    ASSERT_TRUE(tabToName(QStringLiteral("templateGrid")));
    press(Qt::Key_Space);
    ASSERT_TRUE(
        tabTo([](QWidget* w) { return w->objectName() == QLatin1String("confirmTemplate") && w->isVisible(); }));
    press(Qt::Key_Return);
    LUMORA_WAIT_UNTIL(creator->state().step == 3 && !creator->state().isRendering);

    // Create, with its focus ring.
    ASSERT_TRUE(tabToName(QStringLiteral("createButton")));
    EXPECT_TRUE(ringOn(QApplication::focusWidget()));
    press(Qt::Key_Return);
    LUMORA_WAIT_UNTIL(creator->state().step == 4 && creator->state().createdImage.has_value());

    // Download: the image lands in the downloads folder (else the documents folder).
    ASSERT_TRUE(tabToName(QStringLiteral("download")));
    EXPECT_TRUE(ringOn(QApplication::focusWidget()));
    press(Qt::Key_Return);
    const auto savedImages = [] {
        QStringList found;
        for (const QString& folder : {AppPaths::downloadsDir(), AppPaths::userDocumentsDir()})
            for (const QFileInfo& f : QDir(folder).entryInfoList({QStringLiteral("*.png")}, QDir::Files))
                if (fileComplete(f.absoluteFilePath()))
                    found << f.absoluteFilePath();
        return found;
    };
    LUMORA_WAIT_UNTIL(savedImages().size() == 1);
    QFile file(savedImages().first());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(waitForTask(decodeFromBytes(file.readAll())), std::optional<QString>("https://example.org/keys"));

    // The done step's own way home, by the keyboard too.
    ASSERT_TRUE(tabToName(QStringLiteral("doneClose")));
    EXPECT_TRUE(ringOn(QApplication::focusWidget()));
    press(Qt::Key_Return);
    LUMORA_WAIT_UNTIL(nav->top() == menu);
}

} // namespace

} // namespace lumora_test_x11_creator_keyboard_creation_x11_test
