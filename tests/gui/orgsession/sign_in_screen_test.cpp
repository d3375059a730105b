// The sign-in screen offscreen against a scripted backend: the owner's
// dialog and its error mapping, the device sign-in, the account choice,
// registration, mode switches, a reset code and the way to the dashboard.
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "ui/code_text.h"
#include "core/app_localizations.h"
#include "org_screen_test.h"
#include "screens/org/forgot_password_form.h"
#include "screens/org/smart_account_dashboard_screen.h"
#include "screens/org/smart_account_screen.h"
#include "support/event_wait.h"
#include "support/qt_printers.h"
#include "support/wait_for_task.h"
#include "support/wait_until.h"
#include "ui/org_section.h"
#include "ui/page_routes.h"
#include "widgets/common/smart_text_field.h"

namespace lumora_test_gui_orgsession_sign_in_screen_test {

namespace {

using Reply = TestHttpServer::Reply;
// Only requests to this path are answered from `answer` and recorded in `sent`; the handler
// returns no reply of its own for any other path.
const QString kAuthPath = QStringLiteral("/functions/v1/account_auth");

// Builds one entry of a multi_account answer. Every entry shares code "ORG-1" and org_id "5". A
// null name leaves the "name" key out, which is how the tests get a row with an empty name and a
// "?" initial.
ordered_json entry(const char* name, const char* role)
{
    ordered_json e{{"code", "ORG-1"}, {"role", role}, {"org_id", "5"}};
    if (name)
        e["name"] = name;
    return e;
}

// Runs the sign-in screen against a handler. Each test sets `answer` before it submits, then reads
// the request bodies from `sent` to see what the screen actually sent.
class SignInScreenTest : public OrgSignInTest {
protected:
    void SetUp() override
    {
        OrgSignInTest::SetUp();
        // Slot claims and releases are checked first and always get "ok", so they never reach
        // `sent`. That keeps `sent` limited to sign-in and registration bodies. A body that is not
        // an object is read as having no action.
        server.setHandler([this](const TestHttpServer::Request& r) -> std::optional<Reply> {
            const ordered_json body = r.json();
            const std::string action = body.is_object() ? body.value("action", "") : "";
            if (action == "claim_slot" || action == "release_slot")
                return Reply::json({{"status", "ok"}});
            // While `answer` is empty, auth requests are neither answered nor recorded. An empty
            // `sent` therefore means nothing was sent only when `answer` was set beforehand.
            if (r.path == kAuthPath && answer) {
                sent << body;
                return *answer;
            }
            return std::nullopt;
        });
    }

    // Clicks the owner button on the form now shown and returns whatever dialog the screen
    // reports. This is null if the click opened nothing.
    QWidget* ownerDialog(SmartAccountScreen* screen)
    {
        QTest::mouseClick(child(screen->currentForm(), "adminLoginButton"), Qt::LeftButton);
        return screen->adminDialog();
    }
    // Fills both fields exactly as given, with no trimming, so any trimming the tests observe in
    // `sent` must come from the screen.
    void submitOwner(QWidget* dialog, const QString& code, const QString& password)
    {
        child<SmartTextField>(dialog, "signInCodeField")->setText(code);
        child<SmartTextField>(dialog, "signInPasswordField")->setText(password);
        QTest::mouseClick(child(dialog, "submitButton"), Qt::LeftButton);
    }
    // Waits until the owner's dialog is usable again after a request.
    static bool settled(QWidget* dialog) { return child(dialog, "submitButton")->isEnabled(); }

    // The reply given to each auth request; empty means auth requests go unanswered.
    std::optional<Reply> answer;
    // Recorded auth request bodies, in the order they arrived.
    QList<ordered_json> sent;
};

// A code of three spaces counts as empty, so the required check runs on trimmed text. The second
// submit gives only a password, so only the code field keeps its error. `answer` is set, so any
// request that did go out would appear in `sent`.
TEST_F(SignInScreenTest, EmptyOwnerFieldsShowRequiredAndSendNothing)
{
    SmartAccountScreen* screen = open();
    ASSERT_TRUE(screen);
    QWidget* dialog = ownerDialog(screen);
    ASSERT_TRUE(dialog);
    answer = Reply::json({{"step", "wrong_password"}});

    submitOwner(dialog, QStringLiteral("   "), QString());
    EXPECT_EQ(child<SmartTextField>(dialog, "signInCodeField")->errorText(), loc("fieldRequired"));
    EXPECT_EQ(child<SmartTextField>(dialog, "signInPasswordField")->errorText(), loc("fieldRequired"));

    submitOwner(dialog, QString(), QStringLiteral("secret"));
    EXPECT_EQ(screen->signInCodeError(), loc("fieldRequired"));
    // Giving a password clears that field's earlier required error.
    EXPECT_FALSE(screen->signInPasswordError());
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_EQ(session->step(), AccountAuthStep::idle);
}

// One owner sign-in failure. `codeError`, `passwordError` and `toast` are localisation keys, and
// null means no error text or no toast is expected. `name` gives both the test's name and its
// printed form.
struct OwnerErrorCase {
    const char* name;
    Reply reply;
    const char* codeError; // key, or null
    const char* passwordError;
    const char* toast;
};

// Lets gtest print a case by its name instead of dumping the struct's bytes.
void PrintTo(const OwnerErrorCase& c, std::ostream* os) { *os << c.name; }

class OwnerSignInError : public SignInScreenTest, public ::testing::WithParamInterface<OwnerErrorCase> { };

// The code and password are submitted with spaces around them. `sent[0]` shows them trimmed to
// "ACME01" and "pw". `settled` waits for the submit button to be enabled again, and the dialog
// must still be shown afterwards.
TEST_P(OwnerSignInError, EndsAsAFieldErrorOrAToastAndTheDialogStaysUsable)
{
    const OwnerErrorCase& c = GetParam();
    SmartAccountScreen* screen = open();
    ASSERT_TRUE(screen);
    QWidget* dialog = ownerDialog(screen);
    answer = c.reply;
    submitOwner(dialog, QStringLiteral(" ACME01 "), QStringLiteral(" pw "));
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(dialog); }, kEventWaitMs));

    ASSERT_FALSE(sent.isEmpty());
    EXPECT_EQ(sent[0].value("identifier", ""), "ACME01");
    EXPECT_EQ(sent[0].value("password", ""), "pw");
    // Turns a null key into nullopt, so it can be compared with the field's optional error text.
    const auto keyText = [](const char* key) { return key ? std::optional<QString>(loc(key)) : std::nullopt; };
    EXPECT_EQ(child<SmartTextField>(dialog, "signInCodeField")->errorText(), keyText(c.codeError));
    EXPECT_EQ(child<SmartTextField>(dialog, "signInPasswordField")->errorText(), keyText(c.passwordError));
    // When a case expects no toast, the current toast message must be an empty QString.
    EXPECT_EQ(CustomSnackBar::currentToastMessage(), c.toast ? loc(c.toast) : QString());
    EXPECT_TRUE(host->isShown(dialog));
}

// Three answers with no message (wrong_password, need_password and a bare error) all land on the
// password field. account_not_found lands on the code field. The other messages become toasts. A
// 502 HTML page cannot be read as JSON and becomes networkError.
INSTANTIATE_TEST_SUITE_P(
    Answers, OwnerSignInError,
    ::testing::Values(
        OwnerErrorCase{"WrongPassword", Reply::json({{"step", "wrong_password"}}), nullptr, "wrongCodeOrPassword",
                       nullptr},
        OwnerErrorCase{"NeedPassword", Reply::json({{"step", "need_password"}}), nullptr, "wrongCodeOrPassword",
                       nullptr},
        OwnerErrorCase{"NoCode", Reply::json({{"step", "error"}}), nullptr, "wrongCodeOrPassword", nullptr},
        OwnerErrorCase{"AccountNotFound", Reply::json({{"step", "error"}, {"message", "account_not_found"}}),
                       "orgNotFound", nullptr, nullptr},
        OwnerErrorCase{"RateLimited", Reply::json({{"step", "error"}, {"message", "rate_limited"}}), nullptr, nullptr,
                       "tooManyAttempts"},
        OwnerErrorCase{"ProClosed", Reply::json({{"step", "error"}, {"message", "pro_closed"}}), nullptr, nullptr,
                       "proComingSoon"},
        // The right password on a device that is none of the operators' organisation's members.
        OwnerErrorCase{"NotAnOperatorDevice", Reply::json({{"step", "error"}, {"message", "not_an_operator_device"}}),
                       nullptr, nullptr, "notAnOperatorDevice"},
        OwnerErrorCase{"NoInternet", Reply::json({{"step", "error"}, {"message", "no_internet"}}), nullptr, nullptr,
                       "noInternetConnection"},
        // A reply that cannot be read is a failed request, not a wrong password.
        OwnerErrorCase{"UnreadableReply", Reply::text("<html>gateway</html>", "text/html", 502), nullptr, nullptr,
                       "networkError"}),
    [](const ::testing::TestParamInfo<OwnerErrorCase>& info) { return std::string(info.param.name); });

// A multi_account answer replaces the owner dialog with the account choice. A QPointer is used so
// the check still holds if the owner dialog was deleted rather than hidden.
TEST_F(SignInScreenTest, MultiAccountAnswerSwapsTheOwnerDialogForTheChoice)
{
    SmartAccountScreen* screen = open();
    ASSERT_TRUE(screen);
    QWidget* dialog = ownerDialog(screen);
    answer = Reply::json(
        {{"step", "multi_account"}, {"accounts", ordered_json::array({entry("acme", "admin"), entry(nullptr, "read")})}});
    QPointer<QWidget> owner(dialog);
    submitOwner(dialog, QStringLiteral("ACME01"), QStringLiteral("pw"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->accountDialog() != nullptr; }, kEventWaitMs));
    EXPECT_TRUE(!owner || !host->isShown(owner));

    QWidget* choice = screen->accountDialog();
    const QList<QPushButton*> rows = choice->findChildren<QPushButton*>(QStringLiteral("accountRow"));
    ASSERT_EQ(rows.size(), 2);
    // The row initial is read from its accessible name. "acme" gives "A", so the first letter is
    // uppercased, and an entry with no name gives "?".
    const auto letter = [](QWidget* row) { return child<QWidget>(row, "accountInitial")->accessibleName(); };
    EXPECT_EQ(letter(rows[0]), QStringLiteral("A"));
    EXPECT_EQ(letter(rows[1]), QStringLiteral("?"));
    EXPECT_EQ(child<QLabel>(rows[0], "accountName")->text(), QStringLiteral("acme"));
    // The badge follows the role: "admin" shows the manager text and "read" shows the member text.
    EXPECT_EQ(child<QLabel>(rows[0], "accountBadge")->text(), loc("multiAccountManager"));
    EXPECT_EQ(child<QLabel>(rows[1], "accountName")->text(), QString());
    EXPECT_EQ(child<QLabel>(rows[1], "accountBadge")->text(), loc("multiAccountMember"));
    // A tap outside does not close the choice; cancel leaves the session idle.
    EXPECT_FALSE(host->isDismissible(choice));
    QTest::mouseClick(child(choice, "cancelButton"), Qt::LeftButton);
    // Cancel returns the session to idle with no error at once. Only the dialog's removal from the
    // screen is waited for.
    EXPECT_EQ(session->step(), AccountAuthStep::idle);
    EXPECT_FALSE(session->error());
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->accountDialog() == nullptr; }, kEventWaitMs));
}

// The top-left pixel of each name label's snapshot is taken as the background. The columns are
// then scanned left to right for the first pixel that differs. For a 200-pixel-wide label, text
// must be found (leftmost < 200) and must start past column 100.
TEST_F(SignInScreenTest, LatinAccountNamesFollowARightToLeftLayout)
{
    window->setLayoutDirection(Qt::RightToLeft);
    SmartAccountScreen* screen = open();
    ASSERT_TRUE(screen);
    QWidget* dialog = ownerDialog(screen);
    answer = Reply::json(
        {{"step", "multi_account"}, {"accounts", ordered_json::array({entry("acme", "admin"), entry("bo", "read")})}});
    submitOwner(dialog, QStringLiteral("ACME01"), QStringLiteral("pw"));
    LUMORA_WAIT_UNTIL(screen->accountDialog() != nullptr && screen->accountDialog()->isVisible());
    const QList<QPushButton*> rows = screen->accountDialog()->findChildren<QPushButton*>(QStringLiteral("accountRow"));
    ASSERT_EQ(rows.size(), 2);
    for (QPushButton* row : rows) {
        auto* name = child<QLabel>(row, "accountName");
        // The painted text starts in the right half of its label, by the avatar.
        const QImage shot = name->grab().toImage();
        const QColor blank = shot.pixelColor(0, 0);
        int leftmost = shot.width();
        // The outer loop stops as soon as `leftmost` is set; the inner break leaves the current
        // column.
        for (int x = 0; x < shot.width() && leftmost == shot.width(); ++x)
            for (int y = 0; y < shot.height(); ++y)
                if (shot.pixelColor(x, y) != blank) {
                    leftmost = x;
                    break;
                }
        EXPECT_LT(leftmost, shot.width()) << name->text().toStdString();
        EXPECT_GT(leftmost * 2, shot.width()) << name->text().toStdString();
    }
}

// Device sign-in with two accounts. Clicking the second row ("Beta", read) sets the session's
// organisation name before any waiting. The dashboard then becomes the top page, with a navigator
// depth of 2 and the dashboard route.
TEST_F(SignInScreenTest, PickingAnAccountLeadsToTheDashboard)
{
    SmartAccountScreen* screen = open();
    ASSERT_TRUE(screen);
    answer = Reply::json({{"step", "multi_account"},
                          {"accounts", ordered_json::array({entry("Acme", "admin"), entry("Beta", "read")})}});
    QTest::mouseClick(child(screen->currentForm(), "deviceLoginButton"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->accountDialog() != nullptr; }, kEventWaitMs));
    QTest::mouseClick(screen->accountDialog()->findChildren<QPushButton*>(QStringLiteral("accountRow")).at(1),
                      Qt::LeftButton);
    EXPECT_EQ(session->orgName(), QStringLiteral("Beta"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<SmartAccountDashboardScreen*>(nav->top()) != nullptr; }, kEventWaitMs));
    EXPECT_EQ(nav->depth(), 2);
    EXPECT_EQ(Navigator::routeOf(nav->top()), PageRoutes::dashboard);
}

// A reset code that arrives while the choice is open switches the screen to recovery at the OTP
// step. The code is trimmed to "482913" and taken from the deep link service.
TEST_F(SignInScreenTest, ResetCodeWhileTheChoiceShowsOpensRecoveryWithoutASecondChoice)
{
    SmartAccountScreen* screen = open();
    ASSERT_TRUE(screen);
    answer = Reply::json({{"step", "multi_account"}, {"accounts", ordered_json::array({entry("Acme", "read")})}});
    QTest::mouseClick(child(screen->currentForm(), "deviceLoginButton"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->accountDialog() != nullptr; }, kEventWaitMs));

    DeepLinkService::publishResetCode(QStringLiteral(" 482913 "));
    EXPECT_EQ(screen->mode(), AuthMode::forgotPassword);
    EXPECT_EQ(screen->recoveryStep(), QStringLiteral("otp"));
    EXPECT_EQ(screen->verificationCode(), QStringLiteral("482913"));
    EXPECT_FALSE(DeepLinkService::resetCode().value().has_value());
    // The redraw's step look comes after the frame; it must not open a second choice.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(overlaysNamed(QStringLiteral("accountChoiceDialog")).size(), 1);
}

// A no_accounts answer leaves the session idle and shows the hint as a toast instead of an error.
TEST_F(SignInScreenTest, DeviceWithoutAccountsStaysIdleWithAHint)
{
    SmartAccountScreen* screen = open();
    ASSERT_TRUE(screen);
    answer = Reply::json({{"step", "no_accounts"}});
    QTest::mouseClick(child(screen->currentForm(), "deviceLoginButton"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return (CustomSnackBar::currentToastMessage()) == (loc("deviceHasNoAccounts")); }, kEventWaitMs));
    EXPECT_EQ(session->step(), AccountAuthStep::idle);
}

// One registration failure. `message` is the server's error text. `nameError` and `toast` are
// localisation keys, or null when none is expected.
struct RegisterCase {
    const char* name;
    const char* message;
    const char* nameError;
    const char* toast;
};

void PrintTo(const RegisterCase& c, std::ostream* os) { *os << c.name; }

class RegisterError : public SignInScreenTest, public ::testing::WithParamInterface<RegisterCase> { };

// The registration password "  pass word  " is sent as "pass word": outer spaces go and the inner
// space stays. After the error step, one more event pass lets the screen apply the error. The name
// field must be editable again.
TEST_P(RegisterError, MapsTheSessionsErrorInOrder)
{
    const RegisterCase& c = GetParam();
    SmartAccountScreen* screen = open();
    ASSERT_TRUE(screen);
    QTest::mouseClick(child(screen->currentForm(), "createAccountButton"), Qt::LeftButton);
    ASSERT_EQ(screen->mode(), AuthMode::registerAccount);
    answer = Reply::json({{"step", "error"}, {"message", c.message}});
    screen->nameField()->setText(QStringLiteral("Acme"));
    screen->regPasswordField()->setText(QStringLiteral("  pass word  "));
    QTest::mouseClick(child(screen->currentForm(), "registerButton"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return (session->step()) == (AccountAuthStep::error); }, kEventWaitMs));
    QCoreApplication::processEvents();

    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].value("action", ""), "create_org");
    EXPECT_EQ(sent[0].value("password", ""), "pass word");
    EXPECT_EQ(screen->nameField()->errorText(), c.nameError ? std::optional<QString>(loc(c.nameError)) : std::nullopt);
    EXPECT_EQ(CustomSnackBar::currentToastMessage(), c.toast ? loc(c.toast) : QString());
    EXPECT_TRUE(screen->nameField()->lineEdit()->isEnabled());
}

// "org_exists", "org_already_exists", a raw duplicate-key message and "unique_violation" all
// become the name field's already-exists error. A rate limit becomes a toast. Any other text falls
// back to networkError.
INSTANTIATE_TEST_SUITE_P(
    Messages, RegisterError,
    ::testing::Values(RegisterCase{"NoInternet", "no_internet", nullptr, "noInternetConnection"},
                      RegisterCase{"OrgExists", "org_exists", "orgAlreadyExists", nullptr},
                      RegisterCase{"AlreadyExists", "org_already_exists", "orgAlreadyExists", nullptr},
                      RegisterCase{"DuplicateKey", "ERROR: duplicate key value violates constraint",
                                   "orgAlreadyExists", nullptr},
                      RegisterCase{"UniqueViolation", "unique_violation", "orgAlreadyExists", nullptr},
                      RegisterCase{"RateLimited", "rate_limited", nullptr, "tooManyAttempts"},
                      RegisterCase{"Other", "server_busy", nullptr, "networkError"}),
    [](const ::testing::TestParamInfo<RegisterCase>& info) { return std::string(info.param.name); });

// A name of spaces and an empty password each get the required error, and nothing is sent. Typing
// one character into the password clears both errors, not only the password's own.
TEST_F(SignInScreenTest, RegistrationNeedsBothFieldsAndTypingClearsTheErrors)
{
    SmartAccountScreen* screen = open();
    ASSERT_TRUE(screen);
    QTest::mouseClick(child(screen->currentForm(), "createAccountButton"), Qt::LeftButton);
    answer = Reply::json({{"step", "error"}, {"message", "x"}});
    screen->nameField()->setText(QStringLiteral("   "));
    QTest::mouseClick(child(screen->currentForm(), "registerButton"), Qt::LeftButton);
    EXPECT_EQ(screen->nameField()->errorText(), loc("fieldRequired"));
    EXPECT_EQ(screen->regPasswordField()->errorText(), loc("fieldRequired"));
    EXPECT_TRUE(sent.isEmpty());

    QTest::keyClicks(screen->regPasswordField()->lineEdit(), QStringLiteral("a"));
    EXPECT_FALSE(screen->nameField()->errorText());
    EXPECT_FALSE(screen->regPasswordField()->errorText());
}

// Cancelling the owner dialog keeps what was typed in it. A published reset code opens recovery.
// Switching from recovery to registration resets the recovery step to "email" and empties the
// code. Going back to sign-in reopens the dialog with the earlier code and password.
TEST_F(SignInScreenTest, ModeSwitchesKeepTheSignInFieldsAndEmptyTheRecoveryCodes)
{
    SmartAccountScreen* screen = open();
    ASSERT_TRUE(screen);
    QWidget* dialog = ownerDialog(screen);
    // The typed account code in the code face, the password in the text face.
    EXPECT_TRUE(CodeText::isApplied(child<SmartTextField>(dialog, "signInCodeField")->lineEdit()));
    EXPECT_FALSE(CodeText::isApplied(child<SmartTextField>(dialog, "signInPasswordField")->lineEdit()));
    child<SmartTextField>(dialog, "signInCodeField")->setText(QStringLiteral("ACME01"));
    child<SmartTextField>(dialog, "signInPasswordField")->setText(QStringLiteral("pw"));
    QTest::mouseClick(child(dialog, "cancelButton"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->adminDialog() == nullptr; }, kEventWaitMs));

    DeepLinkService::publishResetCode(QStringLiteral("111222"));
    ASSERT_EQ(screen->verificationCode(), QStringLiteral("111222"));
    QTest::mouseClick(child(screen->currentForm(), "recoveryCreateButton"), Qt::LeftButton);
    EXPECT_EQ(screen->mode(), AuthMode::registerAccount);
    EXPECT_EQ(screen->recoveryStep(), QStringLiteral("email"));
    EXPECT_TRUE(screen->verificationCode().isEmpty());
    // The old form fades out over the new one.
    EXPECT_NE(screen->findChild<QWidget*>(QStringLiteral("modeCrossFade")), nullptr);
    // The cross-fade overlay exists only while the switch animates; it is removed afterwards.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->findChild<QWidget*>(QStringLiteral("modeCrossFade")) == nullptr; }, kEventWaitMs));

    QTest::mouseClick(child(screen->currentForm(), "backToLoginButton"), Qt::LeftButton);
    dialog = ownerDialog(screen);
    EXPECT_EQ(child<SmartTextField>(dialog, "signInCodeField")->text(), QStringLiteral("ACME01"));
    EXPECT_EQ(child<SmartTextField>(dialog, "signInPasswordField")->text(), QStringLiteral("pw"));
}

// With a session already open, pushing the sign-in route takes the pending reset code right away.
// The dashboard then follows, with a navigator depth of 2.
TEST_F(SignInScreenTest, AnOpenSessionGoesStraightToTheDashboardAndTheCodeIsStillTaken)
{
    session->loginWithChosenAccount(entry("Acme", "read"));
    DeepLinkService::publishResetCode(QStringLiteral("999000"));
    nav->pushRoute(PageRoutes::organisation);
    EXPECT_FALSE(DeepLinkService::resetCode().value().has_value());
    ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<SmartAccountDashboardScreen*>(nav->top()) != nullptr; }, kEventWaitMs));
    EXPECT_EQ(nav->depth(), 2);
}

// A password reset finished over an open owner session: of another
// organisation, the session stays; of its own, whose sessions the server
// ended with it, the page says so at once, signs out and shows the sign-in.
TEST_F(SignInScreenTest, AResetOverTheOwnersOwnSessionEndsItWithANotice)
{
    // Both cases run in one fixture: first another organisation's reset, then the session's own.
    // The first pass logs out at its end, so the second starts from a fresh owner sign-in.
    for (const bool ownOrganisation : {false, true}) {
        SCOPED_TRACE(ownOrganisation);
        // The default owner answer carries code "ACME0001", the organisation both cases compare
        // against.
        answer = Reply::json(ownerSignInReply());
        waitForTask(session->loginAsAdmin(QStringLiteral("ACME0001"), QStringLiteral("pw")));
        ASSERT_TRUE(session->isOwnerSession());
        DeepLinkService::publishResetCode(QStringLiteral("482913"));
        // With a session open and a code published, the reset opens in recoveryOverSession and
        // starts at the OTP step.
        OrgSection::openPasswordReset(nav);
        auto* screen = qobject_cast<SmartAccountScreen*>(nav->top());
        ASSERT_TRUE(screen);
        ASSERT_EQ(screen->entry(), SmartAccountEntry::recoveryOverSession);
        ForgotPasswordForm* form = screen->recoveryForm();
        ASSERT_EQ(form->step(), ForgotPasswordForm::kStepOtp);

        // The same success answer serves both the verify request and the reset request.
        answer = Reply::json({{"success", true}});
        child<SmartTextField>(form, "recoveryAccountCode")
            ->setText(ownOrganisation ? QStringLiteral(" acme0001 ") : QStringLiteral("OTHER001"));
        QTest::mouseClick(child(form, "verifyButton"), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->step() == ForgotPasswordForm::kStepPassword; }, kEventWaitMs));
        child<SmartTextField>(form, "newPassword")->setText(QStringLiteral("new-pass-1"));
        child<SmartTextField>(form, "confirmPassword")->setText(QStringLiteral("new-pass-1"));
        // The recovery screen may be deleted when it leaves, so the wait accepts either its
        // deletion or another page on top.
        const QPointer<SmartAccountScreen> recovery(screen);
        QTest::mouseClick(child(form, "resetButton"), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !recovery || nav->top() != recovery; }, kEventWaitMs));
        if (!ownOrganisation) {
            EXPECT_EQ(session->step(), AccountAuthStep::loggedIn);
            EXPECT_EQ(CustomSnackBar::currentToastMessage(), loc("resetPasswordSuccess"));
            // Logging out here lets the next pass sign in again from scratch. `continue` skips the
            // checks that apply only to the session's own organisation.
            session->logout();
            continue;
        }
        // When the reset was for the session's own organisation, the session is back to idle, the
        // notice is shown as a toast, and the page on top is the plain sign-in screen.
        EXPECT_EQ(session->step(), AccountAuthStep::idle);
        EXPECT_EQ(CustomSnackBar::currentToastMessage(), loc("sessionEndedPasswordReset"));
        auto* signIn = qobject_cast<SmartAccountScreen*>(nav->top());
        ASSERT_TRUE(signIn);
        EXPECT_EQ(signIn->entry(), SmartAccountEntry::signIn);
    }
}

} // namespace

} // namespace lumora_test_gui_orgsession_sign_in_screen_test
