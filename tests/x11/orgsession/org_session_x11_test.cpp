// The organisation session end to end: the program's main window on a real X
// server, the backend server in-process on a free port with a database file,
// and a second installation as a child process.
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "app/my_app.h"
#include "core/app_localizations.h"
#include "platform/launch_channel.h"
#include "platform/secret_store.h"
#include "providers/smart_account_provider.h"
#include "qr/read/qr_decoder_platform.h"
#include "screens/create/creator_fields.h"
#include "screens/create/qr_creator_screen.h"
#include "screens/create/steps/creator_settings_step.h"
#include "screens/create/steps/creator_step_parts.h"
#include "screens/main_menu/main_menu_card.h"
#include "screens/main_menu/main_menu_screen.h"
#include "screens/org/smart_account_dashboard_screen.h"
#include "screens/org/smart_account_screen.h"
#include "services/app/deep_link_service.h"
#include "services/backend/resolver_url_service.h"
#include "services/backend/smart_account_service.h"
#include "support/event_wait.h"
#include "support/org_peer_process.h"
#include "support/program_window_test.h"
#include "support/qt_printers.h"
#include "support/scoped_override.h"
#include "support/toast_watch.h"
#include "support/wait_for_task.h"
#include "support/wait_until.h"
#include "widgets/common/custom_snack_bar.h"
#include "widgets/common/smart_text_field.h"

namespace lumora_test_x11_orgsession_org_session_x11_test {

namespace {

using S = SmartAccountService;

// Fixture for the organisation section tests, each run on a real X window with the backend's
// database kind as the test parameter.
class OrgSessionX11 : public ProgramWindowTest {
protected:
    // The base SetUp runs first, so the window is shown only after the base setup has completed.
    void SetUp() override
    {
        ProgramWindowTest::SetUp();
        // If the base setup skipped the test, nothing more is set up and no window is shown.
        if (IsSkipped())
            return;
        showApp();
    }

    SmartAccountProvider* session() const { return app->session(); }
    template <typename T>
    T* topAs(const char* what)
    {
        // Polls the navigator's top page for up to kEventWaitMs until it has type T, since pushes
        // after clicks and network answers land later.
        const bool reached = QTest::qWaitFor([this] { return qobject_cast<T*>(top()) != nullptr; }, kEventWaitMs);
        // A timeout is a non-fatal failure that names the awaited page, and the null that follows
        // lets the caller's ASSERT stop the test.
        EXPECT_TRUE(reached) << "never reached " << what;
        return qobject_cast<T*>(top());
    }
    void clickOrganisationCard()
    {
        // The main menu is taken from the bottom of the navigator stack (index 0), so this works
        // whatever page is on top.
        auto* menu = qobject_cast<MainMenuScreen*>(app->navigator()->widget(0));
        ASSERT_TRUE(menu);
        // The organisation entry is the main menu card keyed "smartInviteTitle".
        QTest::mouseClick(menu->card(QStringLiteral("smartInviteTitle")), Qt::LeftButton);
    }
    static QString orgNameShown(QWidget* dashboard)
    {
        // A missing label gives an empty string rather than a crash, so a qWaitFor on the name
        // keeps polling until the dashboard has built it.
        QLabel* name = child<QLabel>(dashboard, "orgName");
        return name ? name->text() : QString();
    }
};

// The owner registers through the UI, signs out, and signs back in with the organisation code the
// session received and the same password.
TEST_P(OrgSessionX11, RegisterSignOutAndSignInAgainAsTheOwner)
{
    clickOrganisationCard();
    auto* screen = topAs<SmartAccountScreen>("the sign-in screen");
    ASSERT_TRUE(screen);
    // This switches the sign-in screen to its registration form, which holds the name and password
    // fields typed into next.
    QTest::mouseClick(child(screen->currentForm(), "createAccountButton"), Qt::LeftButton);
    QTest::keyClicks(screen->nameField()->lineEdit(), QStringLiteral("Acme"));
    QTest::keyClicks(screen->regPasswordField()->lineEdit(), QStringLiteral("pass-1234"));
    QTest::mouseClick(child(screen->currentForm(), "registerButton"), Qt::LeftButton);

    auto* dashboard = topAs<SmartAccountDashboardScreen>("the dashboard after registering");
    ASSERT_TRUE(dashboard);
    EXPECT_TRUE(QTest::qWaitFor([&] { return orgNameShown(dashboard) == QStringLiteral("Acme"); }, kEventWaitMs));
    EXPECT_TRUE(session()->isAdminSession());
    // The code is kept because it is the only way back in after the sign-out below.
    const QString code = session()->orgCode().value_or(QString());
    ASSERT_FALSE(code.isEmpty());

    QTest::mouseClick(child<QToolButton>(dashboard, "logoutButton"), Qt::LeftButton);
    ASSERT_TRUE(topAs<MainMenuScreen>("the main menu after signing out"));
    // Signing out resets the provider to idle as well as popping the dashboard.
    EXPECT_EQ(session()->step(), AccountAuthStep::idle);

    clickOrganisationCard();
    screen = topAs<SmartAccountScreen>("the sign-in screen again");
    ASSERT_TRUE(screen);
    QTest::mouseClick(child(screen->currentForm(), "adminLoginButton"), Qt::LeftButton);
    QWidget* dialog = screen->adminDialog();
    ASSERT_TRUE(dialog);
    QTest::keyClicks(child<SmartTextField>(dialog, "signInCodeField")->lineEdit(), code);
    QTest::keyClicks(child<SmartTextField>(dialog, "signInPasswordField")->lineEdit(), QStringLiteral("pass-1234"));
    // Return in the password field submits the dialog, so no sign-in button is clicked.
    QTest::keyClick(child<SmartTextField>(dialog, "signInPasswordField")->lineEdit(), Qt::Key_Return);

    dashboard = topAs<SmartAccountDashboardScreen>("the dashboard after the owner's sign-in");
    ASSERT_TRUE(dashboard);
    EXPECT_TRUE(session()->isAdminSession());
    EXPECT_EQ(session()->orgCode(), code);
}

// A peer installation run as a child process signs into the same organisation, finds the slot
// held, and then takes a role change and a removal through the realtime channel alone.
TEST_P(OrgSessionX11, ASecondInstallationJoinsFindsTheSlotBusyAndFollowsTheRealtimeChannel)
{
    // The organisation is created through the provider, not the UI, because this test is about the
    // peer.
    waitForTask(session()->createOrg(QStringLiteral("Acme"), QStringLiteral("pass-1234")));
    ASSERT_EQ(session()->step(), AccountAuthStep::loggedIn);
    const QString org = session()->orgCode().value_or(QString());
    const std::optional<QString> token = session()->sessionToken();
    const QString owner = session()->deviceCode().value_or(QString());
    // This installation holds the slot before the other one asks for it.
    ASSERT_EQ(waitForTask(AccountSlotService::claim(org, SlotCredential{owner, token})), AccountSlotResult::ok);

    // The peer's device code is chosen here so that it can be checked never to appear whole in the
    // peer's output.
    const QString peerDevice = QStringLiteral("dev-second-installation-01");
    // The members screen's call, made with the owner's token.
    ASSERT_TRUE(waitForTask(S::addMember(owner, QStringLiteral("Desk"), org, "read", token, peerDevice)).success);

    // An hour between polls: whatever reaches it now came through the realtime channel.
    OrgPeerProcess peer(peerDevice, m_server->publicUrl(), QString::fromLatin1(kAnonKey), std::chrono::hours(1));
    // Each waitLine blocks until the peer prints that line, and the peer's full output is printed
    // on failure; the order is sign-in, slot busy, then realtime subscription.
    ASSERT_TRUE(peer.waitLine(QStringLiteral("step loggedIn"))) << peer.output().toStdString();
    // The slot is busy because this installation claimed it before the peer started.
    ASSERT_TRUE(peer.waitLine(QStringLiteral("callback onSlotBusy Windows"))) << peer.output().toStdString();
    ASSERT_TRUE(peer.waitLine(QStringLiteral("log Realtime: SUBSCRIBED "))) << peer.output().toStdString();

    // These changes must come after the SUBSCRIBED line: with polling an hour apart, only the
    // realtime channel can deliver them in time.
    ASSERT_TRUE(waitForTask(S::updateMemberRole(owner, org, "both", token, peerDevice)));
    ASSERT_TRUE(peer.waitLine(QStringLiteral("callback onRoleChanged both"))) << peer.output().toStdString();
    ASSERT_TRUE(waitForTask(S::removeMember(owner, org, token, peerDevice)));
    ASSERT_TRUE(peer.waitLine(QStringLiteral("callback onKickedOut"))) << peer.output().toStdString();
    // After being kicked out, the peer's provider returns to idle.
    ASSERT_TRUE(peer.waitLine(QStringLiteral("step idle"))) << peer.output().toStdString();
    // The role change came before the removal, and its device code never shows whole.
    const QStringList lines = peer.lines();
    EXPECT_LT(lines.indexOf(QStringLiteral("callback onRoleChanged both")),
              lines.indexOf(QStringLiteral("callback onKickedOut")));
    // The peer never prints the raw device code in any form, whole.
    EXPECT_FALSE(peer.output().contains(peerDevice));
}

// Disabling the organisation section on the backend ends a session already open, at the provider's
// next poll.
TEST_P(OrgSessionX11, ClosingTheSectionEndsTheOpenSessionAtTheNextPoll)
{
    // A 300 ms poll makes the forced end arrive well within the waits; the override is undone when
    // the test ends.
    ScopedOverride poll(SmartAccountProvider::pollInterval, std::chrono::milliseconds(300));
    // Error toasts are kept on screen as long as a wait lasts, so the watch can still read the
    // message.
    ScopedOverride toast(CustomSnackBar::errorDurationMs, kEventWaitMs);
    waitForTask(session()->createOrg(QStringLiteral("Acme"), QStringLiteral("pass-1234")));
    ASSERT_EQ(session()->step(), AccountAuthStep::loggedIn);
    clickOrganisationCard();
    ASSERT_TRUE(topAs<SmartAccountDashboardScreen>("the dashboard of the open session"));

    ToastWatch toasts;
    // The backend binary is run as a separate admin command against the same database, turning
    // pro_section off.
    QProcess admin;
    admin.start(QStringLiteral(LUMORA_BACKEND_BINARY),
                {QStringLiteral("--db"), m_db->url(), QStringLiteral("--set-setting"), QStringLiteral("pro_section"),
                 QStringLiteral(R"({"enabled":false})")});
    ASSERT_TRUE(admin.waitForFinished(kEventWaitMs));
    // On a non-zero exit code, the command's stderr is shown.
    ASSERT_EQ(admin.exitCode(), 0) << admin.readAllStandardError().toStdString();

    // The next poll finds the section closed, ends the session with the sessionInvalidated toast
    // and returns to the main menu.
    LUMORA_WAIT_EQ(toasts.message(), loc("sessionInvalidated"));
    ASSERT_TRUE(topAs<MainMenuScreen>("the main menu after the forced end"));
    EXPECT_EQ(session()->step(), AccountAuthStep::idle);

    // The watch is restarted so that only a toast raised by the next click counts.
    toasts.restart();
    clickOrganisationCard();
    // With the section closed, the card shows proComingSoon and opens no screen, so the main menu
    // stays on top.
    LUMORA_WAIT_EQ(toasts.message(), loc("proComingSoon"));
    EXPECT_TRUE(qobject_cast<MainMenuScreen*>(top()));
}

// The program started before its backend: the start's request for the resolver link
// found no one, and tracked codes would carry the built-in link. Opening the organisation
// section asks again, and a tracked batch made in the window carries the backend's link,
// which answers a browser with a redirect to the code's content.
TEST_P(OrgSessionX11, ATrackedBatchMadeAfterTheBackendStartedLinksToTheBackend)
{
    // admin() returns the backend command's exit code; 0 means the welcome_gift setting was stored
    // before the organisation is created.
    ASSERT_EQ(admin({QStringLiteral("--set-setting"), QStringLiteral("welcome_gift"),
                     QStringLiteral(R"({"qr":5,"scans":1000})")}),
              0);
    // As at the program's start, with nothing listening at the backend's address yet.
    const BackendConfig live = BackendConfig::current();
    BackendConfig dead = live;
    // Nothing listens on port 1, so the resolver lookup fails as it did at the program's start.
    dead.baseUrl = QStringLiteral("http://127.0.0.1:1");
    BackendConfig::setCurrent(dead);
    // This clears the cached link so that init() really asks the unreachable address.
    ResolverUrlService::resetForTesting();
    waitForTask(ResolverUrlService::init());
    ASSERT_FALSE(ResolverUrlService::hasBackendLink());
    // The live address is restored before the organisation is created, so later requests reach the
    // backend.
    BackendConfig::setCurrent(live);

    waitForTask(session()->createOrg(QStringLiteral("Late Start"), QStringLiteral("pass-1234")));
    ASSERT_EQ(session()->step(), AccountAuthStep::loggedIn);
    clickOrganisationCard();
    auto* dashboard = topAs<SmartAccountDashboardScreen>("the dashboard");
    ASSERT_TRUE(dashboard);
    EXPECT_TRUE(QTest::qWaitFor([] { return ResolverUrlService::hasBackendLink(); }, kEventWaitMs))
        << "opening the section asks for the link again";
    // Once found, the resolver link is the backend's public URL with "/q/" appended.
    EXPECT_EQ(ResolverUrlService::url(), m_server->publicUrl() + QStringLiteral("/q/"));

    QWidget* createCard = nullptr;
    // The dashboard builds its create card after loading, so the test polls for it by object name.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (createCard = dashboard->findChild<QWidget*>(QStringLiteral("createCodeCard"))) != nullptr; },
        kEventWaitMs));
    QTest::mouseClick(createCard, Qt::LeftButton);
    auto* creator = topAs<QRCreatorScreen>("the creator in organisation mode");
    ASSERT_TRUE(creator);
    // The creator state is set directly, with URL data at step 3, skipping the type and content
    // steps to reach settings.
    creator->setState([](QRCreatorState& s) {
        s.dataType = QStringLiteral("url");
        s.qrData = QStringLiteral("https://example.org/menu");
        s.dataMap = QRDataMap{{QStringLiteral("url"), QStringLiteral("https://example.org/menu")}};
        s.step = 3;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return creator->settingsStep() != nullptr; }, kEventWaitMs));
    CreatorSettingsStep* step = creator->settingsStep();
    // Only the public tracked visibility makes codes that go through the resolver link.
    step->tapVisibility(CreatorSettingsValues::kPublicTracked);
    for (auto [field, text] : {std::pair{step->batchField(), QStringLiteral("1")},
                               std::pair{step->totalScansField(), QStringLiteral("100")}}) {
        ASSERT_TRUE(field);
        // selectAll makes the typed text replace the field's default value rather than append to
        // it.
        field->lineEdit()->selectAll();
        QTest::keyClicks(field->lineEdit(), text);
    }
    QTest::mouseClick(step->createButton(), Qt::LeftButton);
    // Batch creation waits up to 60 s for step 4; a failure prints the current toast, which
    // carries any error.
    ASSERT_TRUE(QTest::qWaitFor([&] { return creator->state().step == 4; }, 60000))
        << CustomSnackBar::currentToastMessage().toStdString();
    ASSERT_EQ(creator->state().batchImages.size(), 1);

    // The generated image is decoded back into the link it encodes.
    const std::optional<QString> link = waitForTask(decodeFromBytes(creator->state().batchImages[0]));
    ASSERT_TRUE(link.has_value());
    ASSERT_TRUE(link->startsWith(m_server->publicUrl() + QStringLiteral("/q/?t="))) << link->toStdString();
    // A raw HTTP/1.1 request sends the link's path and query to the backend with a browser
    // User-Agent.
    const QByteArray response = raw("GET " + link->mid(m_server->publicUrl().size()).toUtf8()
                                    + " HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: Mozilla/5.0\r\n"
                                      "Connection: close\r\n\r\n");
    // The browser is answered with a 302 redirect to the code's content, and the start of the
    // response is printed on failure.
    EXPECT_EQ(parseRaw(response).status, 302) << response.left(300).toStdString();
}

// Only SQLite is instantiated; dbKindName names each case after its driver.
INSTANTIATE_TEST_SUITE_P(Drivers, OrgSessionX11, ::testing::Values(DbKind::Sqlite), dbKindName);

} // namespace

} // namespace lumora_test_x11_orgsession_org_session_x11_test
