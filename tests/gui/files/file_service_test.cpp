/*
 * Tests the file service's save and share paths and two QR action helpers against a real window.
 * SetUp fixes the clock, so generated names are predictable, and installs a dialog function that
 * records each owner and request and answers with `answer`, where nullopt means the user
 * cancelled. Gate and the coroutine helpers let a test hold a dialog or share facility open until
 * it emits `opened`. Results come from waitForTask, or through keepResult into a Pending when the
 * call must stay open while the test looks around. TearDown resets every global hook and the wait
 * limit so no test leaks settings into the next.
 */
#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <unistd.h>

#include "core/app_localizations.h"
#include "core/app_paths.h"
#include "platform/share_sheet.h"
#include "services/files/file_service.h"
#include "support/qt_printers.h"
#include "support/ui_window.h"
#include "support/wait_until.h"
#include "widgets/common/custom_snack_bar.h"
#include "widgets/common/qr_actions_mixin.h"

namespace lumora_test_gui_files_file_service_test {

namespace {

// Exact English texts. They match because SetUp loads the English strings.
const QString kNotAvailable = QStringLiteral("Sharing is not available on this device");
const QString kFailedToCreate = QStringLiteral("Failed to create file for sharing");

// Returns an empty array when the file cannot be opened, so a missing file compares equal to an
// empty one.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates the parent folders first. A failing ASSERT here returns only from this helper, not from
// the calling test.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Lists files only, no folders, sorted by name, so listings compare in a fixed order.
QStringList filesIn(const QString& folder) { return QDir(folder).entryList(QDir::Files | QDir::System, QDir::Name); }

// Completes at once with the given answer, like a dialog closed immediately.
QCoro::Task<std::optional<QString>> answerWith(std::optional<QString> answer) { co_return answer; }

// Opens when the test says so.
class Gate : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void opened();
};

// Finishes only after the gate emits `opened`, so the test decides how long the dialog stays open.
QCoro::Task<std::optional<QString>> answerWhenOpened(Gate* gate, QString answer)
{
    co_await qCoro(gate, &Gate::opened);
    co_return answer;
}

// Reports a successful share, but only once the gate opens. Until then the share facility simply
// waits.
QCoro::Task<ShareSheetResult> neverAnswers(Gate* gate)
{
    co_await qCoro(gate, &Gate::opened);
    co_return ShareSheetResult{ShareStatus::shared, QString()};
}

// Fails at once with its own message.
QCoro::Task<ShareSheetResult> failedShare()
{
    co_return ShareSheetResult{ShareStatus::failed, QStringLiteral("no sheet")};
}

// The share dialog stood in: records what it was asked and answers the path
// the test set (none: the user cancelled).
class FileServiceTest : public UiWindowTest {
protected:
    void SetUp() override
    {
        UiWindowTest::SetUp();
        QCoro::waitFor(AppLocalizations::loadLocalizedStrings(QStringLiteral("en")));
        // The folder the stand-in dialog "chooses" files in.
        QDir().mkpath(data.root() + QStringLiteral("/out"));
        // Every generated name carries this fixed reading, for example
        // qr_share_1700000000123_0.png and circle_art_1700000000123.png.
        FileService::setClock([] { return qint64(1700000000123); });
        // Captures `this`, so `answer` is read when the dialog is called. A test can change it
        // between calls.
        ShareSheet::setDialog([this](QWidget* owner, ShareSheet::DialogRequest request) {
            owners << owner;
            requests << request;
            return answerWith(answer);
        });
    }
    void TearDown() override
    {
        // Hooks are global, so each one is cleared here.
        ShareSheet::setDialog(nullptr);
        FileService::setClock(nullptr);
        FileService::setShareFacility(nullptr);
        // Puts back the limit that single tests lower.
        FileService::shareWaitLimit = std::chrono::milliseconds(30000);
        // Any toast left over would break the next test's currentToast checks.
        CustomSnackBar::dismissCurrent();
        UiWindowTest::TearDown();
    }

    QString downloads() const { return AppPaths::downloadsDir(); }
    QString documents() const { return AppPaths::userDocumentsDir(); }
    QString out(const QString& name) const { return data.root() + QStringLiteral("/out/") + name; }

    // nullopt means the user cancelled.
    std::optional<QString> answer;
    // The owner widget passed to each dialog call, in order.
    QList<QWidget*> owners;
    QList<ShareSheet::DialogRequest> requests;
};

// Missing or empty images are refused with a message naming the first empty index. No file is
// written and no dialog is asked.
TEST_F(FileServiceTest, ShareImagesRefusesMissingOrEmptyImagesBeforeWritingAnything)
{
    const QByteArray png("\x89PNG-bytes");
    const struct {
        QList<QByteArray> images;
        QString message;
    } cases[] = {
        {{}, QStringLiteral("No images provided for sharing")},
        {{QByteArray()}, QStringLiteral("Image 0 is empty")},
        {{png, QByteArray(), png}, QStringLiteral("Image 1 is empty")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        const FileResult result = waitForTask(FileService::shareImages(c.images, QStringLiteral("look")));
        EXPECT_EQ(result, FileResult::error(c.message));
        EXPECT_EQ(result.type, FileResultType::error);
    }
    // Nothing may reach the temporary folder before validation passes.
    EXPECT_TRUE(filesIn(AppPaths::tempDir()).isEmpty());
    EXPECT_TRUE(requests.isEmpty());
}

// A single image goes through a save-file dialog that starts at its name in Downloads. A cancel
// still returns ok but writes nothing.
TEST_F(FileServiceTest, OneImageIsSavedWhereTheUserChoseAndACancelIsASuccessToo)
{
    QDir().mkpath(downloads());
    const QByteArray png("\x89PNG one image");

    answer = out(QStringLiteral("picked.png"));
    EXPECT_EQ(waitForTask(FileService::shareImage(png)), FileResult::ok());
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].kind, ShareSheet::DialogKind::saveFile);
    // The file's own name in Downloads is offered.
    EXPECT_EQ(requests[0].startPath, downloads() + QStringLiteral("/qr_share_1700000000123_0.png"));
    // The dialog is owned by the test's window.
    EXPECT_EQ(owners[0], window.get());
    EXPECT_EQ(readAll(*answer), png);
    // The file handed to the dialog is gone once the dialog has ended.
    EXPECT_TRUE(QDir(AppPaths::shareDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());

    answer = std::nullopt;
    QFile::remove(out(QStringLiteral("picked.png")));
    EXPECT_EQ(waitForTask(FileService::shareImage(png)), FileResult::ok());
    // The dialog was asked a second time, and the cancelled save left no file.
    EXPECT_EQ(requests.size(), 2);
    EXPECT_FALSE(QFileInfo::exists(out(QStringLiteral("picked.png"))));
}

// Several images ask for a folder. A name already taken there gets a _1 suffix instead of being
// replaced.
TEST_F(FileServiceTest, SeveralImagesGoIntoTheChosenFolderWithoutReplacingItsFiles)
{
    const QByteArray first("\x89PNG first"), second("\x89PNG second"), old("kept");
    const QString folder = data.root() + QStringLiteral("/picked");
    // Occupies the name the first image would get.
    writeFile(folder + QStringLiteral("/qr_share_1700000000123_0.png"), old);
    answer = folder;

    EXPECT_EQ(waitForTask(FileService::shareImages({first, second}, QStringLiteral("dropped text"))), FileResult::ok());
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].kind, ShareSheet::DialogKind::chooseFolder);
    // The first image moves to _0_1 while the old file stays at _0. Sorting by name puts "_0.png"
    // before "_0_1.png" because '.' sorts before '_'.
    EXPECT_EQ(
        filesIn(folder),
        QStringList({QStringLiteral("qr_share_1700000000123_0.png"), QStringLiteral("qr_share_1700000000123_0_1.png"),
                     QStringLiteral("qr_share_1700000000123_1.png")}));
    EXPECT_EQ(readAll(folder + QStringLiteral("/qr_share_1700000000123_0.png")), old);
    EXPECT_EQ(readAll(folder + QStringLiteral("/qr_share_1700000000123_0_1.png")), first);
    EXPECT_EQ(readAll(folder + QStringLiteral("/qr_share_1700000000123_1.png")), second);
}

// Two saves on the same clock reading must not overwrite each other. The second one gets a _1
// suffix.
TEST_F(FileServiceTest, TwoSavesInOneMillisecondKeepBothImages)
{
    QDir().mkpath(downloads());
    const QByteArray a("\x89PNG a"), b("\x89PNG b");
    // Both saves run at once, on the same clock reading.
    QCoro::Task<FileResult> saveA = FileService::saveImage(a);
    QCoro::Task<FileResult> saveB = FileService::saveImage(b);
    EXPECT_EQ(waitForTask(std::move(saveA)), FileResult::ok());
    EXPECT_EQ(waitForTask(std::move(saveB)), FileResult::ok());

    EXPECT_EQ(filesIn(downloads()),
              QStringList(
                  {QStringLiteral("circle_art_1700000000123.png"), QStringLiteral("circle_art_1700000000123_1.png")}));
    const QByteArray one = readAll(downloads() + QStringLiteral("/circle_art_1700000000123.png"));
    const QByteArray two = readAll(downloads() + QStringLiteral("/circle_art_1700000000123_1.png"));
    // Which save wins the plain name is not fixed, only that both sets of bytes survive.
    EXPECT_TRUE((one == a && two == b) || (one == b && two == a));
}

// Without a Downloads folder the image goes to Documents, and Downloads is not created.
TEST_F(FileServiceTest, SaveImageUsesDocumentsWhenThereIsNoDownloadsFolder)
{
    const QByteArray png("\x89PNG");
    EXPECT_EQ(waitForTask(FileService::saveImage(png)), FileResult::ok());
    EXPECT_EQ(readAll(documents() + QStringLiteral("/circle_art_1700000000123.png")), png);
    EXPECT_FALSE(QFileInfo::exists(downloads()));

    // An empty buffer is written as it is.
    QDir().mkpath(downloads());
    // Unlike shareRawFile, saveImage writes an empty buffer as a zero-byte file.
    EXPECT_EQ(waitForTask(FileService::saveImage(QByteArray())), FileResult::ok());
    const QFileInfo saved(downloads() + QStringLiteral("/circle_art_1700000000123.png"));
    EXPECT_TRUE(saved.exists());
    EXPECT_EQ(saved.size(), 0);
}

// Names containing parent references, either kind of separator, absolute paths, control
// characters, or nothing at all are refused before any dialog. A valid name is written in the
// share's own folder, never through a same-named link in the temporary folder.
TEST_F(FileServiceTest, ShareRawFileKeepsItsFileInsideTheTemporaryFolder)
{
    const QByteArray bytes("template bytes");
    const QString outside = data.root() + QStringLiteral("/outside.lqt");
    writeFile(outside, "outside");
    QDir().mkpath(AppPaths::tempDir());
    // A link in the temporary folder pointing at a file outside it, under the name the last share
    // below uses.
    ASSERT_TRUE(QFile::link(outside, AppPaths::tempDir() + QStringLiteral("/link.lqt")));
    answer = out(QStringLiteral("shared.lqt"));

    const QString refused[] = {QStringLiteral("../x"),     QStringLiteral("../outside.lqt"), QStringLiteral("a/b.lqt"),
                               QStringLiteral("a\\b.lqt"), QStringLiteral("/tmp/x.lqt"),     QStringLiteral(".."),
                               QStringLiteral("x\n.lqt"),  QStringLiteral("x\x01.lqt"),      QString()};
    // Each refused name fails with the creation error and touches nothing.
    for (const QString& name : refused) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(waitForTask(FileService::shareRawFile(bytes, name, QStringLiteral("t"))),
                  FileResult::error(kFailedToCreate));
    }
    EXPECT_TRUE(requests.isEmpty());
    EXPECT_EQ(readAll(outside), QByteArray("outside"));
    // Nothing new appeared in the data root, and the chosen-files folder stays empty.
    EXPECT_EQ(filesIn(data.root()), QStringList({QStringLiteral("outside.lqt")}));
    EXPECT_TRUE(filesIn(out(QString())).isEmpty());

    // Empty bytes get their own message and leave no file behind.
    EXPECT_EQ(waitForTask(FileService::shareRawFile(QByteArray(), QStringLiteral("empty.lqt"), QString())),
              FileResult::error(QStringLiteral("Empty file")));
    EXPECT_FALSE(QFileInfo::exists(AppPaths::tempDir() + QStringLiteral("/empty.lqt")));

    // A plain name is written in the share's own folder and handed on; a link planted in
    // the temporary folder under the same name is never written through.
    EXPECT_EQ(waitForTask(FileService::shareRawFile(bytes, QStringLiteral("My_template-1.lqt"), QStringLiteral("t"))),
              FileResult::ok());
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].kind, ShareSheet::DialogKind::saveFile);
    EXPECT_EQ(readAll(out(QStringLiteral("shared.lqt"))), bytes);
    QFile::remove(out(QStringLiteral("shared.lqt")));
    // Shares under the link's name. The outside file must stay unchanged while the chosen copy
    // gets the bytes.
    EXPECT_EQ(waitForTask(FileService::shareRawFile(bytes, QStringLiteral("link.lqt"), QStringLiteral("t"))),
              FileResult::ok());
    EXPECT_EQ(readAll(outside), QByteArray("outside"));
    EXPECT_EQ(readAll(out(QStringLiteral("shared.lqt"))), bytes);
}

// Shared files (a Wi-Fi or contact code among them) are readable by the user alone and
// last only as long as the share: each share writes into a folder of its own, mode 0700,
// inside the user's share folder, never the temporary folder all users share.
TEST_F(FileServiceTest, SharedFilesAreTheUsersAloneAndGoWhenTheShareEnds)
{
    // The full owner bits that the share folder must carry.
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    const QFileDevice::Permissions anyGroupOrOther = QFileDevice::ReadGroup | QFileDevice::WriteGroup
        | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    Gate gate;
    QStringList handed;
    bool privateWhileOpen = false;
    // Checked at the moment the facility is handed the files, while they must exist. Each file's
    // folder must sit directly in the share folder, neither folder may grant any group or other
    // bit, and the file's folder must carry all owner bits.
    FileService::setShareFacility(
        [&](QStringList files, QString, std::function<void(bool)>) -> QCoro::Task<ShareSheetResult> {
            handed = files;
            // Starts false for an empty list, so a call with no files cannot pass.
            privateWhileOpen = !files.isEmpty();
            for (const QString& file : files) {
                const QFileInfo info(file);
                const QFileInfo folder(info.absolutePath());
                const QFileInfo root(AppPaths::shareDir());
                privateWhileOpen = privateWhileOpen && info.exists() && folder.absolutePath() == root.absoluteFilePath()
                    && (folder.permissions() & anyGroupOrOther) == 0 && (root.permissions() & anyGroupOrOther) == 0
                    && (folder.permissions() & ownerOnly) == ownerOnly;
            }
            // Keeps the share open until the gate opens, so the files can be inspected meanwhile.
            return neverAnswers(&gate);
        });

    // "Share all" of a batch: each file named by its code's short id.
    const QByteArray a("\x89PNG a"), b("\x89PNG b");
    auto result = std::make_shared<Pending<FileResult>>();
    // keepResult lets the share run on while the test inspects the handed files. The third
    // argument supplies one name per image.
    keepResult(FileService::shareImages({a, b}, QStringLiteral("QR 1: 00007\nQR 2: 00008"),
                                        {QStringLiteral("00007"), QStringLiteral("00008")}),
               result);
    // Waits until the facility has been called with both files.
    LUMORA_WAIT_EQ(handed.size(), 2);
    EXPECT_TRUE(privateWhileOpen);
    EXPECT_EQ(QFileInfo(handed[0]).fileName(), QStringLiteral("00007.png"));
    EXPECT_EQ(QFileInfo(handed[1]).fileName(), QStringLiteral("00008.png"));
    EXPECT_EQ(readAll(handed[0]), a);
    EXPECT_EQ(readAll(handed[1]), b);
    // Nothing was written to the temporary folder shared by all users.
    EXPECT_TRUE(filesIn(AppPaths::tempDir()).isEmpty());

    // The dialog ends: the files and their folder go.
    Q_EMIT gate.opened();
    LUMORA_WAIT_UNTIL(result->value.has_value());
    EXPECT_EQ(*result->value, FileResult::ok());
    EXPECT_FALSE(QFileInfo::exists(handed[0]));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(handed[0]).absolutePath()));

    // A single share keeps its own name pattern, and a failed share leaves nothing either.
    FileService::setShareFacility([&](QStringList files, QString, std::function<void(bool)>) {
        handed = files;
        return failedShare();
    });
    // A failed share is no success, yet it must still clean up.
    EXPECT_FALSE(waitForTask(FileService::shareImage(a)).success);
    ASSERT_EQ(handed.size(), 1);
    EXPECT_EQ(QFileInfo(handed[0]).fileName(), QStringLiteral("qr_share_1700000000123_0.png"));
    // Even after a failure the share folder is left empty.
    EXPECT_TRUE(QDir(AppPaths::shareDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

// A copy whose target cannot be written is reported as an error rather than as a share. The
// message begins with "Cannot write " and the path.
TEST_F(FileServiceTest, ACopyThatCannotBeWrittenIsAnErrorNotAShare)
{
    const QByteArray bytes("\x89PNG");
    // A target inside a regular file cannot be written by anyone, root included.
    const QString blocker = data.root() + QStringLiteral("/not-a-folder");
    writeFile(blocker, "x");

    // The target's parent is a regular file, so the write fails whether or not permissions apply.
    answer = blocker + QStringLiteral("/saved.lqt");
    const FileResult raw = waitForTask(FileService::shareRawFile(bytes, QStringLiteral("t.lqt"), QString()));
    EXPECT_FALSE(raw.success);
    ASSERT_TRUE(raw.message);
    EXPECT_TRUE(raw.message->startsWith(QStringLiteral("Cannot write ") + blocker)) << raw.message->toStdString();

    // Uses the same `answer` through the save dialog. The message carries the "Share failed: "
    // prefix.
    const FileResult image = waitForTask(FileService::shareImage(bytes));
    EXPECT_FALSE(image.success);
    ASSERT_TRUE(image.message);
    EXPECT_TRUE(image.message->startsWith(QStringLiteral("Share failed: Cannot write ")))
        << image.message->toStdString();

    // Several files into a "folder" that is a file.
    answer = blocker;
    const FileResult several = waitForTask(FileService::shareImages({bytes, bytes}));
    EXPECT_FALSE(several.success);
    // The file standing where a folder should be is left untouched.
    EXPECT_EQ(readAll(blocker), QByteArray("x"));

    // A read-only folder, where permissions bind (not for root).
    if (geteuid() != 0) {
        const QString locked = data.root() + QStringLiteral("/locked");
        QDir().mkpath(locked);
        // Owner read and execute only, with no write.
        QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        answer = locked;
        EXPECT_FALSE(waitForTask(FileService::shareImages({bytes, bytes})).success);
        answer = locked + QStringLiteral("/one.lqt");
        EXPECT_FALSE(waitForTask(FileService::shareRawFile(bytes, QStringLiteral("u.lqt"), QString())).success);
        // Write is given back, so cleanup of the data folder can remove this folder.
        QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
}

// With no visible window there is no owner, and both share calls fail as not available without
// asking any dialog.
TEST_F(FileServiceTest, WithoutAWindowSharingIsNotAvailable)
{
    window->hide();
    QCoreApplication::processEvents();
    EXPECT_EQ(ShareSheet::ownerWindow(), nullptr);
    EXPECT_EQ(waitForTask(FileService::shareImage("\x89PNG")), FileResult::error(kNotAvailable));
    EXPECT_EQ(waitForTask(FileService::shareRawFile("x", QStringLiteral("a.lqt"), QString())),
              FileResult::error(kNotAvailable));
    EXPECT_TRUE(requests.isEmpty());
}

TEST_F(FileServiceTest, TheWaitLimitCountsOnlyTimeOutsideTheDialog)
{
    // A short limit, so a facility that never answers runs out quickly.
    FileService::shareWaitLimit = std::chrono::milliseconds(20);
    Gate gate;

    // A facility that never answers counts as unavailable, not as timed out.
    FileService::setShareFacility(
        [&gate](QStringList, QString, std::function<void(bool)>) { return neverAnswers(&gate); });
    EXPECT_EQ(waitForTask(FileService::shareImage("\x89PNG")), FileResult::error(kNotAvailable));
    // Cleared again, as in TearDown.
    FileService::setShareFacility(nullptr);

    // A user who takes longer than the limit in the dialog still shares. The
    // limit still covers the copy after the dialog, done on a worker thread:
    // it is long enough for a loaded machine, and the dialog stays open longer.
    FileService::shareWaitLimit = std::chrono::milliseconds(1500);
    const QString target = out(QStringLiteral("slow.lqt"));
    // The dialog answers `target` only when the gate opens.
    ShareSheet::setDialog(
        [&gate, target](QWidget*, ShareSheet::DialogRequest) { return answerWhenOpened(&gate, target); });
    auto result = std::make_shared<Pending<FileResult>>();
    keepResult(FileService::shareRawFile("slow", QStringLiteral("slow.lqt"), QString()), result);
    // Waits longer than the limit while the dialog is open. No result may exist yet, which shows
    // that dialog time is not counted.
    QTest::qWait(1800);
    EXPECT_FALSE(result->value);
    // Lets the dialog answer, after which the copy must finish within the limit.
    Q_EMIT gate.opened();
    LUMORA_WAIT_UNTIL(result->value.has_value());
    EXPECT_EQ(*result->value, FileResult::ok());
    EXPECT_EQ(readAll(target), QByteArray("slow"));
    // The facility of the first share has been waiting on the same gate.
}

// Without bytes the helper shows no toast and creates no folder. A save shows one of two fixed
// texts, never the failure's own message.
TEST_F(FileServiceTest, DownloadShowsOneOfTwoMessagesAndNothingWithoutBytes)
{
    waitForTask(QRActionsMixin::downloadQRImage(std::nullopt, home));
    EXPECT_EQ(CustomSnackBar::currentToast(), nullptr);
    EXPECT_FALSE(QFileInfo::exists(documents()));
    EXPECT_FALSE(QFileInfo::exists(downloads()));

    // Documents is used because the test never creates Downloads.
    waitForTask(QRActionsMixin::downloadQRImage(QByteArray("\x89PNG"), home));
    EXPECT_EQ(CustomSnackBar::currentToastMessage(), QStringLiteral("Image saved successfully"));
    EXPECT_EQ(filesIn(documents()).size(), 1);

    // Neither folder can be written: the failure's own text is not shown.
    QDir(documents()).removeRecursively();
    writeFile(documents(), "a file where the folder should be");
    waitForTask(QRActionsMixin::downloadQRImage(QByteArray("\x89PNG"), home));
    EXPECT_EQ(CustomSnackBar::currentToastMessage(), QStringLiteral("Error saving QR image"));
}

// Only the Delete button gives true. Cancel, a tap on the barrier, and Escape all give false, and
// each closes the dialog.
TEST_F(FileServiceTest, ConfirmDeleteAllIsTrueOnlyForDelete)
{
    enum class Answer {
        remove,
        cancel,
        tapOutside,
        escape
    };
    const struct {
        Answer answer;
        bool expected;
    } cases[] = {{Answer::remove, true}, {Answer::cancel, false}, {Answer::tapOutside, false}, {Answer::escape, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.answer));
        auto result = std::make_shared<Pending<bool>>();
        keepResult(QRActionsMixin::confirmDeleteAll(home), result);
        // The dialog is the newest hosted widget.
        QWidget* dialog = host->contents().isEmpty() ? nullptr : host->contents().last();
        ASSERT_NE(dialog, nullptr);
        ASSERT_EQ(dialog->objectName(), QStringLiteral("deleteAllDialog"));
        auto* cancel = dialog->findChild<QPushButton*>(QStringLiteral("cancelButton"));
        auto* remove = dialog->findChild<QPushButton*>(QStringLiteral("deleteButton"));
        ASSERT_TRUE(cancel && remove);
        EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));
        EXPECT_EQ(remove->text(), QStringLiteral("Delete"));
        switch (c.answer) {
        case Answer::remove:
            QTest::mouseClick(remove, Qt::LeftButton);
            break;
        case Answer::cancel:
            QTest::mouseClick(cancel, Qt::LeftButton);
            break;
        case Answer::tapOutside:
            // (3, 3) on the parent lies on the barrier outside the dialog.
            QTest::mouseClick(dialog->parentWidget(), Qt::LeftButton, {}, QPoint(3, 3));
            break;
        case Answer::escape:
            QTest::keyClick(dialog, Qt::Key_Escape);
            break;
        }
        QCoreApplication::processEvents();
        // The answer must be ready right after processEvents, without a further wait.
        ASSERT_TRUE(result->value);
        EXPECT_EQ(*result->value, c.expected);
        // The dialog is gone whichever way it was answered, so the next case starts clean.
        EXPECT_TRUE(host->contents().isEmpty());
    }
}

} // namespace

} // namespace lumora_test_gui_files_file_service_test

#include "file_service_test.moc"
