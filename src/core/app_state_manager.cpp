#include "core/app_state_manager.h"

AppStateManager& AppStateManager::instance()
{
    // Never destroyed: listeners may still disconnect from it during shutdown.
    static AppStateManager* manager = new AppStateManager;
    return *manager;
}

void AppStateManager::notifyListeners() { Q_EMIT changed(); }
