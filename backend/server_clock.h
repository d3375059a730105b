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

inline QDateTime now() { return QDateTime::currentDateTimeUtc().addMSecs(offsetMs().load()); }

// Moves the clock of this process forward.
inline void advance(qint64 ms) { offsetMs() += ms; }

inline void reset() { offsetMs() = 0; }

inline QString iso(const QDateTime& at) { return at.toUTC().toString(Qt::ISODateWithMs); }

inline QString isoIn(qint64 seconds) { return iso(now().addSecs(seconds)); }

} // namespace serverclock
