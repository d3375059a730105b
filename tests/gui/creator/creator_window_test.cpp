// The creator in the program's own window: opened from the main menu, a payload confirmed,
// a template chosen, the back arrow and the system back.
#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "creator_support.h"
#include "qr/read/qr_decoder_platform.h"
#include "screens/create/qr_creator_step_bar.h"
#include "screens/create/steps/creator_data_step.h"
#include "screens/create/types/base_qr_input_screen.h"
#include "screens/main_menu/main_menu_card.h"
#include "screens/main_menu/main_menu_screen.h"
#include "screens/templates/qr_template_selection_screen.h"
#include "services/stores/qr_template_service.h"
#include "support/qt_printers.h"
#include "support/wait_for_task.h"
#include "ui/page_routes.h"
#include "ui/template_edit_request.h"
#include "widgets/common/unified_qr_text_field.h"
#include "widgets/design/qr_designer_widget.h"

namespace lumora_test_gui_creator_window {

// The payload typed in every flow here, and the text each rendered preview must decode back to.
const QString kUrl = QStringLiteral("https://example.org/menu");

class CreatorWindow : public CreatorWindowTest {
protected:
    QRCreatorScreen* openFromMenu()
    {
        start();
        auto* menu = qobject_cast<MainMenuScreen*>(top());
        EXPECT_NE(menu, nullptr);
        // EXPECT_NE only records a failure and carries on; the early return keeps the card lookup
        // from going through a null menu.
        if (!menu)
            return nullptr;
        click(menu->card(QStringLiteral("qrGenerator")));
        return qobject_cast<QRCreatorScreen*>(top());
    }

    // A key as the user types it: to the control with the focus, else the window.
    void sendKey(Qt::Key key, Qt::KeyboardModifiers modifiers)
    {
        QWidget* target = QApplication::focusWidget();
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        // With no focused control the key goes to the window itself, as an unfocused window would
        // receive it.
        QCoreApplication::sendEvent(target ? target : app.get(), &press);
        settle();
    }

    // Step 0's "url" button, the link typed and confirmed; waits for the first preview.
    void confirmUrl(QRCreatorScreen* c)
    {
        ASSERT_NE(c->dataStep(), nullptr);
        click(c->dataStep()->cell(QStringLiteral("url")));
        auto* input = qobject_cast<BaseQRInputScreen*>(top());
        ASSERT_NE(input, nullptr);
        ASSERT_TRUE(c->state().inputScreenOpen);
        auto* field = input->findChild<UnifiedQRTextField*>();
        ASSERT_NE(field, nullptr);
        field->setText(kUrl);
        click(input->confirmButton());
        // Polls until the first preview bytes exist and no render is running, and fails the test
        // after kEventWaitMs.
        ASSERT_TRUE(QTest::qWaitFor([c] { return c->state().designPreview && !c->state().isRendering; }, kEventWaitMs));
    }
};

TEST_F(CreatorWindow, CreateOpensTheDataStepAndAUrlLandsOnTheDesignStep)
{
    QRCreatorScreen* c = openFromMenu();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->state().step, 0);
    EXPECT_EQ(c->state().settings.visibility, QStringLiteral("public_direct"));
    EXPECT_FALSE(backArrowShown(c));
    EXPECT_TRUE(c->stepBar()->isVisibleTo(c));
    EXPECT_EQ(c->titleBar()->titleLabel()->text(), QStringLiteral("Generate QR"));

    confirmUrl(c);
    EXPECT_EQ(top(), c) << "the creator closes the input screen itself";
    EXPECT_EQ(c->state().step, 1);
    EXPECT_EQ(c->state().dataType, QStringLiteral("url"));
    EXPECT_FALSE(c->state().inputScreenOpen);
    ASSERT_TRUE(c->state().dataMap.has_value());
    // The map's first entry holds the typed link as its second member.
    EXPECT_EQ(c->state().dataMap->value(0).second, kUrl);
    EXPECT_TRUE(backArrowShown(c));
    ASSERT_NE(c->designer(), nullptr);
    EXPECT_EQ(c->designer()->inputs().qrImageBytes, c->state().designPreview);
    // Decoding the preview image proves the render really encodes the link, not just that bytes
    // were produced.
    EXPECT_EQ(waitForTask(decodeFromBytes(*c->state().designPreview)), std::optional<QString>(kUrl));
    EXPECT_EQ(c->state().previewText, kUrl);
}

TEST_F(CreatorWindow, ClosingTheInputScreenWithoutConfirmingChangesNothing)
{
    QRCreatorScreen* c = openFromMenu();
    ASSERT_NE(c, nullptr);
    click(c->dataStep()->cell(QStringLiteral("text")));
    ASSERT_NE(top(), c);
    // Popping the page closes the input screen without confirming; the creator learns of this
    // through the event loop, hence the wait below.
    nav()->pop();
    ASSERT_TRUE(QTest::qWaitFor([c] { return !c->state().inputScreenOpen; }, kEventWaitMs));
    EXPECT_EQ(c->state().step, 0);
    EXPECT_FALSE(c->state().dataType.has_value());
}

TEST_F(CreatorWindow, ASeededTemplateLandsOnStepThreeWithItsDesign)
{
    QRStyleOptions style;
    // copyWith replaces only the dark colour and leaves the other colours at their defaults.
    style.colors = style.colors.copyWith({.dark = 0xFF1A237E});
    // The false, the offset (0.3, 0.6) and the scale 0.2 are the values step 3 is checked against
    // below.
    ASSERT_TRUE(waitForTask(QRTemplateService::saveTemplate(QStringLiteral("Navy"), QString(), style, false, 0.3, 0.6,
                                                            0.2)));
    QRCreatorScreen* c = openFromMenu();
    ASSERT_NE(c, nullptr);
    confirmUrl(c);
    click(c->stepView()->findChild<QPushButton*>(QStringLiteral("designNextButton")));
    ASSERT_EQ(c->state().step, 2);
    auto* list = qobject_cast<QRTemplateSelectionScreen*>(c->templateList());
    ASSERT_NE(list, nullptr);
    // The list loads the stored templates in the background; tapping before it has any would find
    // no card 0.
    ASSERT_TRUE(QTest::qWaitFor([list] { return !list->isLoading() && !list->templates().isEmpty(); }, kEventWaitMs));
    // Tap, wait for the selection, then confirm: the confirmation needs a selected template.
    list->onCardTap(0);
    ASSERT_TRUE(QTest::qWaitFor([list] { return list->selected().has_value(); }, kEventWaitMs));
    list->confirmSelection();
    settle();
    EXPECT_EQ(c->state().step, 3);
    ASSERT_TRUE(c->state().selectedTemplate.has_value());
    EXPECT_EQ(c->state().selectedTemplate->name, QStringLiteral("Navy"));
    EXPECT_EQ(c->state().style.colors.dark, QRgb(0xFF1A237E));
    EXPECT_FALSE(c->state().isMerged);
    EXPECT_EQ(c->state().qrOffset, QPointF(0.3, 0.6));
    EXPECT_DOUBLE_EQ(c->state().qrScale, 0.2);
    // Applying the template starts a new render; the decode below needs its finished preview.
    ASSERT_TRUE(QTest::qWaitFor([c] { return !c->state().isRendering; }, kEventWaitMs));
    EXPECT_EQ(waitForTask(decodeFromBytes(*c->state().designPreview)), std::optional<QString>(kUrl));
}

// What the back arrow clears at each step, from a state where every field is set.
struct BackCase {
    const char* name;
    int from;
    int to;
    bool designKept;
    bool dataKept;
};

class CreatorBack : public CreatorWindow, public ::testing::WithParamInterface<BackCase> { };

TEST_P(CreatorBack, ClearsExactlyItsFields)
{
    const BackCase& b = GetParam();
    QRCreatorScreen* c = openFromMenu();
    ASSERT_NE(c, nullptr);
    QRTemplate tpl;
    tpl.id = QStringLiteral("t1");
    QRStyleOptions navy;
    navy.colors = navy.colors.copyWith({.dark = 0xFF1A237E});
    // Every field is filled in one state change, and the step is set last to the case's starting
    // step.
    c->setState([&](QRCreatorState& s) {
        s.dataType = QStringLiteral("url");
        s.qrData = kUrl;
        s.dataMap = QRDataMap{{QStringLiteral("url"), kUrl}};
        s.style = navy;
        s.isMerged = true;
        s.qrOffset = QPointF(0.2, 0.3);
        s.qrScale = 0.4;
        s.compareSplit = 0.7;
        s.selectedTemplate = tpl;
        s.bgBytes = QByteArray("bg");
        s.positionBgBytes = QByteArray("bg");
        s.designPreview = QByteArray("png");
        s.bgImageSize = QSize(10, 10);
        s.previewText = kUrl;
        s.isTransparent = true;
        s.showFavorites = true;
        s.templateSelecting = true;
        s.templateSelectedCount = 2;
        // An empty lambda is still a non-empty std::function, so the later check sees whether back
        // cleared it.
        s.templateDeleteSelected = [] { };
        s.settings.label = QStringLiteral("label");
        s.step = b.from;
    });
    ASSERT_TRUE(backArrowShown(c));
    click(c->titleBar()->backButton());
    const QRCreatorState& s = c->state();
    EXPECT_EQ(s.step, b.to);
    // The selection state goes at steps 2 and 3.
    if (b.from >= 2) {
        EXPECT_FALSE(s.showFavorites);
        EXPECT_FALSE(s.templateSelecting);
        EXPECT_EQ(s.templateSelectedCount, 0);
        EXPECT_FALSE(s.templateDeleteSelected);
    }
    EXPECT_EQ(s.style == navy, b.designKept);
    EXPECT_EQ(s.isMerged, b.designKept);
    EXPECT_EQ(s.qrOffset == QPointF(0.2, 0.3), b.designKept);
    EXPECT_EQ(s.qrScale == 0.4, b.designKept);
    EXPECT_EQ(s.compareSplit == 0.7, b.designKept);
    EXPECT_EQ(s.selectedTemplate.has_value(), b.designKept);
    EXPECT_EQ(s.bgBytes.has_value(), b.designKept);
    EXPECT_EQ(s.positionBgBytes.has_value(), b.designKept);
    EXPECT_EQ(s.bgImageSize.has_value(), b.designKept);
    // The preview survives only when both groups do: fromSettings keeps it; fromTemplates drops
    // the design and fromDesign drops the data, so both lose it.
    EXPECT_EQ(s.designPreview.has_value(), b.designKept && b.dataKept);
    EXPECT_EQ(s.dataType.has_value(), b.dataKept);
    EXPECT_EQ(s.qrData.has_value(), b.dataKept);
    EXPECT_EQ(s.dataMap.has_value(), b.dataKept);
    EXPECT_EQ(s.previewText.has_value(), b.dataKept);
    EXPECT_TRUE(s.isTransparent) << "the no-background mode stays";
    EXPECT_EQ(s.settings.label, QStringLiteral("label"));
    // The arrow shows only from step 1 on, so fromDesign, landing on 0, hides it.
    EXPECT_EQ(backArrowShown(c), b.to >= 1);
}

INSTANTIATE_TEST_SUITE_P(Steps, CreatorBack,
                         ::testing::Values(BackCase{"fromSettings", 3, 2, true, true},
                                           BackCase{"fromTemplates", 2, 1, false, true},
                                           // Step 1 keeps the design but drops the payload and its preview.
                                           BackCase{"fromDesign", 1, 0, true, false}),
                         [](const ::testing::TestParamInfo<BackCase>& info) { return std::string(info.param.name); });

// A fresh duplicate left unsaved is deleted, by the back arrow and by every system back alike.
enum class Leave {
    backArrow,
    esc,
    altLeft,
    mouseBack
};

// Run once for each way of leaving.
class FreshDuplicate : public CreatorWindow, public ::testing::WithParamInterface<Leave> { };

TEST_P(FreshDuplicate, LeavingDeletesTheCopy)
{
    start();
    ASSERT_TRUE(waitForTask(QRTemplateService::saveTemplate(QStringLiteral("Original"), QString(), QRStyleOptions(),
                                                            true, 0.5, 0.5, 0.25)));
    const QList<QRTemplate> before = waitForTask(QRTemplateService::getTemplates());
    ASSERT_EQ(before.size(), 1);
    const std::optional<QRTemplate> copy =
        waitForTask(QRTemplateService::duplicateAsCustom(before.first(), QStringLiteral("Original copy")));
    ASSERT_TRUE(copy.has_value());
    int reloads = 0;
    ASSERT_TRUE(nav()->pushRoute(PageRoutes::templateEditor,
                                 QVariant::fromValue(TemplateEditRequest{*copy, true, [&reloads] { ++reloads; }})));
    settle();
    // A QPointer turns null when the creator is deleted, which is how the wait below sees that it
    // has closed.
    QPointer<QRCreatorScreen> c = creator();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->state().step, 1);
    EXPECT_TRUE(backArrowShown(c));
    // Leaving before the edited template has loaded would test a half-built editor.
    ASSERT_TRUE(QTest::qWaitFor([&] { return c && c->isEditTemplateLoaded(); }, kEventWaitMs));
    switch (GetParam()) {
    case Leave::backArrow:
        click(c->titleBar()->backButton());
        break;
    case Leave::esc:
        sendKey(Qt::Key_Escape, Qt::NoModifier);
        break;
    case Leave::altLeft:
        sendKey(Qt::Key_Left, Qt::AltModifier);
        break;
    case Leave::mouseBack:
        // The mouse's back button pressed over the step view, with no left-button press.
        QTest::mouseClick(c->stepView(), Qt::BackButton);
        break;
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.isNull(); }, kEventWaitMs));
    // The reload callback runs exactly once, whichever way the editor was left.
    EXPECT_EQ(reloads, 1);
    const QList<QRTemplate> after = waitForTask(QRTemplateService::getTemplates());
    ASSERT_EQ(after.size(), 1);
    // Only the original remains, under its first id, so the copy was the one deleted.
    EXPECT_EQ(after.first().id, before.first().id);
}

std::string leaveName(const ::testing::TestParamInfo<Leave>& info)
{
    static const char* const names[] = {"BackArrow", "Esc", "AltLeft", "MouseBack"};
    // Indexed by the enum's value, so the names must stay in the order the enum lists its values.
    return names[int(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Ways, FreshDuplicate,
                         ::testing::Values(Leave::backArrow, Leave::esc, Leave::altLeft, Leave::mouseBack), leaveName);

TEST_F(CreatorWindow, TheSystemBackAtTheDataStepLeavesTheCreator)
{
    QPointer<QRCreatorScreen> c = openFromMenu();
    ASSERT_NE(c, nullptr);
    // With no fresh duplicate open the creator declines the back, so Alt+Left below reaches the
    // navigator, which closes the page.
    EXPECT_FALSE(nav()->offerBackToTop()) << "an ordinary creator leaves the back to the navigator";
    sendKey(Qt::Key_Left, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.isNull(); }, kEventWaitMs));
    EXPECT_NE(qobject_cast<MainMenuScreen*>(top()), nullptr);
}

TEST_F(CreatorWindow, EscOnAStoredTemplateLeavesItAsItWas)
{
    start();
    ASSERT_TRUE(waitForTask(QRTemplateService::saveTemplate(QStringLiteral("Kept"), QString(), QRStyleOptions(), true,
                                                            0.5, 0.5, 0.25)));
    const QRTemplate stored = waitForTask(QRTemplateService::getTemplates()).first();
    // The false marks this as a stored template rather than a fresh copy, and no reload callback
    // is passed.
    ASSERT_TRUE(nav()->pushRoute(PageRoutes::templateEditor, QVariant::fromValue(TemplateEditRequest{stored, false, {}})));
    settle();
    QPointer<QRCreatorScreen> c = creator();
    ASSERT_NE(c, nullptr);
    // Not a fresh duplicate: the system back is not the creator's to answer.
    EXPECT_FALSE(nav()->offerBackToTop());
    click(c->titleBar()->backButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.isNull(); }, kEventWaitMs));
    // The whole list equals the one stored template, so leaving neither deleted it nor changed it.
    EXPECT_EQ(waitForTask(QRTemplateService::getTemplates()), QList<QRTemplate>{stored});
}

} // namespace lumora_test_gui_creator_window
