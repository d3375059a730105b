// The members page's role pickers in both themes: legible text, and a field of
// the card's own surface rather than a pale box on a dark card.
#include <QComboBox>

#include "gui/orgsession/org_screen_test.h"
#include "providers/theme_provider.h"
#include "screens/org/smart_account_members_screen.h"
#include "services/backend/pro_cache.h"
#include "support/color_contrast.h"
#include "support/wait_for_task.h"
#include "support/wait_until.h"

namespace lumora_test_gui_orgpeople_polish_role_picker_test {

namespace {

using Reply = TestHttpServer::Reply;
using Request = TestHttpServer::Request;

class PolishRolePicker : public OrgScreenTest {
protected:
    void SetUp() override
    {
        OrgScreenTest::SetUp();
        // The cache is cleared here and again in TearDown, so nothing cached in one test reaches
        // another.
        ProCache::clear();
        // Answers a members list request with two members, Ann and Bob, and an unread_count
        // request with zero; any other request gets std::nullopt from this handler.
        server.setHandler([](const Request& r) -> std::optional<Reply> {
            const std::string action = r.json().value("action", "");
            if (r.path.endsWith(QLatin1String("/members")) && action == "list")
                return Reply::json({{"success", true},
                                    {"members",
                                     {{{"id", "D1"}, {"device_code", "D1"}, {"name", "Ann"}, {"role", "read"}},
                                      {{"id", "D2"}, {"device_code", "D2"}, {"name", "Bob"}, {"role", "both"}}}}});
            if (action == "unread_count")
                return Reply::json({{"success", true}, {"count", 0}});
            return std::nullopt;
        });
        // Sign-in requests get the owner reply, which the login in the test depends on.
        server.route(QStringLiteral("/functions/v1/account_auth"), Reply::json(ownerSignInReply()));
    }
    void TearDown() override
    {
        ProCache::clear();
        OrgScreenTest::TearDown();
    }
};

// The picker as drawn: its fill beside the text, and the text pixel that
// stands out most from it.
struct PolishPickerLook {
    QColor fill;
    QColor ink;
};

PolishPickerLook polishPickerLook(QComboBox* picker)
{
    // The grab is in device pixels. At ratio 2, a picker 120 wide gives a 240-wide image, so the
    // fill sample below lands at x = 8, which is 4 logical pixels in.
    const QImage image = picker->grab().toImage();
    const int middle = image.height() / 2;
    // Just inside the left edge, past the frame and before the text.
    const QColor fill = image.pixelColor(4 * image.width() / picker->width(), middle);
    QColor ink = fill;
    // Only a ratio above 1 replaces ink. If no pixel differs from the fill, ink stays equal to it
    // and fails the 4.5 check.
    double best = 1;
    // Searches only the left two thirds of the image: for a 240-wide image, x < 160.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width() * 2 / 3; ++x) {
            const QColor c = image.pixelColor(x, y);
            const double r = ColorContrast::ratio(c, fill);
            if (r > best) {
                best = r;
                ink = c;
            }
        }
    return {fill, ink};
}

TEST_F(PolishRolePicker, LegibleOnTheCardInBothThemes)
{
    waitForTask(session->loginAsAdmin(QStringLiteral("ACME0001"), QStringLiteral("pw")));
    // ASSERT stops the test here, since the members page is only checked for an admin session.
    ASSERT_TRUE(session->isAdminSession());
    // Light runs first, then dark. SCOPED_TRACE tags each failure with its theme.
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        waitForTask(theme->setDarkMode(dark));
        // A fresh page is built after each theme switch, so it is drawn in that theme.
        auto* page = new SmartAccountMembersScreen(session);
        nav->pushAndForget(page);
        // Waits for one picker per member that the handler lists.
        LUMORA_WAIT_EQ(int(page->findChildren<QComboBox*>(QStringLiteral("rolePicker")).size()), 2);
        for (QComboBox* picker : page->findChildren<QComboBox*>(QStringLiteral("rolePicker"))) {
            const PolishPickerLook look = polishPickerLook(picker);
            QWidget* tile = picker->parentWidget();
            const QImage card = tile->grab().toImage();
            // The card surface is sampled at the tile's horizontal middle, 4 image pixels above
            // its bottom edge.
            const QColor surface = card.pixelColor(card.width() / 2, card.height() - 4);
            EXPECT_GE(ColorContrast::ratio(look.ink, look.fill), 4.5)
                << look.ink.name().toStdString() << " on " << look.fill.name().toStdString();
            // A fill within a ratio of 1.6 of the surface reads as part of the card; a pale box on
            // a dark card exceeds it.
            EXPECT_LT(ColorContrast::ratio(look.fill, surface), 1.6)
                << "a box of " << look.fill.name().toStdString() << " on a card of " << surface.name().toStdString();
        }
        nav->removePage(page);
    }
}

} // namespace

} // namespace lumora_test_gui_orgpeople_polish_role_picker_test
