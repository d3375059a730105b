/*
 * Tests RegularCreation::run, which renders a code from a request, checks whether it scans, asks
 * whether to proceed when it does not, and stores the code with its image in LocalQRService. Each
 * test starts from an emptied store and flushes pending writes before reading the JSON codes file
 * in the documents folder. The ask callback is either a plain lambda that counts its calls, or
 * pressInDialog, which drives the real UnscannableCodeDialog. Failures are provoked by replacing
 * the documents folder with a plain file, either before the run or from inside the ask.
 */
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include "qr/read/qr_decoder_platform.h"
#include "screens/create/steps/unscannable_code_dialog.h"
#include "services/create/regular_creation.h"
#include "services/stores/local_qr_service.h"
#include "steps_fixture.h"
#include "support/qt_printers.h"
#include "support/wait_until.h"

namespace lumora_test_gui_creator_createsteps_regular_creation_test {

namespace {

const QString kPayload = QStringLiteral("https://example.com/menu");

// A task that has already finished with value, for asks that answer at once.
QCoro::Task<bool> answer(bool value) { co_return value; }

class RegularCreationTest : public CreatorStepsTest {
protected:
    void SetUp() override
    {
        CreatorStepsTest::SetUp();
        // The store is a process-wide singleton, so each test starts from no codes.
        LocalQRService::instance().resetForTesting();
    }
    void TearDown() override
    {
        // Flushes before the reset so writes queued by this test cannot land on disk after the
        // next test has begun.
        LocalQRService::instance().flushPendingWrites();
        LocalQRService::instance().resetForTesting();
        CreatorStepsTest::TearDown();
    }

    static RegularCreationRequest request(bool readable)
    {
        RegularCreationRequest r;
        r.dataType = QStringLiteral("url");
        r.payload = kPayload;
        r.dataMap = ordered_json{{"url", kPayload.toStdString()}};
        // The surrounding spaces are expected to be trimmed: the stored label is "Menu".
        r.labelText = QStringLiteral("  Menu  ");
        if (!readable)
            r.style.colors.dark = 0xFFFFFFFF; // white on white: renders, never reads
        return r;
    }

    RegularCreationResult create(bool readable, RegularCreation::AskProceed ask)
    {
        RegularCreationResult result = waitForTask(RegularCreation::run(request(readable), std::move(ask)));
        // Flushed so that codesFile() and a reload see what the run stored.
        LocalQRService::instance().flushPendingWrites();
        return result;
    }

    QByteArray codesFile() const
    {
        QFile f(data.documents() + QStringLiteral("/local_qr_codes.json"));
        // A missing or unreadable file reads as empty bytes.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // "Continue anyway" (true) or "Back to edit" (false) in the real dialog, once it shows.
    RegularCreation::AskProceed pressInDialog(bool proceed)
    {
        return [this, proceed]() -> QCoro::Task<bool> {
            // Queued with zero delay so the click runs only after ask() below has put the dialog
            // up. The ASSERT_NE inside returns from this inner lambda only.
            QTimer::singleShot(0, home, [this, proceed] {
                QWidget* dialog = waitForOverlay("unscannableCodeDialog");
                ASSERT_NE(dialog, nullptr);
                ++dialogsShown;
                const char* name = proceed ? "qrUnscannableProceed" : "qrUnscannableEdit";
                QTest::mouseClick(dialog->findChild<QPushButton*>(QString::fromLatin1(name)), Qt::LeftButton);
            });
            // The returned task resolves to the pressed button's answer: true for proceed, false
            // for edit.
            return UnscannableCodeDialog::ask(home);
        };
    }

    int dialogsShown = 0;
};

TEST_F(RegularCreationTest, AReadableCodeIsStoredWithItsLabelAndImage)
{
    int asked = 0;
    const RegularCreationResult result = create(true, [&asked] {
        ++asked;
        return answer(false);
    });
    ASSERT_EQ(result.outcome, RegularCreationOutcome::created) << result.error.toStdString();
    // A code that scans is stored without asking.
    EXPECT_EQ(asked, 0);
    const QList<LocalQRCode> all = LocalQRService::instance().all();
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all[0].displayData, kPayload);
    // The label is stored with the request's spaces trimmed.
    EXPECT_EQ(all[0].label, QStringLiteral("Menu"));
    EXPECT_EQ(all[0].dataType, QStringLiteral("url"));
    EXPECT_EQ(all[0].imageBytes, result.image);
    // The stored image decodes back to the payload.
    EXPECT_EQ(waitForTask(decodeFromBytes(result.image)), kPayload);
    // On disk as well.
    LocalQRService::instance().resetForTesting();
    // Dropping the in-memory list and loading again proves that the entry and its image were
    // written to disk.
    waitForTask(LocalQRService::instance().load());
    ASSERT_EQ(LocalQRService::instance().all().size(), 1);
    EXPECT_EQ(LocalQRService::instance().all()[0].imageBytes, result.image);
}

TEST_F(RegularCreationTest, BackToEditLeavesTheCodesFileAsItWasBesideAnOlderCodeOfTheSamePayload)
{
    // An empty ask function is enough here, since a readable code never asks.
    const RegularCreationResult older = create(true, {});
    ASSERT_EQ(older.outcome, RegularCreationOutcome::created);
    const QByteArray before = codesFile();
    ASSERT_FALSE(before.isEmpty());

    const RegularCreationResult refused = create(false, pressInDialog(false));
    EXPECT_EQ(dialogsShown, 1);
    EXPECT_EQ(refused.outcome, RegularCreationOutcome::refused);
    // Refusing writes nothing: the file is byte-for-byte what it was after the older code was
    // stored.
    EXPECT_EQ(codesFile(), before);
    const QList<LocalQRCode> all = LocalQRService::instance().all();
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all[0].id, older.code->id);
    EXPECT_EQ(all[0].imageBytes, older.image);
}

TEST_F(RegularCreationTest, ContinueAnywayKeepsTheNewCodeWithItsOwnImage)
{
    const RegularCreationResult older = create(true, {});
    ASSERT_EQ(older.outcome, RegularCreationOutcome::created);

    const RegularCreationResult kept = create(false, pressInDialog(true));
    EXPECT_EQ(dialogsShown, 1);
    ASSERT_EQ(kept.outcome, RegularCreationOutcome::created);
    ASSERT_TRUE(kept.code);
    // A new id, so the same payload yields a second entry rather than replacing the older one.
    EXPECT_NE(kept.code->id, older.code->id);
    // The kept image is the unreadable one: decoding it yields no payload.
    EXPECT_FALSE(waitForTask(decodeFromBytes(kept.image)));
    const std::optional<LocalQRCode> fresh = LocalQRService::instance().findById(kept.code->id);
    const std::optional<LocalQRCode> old = LocalQRService::instance().findById(older.code->id);
    ASSERT_TRUE(fresh && old);
    EXPECT_EQ(fresh->imageBytes, kept.image);
    EXPECT_EQ(old->imageBytes, older.image);
}

TEST_F(RegularCreationTest, AFolderThatCannotBeWrittenGivesAnErrorAndNoEntry)
{
    // The data folder is a plain file: nothing can be written under it, not even by root.
    QDir(data.documents()).removeRecursively();
    QFile blocker(data.documents());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    int asked = 0;
    const RegularCreationResult result = create(true, [&asked] {
        ++asked;
        return answer(true);
    });
    EXPECT_EQ(result.outcome, RegularCreationOutcome::failed);
    EXPECT_EQ(result.error, QStringLiteral("Failed to create code, please try again"));
    EXPECT_FALSE(result.code);
    // Storing fails before any scan check, so the ask is never reached.
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(LocalQRService::instance().all().isEmpty());
}

TEST_F(RegularCreationTest, AnImageThatCannotBeWrittenRemovesTheCodeAndIsNoSuccess)
{
    // The folder stops taking writes while the user is asked, between adding
    // the code and storing its image.
    const RegularCreationResult result = create(false, [this] {
        QDir(data.documents()).removeRecursively();
        QFile blocker(data.documents());
        EXPECT_TRUE(blocker.open(QIODevice::WriteOnly));
        return answer(true);
    });
    // The code that was added before the ask is removed again, and no image is returned.
    EXPECT_EQ(result.outcome, RegularCreationOutcome::failed);
    EXPECT_EQ(result.error, QStringLiteral("Failed to create code, please try again"));
    EXPECT_TRUE(result.image.isEmpty());
    EXPECT_TRUE(LocalQRService::instance().all().isEmpty());
}

TEST_F(RegularCreationTest, ARenderFailureRemovesTheCodeAgain)
{
    RegularCreationRequest r = request(true);
    r.payload = QString(4000, QLatin1Char('x')); // fits no symbol
    // Run with an empty ask function; the failure comes from rendering, so no ask is ever needed.
    const RegularCreationResult result = waitForTask(RegularCreation::run(r, {}));
    EXPECT_EQ(result.outcome, RegularCreationOutcome::failed);
    EXPECT_FALSE(result.error.isEmpty());
    EXPECT_TRUE(LocalQRService::instance().all().isEmpty());
}

TEST_F(RegularCreationTest, TheUnscannableDialogIgnoresATapOutside)
{
    // Shared so that keepResult can fill it in when the dialog's task completes, after this line
    // has returned.
    auto result = std::make_shared<Pending<bool>>();
    keepResult(UnscannableCodeDialog::ask(home), result);
    QWidget* dialog = waitForOverlay("unscannableCodeDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(host->isDismissible(dialog));
    // A click at the overlay's corner, outside the dialog itself.
    QTest::mouseClick(dialog->parentWidget(), Qt::LeftButton, {}, QPoint(3, 3));
    QCoreApplication::processEvents();
    EXPECT_TRUE(host->isShown(dialog));
    // The dialog is still unanswered after the outside tap.
    EXPECT_FALSE(result->value);
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("qrUnscannableEdit")), Qt::LeftButton);
    LUMORA_WAIT_UNTIL(result->value.has_value());
    // Back to edit answers false.
    EXPECT_FALSE(*result->value);
}

} // namespace

} // namespace lumora_test_gui_creator_createsteps_regular_creation_test
