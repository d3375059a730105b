// The creator's state: what it starts from and the values derived from it.
#include <gtest/gtest.h>

#include "screens/create/qr_creator_state.h"
#include "support/qt_printers.h"

namespace lumora_test_unit_creator_state {

TEST(CreatorState, StartsByMode)
{
    const QRCreatorState regular = QRCreatorState::initial(QRCreatorMode::regular, false);
    EXPECT_EQ(regular.step, 0);
    EXPECT_EQ(regular.visibility, QStringLiteral("public_direct"));
    EXPECT_FALSE(regular.isSmart());
    EXPECT_EQ(regular.style, QRStyleOptions());
    EXPECT_EQ(regular.qrOffset, QPointF(0.5, 0.5));
    EXPECT_DOUBLE_EQ(regular.qrScale, 0.25);
    EXPECT_EQ(regular.batchText, QStringLiteral("1"));

    const QRCreatorState org = QRCreatorState::initial(QRCreatorMode::smart, true);
    EXPECT_FALSE(org.visibility.has_value());
    EXPECT_TRUE(org.isPublic()) << "no visibility reads as public_direct";
    EXPECT_TRUE(org.inOrg());
    EXPECT_FALSE(QRCreatorState::initial(QRCreatorMode::smart, false).inOrg());
}

TEST(CreatorState, VisibilityIsPublicByPrefix)
{
    QRCreatorState s = QRCreatorState::initial(QRCreatorMode::smart, true);
    for (const auto& [value, isPublic] : {std::pair{"public_direct", true}, std::pair{"public_tracked", true},
                                          std::pair{"private_org", false}}) {
        s.visibility = QString::fromLatin1(value);
        EXPECT_EQ(s.isPublic(), isPublic) << value;
    }
}

struct CountCase {
    const char* text;
    int batch;
    std::optional<int> positive;
};

TEST(CreatorState, CountsFromTheirTexts)
{
    const CountCase cases[] = {
        {"abc", 1, std::nullopt}, {"0", 1, std::nullopt},  {"-3", 1, std::nullopt},
        {"750", 500, 750},        {" 12 ", 12, 12},         {"", 1, std::nullopt},
        {"1", 1, 1},              {"500", 500, 500},        {"99999999999999999999", 1, std::nullopt},
    };
    for (const CountCase& c : cases) {
        EXPECT_EQ(QRCreatorState::batchCountOf(QString::fromLatin1(c.text)), c.batch) << c.text;
        EXPECT_EQ(QRCreatorState::positiveCountOf(QString::fromLatin1(c.text)), c.positive) << c.text;
    }
    QRCreatorState s;
    s.maxScansPerDeviceText = QStringLiteral(" 3");
    s.maxTotalScansText = QStringLiteral("x");
    EXPECT_EQ(s.maxScansPerDevice(), 3);
    EXPECT_EQ(s.maxTotalScans(), std::nullopt);
}

} // namespace lumora_test_unit_creator_state
