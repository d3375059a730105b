// The balance sheet with its account picker open in a short window: the head
// and the submit button stay, the fields between scroll, and no field is
// squeezed or loses its label.
#include <QScrollArea>

#include "console_fixture.h"
#include "providers/theme_provider.h"
#include "screens/console/dev_account_dropdown.h"
#include "support/color_contrast.h"
#include "support/wait_for_task.h"
#include "ui/screen_context.h"

namespace lumora_test_gui_console_polish_balance_sheet_test {

namespace {

class PolishBalanceSheet : public ConsoleHubFixture {
protected:
    // Pixels of the field's resting label colour inside its editor: the label
    // is painted behind the empty editor, so an editor that fills its own
    // background hides it.
    static int labelPixels(UnifiedQRTextField* field)
    {
        const QColor ink = ScreenContext::theme(field).colorScheme.onSurfaceVariant;
        const QImage image = field->grab().toImage();
        const QRect editor =
            field->editor()->geometry().translated(field->editor()->parentWidget()->mapTo(field, QPoint(0, 0)));
        int found = 0;
        for (int y = editor.top(); y <= editor.bottom(); ++y)
            for (int x = editor.left(); x <= editor.right(); ++x) {
                const QColor c =
                    image.pixelColor(x * image.width() / field->width(), y * image.height() / field->height());
                if (std::abs(c.red() - ink.red()) + std::abs(c.green() - ink.green()) + std::abs(c.blue() - ink.blue())
                    < 60)
                    ++found;
            }
        return found;
    }
};

TEST_F(PolishBalanceSheet, FieldsKeepTheirLabelsAtAnyWindowHeight)
{
    signInDeveloper();
    DeveloperScreen* screen = openLoaded();
    ASSERT_TRUE(screen);
    accountsTab(screen);
    const int minimumHeight = 480; // the program window's least height
    for (int height : {780, minimumHeight}) {
        SCOPED_TRACE(height);
        window->resize(1100, height);
        qobject_cast<QPushButton*>(named(screen, QStringLiteral("balanceFab")))->click();
        QWidget* sheet = overlay(QStringLiteral("devBalanceSheet"));
        ASSERT_TRUE(sheet);
        auto* picker = named<DevAccountDropdown>(sheet, QStringLiteral("devAccountDropdown"));
        ASSERT_TRUE(picker);
        picker->setExpanded(true);
        const QList<UnifiedQRTextField*> fields = sheet->findChildren<UnifiedQRTextField*>();
        ASSERT_EQ(fields.size(), 3);
        // Laid out for the open picker: the sheet as high as it asks, at most
        // the window less the top margin, on the window's bottom edge, and no
        // field given less than it needs.
        const auto settled = [&] {
            const int wanted = sheet->sizeHint().expandedTo(sheet->minimumSizeHint()).height();
            const bool placed = sheet->height() == std::min(wanted, window->height() - 16)
                && sheet->mapTo(window.get(), QPoint(0, sheet->height())).y() == window->height()
                && named(sheet, QStringLiteral("devPickerPanel"))->isVisible();
            return placed && std::all_of(fields.begin(), fields.end(), [](UnifiedQRTextField* f) {
                       return f->height() >= f->minimumSizeHint().height();
                   });
        };
        LUMORA_WAIT_UNTIL(settled());

        auto* body = named<QScrollArea>(sheet, QStringLiteral("devSheetBody"));
        ASSERT_TRUE(body);
        for (UnifiedQRTextField* field : fields) {
            SCOPED_TRACE(field->objectName().toStdString());
            body->ensureWidgetVisible(field);
            EXPECT_FALSE(field->visibleRegion().isEmpty()) << "out of reach";
            EXPECT_GT(labelPixels(field), 0) << "label hidden";
        }
        // The submit button stays in the sheet whatever the body scrolls to.
        auto* submit = named<QPushButton>(sheet, QStringLiteral("devBalanceSubmit"));
        EXPECT_EQ(submit->visibleRegion().boundingRect().size(), submit->size());
        host->close(sheet);
        LUMORA_WAIT_UNTIL(overlaysNamed(QStringLiteral("devBalanceSheet")).isEmpty());
    }
}

// The sheet is built before it joins the window; the picker still takes the
// window's theme, so its texts read on the dark sheet.
TEST_F(PolishBalanceSheet, PickerReadsOnTheDarkSheet)
{
    waitForTask(theme->setDarkMode(true));
    signInDeveloper();
    DeveloperScreen* screen = openLoaded();
    ASSERT_TRUE(screen);
    accountsTab(screen);
    qobject_cast<QPushButton*>(named(screen, QStringLiteral("balanceFab")))->click();
    QWidget* sheet = overlay(QStringLiteral("devBalanceSheet"));
    ASSERT_TRUE(sheet);
    auto* picker = named<DevAccountDropdown>(sheet, QStringLiteral("devAccountDropdown"));
    ASSERT_TRUE(picker);
    picker->setExpanded(true);
    LUMORA_WAIT_UNTIL(named(sheet, QStringLiteral("devPickerPanel"))->isVisible());
    const QColor ground = ScreenContext::theme(sheet).canvasColor;
    ASSERT_LT(ColorContrast::luminance(ground), 0.2) << "a dark sheet";
    for (const char* name : {"devPickerHeader", "devPickerAll", "devPick_ACME0001"}) {
        SCOPED_TRACE(name);
        QWidget* part = named(sheet, QLatin1String(name));
        ASSERT_TRUE(part);
        // The drawn text: the pixel that stands out most from the sheet.
        const QImage image = part->grab().toImage();
        double best = 1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                best =
                    std::max(best, ColorContrast::ratio(ColorContrast::over(image.pixelColor(x, y), ground), ground));
        EXPECT_GE(best, 4.5);
    }
}

} // namespace

} // namespace lumora_test_gui_console_polish_balance_sheet_test
