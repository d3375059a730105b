#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

#include "platform/platform_image_picker.h"
#include "support/qt_printers.h"
#include "support/temp_data_folder.h"
#include "support/ui_window.h"
#include "support/wait_until.h"

namespace lumora_test_x11_files_image_picker_x11_test {

namespace {

QFileDialog* shownPickerDialog()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QFileDialog*>(w);
            dialog && dialog->isVisible() && dialog->objectName() == QLatin1String("imagePickerDialog"))
            return dialog;
    return nullptr;
}

QString fixturePicture() { return QStringLiteral(LUMORA_FIXTURES_DIR "/design_background.png"); }

// The image picker through the real open-file dialog, owned by a plain window.
class ImagePickerX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        PlatformImagePicker::setFileChooser(nullptr);
        owner = std::make_unique<QWidget>();
        owner->resize(640, 480);
        owner->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(owner.get(), kEventWaitMs));
    }
    void TearDown() override
    {
        if (QFileDialog* dialog = shownPickerDialog())
            dialog->reject();
        owner.reset();
        QCoreApplication::processEvents();
    }

    TempDataFolder data;
    std::unique_ptr<QWidget> owner;
};

TEST_F(ImagePickerX11Test, TheChosenFileIsReadAndCancelGivesNothing)
{
    auto picked = std::make_shared<Pending<std::optional<PlatformImageResult>>>();
    keepResult(PlatformImagePicker::pickImage(owner.get()), picked);
    QFileDialog* dialog = nullptr;
    LUMORA_WAIT_UNTIL((dialog = shownPickerDialog()) != nullptr);
    EXPECT_EQ(dialog->parentWidget(), owner.get());
    EXPECT_TRUE(dialog->nameFilters().join(QString()).contains(QStringLiteral("*.png")));
    // The file is chosen in the dialog and its Open button pressed.
    dialog->selectFile(fixturePicture());
    QPushButton* open = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open);
    ASSERT_NE(open, nullptr);
    LUMORA_WAIT_UNTIL(open->isEnabled());
    QTest::mouseClick(open, Qt::LeftButton);
    LUMORA_WAIT_UNTIL(picked->value.has_value());
    ASSERT_TRUE(picked->value->has_value());
    QFile file(fixturePicture());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ((*picked->value)->bytes, file.readAll());
    EXPECT_EQ((*picked->value)->name, QStringLiteral("design_background.png"));
    LUMORA_WAIT_UNTIL(shownPickerDialog() == nullptr);

    auto cancelled = std::make_shared<Pending<std::optional<PlatformImageResult>>>();
    keepResult(PlatformImagePicker::pickImage(owner.get()), cancelled);
    LUMORA_WAIT_UNTIL((dialog = shownPickerDialog()) != nullptr);
    // A key goes first to the shortcuts of the window with the focus.
    LUMORA_WAIT_UNTIL(QApplication::activeWindow() == dialog);
    QTest::keyClick(dialog, Qt::Key_Escape);
    LUMORA_WAIT_UNTIL(cancelled->value.has_value());
    EXPECT_FALSE(cancelled->value->has_value());
}

// Points the XDG pictures folder at `folder` while it lives.
class PicturesFolder {
public:
    explicit PicturesFolder(const QString& folder)
        : m_saved(qgetenv("XDG_CONFIG_HOME"))
        , m_hadValue(qEnvironmentVariableIsSet("XDG_CONFIG_HOME"))
    {
        QFile dirs(m_config.filePath(QStringLiteral("user-dirs.dirs")));
        if (dirs.open(QIODevice::WriteOnly))
            dirs.write("XDG_PICTURES_DIR=\"" + folder.toUtf8() + "\"\n");
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
    }
    ~PicturesFolder()
    {
        if (m_hadValue)
            qputenv("XDG_CONFIG_HOME", m_saved);
        else
            qunsetenv("XDG_CONFIG_HOME");
    }

private:
    QTemporaryDir m_config;
    QByteArray m_saved;
    bool m_hadValue;
};

// Opens the picker, waits for its dialog, and hands it to `use`.
template <typename Use>
void withPickerDialog(QWidget* owner, Use use)
{
    auto picked = std::make_shared<Pending<std::optional<PlatformImageResult>>>();
    keepResult(PlatformImagePicker::pickImage(owner), picked);
    QFileDialog* dialog = nullptr;
    LUMORA_WAIT_UNTIL((dialog = shownPickerDialog()) != nullptr);
    use(dialog);
    LUMORA_WAIT_UNTIL(picked->value.has_value());
}

// The dialog starts in the pictures folder, then where the last file was
// chosen, also after a restart; never in the program's working folder.
TEST_F(ImagePickerX11Test, TheDialogStartsInPicturesThenInTheFolderLastUsed)
{
    const QString pictures = QDir(data.root()).filePath(QStringLiteral("Bilder"));
    ASSERT_TRUE(QDir().mkpath(pictures));
    const PicturesFolder xdg(pictures);
    const QString fixtures = QFileInfo(fixturePicture()).absolutePath();
    ASSERT_NE(QDir::currentPath(), pictures);

    withPickerDialog(owner.get(), [&](QFileDialog* dialog) {
        EXPECT_EQ(dialog->directory().absolutePath(), pictures);
        dialog->selectFile(fixturePicture());
        QPushButton* open = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open);
        LUMORA_WAIT_UNTIL(open->isEnabled());
        QTest::mouseClick(open, Qt::LeftButton);
    });
    LUMORA_WAIT_UNTIL(shownPickerDialog() == nullptr);

    withPickerDialog(owner.get(), [&](QFileDialog* dialog) {
        EXPECT_EQ(dialog->directory().absolutePath(), fixtures);
        // A key goes first to the shortcuts of the window with the focus.
        LUMORA_WAIT_UNTIL(QApplication::activeWindow() == dialog);
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    data.simulateRestart();
    withPickerDialog(owner.get(), [&](QFileDialog* dialog) {
        EXPECT_EQ(dialog->directory().absolutePath(), fixtures) << "the folder is kept across runs";
        // A key goes first to the shortcuts of the window with the focus.
        LUMORA_WAIT_UNTIL(QApplication::activeWindow() == dialog);
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
}

TEST_F(ImagePickerX11Test, AWindowClosedUnderTheOpenDialogEndsThePick)
{
    auto picked = std::make_shared<Pending<std::optional<PlatformImageResult>>>();
    keepResult(PlatformImagePicker::pickImage(owner.get()), picked);
    LUMORA_WAIT_UNTIL(shownPickerDialog() != nullptr);
    // The dialog goes with its window; the pick ends instead of waiting forever.
    owner.reset();
    LUMORA_WAIT_UNTIL(picked->value.has_value());
    EXPECT_FALSE(picked->value->has_value());
}

} // namespace

} // namespace lumora_test_x11_files_image_picker_x11_test
