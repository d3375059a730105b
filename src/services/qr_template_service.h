#pragma once

#include <QByteArray>
#include <QList>
#include <QCoroTask>
#include <memory>

#include "models/qr_template.h"

// Where the stored design templates come from. The store is a replaceable
// object: the program starts with one that holds no templates, and the real
// template store (or a test) installs itself here.
class QRTemplateStore {
public:
    virtual ~QRTemplateStore() = default;
    // The stored templates of one type, in stored order.
    virtual QCoro::Task<QList<QRTemplate>> templatesByType(QRTemplateType type) = 0;
    // The template file of one template (the design with its pictures); empty
    // when it cannot be built.
    virtual QCoro::Task<QByteArray> exportTemplateBytes(QRTemplate tpl) = 0;
};

// The user's design templates, as the reader and template sync use them.
// Never throws: a failing store gives an empty list or empty bytes.
class QRTemplateService {
public:
    static QCoro::Task<QList<QRTemplate>> getTemplatesByType(QRTemplateType type = QRTemplateType::custom);
    static QCoro::Task<QByteArray> exportTemplateBytes(QRTemplate tpl);

    // Installs the store; null puts back the empty one.
    static void setStore(std::shared_ptr<QRTemplateStore> store);
    static std::shared_ptr<QRTemplateStore> store();
};
