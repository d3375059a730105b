#include "widgets/common/qr_template_preview.h"

#include <QCryptographicHash>
#include <QHash>
#include <QLinearGradient>
#include <QList>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <charconv>
#include <cmath>
#include <exception>

#include "core/file_storage.h"
#include "core/material_icon.h"
#include "qr/render/qr_generator_service.h"

namespace {

// Live renders by style key, in insertion order; the first inserted is
// dropped when the cache is full. Lives until the process ends.
struct LiveCache {
    QHash<QString, QByteArray> bytes;
    QList<QString> order;

    void store(const QString& key, const QByteArray& png)
    {
        if (bytes.contains(key)) {
            bytes[key] = png; // keeps its place in the insertion order
            return;
        }
        while (order.size() >= QRTemplatePreview::kLiveCacheCapacity)
            bytes.remove(order.takeFirst());
        order.append(key);
        bytes.insert(key, png);
    }
};

LiveCache& liveCache()
{
    static LiveCache cache;
    return cache;
}

QString argb(QRgb value) { return QString::number(quint32(value)); }

QString optionalArgb(const std::optional<QRgb>& value) { return value ? argb(*value) : QStringLiteral("null"); }

// The centre icon: its byte count and a digest of every byte, so two
// different icons never share a cached picture.
QString iconSignature(const std::optional<QByteArray>& icon)
{
    if (!icon || icon->isEmpty())
        return QStringLiteral("none");
    const QByteArray digest = QCryptographicHash::hash(*icon, QCryptographicHash::Sha256).toHex();
    return QString::number(icon->size()) + QLatin1Char('_') + QString::fromLatin1(digest);
}

} // namespace

QRTemplatePreview::QRTemplatePreview(std::optional<QString> previewImagePath,
                                     std::optional<QString> backgroundImagePath, QRStyleOptions styleOptions,
                                     double iconSize, double radius, QWidget* parent)
    : QWidget(parent)
    , m_previewPath(std::move(previewImagePath))
    , m_backgroundPath(std::move(backgroundImagePath))
    , m_options(std::move(styleOptions))
    , m_iconSize(iconSize)
    , m_radius(radius)
{
    setObjectName(QStringLiteral("QRTemplatePreview"));
    rebuild();
}

QRTemplatePreview::QRTemplatePreview(QRStyleOptions styleOptions, double iconSize, double radius, QWidget* parent)
    : QWidget(parent)
    , m_styleOnly(true)
    , m_options(std::move(styleOptions))
    , m_iconSize(iconSize)
    , m_radius(radius)
{
    setObjectName(QStringLiteral("QRTemplatePreview"));
    rebuild();
}

void QRTemplatePreview::rebuild()
{
    ++m_generation;
    // The path is chosen before anything is read: a missing preview file does
    // not fall back to the background picture.
    std::optional<QString> path;
    if (!m_styleOnly)
        path = m_previewPath ? m_previewPath : m_backgroundPath;
    if (path) {
        if (const std::optional<QByteArray> bytes = FileStorage::readBlob(*path)) {
            QImage image;
            // A stored file that is not a picture counts as no stored picture.
            if (image.loadFromData(*bytes)) {
                setShowing(Showing::storedPicture, std::move(image));
                return;
            }
        }
    }
    if (m_showing == Showing::storedPicture)
        setShowing(Showing::placeholder, QImage());
    showLive();
}

QCoro::Task<> QRTemplatePreview::showLive()
{
    QPointer<QRTemplatePreview> self(this);
    const int generation = m_generation;
    QCoro::Task<std::optional<QByteArray>> render = liveStyledPreview(m_options);
    const std::optional<QByteArray> png = co_await std::move(render);
    if (!self || generation != m_generation)
        co_return;
    QImage image;
    if (png && image.loadFromData(*png))
        setShowing(Showing::livePreview, std::move(image));
    else
        setShowing(Showing::placeholder, QImage());
}

void QRTemplatePreview::setShowing(Showing showing, QImage image)
{
    m_showing = showing;
    m_image = std::move(image);
    update();
    Q_EMIT showingChanged();
}

void QRTemplatePreview::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box = rect();
    QPainterPath clip;
    clip.addRoundedRect(box, m_radius, m_radius);
    p.setClipPath(clip);

    if (m_showing != Showing::placeholder && !m_image.isNull()) {
        const QSizeF imageSize = m_image.size();
        // The stored picture covers the whole thumbnail; the live render fits inside it.
        const QSizeF target = m_showing == Showing::storedPicture
            ? imageSize.scaled(box.size(), Qt::KeepAspectRatioByExpanding)
            : imageSize.scaled(box.size(), Qt::KeepAspectRatio);
        const QRectF at(box.center().x() - target.width() / 2, box.center().y() - target.height() / 2, target.width(),
                        target.height());
        p.drawImage(at, m_image);
        return;
    }

    QColor light = QColor::fromRgba(m_options.colors.light);
    QColor dark = QColor::fromRgba(m_options.colors.dark);
    QColor lightFaint = light;
    lightFaint.setAlphaF(0.1f);
    QColor darkFaint = dark;
    darkFaint.setAlphaF(0.1f);
    QLinearGradient gradient(box.topLeft(), box.topRight());
    gradient.setColorAt(0, lightFaint);
    gradient.setColorAt(1, darkFaint);
    p.fillPath(clip, gradient);
    MaterialIcon::paint(p, box, MaterialIcon::qrCode, dark, m_iconSize);
}

QCoro::Task<std::optional<QByteArray>> QRTemplatePreview::liveStyledPreview(QRStyleOptions options)
{
    const QString key = styleKey(options);
    LiveCache& cache = liveCache();
    if (auto it = cache.bytes.constFind(key); it != cache.bytes.constEnd())
        co_return *it;
    try {
        QCoro::Task<QByteArray> code = QRGeneratorService::generateQRWithBackground(std::nullopt, kSampleText, options);
        const QByteArray plain = co_await std::move(code);
        QCoro::Task<QByteArray> haloed = QRGeneratorService::applyShapeFromOptions(plain, options);
        const QByteArray png = co_await std::move(haloed);
        liveCache().store(key, png);
        co_return png;
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

QString QRTemplatePreview::numberText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    QString text = QString::fromLatin1(buffer, int(result.ptr - buffer));
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

QString QRTemplatePreview::styleKey(const QRStyleOptions& o)
{
    const QRSize& s = o.size;
    const QRColors& c = o.colors;
    const QStringList parts = {
        argb(c.dark),
        argb(c.light),
        shapeName(s.effectiveBoxShape()),
        shapeName(s.effectiveEyeFrameShape()),
        shapeName(s.effectiveEyeBallShape()),
        shapeName(c.overlayShape),
        optionalArgb(c.frameColor),
        optionalArgb(c.ballColor),
        optionalArgb(c.overlay),
        numberText(s.scale),
        numberText(s.eyeScale),
        numberText(s.canvasPadding),
        numberText(s.overlayScale),
        shapeName(s.effectiveCornerShape()),
        optionalArgb(o.centerIconBg),
        numberText(o.centerIconSize),
        iconSignature(o.centerIconBytes),
    };
    return parts.join(QLatin1Char('_'));
}

int QRTemplatePreview::liveCacheSize() { return int(liveCache().order.size()); }

bool QRTemplatePreview::liveCacheContains(const QString& key) { return liveCache().bytes.contains(key); }

void QRTemplatePreview::clearLiveCacheForTesting()
{
    liveCache().bytes.clear();
    liveCache().order.clear();
}
