/*
 * Checks the input screens that the type registry builds for the business and social kinds, plus
 * the titles of the contact, event and location screens. The fixture's open makes a screen for a
 * kind id, optionally in smart mode and prefilled from a map. The tests then type or set text and
 * confirm, and they read what was handed on through handed and handedCount, or the refusal through
 * toast. Along the way they cover wallet coin handling, length limits, clearing and prefill, and
 * last they render chosen screens in three looks.
 */
#include <QComboBox>
#include <QDir>
#include <QLabel>

#include "screens/create/types/business_input_screen.h"
#include "screens/create/types/contact_input_screen.h"
#include "screens/create/types/event_input_screen.h"
#include "screens/create/types/input_card.h"
#include "screens/create/types/location_input_screen.h"
#include "screens/create/types/social_input_screen.h"
#include "support/input_screen_test.h"
#include "support/wait_until.h"

namespace lumora_test_gui_inputs_business_social_test {

namespace {

using KindsTest = InputScreenTest;

TEST_F(KindsTest, RegistryMakesTheSharedScreensForTheirKinds)
{
    int business = 0;
    int social = 0;
    for (const QRTypeInfo& type : QRTypes::getAvailableTypes()) {
        QRInputScreenArgs args;
        // The builder is given a do-nothing callback, since none of these screens is confirmed
        // here.
        args.onQRGenerated = [](const QString&, const QRTemplate&) {};
        // The unique_ptr owns each built screen, so it is deleted at the end of its pass through
        // the loop.
        std::unique_ptr<BaseQRInputScreen> screen(type.builder(args));
        ASSERT_TRUE(screen);
        // Business and social kinds share one screen class per group, and each screen reports the
        // id it was built for as its kind.
        if (type.group == QRTypeGroup::business) {
            auto* b = qobject_cast<BusinessQRInputScreen*>(screen.get());
            ASSERT_NE(b, nullptr) << type.id.toStdString();
            EXPECT_EQ(b->kind(), type.id);
            ++business;
        } else if (type.group == QRTypeGroup::social) {
            auto* s = qobject_cast<SocialQRInputScreen*>(screen.get());
            ASSERT_NE(s, nullptr) << type.id.toStdString();
            EXPECT_EQ(s->kind(), type.id);
            ++social;
        }
        // Screens of the own group set their own titles, which are checked against fixed texts
        // below.
        if (type.group != QRTypeGroup::own) {
            EXPECT_EQ(screen->titleLabel()->text(), type.title()) << type.id.toStdString();
        }
    }
    // own and titles are paired by index, so their orders must match.
    const QStringList own = {"contact", "event", "location"};
    const QStringList titles = {"Contact QR", "Event QR", "Location QR"};
    for (int i = 0; i < own.size(); ++i) {
        for (const QRTypeInfo& type : QRTypes::getAvailableTypes()) {
            if (type.id != own[i])
                continue;
            // These screens are built with default arguments, without a callback.
            std::unique_ptr<BaseQRInputScreen> screen(type.builder({}));
            EXPECT_EQ(screen->titleLabel()->text(), titles[i]);
        }
    }
    // Depends on registry order: the entry at index 6 must build the contact screen.
    EXPECT_TRUE(qobject_cast<ContactQRInputScreen*>(
        std::unique_ptr<BaseQRInputScreen>(QRTypes::getAvailableTypes().at(6).builder({})).get()));
    // These counts must change whenever a business or social kind is added to or removed from the
    // registry.
    EXPECT_EQ(business, 4);
    EXPECT_EQ(social, 26);
}

// A shop chat link is built from the number's digits: text without any is
// refused, instead of giving a link to no one.
TEST_F(KindsTest, ShopChatNumberWithoutDigitsIsRefused)
{
    auto* s = open<BusinessQRInputScreen>(QStringLiteral("whatsappShop"));
    ASSERT_NE(s, nullptr);
    s->valueField()->setText(QStringLiteral("call us"));
    // confirmAndToast gives the refusal text, or an empty string when the input is accepted and
    // handed on.
    EXPECT_EQ(confirmAndToast(s), tr("phoneInvalid"));
    EXPECT_EQ(handedCount, 0);
    s->valueField()->setText(QStringLiteral("+966 50 123"));
    EXPECT_EQ(confirmAndToast(s), QString());
    // Only the digits are kept: "+966 50 123" becomes 96650123 after the catalogue link prefix.
    EXPECT_EQ(handed, QStringLiteral("https://wa.me/c/96650123"));
}

TEST_F(KindsTest, WalletShowsSchemeAndAmountFieldsByCoin)
{
    auto* s = open<BusinessQRInputScreen>(QStringLiteral("wallet"));
    ASSERT_NE(s, nullptr);
    QComboBox* coins = s->coinPicker();
    ASSERT_NE(coins, nullptr);
    // 17 coins are offered, and the first, Bitcoin, is selected at the start.
    ASSERT_EQ(coins->count(), 17);
    EXPECT_EQ(coins->itemText(0), "Bitcoin (BTC)");
    EXPECT_EQ(coins->currentData().toString(), "bitcoin");
    // A listed coin needs no typed scheme, so only the amount field is shown.
    EXPECT_FALSE(s->schemeField()->isVisible());
    EXPECT_TRUE(s->extraField()->isVisible());
    EXPECT_EQ(s->extraField()->labelText(), tr("walletAmountLabel"));

    // An empty address is refused before anything is handed on.
    s->confirm();
    EXPECT_EQ(toast(), tr("fieldRequired"));
    type(s->valueField(), QStringLiteral("bc1q"));
    type(s->extraField(), QStringLiteral("0.5"));
    s->confirm();
    // The hand-over takes the form coin:address?amount=value.
    EXPECT_EQ(handed, "bitcoin:bc1q?amount=0.5");

    coins->setCurrentIndex(coins->findData(QStringLiteral("custom")));
    EXPECT_EQ(s->coin(), "custom");
    EXPECT_TRUE(s->schemeField()->isVisible());
    EXPECT_FALSE(s->extraField()->isVisible()); // no scheme typed yet
    // With no scheme typed, the address is handed on bare and the hidden amount is left out.
    EXPECT_EQ(s->formattedData(), "bc1q");
    type(s->schemeField(), QStringLiteral("My Coin"));
    EXPECT_TRUE(s->extraField()->isVisible());
    EXPECT_EQ(s->extraField()->text(), "0.5"); // the amount waited while hidden
    // The typed scheme "My Coin" becomes "mycoin", in lower case and without the space.
    EXPECT_EQ(s->formattedData(), "mycoin:bc1q?amount=0.5");

    // For "other" both the scheme and the amount are hidden, and the bare address is used.
    coins->setCurrentIndex(coins->findData(QStringLiteral("other")));
    EXPECT_FALSE(s->schemeField()->isVisible());
    EXPECT_FALSE(s->extraField()->isVisible());
    EXPECT_EQ(s->formattedData(), "bc1q");

    // Clear all empties every text field, hidden ones too, but leaves the coin choice as it was.
    QTest::mouseClick(s->clearAllButton(), Qt::LeftButton);
    EXPECT_TRUE(s->valueField()->text().isEmpty());
    EXPECT_TRUE(s->extraField()->text().isEmpty());
    EXPECT_TRUE(s->schemeField()->text().isEmpty());
    EXPECT_EQ(s->coin(), "other");
}

TEST_F(KindsTest, BusinessPrefillAndLimits)
{
    // Prefill keys are value, extra, coin and scheme; the amount is given as the number 2 and the
    // scheme as a null variant.
    auto* s = open<BusinessQRInputScreen>(QStringLiteral("wallet"), true,
                                          QVariantMap{{QStringLiteral("value"), QStringLiteral("addr")},
                                                      {QStringLiteral("extra"), 2},
                                                      {QStringLiteral("coin"), QStringLiteral("dogecoin")},
                                                      {QStringLiteral("scheme"), QVariant()}});
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->coin(), "dogecoin");
    EXPECT_EQ(s->coinPicker()->currentData().toString(), "dogecoin");
    // The number 2 comes out as "2" in the amount parameter.
    EXPECT_EQ(s->formattedData(), "dogecoin:addr?amount=2");
    // A null scheme leaves the scheme field empty.
    EXPECT_TRUE(s->schemeField()->text().isEmpty());

    auto* unknown = open<BusinessQRInputScreen>(QStringLiteral("wallet"), false,
                                                QVariantMap{{QStringLiteral("coin"), QStringLiteral("Dogecoin")}});
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(unknown->coin(), "bitcoin");

    for (bool smart : {false, true}) {
        auto* shop = open<BusinessQRInputScreen>(QStringLiteral("whatsappShop"), smart);
        ASSERT_NE(shop, nullptr);
        EXPECT_EQ(shop->coinPicker(), nullptr);
        EXPECT_TRUE(shop->extraField()->isVisible());
        EXPECT_EQ(shop->extraField()->labelText(), tr("waShopProductLabel"));
        // 600 characters go past both limits, so the field is cut to 500 in smart mode and to 300
        // otherwise.
        shop->valueField()->setText(QString(600, QLatin1Char('1')));
        shop->extraField()->setText(QString(40, QLatin1Char('2')));
        EXPECT_EQ(shop->valueField()->text().size(), smart ? 500 : 300);
        // The product field is capped at 24 characters in both modes.
        EXPECT_EQ(shop->extraField()->text().size(), 24);
    }
    // These two kinds show no extra field, and each shows its own description text.
    for (const char* kind : {"googleReview", "payment"}) {
        auto* b = open<BusinessQRInputScreen>(QString::fromLatin1(kind));
        ASSERT_NE(b, nullptr);
        EXPECT_FALSE(b->extraField()->isVisible()) << kind;
        EXPECT_EQ(b->descriptionBox()->textLabel()->text(),
                  tr(kind == std::string("payment") ? "qrTypePaymentDesc" : "qrTypeGoogleReviewDesc"));
    }
}

TEST_F(KindsTest, SocialScreensShowTheMessageForWhatsappOnlyAndClearBoth)
{
    auto* wa = open<SocialQRInputScreen>(QStringLiteral("whatsapp"), false,
                                         QVariantMap{{QStringLiteral("value"), QStringLiteral("+49 151")},
                                                     {QStringLiteral("message"), QStringLiteral("Hi there")}});
    ASSERT_NE(wa, nullptr);
    EXPECT_TRUE(wa->messageField()->isVisible());
    // "+49 151" becomes 49151 in the link, and the message is percent-encoded, so its space
    // becomes %20.
    EXPECT_EQ(wa->formattedData(), "https://wa.me/49151?text=Hi%20there");
    wa->confirm();
    EXPECT_EQ(handed, "https://wa.me/49151?text=Hi%20there");
    EXPECT_EQ(wa->descriptionBox()->textLabel()->text(), tr("qrTypeWhatsappDesc"));

    // A prefilled message is kept even though the field stays hidden for this kind.
    auto* tg = open<SocialQRInputScreen>(QStringLiteral("telegram"), false,
                                         QVariantMap{{QStringLiteral("value"), QStringLiteral("@anna")},
                                                     {QStringLiteral("message"), QStringLiteral("hidden")}});
    ASSERT_NE(tg, nullptr);
    EXPECT_FALSE(tg->messageField()->isVisible());
    // The trailing " *" marks the field as required.
    EXPECT_EQ(tg->valueField()->labelText(), tr("tgUserLabel") + " *");
    // Clear all also empties the hidden message field.
    QTest::mouseClick(tg->clearAllButton(), Qt::LeftButton);
    EXPECT_TRUE(tg->valueField()->text().isEmpty());
    EXPECT_TRUE(tg->messageField()->text().isEmpty());
    // Text made only of spaces counts as empty and is refused.
    tg->valueField()->setText(QStringLiteral("   "));
    tg->confirm();
    EXPECT_EQ(toast(), tr("fieldRequired"));

    auto* signal = open<SocialQRInputScreen>(QStringLiteral("signal"));
    ASSERT_NE(signal, nullptr);
    signal->valueField()->setText(QStringLiteral("anna"));
    // Earlier confirms in this test have already handed data on, so the check is against the count
    // before this confirm.
    const int before = handedCount;
    signal->confirm();
    // Plain user names such as "anna" are refused for this kind, which needs a number.
    EXPECT_EQ(toast(), tr("signalNeedsNumber"));
    EXPECT_EQ(handedCount, before);

    // The app link screen caps both of its fields at 500 in smart mode and at 300 otherwise.
    for (bool smart : {false, true}) {
        auto* app = open<SocialQRInputScreen>(QStringLiteral("app"), smart);
        ASSERT_NE(app, nullptr);
        EXPECT_EQ(app->titleLabel()->text(), tr("qrTypeAppLink"));
        app->valueField()->setText(QString(700, QLatin1Char('a')));
        app->messageField()->setText(QString(700, QLatin1Char('m')));
        EXPECT_EQ(app->valueField()->text().size(), smart ? 500 : 300);
        EXPECT_EQ(app->messageField()->text().size(), smart ? 500 : 300);
    }
}

// Renders one screen of each kind in light, dark and Arabic. Setting
// LUMORA_SHOT_DIR keeps the pictures for a look.
TEST_F(KindsTest, RendersEachScreenInLightDarkAndArabic)
{
    // When the variable is unset the pictures are only checked for being non-null, never saved.
    const QString dir = qEnvironmentVariable("LUMORA_SHOT_DIR");
    const QStringList ids = {"contact", "event", "location", "wallet", "whatsappShop", "whatsapp", "instagram"};
    // A fixed window size gives pictures of the same shape in every mode.
    window->resize(480, 900);
    for (const char* mode : {"light", "dark", "ar"}) {
        // Only the "ar" mode switches to the Arabic table and right-to-left layout; dark is set
        // only in the "dark" mode.
        const bool rtl = QLatin1String(mode) == QLatin1String("ar");
        setDark(QLatin1String(mode) == QLatin1String("dark"));
        AppLocalizations::selectTable(rtl ? QStringLiteral("ar") : QStringLiteral("en"));
        window->setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        for (const QString& id : ids) {
            auto* screen = open<BaseQRInputScreen>(id);
            ASSERT_NE(screen, nullptr);
            // Wrong values are typed in on purpose so that the error states appear in the
            // pictures.
            if (auto* c = qobject_cast<ContactQRInputScreen*>(screen))
                c->emailField()->setText(QStringLiteral("bad@"));
            if (auto* l = qobject_cast<LocationQRInputScreen*>(screen))
                l->latitudeField()->setText(QStringLiteral("95"));
            if (auto* b = qobject_cast<BusinessQRInputScreen*>(screen))
                b->valueField()->setText(QStringLiteral("966501234567"));
            LUMORA_WAIT_UNTIL(animationsDone(window.get())); // the floating labels settle
            EXPECT_FALSE(screen->titleLabel()->text().isEmpty());
            const QImage shot = window->grab().toImage();
            EXPECT_FALSE(shot.isNull());
            if (!dir.isEmpty()) {
                QDir().mkpath(dir);
                // Files are named after the kind id and the mode, for example wallet_dark.png.
                shot.save(dir + QStringLiteral("/%1_%2.png").arg(id, QLatin1String(mode)));
            }
            // Removing the page and running the event loop lets the next screen open on a stack
            // holding only what came before.
            nav->removePage(screen);
            QCoreApplication::processEvents();
        }
    }
    // English and left-to-right are restored so that tests run afterwards start from the defaults.
    AppLocalizations::selectTable(QStringLiteral("en"));
    window->setLayoutDirection(Qt::LeftToRight);
}

} // namespace

} // namespace lumora_test_gui_inputs_business_social_test
