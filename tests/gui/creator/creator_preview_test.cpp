// The creator's live preview: every render off the UI thread, the newest request wins, and
// what backgrounds, templates and pictures do to the preview and the state.
#include <QImageReader>
#include <QMutex>
#include <QPushButton>
#include <QSemaphore>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>

#include "creator_page.h"
#include "qr/read/qr_decoder_platform.h"
#include "qr/render/image_codec.h"
#include "screens/create/creator_image_viewer.h"
#include "screens/create/smart_qr_position_screen.h"
#include "screens/design/merged_bg_crop_screen.h"
#include "support/qt_printers.h"
#include "support/scoped_override.h"
#include "support/wait_for_task.h"
#include "support/wait_until.h"
#include "widgets/common/custom_snack_bar.h"
#include "widgets/design/qr_designer_widget.h"

namespace lumora_test_gui_creator_preview {

// Tests the creator's live preview and what design panel requests do to its state. pushAtDesign
// gives a creator with a payload and its first preview already rendered. rendered() makes the
// expected image directly with LivePreviewRenderer::renderPreview; shown() decodes the PNG bytes
// held in the state. Both are converted to ARGB32 so that QImage equality compares pixels of the
// same format. The first test replaces previewRenderFunction through ScopedOverride and blocks one
// render on semaphores, to observe which requests run and on which thread. PanelRequests runs one
// case per panel action: it optionally seeds the state, calls one QRDesignerActions member, waits
// until rendering stops and checks the state or the navigator's top page.
const QString kPayload = QStringLiteral("https://example.org/latest");

// Default style options differing only in the dark colour, so each call site yields a
// distinguishable render.
QRStyleOptions darkAs(QRgb dark)
{
    QRStyleOptions s;
    s.colors = s.colors.copyWith({.dark = dark});
    return s;
}

QImage rendered(const QRStyleOptions& style, const QString& text)
{
    // The request carries only style and text; its other fields are empty or false.
    return LivePreviewRenderer::renderPreview(PreviewRequest{style, text, std::nullopt, false, QImage()})
        .convertToFormat(QImage::Format_ARGB32);
}

QImage shown(const std::optional<QByteArray>& png)
{
    // An absent preview gives a null image, which never equals a real render.
    return png ? ImageCodec::decode(*png).convertToFormat(QImage::Format_ARGB32) : QImage();
}

class CreatorPreview : public CreatorPageTest { };

TEST_F(CreatorPreview, TheNewestStyleWinsAndNothingRendersOnTheUiThread)
{
    // firstStarted signals that the slow render is running; releaseFirst lets it finish.
    QSemaphore firstStarted;
    QSemaphore releaseFirst;
    std::atomic<int> calls{0};
    std::atomic<int> onUiThread{0};
    QThread* ui = QThread::currentThread();
    ScopedOverride render(QRCreatorScreen::previewRenderFunction,
                          LivePreviewRenderer::RenderFunction([&](const PreviewRequest& request) {
                              // Counts any render that runs on the UI thread; the test expects
                              // none.
                              if (QThread::currentThread() == ui)
                                  ++onUiThread;
                              // fetch_add returns the count before this call: call 0 is the render
                              // from pushAtDesign, so call 1, the first style change, is the one
                              // that blocks.
                              if (calls.fetch_add(1) == 1) { // the first style change is slow
                                  firstStarted.release();
                                  releaseFirst.acquire();
                              }
                              return LivePreviewRenderer::renderPreview(request);
                          }));
    QRCreatorScreen* c = pushAtDesign(kPayload);
    // Exactly one render so far, the initial one.
    ASSERT_EQ(calls.load(), 1);

    // While busy, the moments the flag clears, with what the preview shows then.
    QList<std::optional<QByteArray>> previewWhenIdle;
    bool wasBusy = false;
    // Records the preview each time isRendering goes from true to false, to show the flag clears
    // only once.
    QObject::connect(c, &QRCreatorScreen::stateChanged, c, [&] {
        if (wasBusy && !c->state().isRendering)
            previewWhenIdle.append(c->state().designPreview);
        wasBusy = c->state().isRendering;
    });
    const QRDesignerActions act = c->designerActions();
    act.onStyleChanged(darkAs(0xFFB71C1C));
    // Blocks until the worker is inside the slow render, so the next two changes both arrive while
    // it is busy.
    firstStarted.acquire(); // the slow render runs on the worker now
    // The green request waits behind the slow one and is replaced by the blue one before it runs,
    // giving 3 calls: initial, red, blue.
    act.onStyleChanged(darkAs(0xFF1B5E20));
    act.onStyleChanged(darkAs(0xFF0D47A1));
    EXPECT_TRUE(c->state().isRendering);
    // Lets the slow red render finish; its result must not be the preview left at idle.
    releaseFirst.release();
    waitIdle();

    EXPECT_EQ(calls.load(), 3) << "the middle request was replaced before it ran";
    EXPECT_EQ(onUiThread.load(), 0);
    ASSERT_EQ(previewWhenIdle.size(), 1) << "the busy flag clears once, at the end";
    // The single idle preview is the blue render, not the slow red one.
    EXPECT_EQ(shown(previewWhenIdle.first()), rendered(darkAs(0xFF0D47A1), kPayload));
    EXPECT_EQ(c->state().style, darkAs(0xFF0D47A1));
    EXPECT_EQ(c->state().previewText, kPayload);
}

TEST_F(CreatorPreview, NoBackgroundGivesTransparentLightModules)
{
    QRCreatorScreen* c = pushAtDesign(kPayload);
    // Switches to the no-background mode and waits for that task to end.
    waitForTask(c->generateQRNoBackground());
    waitIdle();
    EXPECT_TRUE(c->state().isTransparent);
    // Light modules become fully transparent in this mode.
    EXPECT_EQ(qAlpha(c->state().style.colors.light), 0);
    ASSERT_TRUE(c->state().bgBytes.has_value());
    const QImage preview = shown(c->state().designPreview);
    ASSERT_FALSE(preview.isNull());
    // Pixel (1, 1) lies in the quiet zone, so it must be see-through.
    EXPECT_EQ(qAlpha(preview.pixel(1, 1)), 0) << "the quiet zone is see-through";
    // The crop control does nothing in this mode.
    waitForTask(c->openMergedBgCrop());
    // No crop page was pushed; the creator is still on top.
    EXPECT_EQ(nav->top(), c);
}

TEST_F(CreatorPreview, ATemplateWithAMissingBackgroundRendersWithoutItAndKeepsTheState)
{
    QRCreatorScreen* c = pushAtDesign(kPayload);
    const QByteArray mine = readFixture("design_background.png");
    // Gives the creator a picture of its own, which the template must not replace.
    c->setState([&](QRCreatorState& s) {
        s.bgBytes = mine;
        s.positionBgBytes = mine;
    });
    QRTemplate tpl;
    tpl.id = QStringLiteral("gone");
    tpl.styleOptions = darkAs(0xFF4A148C);
    tpl.isMerged = true;
    // A path under the test data root with no file behind it.
    tpl.backgroundImagePath = data.root() + QStringLiteral("/missing.png");
    c->applyTemplate(tpl);
    waitIdle();
    // Applying a template moves the creator to step 3.
    EXPECT_EQ(c->state().step, 3);
    // The missing file leaves the user's picture in both fields.
    EXPECT_EQ(c->state().bgBytes, mine);
    EXPECT_EQ(c->state().positionBgBytes, mine);
    // The preview matches a plain render of the template's style, as if no background were set.
    EXPECT_EQ(shown(c->state().designPreview), rendered(darkAs(0xFF4A148C), kPayload));
}

TEST_F(CreatorPreview, ANewPictureClearsTheCropAndRemovingItEmptiesThePreview)
{
    QRCreatorScreen* c = pushAtDesign(kPayload);
    // Seeds a crop rectangle that a new picture must clear.
    c->setState([](QRCreatorState& s) { s.style = s.style.copyWith({.bgCropRect = QRectF(0.1, 0.1, 0.5, 0.5)}); });
    chosenFile = fixture("design_background.png");
    waitForTask(c->pickImage(DesignImageSource::gallery));
    waitIdle();
    EXPECT_FALSE(c->state().style.bgCropRect.has_value());
    // The stored size is the file's pixel size as QImageReader reports it.
    EXPECT_EQ(c->state().bgImageSize, QImageReader(fixture("design_background.png")).size());
    EXPECT_EQ(c->state().bgBytes, readFixture("design_background.png"));
    EXPECT_TRUE(c->state().designPreview.has_value());

    // Not a picture: ignored.
    const QRCreatorState before = c->state();
    // A file named .png that holds text, not an image.
    chosenFile = data.writeDocument(QStringLiteral("notes.png"), QByteArray("not a picture"));
    waitForTask(c->pickImage(DesignImageSource::gallery));
    // The unreadable file leaves the background as it was.
    EXPECT_EQ(c->state().bgBytes, before.bgBytes);

    // Removing the picture also drops the preview and its text and stops rendering.
    c->removeImage();
    EXPECT_FALSE(c->state().designPreview.has_value());
    EXPECT_FALSE(c->state().previewText.has_value());
    EXPECT_FALSE(c->state().bgBytes.has_value());
    EXPECT_FALSE(c->state().isRendering);
    // Without a preview text a style change renders nothing.
    c->designerActions().onStyleChanged(darkAs(0xFF1B5E20));
    EXPECT_FALSE(c->state().isRendering);
    EXPECT_FALSE(c->state().designPreview.has_value());
}

// Each request of the design panel and what it does to the creator.
struct PanelCase {
    // Used as the test's name suffix, so it must be unique and a valid test name.
    const char* name;
    // Optional state to seed before the request; nullptr seeds nothing.
    std::function<void(QRCreatorState&)> before;
    std::function<void(const QRDesignerActions&)> request;
    // Gets the navigator too, for requests that push a page.
    std::function<void(QRCreatorScreen*, Navigator*)> check;
};

class PanelRequests : public CreatorPageTest, public ::testing::WithParamInterface<PanelCase> { };

TEST_P(PanelRequests, ChangeTheState)
{
    const PanelCase& p = GetParam();
    QRCreatorScreen* c = pushAtDesign(kPayload);
    // Any pick in a case gets the fixture picture.
    chosenFile = fixture("design_background.png");
    if (p.before)
        c->setState(p.before);
    p.request(c->designerActions());
    // Lets queued effects of the request run before waiting for rendering to stop.
    QCoreApplication::processEvents();
    waitIdle();
    p.check(c, nav);
}

const QByteArray& picture()
{
    // Read once on first use and shared by all cases that seed a picture.
    static const QByteArray bytes = [] {
        QFile f(QStringLiteral(LUMORA_FIXTURES_DIR "/design_background.png"));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    return bytes;
}

void withPicture(QRCreatorState& s)
{
    s.bgBytes = picture();
    s.positionBgBytes = picture();
    // A size set directly; it is not read from the fixture.
    s.bgImageSize = QSize(10, 10);
}

// Each case's name field becomes the suffix of its test name.
INSTANTIATE_TEST_SUITE_P(
    Requests, PanelRequests,
    ::testing::Values(
        PanelCase{"split", nullptr, [](const QRDesignerActions& a) { a.onSplitChanged(0.3); },
                  [](QRCreatorScreen* c, Navigator*) { EXPECT_DOUBLE_EQ(c->state().compareSplit, 0.3); }},
        PanelCase{"style", nullptr, [](const QRDesignerActions& a) { a.onStyleChanged(darkAs(0xFF263238)); },
                  [](QRCreatorScreen* c, Navigator*) {
                      EXPECT_EQ(c->state().style, darkAs(0xFF263238));
                      EXPECT_EQ(shown(c->state().designPreview), rendered(darkAs(0xFF263238), kPayload));
                  }},
        PanelCase{"mergedRendersThePictureInside", withPicture,
                  [](const QRDesignerActions& a) { a.onMergedChanged(true); },
                  [](QRCreatorScreen* c, Navigator*) {
                      EXPECT_TRUE(c->state().isMerged);
                      // Merging over the picture gives an image other than the plain default
                      // render.
                      EXPECT_NE(shown(c->state().designPreview), rendered(QRStyleOptions(), kPayload));
                  }},
        PanelCase{"pick", nullptr, [](const QRDesignerActions& a) { a.onPickImage(DesignImageSource::gallery); },
                  [](QRCreatorScreen* c, Navigator*) {
                      // The pick is asynchronous, so the check waits for the bytes to arrive.
                      ASSERT_TRUE(QTest::qWaitFor([c] { return c->state().bgBytes.has_value(); }, kEventWaitMs));
                      EXPECT_EQ(c->state().positionBgBytes, picture());
                      EXPECT_FALSE(c->state().isTransparent);
                  }},
        PanelCase{"remove", withPicture, [](const QRDesignerActions& a) { a.onRemoveImage(); },
                  [](QRCreatorScreen* c, Navigator*) {
                      EXPECT_FALSE(c->state().bgBytes || c->state().positionBgBytes || c->state().designPreview);
                      // Removing the picture resets the compare split to 0.5.
                      EXPECT_DOUBLE_EQ(c->state().compareSplit, 0.5);
                  }},
        PanelCase{"noBackground", withPicture, [](const QRDesignerActions& a) { a.onNoBackground(); },
                  [](QRCreatorScreen* c, Navigator*) {
                      EXPECT_TRUE(c->state().isTransparent);
                      EXPECT_FALSE(c->state().positionBgBytes.has_value());
                      EXPECT_FALSE(c->state().bgImageSize.has_value());
                      // The placeholder that replaces the picture decodes as 400 by 400.
                      EXPECT_EQ(ImageCodec::decode(*c->state().bgBytes).size(), QSize(400, 400));
                  }},
        PanelCase{"adjustPushesTheCropPage", withPicture, [](const QRDesignerActions& a) { a.onAdjustBackground(); },
                  [](QRCreatorScreen*, Navigator* nav) {
                      EXPECT_NE(qobject_cast<MergedBgCropScreen*>(nav->top()), nullptr);
                  }},
        PanelCase{"tapOnAPlacedCodeOpensThePosition", withPicture,
                  [](const QRDesignerActions& a) { a.onImageTap(QByteArray("png"), QStringLiteral("t")); },
                  [](QRCreatorScreen*, Navigator* nav) {
                      // A tap on a code that is not merged opens the position page.
                      EXPECT_NE(qobject_cast<SmartQRPositionScreen*>(nav->top()), nullptr);
                  }},
        PanelCase{"tapOnAMergedCodeOpensTheViewer", [](QRCreatorState& s) { s.isMerged = true; },
                  [](const QRDesignerActions& a) { a.onImageTap(QByteArray("png"), QStringLiteral("Preview")); },
                  [](QRCreatorScreen*, Navigator* nav) {
                      auto* viewer = qobject_cast<CreatorImageViewer*>(nav->top());
                      ASSERT_NE(viewer, nullptr);
                  }},
        PanelCase{"templateSaved",
                  [](QRCreatorState& s) {
                      withPicture(s);
                      s.isMerged = true;
                  },
                  [](const QRDesignerActions& a) { a.onTemplateSaved(); },
                  [](QRCreatorScreen* c, Navigator*) {
                      // Once a template is saved, the picture is dropped and merging switched off.
                      EXPECT_FALSE(c->state().bgBytes.has_value());
                      EXPECT_FALSE(c->state().isMerged);
                  }},
        PanelCase{"skip", nullptr, [](const QRDesignerActions& a) { a.onSkip(); },
                  [](QRCreatorScreen* c, Navigator*) { EXPECT_EQ(c->state().step, 2); }}),
    [](const ::testing::TestParamInfo<PanelCase>& info) { return std::string(info.param.name); });

// A template saved from a design over a picture: "Template saved
// successfully" shows while the step turns back to the code alone and its
// Next appears under it; a click at Next's centre goes to Next, never to the
// toast, and the creator moves on.
TEST_F(CreatorPreview, AfterATemplateSaveNextTakesTheClickWhileTheToastShows)
{
    // Keeps the success toast up for an hour, so it is surely still showing at the click.
    const ScopedOverride<int> toastStays(CustomSnackBar::successDurationMs, 3600 * 1000);
    QRCreatorScreen* c = pushAtDesign(kPayload);
    c->setState(withPicture);
    waitIdle();
    auto* next = c->findChild<QPushButton*>(QStringLiteral("designNextButton"));
    ASSERT_NE(next, nullptr);
    // With a picture the floating Next is hidden; the save below must bring it back.
    EXPECT_FALSE(next->isVisible()) << "over a picture the step has no floating Next";

    // What the save dialog does once the store has the template.
    CustomSnackBar::showSuccess(c->designer(), loc("templateSaved"));
    c->designerActions().onTemplateSaved();
    QCoreApplication::processEvents();
    waitIdle();
    // Next appears only after the step has turned back to the code alone.
    LUMORA_WAIT_UNTIL(next->isVisible());
    ASSERT_EQ(CustomSnackBar::currentToastMessage(), loc("templateSaved"));
    // Next's centre in window coordinates, where a toast could cover it.
    const QPoint at = next->mapTo(window.get(), next->rect().center());
    // childAt returns the topmost widget at that point, so a covering toast would be found here
    // instead of Next.
    QWidget* under = window->childAt(at);
    ASSERT_NE(under, nullptr);
    // Clicks whatever is on top there; only a click on Next moves the creator to step 2.
    QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(window.get(), at));
    EXPECT_EQ(c->state().step, 2) << "the click went to " << under->objectName().toStdString();
}

} // namespace lumora_test_gui_creator_preview
