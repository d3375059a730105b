// A page a later start asks for ("--shortcut-settings") comes above a bottom
// sheet open in the window: it is seen and takes the clicks and keys, and the
// sheet, still open, shows again when the page closes.
#include <QLabel>
#include <gtest/gtest.h>

#include "screens/settings/settings_screen.h"
#include "shell_support.h"
#include "support/wait_until.h"
#include "ui/overlay_host.h"

namespace lumora_test_gui_shell_launch_above_overlays_test {

namespace {

class LaunchAboveOverlaysTest : public ShellTest { };

TEST_F(LaunchAboveOverlaysTest, ShortcutSettingsComeAboveAnOpenBottomSheet)
{
    start(1000, 700);
    OverlayHost* host = app->overlays();
    auto* sheet = new QLabel(QStringLiteral("sheet"));
    sheet->setMinimumSize(400, 500);
    OverlayHost::Options options;
    options.alignment = Qt::AlignBottom | Qt::AlignHCenter;
    options.fullWidth = true;
    host->showAndForget(sheet, options);
    settle();
    ASSERT_EQ(host->topModal(), sheet);

    app->handleLaunchCall(QStringLiteral("openShortcutSettings"), QVariant());
    LUMORA_WAIT_UNTIL(qobject_cast<SettingsScreen*>(top()) != nullptr);
    settle();
    auto* settings = top();
    EXPECT_TRUE(host->isShown(sheet)) << "the sheet stays open beneath";
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(host->topModal(), nullptr) << "the sheet takes no keys while Settings is open";
    // A click on the middle of the page reaches the page, not the sheet's barrier.
    const QPoint middle = settings->mapTo(app.get(), settings->rect().center());
    QWidget* under = app->childAt(middle);
    ASSERT_NE(under, nullptr);
    EXPECT_TRUE(under == settings || settings->isAncestorOf(under))
        << "the click lands on " << under->metaObject()->className();

    app->navigator()->pop();
    LUMORA_WAIT_UNTIL(sheet->isVisible());
    EXPECT_EQ(host->topModal(), sheet);
}

} // namespace

} // namespace lumora_test_gui_shell_launch_above_overlays_test
