/*
 * Implements the design panel's standalone helpers: clip rectangles for a before/after comparison
 * split by a vertical line, the placement of a code square on a fitted picture or on the fixed
 * preview canvas, the centre-icon plate's colour choices, and short display texts. No function
 * keeps state, and none depends on another's call order. The header constants kLabelInset,
 * kSmartPreviewSide and kDecodedDataLimit are the only shared values. The clippers return
 * rectangles in the clipped box's own coordinates, with the origin at that box's top left.
 */
#include "widgets/design/design_panel_math.h"

#include <algorithm>
#include <cmath>

#include "core/theme/contrast.h"

namespace DesignPanelMath {

namespace {

// Builds a rectangle from its four edges instead of an origin and a size. Every caller here keeps
// right >= left.
QRectF ltrb(double left, double top, double right, double bottom)
{
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

// A colour with all four channels zero. The plate helpers compare against it to detect
// "transparent".
constexpr QRgb kTransparent = 0x00000000;
constexpr QRgb kWhite = 0xFFFFFFFF;

} // namespace

// The clip is as wide as the split line's position in the area. For example, split 0.25 with
// fullWidth 400 keeps x 0..100 of the box.
QRectF leftImageClip(double split, double fullWidth, QSizeF box)
{
    return ltrb(0, 0, fullWidth * split, box.height());
}

// The line's position comes from the box's own width, so this matches leftImageClip only when the
// box spans the whole area. For example, split 0.25 on a 400 wide box keeps x 100..400.
QRectF rightImageClip(double split, QSizeF box)
{
    return ltrb(split * box.width(), 0, box.width(), box.height());
}

// s is the line's x in area coordinates, and the label begins kLabelInset from the left. In label
// coordinates the line therefore sits at s − kLabelInset. For example, with fullWidth 400 and a 60
// wide label, split 0.1 gives s = 40, which is below 70 and above 10, so the clip keeps 30 px. Any
// split of 0.5 or more shows the whole label.
QRectF leftLabelClip(double split, double fullWidth, QSizeF label)
{
    const double s = fullWidth * split;
    const QRectF whole(QPointF(0, 0), label);
    if (split >= 0.5 || s >= label.width() + kLabelInset)
        return whole;
    if (s > kLabelInset)
        return ltrb(0, 0, s - kLabelInset, label.height());
    // The line lies left of the label, so nothing of it shows: the clip has zero width.
    return ltrb(0, 0, 0, label.height());
}

QRectF rightLabelClip(double split, double fullWidth, QSizeF label)
{
    const double s = fullWidth * split;
    // The label's left edge in area coordinates. For a 400 wide area and a 60 wide label it is 400
    // − 10 − 60 = 330.
    const double labelLeft = fullWidth - kLabelInset - label.width();
    const QRectF whole(QPointF(0, 0), label);
    if (split <= 0.5 || s <= labelLeft)
        return whole;
    if (s >= fullWidth - kLabelInset)
        return ltrb(0, 0, 0, label.height());
    // The line cuts the label, so only the part right of it shows. Continuing the example, split
    // 0.9 gives s = 360 and a clip from 30 to 60. From s >= 390 on, the label is fully hidden.
    return ltrb(s - labelLeft, 0, label.width(), label.height());
}

double splitAt(double x, double width)
{
    // A zero or negative width would divide by zero, so the split falls back to the middle.
    // Otherwise x = 150 in 600 gives 0.25, and x = −20 gives 0.
    if (width <= 0)
        return 0.5;
    return std::clamp(x / width, 0.0, 1.0);
}

// Fits the picture inside the area keeping its aspect ratio, centres it, and positions the code
// relative to the fitted picture. For example, area 300x200 with a 400x100 image gives aspect 4 >
// 1.5, so the picture is 300x75 at top 62.5. qrScale 0.2 gives side 60, and offset (0.5, 0.5)
// gives x = 120 and y = 37.5 − 30 = 7.5, which lies within 0..15.
PlacedCode placeCode(QSizeF area, std::optional<QSizeF> imageSize, QPointF offset, double qrScale)
{
    const double w = area.width();
    const double h = area.height();
    double aspect = 1.0;
    if (imageSize && imageSize->width() > 0 && imageSize->height() > 0)
        aspect = imageSize->width() / imageSize->height();
    double fw = 0;
    double fh = 0;
    // The h > 0 test keeps w / h from dividing by zero. With a zero height the else branch yields
    // a zero-size picture.
    if (h > 0 && aspect > w / h) {
        fw = w;
        fh = w / aspect;
    } else {
        fh = h;
        fw = aspect * h;
    }
    const double side = qrScale * fw;
    // The upper bound is held at zero or above because std::clamp needs lo <= hi. A code larger
    // than the picture is therefore pinned to its top left instead.
    const double x = std::clamp(offset.x() * fw - side / 2, 0.0, std::max(0.0, fw - side));
    const double y = std::clamp(offset.y() * fh - side / 2, 0.0, std::max(0.0, fh - side));
    const QRectF picture((w - fw) / 2, (h - fh) / 2, fw, fh);
    return {picture, QRectF(picture.left() + x, picture.top() + y, side, side)};
}

// Uses the same arithmetic as placeCode on a fixed 512 square. For example, qrScale 0.25 gives
// side 128. Offset (0.9, 0.1) then gives left 396.8, clamped to 384, and top −12.8, clamped to 0.
QRectF smartPreviewCodeRect(QPointF offset, double qrScale)
{
    const double canvas = kSmartPreviewSide;
    const double side = qrScale * canvas;
    const double limit = std::max(0.0, canvas - side);
    const double left = std::clamp(offset.x() * canvas - side / 2, 0.0, limit);
    const double top = std::clamp(offset.y() * canvas - side / 2, 0.0, limit);
    return QRectF(left, top, side, side);
}

QRgb plateBase(const QRStyleOptions& style)
{
    return style.colors.light == kTransparent ? kWhite : style.colors.light;
}

bool plateOn(const QRStyleOptions& style)
{
    // An unset background counts as on. Only an explicit transparent colour turns the plate off.
    return !style.centerIconBg || *style.centerIconBg != kTransparent;
}

QRgb plateColor(const QRStyleOptions& style)
{
    // A transparent setting is not returned as a colour, even though it means "off". It falls back
    // to the base colour, so the swatch row still marks a colour.
    if (style.centerIconBg && *style.centerIconBg != kTransparent)
        return *style.centerIconBg;
    return plateBase(style);
}

QList<QRgb> plateSwatches(const QRStyleOptions& style)
{
    // The order is the base colour, white, black, the code's dark colour, then a fixed palette.
    const QRgb candidates[] = {plateBase(style), kWhite,     0xFF000000, style.colors.dark, 0xFFF44336, 0xFF2196F3,
                               0xFF4CAF50,       0xFFFFC107, 0xFF9C27B0, 0xFF009688,        0xFFE91E63};
    QList<QRgb> out;
    for (QRgb c : candidates) {
        // The check drops repeats and keeps each colour's first place. For example, a white light
        // colour puts white once, at the front, so the list can be anywhere from 8 to 11 entries
        // long.
        if (!out.contains(c))
            out.append(c);
    }
    return out;
}

QRgb checkMarkColor(QRgb swatch)
{
    const double l = Contrast::luminance(swatch);
    // The mark switches to black once (l + 0.05)² exceeds 0.15, that is, once the luminance l is
    // above about 0.337.
    return (l + 0.05) * (l + 0.05) > 0.15 ? 0xFF000000 : 0xFFFFFFFF;
}

QString iconSizeText(double size)
{
    // The size is a fraction shown in whole percent. For example, 0.2 gives "20%", and 0.125 gives
    // 12.5, which std::lround rounds away from zero to "13%".
    return QString::number(std::lround(size * 100)) + QLatin1Char('%');
}

QString decodedDataText(const QString& value)
{
    if (value.size() <= kDecodedDataLimit)
        return value;
    // A value longer than 60 units keeps its first 60 and gains three dots, so it is 63 units
    // long.
    return value.left(kDecodedDataLimit) + QStringLiteral("...");
}

TypeName typeName(QRResultType type)
{
    // key marks the text as a language-table key to translate, while name marks a brand shown
    // untranslated.
    const auto key = [](const char* k) { return TypeName{QString::fromLatin1(k), true}; };
    const auto name = [](const char* n) { return TypeName{QString::fromLatin1(n), false}; };
    switch (type) {
    case QRResultType::url: return key("qrReaderTypeUrl");
    case QRResultType::email: return key("qrReaderTypeEmail");
    case QRResultType::phone: return key("qrReaderTypePhone");
    case QRResultType::wifi: return key("qrReaderTypeWifi");
    case QRResultType::contact: return key("qrReaderTypeContact");
    case QRResultType::sms: return key("qrReaderTypeSms");
    case QRResultType::location: return key("qrReaderTypeLocation");
    case QRResultType::event: return key("qrReaderTypeEvent");
    case QRResultType::whatsapp: return name("WhatsApp");
    case QRResultType::telegram: return name("Telegram");
    case QRResultType::instagram: return name("Instagram");
    case QRResultType::facebook: return name("Facebook");
    case QRResultType::snapchat: return name("Snapchat");
    case QRResultType::tiktok: return name("TikTok");
    case QRResultType::x: return name("X");
    case QRResultType::youtube: return name("YouTube");
    case QRResultType::app: return key("qrReaderTypeApp");
    case QRResultType::linkedin: return name("LinkedIn");
    case QRResultType::pinterest: return name("Pinterest");
    case QRResultType::spotify: return name("Spotify");
    case QRResultType::reddit: return name("Reddit");
    case QRResultType::discord: return name("Discord");
    case QRResultType::twitch: return name("Twitch");
    case QRResultType::threads: return name("Threads");
    case QRResultType::paypal: return name("PayPal");
    case QRResultType::github: return name("GitHub");
    case QRResultType::soundcloud: return name("SoundCloud");
    case QRResultType::vimeo: return name("Vimeo");
    case QRResultType::behance: return name("Behance");
    case QRResultType::dribbble: return name("Dribbble");
    case QRResultType::medium: return name("Medium");
    case QRResultType::tumblr: return name("Tumblr");
    case QRResultType::line: return name("LINE");
    case QRResultType::signal: return name("Signal");
    case QRResultType::googleReview: return key("qrTypeGoogleReview");
    case QRResultType::wallet: return key("qrTypeWallet");
    case QRResultType::whatsappShop: return key("qrTypeWhatsappShop");
    // text breaks out of the switch to share the final return with any value not listed.
    case QRResultType::text: break;
    }
    return key("qrReaderTypeText");
}

} // namespace DesignPanelMath
