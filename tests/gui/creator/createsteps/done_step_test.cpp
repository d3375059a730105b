/*
 * Tests the done step shown after creation: the layout it builds for a single code, a batch of one
 * or a batch of several, how large a batch code placed on a picture appears, and what its
 * download, share and copy buttons write and report. Widgets are found by object name, so those
 * names are part of what is tested. Toasts are caught by a ToastWatch created before the click.
 * The Save-as dialog is replaced through ShareSheet::setDialog, so each test chooses the returned
 * path and counts how often the dialog opened.
 */
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <gtest/gtest.h>

#include "core/app_paths.h"
#include "platform/share_sheet.h"
#include "screens/create/steps/creator_done_step.h"
#include "screens/create/steps/creator_step_parts.h"
#include "steps_fixture.h"
#include "support/png_bytes.h"
#include "support/qt_printers.h"
#include "support/toast_watch.h"
#include "support/wait_until.h"
#include "ui/code_text.h"

namespace lumora_test_gui_creator_createsteps_done_step_test {

namespace {

// A 40×40 PNG of one color; different colors give different bytes, so the test can tell which
// image was written.
QByteArray pngOf(QColor color)
{
    return solidPng(QSize(40, 40), color);
}

// Completes at once with the given path, like a dialog whose answer is already known.
QCoro::Task<std::optional<QString>> answerPath(std::optional<QString> path) { co_return path; }

class DoneStepTest : public CreatorStepsTest {
protected:
    void TearDown() override
    {
        // Clears the replaced dialog so the next test does not inherit this one's answer or its
        // captured fixture pointer.
        ShareSheet::setDialog(nullptr);
        CreatorStepsTest::TearDown();
    }
    // The Save-as stand-in answers this path (none: the user cancelled).
    void saveAsAnswers(std::optional<QString> path)
    {
        // Each open increments saveAsOpened, which the share test uses to prove the dialog was
        // actually consulted.
        ShareSheet::setDialog([this, path](QWidget*, ShareSheet::DialogRequest) {
            ++saveAsOpened;
            return answerPath(path);
        });
    }
    // The toast the click raises (empty when none came).
    static QString toastAfter(QAbstractButton* button)
    {
        // Created before the click so that a toast raised during the click itself is not missed.
        const ToastWatch toasts;
        QTest::mouseClick(button, Qt::LeftButton);
        (void)QTest::qWaitFor([&] { return toasts.raised(); }, kEventWaitMs);
        // If the wait times out with no toast, the message is empty, and callers read that as "no
        // toast".
        return toasts.message();
    }
    int saveAsOpened = 0;
};

TEST_F(DoneStepTest, LayoutFollowsWhatWasCreated)
{
    // mid(0, n) gives showBatch one image per code: one for a batch of one, all three for a batch
    // of three.
    const QList<QByteArray> three = {pngOf(Qt::red), pngOf(Qt::green), pngOf(Qt::blue)};
    const struct {
        const char* name;
        bool batch;
        QStringList codes;
        QString title;
        bool singleLayout;
    } cases[] = {
        {"regular", false, {}, QStringLiteral("Smart code created successfully!"), true},
        {"batchOfOne", true, {QStringLiteral("12345")}, QStringLiteral("Smart code created successfully!"), true},
        {"batchOfThree",
         true,
         {QStringLiteral("11111"), QStringLiteral("22222"), QStringLiteral("33333")},
         QStringLiteral("3 codes created"),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* step = mount(new CreatorDoneStep());
        if (c.batch)
            step->showBatch(c.codes, three.mid(0, c.codes.size()));
        else
            step->showRegular(three[0]);
        EXPECT_EQ(step->findChild<QLabel*>(QStringLiteral("doneTitle"))->text(), c.title);
        // A single code, whether regular or a batch of one, gets the large image and one download
        // button. Several codes get result rows plus the download-all and share-all tool buttons
        // instead.
        EXPECT_EQ(step->findChild<QWidget*>(QStringLiteral("createdImage")) != nullptr, c.singleLayout);
        EXPECT_EQ(step->findChild<QPushButton*>(QStringLiteral("download")) != nullptr, c.singleLayout);
        EXPECT_EQ(step->findChild<QToolButton*>(QStringLiteral("downloadAll")) != nullptr, !c.singleLayout);
        EXPECT_EQ(step->findChild<QToolButton*>(QStringLiteral("shareAll")) != nullptr, !c.singleLayout);
        auto* shortId = step->findChild<QLabel*>(QStringLiteral("shortId"));
        // The short id label exists only for a batch of one, and then it carries that code. In
        // every other case the missing label reads as an empty string.
        EXPECT_EQ(shortId ? shortId->text() : QString(), c.batch && c.codes.size() == 1 ? c.codes[0] : QString());
        if (shortId) {
            EXPECT_TRUE(CodeText::isApplied(shortId));
        }
        if (!c.singleLayout) {
            for (int i = 0; i < 3; ++i) {
                // Rows are numbered from 0 in their object names but shown to the user as "QR 1",
                // "QR 2" and "QR 3".
                QWidget* row = step->findChild<QWidget*>(QStringLiteral("resultRow_%1").arg(i));
                ASSERT_NE(row, nullptr);
                EXPECT_EQ(row->findChild<QLabel*>(QStringLiteral("resultIndex"))->text(),
                          QStringLiteral("QR %1").arg(i + 1));
                EXPECT_EQ(row->findChild<QLabel*>(QStringLiteral("resultCode"))->text(), c.codes[i]);
                EXPECT_TRUE(CodeText::isApplied(row->findChild<QLabel*>(QStringLiteral("resultCode"))));
            }
        }
        QSignalSpy reset(step, &CreatorDoneStep::resetRequested);
        QTest::mouseClick(step->findChild<QPushButton*>(QStringLiteral("createAnother")), Qt::LeftButton);
        EXPECT_EQ(reset.count(), 1);
        // Pops the step off the navigator and runs pending events so each case mounts into a clean
        // screen.
        nav->pop();
        QCoreApplication::processEvents();
    }
}

// A batch code placed on a 1,024-px picture (a quarter of its width) is shown
// at a readable size: at least 160 px alone, at least 48 px in a row.
TEST_F(DoneStepTest, BatchCodesOnAPictureAreShownLargeEnoughToRead)
{
    QImage picture(1024, 768, QImage::Format_ARGB32);
    picture.fill(Qt::darkCyan);
    const QByteArray png = pngBytes(picture);
    // Code centred at 70% across and 60% down, its side a quarter of the picture width: 256 px on
    // this 1024-px picture.
    const CreatorDoneStep::CodePlacement placement{QPointF(0.7, 0.6), 0.25};
    const double codeSide = 0.25 * 1024;
    // The side, in pixels on the screen, of the code inside a view of the picture.
    const auto shownSide = [codeSide](QWidget* view) {
        auto* fitted = qobject_cast<FittedImageView*>(view);
        const QImage image = fitted ? fitted->image() : QImage();
        // Scales the code's side by the ratio of view width to image width. A view 320 wide
        // showing an image 512 wide shows the code at 320 × 256 / 512 = 160 px. A view that is not
        // a FittedImageView, or has no image, counts as 0 and fails the check.
        return image.isNull() ? 0.0 : view->width() * codeSide / image.width();
    };

    auto* single = mount(new CreatorDoneStep());
    single->showBatch({QStringLiteral("12345")}, {png}, placement);
    QWidget* view = single->findChild<QWidget*>(QStringLiteral("createdImage"));
    ASSERT_NE(view, nullptr);
    // Widths are only meaningful once the view has been laid out and shown.
    LUMORA_WAIT_UNTIL(view->isVisible() && view->width() > 0);
    EXPECT_GE(shownSide(view), 160.0);
    nav->pop();
    QCoreApplication::processEvents();

    auto* rows = mount(new CreatorDoneStep());
    rows->showBatch({QStringLiteral("11111"), QStringLiteral("22222")}, {png, png}, placement);
    // Uses the second row, index 1, since each row carries its own thumbnail.
    QWidget* row = rows->findChild<QWidget*>(QStringLiteral("resultRow_1"));
    ASSERT_NE(row, nullptr);
    QWidget* thumb = row->findChild<QWidget*>(QStringLiteral("resultThumb"));
    ASSERT_NE(thumb, nullptr);
    LUMORA_WAIT_UNTIL(thumb->isVisible() && thumb->width() > 0);
    EXPECT_GE(shownSide(thumb), 48.0);
    // What is saved stays the whole picture.
    EXPECT_EQ(CreatorDoneStep::codeView(picture, std::nullopt).size(), picture.size());
}

TEST_F(DoneStepTest, WithoutAnImageTheStepWaits)
{
    auto* step = mount(new CreatorDoneStep());
    step->showRegular(std::nullopt);
    EXPECT_NE(step->findChild<QWidget*>(QStringLiteral("creatorSpinner")), nullptr);
    // No download button is offered while there is nothing to save.
    EXPECT_EQ(step->findChild<QPushButton*>(QStringLiteral("download")), nullptr);
}

TEST_F(DoneStepTest, DownloadWritesThePngIntoDownloads)
{
    // Creates the folder first so the save is not blocked by a missing directory.
    QDir().mkpath(AppPaths::downloadsDir());
    const QByteArray png = pngOf(Qt::darkCyan);
    auto* step = mount(new CreatorDoneStep());
    step->showRegular(png);
    EXPECT_EQ(toastAfter(step->findChild<QPushButton*>(QStringLiteral("download"))),
              QStringLiteral("Image saved successfully"));
    const QStringList files = QDir(AppPaths::downloadsDir()).entryList({QStringLiteral("*.png")}, QDir::Files);
    // Exactly one PNG, holding the given bytes unchanged.
    ASSERT_EQ(files.size(), 1);
    QFile saved(AppPaths::downloadsDir() + QLatin1Char('/') + files[0]);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), png);
}

TEST_F(DoneStepTest, DownloadIntoAFolderThatCannotBeWrittenReportsAnError)
{
    // Downloads (and Documents) are plain files: nothing can be written under them.
    QFile(AppPaths::downloadsDir()).open(QIODevice::WriteOnly);
    // Documents is emptied first, because a file cannot be created where a folder already exists.
    QDir(AppPaths::userDocumentsDir()).removeRecursively();
    QFile(AppPaths::userDocumentsDir()).open(QIODevice::WriteOnly);
    auto* step = mount(new CreatorDoneStep());
    step->showRegular(pngOf(Qt::black));
    EXPECT_EQ(toastAfter(step->findChild<QPushButton*>(QStringLiteral("download"))),
              QStringLiteral("Error saving QR image"));
}

TEST_F(DoneStepTest, ShareGoesThroughSaveAsAndOnlyAFailureIsReported)
{
    const QByteArray png = pngOf(Qt::magenta);
    auto* step = mount(new CreatorDoneStep());
    step->showRegular(png);
    auto* share = step->findChild<QPushButton*>(QStringLiteral("share"));

    const QString chosen = data.root() + QStringLiteral("/picked.png");
    saveAsAnswers(chosen);
    // Called directly rather than through a click, so a success or a cancel can be checked without
    // waiting for a toast.
    waitForTask(step->share(png));
    EXPECT_EQ(saveAsOpened, 1);
    // A successful share raises no toast at all, not even the save-success one.
    EXPECT_EQ(CustomSnackBar::currentToast(), nullptr);
    QFile file(chosen);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), png);

    // Cancelling counts as dismissed: nothing to report.
    saveAsAnswers(std::nullopt);
    waitForTask(step->share(png));
    EXPECT_EQ(saveAsOpened, 2);
    EXPECT_EQ(CustomSnackBar::currentToast(), nullptr);

    // A place that cannot be written is an error the user sees.
    saveAsAnswers(data.root() + QStringLiteral("/no/such/folder/picked.png"));
    // None of this path's folders exist, so the write fails; clicking the real button shows the
    // resulting toast.
    const QString message = toastAfter(share);
    EXPECT_EQ(saveAsOpened, 3);
    EXPECT_FALSE(message.isEmpty());
    // Whatever its wording, the message must not be the success message.
    EXPECT_NE(message, QStringLiteral("Image saved successfully"));
}

TEST_F(DoneStepTest, CopyPutsTheShortIdOnTheClipboard)
{
    auto* step = mount(new CreatorDoneStep());
    // A batch of one shows its short id together with a copy button.
    step->showBatch({QStringLiteral("48213")}, {pngOf(Qt::gray)});
    EXPECT_EQ(toastAfter(step->findChild<QToolButton*>(QStringLiteral("copyCode"))), QStringLiteral("Code copied!"));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("48213"));
}

} // namespace

} // namespace lumora_test_gui_creator_createsteps_done_step_test
