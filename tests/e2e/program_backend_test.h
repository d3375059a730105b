#pragma once

// The harness's backend server with the program's settings pointed at it, a
// fresh data folder for the program's preferences, and the program's backend
// services back in their first state before and after each test: every call a
// test left in flight is abandoned (its answer, late or not, reaches no one)
// and the process-wide state those answers set (the section's gate, the
// resolver link, the ad placements, the cached organisation lists, pictures
// and published templates) starts afresh.
#include <memory>

#include "backend_harness.h"
#include "config/ad_placements.h"
#include "config/backend_config.h"
#include "core/http_client.h"
#include "services/backend/account_slot_service.h"
#include "services/backend/admin_ads_service.h"
#include "services/backend/pro_cache.h"
#include "services/backend/pro_gate_service.h"
#include "services/backend/resolver_url_service.h"
#include "services/files/network_image_loader.h"
#include "services/templates/ready_templates_service.h"
#include "support/temp_data_folder.h"

// The program's backend settings pointed at a harness server, over a fresh
// data folder; the settings go back to their defaults when it goes.
class ProgramBackendSettings {
public:
    ProgramBackendSettings(const QString& baseUrl, const char* anonKey)
    {
        BackendConfig config = BackendConfig::defaults();
        config.baseUrl = baseUrl;
        config.anonKey = QString::fromLatin1(anonKey);
        BackendConfig::setCurrent(config);
        // The server shares the machine with the rest of the suite: its replies
        // are waited for, not raced against the program's call limits.
        HttpClient::limitScale = kLimitScale;
    }
    ~ProgramBackendSettings()
    {
        HttpClient::limitScale = 1;
        BackendConfig::reset();
    }
    ProgramBackendSettings(const ProgramBackendSettings&) = delete;
    ProgramBackendSettings& operator=(const ProgramBackendSettings&) = delete;

private:
    static constexpr int kLimitScale = 10;
    TempDataFolder m_data;
};

class ProgramBackendTest : public BackendTest {
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        if (IsSkipped())
            return;
        m_program = std::make_unique<ProgramBackendSettings>(m_server->publicUrl(), kAnonKey);
        resetServices();
    }
    void TearDown() override
    {
        resetServices();
        m_program.reset();
        BackendTest::TearDown();
    }

    std::unique_ptr<ProgramBackendSettings> m_program;

    // What the fixture does between two tests (also at the start and end of each).
    static void resetServices()
    {
        HttpClient::abandonCallsInFlight();
        AdminAdsService::instance().resetForTesting();
        ProGateService::resetForTesting();
        ResolverUrlService::resetForTesting();
        AccountSlotService::resetForTesting();
        ProCache::clear();
        NetworkImageLoader::instance().reset();
        ReadyTemplatesService::resetForTesting();
        AdPlacements::resetForTesting();
    }
};
