// Creating a code in the program's own window, from the main menu's Create card to the done
// step: the codes file, the image read back by our pipeline and by zbarimg, Download and
// Share, the unreadable-code dialog and the failures the user is told about.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QToolButton>
#include <gtest/gtest.h>

#include "core/app_paths.h"
#include "core/json.h"
#include "core/preferences.h"
#include "providers/theme_provider.h"
#include "support/color_contrast.h"
#include "ui/keyboard_navigation.h"
#include "widgets/design/qr_designer_widget.h"
#include "creator_support.h"
#include "platform/platform_image_picker.h"
#include "platform/share_sheet.h"
#include "qr/read/qr_decoder_platform.h"
#include "screens/create/creator_fields.h"
#include "screens/create/qr_creator_step_bar.h"
#include "screens/create/steps/creator_data_step.h"
#include "screens/create/steps/creator_done_step.h"
#include "screens/create/steps/creator_settings_step.h"
#include "screens/create/steps/creator_step_parts.h"
#include "screens/create/types/base_qr_input_screen.h"
#include "screens/main_menu/main_menu_card.h"
#include "screens/main_menu/main_menu_screen.h"
#include "screens/templates/qr_template_selection_screen.h"
#include "screens/templates/template_grid_view.h"
#include "services/create/regular_creation.h"
#include "services/stores/local_qr_service.h"
#include "services/stores/qr_template_service.h"
#include "support/qt_printers.h"
#include "support/share_capture.h"
#include "support/toast_watch.h"
#include "support/wait_for_task.h"
#include "support/wait_until.h"
#include "widgets/common/unified_qr_text_field.h"
#include "widgets/settings/animated_settings_card.h"

namespace lumora_test_gui_creator_create_flow {

namespace {

const QString kUrl = QStringLiteral("https://example.org/menu");

// What zbarimg reads in a PNG; empty when it reads nothing.
QString readWithZbar(const QByteArray& png, const QString& folder)
{
    const QString zbar = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
    EXPECT_FALSE(zbar.isEmpty()) << "zbarimg (zbar-tools) is required for this test";
    const QString path = folder + QStringLiteral("/zbar_input.png");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(png);
    file.close();
    QProcess process;
    process.start(zbar, {QStringLiteral("--raw"), QStringLiteral("-q"), path});
    EXPECT_TRUE(process.waitForFinished(20000));
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

class CreatorCreateFlow : public CreatorWindowTest {
protected:
    void SetUp() override
    {
        CreatorWindowTest::SetUp();
        LocalQRService::instance().resetForTesting();
        // The seeded templates: one that reads back, one drawn white on white.
        QRStyleOptions navy;
        navy.colors.dark = 0xFF0D47A1;
        ASSERT_TRUE(waitForTask(
            QRTemplateService::saveTemplate(QStringLiteral("Navy"), QString(), navy, false, 0.5, 0.5, 0.25)));
        QRStyleOptions ghost;
        ghost.colors.dark = 0xFFFFFFFF;
        ASSERT_TRUE(waitForTask(
            QRTemplateService::saveTemplate(QStringLiteral("Ghost"), QString(), ghost, false, 0.5, 0.5, 0.25)));
        // A template saved with no background: its light colour fully transparent.
        QRStyleOptions clear;
        clear.colors.light = 0x00000000;
        clear.colors.dark = 0xFF202020;
        ASSERT_TRUE(waitForTask(
            QRTemplateService::saveTemplate(QStringLiteral("Clear"), QString(), clear, false, 0.5, 0.5, 0.25)));
    }
    void TearDown() override
    {
        ShareSheet::setDialog(nullptr);
        LocalQRService::instance().flushPendingWrites();
        CreatorWindowTest::TearDown();
        LocalQRService::instance().resetForTesting();
    }

    QString codesPath() const { return data.documents() + QStringLiteral("/local_qr_codes.json"); }
    QByteArray codesFile() const
    {
        LocalQRService::instance().flushPendingWrites();
        QFile f(codesPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Create card → the essentials category → URL typed and confirmed → design → the
    // template of this name → the label typed: the creator waits at step 3.
    void reachSettings(const QString& templateName, const QString& label,
                       const std::function<void()>& atDesignStep = {})
    {
        start();
        auto* menu = qobject_cast<MainMenuScreen*>(top());
        ASSERT_NE(menu, nullptr);
        click(menu->card(QStringLiteral("qrGenerator")));
        c = qobject_cast<QRCreatorScreen*>(top());
        ASSERT_NE(c, nullptr);

        // All categories folded, then the essentials opened again.
        CreatorDataStep* dataStep = c->dataStep();
        ASSERT_NE(dataStep, nullptr);
        click(dataStep->expandCollapseButton());
        ASSERT_TRUE(dataStep->allCollapsed());
        AnimatedSettingsCard* basic = dataStep->categoryCards().value(0);
        ASSERT_NE(basic, nullptr);
        click(basic, basic->headerRect().center());
        LUMORA_WAIT_UNTIL(basic->isExpanded() && basic->controllerValue() >= 1.0);
        EXPECT_EQ(c->state().collapsedCategories.size(), 5);
        click(dataStep->cell(QStringLiteral("url")));
        auto* input = qobject_cast<BaseQRInputScreen*>(top());
        ASSERT_NE(input, nullptr);
        auto* field = input->findChild<UnifiedQRTextField*>();
        ASSERT_NE(field, nullptr);
        field->setText(kUrl);
        click(input->confirmButton());
        LUMORA_WAIT_UNTIL(c->state().step == 1 && c->state().designPreview && !c->state().isRendering);
        if (atDesignStep) {
            atDesignStep();
            if (HasFatalFailure())
                return;
        }

        click(c->stepView()->findChild<QPushButton*>(QStringLiteral("designNextButton")));
        ASSERT_EQ(c->state().step, 2);
        QRTemplateSelectionScreen* list = nullptr;
        LUMORA_WAIT_UNTIL((list = c->findChild<QRTemplateSelectionScreen*>()) != nullptr && !list->isLoading());
        int row = -1;
        for (int i = 0; i < list->templates().size(); ++i)
            if (list->templates()[i].name == templateName)
                row = i;
        ASSERT_GE(row, 0);
        TemplateGridView* grid = list->grid();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->cardRect(row).center().toPoint());
        LUMORA_WAIT_UNTIL(list->selected().has_value());
        QPushButton* use = list->findChild<QPushButton*>(QStringLiteral("confirmTemplate"));
        LUMORA_WAIT_UNTIL(use && use->isVisible() && use->isEnabled());
        click(use);
        LUMORA_WAIT_UNTIL(c->state().step == 3);
        EXPECT_EQ(c->state().selectedTemplate->name, templateName);

        CreatorSettingsStep* settings = c->settingsStep();
        ASSERT_NE(settings, nullptr);
        QTest::keyClicks(settings->labelField()->lineEdit(), label);
        EXPECT_EQ(c->state().settings.label, label);
    }

    // Presses Create and waits until the press is answered (or the dialog asks).
    void pressCreate()
    {
        CreatorSettingsStep* settings = c->settingsStep();
        ASSERT_NE(settings, nullptr);
        click(settings->createButton());
    }

    QWidget* overlay(const char* name) const
    {
        for (QWidget* w : app->findChildren<QWidget*>(QString::fromLatin1(name)))
            if (w->isVisible())
                return w;
        return nullptr;
    }

    QPointer<QRCreatorScreen> c;
};

TEST_F(CreatorCreateFlow, FromTheCreateCardToTheDoneStepWithDownloadAndShare)
{
    reachSettings(QStringLiteral("Navy"), QStringLiteral("Lunch menu"));
    if (HasFatalFailure())
        return;
    QSignalSpy finished(c.data(), &QRCreatorScreen::createFinished);
    pressCreate();
    ASSERT_TRUE(finished.wait(kEventWaitMs) || finished.count() == 1);
    ASSERT_EQ(c->state().step, 4);
    CreatorDoneStep* done = c->doneStep();
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->findChild<QLabel*>(QStringLiteral("doneTitle"))->text(),
              QStringLiteral("Smart code created successfully!"));
    EXPECT_FALSE(c->stepBar()->isVisibleTo(c));
    EXPECT_FALSE(backArrowShown(c));

    // The codes file holds the code with its label and image.
    const std::optional<ordered_json> file = json::parse(codesFile());
    ASSERT_TRUE(file && file->is_array());
    ASSERT_EQ(file->size(), 1u);
    const std::optional<LocalQRCode> read = LocalQRCode::fromJson((*file)[0]);
    ASSERT_TRUE(read.has_value());
    const LocalQRCode stored = *read;
    EXPECT_EQ(stored.displayData, kUrl);
    EXPECT_EQ(stored.dataType, QStringLiteral("url"));
    EXPECT_EQ(stored.label, QStringLiteral("Lunch menu"));
    ASSERT_TRUE(stored.imageBytes.has_value());
    EXPECT_EQ(*stored.imageBytes, c->state().createdImage);
    EXPECT_EQ(waitForTask(decodeFromBytes(*stored.imageBytes)), std::optional<QString>(kUrl));
    EXPECT_EQ(readWithZbar(*stored.imageBytes, data.temp()), kUrl);

    // Download: a PNG in the Downloads folder.
    QDir().mkpath(AppPaths::downloadsDir());
    const ToastWatch downloaded;
    click(done->findChild<QPushButton*>(QStringLiteral("download")));
    // The file's name is claimed before its bytes land: this download's toast marks the end.
    LUMORA_WAIT_EQ(downloaded.message(), QStringLiteral("Image saved successfully"));
    const QStringList saved = QDir(AppPaths::downloadsDir()).entryList({QStringLiteral("*.png")}, QDir::Files);
    ASSERT_EQ(saved.size(), 1);
    QFile savedFile(AppPaths::downloadsDir() + QLatin1Char('/') + saved.first());
    ASSERT_TRUE(savedFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(savedFile.readAll(), *stored.imageBytes);

    // Share: the "Save as…" dialog is answered with a path, and the file is
    // written there; the wait is for this share's end, not for a file.
    {
        ShareCapture shares;
        const ToastWatch toasts;
        click(done->findChild<QPushButton*>(QStringLiteral("share")));
        LUMORA_WAIT_UNTIL(shares.finished(1));
        ASSERT_EQ(shares.requests().size(), 1);
        EXPECT_EQ(shares.requests().first().kind, ShareSheet::DialogKind::saveFile);
        QFile sharedFile(shares.path(0));
        ASSERT_TRUE(sharedFile.open(QIODevice::ReadOnly));
        EXPECT_EQ(sharedFile.readAll(), *stored.imageBytes);
        EXPECT_FALSE(toasts.raised()) << "a share that worked says nothing";

        // A Save-as whose file cannot be written reports an error.
        shares.answerWith([this](const ShareSheet::DialogRequest&) {
            return std::optional<QString>(data.root() + QStringLiteral("/missing-folder/none/menu.png"));
        });
        const ToastWatch failed;
        click(done->findChild<QPushButton*>(QStringLiteral("share")));
        LUMORA_WAIT_UNTIL(failed.raised());
        EXPECT_TRUE(failed.message().contains(QStringLiteral("Cannot write"))) << failed.message().toStdString();
    }

    // "Create Another": step 0 with the URL type still marked, the label kept, no visibility.
    click(done->findChild<QPushButton*>(QStringLiteral("createAnother")));
    ASSERT_EQ(c->state().step, 0);
    ASSERT_NE(c->dataStep(), nullptr);
    EXPECT_EQ(c->dataStep()->selectedType(), QStringLiteral("url"));
    EXPECT_EQ(c->state().settings.label, QStringLiteral("Lunch menu"));
    EXPECT_FALSE(c->state().settings.visibility.has_value());
}

// The focus ring on the creator's filled buttons, read from a grab of the window at the
// middle of the button's leading edge: its outer band (2 px along the edge) stands out from
// the page around the button, its inner band (the next 2 px) from the button's own fill,
// each by at least 3:1, in the light and the dark theme.
TEST_F(CreatorCreateFlow, TheFocusRingOnFilledButtonsStandsOutFromTheButtonAndThePage)
{
    PlatformImagePicker::setFileChooser([](QWidget*) -> QCoro::Task<std::optional<QString>> {
        co_return fixture("design_background.png");
    });
    const auto forget = qScopeGuard([] { PlatformImagePicker::setFileChooser(nullptr); });
    for (const bool dark : {false, true}) {
        const auto measure = [&](QWidget* button, const char* name) {
            ASSERT_NE(button, nullptr) << name;
            const std::string what = std::string(name) + (dark ? " (dark)" : " (light)");
            // No fade of a theme change or a step change lies over the window.
            const auto fading = [this] {
                for (QLabel* cover : app->findChildren<QLabel*>())
                    if (cover->graphicsEffect() && cover->isVisible())
                        return true;
                return false;
            };
            LUMORA_WAIT_UNTIL(!fading());
            // Reached with Tab, as a keyboard user does: the ring shows.
            for (int i = 0; i < 300 && QApplication::focusWidget() != button; ++i) {
                QWidget* focus = QApplication::focusWidget();
                QTest::keyClick(focus ? focus : static_cast<QWidget*>(app.get()), Qt::Key_Tab);
            }
            ASSERT_EQ(QApplication::focusWidget(), button) << what;
            settle();
            auto* keys = app->findChild<KeyboardNavigation*>();
            ASSERT_TRUE(keys && keys->visibleRing() && keys->visibleRing()->parentWidget() == button) << what;
            const QImage shot = app->grab().toImage();
            const QPoint edge = button->mapTo(app.get(), QPoint(0, button->height() / 2));
            const auto pixel = [&shot, &edge](int dx) { return QColor(shot.pixel(edge + QPoint(dx, 0))); };
            const QColor page = pixel(-2);
            const QColor fill = pixel(9);
            for (const int dx : {0, 1})
                EXPECT_GE(ColorContrast::ratio(pixel(dx), page), 3.0) << what << ": outer band "
                                                                      << pixel(dx).name().toStdString() << " on page "
                                                                      << page.name().toStdString();
            for (const int dx : {2, 3})
                EXPECT_GE(ColorContrast::ratio(pixel(dx), fill), 3.0) << what << ": inner band "
                                                                      << pixel(dx).name().toStdString() << " on fill "
                                                                      << fill.name().toStdString();
        };
        Preferences::instance().setBool(QLatin1String(ThemeProvider::kDarkKey), dark);
        app.reset();
        LocalQRService::instance().resetForTesting();
        reachSettings(QStringLiteral("Navy"), QStringLiteral("Ring"), [&] {
            measure(c->stepView()->findChild<QPushButton*>(QStringLiteral("designNextButton")), "Next");
            // The Save Template dialog's button (the panel offers the dialog below a chosen picture).
            QRDesignerWidget* designer = c->designer();
            ASSERT_NE(designer, nullptr);
            click(designer->picker());
            LUMORA_WAIT_UNTIL(c->state().bgBytes.has_value() && !c->state().isRendering);
            click(designer->saveButton());
            QWidget* dialog = overlay("saveTemplateDialog");
            ASSERT_NE(dialog, nullptr);
            measure(dialog->findChild<QPushButton*>(QStringLiteral("saveButton")), "Save Template");
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            LUMORA_WAIT_UNTIL(overlay("saveTemplateDialog") == nullptr);
        });
        if (HasFatalFailure())
            return;
        measure(c->settingsStep()->createButton(), "Create QR");
        QSignalSpy finished(c.data(), &QRCreatorScreen::createFinished);
        pressCreate();
        ASSERT_TRUE(finished.wait(kEventWaitMs) || finished.count() == 1);
        ASSERT_NE(c->doneStep(), nullptr);
        measure(c->doneStep()->findChild<QPushButton*>(QStringLiteral("download")), "Download");
        if (HasFatalFailure())
            return;
    }
}

// A code with no background stays transparent in its file, but its transparent pixels carry
// white colour channels: a reader that drops the alpha channel (zbarimg, many viewers) sees
// dark modules on white, not on black.
TEST_F(CreatorCreateFlow, ATransparentCodeReadsBackFromTheFileAsSavedWithAnyReader)
{
    reachSettings(QStringLiteral("Clear"), QStringLiteral("See-through"));
    if (HasFatalFailure())
        return;
    QSignalSpy finished(c.data(), &QRCreatorScreen::createFinished);
    pressCreate();
    ASSERT_TRUE(finished.wait(kEventWaitMs) || finished.count() == 1);
    ASSERT_EQ(c->state().step, 4);
    CreatorDoneStep* done = c->doneStep();
    ASSERT_NE(done, nullptr);

    QDir().mkpath(AppPaths::downloadsDir());
    const ToastWatch downloaded;
    click(done->findChild<QPushButton*>(QStringLiteral("download")));
    LUMORA_WAIT_EQ(downloaded.message(), QStringLiteral("Image saved successfully"));
    const QStringList saved = QDir(AppPaths::downloadsDir()).entryList({QStringLiteral("*.png")}, QDir::Files);
    ASSERT_EQ(saved.size(), 1);
    QFile savedFile(AppPaths::downloadsDir() + QLatin1Char('/') + saved.first());
    ASSERT_TRUE(savedFile.open(QIODevice::ReadOnly));
    const QByteArray png = savedFile.readAll();

    // Still transparent, with white under its clear pixels.
    const QImage straight = QImage::fromData(png).convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(straight.isNull());
    int clear = 0;
    int clearNotWhite = 0;
    for (int y = 0; y < straight.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(straight.constScanLine(y));
        for (int x = 0; x < straight.width(); ++x) {
            if (qAlpha(row[x]) != 0)
                continue;
            ++clear;
            if ((row[x] & 0x00FFFFFFu) != 0x00FFFFFFu)
                ++clearNotWhite;
        }
    }
    EXPECT_GT(clear, straight.width() * straight.height() / 4) << "the background stays transparent";
    EXPECT_EQ(clearNotWhite, 0);

    EXPECT_EQ(waitForTask(decodeFromBytes(png)), std::optional<QString>(kUrl));
    EXPECT_EQ(readWithZbar(png, data.temp()), kUrl);
}

// A design that does not read back asks first; an older code of the same payload is
// already stored.
class CreatorReadBack : public CreatorCreateFlow, public ::testing::WithParamInterface<bool> { };

TEST_P(CreatorReadBack, TheDialogDecidesAndTheOlderCodeStays)
{
    const bool proceed = GetParam();
    RegularCreationRequest older;
    older.dataType = QStringLiteral("url");
    older.payload = kUrl;
    const RegularCreationResult first = waitForTask(RegularCreation::run(older, {}));
    ASSERT_EQ(first.outcome, RegularCreationOutcome::created);
    const QByteArray before = codesFile();
    ASSERT_FALSE(before.isEmpty());

    reachSettings(QStringLiteral("Ghost"), QStringLiteral("Pale"));
    if (HasFatalFailure())
        return;
    QSignalSpy finished(c.data(), &QRCreatorScreen::createFinished);
    pressCreate();
    QWidget* dialog = nullptr;
    LUMORA_WAIT_UNTIL((dialog = overlay("unscannableCodeDialog")) != nullptr);
    EXPECT_TRUE(c->state().settings.isCreating);
    EXPECT_TRUE(c->settingsStep()->createButton()->isBusy());
    click(dialog->findChild<QPushButton*>(proceed ? QStringLiteral("qrUnscannableProceed")
                                                  : QStringLiteral("qrUnscannableEdit")));
    LUMORA_WAIT_UNTIL(finished.count() == 1);
    EXPECT_FALSE(c->state().settings.isCreating);

    const QList<LocalQRCode> all = LocalQRService::instance().all();
    if (!proceed) {
        EXPECT_EQ(c->state().step, 3);
        ASSERT_NE(c->settingsStep(), nullptr);
        EXPECT_FALSE(c->settingsStep()->createButton()->isBusy());
        EXPECT_EQ(codesFile(), before);
        ASSERT_EQ(all.size(), 1);
        EXPECT_EQ(all[0].id, first.code->id);
        return;
    }
    EXPECT_EQ(c->state().step, 4);
    ASSERT_EQ(all.size(), 2);
    const std::optional<ordered_json> file = json::parse(codesFile());
    ASSERT_TRUE(file && file->is_array());
    ASSERT_EQ(file->size(), 2u);
    bool olderKept = false;
    bool newKept = false;
    for (const auto& entry : *file) {
        const LocalQRCode code = LocalQRCode::fromJson(entry).value_or(LocalQRCode());
        if (code.id == first.code->id)
            olderKept = code.imageBytes == first.image;
        else
            newKept = code.label == QStringLiteral("Pale") && code.imageBytes == c->state().createdImage;
    }
    EXPECT_TRUE(olderKept);
    EXPECT_TRUE(newKept);
}

INSTANTIATE_TEST_SUITE_P(Answers, CreatorReadBack, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "ContinueAnyway" : "BackToEdit");
                         });

TEST_F(CreatorCreateFlow, AFolderThatCannotBeWrittenGivesTheToastAndNoEntry)
{
    reachSettings(QStringLiteral("Navy"), QStringLiteral("Blocked"));
    if (HasFatalFailure())
        return;
    // The data folder becomes a plain file: nothing can be written under it.
    LocalQRService::instance().flushPendingWrites();
    QDir(data.documents()).removeRecursively();
    QFile blocker(data.documents());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    QSignalSpy finished(c.data(), &QRCreatorScreen::createFinished);
    pressCreate();
    LUMORA_WAIT_UNTIL(finished.count() == 1);
    EXPECT_EQ(c->state().step, 3);
    EXPECT_EQ(c->doneStep(), nullptr);
    EXPECT_FALSE(c->state().settings.isCreating);
    EXPECT_EQ(CustomSnackBar::currentToastMessage(), QStringLiteral("Failed to create code, please try again"));
    EXPECT_TRUE(LocalQRService::instance().all().isEmpty());
}

} // namespace

} // namespace lumora_test_gui_creator_create_flow
