#pragma once

// The test executables hold every area of their kind; CTest labels each suite
// with the area its tests lie in. `<exe> --lumora_suite_areas` prints one line
// per suite: its name, then every area (folder tests/<kind>/<area>/) that
// holds one of its tests.
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace lumora_test_support {

// The area of a test file's path: the folder after tests/<kind>/; empty when
// the path lies elsewhere.
inline std::string testAreaOf(const std::string& file)
{
    for (const char* kind : {"/tests/unit/", "/tests/gui/", "/tests/e2e/", "/tests/x11/"}) {
        const std::string::size_type at = file.rfind(kind);
        if (at == std::string::npos)
            continue;
        const std::string rest = file.substr(at + std::strlen(kind));
        const std::string::size_type slash = rest.find('/');
        return slash == std::string::npos ? std::string() : rest.substr(0, slash);
    }
    return {};
}

// Prints the suites with their areas when asked; true when it did (the
// executable then ends). Called after InitGoogleTest, which registers the
// parameterised suites.
inline bool printSuiteAreasIfAsked(int argc, char** argv)
{
    bool asked = false;
    for (int i = 1; i < argc; ++i)
        asked = asked || std::strcmp(argv[i], "--lumora_suite_areas") == 0;
    if (!asked)
        return false;
    const testing::UnitTest& tests = *testing::UnitTest::GetInstance();
    for (int i = 0; i < tests.total_test_suite_count(); ++i) {
        const testing::TestSuite& suite = *tests.GetTestSuite(i);
        std::set<std::string> areas;
        for (int j = 0; j < suite.total_test_count(); ++j) {
            const std::string area = testAreaOf(suite.GetTestInfo(j)->file());
            if (!area.empty())
                areas.insert(area);
        }
        std::printf("%s", suite.name());
        for (const std::string& area : areas)
            std::printf(" %s", area.c_str());
        std::printf("\n");
    }
    return true;
}

} // namespace lumora_test_support
