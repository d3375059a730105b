// The organisation's code list follows a change of language while it is open.
#include <QEvent>
#include <QLineEdit>
#include <gtest/gtest.h>

#include "gui/orgcodes/org_codes_fixture.h"
#include "widgets/records/qr_search_bar.h"

namespace lumora_test_gui_orgcodes_org_codes_language_test {

namespace {

class OrgCodesLanguage : public OrgCodesFixture {
protected:
    void TearDown() override
    {
        AppLocalizations::selectTable(QStringLiteral("en"));
        OrgCodesFixture::TearDown();
    }
};

// The search field's hint takes the new language with the title.
TEST_F(OrgCodesLanguage, TheSearchHintFollowsALanguageChange)
{
    seed(2);
    SmartAccountCodesScreen* screen = open();
    ASSERT_NE(screen, nullptr);
    QRSearchBar* search = screen->searchBar();
    ASSERT_NE(search, nullptr);
    const QString english = loc("searchQRCodes");
    EXPECT_EQ(search->lineEdit()->placeholderText(), english);

    AppLocalizations::selectTable(QStringLiteral("ar"));
    ASSERT_NE(loc("searchQRCodes"), english);
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(screen, &change);
    EXPECT_EQ(search->lineEdit()->placeholderText(), loc("searchQRCodes"));
}

} // namespace

} // namespace lumora_test_gui_orgcodes_org_codes_language_test
