#include <gtest/gtest.h>

#include <QtGlobal>

#include "config/backend_config.h"

namespace lumora_test_unit_foundation_backend_config_test {

namespace {

// Sets or clears environment variables for one test and restores them after.
class EnvironmentTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        qunsetenv("LUMORA_BACKEND_URL");
        qunsetenv("LUMORA_BACKEND_ANON_KEY");
        BackendConfig::reset();
    }
};

TEST_F(EnvironmentTest, VariablesReplaceTheCompiledInServerAndKey)
{
    qputenv("LUMORA_BACKEND_URL", "https://backend.example.org:8443/");
    qputenv("LUMORA_BACKEND_ANON_KEY", "other-key");
    BackendConfig::applyEnvironment();
    const BackendConfig& c = BackendConfig::current();
    EXPECT_EQ(c.baseUrl, QStringLiteral("https://backend.example.org:8443"));
    EXPECT_EQ(c.anonKey, QStringLiteral("other-key"));
    EXPECT_EQ(c.functionUrl(QStringLiteral("scan_code")),
              QStringLiteral("https://backend.example.org:8443/functions/v1/scan_code"));
    // What the environment does not name keeps its compiled-in value; a web host that is
    // the backend's own address (where it serves the resolver pages) moves with it.
    const BackendConfig defaults = BackendConfig::defaults();
    EXPECT_EQ(c.webHost, defaults.webHost == defaults.baseUrl ? c.baseUrl : defaults.webHost);
    EXPECT_EQ(c.syncPort, BackendConfig::defaults().syncPort);
}

TEST_F(EnvironmentTest, UnsetOrEmptyVariablesKeepTheDefaults)
{
    qputenv("LUMORA_BACKEND_URL", "  ");
    BackendConfig::applyEnvironment();
    EXPECT_EQ(BackendConfig::current().baseUrl, BackendConfig::defaults().baseUrl);
    EXPECT_EQ(BackendConfig::current().anonKey, BackendConfig::defaults().anonKey);
}

} // namespace

} // namespace lumora_test_unit_foundation_backend_config_test
