// The design panel and the style sheet take a theme switched while they are open.
#include <QImage>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

#include "support/png_bytes.h"
#include "support/qt_printers.h"
#include "support/ui_window.h"
#include "ui/control_style.h"
#include "widgets/design/design_panel_parts.h"
#include "widgets/design/mini_color_picker.h"
#include "widgets/design/paged_grid.h"
#include "widgets/design/qr_designer_widget.h"
#include "widgets/design/shape_bottom_sheet.h"
#include "widgets/design/sheet_cells.h"

namespace lumora_test_gui_design_theme_switch {

using ShapeSheetEdits::BgTarget;

// A solid 40-pixel square PNG, given to the panel as both its background and its picked picture.
QByteArray samplePicture()
{
    return solidPng(QSize(40, 40), QColor(0xFF80CBC4));
}

class DesignThemeSwitchTest : public UiWindowTest {
protected:
    // Colours in the same text form the style sheets use, so contains() can find them.
    QString css(const QColor& color) const { return ControlStyle::cssColor(color); }
    const ColorScheme& scheme() const { return theme->themeData().colorScheme; }

    void click(QWidget* w, QPoint at = QPoint(-1, -1))
    {
        ASSERT_NE(w, nullptr);
        // With no point given the click lands at the widget's centre.
        QTest::mouseClick(w, Qt::LeftButton, {}, at == QPoint(-1, -1) ? w->rect().center() : at);
        QCoreApplication::processEvents();
    }

    void openSheet()
    {
        // Each style the sheet reports while open is appended to reports, which the test reads to
        // see what changed.
        auto run = [](QWidget* context, QList<QRStyleOptions>* out) -> QCoro::Task<> {
            co_await showShapeBottomSheet(context, ShapeType::body, QRStyleOptions(), true,
                                          [out](const QRStyleOptions& s) { out->append(s); });
        };
        // The coroutine is started and not awaited, so the sheet stays open in the overlay host.
        run(home, &reports);
        QCoreApplication::processEvents();
        // The sheet is expected to be the host's only content.
        ASSERT_EQ(host->contents().size(), 1);
        sheet = qobject_cast<ShapeBottomSheet*>(host->contents().first());
        ASSERT_NE(sheet, nullptr);
    }

    // The sheet's own ground, beside its bottom rows.
    QColor sheetGround() const
    {
        const QImage shot = sheet->grab().toImage();
        // A pixel four in from the left and bottom edges, clear of the controls.
        return shot.pixelColor(4, shot.height() - 4);
    }

    QList<QRStyleOptions> reports;
    ShapeBottomSheet* sheet = nullptr;
};

TEST_F(DesignThemeSwitchTest, ThePanelRestylesItsButtonsAndIconSection)
{
    QRDesignerInputs inputs;
    inputs.bgImageBytes = samplePicture();
    inputs.pickedImageBytes = inputs.bgImageBytes;
    auto* panel = new QRDesignerWidget(inputs, QRDesignerActions{}, home);
    panel->resize(480, 900);
    panel->show();
    QCoreApplication::processEvents();
    const QColor lightPrimary = scheme().primary;
    EXPECT_TRUE(panel->changeBackgroundButton()->styleSheet().contains(css(lightPrimary)));

    setDark(true);
    const QColor darkPrimary = scheme().primary;
    // If both themes shared a primary colour, the checks below could not tell them apart.
    ASSERT_NE(darkPrimary, lightPrimary);
    for (QWidget* w : QList<QWidget*>{panel->changeBackgroundButton(), panel->adjustButton(), panel->saveButton(),
                                      panel->mergedToggle(), panel->iconSection()->pickButton()}) {
        SCOPED_TRACE(w->objectName().toStdString());
        // Each control may carry either the new primary or the on-surface-variant colour; none may
        // still hold the light primary.
        EXPECT_TRUE(w->styleSheet().contains(css(darkPrimary)) || w->styleSheet().contains(css(scheme().onSurfaceVariant)))
            << w->styleSheet().toStdString();
        EXPECT_FALSE(w->styleSheet().contains(css(lightPrimary)));
    }
    // The remove button is styled in the scheme's error colour.
    EXPECT_TRUE(panel->removeButton()->styleSheet().contains(css(scheme().error)));

    setDark(false);
    EXPECT_TRUE(panel->changeBackgroundButton()->styleSheet().contains(css(lightPrimary)));
}

TEST_F(DesignThemeSwitchTest, TheSheetRepaintsInTheNewThemeAndKeepsWhatIsOpen)
{
    openSheet();
    EXPECT_EQ(sheetGround(), scheme().surface);

    // A background picker open over a picked colour: the switch keeps it open, and closing
    // it still puts back the colour from before it was opened.
    click(sheet->tabBar(), sheet->tabBar()->tabRect(ShapeBottomSheet::kBackgroundTab).center());
    click(sheet->bgRow(BgTarget::light));
    ASSERT_EQ(sheet->view(), ShapeBottomSheet::View::bgPicker);
    // Choosing preset 0 reports a style whose light colour is the picked one.
    click(sheet->picker(), sheet->picker()->presetRect(0).center().toPoint());
    const QRgb picked = reports.last().colors.light;
    // The picked colour must differ from white, or putting white back at the end would go unseen.
    ASSERT_NE(picked, 0xFFFFFFFFu);
    // The number of reports before the switch, so a report caused by the switch itself would show.
    const qsizetype reported = reports.size();

    setDark(true);
    EXPECT_EQ(sheetGround(), scheme().surface) << "the sheet is painted in the dark surface";
    EXPECT_EQ(sheet->view(), ShapeBottomSheet::View::bgPicker);
    EXPECT_EQ(sheet->currentTab(), ShapeBottomSheet::kBackgroundTab);
    EXPECT_EQ(reports.size(), reported) << "a theme switch changes no style";
    EXPECT_EQ(sheet->style().colors.light, picked);
    ASSERT_NE(sheet->pickerOkButton(), nullptr);
    // The picker's OK button carries the dark scheme's secondary container colour after the
    // switch.
    EXPECT_TRUE(sheet->pickerOkButton()->styleSheet().contains(css(scheme().secondaryContainer)));
    click(sheet->pickerCloseButton());
    EXPECT_EQ(sheet->view(), ShapeBottomSheet::View::main);
    // Closing the picker reports the style again with the light colour back at white, as it was
    // before the picker opened.
    EXPECT_EQ(reports.last().colors.light, 0xFFFFFFFFu);

    // The shape tabs' cells are made again in the new theme too.
    click(sheet->tabBar(), sheet->tabBar()->tabRect(0).center());
    // The shape grid has a cell 1 once the first tab is shown.
    ASSERT_NE(sheet->shapeGrid()->cell(1), nullptr);
    setDark(false);
    EXPECT_EQ(sheetGround(), scheme().surface);
    EXPECT_EQ(sheet->currentTab(), 0);
}

} // namespace lumora_test_gui_design_theme_switch
