#pragma once

// The harness's backend server with the program's settings pointed at it, a
// fresh data folder for the program's preferences, and the program's backend
// services back in their first state before and after each test.
#include <memory>

#include "backend_harness.h"
#include "config/backend_config.h"
#include "services/backend/account_slot_service.h"
#include "services/backend/admin_ads_service.h"
#include "services/backend/pro_gate_service.h"
#include "services/backend/resolver_url_service.h"
#include "support/temp_data_folder.h"

class ProgramBackendTest : public BackendTest {
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        if (IsSkipped())
            return;
        m_data = std::make_unique<TempDataFolder>();
        BackendConfig config = BackendConfig::defaults();
        config.baseUrl = m_server->publicUrl();
        config.anonKey = QString::fromLatin1(kAnonKey);
        BackendConfig::setCurrent(config);
        resetServices();
    }
    void TearDown() override
    {
        resetServices();
        BackendConfig::reset();
        m_data.reset();
        BackendTest::TearDown();
    }

    std::unique_ptr<TempDataFolder> m_data;

private:
    static void resetServices()
    {
        AdminAdsService::instance().resetForTesting();
        ProGateService::resetForTesting();
        ResolverUrlService::resetForTesting();
        AccountSlotService::resetForTesting();
    }
};
