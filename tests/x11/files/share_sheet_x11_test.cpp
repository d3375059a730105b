#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "app/my_app.h"
#include "app/startup.h"
#include "core/app_paths.h"
#include "platform/share_sheet.h"
#include "services/files/file_service.h"
#include "support/qt_printers.h"
#include "support/temp_data_folder.h"
#include "support/ui_window.h"
#include "support/wait_until.h"

namespace lumora_test_x11_files_share_sheet_x11_test {

namespace {

QFileDialog* shownShareDialog()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QFileDialog*>(w);
            dialog && dialog->isVisible() && dialog->objectName() == QLatin1String("shareSheetDialog"))
            return dialog;
    return nullptr;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The program's own window owns the "Save as…" dialog that stands in for the
// share sheet.
class ShareSheetX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = QCoro::waitFor(Startup::launch());
        ASSERT_NE(root, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(root, kEventWaitMs));
        root->activateWindow();
    }
    void TearDown() override
    {
        if (QFileDialog* dialog = shownShareDialog())
            dialog->reject();
        delete root;
        QCoreApplication::processEvents();
    }

    TempDataFolder data;
    MyApp* root = nullptr;
};

TEST_F(ShareSheetX11Test, TheDialogWritesTheTypedNameAndCancelIsDismissed)
{
    QDir().mkpath(AppPaths::downloadsDir());
    const QByteArray bytes("\x89PNG typed name");
    auto result = std::make_shared<Pending<FileResult>>();
    keepResult(FileService::shareRawFile(bytes, QStringLiteral("card.png"), QStringLiteral("text")), result);

    QFileDialog* dialog = nullptr;
    LUMORA_WAIT_UNTIL((dialog = shownShareDialog()) != nullptr);
    // A key goes first to the shortcuts of the window with the focus: the
    // dialog takes keys once it is the active window, not the window under it.
    LUMORA_WAIT_UNTIL(QApplication::activeWindow() == dialog);
    EXPECT_EQ(dialog->parentWidget(), root);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Save as…"));
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    // The file's own name in Downloads is offered.
    EXPECT_EQ(QDir(dialog->directory()).absolutePath(), QDir(AppPaths::downloadsDir()).absolutePath());
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), QStringLiteral("card.png"));

    // A bare name typed into the empty Downloads folder: a path, or a folder
    // with entries, opens the completer's popup over the field, which takes
    // the Return key. Return once the Save button takes the name.
    ASSERT_TRUE(QDir(AppPaths::downloadsDir()).isEmpty());
    const QString typed = AppPaths::downloadsDir() + QStringLiteral("/typed.png");
    name->selectAll();
    QTest::keyClicks(name, QStringLiteral("typed.png"));
    QPushButton* save = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save);
    ASSERT_NE(save, nullptr);
    LUMORA_WAIT_UNTIL(save->isEnabled());
    QTest::keyClick(name, Qt::Key_Return);
    LUMORA_WAIT_UNTIL(result->value.has_value());
    EXPECT_EQ(*result->value, FileResult::ok());
    EXPECT_EQ(readAll(typed), bytes);
    EXPECT_EQ(shownShareDialog(), nullptr);

    // Several files: the dialog asks for a folder; cancelling it is dismissed.
    const QString a = data.root() + QStringLiteral("/a.png"), b = data.root() + QStringLiteral("/b.png");
    QFile::copy(typed, a);
    QFile::copy(typed, b);
    auto shared = std::make_shared<Pending<ShareSheetResult>>();
    keepResult(ShareSheet::share({a, b}, QString()), shared);
    LUMORA_WAIT_UNTIL((dialog = shownShareDialog()) != nullptr);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
    LUMORA_WAIT_UNTIL(QApplication::activeWindow() == dialog);
    QTest::keyClick(dialog, Qt::Key_Escape);
    LUMORA_WAIT_UNTIL(shared->value.has_value());
    EXPECT_EQ(shared->value->status, ShareStatus::dismissed);
    EXPECT_EQ(shownShareDialog(), nullptr);
}

} // namespace

} // namespace lumora_test_x11_files_share_sheet_x11_test
