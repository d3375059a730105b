/*
 * Renders an undo bar, an error toast and a confirmation dialog over the home page, once in the
 * light theme and once in the dark one, and checks sampled pixels against that theme's colour
 * scheme. The bool parameter both selects dark mode and names the saved pictures. The two snack
 * bars are grabbed together and then closed before the dialog opens, so the second grab shows only
 * the dialog and its barrier. The dialog is then closed through the host and its pending answer is
 * checked.
 */
#include <QDir>
#include <QTest>
#include <gtest/gtest.h>

#include "support/event_wait.h"
#include "support/scoped_override.h"
#include "support/ui_window.h"
#include "widgets/common/app_dialogs.h"
#include "widgets/common/custom_snack_bar.h"

namespace lumora_test_gui_uikit_overlay_look_test {

namespace {

// Renders the toast, the undo bar and the confirmation dialog in both themes.
// Setting LUMORA_SHOT_DIR keeps the pictures for a look.
class OverlayLookTest : public UiWindowTest, public ::testing::WithParamInterface<bool> {
protected:
    // Writes nothing unless the shot-directory environment variable is set and non-empty; mkpath
    // creates missing folders, and the dark run saves "confirm" as "<dir>/confirm_dark.png".
    void save(const QImage& image, const QString& name)
    {
        const QString dir = qEnvironmentVariable("LUMORA_SHOT_DIR");
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        image.save(dir + QLatin1Char('/') + name
                   + (GetParam() ? QStringLiteral("_dark.png") : QStringLiteral("_light.png")));
    }
};

TEST_P(OverlayLookTest, ToastUndoBarAndDialogUseTheSchemeOfTheTheme)
{
    setDark(GetParam());
    // Read after setDark so the compared colours come from the chosen theme; the assert catches a
    // switch that did not take.
    const ColorScheme scheme = theme->themeData().colorScheme;
    ASSERT_EQ(scheme.dark, GetParam());

    // The error toast is held for an hour in this scope so it cannot time out between the fade-in
    // wait and the grab.
    const ScopedOverride toastStays(CustomSnackBar::errorDurationMs, 3600 * 1000);
    auto bar = CustomSnackBar::showUndo(
        home, QStringLiteral("Code deleted"), [] {}, QStringLiteral("Undo"));
    CustomSnackBar::showError(home,
                              QStringLiteral("Could not read a code in this picture. Try a sharper image "
                                             "or move closer to the code."));
    // Both have faded in all the way.
    EXPECT_TRUE(QTest::qWaitFor([&] { return animationsDone(window.get()); }, kEventWaitMs));
    QWidget* toast = CustomSnackBar::currentToast();
    ASSERT_NE(toast, nullptr);
    const QImage toastShot = window->grab().toImage();
    save(toastShot, QStringLiteral("toast_undo"));

    // The middle of the toast's left padding is the error colour of this scheme.
    const QPoint inToast = toast->mapTo(window.get(), QPoint(12, toast->height() / 2));
    // The grab is in physical pixels, so the logical point is scaled: at a ratio of 2, point (12,
    // 20) samples pixel (24, 40). Only rgb is compared, so alpha is ignored.
    EXPECT_EQ(toastShot.pixelColor(inToast * toastShot.devicePixelRatio()).rgb(), scheme.error.rgb());
    const QPoint inBar = bar->bar()->mapTo(window.get(), QPoint(14, bar->bar()->height() / 2));
    EXPECT_EQ(toastShot.pixelColor(inBar * toastShot.devicePixelRatio()).rgb(), scheme.inverseSurface.rgb());
    // Both bars are closed before the dialog so the second grab's corner pixel differs from the
    // first only by the barrier.
    CustomSnackBar::dismissCurrent();
    bar->close(SnackBarClosedReason::hide);

    // Shared so the dialog's result can be stored after this line; it is read only after closeAll.
    auto answer = std::make_shared<Pending<bool>>();
    keepResult(AppDialogs::showConfirm(home, QStringLiteral("Delete this code?"),
                                       QStringLiteral("It will be removed from this device."), QStringLiteral("Delete"),
                                       QStringLiteral("Cancel"), true),
               answer);
    QCoreApplication::processEvents();
    const QImage dialogShot = window->grab().toImage();
    save(dialogShot, QStringLiteral("confirm"));
    // The barrier dims the page with black at 54 %.
    const QColor before = toastShot.pixelColor(2, 2);
    const QColor dimmed = dialogShot.pixelColor(2, 2);
    // 138/255 ≈ 0.541 of black, so a red of 200 is expected at about 92; only the red channel is
    // checked, within 2.
    EXPECT_NEAR(dimmed.red(), qRound(before.red() * (1 - 138 / 255.0)), 2);
    host->closeAll();
    QCoreApplication::processEvents();
    // Closing through the host, with no button pressed, still delivers an answer, and that answer
    // is false.
    ASSERT_TRUE(answer->value);
    EXPECT_FALSE(*answer->value);
}

// The name generator suffixes the test names with "light" and "dark" instead of the parameter
// index.
INSTANTIATE_TEST_SUITE_P(Themes, OverlayLookTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "dark" : "light"; });

} // namespace

} // namespace lumora_test_gui_uikit_overlay_look_test
