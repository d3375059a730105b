/*
 * Reads the wallet, statistics, transaction, purchase-request and contact-settings records through
 * RecordFields, so a member of the wrong kind raises RecordError and fails the whole record.
 * ContactSettings keeps texts for several languages as strings that may hold a JSON object of
 * texts by language code. parseLangMap splits such a string into ordered pairs, chooseEntry picks
 * a pair through a fixed fallback order, and the get*ForLang methods add trimming and further
 * fallbacks. resolve then fills the placeholders of a message template with the account's values.
 */
#include "models/wallet_models.h"

#include "models/record_fields.h"

namespace RF = RecordFields;

WalletModel WalletModel::fromJson(const ordered_json& value)
{
    const ordered_json& obj = RF::object(value, "wallet");
    // Either balance reads as 0 when its member is absent.
    return {RF::integer(obj, "qr_balance"), RF::integer(obj, "scan_balance")};
}

WalletMemberStat WalletMemberStat::fromJson(const ordered_json& value)
{
    const ordered_json& obj = RF::object(value, "an entry of \"top_members\"");
    return {RF::text(obj, "name"), RF::integer(obj, "qr_consumed")};
}

WalletStats WalletStats::fromJson(const ordered_json& value)
{
    const ordered_json& obj = RF::object(value, "statistics");
    // An absent totals section becomes this empty object, so every count inside it reads as 0; a
    // present non-object section raises.
    const ordered_json empty = ordered_json::object();
    const ordered_json purchased = RF::optObject(obj, "total_purchased").value_or(empty);
    const ordered_json consumed = RF::optObject(obj, "total_consumed").value_or(empty);
    const ordered_json refunded = RF::optObject(obj, "total_refunded").value_or(empty);
    WalletStats s;
    s.purchasedQr = RF::integer(purchased, "qr");
    s.purchasedScans = RF::integer(purchased, "scans");
    s.purchasedUsd = RF::number(purchased, "usd");
    s.consumedQr = RF::integer(consumed, "qr");
    s.consumedScans = RF::integer(consumed, "scans");
    s.refundedScans = RF::integer(refunded, "scans");
    // An absent list leaves topMembers empty. A single entry that is not an object raises and
    // fails the whole statistics record.
    if (const ordered_json* top = json::member(obj, "top_members")) {
        if (!top->is_array())
            throw RecordError("record: \"top_members\" is not a list");
        for (const ordered_json& entry : *top)
            s.topMembers.append(WalletMemberStat::fromJson(entry));
    }
    return s;
}

WalletTxType WalletTxTypeExt::fromString(const QString& text)
{
    static const std::pair<const char*, WalletTxType> kTypes[] = {
        {"purchase", WalletTxType::purchase},
        {"consume", WalletTxType::consume},
        {"refund", WalletTxType::refund},
        {"edit_fee", WalletTxType::editFee},
        {"edit_scan_adjust", WalletTxType::editScanAdjust},
        {"system_refund", WalletTxType::systemRefund},
        {"bonus", WalletTxType::bonus},
    };
    for (const auto& [name, type] : kTypes)
        if (text == QLatin1String(name))
            return type;
    // An unknown or empty type word, such as "transfer" or "", is read as consume.
    return WalletTxType::consume;
}

WalletTransactionModel WalletTransactionModel::fromJson(const ordered_json& value)
{
    const ordered_json& obj = RF::object(value, "transaction row");
    WalletTransactionModel t;
    t.type = WalletTxTypeExt::fromString(RF::text(obj, "type"));
    t.qrDelta = RF::integer(obj, "qr_delta");
    t.scanDelta = RF::integer(obj, "scan_delta");
    t.reason = RF::optText(obj, "reason");
    t.reasonParams = RF::optObject(obj, "reason_params");
    t.memberName = RF::optText(obj, "member_name");
    // A missing date becomes the time of reading. AsSent keeps the zone the backend wrote, so
    // wireDate can reproduce the same text.
    t.createdAt = RF::strictDate(obj, "created_at", RF::DateForm::AsSent, QDateTime::currentDateTime());
    return t;
}

PurchaseRequestModel PurchaseRequestModel::fromJson(const ordered_json& value)
{
    const ordered_json& obj = RF::object(value, "purchase request");
    PurchaseRequestModel p;
    p.id = RF::text(obj, "id");
    p.accountCode = RF::text(obj, "account_code");
    p.accountName = RF::optText(obj, "account_name");
    p.qrAmount = RF::integer(obj, "qr_amount");
    p.scanAmount = RF::integer(obj, "scan_amount");
    p.purchaseAmountUsd = RF::optNumber(obj, "purchase_amount_usd");
    p.notes = RF::optText(obj, "notes");
    // The status is "pending" only when the member is absent; any string the backend sends is kept
    // as it is.
    p.status = RF::text(obj, "status", QStringLiteral("pending"));
    p.requestedAt = RF::strictDate(obj, "requested_at", RF::DateForm::Local, QDateTime::currentDateTime());
    p.contactPhone = RF::optText(obj, "contact_phone");
    p.contactEmail = RF::optText(obj, "contact_email");
    return p;
}

ContactSettings ContactSettings::fromJson(const ordered_json& value)
{
    const ordered_json& obj = RF::object(value, "contact settings");
    ContactSettings c;
    c.contactMessage = RF::text(obj, "contact_message");
    c.whatsappNumber = RF::optText(obj, "whatsapp_number");
    c.whatsappNumbers = RF::text(obj, "whatsapp_numbers");
    // WhatsApp is the one channel that counts as enabled when the backend sends no flag.
    c.whatsappEnabled = RF::boolean(obj, "whatsapp_enabled", true);
    c.emailAddress = RF::optText(obj, "email_address");
    c.emailEnabled = RF::boolean(obj, "email_enabled", false);
    c.emailSubject = RF::text(obj, "email_subject");
    c.emailBody = RF::text(obj, "email_body");
    c.recoveryWaNumbers = RF::text(obj, "recovery_wa_numbers");
    c.recoveryWaMessage = RF::text(obj, "recovery_wa_message");
    c.recoveryWaEnabled = RF::boolean(obj, "recovery_wa_enabled", false);
    c.recoveryEmailAddress = RF::optText(obj, "recovery_email_address");
    c.recoveryEmailSubject = RF::text(obj, "recovery_email_subject");
    c.recoveryEmailBody = RF::text(obj, "recovery_email_body");
    c.recoveryEmailEnabled = RF::boolean(obj, "recovery_email_enabled", false);
    c.directRequestEnabled = RF::boolean(obj, "direct_request_enabled", false);
    return c;
}

ContactSettings::LangMap ContactSettings::parseLangMap(const QString& text)
{
    LangMap map;
    // An empty text gives an empty map, which makes chooseEntry return nullopt.
    if (text.isEmpty())
        return map;
    const std::optional<ordered_json> parsed = json::parse(text.toUtf8());
    // Plain text that is not a JSON object becomes a single "_default" entry holding the whole
    // text, so a bare number such as "+123" still resolves.
    if (!parsed || !parsed->is_object()) {
        map.append({QStringLiteral("_default"), text});
        return map;
    }
    // Pairs keep the object's order. A non-string value is kept as its JSON text:
    // {"en":"a","ar":5} gives [("en","a"), ("ar","5")].
    for (auto it = parsed->begin(); it != parsed->end(); ++it) {
        const QString value =
            it->is_string() ? json::toQString(it->get_ref<const std::string&>()) : QString::fromUtf8(json::dump(*it));
        map.append({json::toQString(it.key()), value});
    }
    return map;
}

namespace {

// The entry for lang, else "en", "ar", "_default", else the first; none for no entries.
std::optional<QString> chooseEntry(const ContactSettings::LangMap& map, const QString& lang)
{
    if (map.isEmpty())
        return std::nullopt;
    // Keys are tried in order, so for lang "de" and map [("fr","x"), ("ar","y")], "de" and "en"
    // fail and "ar" gives "y".
    for (const QString& key : {lang, QStringLiteral("en"), QStringLiteral("ar"), QStringLiteral("_default")})
        for (const auto& [k, v] : map)
            if (k == key)
                return v;
    return map.first().second;
}

std::optional<QString> trimmedOrNull(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    const QString t = text->trimmed();
    // Whitespace-only text counts as absent, so callers move on to their next fallback.
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

} // namespace

std::optional<QString> ContactSettings::pickLang(const LangMap& map, const QString& lang)
{
    // An empty map gives "", which trimmedOrNull turns into nullopt.
    return trimmedOrNull(chooseEntry(map, lang).value_or(QString()));
}

std::optional<QString> ContactSettings::getWhatsappNumberForLang(const QString& lang) const
{
    if (std::optional<QString> picked = pickLang(parseLangMap(whatsappNumbers), lang))
        return picked;
    // The per-language list wins; the single number is used only when the list yields nothing.
    return trimmedOrNull(whatsappNumber);
}

std::optional<QString> ContactSettings::getRecoveryWaNumberForLang(const QString& lang) const
{
    if (std::optional<QString> picked = pickLang(parseLangMap(recoveryWaNumbers), lang))
        return picked;
    // Recovery falls back through the whole ordinary WhatsApp chain, the single number included.
    return getWhatsappNumberForLang(lang);
}

std::optional<QString> ContactSettings::getRecoveryEmailForLang(const QString& lang) const
{
    if (std::optional<QString> picked = pickLang(parseLangMap(recoveryEmailAddress.value_or(QString())), lang))
        return picked;
    // The fallback is the whole emailAddress text trimmed, with no language pick.
    return trimmedOrNull(emailAddress);
}

std::optional<QString> ContactSettings::getEmailAddressForLang(const QString& lang) const
{
    if (!emailAddress)
        return std::nullopt;
    // chooseEntry is empty only for an empty address, so the value_or gives "", which becomes
    // nullopt.
    return trimmedOrNull(chooseEntry(parseLangMap(*emailAddress), lang).value_or(*emailAddress));
}

QString ContactSettings::getEmailSubjectForLang(const QString& lang) const
{
    // The fallback is reached only for an empty subject, so the result is then "".
    return chooseEntry(parseLangMap(emailSubject), lang).value_or(emailSubject);
}

QString ContactSettings::getEmailBodyForLang(const QString& lang) const
{
    return chooseEntry(parseLangMap(emailBody), lang).value_or(QString());
}

QString ContactSettings::getMessageForLang(const QString& lang) const
{
    return chooseEntry(parseLangMap(contactMessage), lang).value_or(QString());
}

QString ContactSettings::resolve(const QString& templ, const QString& code, const QString& name, qint64 qr, qint64 scan)
{
    QString out = templ;
    // Counts are written in decimal; with name "Shop" and qr 5, "Hi *NAME*, *QR* codes" gives "Hi
    // Shop, 5 codes".
    out.replace(QStringLiteral("*QR*"), QString::number(qr));
    out.replace(QStringLiteral("*SCAN*"), QString::number(scan));
    out.replace(QStringLiteral("*NAME*"), name);
    out.replace(QStringLiteral("*CODE*"), code);
    // These two placeholders are removed rather than filled.
    out.replace(QStringLiteral("*DEVICE_CODE*"), QString());
    out.replace(QStringLiteral("*PERMISSIONS*"), QString());
    // A backslash followed by n in the stored text becomes a real line break, so backend texts can
    // carry escaped newlines.
    out.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    return out;
}

QString ContactSettings::resolveForLang(const QString& lang, const QString& code, const QString& name, qint64 qr,
                                        qint64 scan) const
{
    return resolve(getMessageForLang(lang), code, name, qr, scan);
}

QString ContactSettings::resolveEmailBodyForLang(const QString& lang, const QString& code, const QString& name,
                                                 qint64 qr, qint64 scan) const
{
    return resolve(getEmailBodyForLang(lang), code, name, qr, scan);
}
