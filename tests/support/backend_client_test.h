#pragma once

#include "config/backend_config.h"
#include "support/temp_data_folder.h"
#include "support/test_http_server.h"

// Fixture for the program's backend clients: a fresh data folder and a test
// server that the program settings point at (anonymous key "test-anon-key");
// the settings are restored afterwards.
class BackendClientTest : public DataFolderTest {
protected:
    static constexpr const char* kAnonKey = "test-anon-key";

    BackendClientTest()
    {
        BackendConfig config = BackendConfig::defaults();
        config.baseUrl = server.baseUrl();
        config.anonKey = QString::fromLatin1(kAnonKey);
        BackendConfig::setCurrent(config);
    }
    ~BackendClientTest() override { BackendConfig::reset(); }

    TestHttpServer server;
};
