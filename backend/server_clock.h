#pragma once
// The one clock the server reads. Tests move it forward to check the time
// rules (slot staleness, token binding, one-time code expiry, bans, windows)
// without waiting.
#include <QDateTime>
#include <QString>
#include <atomic>

namespace serverclock {

inline std::atomic<qint64>& offsetMs()
{
    static std::atomic<qint64> offset{0};
    return offset;
}

// A stopped clock (milliseconds since the epoch), 0 when the clock runs.
inline std::atomic<qint64>& stoppedAtMs()
{
    static std::atomic<qint64> at{0};
    return at;
}

inline QDateTime now()
{
    const qint64 stopped = stoppedAtMs().load();
    const QDateTime base =
        stopped != 0 ? QDateTime::fromMSecsSinceEpoch(stopped, Qt::UTC) : QDateTime::currentDateTimeUtc();
    return base.addMSecs(offsetMs().load());
}

// Moves the clock of this process forward.
inline void advance(qint64 ms) { offsetMs() += ms; }

// Stops the clock at its current reading (per-second windows then hold
// however slowly a test runs); advance() still moves it.
inline void stop() { stoppedAtMs() = now().toMSecsSinceEpoch() - offsetMs().load(); }

inline void reset()
{
    offsetMs() = 0;
    stoppedAtMs() = 0;
}

inline QString iso(const QDateTime& at) { return at.toUTC().toString(Qt::ISODateWithMs); }

inline QString isoIn(qint64 seconds) { return iso(now().addSecs(seconds)); }

} // namespace serverclock
