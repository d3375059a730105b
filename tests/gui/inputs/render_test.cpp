/*
 * Checks that six input screens open with sample content and render in light mode, dark mode and
 * Arabic. For each mode it sets the theme, the translation table and the window's direction, then
 * opens each screen in turn, types one character, grabs the window as an image and removes the
 * page before the next.
 */
#include <QDir>

#include "screens/create/types/email_input_screen.h"
#include "screens/create/types/phone_input_screen.h"
#include "screens/create/types/sms_input_screen.h"
#include "screens/create/types/text_input_screen.h"
#include "screens/create/types/url_input_screen.h"
#include "screens/create/types/wifi_input_screen.h"
#include "support/input_screen_test.h"

namespace lumora_test_gui_inputs_render_test {

namespace {

using RenderTest = InputScreenTest;

// Renders each screen with some content in light, dark and Arabic.
// Setting LUMORA_SHOT_DIR keeps the pictures for a look.
TEST_F(RenderTest, ScreensRenderInLightDarkAndArabic)
{
    const QString dir = qEnvironmentVariable("LUMORA_SHOT_DIR");
    window->resize(480, 820);
    // Prefill maps keyed by the fields each screen reads.
    const std::pair<const char*, QVariantMap> kinds[] = {
        {"text", {{"text", "Hello from Lumora"}}},
        {"url", {{"url", "example.com"}}},
        {"phone", {{"phone", "0123"}}},
        {"sms", {{"phone", "+1 (555) 010-0100"}, {"message", "See you at 8"}}},
        {"email", {{"email", "jo@mail.co"}, {"subject", "Hello"}}},
        {"wifi", {{"ssid", "Cafe Guest"}, {"password", "s3cret"}}},
    };
    for (const char* mode : {"light", "dark", "ar"}) {
        const bool rtl = QLatin1String(mode) == QLatin1String("ar");
        setDark(QLatin1String(mode) == QLatin1String("dark"));
        // Arabic selects the "ar" table and right-to-left layout; the two other modes use English.
        AppLocalizations::selectTable(rtl ? QStringLiteral("ar") : QStringLiteral("en"));
        window->setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        for (const auto& [id, data] : kinds) {
            // Opened through the base class, so one loop serves every screen type.
            auto* screen = open<BaseQRInputScreen>(id, false, data);
            ASSERT_NE(screen, nullptr) << id;
            // Edit once so live checks show (the URL and phone samples are invalid on purpose).
            if (auto* field = screen->findChild<UnifiedQRTextField*>())
                QTest::keyClicks(field->editor(), QStringLiteral("1"));
            // Lets layout and painting run before the grab.
            QCoreApplication::processEvents();
            const QImage shot = window->grab().toImage();
            EXPECT_FALSE(shot.isNull());
            EXPECT_FALSE(screen->titleLabel()->text().isEmpty());
            // Pictures are kept only when the variable is set, named <id>_<mode>.png, with the
            // directory created if needed.
            if (!dir.isEmpty()) {
                QDir().mkpath(dir);
                shot.save(dir + QStringLiteral("/%1_%2.png").arg(QLatin1String(id), QLatin1String(mode)));
            }
            nav->removePage(screen);
            QCoreApplication::processEvents();
        }
    }
}

} // namespace

} // namespace lumora_test_gui_inputs_render_test
