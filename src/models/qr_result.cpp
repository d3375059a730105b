/*
 * Maps result kinds to their stored names and back, and finds a result's fields by label. The name
 * table is indexed by the enum's numeric value, so its entries must stay in the enum's order.
 */
#include "models/qr_result.h"

#include <array>

namespace {
// One name per QRResultType value, at the same position. A new kind needs its name inserted at the
// matching place and the size raised.
constexpr std::array<const char*, 38> kTypeNames = {
    "url",      "email",    "phone",        "wifi",     "contact",      "sms",      "location", "event",
    "whatsapp", "telegram", "instagram",    "facebook", "snapchat",     "tiktok",   "x",        "youtube",
    "app",      "linkedin", "pinterest",    "spotify",  "reddit",       "discord",  "twitch",   "threads",
    "paypal",   "github",   "soundcloud",   "vimeo",    "behance",      "dribbble", "medium",   "tumblr",
    "line",     "signal",   "googleReview", "wallet",   "whatsappShop", "text",
};
} // namespace

QString qrResultTypeName(QRResultType type)
{
    // An out-of-range value falls back to "text" instead of reading past the table.
    const auto i = size_t(type);
    return i < kTypeNames.size() ? QString::fromLatin1(kTypeNames[i]) : QStringLiteral("text");
}

std::optional<QRResultType> qrResultTypeFromName(const QString& name)
{
    // Names compare case-sensitively, so "URL" or "googlereview" give std::nullopt.
    for (size_t i = 0; i < kTypeNames.size(); ++i)
        if (name == QLatin1String(kTypeNames[i]))
            return QRResultType(i);
    return std::nullopt;
}

QString QRResult::value(const QString& label) const
{
    // A field whose value is empty cannot be told apart from a label that is missing.
    for (const QRField& f : fields)
        if (f.label == label)
            return f.value;
    return {};
}
