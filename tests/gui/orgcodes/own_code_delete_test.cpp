// A member's code list deletes the codes its own device created and offers no
// deletion of another device's (the backend serves that to the
// administrator's session alone); a page that acts for the organisation
// deletes every code.
#include <QTest>
#include <gtest/gtest.h>

#include "gui/orgcodes/org_codes_fixture.h"
#include "support/event_wait.h"

namespace lumora_test_gui_orgcodes_own_code_delete_test {

namespace {

class OwnCodeDelete : public OrgCodesFixture { };

TEST_F(OwnCodeDelete, AMemberDeletesOnlyItsOwnDevicesCodes)
{
    seed(2);
    rows[0]["creator_device_code"] = "dev-gui-000111"; // this device's
    rows[1]["creator_device_code"] = nullptr; // another device's, whose code is not shown
    SmartAccountCodesScreen* screen = open(false);
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(rowKeys(screen), (QStringList{"ORG1-C1", "ORG1-C2"}));
    QRCardList* list = screen->list();
    EXPECT_TRUE(list->offers(0, QRCardList::Action::remove));
    EXPECT_FALSE(list->offers(1, QRCardList::Action::remove));
    EXPECT_TRUE(list->offers(1, QRCardList::Action::download));

    // Its slide pane shows no delete button, and neither the pane nor the Delete key deletes it.
    list->openActions(1, false);
    EXPECT_FALSE(list->actionButton(QRCardList::Action::remove)->isVisibleTo(list->actionPane()));
    list->openActions(0, false);
    EXPECT_TRUE(list->actionButton(QRCardList::Action::remove)->isVisibleTo(list->actionPane()));
    list->closeActions(false);
    list->trigger(1, QRCardList::Action::remove);
    list->setCurrentIndex(list->model()->index(1, 0));
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(rowKeys(screen), (QStringList{"ORG1-C1", "ORG1-C2"}));

    list->trigger(0, QRCardList::Action::remove);
    clock.advance(4000);
    LUMORA_WAIT_EQ(deleted, QStringList{"ORG1-C1"});
    EXPECT_EQ(rowKeys(screen), QStringList{"ORG1-C2"});
}

TEST_F(OwnCodeDelete, APageThatActsForTheOrganisationDeletesEveryCode)
{
    seed(2);
    SmartAccountCodesScreen* screen = open(true);
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->list()->offers(0, QRCardList::Action::remove));
    EXPECT_TRUE(screen->list()->offers(1, QRCardList::Action::remove));
}

} // namespace

} // namespace lumora_test_gui_orgcodes_own_code_delete_test
