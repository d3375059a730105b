/*
 * Drives the WiFi QR input screen and checks the payload it builds in the WIFI:T:…;S:…;P:…;H:…;;
 * form. Confirm first requires a non-blank network name, then a password unless the security word
 * is nopass, and only then hands the payload to the owner. The tests also check the length caps on
 * name and password in both modes and the password field's clear and show buttons. They cover how
 * prefilled security and hidden values are read, and that clear all empties only the text fields.
 */
#include <QComboBox>

#include "screens/create/types/wifi_input_screen.h"
#include "support/input_screen_test.h"

namespace lumora_test_gui_inputs_wifi_screen_test {

namespace {

using WifiScreenTest = InputScreenTest;

TEST_F(WifiScreenTest, ValidatesNameThenPasswordUnlessOpen)
{
    auto* s = open<WifiQRInputScreen>("wifi");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->titleLabel()->text(), QStringLiteral("WiFi QR"));
    // With no input the payload already carries WPA and H:false, and confirm refuses with the name
    // toast.
    EXPECT_EQ(s->payload(), QStringLiteral("WIFI:T:WPA;S:;P:;H:false;;"));
    EXPECT_EQ(confirmAndToast(s), tr("wifiEnterNetworkName"));

    QTest::keyClicks(s->passwordEdit(), QStringLiteral("secret"));
    EXPECT_EQ(s->payload(), QStringLiteral("WIFI:T:WPA;S:WiFi;P:secret;H:false;;"));
    // A password alone does not satisfy the name check.
    EXPECT_EQ(confirmAndToast(s), tr("wifiEnterNetworkName"));
    // A name of spaces is still refused, so the name is judged after trimming.
    type(s->nameField(), QStringLiteral("   "));
    EXPECT_EQ(confirmAndToast(s), tr("wifiEnterNetworkName"));

    s->nameField()->setText(QStringLiteral("  Home  "));
    s->passwordEdit()->clear();
    // With a name but no password, both WPA and WEP ask for the password, and nothing has been
    // handed over yet.
    EXPECT_EQ(confirmAndToast(s), tr("wifiEnterPassword"));
    s->setSecurityWord(QStringLiteral("WEP"));
    EXPECT_EQ(confirmAndToast(s), tr("wifiEnterPassword"));
    EXPECT_EQ(handedCount, 0);

    // An open network needs no password, and a typed one is still written.
    s->securitySelector()->setCurrentIndex(2);
    // setCurrentIndex does not emit activated, which QComboBox sends only for a user's choice, so
    // the test emits it to reach the screen's handler; index 2 gives nopass.
    Q_EMIT s->securitySelector()->activated(2);
    EXPECT_EQ(s->securityWord(), QStringLiteral("nopass"));
    EXPECT_EQ(confirmAndToast(s), QString());
    // The name is handed over trimmed, "Home" without its spaces, and the empty password still
    // writes an empty P field.
    EXPECT_EQ(handed, QStringLiteral("WIFI:T:nopass;S:Home;P:;H:false;;"));
    QTest::keyClicks(s->passwordEdit(), QStringLiteral("pw;1"));
    QTest::mouseClick(s->hiddenSwitch(), Qt::LeftButton);
    EXPECT_TRUE(s->isHidden());
    EXPECT_EQ(confirmAndToast(s), QString());
    // The semicolon in the password is escaped with a backslash so it cannot end the field early,
    // and the hidden switch writes H:true.
    EXPECT_EQ(handed, QStringLiteral("WIFI:T:nopass;S:Home;P:pw\\;1;H:true;;"));
}

TEST_F(WifiScreenTest, CutsNameAndPasswordAtTheirLimits)
{
    // Regular and smart mode share the same caps: 32 characters for the name and 63 for the
    // password.
    for (bool smart : {false, true}) {
        auto* s = open<WifiQRInputScreen>("wifi", smart);
        s->nameField()->setText(QString(40, QLatin1Char('n')));
        // setText with 40 characters is cut to 32, and a further typed character is refused.
        EXPECT_EQ(s->nameField()->text().size(), 32);
        type(s->nameField(), QStringLiteral("x"));
        EXPECT_EQ(s->nameField()->text().size(), 32);
        QTest::keyClicks(s->passwordEdit(), QString(70, QLatin1Char('p')));
        // 70 typed characters stop at 63.
        EXPECT_EQ(s->passwordEdit()->text().size(), 63);
    }
}

TEST_F(WifiScreenTest, PasswordButtonsFollowTheText)
{
    auto* s = open<WifiQRInputScreen>("wifi");
    // isVisibleTo(s) asks about visibility relative to the screen, so the answer follows the
    // button's own state, whether or not the window is mapped.
    EXPECT_FALSE(s->passwordClearButton()->isVisibleTo(s));
    EXPECT_EQ(s->passwordEdit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(s->visibilityButton()->toolTip(), tr("showPassword"));
    // Typing shows the clear button, and clearing hides it again.
    QTest::keyClicks(s->passwordEdit(), QStringLiteral("abc"));
    EXPECT_TRUE(s->passwordClearButton()->isVisibleTo(s));
    // The eye button switches the echo mode between Password and Normal and swaps its tooltip to
    // match.
    QTest::mouseClick(s->visibilityButton(), Qt::LeftButton);
    EXPECT_EQ(s->passwordEdit()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(s->visibilityButton()->toolTip(), tr("hidePassword"));
    QTest::mouseClick(s->passwordClearButton(), Qt::LeftButton);
    EXPECT_EQ(s->passwordEdit()->text(), QString());
    EXPECT_FALSE(s->passwordClearButton()->isVisibleTo(s));
}

TEST_F(WifiScreenTest, PrefillChecksTheSecurityWordAndKeepsTheHiddenFlag)
{
    // An edited hidden network stays hidden; a security word outside the
    // selector's never reaches the payload.
    auto* s = open<WifiQRInputScreen>(
        "wifi", true, QVariantMap{{"ssid", "Lab"}, {"password", "pw"}, {"security", "WPA;H:false"}, {"hidden", true}});
    EXPECT_EQ(s->nameField()->text(), QStringLiteral("Lab"));
    EXPECT_EQ(s->passwordEdit()->text(), QStringLiteral("pw"));
    // "WPA;H:false" is read as WPA, the selector's first entry, so the text after the semicolon
    // cannot set the hidden flag. The prefilled hidden true applies, and the payload ends H:true.
    EXPECT_EQ(s->securityWord(), QStringLiteral("WPA"));
    EXPECT_EQ(s->securitySelector()->currentIndex(), 0);
    EXPECT_TRUE(s->isHidden());
    EXPECT_EQ(confirmAndToast(s), QString());
    EXPECT_EQ(handed, QStringLiteral("WIFI:T:WPA;S:Lab;P:pw;H:true;;"));

    auto* known =
        open<WifiQRInputScreen>("wifi", true, QVariantMap{{"ssid", "Lab"}, {"security", "wep"}, {"hidden", "true"}});
    // Security is matched regardless of case, so "wep" becomes WEP, and the string "true" counts
    // as hidden.
    EXPECT_EQ(known->securityWord(), QStringLiteral("WEP"));
    EXPECT_TRUE(known->isHidden());

    auto* missing = open<WifiQRInputScreen>("wifi", false, QVariantMap{{"security", QVariant()}});
    // A null security value falls back to WPA at index 0.
    EXPECT_EQ(missing->securityWord(), QStringLiteral("WPA"));
    EXPECT_EQ(missing->securitySelector()->currentIndex(), 0);
}

TEST_F(WifiScreenTest, ClearAllEmptiesTheTextOnly)
{
    auto* s = open<WifiQRInputScreen>("wifi");
    s->nameField()->setText(QStringLiteral("Lab"));
    QTest::keyClicks(s->passwordEdit(), QStringLiteral("pw"));
    s->setSecurityWord(QStringLiteral("WEP"));
    s->setHiddenNetwork(true);
    // Security, hidden and password-shown are set away from their defaults before clear all, so
    // the checks after it show they survive.
    s->togglePasswordShown();
    QTest::mouseClick(s->clearAllButton(), Qt::LeftButton);
    EXPECT_EQ(s->nameField()->text(), QString());
    EXPECT_EQ(s->passwordEdit()->text(), QString());
    EXPECT_EQ(s->securityWord(), QStringLiteral("WEP"));
    EXPECT_TRUE(s->isHidden());
    EXPECT_TRUE(s->isPasswordShown());
    // The payload keeps WEP and H:true with an empty name and password.
    EXPECT_EQ(s->payload(), QStringLiteral("WIFI:T:WEP;S:;P:;H:true;;"));
}

} // namespace

} // namespace lumora_test_gui_inputs_wifi_screen_test
