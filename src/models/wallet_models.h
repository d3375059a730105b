#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

#include "core/json.h"

// Records of the organisation wallet and of the operators' contact settings.
// Every fromJson raises RecordError (models/record_fields.h) when a value has
// the wrong kind or a strictly read date does not parse; other keys are ignored.

// The organisation's two balances.
struct WalletModel {
    qint64 qrBalance = 0;
    qint64 scanBalance = 0;

    static WalletModel fromJson(const ordered_json& obj);
};

struct WalletMemberStat {
    QString name;
    qint64 qrConsumed = 0;

    static WalletMemberStat fromJson(const ordered_json& obj);
};

struct WalletStats {
    qint64 purchasedQr = 0;
    qint64 purchasedScans = 0;
    double purchasedUsd = 0.0;
    qint64 consumedQr = 0;
    qint64 consumedScans = 0;
    qint64 refundedScans = 0;
    QList<WalletMemberStat> topMembers;

    static WalletStats fromJson(const ordered_json& obj);
};

enum class WalletTxType {
    purchase,
    consume,
    refund,
    editFee,
    editScanAdjust,
    systemRefund,
    bonus,
};

namespace WalletTxTypeExt {
// Exact, case-sensitive; any other text (the empty text included) is consume.
WalletTxType fromString(const QString& text);
} // namespace WalletTxTypeExt

// One movement of the balances.
struct WalletTransactionModel {
    WalletTxType type = WalletTxType::consume;
    qint64 qrDelta = 0;
    qint64 scanDelta = 0;
    std::optional<QString> reason; // a localization key
    std::optional<ordered_json> reasonParams;
    std::optional<QString> memberName;
    QDateTime createdAt; // as sent; the moment of reading when missing

    static WalletTransactionModel fromJson(const ordered_json& obj);
};

// One balance request of an organisation to the operators.
struct PurchaseRequestModel {
    QString id;
    QString accountCode;
    std::optional<QString> accountName;
    qint64 qrAmount = 0;
    qint64 scanAmount = 0;
    std::optional<double> purchaseAmountUsd;
    std::optional<QString> notes;
    QString status = QStringLiteral("pending");
    QDateTime requestedAt; // local time; the moment of reading when missing
    // Where the requester asked to be called back (a direct request).
    std::optional<QString> contactPhone;
    std::optional<QString> contactEmail;

    static PurchaseRequestModel fromJson(const ordered_json& obj);
    bool isPending() const { return status == QLatin1String("pending"); }
    bool isFulfilled() const { return status == QLatin1String("fulfilled"); }
};

// How to reach the operators, per language, with message templates. A
// per-language field holds one plain text for every language or the text of a
// JSON object mapping language codes (and "_default") to texts.
struct ContactSettings {
    // Entries of a per-language text, in the order written.
    using LangMap = QList<std::pair<QString, QString>>;

    QString contactMessage;
    std::optional<QString> whatsappNumber;
    QString whatsappNumbers;
    bool whatsappEnabled = true;
    std::optional<QString> emailAddress;
    bool emailEnabled = false;
    QString emailSubject;
    QString emailBody;
    QString recoveryWaNumbers;
    QString recoveryWaMessage;
    bool recoveryWaEnabled = false;
    std::optional<QString> recoveryEmailAddress;
    QString recoveryEmailSubject;
    QString recoveryEmailBody;
    bool recoveryEmailEnabled = false;
    bool directRequestEnabled = false;

    static ContactSettings fromJson(const ordered_json& obj);

    // Empty text → no entries; a JSON object → one entry per member, each key
    // and value as text (5 → "5", null → "null"), in the object's order; any
    // other text → the one entry "_default" → the text.
    static LangMap parseLangMap(const QString& text);
    // The entry for lang, else "en", "ar", "_default", the first entry; the
    // empty text for no entries. Trimmed; null when blank. A blank entry ends
    // the search: the later keys are not tried.
    static std::optional<QString> pickLang(const LangMap& map, const QString& lang);

    std::optional<QString> getWhatsappNumberForLang(const QString& lang) const;
    std::optional<QString> getRecoveryWaNumberForLang(const QString& lang) const;
    std::optional<QString> getRecoveryEmailForLang(const QString& lang) const;
    // The operators' address for lang: an entry of `email_address` read as a
    // per-language text (the same choice as the subject's), trimmed; null when blank.
    std::optional<QString> getEmailAddressForLang(const QString& lang) const;
    QString getEmailSubjectForLang(const QString& lang) const;
    QString getEmailBodyForLang(const QString& lang) const;
    QString getMessageForLang(const QString& lang) const;

    // Fills a template: "*QR*", "*SCAN*", "*NAME*", "*CODE*" in this order,
    // then removes "*DEVICE_CODE*" and "*PERMISSIONS*" and turns each
    // backslash-n into a line break; each step works on the one before.
    static QString resolve(const QString& templ, const QString& code, const QString& name, qint64 qr, qint64 scan);
    QString resolveForLang(const QString& lang, const QString& code, const QString& name, qint64 qr, qint64 scan) const;
    QString resolveEmailBodyForLang(const QString& lang, const QString& code, const QString& name, qint64 qr,
                                    qint64 scan) const;
};
