#include "front/serving_time.h"

#include "front/client_ledger.h"

#include <chrono>
#include <utility>

namespace servingtime {

void charge(const QString& key, qint64 micros)
{
    if (key.isEmpty() || micros <= 0)
        return;
    ClientLedger::process().force(key, ClientLedger::Resource::ServingTime, micros);
}

bool mustWait(const QString& key)
{
    if (key.isEmpty())
        return false;
    // A microsecond's take: refused once the address holds its share (or the
    // process its cap) in this second.
    return !ClientLedger::process().take(key, ClientLedger::Resource::ServingTime, 1);
}

int msUntilNextWindow()
{
    const qint64 ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    return int(1000 - ms % 1000) + 1;
}

Stretch::Stretch(QString key)
    : m_key(std::move(key))
{
    m_clock.start();
}

Stretch::~Stretch() { charge(m_key, m_clock.nsecsElapsed() / 1000); }

} // namespace servingtime
