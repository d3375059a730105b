#pragma once

#include <QStringList>

#include "platform/realtime_client.h"

// A realtime client that joins and leaves nothing: it records the names of
// the channels subscribed and removed (in `log`, as "join:<name>" and
// "leave:<name>"), answers every subscription as subscribed, lets a test
// push a change into a channel by name, and report a status to every
// channel it holds (a dropped socket: closed, then subscribed on the rejoin).
class FakeRealtimeClient : public RealtimeClient {
public:
    using RealtimeClient::RealtimeClient;

    QStringList log;

    RealtimeChannel* find(const QString& name) const
    {
        for (RealtimeChannel* c : channels())
            if (c->name() == name)
                return c;
        return nullptr;
    }
    // Delivers a change to the channel of that name; false when none is open.
    bool push(const QString& name, const RealtimeChange& change) const
    {
        RealtimeChannel* c = find(name);
        if (!c)
            return false;
        c->deliver(change);
        return true;
    }

    // Reports `status` to every channel held, as the client does when its
    // socket drops (closed) and when a reconnect has joined them again (subscribed).
    void reportToAll(RealtimeStatus status, const QString& error = QString()) const
    {
        for (RealtimeChannel* c : channels())
            c->report(status, error);
    }

protected:
    void join(RealtimeChannel* channel) override
    {
        log << QStringLiteral("join:") + channel->name();
        channel->report(RealtimeStatus::subscribed);
    }
    void leave(RealtimeChannel* channel) override { log << QStringLiteral("leave:") + channel->name(); }
};
