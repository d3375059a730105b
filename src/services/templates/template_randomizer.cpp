/*
 * Produces random QR code designs and keeps one only after it has been rendered and scanned back
 * to a fixed sample text. generateVerified drives each attempt: buildCandidate draws a style, the
 * generator service checks readability, then renders and shapes it. The result is scanned, then
 * degraded (shrunk, blurred, JPEG-compressed) and scanned again. All random choices come from one
 * process-wide generator, seeded once from the system source and resettable through seed(), so a
 * given seed and call sequence repeat the same designs.
 */
#include "services/templates/template_randomizer.h"
#include "models/qr_shapes.h"

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <algorithm>
#include <array>
#include <cmath>
#include <exception>

#include "core/brand_icons.h"
#include "core/log.h"
#include "core/material_icon.h"
#include "qr/read/qr_decoder_platform.h"
#include "qr/render/image_codec.h"
#include "qr/render/qr_generator_service.h"

namespace {

struct PalettePair {
    QRgb dark;
    QRgb light;
};

constexpr std::array<PalettePair, 10> kPalette = {{
    {0xFF1B1F3B, 0xFFFFFFFF},
    {0xFF0F5132, 0xFFF3FFF8},
    {0xFF7A1F3D, 0xFFFFF3F7},
    {0xFF0B4F6C, 0xFFEFFBFF},
    {0xFF3D2C8D, 0xFFF7F3FF},
    {0xFF7A4A00, 0xFFFFF8EC},
    {0xFF000000, 0xFFFFFFFF},
    {0xFF14213D, 0xFFF0F3FA},
    {0xFF582C4D, 0xFFFBF1F8},
    {0xFF264653, 0xFFF0F7F8},
}};

QRandomGenerator& generator()
{
    // Built once on first use; seed() later restarts this same instance, so every helper here
    // shares one sequence.
    static QRandomGenerator random(QRandomGenerator::system()->generate());
    return random;
}

// Yields a value in [0, count); count must be positive for the bound to mean anything.
int draw(int count) { return int(generator().bounded(quint32(count))); }

bool coin() { return draw(2) == 0; }

// A light Gaussian blur of radius 1 (kernel 1-2-1 in each direction).
QImage blurred(const QImage& source)
{
    // The conversion lets each scan line be read directly as QRgb words in the passes below.
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const int w = image.width();
    const int h = image.height();
    QImage horizontal(w, h, QImage::Format_ARGB32);
    QImage result(w, h, QImage::Format_ARGB32);
    const auto mix = [](QRgb a, QRgb b, QRgb c) {
        // The +2 rounds to nearest before dividing by the kernel weight 4, e.g. channels 10, 20,
        // 30 give (10 + 40 + 30 + 2) / 4 = 20.
        return qRgba((qRed(a) + 2 * qRed(b) + qRed(c) + 2) / 4, (qGreen(a) + 2 * qGreen(b) + qGreen(c) + 2) / 4,
                     (qBlue(a) + 2 * qBlue(b) + qBlue(c) + 2) / 4, (qAlpha(a) + 2 * qAlpha(b) + qAlpha(c) + 2) / 4);
    };
    for (int y = 0; y < h; ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        auto* out = reinterpret_cast<QRgb*>(horizontal.scanLine(y));
        // At the left and right edges the border pixel stands in for its missing neighbour, so the
        // image keeps its size without darkening the rim.
        for (int x = 0; x < w; ++x)
            out[x] = mix(in[qMax(0, x - 1)], in[x], in[qMin(w - 1, x + 1)]);
    }
    // The vertical pass reads the horizontally blurred image, which together gives the separable 3
    // x 3 kernel.
    for (int y = 0; y < h; ++y) {
        const auto* up = reinterpret_cast<const QRgb*>(horizontal.constScanLine(qMax(0, y - 1)));
        const auto* mid = reinterpret_cast<const QRgb*>(horizontal.constScanLine(y));
        const auto* down = reinterpret_cast<const QRgb*>(horizontal.constScanLine(qMin(h - 1, y + 1)));
        auto* out = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < w; ++x)
            out[x] = mix(up[x], mid[x], down[x]);
    }
    return result;
}

// The image shrunk to 280 x 280, blurred and stored as JPEG of quality 60;
// empty when it cannot be read or written.
QByteArray degraded(const QByteArray& png)
{
    // Undecodable bytes yield an empty array, which generateVerified treats as a failed attempt.
    const std::optional<QImage> image = ImageCodec::tryDecode(png);
    if (!image || image->isNull())
        return {};
    // JPEG has no alpha: flatten on white first, as a viewer would show it.
    QImage flat(image->size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    {
        QPainter p(&flat);
        p.drawImage(0, 0, *image);
    }
    // The target is square whatever the source aspect ratio, so non-square images are also
    // distorted.
    const QImage small = blurred(TemplateRandomizer::shrinkByArea(flat, 280, 280));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    // A failed encode also returns empty rather than partial bytes.
    if (!small.convertToFormat(QImage::Format_RGB32).save(&buffer, "JPG", 60))
        return {};
    return jpeg;
}

// The weights of the source pixels one target pixel covers along one axis:
// for target index t, the source span [t * ratio, (t + 1) * ratio).
struct AreaSpan {
    int first = 0;
    QList<double> weights; // of source pixels first, first + 1, ...
};

// Weights are the covered fraction of each source pixel divided by ratio, so every span sums to 1.
// Example: source 5, target 2 gives ratio 2.5; target 0 covers pixels 0, 1, 2 with 0.4, 0.4, 0.2,
// and target 1 covers pixels 2, 3, 4 with 0.2, 0.4, 0.4.
QList<AreaSpan> areaSpans(int source, int target)
{
    QList<AreaSpan> spans;
    spans.reserve(target);
    const double ratio = double(source) / double(target);
    for (int t = 0; t < target; ++t) {
        const double begin = t * ratio;
        const double end = (t + 1) * ratio;
        AreaSpan span;
        span.first = int(std::floor(begin));
        // The s < source test keeps floating-point rounding of the last end from reaching past the
        // source row.
        for (int s = span.first; s < source && double(s) < end; ++s) {
            const double covered = std::min(end, double(s + 1)) - std::max(begin, double(s));
            span.weights.append(covered / ratio);
        }
        spans.append(span);
    }
    return spans;
}

// A failed decode (nullopt) counts as not scanning; surrounding whitespace in the decoded text is
// ignored.
QCoro::Task<bool> scansBack(QByteArray image, QString expected)
{
    QCoro::Task<std::optional<QString>> decoding = decodeFromBytes(std::move(image));
    const std::optional<QString> text = co_await std::move(decoding);
    co_return text && text->trimmed() == expected;
}

} // namespace

QImage TemplateRandomizer::shrinkByArea(const QImage& image, int width, int height)
{
    // A null image or a non-positive target size gives a null image instead of dividing by zero in
    // areaSpans.
    if (image.isNull() || width <= 0 || height <= 0)
        return {};
    const QImage src = image.convertToFormat(QImage::Format_ARGB32);
    const int sw = src.width();
    const int sh = src.height();
    const QList<AreaSpan> xs = areaSpans(sw, width);
    const QList<AreaSpan> ys = areaSpans(sh, height);
    // Horizontal pass into four channel planes, then the vertical pass.
    QList<double> rows(qsizetype(sh) * width * 4, 0.0);
    for (int y = 0; y < sh; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        double* out = rows.data() + qsizetype(y) * width * 4;
        for (int x = 0; x < width; ++x) {
            const AreaSpan& span = xs.at(x);
            double a = 0, r = 0, g = 0, b = 0;
            for (int i = 0; i < int(span.weights.size()); ++i) {
                const QRgb p = line[span.first + i];
                const double w = span.weights.at(i);
                a += w * qAlpha(p);
                r += w * qRed(p);
                g += w * qGreen(p);
                b += w * qBlue(p);
            }
            out[x * 4] = a;
            out[x * 4 + 1] = r;
            out[x * 4 + 2] = g;
            out[x * 4 + 3] = b;
        }
    }
    QImage result(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        const AreaSpan& span = ys.at(y);
        auto* out = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < width; ++x) {
            double c[4] = {0, 0, 0, 0};
            for (int i = 0; i < int(span.weights.size()); ++i) {
                // Steps down the source rows the vertical span covers, at the same column x.
                const double* in = rows.constData() + (qsizetype(span.first + i) * width + x) * 4;
                const double w = span.weights.at(i);
                for (int k = 0; k < 4; ++k)
                    c[k] += w * in[k];
            }
            // Sums are rounded and clamped, since accumulated weights can land just outside 0 to
            // 255.
            auto channel = [](double v) { return std::clamp(int(std::lround(v)), 0, 255); };
            // The planes are stored alpha first, so indices 1, 2 and 3 are red, green and blue and
            // 0 is alpha.
            out[x] = qRgba(channel(c[1]), channel(c[2]), channel(c[3]), channel(c[0]));
        }
    }
    return result;
}

// Built once and returned by reference, so the order is stable across calls.
const QStringList& TemplateRandomizer::kinds()
{
    static const QStringList list = {
        QStringLiteral("text"),         QStringLiteral("url"),
        QStringLiteral("email"),        QStringLiteral("phone"),
        QStringLiteral("sms"),          QStringLiteral("wifi"),
        QStringLiteral("contact"),      QStringLiteral("location"),
        QStringLiteral("event"),        QStringLiteral("googleReview"),
        QStringLiteral("whatsappShop"), QStringLiteral("payment"),
        QStringLiteral("wallet"),       QStringLiteral("whatsapp"),
        QStringLiteral("telegram"),     QStringLiteral("instagram"),
        QStringLiteral("facebook"),     QStringLiteral("snapchat"),
        QStringLiteral("tiktok"),       QStringLiteral("x"),
        QStringLiteral("youtube"),      QStringLiteral("linkedin"),
        QStringLiteral("pinterest"),    QStringLiteral("spotify"),
        QStringLiteral("reddit"),       QStringLiteral("discord"),
        QStringLiteral("twitch"),       QStringLiteral("threads"),
        QStringLiteral("paypal"),       QStringLiteral("github"),
        QStringLiteral("soundcloud"),   QStringLiteral("vimeo"),
        QStringLiteral("behance"),      QStringLiteral("dribbble"),
        QStringLiteral("medium"),       QStringLiteral("tumblr"),
        QStringLiteral("line"),         QStringLiteral("signal"),
        QStringLiteral("app"),
    };
    return list;
}

QString TemplateRandomizer::sampleText()
{
    return QStringLiteral("https://lumora.app/w/T3mpl8Prevw?src=template-preview");
}

void TemplateRandomizer::seed(quint32 value) { generator().seed(value); }

// Kinds missing from the local table fall back to BrandIcons::colorOf.
QRgb TemplateRandomizer::colorFor(const QString& kind)
{
    static const QHash<QString, QRgb> own = {
        {QStringLiteral("text"), 0xFF37474F},         {QStringLiteral("url"), 0xFF3F51B5},
        {QStringLiteral("email"), 0xFFD84315},        {QStringLiteral("phone"), 0xFF6C63FF},
        {QStringLiteral("sms"), 0xFFFF9F1C},          {QStringLiteral("wifi"), 0xFF00838F},
        {QStringLiteral("contact"), 0xFF6D4C41},      {QStringLiteral("location"), 0xFFE53935},
        {QStringLiteral("event"), 0xFF8E24AA},        {QStringLiteral("app"), 0xFF455A64},
        {QStringLiteral("googleReview"), 0xFFF9A825}, {QStringLiteral("whatsappShop"), 0xFF25D366},
        {QStringLiteral("payment"), 0xFF2E7D32},      {QStringLiteral("wallet"), 0xFFEF6C00},
    };
    const auto it = own.constFind(kind);
    // For example, "wifi" is found here, while "github" is not and is looked up among the brands.
    return it != own.constEnd() ? *it : BrandIcons::colorOf(kind);
}

// A brand glyph wins over the material table; kinds in neither get the generic QR code glyph.
IconGlyph TemplateRandomizer::iconFor(const QString& kind)
{
    if (const std::optional<IconGlyph> brand = BrandIcons::byKind(kind))
        return *brand;
    static const QHash<QString, char32_t> material = {
        {QStringLiteral("text"), MaterialIcon::textFields},
        {QStringLiteral("url"), MaterialIcon::language},
        {QStringLiteral("email"), MaterialIcon::email},
        {QStringLiteral("phone"), MaterialIcon::phone},
        {QStringLiteral("sms"), MaterialIcon::sms},
        {QStringLiteral("wifi"), MaterialIcon::wifi},
        {QStringLiteral("contact"), MaterialIcon::contactPage},
        {QStringLiteral("location"), MaterialIcon::locationOn},
        {QStringLiteral("event"), MaterialIcon::event},
        {QStringLiteral("app"), MaterialIcon::apps},
        {QStringLiteral("googleReview"), MaterialIcon::starRate},
        {QStringLiteral("payment"), MaterialIcon::payments},
        {QStringLiteral("wallet"), MaterialIcon::accountBalanceWallet},
    };
    const auto it = material.constFind(kind);
    return MaterialIcon::glyph(it != material.constEnd() ? *it : MaterialIcon::qrCode2);
}

double TemplateRandomizer::moduleFillFor(QRBoxShape shape) { return QRModuleFillCaps::capFor(shape); }

// The draws happen in a fixed order, so a seeded run repeats only if the kind argument is the
// same. Without a kind there is one extra palette draw for the accent, which shifts everything
// after it.
QCoro::Task<QRStyleOptions> TemplateRandomizer::buildCandidate(std::optional<QString> kind, bool transparent)
{
    const PalettePair pair = kPalette[size_t(draw(int(kPalette.size())))];
    const auto body = QRBoxShape(draw(21));
    const auto corner = QRCornerShape(draw(3));
    const auto frame = QREyeFrameShape(draw(10));
    const auto ball = QREyeBallShape(draw(14));
    QROverlayShape halo = QROverlayShape::none;
    // Half the time there is no overlay; otherwise the shape is one of the values 1 to 11,
    // skipping none.
    if (coin())
        halo = QROverlayShape(1 + draw(11));
    std::optional<QByteArray> badge;
    if (kind) {
        const IconGlyph glyph = iconFor(*kind);
        const QRgb accentColor = colorFor(*kind);
        QCoro::Task<QByteArray> rendering = IconBadgeRenderer::renderGlyph(glyph, accentColor);
        // The badge is rendered asynchronously before any further random draws, keeping the draw
        // order independent of how long rendering takes.
        badge = co_await std::move(rendering);
    }
    // With a kind the accent is the kind's colour; otherwise it is the dark colour of a second,
    // independent palette draw.
    const QRgb accent = kind ? colorFor(*kind) : kPalette[size_t(draw(int(kPalette.size())))].dark;
    const double b = generator().generateDouble();
    const double c = generator().generateDouble();
    const bool accentFrames = coin();
    const bool accentBalls = coin();

    QRStyleOptions style;
    style.qrOptions.version = 4;
    style.qrOptions.errorCorrectionLevel = 2;
    style.colors.dark = pair.dark;
    // A transparent background is expressed as a light colour with zero alpha.
    style.colors.light = transparent ? QRgb(0x00000000) : pair.light;
    style.colors.overlay = std::nullopt;
    if (accentFrames)
        style.colors.frameColor = accent;
    if (accentBalls)
        style.colors.ballColor = accent;
    style.colors.overlayShape = halo;
    style.size.boxSize = 6.0;
    style.size.scale = moduleFillFor(body);
    style.size.eyeScale = 1.0;
    // generateDouble lies in [0, 1), so padding falls in [0.05, 0.14) and the overlay scale below
    // in [1.05, 1.30).
    style.size.canvasPadding = 0.05 + 0.09 * b;
    style.size.overlayScale = 1.05 + 0.25 * c;
    style.size.boxShape = body;
    style.size.cornerShape = corner;
    style.size.eyeFrameShape = frame;
    style.size.eyeBallShape = ball;
    // An empty badge is treated the same as no badge, so usedIcon stays false.
    style.centerIconBytes = badge && !badge->isEmpty() ? badge : std::nullopt;
    style.centerIconSize = 0.2;
    style.centerIconBg = std::nullopt;
    style.bgCropRect = std::nullopt;
    co_return style;
}

QByteArray TemplateRandomizer::onWhite(const QByteArray& png)
{
    const std::optional<QImage> image = ImageCodec::tryDecode(png);
    if (!image || image->isNull())
        return png;
    // The margin is 5 % of the mean side, bounded to 4 to 20 pixels. A 200 x 200 image gets 10; a
    // 1000 x 600 image gets 40, capped to 20; a 50 x 50 image gets 3, raised to 4.
    const int margin = qBound(4, int(std::lround((image->width() + image->height()) / 2.0 * 0.05)), 20);
    QImage canvas(image->width() + 2 * margin, image->height() + 2 * margin, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    {
        QPainter p(&canvas);
        p.drawImage(margin, margin, *image);
    }
    // Undecodable input was returned unchanged above; otherwise the white canvas is re-encoded.
    return ImageCodec::encodePng(canvas);
}

QCoro::Task<std::optional<RandomTemplateResult>> TemplateRandomizer::generateVerified(std::optional<QString> kind,
                                                                                      bool transparent)
{
    const QString sample = sampleText();
    // Every path through the loop uses up one attempt, including rejections and exceptions.
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
        try {
            // When no kind is given, the drawn kind only labels the result: buildCandidate still
            // receives the original empty kind, so such designs carry no badge.
            const QString attemptKind = kind ? *kind : kinds().at(draw(int(kinds().size())));
            QCoro::Task<QRStyleOptions> building = buildCandidate(kind, transparent);
            const QRStyleOptions style = co_await std::move(building);
            QCoro::Task<bool> testing = QRGeneratorService::testQRReadability(style);
            const bool readable = co_await std::move(testing);
            // The cheap style check comes before any rendering, so unreadable styles cost no
            // encode or scan.
            if (!readable)
                continue;
            QCoro::Task<QByteArray> generating =
                QRGeneratorService::generateQRWithBackground(std::nullopt, sample, style);
            const QByteArray code = co_await std::move(generating);
            QCoro::Task<QByteArray> shaping = QRGeneratorService::applyShapeFromOptions(code, style);
            const QByteArray result = co_await std::move(shaping);
            // Transparent codes are scanned on white, but the transparent render itself is what
            // gets returned.
            const QByteArray checked = transparent ? onWhite(result) : result;
            QCoro::Task<bool> scanning = scansBack(checked, sample);
            const bool direct = co_await std::move(scanning);
            if (!direct)
                continue;
            // The degraded copy must also scan, which rejects designs that decode only from a
            // pristine image.
            const QByteArray rough = degraded(checked);
            if (rough.isEmpty())
                continue;
            QCoro::Task<bool> rescanning = scansBack(rough, sample);
            const bool afterDegrading = co_await std::move(rescanning);
            if (!afterDegrading)
                continue;
            // usedIcon reflects whether a non-empty badge ended up in the style.
            co_return RandomTemplateResult{attemptKind, style, result, style.centerIconBytes.has_value()};
        } catch (const std::exception& e) {
            qCWarning(lcTemplates) << "Random template attempt failed:" << e.what();
        }
    }
    // Reached only when all kMaxAttempts attempts were rejected or threw.
    co_return std::nullopt;
}
