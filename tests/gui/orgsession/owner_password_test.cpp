// The pages that act for the organisation need the owner's session: a member
// session of role "admin" (a device code alone) asks for the password before
// the members page, and opens the code list without its administrator's
// controls; an operator's owner session of role "read" offers no creation.
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "core/app_localizations.h"
#include "gui/orgdashboard/dashboard_fixture.h"
#include "support/event_wait.h"
#include "widgets/common/smart_text_field.h"

namespace lumora_test_gui_orgsession_owner_password_test {

namespace {

class OwnerPassword : public DashboardFixture {
protected:
    QWidget* passwordDialog() const
    {
        const QList<QWidget*> shown = overlaysNamed(QStringLiteral("ownerPasswordDialog"));
        return shown.isEmpty() ? nullptr : shown.first();
    }
    SmartTextField* passwordField() const
    {
        return passwordDialog() ? passwordDialog()->findChild<SmartTextField*>(QStringLiteral("ownerPasswordField"))
                                : nullptr;
    }
    QPushButton* dialogButton(const char* name) const
    {
        return passwordDialog() ? passwordDialog()->findChild<QPushButton*>(QLatin1String(name)) : nullptr;
    }
    // The sign-ins the scripted backend was sent (requests without an action).
    int signInsSent() const
    {
        int n = 0;
        for (const TestHttpServer::Request& r : server.requests()) {
            const ordered_json body = r.json();
            n += body.is_object() && !body.contains("action") && body.contains("password");
        }
        return n;
    }
};

TEST_F(OwnerPassword, AReadOperatorsOwnerSessionOffersNoCreation)
{
    standInAllOrgPages();
    server.route(QStringLiteral("/functions/v1/account_auth"),
                 Reply::json(ownerSignInReply({{"is_developer", true}, {"role", "read"}}, "OPS00001")));
    waitForTask(session->loginAsAdmin(QStringLiteral("OPS00001"), QStringLiteral("pw")));
    ASSERT_TRUE(session->isAdminSession());
    SmartAccountDashboardScreen* dashboard = openDashboard();
    ASSERT_TRUE(dashboard);
    // Every operator sees the members page (read-only unless it is the administrator's).
    EXPECT_EQ(
        cardNames(dashboard),
        (QStringList{"scanCard", "orgCodesCard", "walletCard", "membersCard", "orgSettingsCard", "developerCard"}));
}

TEST_F(OwnerPassword, TheMembersPageOnADeviceCodeAsksForThePasswordFirst)
{
    standInAllOrgPages();
    signInMember("admin");
    SmartAccountDashboardScreen* dashboard = openDashboard();
    ASSERT_TRUE(dashboard);
    ASSERT_TRUE(cardNames(dashboard).contains(QStringLiteral("membersCard")));

    // The code list opens without the controls that act for the organisation.
    QTest::mouseClick(card(dashboard, "orgCodesCard"), Qt::LeftButton);
    LUMORA_WAIT_EQ(nav->top()->objectName(), PageRoutes::orgCodes);
    EXPECT_EQ(opened[PageRoutes::orgCodes].value(QStringLiteral("isAdmin")), QVariant(false));
    nav->pop();
    LUMORA_WAIT_EQ(nav->top(), static_cast<QWidget*>(dashboard));

    // Cancelled: no page, nothing sent, the member session as it was.
    QTest::mouseClick(card(dashboard, "membersCard"), Qt::LeftButton);
    LUMORA_WAIT_UNTIL(passwordField() != nullptr);
    EXPECT_EQ(nav->top(), static_cast<QWidget*>(dashboard));
    QTest::mouseClick(dialogButton("ownerPasswordCancel"), Qt::LeftButton);
    LUMORA_WAIT_UNTIL(passwordDialog() == nullptr);
    EXPECT_EQ(nav->top(), static_cast<QWidget*>(dashboard));
    EXPECT_EQ(signInsSent(), 0);

    // The field keeps the keys after each refusal, so the password can be
    // typed again at once.
    const auto fieldHasTheKeys = [&] {
        QWidget* focused = passwordField()->window()->focusWidget();
        return focused && (focused == passwordField() || passwordField()->isAncestorOf(focused));
    };

    // Nothing typed: the field says it is required, and nothing is sent.
    server.route(QStringLiteral("/functions/v1/account_auth"), Reply::json({{"step", "wrong_password"}}));
    QTest::mouseClick(card(dashboard, "membersCard"), Qt::LeftButton);
    LUMORA_WAIT_UNTIL(passwordField() != nullptr);
    QTest::mouseClick(dialogButton("ownerPasswordSubmit"), Qt::LeftButton);
    LUMORA_WAIT_UNTIL(passwordField()->errorText() == loc("fieldRequired"));
    EXPECT_TRUE(fieldHasTheKeys());
    EXPECT_EQ(signInsSent(), 0);

    // A wrong password: the field says so and the member session stays.
    passwordField()->setText(QStringLiteral("guess"));
    QTest::mouseClick(dialogButton("ownerPasswordSubmit"), Qt::LeftButton);
    LUMORA_WAIT_UNTIL(passwordField() && passwordField()->errorText() == loc("wrongCodeOrPassword"));
    EXPECT_TRUE(fieldHasTheKeys());
    EXPECT_EQ(signInsSent(), 1);
    EXPECT_EQ(session->step(), AccountAuthStep::loggedIn);
    EXPECT_FALSE(session->isAdminSession());
    EXPECT_EQ(nav->top(), static_cast<QWidget*>(dashboard));

    // The right one: the session is the owner's, and the members page opens.
    server.route(QStringLiteral("/functions/v1/account_auth"),
                 Reply::json(ownerSignInReply(ordered_json::object(), "ORG-77")));
    passwordField()->setText(QStringLiteral("pw"));
    QTest::mouseClick(dialogButton("ownerPasswordSubmit"), Qt::LeftButton);
    LUMORA_WAIT_EQ(nav->top()->objectName(), PageRoutes::orgMembers);
    EXPECT_EQ(passwordDialog(), nullptr);
    EXPECT_TRUE(session->isAdminSession());
    EXPECT_EQ(session->sessionToken(), std::optional<QString>(QStringLiteral("owner-token")));
    EXPECT_TRUE(session->actsForOrganisation());
}

} // namespace

} // namespace lumora_test_gui_orgsession_owner_password_test
