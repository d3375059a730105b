/*
 * Tests DetailedCorrectionDialog, the picker for an error correction level. open() starts the
 * dialog through its coroutine show() on the home widget, pairs the task with a fresh shared
 * Pending slot, finds the dialog among the host's contents and waits for its details panel to
 * finish opening. Tests then click buttons, press keys or tap the barrier, and read the answer
 * from that slot. Other tests build the dialog directly to check the fit flags for each level and
 * that its own texts stay Arabic whatever table is selected, while the buttons follow the table.
 */
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "core/app_localizations.h"
#include "support/event_wait.h"
#include "support/ui_window.h"
#include "widgets/common/detailed_correction_dialog.h"

namespace lumora_test_gui_inputs_correction_dialog_test {

namespace {

using Level = ErrorCorrectionLevel;
using Result = std::optional<Level>;

class CorrectionDialogTest : public UiWindowTest {
protected:
    void SetUp() override
    {
        UiWindowTest::SetUp();
        // Selecting "en" here makes the "Confirm" and "Cancel" checks deterministic; selectTable
        // is a static call, so the choice outlives the test, and TearDown restores it after tests
        // that switch tables.
        AppLocalizations::selectTable(QStringLiteral("en"));
    }
    void TearDown() override
    {
        AppLocalizations::selectTable(QStringLiteral("en"));
        UiWindowTest::TearDown();
    }

    // Opens the dialog and lets its first frame pass.
    DetailedCorrectionDialog* open(Level level, const QString& content)
    {
        // A new slot on every call keeps an earlier dialog's answer from satisfying this one's
        // checks, which matters in the loop that opens five dialogs in turn.
        pending = std::make_shared<Pending<Result>>();
        QCoro::Task<Result> task = DetailedCorrectionDialog::show(home, level, content);
        // The answer is read back later from pending->value, which is expected to hold a value
        // once the dialog has been confirmed or dismissed.
        keepResult(std::move(task), pending);
        // One pass of the event loop lets the dialog reach the host before the search below.
        QCoreApplication::processEvents();
        DetailedCorrectionDialog* dialog = nullptr;
        // If several dialogs were present the last one found wins; with none the result stays null
        // and callers stop on ASSERT_NE.
        for (QWidget* w : host->contents())
            if (auto* d = qobject_cast<DetailedCorrectionDialog*>(w))
                dialog = d;
        // The details open after the first frame, then grow to their height.
        if (dialog) {
            // A timeout is only recorded as a failed expectation, and the dialog is still returned
            // so the caller's checks run.
            EXPECT_TRUE(
                QTest::qWaitFor([dialog] { return dialog->detailsShown() && animationsDone(dialog); }, kEventWaitMs));
        }
        return dialog;
    }

    // Holds the answer of the dialog opened most recently; each open() replaces it.
    std::shared_ptr<Pending<Result>> pending;
};

TEST_F(CorrectionDialogTest, OpensOnTheCurrentLevelWithItsDetails)
{
    DetailedCorrectionDialog* dialog = open(Level::M, QStringLiteral("hello"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->selectedLevel(), Level::M);
    EXPECT_TRUE(dialog->detailsShown());
    EXPECT_TRUE(dialog->detailsPanel()->isVisible());
    // A height above 20 shows the panel has grown after its animation, not merely become visible
    // at zero height.
    EXPECT_GT(dialog->detailsPanel()->height(), 20);
    EXPECT_EQ(dialog->detailsLabelText(), QStringLiteral("متوسط (~15%)"));
    EXPECT_EQ(dialog->detailsExplanationText(), DetailedCorrectionDialog::levelExplanation(Level::M));
    EXPECT_LE(dialog->width(), DetailedCorrectionDialog::kMaxWidth);
    // Fixed Arabic texts; the buttons follow the interface language.
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("title"))->text(), QStringLiteral("مستوى التصحيح"));
    EXPECT_EQ(dialog->confirmButton()->text(), QStringLiteral("Confirm"));
    EXPECT_EQ(dialog->cancelButton()->text(), QStringLiteral("Cancel"));
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    ASSERT_TRUE(pending->value.has_value());
    EXPECT_EQ(*pending->value, Result(Level::M)); // unchanged level comes back as it was
}

TEST_F(CorrectionDialogTest, AnswersFollowTheButtonPressed)
{
    // Each case names itself for failure messages, acts on an open dialog, and gives the expected
    // answer: a level after a confirm, nullopt after any dismissal.
    struct Case {
        const char* name;
        std::function<void(DetailedCorrectionDialog*)> act;
        Result expected;
    };
    const std::vector<Case> cases = {
        {"tap H, confirm",
         [](DetailedCorrectionDialog* d) {
             QTest::mouseClick(d->levelButton(Level::H), Qt::LeftButton);
             QTest::mouseClick(d->confirmButton(), Qt::LeftButton);
         },
         Level::H},
        {"tap H, cancel",
         [](DetailedCorrectionDialog* d) {
             QTest::mouseClick(d->levelButton(Level::H), Qt::LeftButton);
             QTest::mouseClick(d->cancelButton(), Qt::LeftButton);
         },
         std::nullopt},
        {"tap Q then L, confirm",
         [](DetailedCorrectionDialog* d) {
             QTest::mouseClick(d->levelButton(Level::Q), Qt::LeftButton);
             // The details label follows each tap. Q is compared with levelLabel(), while L is
             // checked against its literal text.
             EXPECT_EQ(d->detailsLabelText(), DetailedCorrectionDialog::levelLabel(Level::Q));
             QTest::mouseClick(d->levelButton(Level::L), Qt::LeftButton);
             EXPECT_EQ(d->detailsLabelText(), QStringLiteral("منخفض (~7%)"));
             QTest::mouseClick(d->confirmButton(), Qt::LeftButton);
         },
         Level::L},
        {"tap H, Escape",
         [](DetailedCorrectionDialog* d) {
             QTest::mouseClick(d->levelButton(Level::H), Qt::LeftButton);
             // Focus is set so that the Escape key event is delivered to the dialog.
             d->setFocus();
             QTest::keyClick(d, Qt::Key_Escape);
         },
         std::nullopt},
        {"tap H, tap outside",
         [this](DetailedCorrectionDialog* d) {
             QTest::mouseClick(d->levelButton(Level::H), Qt::LeftButton);
             // The dialog's parent is used as the barrier, and the point (3, 3) near its corner is
             // expected to lie outside the dialog body.
             QWidget* barrier = d->parentWidget();
             QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(3, 3));
         },
         std::nullopt},
    };
    for (const Case& c : cases) {
        DetailedCorrectionDialog* dialog = open(Level::M, QStringLiteral("x"));
        ASSERT_NE(dialog, nullptr) << c.name;
        c.act(dialog);
        // Run twice so that work queued during the first pass also runs before the answer is
        // checked.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        ASSERT_TRUE(pending->value.has_value()) << c.name;
        EXPECT_EQ(*pending->value, c.expected) << c.name;
        // An empty host shows that every answer also closes the dialog, so the next open() finds
        // only the new one.
        EXPECT_TRUE(host->contents().isEmpty()) << c.name;
    }
}

TEST_F(CorrectionDialogTest, FitBadgesFollowTheContent)
{
    // Built directly rather than through show(), so no first frame passes and the details stay
    // closed.
    DetailedCorrectionDialog empty(Level::L, QString());
    EXPECT_FALSE(empty.detailsShown()); // the details open only after the first frame
    EXPECT_FALSE(empty.detailsPanel()->isVisibleTo(&empty));
    // With empty content no level gets an answer: fitsAt gives nullopt rather than true or false.
    for (Level l : {Level::L, Level::M, Level::Q, Level::H})
        EXPECT_FALSE(empty.fitsAt(l).has_value());

    // 2000 bytes fit at L (2953) and M (2331) but not at Q (1663) or H (1273).
    DetailedCorrectionDialog long_(Level::L, QString(2000, QLatin1Char('a')));
    EXPECT_EQ(long_.fitsAt(Level::L), std::optional<bool>(true));
    EXPECT_EQ(long_.fitsAt(Level::M), std::optional<bool>(true));
    EXPECT_EQ(long_.fitsAt(Level::Q), std::optional<bool>(false));
    EXPECT_EQ(long_.fitsAt(Level::H), std::optional<bool>(false));
}

TEST_F(CorrectionDialogTest, TextsStayArabicInEveryLanguage)
{
    // "en" is last, so the table the fixture expects is already selected when the loop ends.
    for (const char* code : {"fr", "tr", "en"}) {
        AppLocalizations::selectTable(QString::fromLatin1(code));
        DetailedCorrectionDialog dialog(Level::H, QStringLiteral("x"));
        EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("title"))->text(), QStringLiteral("مستوى التصحيح")) << code;
        EXPECT_EQ(dialog.detailsLabelText(), QStringLiteral("عالي جداً (~30%)")) << code;
        // The buttons are compared with translate() for each table, not with literals, because
        // they are expected to change with the language.
        EXPECT_EQ(dialog.confirmButton()->text(), AppLocalizations::translate(QStringLiteral("confirm"))) << code;
        EXPECT_EQ(dialog.cancelButton()->text(), AppLocalizations::translate(QStringLiteral("cancel"))) << code;
    }
    AppLocalizations::selectTable(QStringLiteral("fr"));
    // Proves that switching tables really changes translations, so the Arabic checks in the loop
    // are not passing just because every table is the same.
    EXPECT_NE(AppLocalizations::translate(QStringLiteral("cancel")), QStringLiteral("Cancel"));
}

// Renders the open dialog in light, dark and Arabic. Setting LUMORA_SHOT_DIR keeps the pictures.
TEST_F(CorrectionDialogTest, RendersInLightDarkAndArabic)
{
    const QString dir = qEnvironmentVariable("LUMORA_SHOT_DIR");
    for (const char* mode : {"light", "dark", "ar"}) {
        const bool dark = QLatin1String(mode) == QLatin1String("dark");
        const bool rtl = QLatin1String(mode) == QLatin1String("ar");
        setDark(dark);
        AppLocalizations::selectTable(rtl ? QStringLiteral("ar") : QStringLiteral("en"));
        window->setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        // 2000 bytes fit only at L and M (see FitBadgesFollowTheContent), so every picture shows
        // both fitting and non-fitting levels.
        DetailedCorrectionDialog* dialog = open(Level::M, QString(2000, QLatin1Char('a')));
        ASSERT_NE(dialog, nullptr);
        const QImage shot = window->grab().toImage();
        EXPECT_FALSE(shot.isNull());
        if (!dir.isEmpty()) {
            // mkpath creates the whole folder tree when it does not exist.
            QDir().mkpath(dir);
            shot.save(dir + QStringLiteral("/correction_dialog_%1.png").arg(QLatin1String(mode)));
        }
        // Cancelling closes the dialog before the next mode opens another one.
        QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    // Put back left-to-right so later tests do not inherit the Arabic layout direction.
    window->setLayoutDirection(Qt::LeftToRight);
}

} // namespace

} // namespace lumora_test_gui_inputs_correction_dialog_test
