/*
 * Checks the shell's admin ads strip: which ads it shows for the current language, its height
 * moving toward its target, links passed to a URL opener the fixture records, and a suppression
 * counter. Bottom sheets raise that counter, whether shown as overlays or pushed as pages, and the
 * strip stays hidden while it is above zero. The ads service and the counter are process-wide, so
 * each test resets them in SetUp and TearDown. The last two tests call the static counter and link
 * helpers without starting the shell.
 */
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

#include "providers/language_provider.h"
#include "services/backend/admin_ads_service.h"
#include "shell_support.h"
#include "support/event_wait.h"
#include "support/wait_for_task.h"
#include "ui/app_context.h"
#include "ui/overlay_host.h"
#include "widgets/common/admin_ads_bar.h"

namespace lumora_test_gui_shell_admin_ads_bar_test {

namespace {

// Parses a JSON literal into an AdminAd with fromJson.
AdminAd ad(const char* json) { return AdminAd::fromJson(ordered_json::parse(json)); }

class AdminAdsBarTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        AdminAdsService::instance().resetForTesting();
        // Records each URL the bar would open instead of opening it.
        AdminAdsBar::setUrlOpenerForTesting([this](const QUrl& url) { opened << url; });
    }
    void TearDown() override
    {
        ShellTest::TearDown();
        // The counter is static, so any suppression a test leaves behind is popped back to zero
        // before the next test.
        while (AdminAdsBar::suppress().value() > 0)
            AdminAdsBar::popSuppress();
        AdminAdsService::instance().resetForTesting();
        AdminAdsBar::setUrlOpenerForTesting(nullptr);
    }

    AdminAdsBar* bar() const { return app->findChild<AdminAdsBar*>(); }
    // Sets the ads list the bar watches directly, with no fetch.
    static void publish(QList<AdminAd> ads) { AdminAdsService::instance().ads().setValue(std::move(ads)); }
    void waitForHeight(int h)
    {
        (void)QTest::qWaitFor([&] { return bar()->height() == h; }, kEventWaitMs);
        settle();
    }

    QList<QUrl> opened;
};

TEST_F(AdminAdsBarTest, ShowsTheAdsOfTheCurrentLanguageAndTakesNoSpaceWithout)
{
    start();
    EXPECT_EQ(bar()->height(), 0);

    // In English, ad 1 (only an Arabic entry) and ad 4 (only an icon) show. Ad 2 (empty English
    // text) and ad 3 (only a link) do not.
    publish({
        ad(R"({"id":"1","content":{"ar":{"text":"عربي فقط"}}})"),
        ad(R"({"id":"2","content":{"ar":{"text":"x"},"en":{"text":""}}})"),
        ad(R"({"id":"3","content":{"en":{"link":"example.org"}}})"),
        ad(R"({"id":"4","content":{"en":{"icon":"http://127.0.0.1:1/i.png"}}})"),
    });
    settle();
    QStringList ids;
    for (const AdminAd& a : bar()->visibleAds())
        ids << a.id;
    EXPECT_EQ(ids, (QStringList{"1", "4"}));
    // One band shown is kBandHeight plus a margin above and below.
    waitForHeight(AdminAdsBar::kBandHeight + 2 * AdminAdsBar::kBandMargin);

    // In Arabic the second ad has its own text.
    waitForTask(app->context()->language()->setLanguage("ar"));
    settle();
    ids.clear();
    for (const AdminAd& a : bar()->visibleAds())
        ids << a.id;
    // In Arabic, ad 2's text counts, and ad 4, with only an English entry, drops out.
    EXPECT_EQ(ids, (QStringList{"1", "2"}));

    // An ad with only a French entry shows in neither language, so the target height drops to 0
    // and the real height follows.
    publish({ad(R"({"id":"5","content":{"fr":{"text":"seulement"}}})")});
    settle();
    EXPECT_TRUE(bar()->visibleAds().isEmpty());
    EXPECT_EQ(bar()->targetHeight(), 0);
    waitForHeight(0);
}

TEST_F(AdminAdsBarTest, TappingAnItemOpensItsLink)
{
    start();
    publish({ad(R"({"id":"1","content":{"en":{"text":"Go","link":"example.org/offer"}}})")});
    settle();
    waitForHeight(AdminAdsBar::kBandHeight + 2 * AdminAdsBar::kBandMargin);
    QWidget* item = bar()->findChild<QWidget*>("adminAdItem");
    ASSERT_NE(item, nullptr);
    click(item);
    ASSERT_EQ(opened.size(), 1);
    // A bare link gets the https scheme before it is opened.
    EXPECT_EQ(opened.first().toString(), "https://example.org/offer");
}

TEST_F(AdminAdsBarTest, BottomSheetsHideTheStripUntilTheyClose)
{
    start();
    publish({ad(R"({"id":"1","content":{"en":{"text":"Hello"}}})")});
    settle();
    const int shown = AdminAdsBar::kBandHeight + 2 * AdminAdsBar::kBandMargin;
    waitForHeight(shown);

    // Bottom-aligned full-width overlays count as bottom sheets. Two of them raise the counter to
    // 2, while the plain dialog adds nothing.
    OverlayHost::Options sheet;
    sheet.alignment = Qt::AlignBottom | Qt::AlignHCenter;
    sheet.fullWidth = true;
    auto* first = new QLabel("sheet 1");
    auto* second = new QLabel("sheet 2");
    app->overlays()->showAndForget(first, sheet);
    app->overlays()->showAndForget(second, sheet);
    // A dialog and a toast-like overlay without barrier are not bottom sheets.
    auto* dialog = new QLabel("dialog");
    app->overlays()->showAndForget(dialog, OverlayHost::Options());
    settle();
    EXPECT_EQ(AdminAdsBar::suppress().value(), 2);
    waitForHeight(0);

    app->overlays()->close(second);
    settle();
    EXPECT_EQ(AdminAdsBar::suppress().value(), 1);
    // With one sheet left the target height stays 0. The strip returns only once the counter is
    // back at 0.
    EXPECT_EQ(bar()->targetHeight(), 0);
    app->overlays()->close(dialog);
    app->overlays()->close(first);
    settle();
    EXPECT_EQ(AdminAdsBar::suppress().value(), 0);
    waitForHeight(shown);

    // A page marked as a bottom sheet counts the same way.
    auto* page = new QWidget();
    // A page marked this way adds one while pushed, and popping it takes the count back.
    BottomSheetAdBarObserver::markBottomSheet(page);
    app->navigator()->pushAndForget(page);
    settle();
    EXPECT_EQ(AdminAdsBar::suppress().value(), 1);
    app->navigator()->pop();
    settle();
    EXPECT_EQ(AdminAdsBar::suppress().value(), 0);
}

TEST(AdminAdsBarCounter, PopAtZeroStaysAtZero)
{
    // popSuppress at zero leaves the counter at zero rather than going negative, so extra pops are
    // harmless.
    AdminAdsBar::popSuppress();
    EXPECT_EQ(AdminAdsBar::suppress().value(), 0);
    AdminAdsBar::pushSuppress();
    AdminAdsBar::pushSuppress();
    AdminAdsBar::popSuppress();
    EXPECT_EQ(AdminAdsBar::suppress().value(), 1);
    AdminAdsBar::popSuppress();
    AdminAdsBar::popSuppress();
    EXPECT_EQ(AdminAdsBar::suppress().value(), 0);
}

TEST(AdminAdsBarLinks, OnlyWebMailAndPhoneLinksOpen)
{
    // addressFor trims the text, adds https to a bare host, and lowercases the scheme and host. It
    // keeps http, https, mailto and tel links, and refuses empty text and any other scheme.
    const std::pair<const char*, const char*> cases[] = {
        {"example.org/path?q=1", "https://example.org/path?q=1"},
        {"  https://example.org  ", "https://example.org"},
        {"http://example.org/a", "http://example.org/a"},
        {"HTTPS://Example.org/", "https://example.org/"},
        {"mailto:team@example.org", "mailto:team@example.org"},
        {"tel:+15550100", "tel:+15550100"},
        {"", nullptr},
        {"   ", nullptr},
        {"file:///etc/passwd", nullptr},
        {"ftp://example.org/file", nullptr},
        {"javascript://alert(1)", nullptr},
        {"smb://host/share", nullptr},
    };
    for (const auto& [link, expected] : cases) {
        const std::optional<QUrl> url = AdminAdsBar::addressFor(QString::fromUtf8(link));
        if (!expected)
            EXPECT_FALSE(url.has_value()) << link;
        else
            EXPECT_EQ(url.value_or(QUrl()).toString(), QString::fromUtf8(expected)) << link;
    }
    // Icons are fetched only from http or https URLs. File URLs, data URLs and bare paths are
    // refused.
    EXPECT_TRUE(AdminAdsBar::isFetchableIcon("https://example.org/icon.png"));
    EXPECT_TRUE(AdminAdsBar::isFetchableIcon("http://127.0.0.1:9/icon.png"));
    EXPECT_FALSE(AdminAdsBar::isFetchableIcon("file:///home/user/icon.png"));
    EXPECT_FALSE(AdminAdsBar::isFetchableIcon("data:image/png;base64,AAAA"));
    EXPECT_FALSE(AdminAdsBar::isFetchableIcon("/tmp/icon.png"));
}

} // namespace

} // namespace lumora_test_gui_shell_admin_ads_bar_test
