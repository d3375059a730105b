#pragma once

// An organisation for the real-window tests, set up from another device through
// the program's own client calls: the organisation registered, codes made as the creator makes
// them (next code, the program's rendered picture, upload, save). It also opens
// a code's details from the program's code list.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

#include "core/json.h"

class OrgDetailsSheet;
class SmartAccountCodesScreen;

class OrgWindowSession {
public:
    struct Code {
        QString fullCode;
        // The picture uploaded with the code (PNG).
        QByteArray png;
    };
    struct CodeSpec {
        QString visibility;
        std::optional<qint64> total;
        std::optional<qint64> perDevice;
        std::optional<QDateTime> expiry;
        ordered_json data = ordered_json{{"url", "https://example.org/menu"}};
        QString dataType = QStringLiteral("url");
        std::optional<QString> label;
    };

    explicit OrgWindowSession(QString ownerDevice)
        : m_ownerDevice(std::move(ownerDevice))
    {
    }

    // Registers the organisation from the owner device and reads the resolver
    // address that tracked links use; false when the registration failed.
    bool registerOrg(const QString& name, const QString& password);
    // A code made as the creator makes one; a tracked code's picture holds its link.
    Code makeCode(const CodeSpec& spec);
    // The organisation wallet's scan credits, read with the owner token.
    qint64 scanBalance() const;

    const QString& ownerDevice() const { return m_ownerDevice; }
    const QString& org() const { return m_org; }
    const std::optional<QString>& token() const { return m_token; }

    // Opens a code's details with Enter on its card.
    static OrgDetailsSheet* openDetails(SmartAccountCodesScreen* screen, const QString& fullCode);

private:
    QString m_ownerDevice;
    QString m_org;
    std::optional<QString> m_token;
};
