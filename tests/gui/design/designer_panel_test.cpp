// The design panel in a window, at the creator's design step with real renders: the
// background choice, the plate and icon controls, the scroll behaviour of the settings card,
// the split, saving as a template, the crop page and the readability report.
#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QPainter>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSemaphore>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>
#include <utility>

#include "app/app_routes.h"
#include "core/app_localizations.h"
#include "platform/platform_image_picker.h"
#include "qr/read/qr_decoder_platform.h"
#include "qr/render/image_codec.h"
#include "qr/render/qr_generator_service.h"
#include "screens/create/qr_creator_screen.h"
#include "screens/design/merged_bg_crop_screen.h"
#include "services/design/live_preview_renderer.h"
#include "services/stores/qr_template_service.h"
#include "support/color_contrast.h"
#include "support/qt_printers.h"
#include "support/scoped_override.h"
#include "support/spontaneous_wheel.h"
#include "support/toast_watch.h"
#include "support/ui_window.h"
#include "support/wait_until.h"
#include "ui/keyboard_navigation.h"
#include "widgets/common/app_dialogs.h"
#include "widgets/common/custom_snack_bar.h"
#include "widgets/common/screen_title_bar.h"
#include "widgets/common/unified_qr_text_field.h"
#include "widgets/design/design_comparison_view.h"
#include "widgets/design/design_panel_parts.h"
#include "widgets/design/qr_designer_widget.h"
#include "widgets/reader/picker_area.h"
#include "widgets/settings/animated_settings_card.h"
#include "widgets/settings/colored_background_option.h"

namespace lumora_test_gui_design_panel {

const QString kPayload = QStringLiteral("https://example.org/menu");

QString fixture(const char* name)
{
    return QStringLiteral(LUMORA_FIXTURES_DIR "/") + QLatin1String(name);
}

QByteArray readFixture(const char* name)
{
    QFile f(fixture(name));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

class DesignerPanelTest : public UiWindowTest {
protected:
    void SetUp() override
    {
        UiWindowTest::SetUp();
        AppLocalizations::selectTable(QStringLiteral("en"));
        registerAppRoutes(); // the crop page opens by route
        PlatformImagePicker::setFileChooser([this](QWidget*) -> QCoro::Task<std::optional<QString>> {
            co_return chosenFile;
        });
    }

    void TearDown() override
    {
        PlatformImagePicker::setFileChooser(nullptr);
        UiWindowTest::TearDown();
    }

    // The creator at its design step on a page of the window, with the payload confirmed
    // (its first preview rendering) or without one.
    void openPanel(bool withPayload = true)
    {
        creator = new QRCreatorScreen(QRCreatorParams{});
        page = creator;
        nav->pushAndForget(page);
        if (withPayload)
            creator->onPayloadConfirmed(QStringLiteral("url"), kPayload);
        else
            creator->setState([](QRCreatorState& s) { s.step = 1; });
        panel = creator->designer();
        // The confirmed payload's first preview; the picker takes no tap while it renders.
        LUMORA_WAIT_UNTIL(!st().isRendering);
        QCoreApplication::processEvents();
    }

    const QRCreatorState& st() const { return creator->state(); }

    // A change of the creator's state (the panel is handed the new values).
    void change(const std::function<void(QRCreatorState&)>& edit) { creator->setState(edit); }

    void click(QWidget* w, QPoint at = QPoint(-1, -1))
    {
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(w->isVisible()) << w->objectName().toStdString();
        QTest::mouseClick(w, Qt::LeftButton, {}, at == QPoint(-1, -1) ? w->rect().center() : at);
        QCoreApplication::processEvents();
    }

    void waitRendered()
    {
        LUMORA_WAIT_UNTIL(st().designPreview && !st().isRendering);
        QCoreApplication::processEvents();
    }

    // Picks the fixture picture through the panel's picker and waits for the pick
    // itself: the picture becomes the background (a template save clears the
    // background but keeps the positioning copy, so that copy proves nothing), and
    // the render the pick starts at the same time ends.
    void pickFixture()
    {
        chosenFile = fixture("design_background.png");
        const QByteArray picture = readFixture("design_background.png");
        ASSERT_NE(st().bgBytes, std::optional<QByteArray>(picture)) << "the pick would not be seen";
        click(panel->picker());
        LUMORA_WAIT_UNTIL(st().bgBytes == std::optional<QByteArray>(picture));
        waitRendered();
    }

    template <typename T = QWidget>
    T* overlay(const QString& objectName) const
    {
        for (QWidget* w : host->contents())
            if (w->objectName() == objectName)
                return qobject_cast<T*>(w);
        return nullptr;
    }

    void openIconSection()
    {
        if (!panel->optionsExpanded())
            click(panel->settingsCard(), panel->settingsCard()->headerRect().center());
        LUMORA_WAIT_UNTIL(panel->iconSection()->header()->isVisible());
        if (!panel->iconSectionExpanded())
            click(panel->iconSection()->header());
        ASSERT_TRUE(panel->iconSectionExpanded());
    }

    std::optional<QString> chosenFile;
    QRCreatorScreen* creator = nullptr;
    QWidget* page = nullptr;
    QRDesignerWidget* panel = nullptr;
};

TEST_F(DesignerPanelTest, WithoutABackgroundOnlyThePickerShows)
{
    openPanel();
    EXPECT_TRUE(panel->picker()->isVisible());
    EXPECT_EQ(panel->picker()->placeholderTitle(), QStringLiteral("Select Background Image"));
    EXPECT_FALSE(panel->designArea()->isVisible());
    EXPECT_FALSE(panel->comparison()->isVisible());
    EXPECT_FALSE(panel->saveButton()->isVisible());
    EXPECT_FALSE(panel->testButton()->isVisible());

    // The no-background chip switches to designing: the code alone, no picture buttons.
    click(panel->picker()->noBackgroundButton());
    waitRendered();
    EXPECT_FALSE(panel->picker()->isVisible());
    EXPECT_TRUE(panel->comparison()->showsSplit());
    EXPECT_TRUE(panel->settingsCard()->isVisible());
    EXPECT_FALSE(panel->adjustButton()->isVisible());
    EXPECT_FALSE(panel->removeBackgroundButton()->isVisible());
    EXPECT_EQ(st().style.colors.light, 0x00000000u);
}

// A code without a background (black modules, transparent ground) shows on
// a light plate in either theme: on the dark theme's surface as it is, its
// modules would stand at about 1.1:1 against their ground.
TEST_F(DesignerPanelTest, ACodeWithoutABackgroundShowsOnALightPlateInEitherTheme)
{
    openPanel();
    click(panel->picker()->noBackgroundButton());
    waitRendered();
    ASSERT_EQ(qAlpha(st().style.colors.light), 0);
    const QSize code = ImageCodec::decode(*st().designPreview).size();
    for (const bool dark : {true, false}) {
        setDark(dark);
        DesignComparisonView* view = panel->comparison();
        ASSERT_TRUE(view->showsSplit());
        const QRect box = view->boxRect();
        const QSize shown = code.scaled(box.size(), Qt::KeepAspectRatio);
        const QRect drawn(box.center().x() - shown.width() / 2, box.center().y() - shown.height() / 2, shown.width(),
                          shown.height());
        // The code's part right of the split, clear of the line and the labels.
        const int from = box.left() + int(box.width() * view->split()) + 8;
        const QRect sample(from, drawn.top() + drawn.height() * 3 / 10, drawn.right() - from - 2,
                           drawn.height() * 4 / 10);
        ASSERT_GT(sample.width(), 20);
        const QImage grab = view->grab().toImage();
        EXPECT_GE(ColorContrast::spread(grab.scaled(view->size()), sample), 7.0) << (dark ? "dark" : "light");
    }
}

// The icon section opens to its full height inside the open options card: its
// pick button below its title, not drawn over it in a strip.
TEST_F(DesignerPanelTest, TheIconSectionOpensToItsFullHeight)
{
    openPanel();
    pickFixture();
    // The options card fully open first: nothing of its own opening is left to resize it.
    click(panel->settingsCard(), panel->settingsCard()->headerRect().center());
    LUMORA_WAIT_UNTIL(panel->settingsCard()->controllerValue() >= 1.0);
    openIconSection();
    CenterIconSection* section = panel->iconSection();
    LUMORA_WAIT_UNTIL(section->pickButton()->isVisible() && section->height() >= section->sizeHint().height());
    const QRect header = section->header()->geometry();
    const QRect pick(section->pickButton()->mapTo(section, QPoint(0, 0)), section->pickButton()->size());
    EXPECT_GE(pick.top(), header.bottom()) << "the button lies below the title";
    EXPECT_LE(pick.bottom(), section->height());
    // The card grows to hold the whole section once its opening has run.
    QWidget* card = panel->settingsCard();
    LUMORA_WAIT_UNTIL(section->mapTo(card, QPoint(0, section->height())).y() <= card->height());
}

TEST_F(DesignerPanelTest, PlateSwatchesSwitchAndIconRemoval)
{
    openPanel();
    pickFixture();
    openIconSection();
    CenterIconSection* section = panel->iconSection();
    EXPECT_FALSE(section->plateSwitch()->isVisible()) << "no plate controls before an icon is set";

    chosenFile = fixture("design_background.png");
    click(section->pickButton());
    LUMORA_WAIT_UNTIL(st().style.centerIconBytes.has_value());
    EXPECT_EQ(*st().style.centerIconBytes, readFixture("design_background.png")) << "the file's bytes as read";
    QCoreApplication::processEvents();

    PlateSwatchRow* swatches = section->swatchRow();
    ASSERT_TRUE(swatches->isVisible());
    EXPECT_EQ(swatches->swatches().size(), 9);
    EXPECT_EQ(swatches->selectedIndex(), 0);
    EXPECT_EQ(swatches->swatches().at(0), 0xFFFFFFFFu);
    EXPECT_EQ(section->sizeBadgeText(), QStringLiteral("20%"));

    // Red chosen, then the plate off (transparent) and on again: the base colour, not red.
    click(swatches, swatches->swatchRect(2).center());
    EXPECT_EQ(st().style.centerIconBg, std::optional<QRgb>(0xFFF44336));
    click(section->plateSwitch());
    EXPECT_EQ(st().style.centerIconBg, std::optional<QRgb>(0x00000000));
    EXPECT_FALSE(swatches->isVisible());
    click(section->plateSwitch());
    EXPECT_EQ(st().style.centerIconBg, std::optional<QRgb>(0xFFFFFFFF));

    // The size slider, then removing the icon keeps its size and plate.
    section->sizeSlider()->setValue(30);
    EXPECT_DOUBLE_EQ(st().style.centerIconSize, 0.30);
    EXPECT_EQ(section->sizeBadgeText(), QStringLiteral("30%"));
    click(section->removeButton());
    EXPECT_FALSE(st().style.centerIconBytes.has_value());
    EXPECT_DOUBLE_EQ(st().style.centerIconSize, 0.30);
    EXPECT_EQ(st().style.centerIconBg, std::optional<QRgb>(0xFFFFFFFF));
}

// The wheel turned over the icon-size slider while scrolling the panel moves
// the panel and leaves the size; once the slider has the focus it takes the
// wheel.
TEST_F(DesignerPanelTest, TheWheelOverTheSizeSliderScrollsThePanelUntilTheSliderHasTheFocus)
{
    window->resize(800, 600);
    openPanel();
    pickFixture();
    openIconSection();
    CenterIconSection* section = panel->iconSection();
    chosenFile = fixture("design_background.png");
    click(section->pickButton());
    LUMORA_WAIT_UNTIL(st().style.centerIconBytes.has_value());
    QSlider* slider = section->sizeSlider();
    LUMORA_WAIT_UNTIL(slider->isVisible());
    ASSERT_EQ(slider->value(), 20);
    // The options card done opening: for 600 ms its height runs past its open height
    // and back, and each step reaches the layout an event later, so a slider seen in
    // view could still move away from under the pointer before the wheel turns.
    AnimatedSettingsCard* card = panel->settingsCard();
    LUMORA_WAIT_UNTIL(card->controllerValue() >= 1.0 && card->height() == card->heightForWidth(card->width()));
    QScrollArea* area = panel->scrollArea();
    QScrollBar* bar = area->verticalScrollBar();
    // The slider in view (once the sections have opened) with room to scroll on below it.
    const auto inView = [&] {
        area->ensureWidgetVisible(slider, 0, 0);
        return slider->visibleRegion().boundingRect().size() == slider->size();
    };
    LUMORA_WAIT_UNTIL(inView());
    ASSERT_LT(bar->value(), bar->maximum());
    const int scrolled = bar->value();
    spontaneousWheel(window.get(), slider->mapTo(window.get(), slider->rect().center()));
    EXPECT_EQ(slider->value(), 20);
    EXPECT_DOUBLE_EQ(st().style.centerIconSize, 0.20);
    EXPECT_GT(bar->value(), scrolled) << "the panel scrolls on";

    LUMORA_WAIT_UNTIL(inView());
    slider->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    const int before = bar->value();
    spontaneousWheel(window.get(), slider->mapTo(window.get(), slider->rect().center()));
    EXPECT_NE(slider->value(), 20);
    EXPECT_NE(st().style.centerIconSize, 0.20);
    EXPECT_EQ(bar->value(), before);
}

TEST_F(DesignerPanelTest, ExpandingTheCardScrollsToTopAndShortensThePreview)
{
    window->resize(800, 700);
    openPanel();
    pickFixture();
    const int tall = panel->comparison()->boxRect().height();
    EXPECT_EQ(tall, int(0.5 * window->height()));
    QScrollBar* bar = panel->scrollArea()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 60);
    bar->setValue(60);
    QCoreApplication::processEvents();

    AnimatedSettingsCard* card = panel->settingsCard();
    click(card, card->headerRect().center());
    EXPECT_TRUE(panel->optionsExpanded());
    EXPECT_EQ(panel->savedScrollOffset(), 60);
    EXPECT_EQ(panel->comparison()->boxRect().height(), int(0.3 * window->height()));
    LUMORA_WAIT_UNTIL(bar->value() == 0);

    // The host rebuilds the panel meanwhile: the flags stay.
    change([](QRCreatorState& s) { s.compareSplit = 0.3; });
    EXPECT_TRUE(panel->optionsExpanded());

    click(card, card->headerRect().center());
    EXPECT_FALSE(panel->optionsExpanded());
    EXPECT_EQ(panel->comparison()->boxRect().height(), tall);
    LUMORA_WAIT_UNTIL(bar->value() == 60 || bar->value() == bar->maximum());
}

TEST_F(DesignerPanelTest, PressesAndDragsMoveTheSplit)
{
    openPanel();
    pickFixture();
    DesignComparisonView* view = panel->comparison();
    ASSERT_TRUE(view->showsSplit());
    const QRect box = view->boxRect();
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(box.left() + box.width(), box.center().y()));
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(box.left() + box.width(), box.center().y()));
    EXPECT_DOUBLE_EQ(st().compareSplit, 1.0);
    EXPECT_DOUBLE_EQ(view->split(), 1.0) << "shown once the host hands it back";

    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(box.left() + box.width() / 4, box.center().y()));
    EXPECT_NEAR(st().compareSplit, 0.25, 0.01);
    QMouseEvent drag(QEvent::MouseMove, QPointF(box.left() - 40, box.center().y()), view->mapToGlobal(QPointF(0, 0)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &drag);
    EXPECT_DOUBLE_EQ(st().compareSplit, 0.0) << "dragging past the edge stops at 0";
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(box.left(), box.center().y()));

    // Removing the picture (through the confirmation) and choosing again starts at 0.5.
    click(panel->removeButton());
    auto* confirm = overlay("removeImageDialog");
    ASSERT_NE(confirm, nullptr);
    click(confirm->findChild<QPushButton*>(QStringLiteral("cancelButton")));
    EXPECT_TRUE(st().positionBgBytes.has_value()) << "Cancel leaves the picture";
    click(panel->removeButton());
    click(overlay("removeImageDialog")->findChild<QPushButton*>(QStringLiteral("removeButton")));
    EXPECT_FALSE(st().positionBgBytes.has_value());
    EXPECT_DOUBLE_EQ(st().compareSplit, 0.5);
    EXPECT_TRUE(panel->picker()->isVisible());
}

TEST_F(DesignerPanelTest, TemplateEditingHidesSaveSkipAndALockedIcon)
{
    openPanel(false);
    chosenFile = fixture("design_background.png");
    click(panel->picker());
    LUMORA_WAIT_UNTIL(st().positionBgBytes.has_value());
    waitRendered();
    // A picture before any content: the design template text stands in.
    EXPECT_EQ(st().previewText, QStringLiteral("Design Template"));
    EXPECT_TRUE(panel->skipButton()->isVisible());
    EXPECT_TRUE(panel->saveButton()->isVisible());
    EXPECT_FALSE(panel->iconSection()->isHidden());

    // Editing a template with a locked centre icon: no save, no skip, no icon section.
    ASSERT_TRUE(waitForTask(QRTemplateService::saveTemplate(QStringLiteral("Locked"), QString(), QRStyleOptions(),
                                                            true, 0.5, 0.5, 0.25,
                                                            readFixture("design_background.png"))));
    QRTemplate tpl = waitForTask(QRTemplateService::getTemplates()).first();
    tpl.lockedCenterIcon = true;
    QRCreatorParams params;
    params.editTemplate = tpl;
    auto* editing = new QRCreatorScreen(std::move(params));
    nav->pushAndForget(editing);
    LUMORA_WAIT_UNTIL(editing->isEditTemplateLoaded());
    QCoreApplication::processEvents();
    QRDesignerWidget* edited = editing->designer();
    ASSERT_NE(edited, nullptr);
    EXPECT_TRUE(edited->comparison()->showsSplit());
    EXPECT_FALSE(edited->saveButton()->isVisible());
    EXPECT_FALSE(edited->skipButton()->isVisible());
    EXPECT_TRUE(edited->iconSection()->isHidden());
    EXPECT_TRUE(edited->testButton()->isVisible());
}

// Tab runs through the panel as it stands on the screen: row after row from the top, each
// row from its reading start, a control that holds others (the design settings card) right
// before them; in Arabic each row runs from the right.
TEST_F(DesignerPanelTest, TabFollowsThePanelAsItStandsOnTheScreen)
{
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        window->setLayoutDirection(direction);
        openPanel();
        pickFixture();
        QList<QWidget*> stops;
        for (QWidget* w : host->keyboard()->focusOrder())
            if (panel->isAncestorOf(w))
                stops << w;
        QStringList names;
        for (QWidget* w : std::as_const(stops))
            names << w->objectName();
        const std::string seen = names.join(u' ').toStdString();
        ASSERT_GE(stops.size(), 8) << seen;
        for (qsizetype i = 1; i < stops.size(); ++i) {
            QWidget* a = stops[i - 1];
            QWidget* b = stops[i];
            if (a->isAncestorOf(b))
                continue; // a holder, then what it holds
            const QRect ra(a->mapTo(window.get(), QPoint(0, 0)), a->size());
            const QRect rb(b->mapTo(window.get(), QPoint(0, 0)), b->size());
            const bool nextRow = rb.center().y() > ra.bottom();
            const bool sameRow = rb.center().y() >= ra.top() && rb.center().y() <= ra.bottom();
            const bool onward = direction == Qt::LeftToRight ? rb.center().x() > ra.center().x()
                                                             : rb.center().x() < ra.center().x();
            EXPECT_TRUE(nextRow || (sameRow && onward)) << seen << ": " << a->objectName().toStdString()
                                                        << " then " << b->objectName().toStdString();
        }
        EXPECT_LT(names.indexOf(QStringLiteral("changeBackgroundButton")), names.indexOf(QStringLiteral("skipButton")));
        EXPECT_LT(names.indexOf(QStringLiteral("designSettingsCard")), names.indexOf(QStringLiteral("saveTemplateButton")));
        nav->popToRoot();
        QCoreApplication::processEvents();
    }
    window->setLayoutDirection(Qt::LeftToRight);
}

// ---- Save as template ----------------------------------------------------------

class DesignerSaveTest : public DesignerPanelTest {
protected:
    QWidget* openSaveDialog(const QString& name)
    {
        click(panel->saveButton());
        QWidget* dialog = overlay("saveTemplateDialog");
        EXPECT_NE(dialog, nullptr);
        if (!dialog)
            return nullptr;
        dialog->findChild<UnifiedQRTextField*>(QStringLiteral("templateNameField"))->setText(name);
        dialog->findChild<UnifiedQRTextField*>(QStringLiteral("templateDescriptionField"))->setText(QStringLiteral(" about "));
        return dialog;
    }

    std::optional<QRTemplate> stored(const QString& name)
    {
        for (const QRTemplate& t : waitForTask(QRTemplateService::getTemplates()))
            if (t.name == name)
                return t;
        return std::nullopt;
    }
};

TEST_F(DesignerSaveTest, MergedDesignStoresCentreAndThePanelsRendering)
{
    openPanel();
    pickFixture();
    click(panel->mergedToggle());
    waitRendered();
    ASSERT_TRUE(st().isMerged);
    const QByteArray rendering = *st().designPreview;

    QWidget* dialog = openSaveDialog(QStringLiteral("  Menu card "));
    click(dialog->findChild<QPushButton*>(QStringLiteral("saveButton")));
    LUMORA_WAIT_UNTIL(!host->isShown(dialog));
    EXPECT_FALSE(host->isShown(dialog));
    EXPECT_EQ(CustomSnackBar::currentToastMessage(), QStringLiteral("Template saved successfully"));
    EXPECT_FALSE(st().isMerged) << "the creator's template-saved action ran";

    const std::optional<QRTemplate> tpl = stored(QStringLiteral("Menu card"));
    ASSERT_TRUE(tpl);
    EXPECT_EQ(tpl->description, QStringLiteral("about"));
    EXPECT_TRUE(tpl->isMerged);
    EXPECT_DOUBLE_EQ(tpl->qrX, 0.5);
    EXPECT_DOUBLE_EQ(tpl->qrY, 0.5);
    EXPECT_DOUBLE_EQ(tpl->qrScale, 0.25);
    ASSERT_TRUE(tpl->previewImagePath);
    QFile preview(*tpl->previewImagePath);
    ASSERT_TRUE(preview.open(QIODevice::ReadOnly));
    EXPECT_EQ(preview.readAll(), rendering);
    ASSERT_TRUE(tpl->backgroundImagePath);
    EXPECT_TRUE(QFile::exists(*tpl->backgroundImagePath));
}

TEST_F(DesignerSaveTest, PlacedDesignKeepsItsPlacementWithA512Preview)
{
    openPanel();
    pickFixture();
    change([](QRCreatorState& s) {
        s.qrOffset = QPointF(0.9, 0.1);
        s.qrScale = 0.3;
    });
    ASSERT_TRUE(panel->inputs().canPosition);

    QWidget* dialog = openSaveDialog(QStringLiteral("Placed"));
    click(dialog->findChild<QPushButton*>(QStringLiteral("saveButton")));
    LUMORA_WAIT_UNTIL(!host->isShown(dialog));
    const std::optional<QRTemplate> tpl = stored(QStringLiteral("Placed"));
    ASSERT_TRUE(tpl);
    EXPECT_FALSE(tpl->isMerged);
    EXPECT_DOUBLE_EQ(tpl->qrX, 0.9);
    EXPECT_DOUBLE_EQ(tpl->qrY, 0.1);
    EXPECT_DOUBLE_EQ(tpl->qrScale, 0.3);
    ASSERT_TRUE(tpl->previewImagePath);
    QFile file(*tpl->previewImagePath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QImage preview = ImageCodec::decode(file.readAll());
    EXPECT_EQ(preview.size(), QSize(512, 512));
    // The code sits in the top-right square from x 358.4, y 0: dark modules there, none
    // on the light picture elsewhere.
    const auto darkIn = [&preview](QRect r) {
        int dark = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                dark += qGray(preview.pixel(x, y)) < 80;
        return dark;
    };
    EXPECT_GT(darkIn(QRect(359, 0, 153, 153)), 2000);
    EXPECT_EQ(darkIn(QRect(0, 0, 356, 512)), 0);
    EXPECT_EQ(darkIn(QRect(356, 156, 156, 356)), 0);
}

TEST_F(DesignerSaveTest, TheDialogOpensOnItsNameAndEnterSaves)
{
    openPanel();
    pickFixture();
    click(panel->saveButton());
    QWidget* dialog = overlay("saveTemplateDialog");
    ASSERT_NE(dialog, nullptr);
    auto* name = dialog->findChild<UnifiedQRTextField*>(QStringLiteral("templateNameField"));
    LUMORA_WAIT_UNTIL(QApplication::focusWidget() == name->editor());
    // Typed as a user types, then Enter: no pointer involved.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("By keyboard"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    LUMORA_WAIT_UNTIL(!host->isShown(dialog));
    EXPECT_EQ(CustomSnackBar::currentToastMessage(), QStringLiteral("Template saved successfully"));
    EXPECT_TRUE(stored(QStringLiteral("By keyboard")).has_value());
}

TEST_F(DesignerSaveTest, AFailedSaveIsReportedAndTheDialogStays)
{
    ScopedOverride failing(QRDesignerWidget::templateSaver,
                           [](QRDesignerWidget::TemplateSave) -> QCoro::Task<bool> { co_return false; });
    openPanel();
    pickFixture();
    QWidget* dialog = openSaveDialog(QStringLiteral("Kept text"));
    auto* save = dialog->findChild<QPushButton*>(QStringLiteral("saveButton"));
    const ToastWatch toasts;
    click(save);
    LUMORA_WAIT_UNTIL(toasts.raised());
    EXPECT_EQ(toasts.message(), QStringLiteral("Could not save the template"));
    EXPECT_TRUE(host->isShown(dialog));
    EXPECT_EQ(dialog->findChild<UnifiedQRTextField*>(QStringLiteral("templateNameField"))->text(),
              QStringLiteral("Kept text"));
    EXPECT_TRUE(save->isEnabled()) << "the user can try again";
    EXPECT_TRUE(st().positionBgBytes.has_value()) << "the template-saved action did not run";
    EXPECT_FALSE(stored(QStringLiteral("Kept text")));
}

// ---- Crop page -----------------------------------------------------------------

class CropScreenTest : public UiWindowTest {
protected:
    void SetUp() override
    {
        UiWindowTest::SetUp();
        AppLocalizations::selectTable(QStringLiteral("en"));
    }

    MergedBgCropScreen* open(std::optional<QRectF> initial)
    {
        result = std::make_shared<Pending<QVariant>>();
        auto* screen = new MergedBgCropScreen(readFixture("design_background.png"), std::nullopt, initial);
        keepResult(nav->push(screen), result);
        EXPECT_TRUE(QTest::qWaitFor([screen] { return screen->isLoaded(); }, kEventWaitMs));
        QCoreApplication::processEvents();
        return screen;
    }

    std::shared_ptr<Pending<QVariant>> result;
};

TEST_F(CropScreenTest, ConfirmReturnsCoverFitAndInitialCropRoundTrips)
{
    MergedBgCropScreen* screen = open(std::nullopt);
    ASSERT_TRUE(screen->confirmButton()->isEnabled());
    QTest::mouseClick(screen->confirmButton(), Qt::LeftButton);
    LUMORA_WAIT_UNTIL(result->value.has_value());
    const QRectF cover = result->value->toRectF();
    EXPECT_NEAR(cover.left(), 0.25, 1e-9);
    EXPECT_NEAR(cover.right(), 0.75, 1e-9);
    EXPECT_NEAR(cover.top(), 0.0, 1e-9);
    EXPECT_NEAR(cover.bottom(), 1.0, 1e-9);

    const QRectF initial(QPointF(0.1, -0.2), QPointF(0.5, 0.9));
    screen = open(initial);
    QTest::mouseClick(screen->confirmButton(), Qt::LeftButton);
    LUMORA_WAIT_UNTIL(result->value.has_value());
    const QRectF back = result->value->toRectF();
    EXPECT_NEAR(back.left(), 0.1, 1e-9);
    EXPECT_NEAR(back.top(), -0.2, 1e-9);
    EXPECT_NEAR(back.right(), 0.5, 1e-9);
    EXPECT_NEAR(back.bottom(), 0.9, 1e-9);

    // A zero-width starting crop is ignored: the cover fit again. Back gives nothing.
    screen = open(QRectF(QPointF(0.4, 0.0), QPointF(0.4, 1.0)));
    ASSERT_TRUE(screen->currentCrop());
    EXPECT_NEAR(screen->currentCrop()->left(), 0.25, 1e-9);
    Q_EMIT screen->titleBar()->backRequested();
    LUMORA_WAIT_UNTIL(result->value.has_value());
    EXPECT_FALSE(result->value->isValid());
}

TEST_F(CropScreenTest, AWindowResizeKeepsTheAdjustment)
{
    MergedBgCropScreen* screen = open(std::nullopt);
    QWidget* area = screen->editArea();
    const QPoint centre = screen->frame().center().toPoint();
    QTest::mousePress(area, Qt::LeftButton, {}, centre);
    EXPECT_EQ(screen->mode(), MergedBgCropMath::DragMode::move);
    QMouseEvent move(QEvent::MouseMove, QPointF(centre + QPoint(30, 10)), area->mapToGlobal(QPointF(centre + QPoint(30, 10))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(area, &move);
    QTest::mouseRelease(area, Qt::LeftButton, {}, centre + QPoint(30, 10));
    EXPECT_EQ(screen->mode(), MergedBgCropMath::DragMode::none);
    const QRectF adjusted = *screen->currentCrop();
    EXPECT_LT(adjusted.left(), 0.25 - 0.01) << "moving the picture right shows more of its left";

    window->resize(640, 760);
    QCoreApplication::processEvents();
    ASSERT_NE(screen->frame().size(), QSizeF()) ;
    const QRectF after = *screen->currentCrop();
    EXPECT_NEAR(after.left(), adjusted.left(), 1e-9);
    EXPECT_NEAR(after.top(), adjusted.top(), 1e-9);
    EXPECT_NEAR(after.right(), adjusted.right(), 1e-9);
    EXPECT_NEAR(after.bottom(), adjusted.bottom(), 1e-9);
}

// ---- End to end with real renders, and the report -------------------------------

class DesignerFlowTest : public DesignerPanelTest {
protected:
    // Runs the test button and waits for the result dialog.
    QWidget* runTest()
    {
        click(panel->testButton());
        EXPECT_TRUE(QTest::qWaitFor([this] { return overlay("testResultDialog") != nullptr; }, kEventWaitMs));
        EXPECT_EQ(AppDialogs::currentLoading(panel), nullptr) << "the progress overlay closed";
        return overlay("testResultDialog");
    }

    static bool passed(QWidget* dialog, const char* row)
    {
        QWidget* w = dialog->findChild<QWidget*>(QString::fromLatin1(row));
        return w && w->property("passed").toBool();
    }

    static QString checkText(QWidget* dialog, const char* row)
    {
        QWidget* w = dialog->findChild<QWidget*>(QString::fromLatin1(row));
        QLabel* label = w ? w->findChild<QLabel*>(QStringLiteral("checkText")) : nullptr;
        return label ? label->text() : QString();
    }

    static QString infoValue(QWidget* dialog, const char* row)
    {
        QWidget* w = dialog->findChild<QWidget*>(QString::fromLatin1(row));
        if (!w)
            return QString();
        return w->findChild<QLabel*>(QStringLiteral("infoValue"))->text();
    }
};

TEST_F(DesignerFlowTest, PickMergeCropSaveAndTest)
{
    openPanel();
    pickFixture();
    click(panel->mergedToggle());
    waitRendered();
    ASSERT_TRUE(panel->adjustButton()->isVisible());

    // The crop page: drag the picture by mouse and confirm.
    click(panel->adjustButton());
    const auto cropPage = [this] { return qobject_cast<MergedBgCropScreen*>(nav->top()); };
    LUMORA_WAIT_UNTIL(cropPage() && cropPage()->isLoaded());
    MergedBgCropScreen* crop = cropPage();
    QCoreApplication::processEvents();
    QWidget* area = crop->editArea();
    const QPoint from = crop->frame().center().toPoint();
    const QPoint to = from + QPoint(-25, 0);
    QTest::mousePress(area, Qt::LeftButton, {}, from);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), area->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(area, &move);
    QTest::mouseRelease(area, Qt::LeftButton, {}, to);
    const QRectF chosen = *crop->currentCrop();
    EXPECT_GT(chosen.left(), 0.26);
    const int rendersBefore = creator->preview()->renderer()->renderCount();
    click(crop->confirmButton());
    LUMORA_WAIT_UNTIL(nav->top() == creator && st().style.bgCropRect);
    ASSERT_TRUE(st().style.bgCropRect);
    EXPECT_NEAR(st().style.bgCropRect->left(), chosen.left(), 1e-9);
    LUMORA_WAIT_UNTIL(creator->preview()->renderer()->renderCount() > rendersBefore && !st().isRendering);
    EXPECT_EQ(waitForTask(decodeFromBytes(*st().designPreview)), std::optional<QString>(kPayload));

    // Save it, and find the template with its preview file.
    click(panel->saveButton());
    QWidget* dialog = overlay("saveTemplateDialog");
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<UnifiedQRTextField*>(QStringLiteral("templateNameField"))->setText(QStringLiteral("Cropped"));
    const QByteArray rendering = *st().designPreview;
    click(dialog->findChild<QPushButton*>(QStringLiteral("saveButton")));
    LUMORA_WAIT_UNTIL(!host->isShown(dialog));
    std::optional<QRTemplate> tpl;
    for (const QRTemplate& t : waitForTask(QRTemplateService::getTemplates()))
        if (t.name == QStringLiteral("Cropped"))
            tpl = t;
    ASSERT_TRUE(tpl);
    EXPECT_TRUE(tpl->styleOptions.bgCropRect);
    ASSERT_TRUE(tpl->previewImagePath);
    QFile preview(*tpl->previewImagePath);
    ASSERT_TRUE(preview.open(QIODevice::ReadOnly));
    EXPECT_EQ(preview.readAll(), rendering);

    // Saving cleared the host's background; pick again, merge, and test it.
    pickFixture();
    click(panel->mergedToggle());
    waitRendered();
    QWidget* report = runTest();
    ASSERT_NE(report, nullptr);
    EXPECT_TRUE(report->findChild<QWidget*>(QStringLiteral("resultHeader"))->property("readable").toBool());
    EXPECT_EQ(infoValue(report, "typeRow"), QStringLiteral("Website Link"));
    EXPECT_EQ(infoValue(report, "dataRow"), kPayload);
    EXPECT_TRUE(passed(report, "scanCheckRow"));
    EXPECT_TRUE(passed(report, "colorCheckRow"));
    EXPECT_TRUE(report->findChildren<QLabel*>(QStringLiteral("tip")).isEmpty());

    // Open in reader: the content sheet lists the fields; copy copies the value.
    click(report->findChild<QPushButton*>(QStringLiteral("openInReaderButton")));
    LUMORA_WAIT_UNTIL(overlay("qrContentSheet") != nullptr);
    QWidget* sheet = overlay("qrContentSheet");
    const QList<QLabel*> values = sheet->findChildren<QLabel*>(QStringLiteral("fieldValue"));
    ASSERT_FALSE(values.isEmpty());
    EXPECT_EQ(values.first()->text(), kPayload);
    click(sheet->findChildren<QToolButton*>(QStringLiteral("copyButton")).first());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), kPayload);
}

TEST_F(DesignerFlowTest, TheColourRowCarriesTheReadBackVerdict)
{
    openPanel();
    click(panel->picker()->noBackgroundButton());
    waitRendered();
    // A margin colour too close to the dark colour fails the colour rules, yet the code
    // scans: the report gives one verdict, readable, in both rows.
    QRStyleOptions style = st().style;
    style = style.copyWith({.colors = style.colors.copyWith({.light = 0xFFFFFFFF, .overlay = 0xFF303030})});
    ASSERT_FALSE(QRGeneratorService::passesColorRules(style));
    creator->designerActions().onStyleChanged(style);
    waitRendered();
    QWidget* report = runTest();
    ASSERT_NE(report, nullptr);
    EXPECT_TRUE(report->findChild<QWidget*>(QStringLiteral("resultHeader"))->property("readable").toBool());
    EXPECT_TRUE(passed(report, "scanCheckRow"));
    EXPECT_TRUE(passed(report, "colorCheckRow"));
    EXPECT_EQ(checkText(report, "scanCheckRow"), QStringLiteral("Scan check: QR successfully read"));
    EXPECT_EQ(checkText(report, "colorCheckRow"), QStringLiteral("Color check: sufficient contrast"));
}

TEST_F(DesignerFlowTest, APictureHoldingAnotherCodeIsNotReadable)
{
    // A picture that is mostly another code; ours is placed tiny in its corner.
    const QImage other = QRGeneratorService::renderCodeImage(QStringLiteral("ANOTHER CODE IN THE PICTURE"), QRStyleOptions());
    QImage picture(900, 900, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::white);
    {
        QPainter p(&picture);
        p.drawImage(QRectF(150, 150, 600, 600), other);
    }
    const QString path = data.writeDocument(QStringLiteral("other.png"), ImageCodec::encodePng(picture));
    openPanel();
    chosenFile = path;
    click(panel->picker());
    LUMORA_WAIT_UNTIL(st().positionBgBytes.has_value());
    waitRendered();
    change([](QRCreatorState& s) {
        s.qrOffset = QPointF(0.98, 0.98);
        s.qrScale = 0.05;
    });

    QWidget* report = runTest();
    ASSERT_NE(report, nullptr);
    EXPECT_FALSE(report->findChild<QWidget*>(QStringLiteral("resultHeader"))->property("readable").toBool());
    EXPECT_EQ(report->findChild<QWidget*>(QStringLiteral("typeRow")), nullptr);
    EXPECT_EQ(report->findChild<QWidget*>(QStringLiteral("dataRow")), nullptr);
    // Both rows fail, and say so: the colours pass the rules, but the code does not scan.
    ASSERT_TRUE(QRGeneratorService::passesColorRules(st().style));
    EXPECT_FALSE(passed(report, "scanCheckRow"));
    EXPECT_FALSE(passed(report, "colorCheckRow"));
    EXPECT_EQ(checkText(report, "scanCheckRow"), QStringLiteral("Scan check: QR could not be read"));
    EXPECT_EQ(checkText(report, "colorCheckRow"), QStringLiteral("Color check: insufficient contrast"));
    const QList<QLabel*> tips = report->findChildren<QLabel*>(QStringLiteral("tip"));
    ASSERT_EQ(tips.size(), 6);
    EXPECT_EQ(tips.first()->text(), QStringLiteral("• Increase color contrast"));
    EXPECT_EQ(tips.last()->text(), QStringLiteral("• Use a simple background"));
}

TEST_F(DesignerFlowTest, DecodedDataOfSixtyShowsWholeAndSixtyOneIsCut)
{
    openPanel();
    const QString sixty(60, QLatin1Char('x'));
    const struct {
        QString decoded;
        QString shown;
    } cases[] = {{sixty, sixty}, {sixty + QLatin1Char('y'), sixty + QStringLiteral("...")}};
    for (const auto& c : cases) {
        panel->showRealTestResult(c.decoded, true);
        QCoreApplication::processEvents();
        QWidget* report = overlay("testResultDialog");
        ASSERT_NE(report, nullptr);
        EXPECT_EQ(infoValue(report, "typeRow"), QStringLiteral("Text"));
        EXPECT_EQ(infoValue(report, "dataRow"), c.shown);
        host->close(report);
        QCoreApplication::processEvents();
    }
}

TEST_F(DesignerFlowTest, NothingToTestShowsTheToast)
{
    openPanel(false);
    click(panel->picker()->noBackgroundButton());
    change([](QRCreatorState& s) {
        s.previewText.reset();
        s.designPreview.reset();
    });
    click(panel->testButton());
    EXPECT_EQ(CustomSnackBar::currentToastMessage(), QStringLiteral("Generate a QR code first"));
    EXPECT_EQ(AppDialogs::currentLoading(panel), nullptr);
    EXPECT_EQ(overlay("testResultDialog"), nullptr);
}

// Keeps every worker of the global thread pool busy until released, so work
// started meanwhile waits in the queue: a step that runs on a worker cannot end
// before the test says so, however the machine schedules the threads.
class WorkerPoolHold {
public:
    WorkerPoolHold()
    {
        QThreadPool* pool = QThreadPool::globalInstance();
        m_workers = pool->maxThreadCount();
        for (int i = 0; i < m_workers; ++i)
            pool->start([state = m_state] {
                state->held.release();
                state->release.acquire();
            });
        m_state->held.acquire(m_workers);
    }
    ~WorkerPoolHold() { release(); }
    void release()
    {
        if (!std::exchange(m_released, true))
            m_state->release.release(m_workers);
    }

private:
    struct State {
        QSemaphore held;
        QSemaphore release;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
    int m_workers = 0;
    bool m_released = false;
};

TEST_F(DesignerFlowTest, TheTestingOverlayClosesWhenThePanelGoesMidTest)
{
    openPanel();
    click(panel->picker()->noBackgroundButton());
    waitRendered();
    // The read-back waits for a worker until the panel has gone; without the hold
    // it may be done before the test button's task first waits.
    WorkerPoolHold hold;
    // The test button's own task, kept to know when the test really ends.
    auto ended = std::make_shared<bool>(false);
    [](QCoro::Task<> testing, std::shared_ptr<bool> done) -> QCoro::Task<> {
        co_await std::move(testing);
        *done = true;
    }(panel->testTemplateReadability(), ended);
    QPointer<QWidget> progress = AppDialogs::currentLoading(panel);
    ASSERT_NE(progress, nullptr);
    ASSERT_TRUE(host->isShown(progress));
    ASSERT_FALSE(*ended);
    // The design step goes while the test runs.
    nav->removePage(page);
    delete page;
    panel = nullptr;
    EXPECT_TRUE(!progress || !host->isShown(progress)) << "the undismissable overlay would block the window";
    // The test itself ends once its read-back completes, without a result.
    hold.release();
    LUMORA_WAIT_UNTIL(*ended);
    LUMORA_WAIT_UNTIL(progress.isNull());
    EXPECT_EQ(overlay("testResultDialog"), nullptr);
}

} // namespace lumora_test_gui_design_panel
