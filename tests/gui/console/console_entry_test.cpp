// The operators' entry dialog offscreen: blank fields, the password sent as
// typed, a non-developer signed out again, a developer let through, the
// question before another organisation is signed out, and the organisation
// section brought forward rather than opened a second time.
#include <QLineEdit>

#include "console_fixture.h"
#include "screens/console/dev_entry_dialog.h"
#include "services/backend/pro_gate_service.h"
#include "support/scoped_routes.h"
#include "ui/org_section.h"

namespace lumora_test_gui_console_console_entry_test {

namespace {

class ConsoleEntry : public ConsoleHubFixture {
protected:
    void SetUp() override
    {
        ConsoleHubFixture::SetUp();
        for (const QString& route :
             {PageRoutes::organisation, PageRoutes::dashboard, PageRoutes::developer, PageRoutes::passwordRecovery})
            routes.add(route, [route](const QVariant&) -> QWidget* {
                auto* page = new QLabel(route);
                page->setObjectName(route == PageRoutes::organisation ? QStringLiteral("organisationStandIn")
                                                                      : route + QStringLiteral("StandIn"));
                return page;
            });
        // The switch is off on this device: the entry is the operators' only way in.
        ProGateService::setLocal(false);
    }
    void TearDown() override
    {
        routes.restore();
        ConsoleHubFixture::TearDown();
    }
    ScopedRoutes routes;

    // The backend's sign-in: the developer's code is let through, another
    // code is an ordinary owner; every attempt is recorded.
    void scriptSignIn()
    {
        server.setHandler([this](const Request& r) -> std::optional<Reply> {
            if (!r.path.endsWith(QStringLiteral("/account_auth")))
                return std::nullopt;
            const ordered_json body = r.json();
            if (body.contains("action"))
                return Reply::json({{"success", true}}); // slot and device calls
            signIns.push_back(body);
            const std::string code = body.value("identifier", "");
            if (body.value("password", "") != " pw ")
                return Reply::json({{"success", false}, {"step", "error"}, {"message", "wrong_password"}});
            if (code == "OPS00002")
                return Reply::json({{"step", "error"}, {"message", "not_an_operator_device"}});
            return Reply::json({{"success", true},
                                {"step", "admin_login"},
                                {"org_code", code},
                                {"org_name", code == "OPS00001" ? "Ops" : "Acme"},
                                {"role", "admin"},
                                {"org_id", "1"},
                                {"session_token", "token-" + code},
                                {"is_developer", code == "OPS00001"}});
        });
    }
    QWidget* openDialog()
    {
        showDevEntryDialog(nav);
        return overlay(QStringLiteral("devEntryDialog"));
    }
    void submit(QWidget* dialog, const QString& code, const QString& password)
    {
        type(dialog, "devEntryCode", code);
        type(dialog, "devEntryPassword", password);
        named<QPushButton>(dialog, QStringLiteral("devEntryEnter"))->click();
    }
    static QString errorOf(QWidget* dialog)
    {
        auto* l = named<QLabel>(dialog, QStringLiteral("devEntryError"));
        return l && !l->isHidden() ? l->text() : QString();
    }
    std::vector<ordered_json> signIns;
};

TEST_F(ConsoleEntry, BlankFieldsDoNothing)
{
    scriptSignIn();
    QWidget* dialog = openDialog();
    ASSERT_TRUE(dialog);
    for (const auto& [code, password] :
         {std::pair{QStringLiteral("   "), QStringLiteral("pw")}, std::pair{QStringLiteral("OPS00001"), QString()}}) {
        submit(dialog, code, password);
        EXPECT_TRUE(named<QPushButton>(dialog, QStringLiteral("devEntryEnter"))->isEnabled());
        EXPECT_EQ(errorOf(dialog), QString());
    }
    // A later sign-in is the first request the server sees.
    submit(dialog, QStringLiteral("OPS00001"), QStringLiteral(" pw "));
    LUMORA_WAIT_EQ(int(signIns.size()), 1);
}

TEST_F(ConsoleEntry, OrdinaryOwnerIsSignedOutAgainDeveloperGoesIn)
{
    scriptSignIn();
    QWidget* dialog = openDialog();
    ASSERT_TRUE(dialog);
    submit(dialog, QStringLiteral(" ACME0001 "), QStringLiteral(" pw "));
    LUMORA_WAIT_EQ(errorOf(dialog), loc("devEntryFailed"));
    ASSERT_EQ(signIns.size(), 1u);
    EXPECT_EQ(signIns[0].value("identifier", ""), "ACME0001");
    EXPECT_EQ(signIns[0].value("password", ""), " pw "); // sent as typed
    EXPECT_NE(session->step(), AccountAuthStep::loggedIn);
    EXPECT_TRUE(host->isShown(dialog));
    EXPECT_EQ(named<UnifiedQRTextField>(dialog, QStringLiteral("devEntryPassword"))->text(), QStringLiteral(" pw "));

    submit(dialog, QStringLiteral("OPS00001"), QStringLiteral("wrong"));
    LUMORA_WAIT_EQ(int(signIns.size()), 2);
    LUMORA_WAIT_EQ(errorOf(dialog), loc("devEntryFailed"));

    submit(dialog, QStringLiteral("OPS00001"), QStringLiteral(" pw "));
    LUMORA_WAIT_UNTIL(overlaysNamed(QStringLiteral("devEntryDialog")).isEmpty());
    EXPECT_EQ(session->step(), AccountAuthStep::loggedIn);
    EXPECT_TRUE(session->isDeveloper());
    LUMORA_WAIT_EQ(nav->top()->objectName(), QStringLiteral("organisationStandIn"));
}

// The right password of the operators' organisation on a device that is not
// one of its members: the dialog says so, and who adds the device.
TEST_F(ConsoleEntry, ADeviceThatIsNoOperatorIsToldWhoAddsIt)
{
    scriptSignIn();
    QWidget* dialog = openDialog();
    ASSERT_TRUE(dialog);
    submit(dialog, QStringLiteral("OPS00002"), QStringLiteral(" pw "));
    LUMORA_WAIT_EQ(errorOf(dialog), loc("notAnOperatorDevice"));
    EXPECT_NE(session->step(), AccountAuthStep::loggedIn);
    EXPECT_TRUE(host->isShown(dialog));
    // A wrong password still reads as one.
    submit(dialog, QStringLiteral("OPS00002"), QStringLiteral("wrong"));
    LUMORA_WAIT_EQ(errorOf(dialog), loc("devEntryFailed"));
}

TEST_F(ConsoleEntry, AnotherSessionIsSignedOutOnlyWhenConfirmed)
{
    scriptSignIn();
    ProGateService::setLocal(true);
    waitForTask(session->loginAsAdmin(QStringLiteral("ACME0001"), QStringLiteral(" pw ")));
    ASSERT_EQ(session->step(), AccountAuthStep::loggedIn);
    signIns.clear();

    QWidget* dialog = openDialog();
    ASSERT_TRUE(dialog);
    submit(dialog, QStringLiteral("OPS00001"), QStringLiteral(" pw "));
    QWidget* ask = overlay(QStringLiteral("confirmDialog"));
    ASSERT_TRUE(ask);
    EXPECT_EQ(named<QLabel>(ask, QStringLiteral("title"))->text(), loc("devEntrySignOutTitle"));
    named<QPushButton>(ask, QStringLiteral("cancelButton"))->click();
    LUMORA_WAIT_UNTIL(overlaysNamed(QStringLiteral("confirmDialog")).isEmpty());
    EXPECT_EQ(session->step(), AccountAuthStep::loggedIn);
    EXPECT_EQ(session->orgCode(), QStringLiteral("ACME0001"));
    EXPECT_TRUE(host->isShown(dialog));
    EXPECT_TRUE(signIns.empty()); // nothing sent before the answer

    named<QPushButton>(dialog, QStringLiteral("devEntryEnter"))->click();
    ask = overlay(QStringLiteral("confirmDialog"));
    ASSERT_TRUE(ask);
    named<QPushButton>(ask, QStringLiteral("confirmButton"))->click();
    LUMORA_WAIT_UNTIL(overlaysNamed(QStringLiteral("devEntryDialog")).isEmpty());
    ASSERT_EQ(signIns.size(), 1u);
    EXPECT_EQ(session->orgCode(), QStringLiteral("OPS00001"));
    EXPECT_TRUE(session->isDeveloper());
}

TEST_F(ConsoleEntry, AnOperatorAlreadySignedInGoesStraightIn)
{
    scriptSignIn();
    ProGateService::setLocal(true);
    waitForTask(session->loginAsAdmin(QStringLiteral("OPS00001"), QStringLiteral(" pw ")));
    ASSERT_TRUE(session->isDeveloper());
    signIns.clear();
    waitForTask(showDevEntryDialog(nav));
    EXPECT_TRUE(overlaysNamed(QStringLiteral("devEntryDialog")).isEmpty());
    EXPECT_EQ(nav->top()->objectName(), QStringLiteral("organisationStandIn"));
    EXPECT_TRUE(signIns.empty());
}

// The routes of the pages on the stack, bottom to top, the home page left out.
QStringList stackRoutes(Navigator* nav)
{
    QStringList out;
    for (int i = 1; i < nav->count(); ++i)
        out << Navigator::routeOf(nav->widget(i));
    return out;
}

TEST_F(ConsoleEntry, TheOpenSectionComesForwardInsteadOfASecondOne)
{
    scriptSignIn();
    ProGateService::setLocal(true);
    waitForTask(session->loginAsAdmin(QStringLiteral("OPS00001"), QStringLiteral(" pw ")));
    ASSERT_TRUE(session->isDeveloper());
    nav->pushRoute(PageRoutes::dashboard);
    nav->pushRoute(PageRoutes::developer);
    nav->pushAndForget(new QLabel(QStringLiteral("a page above the console")));
    signIns.clear();

    // The console is the section's front: the page above it closes, nothing is pushed.
    waitForTask(showDevEntryDialog(nav));
    EXPECT_TRUE(overlaysNamed(QStringLiteral("devEntryDialog")).isEmpty());
    EXPECT_EQ(stackRoutes(nav), (QStringList{PageRoutes::dashboard, PageRoutes::developer}));
    EXPECT_TRUE(signIns.empty());

    // A notification's link to the requests brings the same console forward too.
    nav->pushAndForget(new QLabel(QStringLiteral("notifications")));
    nav->showRoute(PageRoutes::developer, QVariantMap{{QStringLiteral("tab"), 1}});
    EXPECT_EQ(stackRoutes(nav), (QStringList{PageRoutes::dashboard, PageRoutes::developer}));

    // Without the console the dashboard is the front.
    nav->pop();
    nav->pushAndForget(new QLabel(QStringLiteral("wallet")));
    waitForTask(showDevEntryDialog(nav));
    EXPECT_EQ(stackRoutes(nav), QStringList{PageRoutes::dashboard});

    // Opened again while signed in, the section brings the dashboard forward
    // and stacks no sign-in page over it.
    nav->pushAndForget(new QLabel(QStringLiteral("wallet")));
    OrgSection::open(nav);
    EXPECT_EQ(stackRoutes(nav), QStringList{PageRoutes::dashboard});
    nav->popToRoot();
    OrgSection::open(nav);
    EXPECT_EQ(stackRoutes(nav), QStringList{PageRoutes::organisation});

    // A password-reset link while signed in puts its recovery page on top of the
    // open page, once: a second link brings the same page back. Signed out,
    // the link opens the sign-in.
    nav->popToRoot();
    nav->pushRoute(PageRoutes::dashboard);
    nav->pushAndForget(new QLabel(QStringLiteral("wallet")));
    OrgSection::openPasswordReset(nav);
    EXPECT_EQ(stackRoutes(nav), (QStringList{PageRoutes::dashboard, QString(), PageRoutes::passwordRecovery}));
    nav->pushAndForget(new QLabel(QStringLiteral("settings")));
    OrgSection::openPasswordReset(nav);
    EXPECT_EQ(stackRoutes(nav), (QStringList{PageRoutes::dashboard, QString(), PageRoutes::passwordRecovery}));
    nav->popToRoot();
    OrgSection::openPasswordReset(nav);
    EXPECT_EQ(stackRoutes(nav), QStringList{PageRoutes::passwordRecovery}) << "signed in, the section closed";
    nav->popToRoot();
    session->logout();
    ASSERT_NE(session->step(), AccountAuthStep::loggedIn);
    OrgSection::openPasswordReset(nav);
    EXPECT_EQ(stackRoutes(nav), QStringList{PageRoutes::organisation});
}

TEST_F(ConsoleEntry, AReplacedOrganisationsPagesCloseBeforeTheOperatorsOpen)
{
    scriptSignIn();
    ProGateService::setLocal(true);
    waitForTask(session->loginAsAdmin(QStringLiteral("ACME0001"), QStringLiteral(" pw ")));
    ASSERT_EQ(session->step(), AccountAuthStep::loggedIn);
    nav->pushRoute(PageRoutes::dashboard); // Acme's
    QWidget* dialog = openDialog();
    ASSERT_TRUE(dialog);
    submit(dialog, QStringLiteral("OPS00001"), QStringLiteral(" pw "));
    QWidget* ask = overlay(QStringLiteral("confirmDialog"));
    ASSERT_TRUE(ask);
    named<QPushButton>(ask, QStringLiteral("confirmButton"))->click();
    LUMORA_WAIT_UNTIL(overlaysNamed(QStringLiteral("devEntryDialog")).isEmpty());
    EXPECT_TRUE(session->isDeveloper());
    EXPECT_EQ(stackRoutes(nav), QStringList{PageRoutes::organisation});
}

TEST_F(ConsoleEntry, EscapeClosesTheDialogButNotWhileBusy)
{
    scriptSignIn();
    server.setHandler([this](const Request& r) -> std::optional<Reply> {
        if (!r.path.endsWith(QStringLiteral("/account_auth")))
            return std::nullopt;
        if (r.json().contains("action"))
            return Reply::json({{"success", true}});
        signIns.push_back(r.json());
        return Reply::json({{"success", false}, {"step", "error"}, {"message", "wrong_password"}}).held("auth");
    });
    QWidget* dialog = openDialog();
    ASSERT_TRUE(dialog);
    submit(dialog, QStringLiteral("OPS00001"), QStringLiteral("x"));
    LUMORA_WAIT_EQ(int(signIns.size()), 1);
    EXPECT_FALSE(named<QPushButton>(dialog, QStringLiteral("devEntryCancel"))->isEnabled());
    EXPECT_TRUE(named(dialog, QStringLiteral("devEntryBusy"))->isVisible());
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_TRUE(host->isShown(dialog));
    server.release(QStringLiteral("auth"));
    LUMORA_WAIT_EQ(errorOf(dialog), loc("devEntryFailed"));
    QTest::keyClick(dialog, Qt::Key_Escape);
    LUMORA_WAIT_UNTIL(overlaysNamed(QStringLiteral("devEntryDialog")).isEmpty());
}

} // namespace

} // namespace lumora_test_gui_console_console_entry_test
