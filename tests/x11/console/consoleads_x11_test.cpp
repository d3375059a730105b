// The house ads end to end: the program's main window on a real X server and
// the backend server in-process on a file database. The operators' owner signs
// in, opens the console from the dashboard and creates an ad in the editor;
// switched on, it reaches this window's strip and a second installation
// started afterwards; a new Arabic icon replaces the stored file; deleted, the
// next installation shows none.
#include <QDir>
#include <QFile>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "app/my_app.h"
#include "core/app_localizations.h"
#include "platform/platform_image_picker.h"
#include "providers/smart_account_provider.h"
#include "screens/console/ad_editor_page.h"
#include "screens/console/admin_ads_tab.h"
#include "screens/console/console_grid.h"
#include "screens/console/developer_screen.h"
#include "screens/main_menu/main_menu_card.h"
#include "screens/main_menu/main_menu_screen.h"
#include "screens/org/dashboard_card.h"
#include "screens/org/dashboard_grid.h"
#include "screens/org/smart_account_dashboard_screen.h"
#include "screens/org/smart_account_screen.h"
#include "services/backend/admin_ads_service.h"
#include "services/backend/smart_account_service.h"
#include "support/org_peer_process.h"
#include "support/org_window_fixture.h"
#include "support/wait_for_task.h"
#include "support/wait_until.h"
#include "ui/overlay_host.h"
#include "widgets/common/smart_text_field.h"
#include "widgets/common/unified_qr_text_field.h"
#include "widgets/settings/colored_background_option.h"

namespace lumora_test_x11_console_consoleads_x11_test {

namespace {

const QString kPassword = QStringLiteral("ops-pass-1");

// A second installation started offscreen over a fresh data folder: the
// lines it printed once its start-up read the ads.
QStringList consoleAdsPeerStart(const QString& baseUrl, const QString& key)
{
    return OrgPeerProcess::runMode(QStringLiteral("--window"), baseUrl, key);
}

int consoleAdsHttpStatus(const QString& url)
{
    QNetworkAccessManager nam;
    std::unique_ptr<QNetworkReply> reply(nam.get(QNetworkRequest(QUrl(url))));
    (void)QTest::qWaitFor([&] { return reply->isFinished(); }, kEventWaitMs);
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

class ConsoleAdsX11 : public OrgWindowTest {
protected:
    void SetUp() override
    {
        OrgWindowTest::SetUp();
        if (IsSkipped())
            return;
        // Registered from the window's own device: operators are member devices.
        opsCode = registerOrg(waitForTask(SmartAccountService::getDeviceCode()), QStringLiteral("Ops"),
                              QStringLiteral("Ops"), kPassword)
                      .code;
        ASSERT_FALSE(opsCode.isEmpty());
        // The operators become a developer account through the server's own command line.
        ASSERT_NO_FATAL_FAILURE(runServerCommand(
            {QStringLiteral("--media"), options().mediaDir, QStringLiteral("--make-developer"), opsCode}));
        PlatformImagePicker::setFileChooser(
            [this](QWidget*) -> QCoro::Task<std::optional<QString>> { co_return pickPath; });
        showApp();
    }
    void TearDown() override
    {
        PlatformImagePicker::setFileChooser(nullptr);
        OrgWindowTest::TearDown();
    }

    // Main menu → organisation → owner sign-in → dashboard → console → ads.
    AdminAdsTab* openAds()
    {
        SmartAccountDashboardScreen* dashboard = signInOwner(opsCode, kPassword);
        if (!dashboard)
            return nullptr;
        auto* console = openDashboardCard<DeveloperScreen>(dashboard, "developerCard");
        if (!console)
            return nullptr;
        QWidget* adsCard = nullptr;
        if (!QTest::qWaitFor(
                [&] { return (adsCard = console->findChild<QWidget*>(QStringLiteral("consoleSection_ads"))); },
                kEventWaitMs))
            return nullptr;
        QTest::mouseClick(adsCard, Qt::LeftButton);
        AdminAdsTab* tab = nullptr;
        // The first load over: the list is there and no load runs.
        (void)QTest::qWaitFor(
            [&] { return (tab = console->findChild<AdminAdsTab*>()) && tab->ads() && !tab->isLoading(); },
            kEventWaitMs);
        return tab;
    }

    QString writePng(const QString& name, const QColor& color)
    {
        QImage image(40, 40, QImage::Format_RGB32);
        image.fill(color);
        const QString path = files.filePath(name);
        image.save(path, "PNG");
        return path;
    }

    static QWidget* adCard(AdminAdsTab* tab, const QString& id)
    {
        return tab->grid() ? tab->grid()->findChild<QWidget*>(QStringLiteral("adminAdCard_") + id) : nullptr;
    }
    static void triggerMenu(QWidget* card, const QString& value)
    {
        auto* button = card->findChild<QToolButton*>(QStringLiteral("adminAdMenu"));
        ASSERT_TRUE(button && button->menu());
        for (QAction* action : button->menu()->actions())
            if (action->data().toString() == value)
                action->trigger();
    }

    QString opsCode;
    std::optional<QString> pickPath;
    QTemporaryDir files;
};

TEST_P(ConsoleAdsX11, ANewAdReachesEveryStripOnceSwitchedOnAndLeavesThemWhenDeleted)
{
    AdminAdsTab* tab = openAds();
    ASSERT_TRUE(tab);
    ASSERT_TRUE(tab->ads().has_value());
    EXPECT_TRUE(tab->ads()->isEmpty());

    // A new ad: Arabic text and icon, English text and link.
    QTest::mouseClick(tab->addButton(), Qt::LeftButton);
    LUMORA_WAIT_UNTIL(qobject_cast<AdEditorPage*>(top()));
    auto* editor = qobject_cast<AdEditorPage*>(top());
    // Arabic text is typed through the input method, not as key presses.
    editor->textField()->lineEdit()->insert(QStringLiteral("عرض خاص"));
    pickPath = QStringLiteral(LUMORA_FIXTURES_DIR "/design_background.png");
    QTest::mouseClick(editor->pickButton(), Qt::LeftButton);
    LUMORA_WAIT_UNTIL(editor->hasPickedIcon("ar"));
    QTest::mouseClick(editor->languageChip("en"), Qt::LeftButton);
    QTest::keyClicks(editor->textField()->lineEdit(), QStringLiteral("Special offer"));
    QTest::keyClicks(editor->linkField()->lineEdit(), QStringLiteral("https://ops.example/offer"));
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);

    // Saved inactive; the list reloads.
    LUMORA_WAIT_UNTIL(top() != editor && !tab->isLoading() && tab->ads() && tab->ads()->size() == 1);
    const AdminAd saved = tab->ads()->first();
    EXPECT_FALSE(saved.active);
    EXPECT_EQ(saved.textFor("ar"), "عرض خاص");
    EXPECT_EQ(saved.textFor("en"), "Special offer");
    EXPECT_EQ(saved.linkFor("en"), "https://ops.example/offer");
    const QString firstIcon = saved.iconFor("ar");
    EXPECT_TRUE(firstIcon.startsWith(m_server->publicUrl())) << firstIcon.toStdString();
    EXPECT_EQ(saved.iconFor("en"), firstIcon);
    ASSERT_TRUE(adCard(tab, saved.id));
    EXPECT_NE(adCard(tab, saved.id)->findChild<QWidget*>(QStringLiteral("adminAdContent"))->graphicsEffect(), nullptr);
    EXPECT_TRUE(AdminAdsService::instance().ads().value().isEmpty());

    // Switched on: this window's strip shows it, with its loaded icon.
    QTest::mouseClick(adCard(tab, saved.id)->findChild<ToggleSwitch*>(QStringLiteral("adminAdSwitch")), Qt::LeftButton);
    LUMORA_WAIT_EQ(AdminAdsService::instance().ads().value().size(), qsizetype(1));
    EXPECT_EQ(AdminAdsService::instance().ads().value().first().id, saved.id);
    // The strip's item is new: its icon's state is its own load's, never the console card's.
    const auto itemState = [&] {
        QWidget* item = app->findChild<QWidget*>(QStringLiteral("adminAdItem"));
        return item ? item->property("iconState").toString() : QString();
    };
    LUMORA_WAIT_EQ(itemState(), QStringLiteral("loaded"));
    const auto pictureState = [&] {
        QWidget* card = adCard(tab, saved.id);
        QWidget* picture = card ? card->findChild<QWidget*>(QStringLiteral("adminAdPicture")) : nullptr;
        return picture ? picture->property("iconState").toString() : QString();
    };
    LUMORA_WAIT_EQ(pictureState(), QStringLiteral("loaded"));

    // A second installation started afterwards shows it in English with its icon.
    const QString url = m_server->publicUrl();
    const QString key = QString::fromLatin1(kAnonKey);
    QStringList peer = consoleAdsPeerStart(url, key);
    EXPECT_TRUE(peer.contains(QStringLiteral("ad %1 loaded Special offer").arg(saved.id)))
        << peer.join('\n').toStdString();
    EXPECT_TRUE(peer.contains(QStringLiteral("ads end"))) << peer.join('\n').toStdString();

    // A new Arabic icon: a new file, the old one is gone.
    triggerMenu(adCard(tab, saved.id), QStringLiteral("edit"));
    LUMORA_WAIT_UNTIL(qobject_cast<AdEditorPage*>(top()));
    editor = qobject_cast<AdEditorPage*>(top());
    pickPath = writePng(QStringLiteral("second.png"), QColor(0x2e, 0x7d, 0x32));
    QTest::mouseClick(editor->pickButton(), Qt::LeftButton);
    LUMORA_WAIT_UNTIL(editor->hasPickedIcon("ar"));
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    LUMORA_WAIT_UNTIL(top() != editor && !tab->isLoading() && tab->ads() && tab->ads()->size() == 1
                      && tab->ads()->first().iconFor("ar") != firstIcon);
    const QString secondIcon = tab->ads()->first().iconFor("ar");
    EXPECT_TRUE(tab->ads()->first().active);
    EXPECT_EQ(consoleAdsHttpStatus(firstIcon), 404);
    EXPECT_EQ(consoleAdsHttpStatus(secondIcon), 200);

    // Deleted after the confirmation: the next installation shows none.
    triggerMenu(adCard(tab, saved.id), QStringLiteral("delete"));
    LUMORA_WAIT_UNTIL(overlay("confirmDialog"));
    QTest::mouseClick(overlay("confirmDialog")->findChild<QPushButton*>(QStringLiteral("confirmButton")),
                      Qt::LeftButton);
    LUMORA_WAIT_UNTIL(!tab->isLoading() && tab->ads() && tab->ads()->isEmpty());
    LUMORA_WAIT_UNTIL(AdminAdsService::instance().ads().value().isEmpty());
    peer = consoleAdsPeerStart(url, key);
    EXPECT_TRUE(peer.contains(QStringLiteral("ads end"))) << peer.join('\n').toStdString();
    for (const QString& line : peer)
        EXPECT_FALSE(line.startsWith(QLatin1String("ad "))) << line.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Drivers, ConsoleAdsX11, ::testing::Values(DbKind::Sqlite), dbKindName);

} // namespace

} // namespace lumora_test_x11_console_consoleads_x11_test
