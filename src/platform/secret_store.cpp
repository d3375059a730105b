#include "platform/secret_store.h"

#include <QCoroSignal>
#include <QPointer>
#include <qt6keychain/keychain.h>

#include "core/log.h"

namespace {

const QString kServiceName = QStringLiteral("lumora");

SecretStore::Status statusOf(const QKeychain::Job& job)
{
    switch (job.error()) {
    case QKeychain::NoError:
        return SecretStore::Status::ok;
    case QKeychain::EntryNotFound:
        return SecretStore::Status::notFound;
    default:
        // The keyring library has no availability query: any other error
        // (no backend, no daemon, access refused) means no usable keyring.
        qCInfo(lcPlatform) << "system keyring unavailable:" << job.error();
        return SecretStore::Status::unavailable;
    }
}

// Starts the job and waits for its finished signal. The caller reads the job
// afterwards; it is deleted by the event loop later.
QCoro::Task<SecretStore::Status> runJob(QKeychain::Job* job)
{
    // The job must survive its finished() signal so statusOf() and the caller can still read it.
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    // Connecting before start() ensures a finished() emitted early is still seen.
    auto finishing = qCoro(job, &QKeychain::Job::finished);
    job->start();
    co_await std::move(finishing);
    const SecretStore::Status status = statusOf(*job);
    job->deleteLater();
    co_return status;
}

class SystemSecretStore : public SecretStore {
public:
    QCoro::Task<ReadResult> read(QString key) override
    {
        auto* job = new QKeychain::ReadPasswordJob(kServiceName);
        job->setKey(key);
        // runJob() schedules the job's deletion; the guard turns a job already gone into an empty
        // secret instead of a read through a dangling pointer.
        QPointer<QKeychain::ReadPasswordJob> guard(job);
        QCoro::Task<Status> running = runJob(job);
        const Status status = co_await std::move(running);
        ReadResult result{status, {}};
        if (status == Status::ok && guard)
            result.secret = guard->textData();
        co_return result;
    }

    QCoro::Task<Status> write(QString key, QString secret) override
    {
        auto* job = new QKeychain::WritePasswordJob(kServiceName);
        job->setKey(key);
        job->setTextData(secret);
        QCoro::Task<Status> running = runJob(job);
        co_return co_await std::move(running);
    }

    QCoro::Task<Status> remove(QString key) override
    {
        auto* job = new QKeychain::DeletePasswordJob(kServiceName);
        job->setKey(key);
        QCoro::Task<Status> running = runJob(job);
        co_return co_await std::move(running);
    }
};

std::shared_ptr<SecretStore>& current()
{
    static std::shared_ptr<SecretStore> store;
    return store;
}

} // namespace

std::shared_ptr<SecretStore> SecretStore::system()
{
    // Created once on first use and shared, so every caller of system() gets the same store.
    static const std::shared_ptr<SecretStore> store = std::make_shared<SystemSecretStore>();
    return store;
}

SecretStore& SecretStore::instance()
{
    // An empty slot, at first or after setForTesting(nullptr), is filled with the system store.
    if (!current())
        current() = system();
    return *current();
}

void SecretStore::setForTesting(std::shared_ptr<SecretStore> store) { current() = std::move(store); }

QCoro::Task<SecretStore::ReadResult> MemorySecretStore::read(QString key)
{
    if (!available)
        co_return ReadResult{Status::unavailable, {}};
    const auto it = m_entries.find(key);
    if (it == m_entries.end())
        co_return ReadResult{Status::notFound, {}};
    co_return ReadResult{Status::ok, it->second};
}

QCoro::Task<SecretStore::Status> MemorySecretStore::write(QString key, QString secret)
{
    if (!available)
        co_return Status::unavailable;
    m_entries[key] = secret;
    co_return Status::ok;
}

QCoro::Task<SecretStore::Status> MemorySecretStore::remove(QString key)
{
    if (!available)
        co_return Status::unavailable;
    // erase() returns how many entries it removed, 0 or 1, so a missing key gives notFound.
    co_return m_entries.erase(key) ? Status::ok : Status::notFound;
}

// Reads the map directly, ignoring available, so tests can inspect what was written.
std::optional<QString> MemorySecretStore::value(const QString& key) const
{
    const auto it = m_entries.find(key);
    return it == m_entries.end() ? std::nullopt : std::optional<QString>(it->second);
}
