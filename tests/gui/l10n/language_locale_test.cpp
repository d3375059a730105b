// The chosen language reaches Qt itself: the default locale of the program's
// number and date texts, and Qt's own texts of its standard controls.
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <gtest/gtest.h>

#include "providers/language_provider.h"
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

} // namespace

} // namespace lumora_test_gui_l10n_language_locale_test
