#pragma once
// The time a server spends on each client, counted in the process's ledger
// (`ClientLedger::Resource::ServingTime`, microseconds a second): the
// stretches a serving thread spends reading, parsing, handling and answering
// a client's requests, and the decoding of its pictures on a worker thread.
// An address that has spent its share of the current second waits: the
// front reads none of its sockets until the next second (`mustWait`,
// `msUntilNextWindow`), while other addresses' requests go on being served.
#include <QElapsedTimer>
#include <QString>

namespace servingtime {

// Books `micros` of serving time to the address key (spent already, so
// whatever the bounds).
void charge(const QString& key, qint64 micros);
// Whether the address key has spent its share of serving time in the current
// second (or the process its cap): its sockets are not read until the next.
bool mustWait(const QString& key);
// Milliseconds until the ledger's rate windows start again (at least 1).
int msUntilNextWindow();

// Times a stretch of work and books it to an address key when it ends (an
// empty key books nothing).
class Stretch {
public:
    explicit Stretch(QString key);
    ~Stretch();
    Stretch(const Stretch&) = delete;
    Stretch& operator=(const Stretch&) = delete;

private:
    QString m_key;
    QElapsedTimer m_clock;
};

} // namespace servingtime
