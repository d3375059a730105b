#pragma once

#include <QCoroTask>
#include <QString>
#include <map>
#include <memory>
#include <optional>

// Secrets at rest in the system keyring (the Secret Service over D-Bus on
// Linux), one entry per key under this program's service name. Every
// operation completes asynchronously and never raises.
class SecretStore {
public:
    enum class Status {
        ok,
        notFound, // the keyring answered: no such entry
        unavailable, // no keyring answered (no daemon, locked, refused, any other error)
    };

    struct ReadResult {
        Status status = Status::unavailable;
        QString secret; // only with ok
    };

    virtual ~SecretStore() = default;

    virtual QCoro::Task<ReadResult> read(QString key) = 0;
    virtual QCoro::Task<Status> write(QString key, QString secret) = 0;
    // notFound when there was nothing to remove.
    virtual QCoro::Task<Status> remove(QString key) = 0;

    // The store in use: the system keyring unless a test put another in place.
    static SecretStore& instance();
    // Puts a store in place (null: the system keyring again).
    static void setForTesting(std::shared_ptr<SecretStore> store);
    // The system keyring itself, for tests that reach a real one.
    static std::shared_ptr<SecretStore> system();
};

// A store in memory for tests; it can stand for a missing keyring.
class MemorySecretStore : public SecretStore {
public:
    QCoro::Task<ReadResult> read(QString key) override;
    QCoro::Task<Status> write(QString key, QString secret) override;
    QCoro::Task<Status> remove(QString key) override;

    bool available = true;
    std::optional<QString> value(const QString& key) const;
    int entryCount() const { return int(m_entries.size()); }

private:
    std::map<QString, QString> m_entries;
};
