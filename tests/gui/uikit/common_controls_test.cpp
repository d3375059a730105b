/*
 * Exercises the shared widgets (logo, settings button, empty state, divider, text fields) by
 * building a page, pushing it on the fixture's navigation stack, and checking geometry, text and
 * rendered pixels. `clampLines` is tested alone, without a window. The gallery test renders every
 * control in light and dark themes and both layout directions. It can save screenshots when
 * `LUMORA_SHOT_DIR` is set, and it restores the localization and style state it changes.
 */
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "core/app_localizations.h"
#include "core/material_icon.h"
#include "screens/settings/settings_screen.h"
#include "support/ui_window.h"
#include "support/wait_until.h"
#include "ui/app_style.h"
#include "widgets/common/app_bar_divider.h"
#include "widgets/common/app_logo.h"
#include "widgets/common/clamped_label.h"
#include "widgets/common/empty_state_widget.h"
#include "widgets/common/settings_button.h"
#include "widgets/common/smart_text_field.h"
#include "widgets/common/unified_qr_text_field.h"

namespace lumora_test_gui_uikit_common_controls_test {

namespace {

class CommonControlsTest : public UiWindowTest {
protected:
    // A page of controls pushed on the window's stack.
    QWidget* pushPage(const std::function<void(QVBoxLayout*)>& fill)
    {
        // `fill` adds the controls, then a trailing stretch packs them at the top so their
        // positions are predictable.
        auto* page = new QWidget();
        auto* column = new QVBoxLayout(page);
        fill(column);
        column->addStretch(1);
        nav->pushAndForget(page);
        // Lets the pushed page lay out and show before callers read sizes or grab pixels.
        QCoreApplication::processEvents();
        return page;
    }

    void save(const QImage& image, const QString& name)
    {
        // Screenshots are written only when the variable names a directory that exists or can be
        // created; otherwise nothing is saved.
        const QString dir = qEnvironmentVariable("LUMORA_SHOT_DIR");
        if (!dir.isEmpty() && QDir().mkpath(dir))
            image.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
};

TEST_F(CommonControlsTest, LogoFollowsTheThemeAndVariant)
{
    AppLogo* plain = nullptr;
    AppLogo* pro = nullptr;
    pushPage([&](QVBoxLayout* c) {
        c->addWidget(plain = new AppLogo(56, false));
        c->addWidget(pro = new AppLogo(56, true));
    });
    // In the light theme the plain logo uses the dark icon and the pro logo the light one;
    // switching to dark swaps both.
    EXPECT_EQ(plain->assetName(), QStringLiteral("assets/images/dark_icon.png"));
    EXPECT_EQ(pro->assetName(), QStringLiteral("assets/images/light_icon_pro.png"));
    EXPECT_EQ(plain->accessibleName(), QStringLiteral("Lumora"));
    EXPECT_EQ(pro->accessibleName(), QStringLiteral("Lumora Pro"));
    ASSERT_FALSE(plain->pixmap().isNull());
    // The constructor's size sets the rendered height.
    EXPECT_EQ(plain->height(), 56);

    setDark(true);
    EXPECT_EQ(plain->assetName(), QStringLiteral("assets/images/light_icon.png"));
    EXPECT_EQ(pro->assetName(), QStringLiteral("assets/images/dark_icon_pro.png"));
    EXPECT_FALSE(plain->pixmap().isNull());
}

TEST_F(CommonControlsTest, SettingsButtonOpensTheSettingsScreen)
{
    SettingsButton* button = nullptr;
    pushPage([&](QVBoxLayout* c) { c->addWidget(button = new SettingsButton()); });
    // The depth is taken before the click so the test can see exactly one screen pushed.
    const int depth = nav->depth();
    EXPECT_EQ(button->toolTip(), AppLocalizations::translate(QStringLiteral("settings")));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(nav->depth(), depth + 1);
    EXPECT_NE(qobject_cast<SettingsScreen*>(nav->top()), nullptr);
}

TEST_F(CommonControlsTest, EmptyStateShowsRetryOnlyWhenGiven)
{
    int retries = 0;
    EmptyStateWidget* withRetry = nullptr;
    EmptyStateWidget* plain = nullptr;
    pushPage([&](QVBoxLayout* c) {
        c->addWidget(withRetry =
                         new EmptyStateWidget(MaterialIcon::inbox, QStringLiteral("No codes yet"),
                                              QStringLiteral("Codes you create appear here."), [&] { ++retries; }));
        c->addWidget(plain = new EmptyStateWidget(MaterialIcon::inbox, QStringLiteral("Nothing")));
    });
    ASSERT_NE(withRetry->retryButton(), nullptr);
    EXPECT_EQ(withRetry->retryButton()->text(), AppLocalizations::translate(QStringLiteral("tryAgain")));
    QTest::mouseClick(withRetry->retryButton(), Qt::LeftButton);
    EXPECT_EQ(retries, 1);
    // With only an icon and title, neither a retry button nor a message label is created.
    EXPECT_EQ(plain->retryButton(), nullptr);
    EXPECT_EQ(plain->messageLabel(), nullptr);
}

TEST_F(CommonControlsTest, DividerIsTwoPixelsWithAGlowBelowThatTakesNoRoom)
{
    AppBarDivider* divider = nullptr;
    QLabel* below = nullptr;
    QWidget* page = pushPage([&](QVBoxLayout* c) {
        c->setSpacing(0);
        c->setContentsMargins(0, 0, 0, 0);
        c->addWidget(new QLabel(QStringLiteral("bar")));
        c->addWidget(divider = new AppBarDivider());
        c->addWidget(below = new QLabel(QStringLiteral("content")));
    });
    EXPECT_EQ(divider->height(), 2);
    EXPECT_EQ(divider->width(), page->width());
    // Content starts right under the two-pixel bar, so the glow beneath it overlays the content
    // instead of adding height.
    EXPECT_EQ(below->y(), divider->y() + 2);
    ASSERT_NE(divider->glow(), nullptr);
    EXPECT_EQ(divider->glow()->geometry().top(), divider->y() + 2);
    EXPECT_TRUE(divider->glow()->isVisible());

    // Strongest in the middle, fading out at both ends.
    const QImage shot = page->grab().toImage();
    const QColor primary = theme->themeData().colorScheme.primary;
    const QColor mid = shot.pixelColor(page->width() / 2, divider->y());
    const QColor end = shot.pixelColor(divider->x() + 1, divider->y());
    const QColor bg = shot.pixelColor(page->width() / 2, divider->y() - 4);
    // Sums the absolute RGB channel differences, so (10,20,30) against (13,18,30) gives 5.
    auto distance = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    // The centre of the bar is nearer the primary colour than the background four pixels above,
    // and its end nearer the background than the centre.
    EXPECT_LT(distance(mid, primary), distance(bg, primary));
    EXPECT_LT(distance(end, bg), distance(mid, bg));
}

// A page of every control, saved for a look in both themes and right to left.
// The one line-clamping rule of labels and painted cards: a text that fits is
// kept, a wrapped one ends its last line with an ellipsis within the width, and
// a last line ended by a line break of the text keeps its end before the ellipsis.
TEST(ClampLines, KeepsCutsAndEndsWithAnEllipsis)
{
    const QFont font;
    const QFontMetricsF fm(font);
    // The width fits "Added: 40 QR codes" plus an ellipsis with 4 px to spare, so that line can be
    // kept whole before the ellipsis.
    const double width = fm.horizontalAdvance(QStringLiteral("Added: 40 QR codes") + QChar(0x2026)) + 4;
    EXPECT_EQ(ClampedLabel::clampLines(QStringLiteral("Short"), font, width, 2), QStringList{"Short"});
    // Three source lines clamp to two: the second, cut at the text's own line break, keeps its
    // full text and gains the ellipsis.
    EXPECT_EQ(ClampedLabel::clampLines(QStringLiteral("Account\nAdded: 40 QR codes\nAt: 10:00"), font, width, 2),
              (QStringList{"Account", QStringLiteral("Added: 40 QR codes") + QChar(0x2026)}));
    const QStringList wrapped = ClampedLabel::clampLines(
        QStringLiteral("one two three four five six seven eight nine ten eleven twelve"), font, width, 2);
    ASSERT_EQ(wrapped.size(), 2);
    EXPECT_TRUE(wrapped.last().endsWith(QChar(0x2026)));
    for (const QString& line : wrapped)
        EXPECT_LE(fm.horizontalAdvance(line), width) << line.toStdString();
    // A zero width yields no lines at all.
    EXPECT_TRUE(ClampedLabel::clampLines(QStringLiteral("text"), font, 0, 2).isEmpty());
}

TEST_F(CommonControlsTest, GalleryRendersInEveryThemeAndDirection)
{
    // Loads English so translated labels render with real text in the screenshots.
    waitForTask(AppLocalizations::loadLocalizedStrings(QStringLiteral("en")));
    for (const bool dark : {false, true}) {
        for (const bool rtl : {false, true}) {
            setDark(dark);
            AppStyle::applyTheme(theme->themeData()); // as the root window does
            // Setting the direction on the window reaches the new page, which inherits it when
            // pushed.
            window->setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
            SmartTextField* password = nullptr;
            UnifiedQRTextField* url = nullptr;
            QWidget* page = pushPage([&](QVBoxLayout* c) {
                auto* top = new QHBoxLayout();
                top->addWidget(new AppLogo(56, false));
                top->addStretch(1);
                top->addWidget(new SettingsButton());
                c->addLayout(top);
                c->addWidget(new AppBarDivider());
                SmartTextField::Options so;
                so.label = QStringLiteral("E-mail");
                so.icon = 0xe0be; // mail
                c->addWidget(new SmartTextField(so));
                so.label = QStringLiteral("Password");
                so.icon = 0xe897; // lock
                so.obscureText = true;
                so.errorText = QStringLiteral("Wrong password");
                c->addWidget(password = new SmartTextField(so));
                UnifiedQRTextField::Options uo;
                uo.label = QStringLiteral("Website");
                uo.isRequired = true;
                uo.icon = 0xe157; // link
                uo.maxLength = 24;
                c->addWidget(url = new UnifiedQRTextField(uo));
                c->addWidget(new EmptyStateWidget(MaterialIcon::inbox, QStringLiteral("No codes yet"),
                                                  QStringLiteral("Codes you create appear here."), [] {}));
            });
            password->setText(QStringLiteral("secret"));
            url->setText(QStringLiteral("https://lumora.example"));
            // Screenshots taken mid-animation would show labels still over the typed text.
            LUMORA_WAIT_UNTIL(animationsDone(page)); // the labels float away from the text

            const QImage shot = page->grab().toImage();
            save(shot, QStringLiteral("controls_%1_%2").arg(dark ? "dark" : "light", rtl ? "rtl" : "ltr"));
            // The password shows bullets only, and the limit counter counts what was set.
            EXPECT_EQ(password->lineEdit()->displayText(), QString(6, QChar(0x2022)));
            EXPECT_EQ(url->counterLabel()->text(), QStringLiteral("22/24"));
            // The leading icon sits on the side the reading starts from.
            auto* icon = url->findChild<QLabel*>(QStringLiteral("leadingIcon"));
            ASSERT_NE(icon, nullptr);
            // In left-to-right layouts the icon's left edge lies in the field's left half, and in
            // right-to-left layouts in its right half.
            EXPECT_EQ(icon->mapTo(url, QPoint(0, 0)).x() < url->width() / 2, !rtl);
            // Popping keeps the stack from growing across the four iterations.
            nav->pop();
            QCoreApplication::processEvents();
        }
    }
    // Restores the default language and light style so later tests see the start-up state.
    AppLocalizations::resetForTesting();
    AppStyle::applyTheme(BaseTheme::defaultLight());
}

} // namespace

} // namespace lumora_test_gui_uikit_common_controls_test
