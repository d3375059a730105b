#pragma once

#include "config/backend_config.h"
#include "support/temp_data_folder.h"
#include "support/test_http_server.h"

// Fixture for backend clients: a fresh data folder and a test server that the
// program settings point at (anonymous key "test-anon-key"); the settings are
// restored afterwards.
class BackendTest : public DataFolderTest {
protected:
    static constexpr const char* kAnonKey = "test-anon-key";

    BackendTest()
    {
        BackendConfig config = BackendConfig::defaults();
        config.baseUrl = server.baseUrl();
        config.anonKey = QString::fromLatin1(kAnonKey);
        BackendConfig::setCurrent(config);
    }
    ~BackendTest() override { BackendConfig::reset(); }

    TestHttpServer server;
};
