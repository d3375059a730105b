/*
 * Shows a parsed Wi-Fi payload and a parsed contact payload, each inside a rounded surface panel
 * of a themed window. Four runs cover light and dark schemes in a left-to-right and a
 * right-to-left language. SetUp fixes the language, layout direction and theme before any card
 * exists. For each payload, showCard rebuilds the window's contents, shoot grabs the window and
 * may save it, and at samples a point of a child from that picture. TearDown restores the
 * application-wide style, direction and language, because those outlive the window.
 */
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "app/startup.h"
#include "core/app_localizations.h"
#include "providers/theme_provider.h"
#include "qr/read/qr_result_parser.h"
#include "support/temp_data_folder.h"
#include "support/wait_for_task.h"
#include "ui/app_context.h"
#include "ui/app_style.h"
#include "ui/control_style.h"
#include "widgets/common/screen_message_area.h"
#include "widgets/reader/qr_result_card.h"

namespace lumora_test_gui_uikit_result_card_look_test {

namespace {

// The long password and the long contact URL push field values past the card's width, which the
// row-width checks below rely on.
const char* kWifi = "WIFI:T:WPA;S:Lumora Office 5G;P:correct-horse-battery-staple-2024;H:true;;";
const char* kContact =
    "BEGIN:VCARD\nVERSION:3.0\nFN:Nadia Haddad\nTEL:+33 6 12 34 56 78\nEMAIL:nadia.haddad@example.com\n"
    "ORG:Lumora Labs\nTITLE:Product Designer\nURL:https://lumora.example/team/nadia-haddad-portfolio-2024\n"
    "ADR:;;12 Rue des Fleurs;Lyon;;69002;France\nEND:VCARD";

struct Look {
    bool dark;
    const char* language;
};

// Lets the test framework print the parameter as, for example, "dark ar" in failure messages
// instead of raw bytes.
void PrintTo(const Look& look, std::ostream* os) { *os << (look.dark ? "dark " : "light ") << look.language; }

// Renders result cards inside a themed window as the reader shows them (a
// rounded surface panel). Setting LUMORA_SHOT_DIR keeps the pictures for a look.
class ResultCardLookTest : public DataFolderTest, public ::testing::WithParamInterface<Look> {
protected:
    void SetUp() override
    {
        Startup::loadFonts();
        AppLocalizations::selectTable(QString::fromLatin1(GetParam().language));
        // Only "ar" switches to right-to-left; every other language keeps left-to-right.
        const bool rtl = QString::fromLatin1(GetParam().language) == QLatin1String("ar");
        QGuiApplication::setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        window = std::make_unique<QWidget>();
        theme = new ThemeProvider(window.get());
        context = new AppContext(window.get(), theme, nullptr, nullptr, nullptr, nullptr, nullptr);
        // Dark mode is waited for before the style is applied, so applyTheme receives the chosen
        // scheme rather than the initial one.
        waitForTask(theme->setDarkMode(GetParam().dark));
        AppStyle::applyTheme(theme->themeData());
        window->resize(460, 900);
    }
    void TearDown() override
    {
        // The window and its widgets go first, then the application style is reset for later
        // suites.
        window.reset();
        AppStyle::applyTheme(BaseTheme::defaultLight());
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
        AppLocalizations::selectTable(QStringLiteral("en"));
    }

    QRResultCard* showCard(const char* payload)
    {
        // showCard runs twice on one window. Deleting the layout does not delete its widgets, so
        // the direct children are deleted too, else the second card would stack under the first.
        delete window->layout();
        qDeleteAll(window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
        auto* page = new QVBoxLayout(window.get());
        page->setContentsMargins(16, 16, 16, 16);
        auto* panel = new QFrame(window.get());
        panel->setObjectName(QStringLiteral("resultPanel"));
        const ColorScheme& cs = theme->themeData().colorScheme;
        // The object-name selector confines the rounded border and background to the panel, so the
        // card's own children are not restyled. The border is the primary colour at 20 % opacity.
        panel->setStyleSheet(
            QStringLiteral("#resultPanel { background: %1; border: 1px solid %2; border-radius: 16px; }")
                .arg(ControlStyle::cssColor(cs.surface), ControlStyle::cssColor(atOpacity(cs.primary, 0.2))));
        auto* inner = new QVBoxLayout(panel);
        inner->setContentsMargins(16, 16, 16, 16);
        auto* card = new QRResultCard(
            QRResultParser::parse(QString::fromUtf8(payload)), [] {}, 3, panel);
        inner->addWidget(card);
        page->addWidget(panel);
        page->addStretch();
        window->show();
        // Several event passes let show, polish and layout settle before any grab or measurement.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        return card;
    }

    QImage shoot(const QString& name)
    {
        const QImage image = window->grab().toImage();
        const QString dir = qEnvironmentVariable("LUMORA_SHOT_DIR");
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            // Each picture is named after the shot, the scheme and the language, for example
            // "card_wifi_dark_ar.png".
            image.save(QStringLiteral("%1/%2_%3_%4.png")
                           .arg(dir, name, GetParam().dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                QString::fromLatin1(GetParam().language)));
        }
        return image;
    }

    // The colour at a point of a child, in the window's picture.
    QColor at(const QImage& image, QWidget* child, QPoint point) const
    {
        // The point is mapped into window coordinates and then scaled to the picture's physical
        // pixels.
        return image.pixelColor(child->mapTo(window.get(), point) * image.devicePixelRatio());
    }

    std::unique_ptr<QWidget> window;
    ThemeProvider* theme = nullptr;
    AppContext* context = nullptr;
};

TEST_P(ResultCardLookTest, WifiAndContactCards)
{
    const ThemeData data = theme->themeData();
    ASSERT_EQ(data.colorScheme.dark, GetParam().dark);
    const bool rtl = QGuiApplication::layoutDirection() == Qt::RightToLeft;

    for (const char* payload : {kWifi, kContact}) {
        QRResultCard* card = showCard(payload);
        const QRResultType type = card->result().type;
        const QImage shot =
            shoot(type == QRResultType::wifi ? QStringLiteral("card_wifi") : QStringLiteral("card_contact"));
        const QColor typeColor = QRResultPresentation::typeColor(type, data);

        // The action button is filled with the colour of the kind.
        auto* action = card->findChild<QPushButton*>(QStringLiteral("actionButton"));
        // Sampled 6 px in from the button's left edge at half height, a point inside the filled
        // button.
        EXPECT_EQ(at(shot, action, QPoint(6, action->height() / 2)).rgb(), typeColor.rgb());
        // The title reads in the scheme's text colour: dark on light, light on dark.
        auto* title = card->findChild<QLabel*>(QStringLiteral("typeTitle"));
        EXPECT_EQ(title->palette().color(QPalette::WindowText), data.colorScheme.onSurface);
        // Every field row fits inside the card (long values wrap instead of widening it).
        for (QWidget* row : card->findChildren<QWidget*>(QStringLiteral("fieldRow")))
            EXPECT_LE(row->mapTo(card, QPoint(row->width(), 0)).x(), card->width());
        EXPECT_LE(card->mapTo(window.get(), QPoint(card->width(), 0)).x(), window->width());
        // The action's outcome floats over the bottom of the screen in red.
        if (type == QRResultType::wifi) {
            // The Wi-Fi action raises a message in the screen message area found from the card,
            // which must be showing after one event pass.
            QTest::mouseClick(action, Qt::LeftButton);
            QCoreApplication::processEvents();
            ScreenMessageArea* area = ScreenMessageArea::of(card);
            ASSERT_TRUE(area->isShowing());
            const QImage withMessage = shoot(QStringLiteral("card_wifi_message"));
            EXPECT_EQ(at(withMessage, area->bar(), QPoint(area->bar()->width() / 2, 4)).rgb(),
                      QColor(0xFFD32F2F).rgb());
            // geometry().bottom() is y + height − 1, so in the 900 px window the bar's last row is
            // 883, leaving rows 884–899, 16 px, free below it.
            EXPECT_EQ(area->bar()->geometry().bottom(), window->height() - 17);
        }
        // The type icon leads: left of the title, or right of it in a right-to-left screen.
        auto* icon = card->findChild<QLabel*>(QStringLiteral("typeIcon"));
        // In a right-to-left screen the leading side is the right, so the icon's x must exceed the
        // title's.
        if (rtl)
            EXPECT_GT(icon->x(), title->x());
        else
            EXPECT_LT(icon->x(), title->x());
    }
}

// Four runs, both themes in English and in Arabic, named like "light_en" and "dark_ar".
INSTANTIATE_TEST_SUITE_P(Themes, ResultCardLookTest,
                         ::testing::Values(Look{false, "en"}, Look{true, "en"}, Look{false, "ar"}, Look{true, "ar"}),
                         [](const auto& info) {
                             return std::string(info.param.dark ? "dark_" : "light_") + info.param.language;
                         });

} // namespace

} // namespace lumora_test_gui_uikit_result_card_look_test
