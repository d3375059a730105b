// The style sheet in a window, driven by clicks and slider drags and checked through the
// styles it reports.
#include <QAbstractButton>
#include <QFontMetricsF>
#include <QApplication>
#include <QLineEdit>
#include <QSet>
#include <QSlider>
#include <QStyleOptionSlider>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

#include "core/app_localizations.h"

#include "support/qt_printers.h"
#include "support/spontaneous_wheel.h"
#include "support/ui_window.h"
#include "support/wait_until.h"
#include "widgets/design/mini_color_picker.h"
#include "widgets/design/paged_grid.h"
#include "widgets/design/shape_bottom_sheet.h"
#include "widgets/design/sheet_cells.h"

namespace lumora_test_gui_design_sheet {

using ShapeSheetEdits::BgTarget;
using ShapeSheetEdits::SliderField;

// The colour pickPreset(0) is expected to report. Reports and tab dots are compared with it as a
// whole QRgb, alpha included.
constexpr QRgb kRed = 0xFFE53935; // first preset
// The colour pickPreset(4) is expected to report. It shows that a later body colour reaches the
// ball but not a frame that has been unlinked.
constexpr QRgb kBlue = 0xFF2196F3; // fifth preset

// Opens the shape sheet through its coroutine and records every style it reports, in order, in
// `reports`. Each test then drives it with real clicks on tabs, cells, preset rects and slider
// handles. `home`, `host` and `window` come from UiWindowTest. `host->contents()` is where the
// open sheet and its overlays are found.
class ShapeSheetTest : public UiWindowTest {
protected:
    // Must be called again after each close, because `sheet` and `pending` are replaced on every
    // call. The barrier and Escape test opens twice in a row this way.
    void open(QRStyleOptions options, bool imageBackground = true)
    {
        // A fresh flag for each open. The coroutine keeps its own shared_ptr copy, so it can still
        // set the flag after the fixture has moved `pending` to a later sheet.
        pending = std::make_shared<Pending<bool>>();
        // The lambda captures nothing and takes everything as parameters. A coroutine copies its
        // parameters into its frame, whereas captures would live in the temporary lambda object,
        // which is gone once the call returns. `out` points into the fixture's `reports`, which
        // outlives the sheet.
        auto run = [](QWidget* context, QRStyleOptions o, bool image, QList<QRStyleOptions>* out,
                      std::shared_ptr<Pending<bool>> done) -> QCoro::Task<> {
            // Each report the sheet makes is appended here, so `reports.last()` is always the
            // newest style. An empty list means the sheet reported nothing.
            co_await showShapeBottomSheet(context, ShapeType::body, o, image,
                                          [out](const QRStyleOptions& s) { out->append(s); });
            // Reached only when the sheet's awaitable finishes, that is, after it closes by
            // barrier, Escape or otherwise. Tests wait on this flag to see a dismissal.
            done->value = true;
        };
        // The task is not kept. A QCoro task starts at once and runs up to the sheet's first
        // suspension, which is why the sheet can be looked up right after processEvents.
        run(home, options, imageBackground, &reports, pending);
        QCoreApplication::processEvents();
        // Exactly one hosted widget is expected. A sheet left open by an earlier open, or a
        // missing sheet, fails here before any cast.
        ASSERT_EQ(host->contents().size(), 1);
        sheet = qobject_cast<ShapeBottomSheet*>(host->contents().first());
        ASSERT_NE(sheet, nullptr);
    }

    // Clicks the centre of the tab's rect instead of setting the index, so the switch goes through
    // the tab bar's own mouse handling. The assert then proves the sheet followed.
    void tab(int index)
    {
        QTest::mouseClick(sheet->tabBar(), Qt::LeftButton, {}, sheet->tabBar()->tabRect(index).center());
        QCoreApplication::processEvents();
        ASSERT_EQ(sheet->currentTab(), index);
    }

    // QPoint(-1, -1) is the marker for "use the widget's centre". processEvents lets queued
    // reports and view changes land before the caller checks them.
    void click(QWidget* w, QPoint at = QPoint(-1, -1))
    {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, {}, at == QPoint(-1, -1) ? w->rect().center() : at);
        QCoreApplication::processEvents();
    }

    // On shape tabs, cell 0 of the shape grid holds the colour cell and shapes start at index 1
    // (see `1 + int(shape)` below). The result is null if cell 0 is not a ColorCell.
    ColorCell* colorCell() const { return qobject_cast<ColorCell*>(sheet->shapeGrid()->cell(0)); }

    // Only valid while a picker view is open. The click lands on the centre of the preset's rect
    // within the picker.
    void pickPreset(int index)
    {
        ASSERT_NE(sheet->picker(), nullptr);
        click(sheet->picker(), sheet->picker()->presetRect(index).center().toPoint());
    }

    // Takes a local position and derives the global one. The changing button is always LeftButton:
    // press and move hold LeftButton, and release passes NoButton as the buttons state.
    static void sendMouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons)
    {
        QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }

    // Drags the slider's handle to the far left, then to the far right, pixel by pixel.
    void sweep(QSlider* slider)
    {
        // Builds the option the way QSlider describes itself to its style. That lets the style say
        // where the handle is drawn, so the press lands on the handle and starts a drag rather
        // than a click on the groove.
        QStyleOptionSlider opt;
        opt.initFrom(slider);
        opt.orientation = slider->orientation();
        opt.minimum = slider->minimum();
        opt.maximum = slider->maximum();
        opt.sliderPosition = slider->sliderPosition();
        opt.sliderValue = slider->value();
        opt.subControls = QStyle::SC_All;
        const QRect handle = slider->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, slider);
        QPoint at = handle.center();
        sendMouse(slider, QEvent::MouseButtonPress, at, Qt::LeftButton);
        // Moving one pixel at a time to 5 px past each edge crosses every position the slider can
        // map to, first down to the minimum and then up to the maximum. The step check relies on
        // this to see every step reported.
        while (at.x() > -5) {
            at.rx() -= 1;
            sendMouse(slider, QEvent::MouseMove, at, Qt::LeftButton);
        }
        while (at.x() < slider->width() + 5) {
            at.rx() += 1;
            sendMouse(slider, QEvent::MouseMove, at, Qt::LeftButton);
        }
        // The release may fall outside the widget. The slider still gets it because it is sent
        // straight to the slider.
        sendMouse(slider, QEvent::MouseButtonRelease, at, Qt::NoButton);
        QCoreApplication::processEvents();
    }

    // Drags the handle until the slider reaches step k.
    void sweepTo(QSlider* slider, int k)
    {
        // Built the same way as in sweep, so the press lands on the handle where the style draws
        // it.
        QStyleOptionSlider opt;
        opt.initFrom(slider);
        opt.orientation = slider->orientation();
        opt.minimum = slider->minimum();
        opt.maximum = slider->maximum();
        opt.sliderPosition = slider->sliderPosition();
        opt.sliderValue = slider->value();
        opt.subControls = QStyle::SC_All;
        const QRect handle = slider->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, slider);
        QPoint at = handle.center();
        // Moves toward k: left if k is below the current value, otherwise right.
        const int dir = k < slider->value() ? -1 : 1;
        sendMouse(slider, QEvent::MouseButtonPress, at, Qt::LeftButton);
        // Stops at k, or once the pointer is 5 px beyond either edge. A k the slider cannot reach
        // therefore still ends the loop.
        while (slider->value() != k && at.x() > -5 && at.x() < slider->width() + 5) {
            at.rx() += dir;
            sendMouse(slider, QEvent::MouseMove, at, Qt::LeftButton);
        }
        sendMouse(slider, QEvent::MouseButtonRelease, at, Qt::NoButton);
        QCoreApplication::processEvents();
    }

    // Replaced by each open. Set once that sheet has closed.
    std::shared_ptr<Pending<bool>> pending;
    // Every style reported since the fixture started. Tests clear it where they count reports.
    QList<QRStyleOptions> reports;
    // Not owned by the fixture. It points at the widget found in `host` by the latest open.
    ShapeBottomSheet* sheet = nullptr;
};

// The sheet is 500 wide and centred: a window 800 wide would give left 150. Its bottom edge meets
// the window's bottom.
TEST_F(ShapeSheetTest, BottomOverlayAtMost500WideDismissedByBarrierOrEscape)
{
    open(QRStyleOptions());
    const QRect g = sheet->geometry();
    EXPECT_EQ(g.width(), 500);
    EXPECT_EQ(g.left(), (window->width() - 500) / 2);
    // Maps the sheet's bottom-left corner into window coordinates. A y equal to the window height
    // means the sheet reaches the bottom edge exactly.
    EXPECT_EQ(sheet->mapTo(window.get(), QPoint(0, sheet->height())).y(), window->height());
    EXPECT_EQ(sheet->view(), ShapeBottomSheet::View::main);
    EXPECT_EQ(sheet->currentTab(), 0);

    // A click at (20, 20) on the sheet's parent hits the barrier above the sheet. It must close
    // the sheet without reporting any style.
    QTest::mouseClick(sheet->parentWidget(), Qt::LeftButton, {}, QPoint(20, 20));
    LUMORA_WAIT_UNTIL(pending->value.has_value());
    EXPECT_TRUE(reports.isEmpty());

    // A second sheet can be opened once the first has closed, because open asserts exactly one
    // hosted widget.
    open(QRStyleOptions());
    QTest::keyClick(sheet, Qt::Key_Escape);
    LUMORA_WAIT_UNTIL(pending->value.has_value());
}

// Frame and ball colours stay unset while linked and follow the body colour. OK on the frame
// picker writes an explicit frameColor, and from then on only the ball follows.
TEST_F(ShapeSheetTest, LinkedFrameAndBallColoursFollowBodyUntilOkUnlinks)
{
    open(QRStyleOptions());
    tab(1);
    ASSERT_TRUE(colorCell()->isLinked());

    // A new body colour reaches all three dots and the linked cells.
    tab(0);
    click(colorCell());
    ASSERT_EQ(sheet->view(), ShapeBottomSheet::View::shapePicker);
    pickPreset(0);
    ASSERT_FALSE(reports.isEmpty());
    EXPECT_EQ(reports.last().colors.dark, kRed);
    // An unset frameColor is how the report says "linked to the body colour".
    EXPECT_FALSE(reports.last().colors.frameColor.has_value());
    click(sheet->pickerOkButton());
    EXPECT_EQ(sheet->view(), ShapeBottomSheet::View::main);
    // Dots of tabs 0 to 2 (body, frame, ball) all show the new body colour.
    for (int t = 0; t < 3; ++t)
        EXPECT_EQ(sheet->tabBar()->dotColor(t), kRed) << t;
    tab(2);
    EXPECT_TRUE(colorCell()->isLinked());
    EXPECT_EQ(colorCell()->color().rgba(), kRed);

    // OK on the frame picker without a change gives the frame its own colour.
    tab(1);
    click(colorCell());
    // Counts reports so the test can prove that OK alone, with no preset picked, adds exactly one
    // report.
    const int before = int(reports.size());
    click(sheet->pickerOkButton());
    ASSERT_EQ(reports.size(), before + 1);
    EXPECT_EQ(reports.last().colors.frameColor, kRed);
    EXPECT_FALSE(colorCell()->isLinked());

    // Later body colours no longer reach the frame; the ball still follows.
    tab(0);
    click(colorCell());
    pickPreset(4);
    click(sheet->pickerOkButton());
    EXPECT_EQ(reports.last().colors.dark, kBlue);
    EXPECT_EQ(reports.last().colors.frameColor, kRed);
    // The ball is still unset, hence linked, so its dot follows the body to blue while the frame
    // keeps red.
    EXPECT_FALSE(reports.last().colors.ballColor.has_value());
    EXPECT_EQ(sheet->tabBar()->dotColor(1), kRed);
    EXPECT_EQ(sheet->tabBar()->dotColor(2), kBlue);
}

// A tap on a shape or corner reports even when it selects what is already selected. The second
// tap's report equals the first.
TEST_F(ShapeSheetTest, ShapeAndCornerTapsReportEvenUnchanged)
{
    open(QRStyleOptions());
    // Shape cells start at index 1 because cell 0 is the colour cell, so enum value n sits at cell
    // n + 1.
    click(sheet->shapeGrid()->cell(1 + int(QRBoxShape::star)));
    EXPECT_EQ(reports.last().size.boxShape, QRBoxShape::star);
    const int count = int(reports.size());
    click(sheet->shapeGrid()->cell(1 + int(QRBoxShape::star)));
    ASSERT_EQ(reports.size(), count + 1);
    EXPECT_EQ(reports.last(), reports.at(count - 1));
    // The corner selector shows only on the frame tab (1), not on the body tab.
    EXPECT_EQ(sheet->cornerSelector()->isVisible(), false);

    tab(1);
    EXPECT_TRUE(sheet->cornerSelector()->isVisible());
    click(sheet->shapeGrid()->cell(1 + int(QREyeFrameShape::shield)));
    EXPECT_EQ(reports.last().size.eyeFrameShape, QREyeFrameShape::shield);
    click(sheet->cornerOption(QRCornerShape::circle));
    EXPECT_EQ(reports.last().size.cornerShape, QRCornerShape::circle);
    // Changing frame and corner leaves the body shape picked on tab 0 in the same style.
    EXPECT_EQ(reports.last().size.boxShape, QRBoxShape::star);
    // Every body shape shows its title, never its bare value name.
    tab(0);
    // The label must be the translated title for the shape's key, not the enum's own name.
    EXPECT_EQ(static_cast<ShapeCell*>(sheet->shapeGrid()->cell(1 + int(QRBoxShape::smallSquare)))->label(),
              AppLocalizations::translate(QStringLiteral("shapeSmallSquare")));
    EXPECT_NE(static_cast<ShapeCell*>(sheet->shapeGrid()->cell(1 + int(QRBoxShape::smallSquare)))->label(),
              QStringLiteral("smallSquare"));
}

// Every shape and halo name of the four tabs is drawn whole inside its cell, on
// one line or two, in each language (in English "Rounded Diamond" was cut).
TEST_F(ShapeSheetTest, EveryShapeNameFitsItsCellOrWrapsInEachLanguage)
{
    // Each language is checked with a fresh sheet, so every label is built in that language.
    for (const QString& language :
         {QStringLiteral("en"), QStringLiteral("ar"), QStringLiteral("fr"), QStringLiteral("tr")}) {
        // Chosen before open, so the sheet creates its cells with this table's strings.
        AppLocalizations::selectTable(language);
        open(QRStyleOptions{});
        int checked = 0;
        for (int index = 0; index < 4; ++index) {
            tab(index);
            // Tabs 0 to 2 page through shapes and tab 3 through halos, which live in a separate
            // grid.
            PagedGrid* grid = index < 3 ? sheet->shapeGrid() : sheet->haloGrid();
            ASSERT_NE(grid, nullptr);
            for (int page = 0; page < grid->pageCount(); ++page) {
                // Switches page without animation. processEvents lets the page build and show its
                // cells before they are read.
                grid->goToPage(page, false);
                QCoreApplication::processEvents();
                for (int i = 0; i < grid->itemCount(); ++i) {
                    QWidget* cell = grid->cell(i);
                    // Cells that are not built or not on the shown page are skipped, as are cells
                    // other than shape and halo cells, such as the colour cell.
                    if (!cell || !cell->isVisible())
                        continue;
                    QString name;
                    if (auto* shape = qobject_cast<ShapeCell*>(cell))
                        name = shape->label();
                    else if (auto* halo = qobject_cast<OverlayShapeCell*>(cell))
                        name = halo->label();
                    else
                        continue;
                    // Leaves 4 px of the cell's width as margin for the text.
                    const double width = cell->width() - 4;
                    // cellLabel is given the selected state, so the layout for both states has to
                    // fit.
                    for (const bool selected : {false, true}) {
                        const SheetPaint::CellLabel label = SheetPaint::cellLabel(name, width, selected);
                        const std::string what = (language + QLatin1Char(' ') + name).toStdString();
                        // Rejoining the lines with single spaces must give back the whole name, so
                        // wrapping may only break at spaces and drops or elides nothing.
                        EXPECT_EQ(label.lines.join(QLatin1Char(' ')), name) << what << ": nothing is cut";
                        EXPECT_LE(label.lines.size(), 2) << what;
                        for (const QString& line : label.lines)
                            EXPECT_LE(QFontMetricsF(label.font).horizontalAdvance(line), width) << what;
                        // The picture, its gap and the lines stand inside the cell.
                        const double lineHeight = label.font.pointSizeF() * 96.0 / 72.0 * 1.1;
                        // 20 px picture plus a 2 px gap plus the lines. For example, a 9 pt font
                        // gives 9 × 96 / 72 × 1.1 = 13.2 px a line, so two lines need 48.4 px of
                        // cell height.
                        EXPECT_LE(20 + 2 + lineHeight * label.lines.size(), cell->height()) << what;
                    }
                    ++checked;
                }
            }
        }
        // More than 30 cells must have been measured. A grid that showed nothing cannot pass this
        // way.
        EXPECT_GT(checked, 30) << language.toStdString();
        // Closes this sheet so the next language's open finds exactly one hosted widget.
        host->closeAll();
        QCoreApplication::processEvents();
    }
    // Put back so later tests read English strings.
    AppLocalizations::selectTable(QStringLiteral("en"));
}

// A shape picker keeps its choice when closed. A background picker restores the colour it opened
// with, and an unset margin colour comes back as a set transparent value.
TEST_F(ShapeSheetTest, PickerCloseRules)
{
    open(QRStyleOptions());
    // Closing a shape picker keeps what was chosen in it.
    tab(2);
    click(colorCell());
    pickPreset(4);
    // Close, unlike OK, still leaves the ball colour picked in the picker.
    click(sheet->pickerCloseButton());
    EXPECT_EQ(sheet->view(), ShapeBottomSheet::View::main);
    EXPECT_EQ(reports.last().colors.ballColor, kBlue);

    // Closing a background picker puts the colour back.
    tab(3);
    BgColorRow* light = sheet->bgRow(BgTarget::light);
    ASSERT_NE(light, nullptr);
    // No clear button while the light colour is at its starting white.
    EXPECT_FALSE(light->showsClear());
    click(light);
    ASSERT_EQ(sheet->view(), ShapeBottomSheet::View::bgPicker);
    pickPreset(0);
    EXPECT_EQ(reports.last().colors.light, kRed);
    click(sheet->pickerCloseButton());
    // Close reports the colour the row had before the picker opened, not just the picker's last
    // value.
    EXPECT_EQ(reports.last().colors.light, 0xFFFFFFFFu);

    // An unset margin colour comes back transparent and set.
    BgColorRow* overlay = sheet->bgRow(BgTarget::overlay);
    click(overlay);
    pickPreset(4);
    EXPECT_EQ(reports.last().colors.overlay, kBlue);
    click(sheet->pickerCloseButton());
    // The overlay had no value before, yet close reports a set, all-zero colour rather than
    // leaving it unset.
    EXPECT_EQ(reports.last().colors.overlay, 0x00000000u);
    overlay = sheet->bgRow(BgTarget::overlay);
    EXPECT_TRUE(overlay->showsClear());
    // The hex text shows only the three colour channels, so a transparent colour reads as #000000.
    EXPECT_EQ(overlay->hexText(), QStringLiteral("#000000"));

    // OK keeps the picked colour; its clear button sets white and then goes.
    click(sheet->bgRow(BgTarget::light));
    pickPreset(0);
    click(sheet->pickerOkButton());
    EXPECT_EQ(reports.last().colors.light, kRed);
    light = sheet->bgRow(BgTarget::light);
    ASSERT_TRUE(light->showsClear());
    // Clicking inside the clear button's rect, rather than the row's centre, clears instead of
    // opening the picker.
    click(light, light->clearButtonRect().center().toPoint());
    EXPECT_EQ(reports.last().colors.light, 0xFFFFFFFFu);
    EXPECT_FALSE(light->showsClear());

    // Clearing the margin colour changes nothing else.
    click(sheet->haloGrid()->cell(1)); // circle
    const QRStyleOptions beforeClear = reports.last();
    click(overlay, overlay->clearButtonRect().center().toPoint());
    // Clearing removes the overlay colour entirely (nullopt), unlike closing the picker, which set
    // it to transparent.
    EXPECT_FALSE(reports.last().colors.overlay.has_value());
    EXPECT_EQ(reports.last().colors.overlayShape, QROverlayShape::circle);
    EXPECT_EQ(reports.last().colors.ballColor, beforeClear.colors.ballColor);
}

// With imageBackground false the sheet has a single background row, and no margin row.
TEST_F(ShapeSheetTest, ConsoleSheetHasOneBackgroundRow)
{
    open(QRStyleOptions(), false);
    tab(3);
    EXPECT_EQ(sheet->bgRow(BgTarget::overlay), nullptr);
    ASSERT_NE(sheet->bgRow(BgTarget::bg), nullptr);
    click(sheet->bgRow(BgTarget::bg));
    pickPreset(0);
    click(sheet->pickerOkButton());
    // The single `bg` row writes into `colors.light`.
    EXPECT_EQ(reports.last().colors.light, kRed);
}

// The wheel turned over the Size slider as the pointer passes leaves the size
// as it is (the wheel goes on to the sheet); once the slider has the focus,
// the wheel moves it.
TEST_F(ShapeSheetTest, TheWheelOverTheSizeSliderMovesItOnlyWhileItHasTheFocus)
{
    // The window must be active before focus can move to the slider later in the test.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    open(QRStyleOptions());
    SliderRow* size = sheet->sliderRow(SliderField::scale);
    ASSERT_NE(size, nullptr);
    QSlider* slider = size->slider();
    LUMORA_WAIT_UNTIL(slider->isVisible());
    const int before = slider->value();
    // A wheel event delivered to the window at the slider's centre, as the system would send it.
    // Without focus it must pass on to the sheet.
    spontaneousWheel(window.get(), slider->mapTo(window.get(), slider->rect().center()));
    EXPECT_EQ(slider->value(), before);
    EXPECT_TRUE(reports.isEmpty());
    // The wheel must not have moved focus to the slider, or the second half would prove nothing.
    EXPECT_NE(QApplication::focusWidget(), slider) << "the passing wheel gives no focus";

    // Gives the slider focus as if reached by Tab, after which the same wheel must change its
    // value and cause a report.
    slider->setFocus(Qt::TabFocusReason);
    LUMORA_WAIT_UNTIL(QApplication::focusWidget() == slider);
    spontaneousWheel(window.get(), slider->mapTo(window.get(), slider->rect().center()));
    EXPECT_NE(slider->value(), before);
    EXPECT_FALSE(reports.isEmpty());
}

// Slider values map onto fixed step grids and the margin label follows its own table. A stored
// value beyond the range pins the slider to its end without being rewritten.
TEST_F(ShapeSheetTest, MarginTextsAndSliderValuesOnTheirStepGrids)
{
    QRStyleOptions stored;
    // 0.5 lies beyond the margin slider's range.
    stored.size = stored.size.copyWith({.canvasPadding = 0.5});
    open(stored);
    tab(3);
    SliderRow* margin = sheet->sliderRow(SliderField::canvasPadding);
    ASSERT_NE(margin, nullptr);
    // A stored 0.5 sits at the end, reads 20 %, and stays 0.5 until the slider moves.
    EXPECT_EQ(margin->slider()->value(), 16);
    EXPECT_EQ(margin->valueText(), QStringLiteral("20%"));
    EXPECT_TRUE(reports.isEmpty());
    // The stored 0.5 stays in the sheet's style until the user moves the slider, so opening alone
    // rewrites nothing.
    EXPECT_EQ(sheet->style().size.canvasPadding, 0.5);
    // The halo size slider shows only with a halo.
    EXPECT_EQ(sheet->sliderRow(SliderField::overlayScale), nullptr);

    // Sweeps a row's slider end to end. Every reported value must lie exactly on the spec's grid:
    // valueAt(stepOf(v)) == v. All divisions + 1 steps must appear.
    auto check = [&](SliderField field, SliderRow* row) {
        ASSERT_NE(row, nullptr);
        // Cleared so only this sweep's reports are checked.
        reports.clear();
        sweep(row->slider());
        const ShapeSheetEdits::SliderSpec spec = ShapeSheetEdits::sliderSpec(field);
        ASSERT_FALSE(reports.isEmpty());
        QSet<int> steps;
        for (const QRStyleOptions& r : std::as_const(reports)) {
            const double v = ShapeSheetEdits::sliderFieldValue(r, field);
            const int k = spec.stepOf(v);
            EXPECT_EQ(v, spec.valueAt(k)) << "off the grid: " << v;
            steps.insert(k);
        }
        EXPECT_EQ(steps.size(), spec.divisions + 1); // the sweep passes every step
    };
    // The stored 0.5 is replaced once the slider moves, and the sweep ends at the far end.
    check(SliderField::canvasPadding, margin);
    // The sweep ends at the far end: 0.4 and 20 %; halfway it passed 0.25, shown as 50 %.
    EXPECT_EQ(reports.last().size.canvasPadding, 0.4);
    EXPECT_EQ(margin->valueText(), QStringLiteral("20%"));
    EXPECT_TRUE(std::any_of(reports.cbegin(), reports.cend(),
                            [](const QRStyleOptions& r) { return r.size.canvasPadding == 0.25; }));
    reports.clear();
    // Drags back until the slider reads step 10, which must give a padding of 0.25 and the label
    // 50%.
    sweepTo(margin->slider(), 10);
    ASSERT_FALSE(reports.isEmpty());
    EXPECT_EQ(reports.last().size.canvasPadding, 0.25);
    EXPECT_EQ(margin->valueText(), QStringLiteral("50%"));

    // Picking a halo (cell 1) creates the halo size row.
    click(sheet->haloGrid()->cell(1));
    SliderRow* halo = sheet->sliderRow(SliderField::overlayScale);
    ASSERT_NE(halo, nullptr);
    check(SliderField::overlayScale, halo);
    // Choosing "none" removes that row again.
    click(sheet->haloGrid()->cell(0)); // none
    EXPECT_EQ(sheet->sliderRow(SliderField::overlayScale), nullptr);

    // The size slider lives on tab 0 and the eye size slider on tab 2.
    tab(0);
    check(SliderField::scale, sheet->sliderRow(SliderField::scale));
    tab(2);
    check(SliderField::eyeScale, sheet->sliderRow(SliderField::eyeScale));
}

// A stored scale above the range pins the slider at 12, its end. The label still shows the stored
// 130%, and nothing is reported.
TEST_F(ShapeSheetTest, OutOfRangeScaleSitsAtTheEndAndShowsTheField)
{
    QRStyleOptions stored;
    stored.size = stored.size.copyWith({.scale = 1.3});
    open(stored);
    SliderRow* scale = sheet->sliderRow(SliderField::scale);
    ASSERT_NE(scale, nullptr);
    EXPECT_EQ(scale->slider()->value(), 12);
    EXPECT_EQ(scale->valueText(), QStringLiteral("130%"));
    EXPECT_TRUE(reports.isEmpty());
}

// Tests the picker alone. Every colour it reports is collected in `seen`.
TEST_F(ShapeSheetTest, HexFieldAndPresetsOfThePicker)
{
    QList<QRgb> seen;
    MiniColorPicker picker(BaseTheme::defaultLight(), 0xFF000000, [&](QRgb c) { seen << c; });
    picker.resize(340, 260);
    picker.show();
    QLineEdit* hex = picker.hexField();
    // The field shows six hex digits without a '#'.
    EXPECT_EQ(hex->text(), QStringLiteral("000000"));
    hex->selectAll();
    // Typed one key at a time. Only the sixth digit completes a colour, so exactly one report
    // arrives.
    QTest::keyClicks(hex, QStringLiteral("ff8800"));
    EXPECT_EQ(seen, QList<QRgb>{0xFFFF8800});
    // The text keeps the user's case and is not rewritten while typing.
    EXPECT_EQ(hex->text(), QStringLiteral("ff8800")); // left as typed
    EXPECT_FALSE(picker.hexError());

    hex->selectAll();
    // Eight digits with a leading '#' read as alpha followed by red, green and blue.
    QTest::keyClicks(hex, QStringLiteral("#80ff8800"));
    EXPECT_EQ(seen.last(), 0x80FF8800u);
    EXPECT_EQ(hex->text(), QStringLiteral("#80ff8800"));

    // A wrong digit shows the error and reports nothing; emptying changes nothing.
    seen.clear();
    hex->selectAll();
    // An invalid digit sets the error flag and reports nothing.
    QTest::keyClicks(hex, QStringLiteral("ff88zz"));
    EXPECT_TRUE(picker.hexError());
    EXPECT_TRUE(seen.isEmpty());
    hex->selectAll();
    // Emptying the field neither reports nor changes the colour, which stays at the last valid
    // entry.
    QTest::keyClick(hex, Qt::Key_Backspace);
    EXPECT_TRUE(seen.isEmpty());
    EXPECT_EQ(picker.color(), 0x80FF8800u);

    // The white preset: saturation 0, value 1, hue 0, rewritten text, no error, ringed.
    QTest::mouseClick(&picker, Qt::LeftButton, {}, picker.presetRect(12).center().toPoint());
    EXPECT_EQ(seen, QList<QRgb>{0xFFFFFFFF});
    EXPECT_EQ(picker.state().h, 0);
    EXPECT_EQ(picker.state().s, 0);
    EXPECT_EQ(picker.state().v, 1);
    EXPECT_EQ(picker.selectedPreset(), 12);
    EXPECT_EQ(hex->text(), QStringLiteral("FFFFFF"));
    EXPECT_FALSE(picker.hexError());

    // A hue picked while grey changes nothing reported but the hue; past the end is 360.
    const QRectF hue = picker.hueStripRect();
    // One pixel inside the hue strip's right end. With saturation 0 the reported colour stays
    // white, but the hue state moves past 350.
    QTest::mouseClick(&picker, Qt::LeftButton, {}, QPoint(int(hue.right()) - 1, int(hue.center().y())));
    EXPECT_EQ(seen.last(), 0xFFFFFFFFu);
    EXPECT_GT(picker.state().h, 350);
    // The box: the top-right corner is the pure hue.
    const QRectF box = picker.svBoxRect();
    // Press near the box's top-left, then move far beyond its top-right while holding the button.
    // The drag must clamp to saturation 1 and value 1.
    QTest::mousePress(&picker, Qt::LeftButton, {}, QPoint(int(box.left()) + 2, int(box.top()) + 2));
    // The buttons state holds LeftButton, so the move counts as a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(box.right() + 40, box.top() - 30),
                     picker.mapToGlobal(QPointF(box.right() + 40, box.top() - 30)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&picker, &move);
    QTest::mouseRelease(&picker, Qt::LeftButton, {}, QPoint(int(box.right()), int(box.top())));
    EXPECT_EQ(picker.state().s, 1);
    EXPECT_EQ(picker.state().v, 1);
    // At a hue near 360 with full saturation and value, the red channel is at its maximum.
    EXPECT_EQ(qRed(seen.last()), 255);
}

} // namespace lumora_test_gui_design_sheet
