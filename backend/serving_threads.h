#pragma once
// The extra serving threads of a server process started with "--threads N":
// N-1 more servers, each on a thread of its own with its own event loop,
// database connection, realtime listener and listening socket on the port of
// the process's first server (SO_REUSEPORT: the kernel spreads connections
// over them). They share nothing in memory; whatever must hold across them
// lives in the database, as it does across worker processes.
#include "server_options.h"

#include <QString>
#include <memory>
#include <vector>

class ServingThreads {
public:
    // `options` are the first server's, `port` the port it listens on.
    ServingThreads(ServerOptions options, quint16 port, int threads);
    ~ServingThreads();
    ServingThreads(const ServingThreads&) = delete;
    ServingThreads& operator=(const ServingThreads&) = delete;

    // Starts the threads and waits until each server listens; when one
    // cannot start, stops the others and says why.
    bool start(QString* error);
    // Ends every thread's event loop and waits for its server to close.
    void stop();

private:
    class Thread;
    ServerOptions m_options;
    int m_count = 0;
    std::vector<std::unique_ptr<Thread>> m_threads;
};
