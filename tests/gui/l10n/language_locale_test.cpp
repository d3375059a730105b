// The chosen language reaches Qt itself: the default locale of the program's
// number and date texts, and Qt's own texts of its standard controls.
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <gtest/gtest.h>

#include <algorithm>

#include "core/app_localizations.h"
#include "providers/language_provider.h"
#include "screens/console/dev_request_card.h"
#include "screens/org/notification_view.h"
#include "support/temp_data_folder.h"
#include "support/wait_for_task.h"

namespace lumora_test_gui_l10n_language_locale_test {

namespace {

class LanguageLocaleTest : public DataFolderTest {
protected:
    void TearDown() override
    {
        waitForTask(provider.setLanguage(QStringLiteral("en")));
        DataFolderTest::TearDown();
    }

    // What a standard Cancel button reads right now.
    static QString cancelText()
    {
        QDialogButtonBox box(QDialogButtonBox::Cancel);
        return box.button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&'));
    }

    LanguageProvider provider;
};

// Whether a text writes a digit other than 0-9 (Arabic-Indic, Eastern Arabic-Indic, ...).
bool hasOtherDigits(const QString& text)
{
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.isDigit() && (c < QLatin1Char('0') || c > QLatin1Char('9')); });
}

TEST_F(LanguageLocaleTest, TheLanguageDrivesTheDefaultLocaleAndQtsOwnTexts)
{
    struct Case {
        const char* code;
        QLocale::Language language;
        const char* cancel;
    };
    const Case cases[] = {
        {"fr", QLocale::French, "Annuler"},
        {"tr", QLocale::Turkish, "İptal"},
        {"ar", QLocale::Arabic, "ألغِ"},
        {"en", QLocale::English, "Cancel"},
    };
    for (const Case& c : cases) {
        waitForTask(provider.setLanguage(QString::fromLatin1(c.code)));
        EXPECT_EQ(QLocale().language(), c.language) << c.code;
        EXPECT_EQ(cancelText(), QString::fromUtf8(c.cancel)) << c.code;
    }
    // A number written through the default locale follows the language.
    waitForTask(provider.setLanguage(QStringLiteral("fr")));
    EXPECT_EQ(QLocale().toString(1234.5, 'f', 1), QString::fromUtf8("1\u202f234,5"));
}

// Arabic texts write the digits 0-9 wherever they come from: the tables'
// counts, a notification's times and day headers, a request card's time, and
// whatever goes through the default locale (spin boxes, calendars), while
// months keep their Arabic names.
TEST_F(LanguageLocaleTest, ArabicTextsWriteOneKindOfDigitsEverywhere)
{
    waitForTask(provider.setLanguage(QStringLiteral("ar")));
    const QDateTime at(QDate(2026, 3, 2), QTime(9, 5));
    const QString shown[] = {
        QLocale().toString(1234),
        QLocale().toString(at, QStringLiteral("d MMMM yyyy")),
        DevRequestCard::timeText(at),
        NotificationView::headerLabel(QStringLiteral("2026-03-02")),
        NotificationView::formatTime(at, at.addSecs(3 * 3600)),
        AppLocalizations::translateNotification(QStringLiteral("notif_balance_request_sent_body"),
                                                {{QStringLiteral("qr"), 3},
                                                 {QStringLiteral("scans"), 12},
                                                 {QStringLiteral("at"), QStringLiteral("2026-03-02T09:05:00")}}),
    };
    for (const QString& text : shown)
        EXPECT_FALSE(hasOtherDigits(text)) << text.toStdString();
    EXPECT_EQ(QLocale().toString(1234), QStringLiteral("1,234"));
    EXPECT_EQ(DevRequestCard::timeText(at), QStringLiteral("مارس 2, 09:05"));
    EXPECT_EQ(NotificationView::headerLabel(QStringLiteral("2026-03-02")), QStringLiteral("مارس 2, 2026"));
    EXPECT_EQ(AppLocalizations::localeFor(QStringLiteral("ar")).language(), QLocale::Arabic);
}

} // namespace

} // namespace lumora_test_gui_l10n_language_locale_test
