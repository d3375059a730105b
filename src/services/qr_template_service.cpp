/*
 * Keeps one process-wide template store behind static calls and shields callers from its failures.
 * A function-local static holds the current store, which starts as an empty one; setStore swaps
 * it, and a null store puts the empty one back. Both task methods copy the shared pointer before
 * awaiting, and turn any std::exception from the store into an empty result logged at debug level.
 */
#include "services/qr_template_service.h"

#include <QDebug>
#include <exception>

namespace {
// Holds no templates and exports nothing.
class EmptyTemplateStore : public QRTemplateStore {
public:
    QCoro::Task<QList<QRTemplate>> templatesByType(QRTemplateType) override { co_return QList<QRTemplate>(); }
    QCoro::Task<QByteArray> exportTemplateBytes(QRTemplate) override { co_return QByteArray(); }
};

std::shared_ptr<QRTemplateStore>& current()
{
    static std::shared_ptr<QRTemplateStore> store = std::make_shared<EmptyTemplateStore>();
    return store;
}
} // namespace

void QRTemplateService::setStore(std::shared_ptr<QRTemplateStore> store)
{
    // A null argument never reaches `current()`, so callers can always dereference the store
    // without checking.
    current() = store ? std::move(store) : std::make_shared<EmptyTemplateStore>();
}

std::shared_ptr<QRTemplateStore> QRTemplateService::store()
{
    return current();
}

QCoro::Task<QList<QRTemplate>> QRTemplateService::getTemplatesByType(QRTemplateType type)
{
    // Keep the store alive for the whole call even if another one is installed meanwhile.
    const std::shared_ptr<QRTemplateStore> store = current();
    try {
        QList<QRTemplate> all = co_await store->templatesByType(type);
        QList<QRTemplate> out;
        // Filtered again here, so a store that returns templates of other types still yields only
        // the asked type, in stored order.
        for (QRTemplate& t : all)
            if (t.type == type)
                out.append(std::move(t));
        co_return out;
    } catch (const std::exception& e) {
        qDebug() << "Templates could not be listed:" << e.what();
        co_return QList<QRTemplate>();
    }
}

QCoro::Task<QByteArray> QRTemplateService::exportTemplateBytes(QRTemplate tpl)
{
    const std::shared_ptr<QRTemplateStore> store = current();
    try {
        co_return co_await store->exportTemplateBytes(std::move(tpl));
    } catch (const std::exception& e) {
        qDebug() << "Template could not be exported:" << e.what();
        co_return QByteArray();
    }
}
