#include <gtest/gtest.h>

#include "core/json.h"

namespace lumora_test_unit_foundation_json_helpers_test {

namespace {

// A whole number read from a reply: integers as they stand, fractions dropped,
// and a number no 64-bit integer can hold read as the fallback instead of
// being converted (which is undefined behaviour).
TEST(JsonHelpersTest, IntegerReadsWholeNumbersAndFallsBackOutsideTheRange)
{
    struct Case {
        const char* text;
        qint64 expected;
    };
    const Case cases[] = {
        {R"({"n": 42})", 42},
        {R"({"n": -7})", -7},
        {R"({"n": 6.0})", 6},
        {R"({"n": -2.9})", -2},
        {R"({"n": 9007199254740992.0})", 9007199254740992LL},
        {R"({"n": 3e22})", -1},
        {R"({"n": -3e22})", -1},
        {R"({"n": 9.3e18})", -1},
        {R"({"n": -9.3e18})", -1},
        {R"({"n": "12"})", -1},
        {R"({"m": 12})", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<ordered_json> obj = json::parse(QByteArray(c.text));
        ASSERT_TRUE(obj.has_value());
        EXPECT_EQ(json::integer(*obj, "n", -1), c.expected);
    }
}

} // namespace

} // namespace lumora_test_unit_foundation_json_helpers_test
