/*
 * Runs extra BackendServer instances, each on a thread of its own, using a copy of the first
 * server's options with its own thread slot. start() launches the threads one at a time and blocks
 * on each thread's promise until its server has started or failed. A failure stops every thread
 * already running. stop() asks each event loop to quit before waiting for any of them.
 */
#include "serving_threads.h"

#include "front/backend_server.h"

#include <QThread>
#include <future>

class ServingThreads::Thread : public QThread {
public:
    explicit Thread(ServerOptions options)
        : m_options(std::move(options))
    {
    }
    std::future<QString> started() { return m_started.get_future(); }

protected:
    void run() override
    {
        // The server and everything it opens belong to this thread: Qt's
        // database connections and sockets are used only where they were made.
        BackendServer server;
        QString error;
        if (!server.start(m_options, &error)) {
            // start() reads an empty string as success, so a failure without a message is given
            // one.
            m_started.set_value(error.isEmpty() ? QStringLiteral("a serving thread could not start") : error);
            return;
        }
        m_started.set_value({});
        exec();
    }

private:
    ServerOptions m_options;
    std::promise<QString> m_started;
};

ServingThreads::ServingThreads(ServerOptions options, quint16 port, int threads)
    : m_options(std::move(options))
    , m_count(std::max(0, threads - 1))
{
    m_options.port = port;
    m_options.reusePort = true;
}

ServingThreads::~ServingThreads() { stop(); }

bool ServingThreads::start(QString* error)
{
    for (int slot = 1; slot <= m_count; ++slot) {
        ServerOptions options = m_options;
        options.threadSlot = slot;
        auto thread = std::make_unique<Thread>(options);
        std::future<QString> started = thread->started();
        thread->start();
        const QString failure = started.get();
        // The failed thread is kept so that stop() also waits for it to finish.
        m_threads.push_back(std::move(thread));
        if (!failure.isEmpty()) {
            stop();
            if (error)
                *error = failure;
            return false;
        }
    }
    return true;
}

void ServingThreads::stop()
{
    for (auto& thread : m_threads)
        thread->quit();
    // Every loop is told to quit before any wait, so the servers shut down together rather than
    // one after another.
    for (auto& thread : m_threads)
        thread->wait();
    m_threads.clear();
}
