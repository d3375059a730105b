#pragma once

// A second installation of the program (lumora_org_peer) as a child process:
// its own data folder, signed in as a member by its device code against the
// server at baseUrl, polling every `poll`. Every line it prints is kept.
// Only the executables that define LUMORA_ORG_PEER_BINARY can use it.
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>

#include "support/event_wait.h"

class OrgPeerProcess {
public:
    OrgPeerProcess(const QString& device, const QString& baseUrl, const QString& key, std::chrono::milliseconds poll)
    {
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput,
                         [this] { m_out += QString::fromUtf8(m_process.readAllStandardOutput()); });
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(QStringLiteral(LUMORA_ORG_PEER_BINARY),
                        {m_data.path(), device, baseUrl, key, QString::number(poll.count())});
    }
    ~OrgPeerProcess()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
    }
    OrgPeerProcess(const OrgPeerProcess&) = delete;
    OrgPeerProcess& operator=(const OrgPeerProcess&) = delete;

    // Waits until the peer printed a line that is exactly `line`, at least
    // `times` times; false when it never did or the peer ended first.
    bool waitLine(const QString& line, int times = 1)
    {
        return QTest::qWaitFor(
                   [&] { return lines().count(line) >= times || m_process.state() == QProcess::NotRunning; },
                   kEventWaitMs)
            && lines().count(line) >= times;
    }
    QStringList lines() const { return m_out.split(QLatin1Char('\n')); }
    // What it printed, its error output after.
    QString output() { return m_out + QString::fromUtf8(m_process.readAllStandardError()); }

    // Runs the peer once in one of its modes that end by themselves ("ready",
    // "--window") over a fresh data folder, and gives the non-empty lines it
    // printed; a peer still running after the event wait is killed.
    static QStringList runMode(const QString& mode, const QString& baseUrl, const QString& key)
    {
        QTemporaryDir data;
        QProcess peer;
        peer.setProcessChannelMode(QProcess::SeparateChannels);
        peer.start(QStringLiteral(LUMORA_ORG_PEER_BINARY), {mode, data.path(), baseUrl, key});
        (void)QTest::qWaitFor([&] { return peer.state() == QProcess::NotRunning; }, kEventWaitMs);
        if (peer.state() != QProcess::NotRunning) {
            peer.kill();
            peer.waitForFinished(5000);
        }
        QStringList lines = QString::fromUtf8(peer.readAllStandardOutput()).split(QLatin1Char('\n'));
        lines.removeAll(QString());
        // A peer that printed its lines and then crashed on its way out has
        // not done its part: the caller's comparison sees it.
        if (peer.exitStatus() == QProcess::CrashExit)
            lines << QStringLiteral("crashed");
        return lines;
    }

private:
    QTemporaryDir m_data;
    QProcess m_process;
    QString m_out;
};
