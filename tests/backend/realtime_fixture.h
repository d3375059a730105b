#pragma once
// The base of the realtime tests: an organisation fixture with the channel
// socket's address and the join filters and credentials its tests use.
#include "org_fixture.h"
#include "realtime_channel.h"

class RealtimeOrgTest : public OrgTest {
protected:
    QString socketUrl(quint16 port) const
    {
        return QStringLiteral("ws://127.0.0.1:%1/realtime/v1/websocket?apikey=%2&vsn=1.0.0")
            .arg(port)
            .arg(QString::fromLatin1(kAnonKey));
    }
    QString socketUrl() const { return socketUrl(m_server->port()); }
    static QString filterOf(const OrgSession& org) { return QStringLiteral("account_id=eq.") + org.id; }
    // The owner session's credential.
    static Json ownerOf(const OrgSession& org) { return joinCredential(org.code, org.device, org.token); }
};
