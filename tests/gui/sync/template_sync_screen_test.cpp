#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "core/app_localizations.h"
#include "qr/read/qr_decoder_platform.h"
#include "qr/render/image_codec.h"
#include "screens/templates/template_sync_screen.h"
#include "services/templates/template_sync_service.h"
#include "support/event_wait.h"
#include "support/scoped_override.h"
#include "support/ui_window.h"
#include "widgets/common/custom_snack_bar.h"

namespace lumora_test_gui_sync_template_sync_screen_test {

namespace {

class TemplateSyncScreenTest : public UiWindowTest {
protected:
    void SetUp() override
    {
        UiWindowTest::SetUp();
        // The English table is selected so the shown text matches the English literals in the
        // tests.
        AppLocalizations::selectTable(QStringLiteral("en"));
    }
    void TearDown() override
    {
        UiWindowTest::TearDown();
        // Stops the host and clears the received value, so the next test starts with no host and
        // no earlier result.
        TemplateSyncService::stopHost();
        TemplateSyncService::received().setValue({});
        AppLocalizations::selectTable(QStringLiteral("en"));
    }

    // A fixed loopback address makes the shown address predictable and lets a push from the test
    // reach the host.
    ScopedOverride<std::function<std::optional<QString>()>> address{
        TemplateSyncService::localAddressProvider, [] { return std::optional<QString>(QStringLiteral("127.0.0.1")); }};
    // A 20 ms close delay lets tests that expect the screen to close finish quickly.
    ScopedOverride<std::chrono::milliseconds> closeDelay{TemplateSyncScreen::closeDelay, std::chrono::milliseconds(20)};
    // The countdown and the key change only when a test makes them: a shown
    // "3:00" or key stays put however slowly the machine runs.
    ScopedOverride<std::chrono::milliseconds> tick{TemplateSyncScreen::tickInterval, std::chrono::hours(1)};
    ScopedOverride<std::chrono::milliseconds> rotation{TemplateSyncService::keyRotationInterval, std::chrono::hours(1)};
    // Given no new value; one test assigns hostLifetime directly while this member exists.
    ScopedOverride<std::chrono::milliseconds> lifetime{TemplateSyncService::hostLifetime};

    // Pushes the screen and waits until it shows its first state.
    TemplateSyncScreen* open(std::shared_ptr<Pending<QVariant>> result,
                             const QString& device = QStringLiteral("desk-1"))
    {
        // The screen's result goes into result. The wait ends as soon as the screen stops
        // starting, whether it showed a code or failed.
        auto* screen = new TemplateSyncScreen(device);
        keepResult(nav->push(screen), result);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !screen->isStarting(); }, kEventWaitMs));
        return screen;
    }

    // Keeps a picture of the window when LUMORA_SHOT_DIR is set.
    void saveShot(const QString& name) const
    {
        // Does nothing unless the variable is set. mkpath creates the folder if it is missing.
        const QString dir = qEnvironmentVariable("LUMORA_SHOT_DIR");
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        QTest::qWait(50); // let the layout settle as it does on screen
        window->grab().save(dir + QStringLiteral("/template_sync_%1.png").arg(name));
    }

    template <typename T>
    static T* child(QWidget* parent, const char* name)
    {
        // Looks a child up by object name. Returns null if no child of that type has the name.
        return parent->findChild<T*>(QString::fromLatin1(name));
    }
};

TEST_F(TemplateSyncScreenTest, ShownCodeScansToTheHostsOffer)
{
    auto result = std::make_shared<Pending<QVariant>>();
    TemplateSyncScreen* screen = open(result);
    ASSERT_FALSE(screen->hasFailed());
    ASSERT_TRUE(screen->offer());
    EXPECT_EQ(screen->offer(), TemplateSyncService::currentOffer());

    // The image bytes decode to text, and that text decodes to the same offer the screen holds.
    const std::optional<QString> text = waitForTask(decodeFromBytes(screen->offerImage()));
    ASSERT_TRUE(text);
    EXPECT_EQ(SyncOffer::decode(*text), screen->offer());
    // The code as drawn on the page scans too.
    const QImage drawn = child<QWidget>(screen, "syncCodePanel")->grab().toImage();
    const std::optional<QString> onPage = waitForTask(decodeFromBytes(ImageCodec::encodePng(drawn)));
    ASSERT_TRUE(onPage);
    EXPECT_EQ(SyncOffer::decode(*onPage), screen->offer());

    // No tick has fired in the hour-long interval, so the countdown still shows its start.
    EXPECT_EQ(child<QLabel>(screen, "syncTimer")->text(), QStringLiteral("3:00"));
    // The address is the provider's address followed by the offer's port.
    EXPECT_EQ(child<QLabel>(screen, "syncAddress")->text(), QStringLiteral("127.0.0.1:%1").arg(screen->offer()->port));

    // A rotation shows the new key's code, and the key bar starts full again.
    TemplateSyncScreen::tickInterval = std::chrono::milliseconds(50);
    screen->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->offer().has_value(); }, kEventWaitMs));
    // Waits at least one second on the old key, so a reset to 0 is distinguishable from a fresh
    // start.
    EXPECT_TRUE(QTest::qWaitFor([&] { return screen->secondsSinceKey() >= 1; }, kEventWaitMs));
    const QString oldKey = screen->offer()->key;
    // Read at the moment the new code is shown: the ticks go on after it.
    int sinceKeyWhenShown = -1;
    // Connected before the rotation, so the count is read inside the signal, before later ticks
    // raise it.
    QObject::connect(screen, &TemplateSyncScreen::offerShown, screen,
                     [&] { sinceKeyWhenShown = screen->secondsSinceKey(); });
    QSignalSpy shown(screen, &TemplateSyncScreen::offerShown);
    TemplateSyncService::rotateKey(); // the new code may be shown before this returns
    // The spy may already have caught the signal during rotateKey. Otherwise it waits.
    ASSERT_TRUE(!shown.isEmpty() || shown.wait(kEventWaitMs));
    EXPECT_NE(screen->offer()->key, oldKey);
    EXPECT_EQ(sinceKeyWhenShown, 0);
    EXPECT_EQ(screen->offer(), TemplateSyncService::currentOffer());
    EXPECT_EQ(SyncOffer::decode(waitForTask(decodeFromBytes(screen->offerImage())).value_or(QString())),
              screen->offer());
}

TEST_F(TemplateSyncScreenTest, NoNetworkFailsAndRetryShowsACode)
{
    // With no local address the screen fails and shows the failure panel instead of the offer.
    TemplateSyncService::localAddressProvider = [] { return std::optional<QString>(); };
    auto result = std::make_shared<Pending<QVariant>>();
    TemplateSyncScreen* screen = open(result);
    EXPECT_TRUE(screen->hasFailed());
    EXPECT_TRUE(child<QWidget>(screen, "syncFailed")->isVisible());
    EXPECT_FALSE(child<QWidget>(screen, "syncOffer")->isVisible());
    saveShot(QStringLiteral("failed"));

    // The address is restored before Retry, so the second attempt succeeds.
    TemplateSyncService::localAddressProvider = [] { return std::optional<QString>(QStringLiteral("127.0.0.1")); };
    QTest::mouseClick(child<QAbstractButton>(screen, "syncRetry"), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return screen->offer().has_value(); }, kEventWaitMs));
    EXPECT_FALSE(screen->hasFailed());
    EXPECT_TRUE(child<QWidget>(screen, "syncOffer")->isVisible());
}

TEST_F(TemplateSyncScreenTest, CountdownEndsAtZeroAndNewCodeStartsAgain)
{
    // With 5 ms ticks and a 3-second lifetime, the countdown runs out well within the wait.
    TemplateSyncScreen::tickInterval = std::chrono::milliseconds(5);
    TemplateSyncService::hostLifetime = std::chrono::milliseconds(3000);
    auto result = std::make_shared<Pending<QVariant>>();
    TemplateSyncScreen* screen = open(result);
    auto* newCode = child<QAbstractButton>(screen, "syncNewCode");
    EXPECT_FALSE(newCode->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return screen->remainingSeconds() < 0; }, kEventWaitMs));
    QTest::qWait(50); // ten ticks' time: the countdown has stopped one tick after 0:00
    // The count stays at −1 because ticking has stopped. The label stops at 0:00, and the new-code
    // button appears.
    EXPECT_EQ(screen->remainingSeconds(), -1);
    EXPECT_EQ(child<QLabel>(screen, "syncTimer")->text(), QStringLiteral("0:00"));
    EXPECT_TRUE(newCode->isVisible());

    const SyncOffer before = *screen->offer();
    // The tick goes back to an hour before the click, so the new countdown stays at its start,
    // 0:03 for the 3000 ms lifetime.
    TemplateSyncScreen::tickInterval = std::chrono::hours(1);
    QTest::mouseClick(newCode, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return screen->offer().has_value(); }, kEventWaitMs));
    EXPECT_NE(screen->offer()->key, before.key);
    EXPECT_EQ(child<QLabel>(screen, "syncTimer")->text(), QStringLiteral("0:03"));
    EXPECT_FALSE(newCode->isVisible());
}

TEST_F(TemplateSyncScreenTest, PushOfZeroTemplatesShowsZeroAndKeepsTheCode)
{
    // The screen and its toast stay until the checks are done; closing is the next test's.
    ScopedOverride<std::chrono::milliseconds> stay(TemplateSyncScreen::closeDelay, std::chrono::hours(1));
    ScopedOverride<int> toastStays(CustomSnackBar::successDurationMs, 3600 * 1000);
    auto result = std::make_shared<Pending<QVariant>>();
    QPointer<TemplateSyncScreen> screen = open(result);
    ASSERT_TRUE(screen->offer());
    const SyncOffer offer = *screen->offer();
    // Pushing an empty list succeeds with a count of 0.
    EXPECT_EQ(waitForTask(TemplateSyncService::push(QStringLiteral("desk-1"), offer, {})),
              (SyncPushResult{SyncPushStatus::ok, 0}));
    // QPointer turns a deleted screen into a failed wait instead of a dangling access.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen && screen->hasReceived(); }, kEventWaitMs));
    EXPECT_EQ(screen->receivedCount(), 0);
    EXPECT_TRUE(child<QLabel>(screen, "syncReceived")->isVisible());
    EXPECT_EQ(child<QLabel>(screen, "syncReceived")->text(), QStringLiteral("0 templates received"));
    EXPECT_EQ(CustomSnackBar::currentToastMessage(), QStringLiteral("0 templates received"));
    // A late rotation no longer changes the code.
    QSignalSpy shown(screen.data(), &TemplateSyncScreen::offerShown);
    const QByteArray image = screen->offerImage();
    // After something has been received, a key rotation leaves the image unchanged and emits no
    // offerShown.
    TemplateSyncService::rotateKey();
    QCoreApplication::processEvents();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->offerImage(), image);
    EXPECT_EQ(shown.count(), 0);
    saveShot(QStringLiteral("received"));
    // With the close delay at an hour, the screen has not closed, so no result has been delivered.
    EXPECT_FALSE(result->value.has_value());
    // Dismissed here, since its duration was stretched to an hour.
    CustomSnackBar::dismissCurrent();
}

TEST_F(TemplateSyncScreenTest, PushOfZeroTemplatesClosesWithZero)
{
    auto result = std::make_shared<Pending<QVariant>>();
    QPointer<TemplateSyncScreen> screen = open(result);
    ASSERT_TRUE(screen->offer());
    const SyncOffer offer = *screen->offer();
    EXPECT_EQ(waitForTask(TemplateSyncService::push(QStringLiteral("desk-1"), offer, {})),
              (SyncPushResult{SyncPushStatus::ok, 0}));
    // With the fixture's 20 ms close delay the screen closes on its own and delivers 0. Closing
    // also stops the host.
    ASSERT_TRUE(QTest::qWaitFor([&] { return result->value.has_value(); }, kEventWaitMs));
    EXPECT_EQ(*result->value, QVariant(0));
    EXPECT_FALSE(TemplateSyncService::isHostRunning());
    CustomSnackBar::dismissCurrent();
}

TEST_F(TemplateSyncScreenTest, BackBeforeAnythingArrivesGivesNoResultAndStopsTheHost)
{
    auto result = std::make_shared<Pending<QVariant>>();
    TemplateSyncScreen* screen = open(result);
    ASSERT_TRUE(TemplateSyncService::isHostRunning());
    QTest::mouseClick(child<QAbstractButton>(screen, "backButton"), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return result->value.has_value(); }, kEventWaitMs));
    // Going back delivers a result, but an invalid QVariant rather than a count.
    EXPECT_FALSE(result->value->isValid());
    EXPECT_FALSE(TemplateSyncService::isHostRunning());
}

// Renders the screen in light, dark and Arabic. Setting LUMORA_SHOT_DIR keeps the pictures.
TEST_F(TemplateSyncScreenTest, RendersInLightDarkAndArabic)
{
    const QString dir = qEnvironmentVariable("LUMORA_SHOT_DIR");
    // Each mode opens a fresh screen and leaves it with Back, waiting for the result, so the next
    // mode starts after the previous screen has closed.
    for (const char* mode : {"light", "dark", "ar"}) {
        const bool dark = QLatin1String(mode) == QLatin1String("dark");
        const bool rtl = QLatin1String(mode) == QLatin1String("ar");
        setDark(dark);
        AppLocalizations::selectTable(rtl ? QStringLiteral("ar") : QStringLiteral("en"));
        window->setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        auto result = std::make_shared<Pending<QVariant>>();
        TemplateSyncScreen* screen = open(result);
        ASSERT_TRUE(screen->offer());
        QTest::qWait(50); // let the layout settle as it does on screen
        const QImage shot = window->grab().toImage();
        EXPECT_FALSE(shot.isNull());
        EXPECT_EQ(child<QLabel>(screen, "pageTitle")->text(), AppLocalizations::translate(QStringLiteral("syncTitle")));
        // The timer reads left to right in Arabic too.
        EXPECT_EQ(child<QLabel>(screen, "syncTimer")->parentWidget()->layoutDirection(), Qt::LeftToRight);
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            shot.save(dir + QStringLiteral("/template_sync_%1.png").arg(QLatin1String(mode)));
        }
        QTest::mouseClick(child<QAbstractButton>(screen, "backButton"), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return result->value.has_value(); }, kEventWaitMs));
    }
    // The window direction goes back to left-to-right for the tests that follow. TearDown resets
    // the table.
    window->setLayoutDirection(Qt::LeftToRight);
}

} // namespace

} // namespace lumora_test_gui_sync_template_sync_screen_test
