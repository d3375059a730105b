#pragma once

#include <QCoroTask>

// Consent hooks of the platforms that show consent forms; inert on the desktop.
class ConsentService {
public:
    static QCoro::Task<> ensure() { co_return; }
    static QCoro::Task<bool> privacyOptionsRequired() { co_return false; }
    static QCoro::Task<> showPrivacyOptions() { co_return; }
};
