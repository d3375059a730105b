/*
 * Converts QRTemplate and its QRStyleOptions to and from JSON. Writing emits every member, with
 * unset optionals as null and shapes by bare name. Reading checks each member's type and range and
 * throws QRTemplateFormatError, whose message names the offending key, instead of returning a
 * partial template. Optional style numbers fall back to the QRSize and QRStyleOptions defaults.
 * Shapes are the one lenient case: unknown names quietly become the first member.
 */
#include "models/qr_template.h"

#include <cmath>
#include <limits>
#include <string>

namespace {

// Farthest instant from the epoch, in milliseconds, that a stored creation time
// may name (100 000 000 days either way).
constexpr qint64 kMaxEpochMs = 8'640'000'000'000'000LL;

// Every read error leaves through here, so the whole fromJson call unwinds and no half-read
// template escapes.
[[noreturn]] void fail(const std::string& what) { throw QRTemplateFormatError("template: " + what); }

const ordered_json& requireMember(const ordered_json& obj, const char* key)
{
    const ordered_json* v = json::member(obj, key);
    if (!v)
        fail(std::string("\"") + key + "\" is missing");
    return *v;
}

const ordered_json& requireObject(const ordered_json& obj, const char* key)
{
    const ordered_json& v = requireMember(obj, key);
    if (!v.is_object())
        fail(std::string("\"") + key + "\" is not an object");
    return v;
}

QString stringValue(const ordered_json& v, const char* key)
{
    if (!v.is_string())
        fail(std::string("\"") + key + "\" is not a string");
    return json::toQString(v.get_ref<const std::string&>());
}

QString requireString(const ordered_json& obj, const char* key) { return stringValue(requireMember(obj, key), key); }

std::optional<QString> optionalString(const ordered_json& obj, const char* key)
{
    // Absent gives nullopt, but a present number, bool or object throws instead of counting as
    // absent.
    const ordered_json* v = json::member(obj, key);
    if (!v)
        return std::nullopt;
    return stringValue(*v, key);
}

qint64 integerValue(const ordered_json& v, const char* key)
{
    // Unsigned JSON numbers are handled first, so a value above the qint64 maximum, such as 2^63,
    // is refused rather than narrowed.
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u > std::uint64_t(std::numeric_limits<qint64>::max()))
            fail(std::string("\"") + key + "\" is out of range");
        return qint64(u);
    }
    // A number written with a fraction or exponent, even 4.0, is a float in JSON and fails here.
    if (!v.is_number_integer())
        fail(std::string("\"") + key + "\" is not an integer");
    return v.get<qint64>();
}

int requireInt(const ordered_json& obj, const char* key)
{
    const qint64 value = integerValue(requireMember(obj, key), key);
    // Bounds the value to int after the 64-bit read, so 3000000000 fails as out of range rather
    // than wrapping.
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        fail(std::string("\"") + key + "\" is out of range");
    return int(value);
}

double numberValue(const ordered_json& v, const char* key)
{
    if (!v.is_number())
        fail(std::string("\"") + key + "\" is not a number");
    // Integers are accepted too and converted, so "scale": 1 reads as 1.0.
    return v.get<double>();
}

double requireNumber(const ordered_json& obj, const char* key) { return numberValue(requireMember(obj, key), key); }

double optionalNumber(const ordered_json& obj, const char* key, double fallback)
{
    const ordered_json* v = json::member(obj, key);
    return v ? numberValue(*v, key) : fallback;
}

bool optionalBool(const ordered_json& obj, const char* key, bool fallback)
{
    const ordered_json* v = json::member(obj, key);
    if (!v)
        return fallback;
    if (!v->is_boolean())
        fail(std::string("\"") + key + "\" is not true or false");
    return v->get<bool>();
}

// Colours are one integer, the 32-bit ARGB value; anything outside 32 bits
// (a negative number included) is refused rather than cut down.
QRgb colorValue(const ordered_json& v, const char* key)
{
    const qint64 value = integerValue(v, key);
    // Example: 0xFF000000 arrives as 4278190080 and passes; -1 or 4294967296 throws.
    if (value < 0 || value > qint64(0xFFFFFFFFLL))
        fail(std::string("\"") + key + "\" is not a 32-bit colour");
    return QRgb(value);
}

// The ranges of the style values this program can produce. A design from
// outside (a file, another device, the backend) is read only within them, so
// no value can make the renderer overflow, allocate without end or spin.
struct Range {
    double low;
    double high;
};
constexpr Range kBoxSizeRange{1.0, 64.0};
constexpr Range kScaleRange{0.0, 1.0};
constexpr Range kEyeScaleRange{0.5, 1.5};
constexpr Range kPaddingRange{0.0, 0.4};
constexpr Range kOverlayScaleRange{0.0, 2.0};
constexpr Range kCenterIconSizeRange{0.0, 1.0};
constexpr Range kFractionRange{0.0, 1.0};
// The crop may reach past the picture's edges (a zoomed-out choice), within reason.
constexpr Range kCropRange{-1.0, 2.0};

double bounded(double value, Range range, const char* key)
{
    // The isfinite check comes first because NaN compares false with both bounds and would slip
    // past the range test.
    if (!std::isfinite(value) || value < range.low || value > range.high)
        fail(std::string("\"") + key + "\" is out of range");
    return value;
}

int boundedInt(int value, int low, int high, const char* key)
{
    if (value < low || value > high)
        fail(std::string("\"") + key + "\" is out of range");
    return value;
}

QRgb requireColor(const ordered_json& obj, const char* key) { return colorValue(requireMember(obj, key), key); }

std::optional<QRgb> optionalColor(const ordered_json& obj, const char* key)
{
    const ordered_json* v = json::member(obj, key);
    if (!v)
        return std::nullopt;
    return colorValue(*v, key);
}

// Stored as an unsigned integer so the value is never negative and reads back through colorValue
// unchanged.
ordered_json colorJson(QRgb color) { return std::uint32_t(color); }

ordered_json optionalColorJson(const std::optional<QRgb>& color)
{
    return color ? colorJson(*color) : ordered_json(nullptr);
}

ordered_json optionalStringJson(const std::optional<QString>& text)
{
    return text ? ordered_json(json::toStd(*text)) : ordered_json(nullptr);
}

// A shape stored by name: absent or null gives the first member, and so does a
// name that matches no member exactly.
template <typename E>
E shapeValue(const ordered_json& obj, const char* key)
{
    // A non-string value still throws through optionalString; only a string naming no member
    // becomes the first one, for example "roundedsquare" for QRBoxShape gives square, because
    // matching is case-sensitive.
    const std::optional<QString> name = optionalString(obj, key);
    if (!name)
        return E{};
    return shapeFromName<E>(*name).value_or(E{});
}

template <typename E>
ordered_json shapeJson(E value)
{
    return json::toStd(shapeName(value));
}

} // namespace

QString qrTemplateTypeName(QRTemplateType type)
{
    // Any value other than premium is named custom.
    return type == QRTemplateType::premium ? QStringLiteral("premium") : QStringLiteral("custom");
}

QRTemplate QRTemplate::copyWith(const Changes& changes) const
{
    QRTemplate copy = *this;
    // Only these five fields can change; the other paths and flags such as isMerged keep their
    // values, and nothing can be cleared.
    if (changes.centerIconPath)
        copy.centerIconPath = changes.centerIconPath;
    if (changes.isFavorite)
        copy.isFavorite = *changes.isFavorite;
    if (changes.lockedCenterIcon)
        copy.lockedCenterIcon = *changes.lockedCenterIcon;
    if (changes.name)
        copy.name = *changes.name;
    if (changes.styleOptions)
        copy.styleOptions = *changes.styleOptions;
    return copy;
}

QRTemplate QRTemplate::withoutPicturePaths() const
{
    // Drops the three path members only; the style, including any centre icon bytes, stays.
    QRTemplate copy = *this;
    copy.backgroundImagePath.reset();
    copy.previewImagePath.reset();
    copy.centerIconPath.reset();
    return copy;
}

ordered_json QRTemplate::styleOptionsToJson(const QRStyleOptions& style)
{
    ordered_json qrOptions = ordered_json::object();
    // qrOptions is written as plain integers; its values are range-checked only when read back.
    qrOptions["version"] = style.qrOptions.version;
    qrOptions["errorCorrectionLevel"] = style.qrOptions.errorCorrectionLevel;

    const QRColors& c = style.colors;
    ordered_json colors = ordered_json::object();
    colors["dark"] = colorJson(c.dark);
    colors["light"] = colorJson(c.light);
    colors["overlay"] = optionalColorJson(c.overlay);
    colors["frameColor"] = optionalColorJson(c.frameColor);
    colors["ballColor"] = optionalColorJson(c.ballColor);
    colors["overlayShape"] = shapeJson(c.overlayShape);

    const QRSize& s = style.size;
    ordered_json size = ordered_json::object();
    size["boxSize"] = s.boxSize;
    size["scale"] = s.scale;
    size["eyeScale"] = s.eyeScale;
    size["canvasPadding"] = s.canvasPadding;
    size["overlayScale"] = s.overlayScale;
    // Shapes are written through the effective getters, so an unset shape is stored as "square"
    // and reads back set.
    size["boxShape"] = shapeJson(s.effectiveBoxShape());
    size["cornerShape"] = shapeJson(s.effectiveCornerShape());
    size["eyeFrameShape"] = shapeJson(s.effectiveEyeFrameShape());
    size["eyeBallShape"] = shapeJson(s.effectiveEyeBallShape());

    ordered_json out = ordered_json::object();
    out["qrOptions"] = std::move(qrOptions);
    out["colors"] = std::move(colors);
    out["size"] = std::move(size);
    out["centerIconSize"] = style.centerIconSize;
    out["centerIconBg"] = optionalColorJson(style.centerIconBg);
    if (style.bgCropRect) {
        const QRectF& r = *style.bgCropRect;
        // Stored as [left, top, right, bottom], the order in which the reader rebuilds the
        // rectangle.
        out["bgCropRect"] = ordered_json::array({r.left(), r.top(), r.right(), r.bottom()});
    } else {
        out["bgCropRect"] = nullptr;
    }
    return out;
}

QRStyleOptions QRTemplate::styleOptionsFromJson(const ordered_json& j)
{
    if (!j.is_object())
        fail("\"styleOptions\" is not an object");
    QRStyleOptions style;

    const ordered_json& qrOptions = requireObject(j, "qrOptions");
    // The version must be 1 to 40 and the level 0 to 3, the four format-indicator numbers;
    // anything else throws.
    style.qrOptions.version = boundedInt(requireInt(qrOptions, "version"), 1, 40, "version");
    style.qrOptions.errorCorrectionLevel =
        boundedInt(requireInt(qrOptions, "errorCorrectionLevel"), 0, 3, "errorCorrectionLevel");

    const ordered_json& colors = requireObject(j, "colors");
    // dark and light are required; the three optional colours stay unset when absent.
    style.colors.dark = requireColor(colors, "dark");
    style.colors.light = requireColor(colors, "light");
    style.colors.overlay = optionalColor(colors, "overlay");
    style.colors.frameColor = optionalColor(colors, "frameColor");
    style.colors.ballColor = optionalColor(colors, "ballColor");
    // An unknown overlay shape reads as none, the first member, rather than throwing.
    style.colors.overlayShape = shapeValue<QROverlayShape>(colors, "overlayShape");

    const ordered_json& size = requireObject(j, "size");
    style.size.boxSize = bounded(requireNumber(size, "boxSize"), kBoxSizeRange, "boxSize");
    style.size.scale = bounded(requireNumber(size, "scale"), kScaleRange, "scale");
    // Defaults match the QRSize member initialisers, so an omitted value equals a freshly built
    // style, while a present value is still range-checked.
    style.size.eyeScale = bounded(optionalNumber(size, "eyeScale", 1.0), kEyeScaleRange, "eyeScale");
    style.size.canvasPadding = bounded(optionalNumber(size, "canvasPadding", 0.0), kPaddingRange, "canvasPadding");
    style.size.overlayScale = bounded(optionalNumber(size, "overlayScale", 1.2), kOverlayScaleRange, "overlayScale");
    // Missing shapes become the first member (square) and are stored as set, not unset.
    style.size.boxShape = shapeValue<QRBoxShape>(size, "boxShape");
    style.size.cornerShape = shapeValue<QRCornerShape>(size, "cornerShape");
    style.size.eyeFrameShape = shapeValue<QREyeFrameShape>(size, "eyeFrameShape");
    style.size.eyeBallShape = shapeValue<QREyeBallShape>(size, "eyeBallShape");

    style.centerIconSize = bounded(optionalNumber(j, "centerIconSize", 0.2), kCenterIconSizeRange, "centerIconSize");
    style.centerIconBg = optionalColor(j, "centerIconBg");

    // Four numbers give the crop; any other shape of value means no crop, but a
    // four-element array with something else than numbers is a broken style.
    if (const ordered_json* crop = json::member(j, "bgCropRect"); crop && crop->is_array() && crop->size() == 4) {
        double v[4];
        // Each element is checked as a number and bounded to -1 to 2 separately, so [0, 0, 3, 1]
        // throws on the third value.
        for (size_t i = 0; i < 4; ++i)
            v[i] = bounded(numberValue((*crop)[i], "bgCropRect"), kCropRange, "bgCropRect");
        // Example: [0.1, 0.2, 0.9, 0.8] gives a 0.8 by 0.6 rectangle; [0.5, 0, 0.5, 1] has no
        // width and throws.
        if (v[2] <= v[0] || v[3] <= v[1])
            fail("\"bgCropRect\" is empty");
        style.bgCropRect = QRectF(QPointF(v[0], v[1]), QPointF(v[2], v[3]));
    }
    return style;
}

ordered_json QRTemplate::toJson() const
{
    ordered_json out = ordered_json::object();
    out["id"] = json::toStd(id);
    out["name"] = json::toStd(name);
    out["description"] = json::toStd(description);
    out["styleOptions"] = styleOptionsToJson(styleOptions);
    out["backgroundImagePath"] = optionalStringJson(backgroundImagePath);
    out["previewImagePath"] = optionalStringJson(previewImagePath);
    out["centerIconPath"] = optionalStringJson(centerIconPath);
    // Milliseconds since the epoch; fromJson refuses values beyond kMaxEpochMs either way.
    out["createdAt"] = createdAt.toMSecsSinceEpoch();
    out["isFavorite"] = isFavorite;
    out["type"] = json::toStd(qrTemplateTypeName(type));
    out["isMerged"] = isMerged;
    out["qrX"] = qrX;
    out["qrY"] = qrY;
    out["qrScale"] = qrScale;
    out["lockedCenterIcon"] = lockedCenterIcon;
    out["ownedFromReady"] = ownedFromReady;
    out["sharedImport"] = sharedImport;
    return out;
}

QRTemplate QRTemplate::fromJson(const ordered_json& j)
{
    if (!j.is_object())
        fail("not an object");
    QRTemplate t;
    t.id = requireString(j, "id");
    t.name = requireString(j, "name");
    t.description = requireString(j, "description");
    // Errors inside the style name the inner key, such as "scale", without saying it sits under
    // styleOptions.
    t.styleOptions = styleOptionsFromJson(requireObject(j, "styleOptions"));
    t.backgroundImagePath = optionalString(j, "backgroundImagePath");
    t.previewImagePath = optionalString(j, "previewImagePath");
    t.centerIconPath = optionalString(j, "centerIconPath");

    // Read as an integer, so a fractional timestamp throws; the bound keeps fromMSecsSinceEpoch
    // within the range the constant describes.
    const qint64 createdMs = integerValue(requireMember(j, "createdAt"), "createdAt");
    if (createdMs < -kMaxEpochMs || createdMs > kMaxEpochMs)
        fail("\"createdAt\" is out of range");
    t.createdAt = QDateTime::fromMSecsSinceEpoch(createdMs);

    t.isFavorite = optionalBool(j, "isFavorite", false);
    const std::optional<QString> type = optionalString(j, "type");
    // Only the exact string "premium" gives premium; an absent type or any other text reads as
    // custom.
    t.type = type == QStringLiteral("premium") ? QRTemplateType::premium : QRTemplateType::custom;
    // isMerged defaults to true when absent, unlike the other flags, which default to false.
    t.isMerged = optionalBool(j, "isMerged", true);
    // Placement values default to the centre (0.5, 0.5) at a 0.25 scale, and each must lie in 0 to
    // 1.
    t.qrX = bounded(optionalNumber(j, "qrX", 0.5), kFractionRange, "qrX");
    t.qrY = bounded(optionalNumber(j, "qrY", 0.5), kFractionRange, "qrY");
    t.qrScale = bounded(optionalNumber(j, "qrScale", 0.25), kFractionRange, "qrScale");
    t.lockedCenterIcon = optionalBool(j, "lockedCenterIcon", false);
    t.ownedFromReady = optionalBool(j, "ownedFromReady", false);
    t.sharedImport = optionalBool(j, "sharedImport", false);
    return t;
}
