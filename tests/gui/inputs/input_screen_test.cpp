/*
 * Tests BaseQRInputScreen through ProbeScreen, a subclass that logs each hook call and exposes
 * switches for validation, payload and extra state. push() gives the screen a default callback
 * that records what is handed over in handed, pushes it on nav and runs the event loop so that
 * initialisation and the first build have happened before checks start. Tests cover the order of
 * the hooks, the confirm path (the screen's own validation, empty payload, the 2953-byte limit
 * counted in UTF-8 bytes, and smart mode skipping the limit), the order of clear-all, the registry
 * builders in QRTypes, and rendering in three modes.
 */
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "core/app_localizations.h"
#include "screens/create/types/base_qr_input_screen.h"
#include "screens/create/types/qr_types.h"
#include "support/ui_window.h"
#include "support/wait_until.h"
#include "widgets/common/custom_snack_bar.h"
#include "widgets/common/unified_qr_text_field.h"

namespace lumora_test_gui_inputs_input_screen_test {

namespace {

// A screen with two fields and one choice, recording every hook call.
class ProbeScreen : public BaseQRInputScreen {
public:
    // The fields below are read and set directly by the tests. calls logs the hooks, builds counts
    // every build, clearedOrder records fields as they become empty, and choice stands in for
    // extra state.
    explicit ProbeScreen(QRInputScreenArgs args)
        : BaseQRInputScreen(std::move(args))
    {
    }

    QStringList calls;
    QString payloadOverride;
    // When set, getFormattedData returns payloadOverride as is, which lets tests feed empty or
    // oversized payloads past the fields.
    bool usePayloadOverride = false;
    bool valid = true;
    QString choice = QStringLiteral("b");
    int builds = 0;
    QStringList clearedOrder;
    UnifiedQRTextField* first = nullptr;
    UnifiedQRTextField* second = nullptr;

    using BaseQRInputScreen::isOverCapacity;

protected:
    // Creates both fields once and seeds the first from the "first" key of initialData when that
    // data is given.
    void initializeScreen() override
    {
        calls << QStringLiteral("initializeScreen");
        first = new UnifiedQRTextField(UnifiedQRTextField::Options{.label = QStringLiteral("First")});
        second = new UnifiedQRTextField(UnifiedQRTextField::Options{.label = QStringLiteral("Second")});
        if (initialData())
            first->setText(initialData()->value(QStringLiteral("first")).toString());
        // Only changes to empty text are logged, so clearedOrder shows the order in which
        // clear-all empties the fields.
        connect(first, &UnifiedQRTextField::textChanged, this, [this](const QString& t) {
            if (t.isEmpty())
                clearedOrder << QStringLiteral("first");
        });
        connect(second, &UnifiedQRTextField::textChanged, this, [this](const QString& t) {
            if (t.isEmpty())
                clearedOrder << QStringLiteral("second");
        });
    }
    bool validateInput() override
    {
        calls << QStringLiteral("validateInput");
        // The error toast is the only visible trace of a failed validation; confirm is expected to
        // stop here.
        if (!valid)
            CustomSnackBar::showError(this, QStringLiteral("invalid form"));
        return valid;
    }
    QString getFormattedData() const override
    {
        // Trims each field and joins them: "  hello " and "" give "hello".
        return usePayloadOverride ? payloadOverride : first->text().trimmed() + second->text().trimmed();
    }
    QString getTypeTitle() const override { return QStringLiteral("Probe title"); }
    QWidget* buildInputContent(QWidget*, const ThemeData&) override
    {
        // Only the first build is logged so the hook order appears once, while builds counts every
        // rebuild.
        if (builds == 0)
            calls << QStringLiteral("buildInputContent");
        ++builds;
        // Each build makes a new box, but the same two fields are reparented into it, so their
        // text survives a rebuild.
        auto* box = new QWidget();
        auto* column = new QVBoxLayout(box);
        column->addWidget(first);
        column->addWidget(second);
        return box;
    }
    // Lists second before first, the reverse of creation order, so the test can tell that clearing
    // follows this list.
    QList<UnifiedQRTextField*> clearableControllers() const override { return {second, first}; }
    void clearExtraState() override
    {
        // Logs the clear order as it is at this call, which shows that every field was emptied
        // before the extra state was cleared.
        calls << QStringLiteral("clearExtraState:") + clearedOrder.join(QLatin1Char(','));
        choice.clear();
    }
};

// What the generation callback last received, and how many times it ran.
struct Handed {
    int count = 0;
    QString payload;
    QRTemplate tpl;
};

class BaseInputScreenTest : public UiWindowTest {
protected:
    void SetUp() override
    {
        UiWindowTest::SetUp();
        AppLocalizations::selectTable(QStringLiteral("en"));
        CustomSnackBar::dismissCurrent();
    }
    void TearDown() override
    {
        CustomSnackBar::dismissCurrent();
        UiWindowTest::TearDown();
    }

    ProbeScreen* push(QRInputScreenArgs args = {})
    {
        // A callback the caller provides is kept; otherwise the default one records into handed.
        if (!args.onQRGenerated)
            args.onQRGenerated = [this](const QString& payload, const QRTemplate& tpl) {
                ++handed.count;
                handed.payload = payload;
                handed.tpl = tpl;
            };
        auto* screen = new ProbeScreen(std::move(args));
        nav->pushAndForget(screen);
        // Running events before returning means the first build has happened by the time tests
        // touch the fields.
        QCoreApplication::processEvents();
        return screen;
    }

    Handed handed;
};

TEST_F(BaseInputScreenTest, InitializesOnceBeforeTheFirstBuildAndShowsTheFrame)
{
    QRInputScreenArgs args;
    args.initialData = QVariantMap{{QStringLiteral("first"), QStringLiteral("prefilled")}};
    ProbeScreen* screen = push(std::move(args));
    // The initial data was applied inside initializeScreen, before the first build.
    EXPECT_EQ(screen->calls, (QStringList{"initializeScreen", "buildInputContent"}));
    EXPECT_EQ(screen->first->text(), QStringLiteral("prefilled"));
    EXPECT_EQ(screen->titleLabel()->text(), QStringLiteral("Probe title"));
    EXPECT_EQ(screen->clearAllButton()->toolTip(), QStringLiteral("Clear all"));
    EXPECT_EQ(screen->confirmButton()->text(), QStringLiteral("Confirm"));
    EXPECT_TRUE(screen->confirmButton()->isEnabled());
    EXPECT_EQ(screen->confirmButton()->height(), 52);
    // Calling setUp again and hiding and showing the screen must not run initialisation a second
    // time.
    screen->setUp();
    screen->hide();
    screen->show();
    EXPECT_EQ(screen->calls.count(QStringLiteral("initializeScreen")), 1);

    // A change of theme builds the page again.
    const int builds = screen->builds;
    setDark(true);
    EXPECT_GT(screen->builds, builds);
    EXPECT_EQ(screen->first->text(), QStringLiteral("prefilled"));
}

TEST_F(BaseInputScreenTest, ConfirmHandsThePayloadOverWithAFreshSmartTemplateAndStaysOpen)
{
    ProbeScreen* screen = push();
    screen->first->setText(QStringLiteral("  hello "));
    // Lower bound for the template's creation time.
    const QDateTime before = QDateTime::currentDateTime();
    QTest::mouseClick(screen->confirmButton(), Qt::LeftButton);
    ASSERT_EQ(handed.count, 1);
    EXPECT_EQ(handed.payload, QStringLiteral("hello"));
    EXPECT_EQ(handed.tpl.id, QStringLiteral("smart"));
    EXPECT_EQ(handed.tpl.name, QStringLiteral("Smart"));
    EXPECT_TRUE(handed.tpl.description.isEmpty());
    EXPECT_EQ(handed.tpl.type, QRTemplateType::custom);
    EXPECT_TRUE(handed.tpl.isMerged);
    EXPECT_FALSE(handed.tpl.isFavorite);
    EXPECT_DOUBLE_EQ(handed.tpl.qrX, 0.5);
    EXPECT_DOUBLE_EQ(handed.tpl.qrY, 0.5);
    EXPECT_DOUBLE_EQ(handed.tpl.qrScale, 0.25);
    // Every image path of the template is empty, and the three flags below are off.
    EXPECT_FALSE(handed.tpl.backgroundImagePath || handed.tpl.previewImagePath || handed.tpl.centerIconPath);
    EXPECT_FALSE(handed.tpl.lockedCenterIcon || handed.tpl.ownedFromReady || handed.tpl.sharedImport);
    EXPECT_EQ(handed.tpl.styleOptions, QRStyleOptions());
    // The default style options carry version 4 and level index 1.
    EXPECT_EQ(handed.tpl.styleOptions.qrOptions.version, 4);
    EXPECT_EQ(handed.tpl.styleOptions.qrOptions.errorCorrectionLevel, 1);
    EXPECT_GE(handed.tpl.createdAt, before);
    // Confirming hands the payload over but does not leave the screen.
    EXPECT_EQ(nav->top(), screen);

    // Each confirmation makes the template anew.
    const QDateTime firstTime = handed.tpl.createdAt;
    // The clock has moved past the first template's time (no fixed pause).
    LUMORA_WAIT_UNTIL(QDateTime::currentDateTime() > firstTime);
    QTest::mouseClick(screen->confirmButton(), Qt::LeftButton);
    EXPECT_EQ(handed.count, 2);
    // Strictly later than the first one, so the template is not reused between confirmations.
    EXPECT_GT(handed.tpl.createdAt, firstTime);
    EXPECT_EQ(nav->top(), screen);
}

TEST_F(BaseInputScreenTest, ConfirmStopsAtTheFirstFailingStep)
{
    ProbeScreen* screen = push();

    // The screen's own validation: its toast, nothing handed over.
    screen->valid = false;
    // The field holds text, so the empty payload is not why nothing is handed over; confirm() is
    // called directly, skipping the button.
    screen->first->setText(QStringLiteral("x"));
    screen->confirm();
    EXPECT_EQ(handed.count, 0);
    EXPECT_EQ(CustomSnackBar::currentToastMessage(), QStringLiteral("invalid form"));
    CustomSnackBar::dismissCurrent();

    // An empty payload is dropped without a message.
    screen->valid = true;
    screen->usePayloadOverride = true;
    // A null string stands for an empty form result.
    screen->payloadOverride = QString();
    screen->confirm();
    EXPECT_EQ(handed.count, 0);
    EXPECT_TRUE(CustomSnackBar::currentToastMessage().isEmpty());

    // A payload past 2953 UTF-8 bytes is refused in a regular screen; the fields stay.
    screen->payloadOverride = QString(2954, QLatin1Char('a'));
    EXPECT_TRUE(screen->isOverCapacity());
    screen->confirm();
    EXPECT_EQ(handed.count, 0);
    EXPECT_EQ(CustomSnackBar::currentToastMessage(),
              QStringLiteral("Content is too long for a QR code. Please reduce the text."));
    // A refused payload leaves the form as it was.
    EXPECT_EQ(screen->first->text(), QStringLiteral("x"));
    CustomSnackBar::dismissCurrent();

    // Exactly at the limit it passes; multi-byte text counts in bytes.
    screen->payloadOverride = QString(2953, QLatin1Char('a'));
    EXPECT_FALSE(screen->isOverCapacity());
    // U+00E9 takes two bytes in UTF-8, so 1477 characters make 2954 bytes and go over even though
    // the character count is small.
    screen->payloadOverride = QString(1477, QChar(0x00E9)); // 2954 bytes in UTF-8
    EXPECT_TRUE(screen->isOverCapacity());
    screen->payloadOverride = QString(2953, QLatin1Char('a'));
    screen->confirm();
    EXPECT_EQ(handed.count, 1);
}

TEST_F(BaseInputScreenTest, SmartModeSkipsTheCapacityCheck)
{
    QRInputScreenArgs args;
    args.smartMode = true;
    ProbeScreen* screen = push(std::move(args));
    screen->usePayloadOverride = true;
    // 10000 bytes, far past 2953, are handed over whole when smartMode is set.
    screen->payloadOverride = QString(10000, QLatin1Char('z'));
    EXPECT_FALSE(screen->isOverCapacity());
    screen->confirm();
    EXPECT_EQ(handed.count, 1);
    EXPECT_EQ(handed.payload.size(), 10000);
}

TEST_F(BaseInputScreenTest, ClearAllEmptiesTheFieldsInListOrderThenTheExtraState)
{
    ProbeScreen* screen = push();
    screen->first->setText(QStringLiteral("one"));
    screen->second->setText(QStringLiteral("two"));
    // The setText calls above logged nothing since the text was not empty; the log is cleared
    // anyway before the click.
    screen->clearedOrder.clear();
    QTest::mouseClick(screen->clearAllButton(), Qt::LeftButton);
    EXPECT_TRUE(screen->first->text().isEmpty());
    EXPECT_TRUE(screen->second->text().isEmpty());
    // Matches the order of clearableControllers, second then first.
    EXPECT_EQ(screen->clearedOrder, (QStringList{"second", "first"}));
    EXPECT_EQ(screen->calls.last(), QStringLiteral("clearExtraState:second,first"));
    EXPECT_TRUE(screen->choice.isEmpty());
    // The cursor of the first field is back at position 0 after clearing.
    EXPECT_EQ(screen->first->lineEdit()->cursorPosition(), 0);

    // On empty fields it only redraws: no field notifies again.
    screen->clearedOrder.clear();
    screen->clearAllFields();
    EXPECT_TRUE(screen->clearedOrder.isEmpty());
    // Clearing hands nothing over and does not leave the screen.
    EXPECT_EQ(handed.count, 0);
    EXPECT_EQ(nav->top(), screen);
}

TEST_F(BaseInputScreenTest, RegistryBuildersHandTheArgumentsOnAndMakeWorkingScreens)
{
    const QList<QRTypeInfo> types = QRTypes::getAvailableTypes();
    // Only the callback given: every flag off and no data.
    bool called = false;
    QRInputScreenArgs bare;
    bare.onQRGenerated = [&called](const QString&, const QRTemplate&) { called = true; };
    // The first registry entry, built with only the callback; the unique_ptr owns it because it is
    // never pushed.
    std::unique_ptr<BaseQRInputScreen> plain(types.first().builder(bare));
    EXPECT_FALSE(plain->creatorFlow());
    EXPECT_FALSE(plain->smartMode());
    EXPECT_FALSE(plain->hasCurrentDesign());
    EXPECT_FALSE(plain->initialData().has_value());
    EXPECT_FALSE(bool(plain->args().onQRGeneratedWithCurrentSettings));
    // The builder returns a screen that is already set up before it is shown.
    EXPECT_TRUE(plain->isSetUp());

    for (const QRTypeInfo& type : types) {
        QRInputScreenArgs args;
        args.onQRGenerated = [](const QString&, const QRTemplate&) {};
        args.onQRGeneratedWithCurrentSettings = [](const QString&) {};
        args.hasCurrentDesign = true;
        args.smartMode = true;
        args.creatorFlow = true;
        // The seed under "text" differs for each type id.
        args.initialData = QVariantMap{{QStringLiteral("text"), QStringLiteral("seed ") + type.id}};
        BaseQRInputScreen* screen = type.builder(args);
        ASSERT_NE(screen, nullptr) << type.id.toStdString();
        // Every flag passed in comes through the builder unchanged.
        EXPECT_TRUE(screen->creatorFlow() && screen->smartMode() && screen->hasCurrentDesign());
        EXPECT_TRUE(bool(screen->args().onQRGeneratedWithCurrentSettings));
        nav->pushAndForget(screen);
        QCoreApplication::processEvents();
        // Every kind has a screen of its own, with its own title and form.
        EXPECT_FALSE(screen->titleLabel()->text().isEmpty()) << type.id.toStdString();
        EXPECT_NE(screen->inputContent(), nullptr) << type.id.toStdString();
        // Each screen is removed before the next is pushed, so only one registry screen is on the
        // stack at a time.
        nav->removePage(screen);
        QCoreApplication::processEvents();
    }
}

} // namespace

namespace {

// Renders a registry screen in light, dark and Arabic. Setting LUMORA_SHOT_DIR keeps the pictures.
TEST_F(BaseInputScreenTest, RendersInLightDarkAndArabic)
{
    const QString dir = qEnvironmentVariable("LUMORA_SHOT_DIR");
    for (const char* mode : {"light", "dark", "ar"}) {
        const bool rtl = QLatin1String(mode) == QLatin1String("ar");
        setDark(QLatin1String(mode) == QLatin1String("dark"));
        AppLocalizations::selectTable(rtl ? QStringLiteral("ar") : QStringLiteral("en"));
        window->setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        QRInputScreenArgs args;
        args.onQRGenerated = [](const QString&, const QRTemplate&) {};
        // The title check below shows that registry entry 13 is expected to be the WhatsApp form.
        BaseQRInputScreen* screen = QRTypes::getAvailableTypes().at(13).builder(args);
        nav->pushAndForget(screen);
        QCoreApplication::processEvents();
        EXPECT_EQ(screen->titleLabel()->text(), AppLocalizations::translate(QStringLiteral("qrTypeWhatsapp")));
        const QImage shot = window->grab().toImage();
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            shot.save(dir + QStringLiteral("/input_screen_%1.png").arg(QLatin1String(mode)));
        }
        nav->removePage(screen);
        QCoreApplication::processEvents();
    }
    // Table and direction are put back for later tests.
    AppLocalizations::selectTable(QStringLiteral("en"));
    window->setLayoutDirection(Qt::LeftToRight);
}

} // namespace

} // namespace lumora_test_gui_inputs_input_screen_test
