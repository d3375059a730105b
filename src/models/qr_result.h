#pragma once

#include <QList>
#include <QString>
#include <optional>

// The kind of content a payload holds. The order is fixed: the result card
// indexes its icons and colours by it.
enum class QRResultType {
    url,
    email,
    phone,
    wifi,
    contact,
    sms,
    location,
    event,
    whatsapp,
    telegram,
    instagram,
    facebook,
    snapchat,
    tiktok,
    x,
    youtube,
    app,
    linkedin,
    pinterest,
    spotify,
    reddit,
    discord,
    twitch,
    threads,
    paypal,
    github,
    soundcloud,
    vimeo,
    behance,
    dribbble,
    medium,
    tumblr,
    line,
    signal,
    googleReview,
    wallet,
    whatsappShop,
    text,
};

// The stored name of a kind ("url", "googleReview", ...).
QString qrResultTypeName(QRResultType type);
// The kind of a stored name; std::nullopt for an unknown name.
std::optional<QRResultType> qrResultTypeFromName(const QString& name);

// One labelled value. Labels are fixed English words that the result card
// translates for display.
struct QRField {
    QString label;
    QString value;

    bool operator==(const QRField&) const = default;
};

// The parsed meaning of a payload.
struct QRResult {
    QRResultType type = QRResultType::text;
    QList<QRField> fields;
    // The payload trimmed of surrounding white space.
    QString raw;

    // Value of the first field with this label; empty when there is none.
    QString value(const QString& label) const;
};
