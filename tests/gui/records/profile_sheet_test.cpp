// The profile button's sheet in the real main window: counts once loaded, and
// the chips that open the two lists.
#include <QLabel>
#include <QToolButton>
#include <gtest/gtest.h>

#include "records_support.h"
#include "screens/main_menu/main_menu_screen.h"
#include "screens/records/qr_my_codes_screen.h"
#include "screens/records/qr_records_screen.h"
#include "support/qt_printers.h"
#include "widgets/common/profile_button.h"
#include "widgets/common/profile_sheet.h"

namespace lumora_test_gui_records_profile_sheet_test {

namespace {

// Fixture that opens the profile sheet from the real main menu.
class ProfileSheetTest : public RecordsWindowTest {
protected:
    // Starts the window at 900×800, takes the menu from navigator page 0, clicks its profile
    // button and finds the sheet by type among the app's children.
    ProfileSheet* openSheet()
    {
        start(900, 800);
        auto* menu = qobject_cast<MainMenuScreen*>(app->navigator()->widget(0));
        EXPECT_NE(menu, nullptr);
        // EXPECT does not stop the method, so a missing menu has to return here; callers ASSERT on
        // the result.
        if (!menu)
            return nullptr;
        click(menu->profileButton());
        auto* sheet = app->findChild<ProfileSheet*>();
        EXPECT_NE(sheet, nullptr);
        if (sheet) {
            // Counts are read only after the sheet reports its stats loaded, so a slow load fails
            // here rather than showing as wrong zeros.
            EXPECT_TRUE(QTest::qWaitFor([&] { return sheet->statsLoaded(); }, kEventWaitMs));
        }
        return sheet;
    }
};

TEST_F(ProfileSheetTest, EmptyStoresShowZerosNotDashes)
{
    ProfileSheet* sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->scanned(), 0);
    EXPECT_EQ(sheet->created(), 0);
    EXPECT_TRUE(sheet->scannedChip()->text().startsWith("0\n"));
    EXPECT_TRUE(sheet->createdChip()->text().startsWith("0\n"));
    EXPECT_EQ(sheet->platform()->text(), ProfileSheet::platformLabel());
}

TEST_F(ProfileSheetTest, ScansAreCountedOneByOneAndTheChipsOpenTheLists)
{
    // Scans add up across groups: 2 + 1 + 4 = 7; the single seeded code gives created 1.
    seedHistory({group("a", "url", 2, 10), group("b", "text", 1, 20), group("c", "wifi", 4, 30)});
    seedCodes({code("x", "text", ordered_json::object(), 10)});
    ProfileSheet* sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->scanned(), 7);
    EXPECT_EQ(sheet->created(), 1);
    EXPECT_TRUE(sheet->scannedChip()->text().startsWith("7\n"));

    // The guarded pointer lets the wait accept the sheet being deleted as well as merely hidden.
    QPointer<ProfileSheet> first(sheet);
    click(sheet->scannedChip());
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.isNull() || !first->isVisible(); }, kEventWaitMs));
    EXPECT_NE(qobject_cast<QRRecordsScreen*>(top()), nullptr);
    // Returning to the menu lets a second, new sheet be opened.
    app->navigator()->popToRoot();
    settle();

    auto* menu = qobject_cast<MainMenuScreen*>(app->navigator()->widget(0));
    click(menu->profileButton());
    // Unlike openSheet, this does not wait for the stats to load.
    QPointer<ProfileSheet> second = app->findChild<ProfileSheet*>();
    ASSERT_NE(second, nullptr);
    // A tap before the counts arrive still opens the list.
    click(second->createdChip());
    EXPECT_NE(qobject_cast<QRMyCodesScreen*>(top()), nullptr);
}

} // namespace

} // namespace lumora_test_gui_records_profile_sheet_test
