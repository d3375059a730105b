// The creator's state: what it starts from and the values derived from it.
#include <gtest/gtest.h>

#include "screens/create/qr_creator_state.h"
#include "support/qt_printers.h"

namespace lumora_test_unit_creator_state {

// A regular creator starts at step 0 with public_direct, default style, the code centred at (0.5,
// 0.5) with scale 0.25, and a batch of "1". A smart creator starts with no visibility, which still
// counts as public. inOrg follows the second argument.
TEST(CreatorState, StartsByMode)
{
    const QRCreatorState regular = QRCreatorState::initial(QRCreatorMode::regular, false);
    EXPECT_EQ(regular.step, 0);
    EXPECT_EQ(regular.settings.visibility, QStringLiteral("public_direct"));
    EXPECT_FALSE(regular.isSmart());
    EXPECT_EQ(regular.style, QRStyleOptions());
    EXPECT_EQ(regular.qrOffset, QPointF(0.5, 0.5));
    EXPECT_DOUBLE_EQ(regular.qrScale, 0.25);
    EXPECT_EQ(regular.settings.batchText, QStringLiteral("1"));
    EXPECT_EQ(regular.batchCount(), 1);

    const QRCreatorState org = QRCreatorState::initial(QRCreatorMode::smart, true);
    EXPECT_FALSE(org.settings.visibility.has_value());
    EXPECT_TRUE(org.isPublic()) << "no visibility reads as public_direct";
    EXPECT_TRUE(org.inOrg());
    EXPECT_FALSE(QRCreatorState::initial(QRCreatorMode::smart, false).inOrg());
}

// Only values starting with "public_" count as public; "private_org" does not.
TEST(CreatorState, VisibilityIsPublicByPrefix)
{
    QRCreatorState s = QRCreatorState::initial(QRCreatorMode::smart, true);
    for (const auto& [value, isPublic] : {std::pair{"public_direct", true}, std::pair{"public_tracked", true},
                                          std::pair{"private_org", false}}) {
        s.settings.visibility = QString::fromLatin1(value);
        EXPECT_EQ(s.isPublic(), isPublic) << value;
    }
}

} // namespace lumora_test_unit_creator_state
