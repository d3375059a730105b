// Renders the creator's data, settings and done steps to PNG files, for
// looking at them: lumora_creator_steps_shots OUTPUT_DIR [WIDTH]
//
// Writes, for English and Arabic in the light and the dark theme:
//   data-<lang>-<theme>.png          the type categories, one type chosen
//   settings-<lang>-<theme>.png      regular mode
//   settings-org-<lang>-<theme>.png  organisation mode with a restored session
//   done-<lang>-<theme>.png          one created code
//   locked-<lang>-<theme>.png        the locked-option preview over the settings
//   unscannable-<lang>-<theme>.png   the unreadable-code question
// Runs offscreen unless a display platform is chosen; program files go to a
// temporary folder.
#include <QApplication>
#include <QCoroTask>
#include <QTextStream>
#include <QVBoxLayout>

#include "core/app_localizations.h"
#include "core/preferences.h"
#include "providers/smart_account_provider.h"
#include "providers/theme_provider.h"
#include "qr/render/qr_generator_service.h"
#include "screens/create/steps/creator_data_step.h"
#include "screens/create/steps/creator_done_step.h"
#include "screens/create/steps/creator_settings_step.h"
#include "screens/create/steps/unscannable_code_dialog.h"
#include "ui/app_context.h"
#include "ui/overlay_host.h"

#include "support/shot_session.h"

namespace lumora_tool_creator_steps_shots {

namespace {

// Lets animations end (the cards open over 600 ms, selections over 180 ms).
void settleAnimations() { shot::settleFor(900); }

} // namespace

// QApplication is built before the argument check. The width defaults to 480, and QString::toInt
// gives 0 for text that is not a number.
int run(int argc, char** argv)
{
    shot::useOffscreen();
    QApplication app(argc, argv);
    QTextStream err(stderr);
    if (argc < 2) {
        err << "usage: lumora_creator_steps_shots OUTPUT_DIR [WIDTH]\n";
        return 2;
    }
    const QString out = shot::outputFolder(argv[1]);
    const int width = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 480;
    const shot::DataFolder data;
    // A saved session is stored under the provider's session key before any provider exists.
    // tryRestoreSession in each pass can then find an organisation session, which the organisation
    // settings step uses.
    Preferences::instance().setString(
        SmartAccountProvider::kSessionKey,
        QStringLiteral(R"({"orgCode":"ORG1","orgName":"Acme","role":"admin","memberId":null,"memberName":null,)"
                       R"("orgId":"9","orgKey":"k","sessionToken":null,"recoveryEmail":null,"phone":null})"));
    // A single code, generated without a background, is reused by every done-step shot in every
    // theme and language.
    const QByteArray code = QCoro::waitFor(
        QRGeneratorService::generateQRWithBackground(std::nullopt, QStringLiteral("https://example.com")));

    shot::forEachThemeAndLanguage([&](bool dark, const QString&, const QString& suffix) {
        // root lives only for one pass. The theme, overlay host, context and session are its
        // children, so each theme and language starts with new ones.
        QWidget root;
        auto* rootLayout = new QVBoxLayout(&root);
        rootLayout->setContentsMargins(0, 0, 0, 0);
        auto* theme = new ThemeProvider(&root);
        QCoro::waitFor(theme->setDarkMode(dark));
        auto* host = new OverlayHost(&root);
        // The context is given the theme and the overlay host; its four nullptr slots stay empty.
        new AppContext(&root, theme, nullptr, nullptr, nullptr, nullptr, host);
        root.setAutoFillBackground(true);
        // The window colour is the theme's scaffold background, and autoFill paints it, so the
        // grabs show the theme's background.
        QPalette pal = root.palette();
        pal.setColor(QPalette::Window, theme->themeData().scaffoldBackground);
        root.setPalette(pal);
        auto* session = new SmartAccountProvider(&root);
        session->useDeviceCode(QStringLiteral("dev-1"));
        QCoro::waitFor(session->tryRestoreSession());

        // Adds the page to the layout, sizes root to width × height, shows it, lets animations
        // settle and saves it. With name "settings" and suffix s, it writes out/settings-s.png.
        const auto shoot = [&](QWidget* page, const QString& name, int height) {
            rootLayout->addWidget(page);
            root.resize(width, height);
            root.show();
            settleAnimations();
            shot::saveGrab(&root, out + QLatin1Char('/') + name + QLatin1Char('-') + suffix + QStringLiteral(".png"));
        };

        auto* dataStep = new CreatorDataStep();
        dataStep->setSelectedType(QStringLiteral("wifi"));
        shoot(dataStep, QStringLiteral("data"), 1500);
        // Each page is deleted before the next one is added. Qt takes a deleted widget out of its
        // layout, so root holds one page at a time.
        delete dataStep;

        auto* regular = new CreatorSettingsStep(false, nullptr);
        // The values are read back, changed and set again, so any fields left untouched keep the
        // step's own defaults.
        CreatorSettingsValues values = regular->values();
        values.hasTemplate = true;
        values.label = QStringLiteral("Menu");
        regular->setValues(values);
        shoot(regular, QStringLiteral("settings"), 760);
        // The locked preview is grabbed on the same root without a resize, so it keeps the
        // 760-pixel settings height.
        regular->showLockedOptionPreview(loc("visPublicTracked"), loc("visPublicTrackedDesc"));
        settleAnimations();
        shot::saveGrab(&root, out + QStringLiteral("/locked-") + suffix + QStringLiteral(".png"));
        // Each overlay is closed before the next opens, so the unscannable question is not grabbed
        // over the locked preview.
        host->closeAll();
        UnscannableCodeDialog::ask(regular);
        settleAnimations();
        shot::saveGrab(&root, out + QStringLiteral("/unscannable-") + suffix + QStringLiteral(".png"));
        host->closeAll();
        // Draining happens before regular is deleted, because regular was handed to the dialog.
        shot::drain(8);
        delete regular;

        // Organisation mode gets the restored session, and the balances and limits are filled in
        // so those fields show values.
        auto* org = new CreatorSettingsStep(true, session);
        CreatorSettingsValues orgValues = org->values();
        orgValues.visibility = CreatorSettingsValues::kPublicTracked;
        orgValues.qrBalance = 40;
        orgValues.scanBalance = 1000;
        orgValues.batchText = QStringLiteral("3");
        orgValues.maxTotalScansText = QStringLiteral("100");
        orgValues.expiresAt = QDateTime(QDate(2027, 3, 9), QTime(0, 0));
        org->setValues(orgValues);
        shoot(org, QStringLiteral("settings-org"), 1500);
        delete org;

        auto* done = new CreatorDoneStep();
        done->showRegular(code);
        shoot(done, QStringLiteral("done"), 640);
        delete done;
    });
    err << "written to " << out << "\n";
    return 0;
}

} // namespace lumora_tool_creator_steps_shots
