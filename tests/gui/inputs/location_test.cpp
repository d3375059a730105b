/*
 * Tests the location QR screen: the My location flow, the coordinate fields, the search button and
 * prefill. FakeLocation builds a LocationPlatform whose four coroutine callbacks return answers
 * the test sets and append their names to calls, so a test can assert both the toast and which
 * steps ran, in order. LocationTest::openLocation installs that platform on each screen it opens;
 * tests that change the answers assign a new FakeLocation and call setPlatform again. The desktop
 * tests open screens without a platform and swap PositionService::sourceFactory for one that makes
 * FakeSource objects, exercising the Qt Positioning path.
 */
#include <QGeoPositionInfoSource>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <memory>

#include "screens/create/types/input_card.h"
#include "platform/position_service.h"
#include "screens/create/types/location_input_screen.h"
#include "support/event_wait.h"
#include "support/input_screen_test.h"
#include "support/scoped_override.h"
#include "support/test_gate.h"
#include "widgets/common/field_box.h"

namespace lumora_test_gui_inputs_location_test {

namespace {

using Permission = LocationPlatform::Permission;

// A location service whose answers the test sets; records the calls made.
struct FakeLocation {
    // Answer of isServiceEnabled; false ends the flow after the first call, as the "service off"
    // case shows.
    bool enabled = true;
    // What checkPermission reports; in the cases, denied leads on to requestPermission while
    // deniedForever stops without asking.
    Permission checked = Permission::whileInUse;
    // What requestPermission reports when the flow asks.
    Permission requested = Permission::whileInUse;
    // Returned by currentPosition: latitude, longitude and an error text, empty here.
    LocationPlatform::Position position{40.7128, -74.006, QString()};
    // Names of the callbacks in the order they were called.
    QStringList calls;
    // Timeout in milliseconds the screen passed to currentPosition; the tests expect 10000.
    int timeoutMs = 0;

    // Each lambda captures this, so the FakeLocation must outlive every screen holding the
    // returned platform; the fixture member does.
    LocationPlatform platform()
    {
        LocationPlatform p;
        p.isServiceEnabled = [this]() -> QCoro::Task<bool> {
            calls << QStringLiteral("service");
            co_return enabled;
        };
        p.checkPermission = [this]() -> QCoro::Task<Permission> {
            calls << QStringLiteral("check");
            co_return checked;
        };
        p.requestPermission = [this]() -> QCoro::Task<Permission> {
            calls << QStringLiteral("request");
            co_return requested;
        };
        p.currentPosition = [this](int timeout) -> QCoro::Task<LocationPlatform::Position> {
            calls << QStringLiteral("position");
            timeoutMs = timeout;
            co_return position;
        };
        return p;
    }
};

class LocationTest : public InputScreenTest {
protected:
    // Opens a screen and gives it the fake platform at once; a null screen is returned as is.
    LocationQRInputScreen* openLocation(bool smart = false, std::optional<QVariantMap> initial = std::nullopt)
    {
        auto* s = open<LocationQRInputScreen>(QStringLiteral("location"), smart, std::move(initial));
        if (s)
            s->setPlatform(fake.platform());
        return s;
    }
    // Shared by every screen the test opens; the callbacks read it through this, so assigning a
    // new value changes later answers.
    FakeLocation fake;
};

TEST_F(LocationTest, MyLocationReportsEachRefusalAndFillsSixDecimals)
{
    struct Case {
        const char* name;
        bool enabled;
        Permission checked;
        Permission requested;
        LocationPlatform::Position position;
        const char* expectedToast;
        QStringList calls;
    };
    // A position with no coordinates and the error text "timeout", used by every failing case.
    const LocationPlatform::Position none{std::nullopt, std::nullopt, QStringLiteral("timeout")};
    const Case cases[] = {
        {"service off",
         false,
         Permission::whileInUse,
         Permission::whileInUse,
         none,
         "locationServiceDisabled",
         {"service"}},
        {"refused",
         true,
         Permission::denied,
         Permission::denied,
         none,
         "locationPermissionDenied",
         {"service", "check", "request"}},
        {"refused for ever on asking",
         true,
         Permission::denied,
         Permission::deniedForever,
         none,
         "locationPermissionDeniedForever",
         {"service", "check", "request"}},
        {"refused for ever already",
         true,
         Permission::deniedForever,
         Permission::whileInUse,
         none,
         "locationPermissionDeniedForever",
         {"service", "check"}},
        {"time-out", true, Permission::always, Permission::whileInUse, none, "", {"service", "check", "position"}},
    };
    for (const Case& c : cases) {
        LocationQRInputScreen* s = openLocation();
        ASSERT_NE(s, nullptr);
        // Sets the first four members and leaves calls empty and timeoutMs at zero, so each case
        // starts with a fresh record.
        fake = FakeLocation{c.enabled, c.checked, c.requested, c.position};
        s->setPlatform(fake.platform());
        // getCurrentLocation() is awaited directly instead of going through the button.
        waitForTask(s->getCurrentLocation());
        // Runs queued events, such as the toast, before it is read.
        QCoreApplication::processEvents();
        // An empty expectedToast selects the "locationError" message with the position's error
        // text filled in, here "timeout".
        const QString expected = *c.expectedToast
            ? tr(c.expectedToast)
            : AppLocalizations::translateParams(QStringLiteral("locationError"),
                                                {{QStringLiteral("error"), QStringLiteral("timeout")}});
        EXPECT_EQ(toast(), expected) << c.name;
        EXPECT_EQ(fake.calls, c.calls) << c.name;
        EXPECT_FALSE(s->isLoading()) << c.name;
        EXPECT_TRUE(s->currentLocationButton()->isEnabled()) << c.name;
        // No failing case fills the latitude.
        EXPECT_TRUE(s->latitudeField()->text().isEmpty()) << c.name;
    }

    LocationQRInputScreen* s = openLocation();
    ASSERT_NE(s, nullptr);
    s->nameField()->setText(QStringLiteral("Office"));
    fake = FakeLocation{};
    // Check says denied and request returns the default whileInUse, so all four steps run and a
    // position arrives.
    fake.checked = Permission::denied; // asked, then granted
    s->setPlatform(fake.platform());
    QTest::mouseClick(s->currentLocationButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(fake.calls, (QStringList{"service", "check", "request", "position"}));
    EXPECT_EQ(fake.timeoutMs, 10000);
    // Coordinates are written with six decimals: 40.7128 becomes "40.712800".
    EXPECT_EQ(s->latitudeField()->text(), "40.712800");
    EXPECT_EQ(s->longitudeField()->text(), "-74.006000");
    // The name typed earlier is kept and becomes the q parameter of the geo: URI.
    EXPECT_EQ(s->nameField()->text(), "Office");
    EXPECT_EQ(toast(), tr("locationSuccess"));
    EXPECT_FALSE(s->isLoading());
    EXPECT_EQ(s->formattedData(), "geo:40.712800,-74.006000?q=Office");
}

TEST_F(LocationTest, ButtonsWaitWhileAPositionIsRequestedAndAClosedScreenIsLeftAlone)
{
    LocationQRInputScreen* s = openLocation();
    ASSERT_NE(s, nullptr);
    // A copy of the fake platform, so only currentPosition is replaced.
    LocationPlatform slow = fake.platform();
    int positionCalls = 0;
    // Each request waits until the test lets its position through.
    auto gate = std::make_shared<TestGate>();
    slow.currentPosition = [&positionCalls, &gate](int) -> QCoro::Task<LocationPlatform::Position> {
        ++positionCalls;
        // Copied before suspending, so the gate this request waits on stays alive after gate is
        // reassigned.
        const std::shared_ptr<TestGate> mine = gate;
        co_await mine->wait();
        co_return LocationPlatform::Position{1.5, 2.25, QString()};
    };
    s->setPlatform(slow);
    QTest::mouseClick(s->currentLocationButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_TRUE(s->isLoading());
    // While loading, both the location and search buttons are disabled and the button shows the
    // "getting location" text.
    EXPECT_FALSE(s->currentLocationButton()->isEnabled());
    EXPECT_FALSE(s->searchButton()->isEnabled());
    EXPECT_EQ(s->currentLocationButton()->text(), tr("locationGettingLocation"));
    waitForTask(s->getCurrentLocation()); // a second request does not start
    EXPECT_EQ(positionCalls, 1);
    // Releasing the gate lets the first request finish with 1.5 and 2.25.
    gate->open();
    // The position arrives later, so the test polls for up to kEventWaitMs.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !s->isLoading(); }, kEventWaitMs));
    EXPECT_EQ(s->latitudeField()->text(), "1.500000");
    EXPECT_EQ(s->longitudeField()->text(), "2.250000");
    EXPECT_EQ(s->currentLocationButton()->text(), tr("locationCurrentLocation"));

    // A fresh gate for the second screen's request.
    gate = std::make_shared<TestGate>();
    // QPointer turns null when the screen is deleted, which the wait below relies on.
    QPointer<LocationQRInputScreen> closing = openLocation();
    ASSERT_FALSE(closing.isNull());
    closing->setPlatform(slow);
    QTest::mouseClick(closing->currentLocationButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(positionCalls, 2);
    // The request is suspended on the gate before the screen goes.
    ASSERT_EQ(gate->waiting(), 1);
    // Dismisses any toast still showing so the final check sees only what comes after removal.
    CustomSnackBar::dismissCurrent();
    nav->removePage(closing);
    EXPECT_TRUE(QTest::qWaitFor([&] { return closing.isNull(); }, kEventWaitMs));
    // The position arrives after the screen has gone.
    gate->open();
    QCoreApplication::processEvents();
    // A position delivered after removal brings no toast.
    EXPECT_EQ(toast(), QString());
}

// A position source of Qt Positioning whose answer the test sets: a position,
// an error, or none; `methods` empty plays a service that does not answer.
class FakeSource : public QGeoPositionInfoSource {
public:
    // methods, answer and error fix what the source reports for its whole life.
    FakeSource(QObject* parent, QGeoPositionInfoSource::PositioningMethods methods,
               std::optional<QGeoCoordinate> answer, Error error)
        : QGeoPositionInfoSource(parent)
        , m_methods(methods)
        , m_answer(answer)
        , m_failure(error)
    {
    }
    // Stubs with no effect; only supportedPositioningMethods and requestUpdate carry the test's
    // answers.
    void setUpdateInterval(int) override {}
    QGeoPositionInfo lastKnownPosition(bool) const override { return {}; }
    PositioningMethods supportedPositioningMethods() const override { return m_methods; }
    int minimumUpdateInterval() const override { return 0; }
    // Always NoError; a failure reaches the screen only through errorOccurred.
    Error error() const override { return NoError; }
    void startUpdates() override {}
    void stopUpdates() override {}
    // Records the timeout and answers on a later turn of the event loop: a coordinate wins over an
    // error, and with neither nothing is emitted.
    void requestUpdate(int timeout) override
    {
        requestedTimeout = timeout;
        QTimer::singleShot(0, this, [this] {
            if (m_answer)
                Q_EMIT positionUpdated(QGeoPositionInfo(*m_answer, QDateTime::currentDateTimeUtc()));
            else if (m_failure != NoError)
                Q_EMIT errorOccurred(m_failure);
        });
    }

    // Static so the test can read it after the source is gone; it keeps the last value across
    // cases.
    static inline int requestedTimeout = 0;

private:
    PositioningMethods m_methods;
    std::optional<QGeoCoordinate> m_answer;
    Error m_failure;
};

TEST_F(LocationTest, OnTheDesktopMyLocationAsksQtPositioningAndNamesARefusalAsTheDeniedPermission)
{
    using Source = QGeoPositionInfoSource;
    struct Case {
        const char* name;
        bool exists;
        Source::PositioningMethods methods;
        std::optional<QGeoCoordinate> answer;
        Source::Error error;
        QString toast;
        QString latitude;
    };
    // The "service disabled" message, expected both with no source and with a source that offers
    // no positioning methods.
    const QString off = tr("locationServiceDisabled");
    const auto failed = [](const char* error) {
        return AppLocalizations::translateParams(QStringLiteral("locationError"),
                                                 {{QStringLiteral("error"), QString::fromUtf8(error)}});
    };
    const Case cases[] = {
        {"no source (a headless machine)",
         false,
         Source::AllPositioningMethods,
         std::nullopt,
         Source::NoError,
         off,
         {}},
        {"a service that does not answer", true, Source::NoPositioningMethods, std::nullopt, Source::NoError, off, {}},
        {"a position", true, Source::AllPositioningMethods, QGeoCoordinate(48.8584, 2.2945), Source::NoError,
         tr("locationSuccess"), QStringLiteral("48.858400")},
        {"access refused: the permission's own message",
         true,
         Source::AllPositioningMethods,
         std::nullopt,
         Source::AccessError,
         tr("locationPermissionDenied"),
         {}},
        {"a service that closed",
         true,
         Source::AllPositioningMethods,
         std::nullopt,
         Source::ClosedError,
         failed("the location service was closed"),
         {}},
    };
    for (const Case& c : cases) {
        // Replaces PositionService::sourceFactory for this iteration's screen.
        ScopedOverride<std::function<QGeoPositionInfoSource*(QObject*)>> factory{
            PositionService::sourceFactory, [&c](QObject* parent) -> QGeoPositionInfoSource* {
                // A null source plays a machine with no position service.
                return c.exists ? new FakeSource(parent, c.methods, c.answer, c.error) : nullptr;
            }};
        // Opened without setPlatform, so no fake LocationPlatform is installed.
        auto* s = open<LocationQRInputScreen>(QStringLiteral("location"));
        ASSERT_NE(s, nullptr);
        QTest::mouseClick(s->currentLocationButton(), Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !s->isLoading(); }, kEventWaitMs)) << c.name;
        // AccessError shows the permission-denied message; ClosedError shows "locationError" with
        // the error text filled in.
        EXPECT_EQ(toast(), c.toast) << c.name;
        EXPECT_EQ(s->latitudeField()->text(), c.latitude) << c.name;
        if (c.answer) {
            EXPECT_EQ(s->longitudeField()->text(), QStringLiteral("2.294500"));
            // The desktop path passes the same 10000 ms timeout.
            EXPECT_EQ(FakeSource::requestedTimeout, 10000);
        }
    }
}

TEST_F(LocationTest, OnTheDesktopSearchByNameIsUnsupported)
{
    auto* s = open<LocationQRInputScreen>(QStringLiteral("location"));
    ASSERT_NE(s, nullptr);
    QTest::mouseClick(s->searchButton(), Qt::LeftButton);
    // With an empty name, search asks for one first.
    EXPECT_EQ(toast(), tr("locationEnterName"));
    s->nameField()->setText(QStringLiteral("Cafe"));
    QTest::mouseClick(s->searchButton(), Qt::LeftButton);
    // With a name, search is refused as unsupported and fills in nothing.
    EXPECT_EQ(toast(), tr("locationSearchUnsupported"));
    EXPECT_TRUE(s->latitudeField()->text().isEmpty());
    // The help box says what this device does with a name: no search that
    // fills in the coordinates, only the place's label.
    auto* help = s->findChild<InputInfoBox*>();
    ASSERT_NE(help, nullptr);
    const QString body = help->textLabel()->text();
    EXPECT_TRUE(body.contains(QStringLiteral("label"))) << body.toStdString();
    EXPECT_FALSE(body.contains(QStringLiteral("search by name"), Qt::CaseInsensitive)) << body.toStdString();
}

TEST_F(LocationTest, CoordinateFieldsFilterTypingAndFlagTheCard)
{
    LocationQRInputScreen* s = openLocation();
    ASSERT_NE(s, nullptr);
    // Letters, a second dot and a '-' after the start are dropped: "4a0.7.1-2" keeps "40.712".
    type(s->latitudeField(), QStringLiteral("4a0.7.1-2"));
    EXPECT_EQ(s->latitudeField()->text(), "40.712");
    s->latitudeField()->clear();
    // The filter lets this text through, but it lies below -90, so the field and the card both
    // flag it.
    type(s->latitudeField(), QStringLiteral("-90.000001"));
    EXPECT_EQ(s->latitudeField()->text(), "-90.000001");
    EXPECT_FALSE(s->latValid());
    EXPECT_TRUE(s->card()->showsError());
    EXPECT_EQ(s->latitudeField()->errorText().value_or(QString()), tr("locationLatitudeInvalid"));
    // Exactly 90 passes; the bound is inclusive.
    s->latitudeField()->setText(QStringLiteral("90"));
    EXPECT_TRUE(s->latValid());
    EXPECT_FALSE(s->card()->showsError());

    // The link is marked required until a link or both coordinates are given.
    auto* linkBox = s->linkField()->findChild<FieldBox*>();
    ASSERT_NE(linkBox, nullptr);
    // With only the latitude filled, the link label still carries the " *" required mark.
    EXPECT_TRUE(s->linkRequired());
    EXPECT_TRUE(linkBox->label().endsWith(" *"));
    // -180 completes both coordinates and lifts the requirement.
    s->longitudeField()->setText(QStringLiteral("-180"));
    EXPECT_FALSE(s->linkRequired());
    EXPECT_FALSE(linkBox->label().endsWith(" *"));

    // Coordinates alone are handed over as a geo: URI with the numbers as typed, not padded to six
    // decimals.
    s->confirm();
    EXPECT_EQ(handed, "geo:90,-180");
    // A link is a link in any letter case of its scheme.
    s->linkField()->setText(QStringLiteral("Https://maps.example/x"));
    s->confirm();
    EXPECT_EQ(handed, "Https://maps.example/x");
    // Two successful confirms so far.
    EXPECT_EQ(handedCount, 2);
    // Without a scheme the link is refused and the count stays at 2.
    s->linkField()->setText(QStringLiteral("maps.example/x"));
    s->confirm();
    EXPECT_EQ(toast(), tr("locationLinkInvalid"));
    EXPECT_EQ(handedCount, 2);

    QTest::mouseClick(s->clearAllButton(), Qt::LeftButton);
    for (UnifiedQRTextField* f : {s->linkField(), s->nameField(), s->latitudeField(), s->longitudeField()})
        EXPECT_TRUE(f->text().isEmpty());
    // With every field empty Confirm asks for a name; a name alone gives "search first"; one
    // coordinate asks for both.
    s->confirm();
    EXPECT_EQ(toast(), tr("locationEnterName"));
    s->nameField()->setText(QStringLiteral("Home"));
    s->confirm();
    EXPECT_EQ(toast(), tr("locationSearchFirst"));
    s->latitudeField()->setText(QStringLiteral("1"));
    s->confirm();
    EXPECT_EQ(toast(), tr("locationCoordsBothRequired"));
}

TEST_F(LocationTest, PrefillsCoordinatesOnlyAndLimitsTheName)
{
    // Only lat and lng are read from the prefill: "text" is ignored and the number 200.5 is shown
    // as "200.5".
    LocationQRInputScreen* s = openLocation(false,
                                            QVariantMap{{QStringLiteral("lat"), 200.5},
                                                        {QStringLiteral("lng"), QStringLiteral("-3.2")},
                                                        {QStringLiteral("text"), QStringLiteral("https://x")}});
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->latitudeField()->text(), "200.5");
    EXPECT_EQ(s->longitudeField()->text(), "-3.2");
    EXPECT_TRUE(s->linkField()->text().isEmpty());
    EXPECT_TRUE(s->nameField()->text().isEmpty());
    EXPECT_TRUE(s->latValid()); // a prefilled value is checked once edited
    // Confirm still checks the prefilled latitude, which is out of range.
    s->confirm();
    EXPECT_EQ(toast(), tr("locationLatitudeInvalid"));

    for (bool smart : {false, true}) {
        LocationQRInputScreen* e = openLocation(smart);
        ASSERT_NE(e, nullptr);
        e->nameField()->setText(QString(300, QLatin1Char('n')));
        // The name is cut at 150 characters, or 200 in smart mode, while the link keeps all 3000
        // in both.
        EXPECT_EQ(e->nameField()->text().size(), smart ? 200 : 150);
        e->linkField()->setText(QString(3000, QLatin1Char('l')));
        EXPECT_EQ(e->linkField()->text().size(), 3000);
    }
}

} // namespace

} // namespace lumora_test_gui_inputs_location_test
