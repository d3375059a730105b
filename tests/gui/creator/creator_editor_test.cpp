// The creator as the template editor, on a temporary template store.
#include <QFileInfo>
#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "core/app_localizations.h"
#include "creator_page.h"
#include "qr/render/image_codec.h"
#include "services/stores/qr_template_service.h"
#include "support/qt_printers.h"
#include "support/wait_for_task.h"
#include "widgets/common/custom_snack_bar.h"
#include "widgets/common/unified_qr_text_field.h"

namespace lumora_test_gui_creator_editor {

// Tests the creator opened as an editor on a stored template. Each test saves a template through
// QRTemplateService and pushes a QRCreatorScreen whose params carry that template. It waits until
// the screen reports the template loaded, then drives Save Edit and the name dialog by object
// name, or Cancel Edit, and reads the store back. store() returns the first listed template, so it
// is the one just saved only while the temporary store starts empty. edit() counts every
// onTemplatesChanged call in reloads, which tests compare once the creator has closed.
QByteArray iconPng()
{
    QImage icon(64, 64, QImage::Format_ARGB32_Premultiplied);
    icon.fill(QColor(0xE1, 0x30, 0x6C));
    return ImageCodec::encodePng(icon);
}

class CreatorEditor : public CreatorPageTest {
protected:
    // Saves one template and returns it as the store lists it, with its id and file paths filled
    // in. The first test reads 0.2 and 0.7 back as qrOffset.
    QRTemplate store(bool merged, std::optional<QByteArray> background, std::optional<QByteArray> icon)
    {
        EXPECT_TRUE(waitForTask(QRTemplateService::saveTemplate(QStringLiteral("Stored"), QStringLiteral("desc"),
                                                                QRStyleOptions(), merged, 0.2, 0.7, 0.3, background,
                                                                std::nullopt, icon)));
        return waitForTask(QRTemplateService::getTemplates()).first();
    }

    // Opens the creator on tpl; fresh marks a copy just made by duplicateAsCustom, which the
    // cancel test expects to guard Back and to leave the list as it was.
    QRCreatorScreen* edit(const QRTemplate& tpl, bool fresh = false)
    {
        QRCreatorParams params;
        params.editTemplate = tpl;
        params.isFreshDuplicate = fresh;
        // The lambda captures the fixture, which outlives the pushed page within a test.
        params.onTemplatesChanged = [this] { ++reloads; };
        QRCreatorScreen* c = push(std::move(params));
        // Loading the template is awaited, so checks made earlier could see the creator's default
        // state instead of the template's.
        EXPECT_TRUE(QTest::qWaitFor([c] { return c->isEditTemplateLoaded(); }, kEventWaitMs));
        return c;
    }

    // Save Edit, then the name dialog's Save Edit with the texts given.
    bool saveWith(QRCreatorScreen* c, const QString& name)
    {
        QPointer<QRCreatorScreen> guard(c);
        // The spy is attached before the click, so an editSaveFinished emitted during the click is
        // not missed.
        QSignalSpy finished(c, &QRCreatorScreen::editSaveFinished);
        auto* save = c->stepView()->findChild<QPushButton*>(QStringLiteral("saveEditButton"));
        EXPECT_TRUE(save && save->isEnabled());
        QTest::mouseClick(save, Qt::LeftButton);
        // Lets the click's queued work run so the name dialog can appear on the host.
        QCoreApplication::processEvents();
        QWidget* dialog = nullptr;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                // The dialog is found by object name among the host's contents; if several match,
                // the last one wins.
                for (QWidget* w : host->contents())
                    if (w->objectName() == QStringLiteral("editNameDialog"))
                        dialog = w;
                return dialog != nullptr;
            },
            kEventWaitMs));
        // Without a dialog there is nothing to fill in; the failed expectation above already marks
        // the test.
        if (!dialog)
            return false;
        // The text goes in unchanged; one test passes "  Renamed  " and expects "Renamed" to be
        // stored.
        dialog->findChild<UnifiedQRTextField*>(QStringLiteral("templateNameField"))->setText(name);
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("saveButton")), Qt::LeftButton);
        // A timeout counts as a failed save.
        if (!finished.wait(kEventWaitMs))
            return false;
        // The first argument of the first emission is the save's success flag.
        return finished.first().first().toBool();
    }

    // Number of onTemplatesChanged calls since edit(); each test expects exactly 1 after the
    // creator closes.
    int reloads = 0;
};

TEST_F(CreatorEditor, StartsAtTheDesignStepWithTheTemplatesDesign)
{
    const QRTemplate tpl = store(false, std::nullopt, std::nullopt);
    QRCreatorScreen* c = edit(tpl);
    // The editor starts at step 1, the design step, not at payload entry.
    EXPECT_EQ(c->state().step, 1);
    EXPECT_FALSE(c->state().isMerged);
    EXPECT_EQ(c->state().qrOffset, QPointF(0.2, 0.7));
    // Without a background: the no-background mode on the placeholder.
    EXPECT_TRUE(c->state().isTransparent);
    // Even without a stored background the state holds bytes: the no-background placeholder.
    EXPECT_TRUE(c->state().bgBytes.has_value());
    EXPECT_EQ(c->state().previewText, QStringLiteral("Design Template"));
    EXPECT_EQ(c->state().originalPreview, c->state().designPreview) << "no stored preview: the first rendering";
    // In the editor the design panel offers no Save as template, no Skip and no Next button.
    EXPECT_FALSE(c->designerInputs().showSaveTemplate);
    EXPECT_FALSE(c->designerActions().onSkip);
    EXPECT_EQ(c->stepView()->findChild<QPushButton*>(QStringLiteral("designNextButton")), nullptr);
}

TEST_F(CreatorEditor, AMergedDesignSavesTheCentredPlacementAndNoBackgroundFile)
{
    const QRTemplate tpl = store(false, std::nullopt, std::nullopt);
    QRCreatorScreen* c = edit(tpl);
    // A placement is set that differs from the centre, so the saved 0.5, 0.5 and 0.25 can only
    // come from merging.
    c->setState([](QRCreatorState& s) {
        s.qrOffset = QPointF(0.1, 0.9);
        s.qrScale = 0.6;
    });
    c->designerActions().onMergedChanged(true);
    // Waits for the merge's render to finish before Save Edit is clicked.
    waitIdle();
    ASSERT_TRUE(saveWith(c, QStringLiteral("  Renamed  ")));
    ASSERT_TRUE(QTest::qWaitFor([this] { return creator.isNull(); }, kEventWaitMs)) << "a saved edit closes";
    // One reload for one successful save.
    EXPECT_EQ(reloads, 1);
    const QRTemplate saved = waitForTask(QRTemplateService::getTemplates()).first();
    // Saving an edit updates the same template rather than adding a new one.
    EXPECT_EQ(saved.id, tpl.id);
    EXPECT_EQ(saved.name, QStringLiteral("Renamed"));
    EXPECT_TRUE(saved.isMerged);
    EXPECT_DOUBLE_EQ(saved.qrX, 0.5);
    EXPECT_DOUBLE_EQ(saved.qrY, 0.5);
    EXPECT_DOUBLE_EQ(saved.qrScale, 0.25);
    EXPECT_FALSE(saved.backgroundImagePath.has_value()) << "the placeholder is never stored";
    EXPECT_TRUE(saved.previewImagePath.has_value());
}

// A save the local store refuses (here: the template was deleted meanwhile)
// says so as the design panel does, not as a connection error.
TEST_F(CreatorEditor, ASaveTheStoreRefusesSaysTheTemplateWasNotSaved)
{
    const QRTemplate tpl = store(false, std::nullopt, std::nullopt);
    QRCreatorScreen* c = edit(tpl);
    // The template is removed under the open editor, so the store refuses the update.
    ASSERT_TRUE(waitForTask(QRTemplateService::deleteTemplate(tpl.id)));
    EXPECT_FALSE(saveWith(c, QStringLiteral("Renamed")));
    // The toast shows the localized templateSaveFailed text.
    EXPECT_EQ(CustomSnackBar::currentToastMessage(), AppLocalizations::translate(QStringLiteral("templateSaveFailed")));
    EXPECT_FALSE(creator.isNull()) << "a failed save keeps the editor open";
}

TEST_F(CreatorEditor, RemovingTheCentreIconDeletesItsFile)
{
    // A merged template with a centre icon, so an icon file exists on disk to be removed.
    const QRTemplate tpl = store(true, std::nullopt, iconPng());
    ASSERT_TRUE(tpl.centerIconPath.has_value());
    ASSERT_TRUE(QFileInfo::exists(*tpl.centerIconPath));
    QRCreatorScreen* c = edit(tpl);
    ASSERT_TRUE(c->state().style.centerIconBytes.has_value());
    // Clears only the centre icon; the rest of the style is kept.
    c->designerActions().onStyleChanged(c->state().style.copyWith({.clearCenterIcon = true}));
    waitIdle();
    ASSERT_TRUE(saveWith(c, QStringLiteral("No icon")));
    const QRTemplate saved = waitForTask(QRTemplateService::getTemplates()).first();
    EXPECT_FALSE(saved.centerIconPath.has_value());
    // The old path is taken from the template as it was before the edit; the file itself must be
    // gone, not only the reference to it.
    EXPECT_FALSE(QFileInfo::exists(*tpl.centerIconPath));
}

TEST_F(CreatorEditor, CancelEditOfAFreshDuplicateLeavesTheListAsItWas)
{
    const QRTemplate original = store(true, std::nullopt, std::nullopt);
    // Snapshot of the list before the duplicate, to compare with after Cancel Edit.
    const QList<QRTemplate> before = waitForTask(QRTemplateService::getTemplates());
    const std::optional<QRTemplate> copy = waitForTask(QRTemplateService::duplicateAsCustom(original));
    ASSERT_TRUE(copy.has_value());
    QRCreatorScreen* c = edit(*copy, true);
    // A fresh duplicate guards Back, since leaving it unsaved must undo the copy.
    EXPECT_TRUE(c->guardsBack());
    QTest::mouseClick(c->stepView()->findChild<QPushButton*>(QStringLiteral("cancelEditButton")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([this] { return creator.isNull(); }, kEventWaitMs));
    // Cancelling still reports one change, because the copy is taken out of the store.
    EXPECT_EQ(reloads, 1);
    // The list equals the snapshot, so the copy is gone and the original is untouched.
    EXPECT_EQ(waitForTask(QRTemplateService::getTemplates()), before);
}

TEST_F(CreatorEditor, AfterASaveLeavingKeepsTheCopy)
{
    const QRTemplate original = store(true, std::nullopt, std::nullopt);
    const std::optional<QRTemplate> copy = waitForTask(QRTemplateService::duplicateAsCustom(original));
    ASSERT_TRUE(copy.has_value());
    QRCreatorScreen* c = edit(*copy, true);
    // An empty name is submitted through the dialog.
    ASSERT_TRUE(saveWith(c, QString()));
    ASSERT_TRUE(QTest::qWaitFor([this] { return creator.isNull(); }, kEventWaitMs));
    const QList<QRTemplate> after = waitForTask(QRTemplateService::getTemplates());
    // The original and the saved copy.
    ASSERT_EQ(after.size(), 2);
    EXPECT_TRUE(std::any_of(after.begin(), after.end(), [&](const QRTemplate& t) {
        return t.id == copy->id && t.name.isEmpty();
    })) << "an empty name is accepted";
}

} // namespace lumora_test_gui_creator_editor
