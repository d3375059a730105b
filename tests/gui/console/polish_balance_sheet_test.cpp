// The balance sheet with its account picker open in a short window: the head
// and the submit button stay, the fields between scroll, and no field is
// squeezed or loses its label; the picker's rows as the window shows them.
#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QScreen>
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

// What the window shows (its backing store, not a fresh rendering) of one row
// of the picker: a check box at the row's start and its text after it, each
// standing out from the row's ground.
bool rowShown(QWidget* window, QCheckBox* row)
{
    const QImage shown = window->screen()->grabWindow(window->winId()).toImage();
    const QRect area(row->mapTo(window, QPoint(0, 0)), row->size());
    if (!shown.rect().contains(area))
        return false;
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[shown.pixel(x, y)];
    QRgb ground = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > counts.value(ground))
            ground = it.key();
    // Pixels that stand out from the ground between `from` and `to` pixels from the row's start.
    const bool rtl = row->layoutDirection() == Qt::RightToLeft;
    const auto ink = [&](int from, int to) {
        int found = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int offset = from; offset < std::min(to, area.width()); ++offset) {
                const int x = rtl ? area.right() - offset : area.left() + offset;
                found += ColorContrast::ratio(QColor(shown.pixel(x, y)), QColor(ground)) >= 3.0;
            }
        return found;
    };
    const int boxBand = 32;
    return ink(0, boxBand) >= 20 && ink(boxBand, area.width()) >= 20;
}

// On its first opening the picker shows every account, unticked, as a box and
// "name  (code)", in both themes and both directions.
TEST_F(PolishBalanceSheet, PickerShowsEveryAccountWithItsBoxOnFirstOpen)
{
    signInDeveloper();
    DeveloperScreen* screen = openLoaded();
    ASSERT_TRUE(screen);
    accountsTab(screen);
    window->resize(1100, 780);
    const QString tableBefore = AppLocalizations::currentTableCode();
    for (const bool dark : {false, true})
        for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
            SCOPED_TRACE(std::string(dark ? "dark " : "light ")
                         + (direction == Qt::RightToLeft ? "right to left" : "left to right"));
            waitForTask(theme->setDarkMode(dark));
            AppLocalizations::selectTable(direction == Qt::RightToLeft ? QStringLiteral("ar") : QStringLiteral("en"));
            window->setLayoutDirection(direction);
            qobject_cast<QPushButton*>(named(screen, QStringLiteral("balanceFab")))->click();
            QWidget* sheet = overlay(QStringLiteral("devBalanceSheet"));
            ASSERT_TRUE(sheet);
            QTest::mouseClick(named(sheet, QStringLiteral("devPickerHeader")), Qt::LeftButton);
            QWidget* panel = named(sheet, QStringLiteral("devPickerPanel"));
            LUMORA_WAIT_UNTIL(panel->isVisible() && sheet->isVisible());
            // Until the fade has ended.
            LUMORA_WAIT_UNTIL(!qobject_cast<QGraphicsOpacityEffect*>(panel->graphicsEffect())
                              || qobject_cast<QGraphicsOpacityEffect*>(panel->graphicsEffect())->opacity() >= 1.0);
            QList<QCheckBox*> rows;
            for (const DevAccountModel& account : screen->accounts()) {
                auto* row = named<QCheckBox>(sheet, QStringLiteral("devPick_") + account.code);
                ASSERT_TRUE(row) << account.code.toStdString();
                EXPECT_EQ(row->text(), account.name + QStringLiteral("  (") + account.code + QStringLiteral(")"));
                EXPECT_FALSE(row->isChecked());
                rows << row;
            }
            ASSERT_EQ(rows.size(), 3);
            for (QCheckBox* row : std::as_const(rows))
                LUMORA_WAIT_UNTIL(rowShown(window.get(), row)) << row->objectName().toStdString();
            if (const QString dir = qEnvironmentVariable("LUMORA_SHOT_DIR"); !dir.isEmpty())
                window->screen()
                    ->grabWindow(window->winId())
                    .save(dir
                          + QStringLiteral("/console_picker_%1_%2.png")
                                .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                     direction == Qt::RightToLeft ? QStringLiteral("rtl") : QStringLiteral("ltr")));
            host->close(sheet);
            LUMORA_WAIT_UNTIL(overlaysNamed(QStringLiteral("devBalanceSheet")).isEmpty());
        }
    if (tableBefore.isEmpty())
        AppLocalizations::resetForTesting();
    else
        AppLocalizations::selectTable(tableBefore);
}

} // namespace

} // namespace lumora_test_gui_console_polish_balance_sheet_test
