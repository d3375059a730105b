#pragma once
// The worker processes of a server started with "--workers N": the first
// process serves and starts N-1 copies of itself on the same port (each with
// its own database connection), restarts any that ends while the group runs,
// and stops them when it stops. A worker ends with the first process.
#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <vector>

class QProcess;

class WorkerGroup : public QObject {
    Q_OBJECT
public:
    // `arguments` are the first process's own (without the program name);
    // the workers get them with the actual port and "--workers 1".
    WorkerGroup(QStringList arguments, quint16 port, int workers, QObject* parent = nullptr);
    ~WorkerGroup() override;

    void start();
    // Stops every worker (SIGTERM, then SIGKILL after a grace time) and waits.
    void stop();

    // The environment variable that makes a process a worker of a group, and
    // names its slot (1…).
    static constexpr const char* kSlotVariable = "LUMORA_WORKER_SLOT";

private:
    struct Worker {
        QProcess* process = nullptr;
        QElapsedTimer running;
    };
    void launch(int slot);
    void onFinished(int slot);

    QStringList m_arguments;
    std::vector<Worker> m_workers; // index = slot - 1
    bool m_stopping = false;
};
