#include "widgets/common/qr_template_preview.h"

#include <QCoroFuture>
#include <QCryptographicHash>
#include <QDateTime>
#include <QFileInfo>
#include <QFuture>
#include <QHash>
#include <QLinearGradient>
#include <QList>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QtConcurrent>
#include <charconv>
#include <cmath>
#include <exception>

#include "core/file_storage.h"
#include "core/material_icon.h"
#include "qr/render/image_codec.h"
#include "qr/render/qr_generator_service.h"
#include "qr/render/render_util.h"

namespace {

// Live renders by style key, in insertion order; the first inserted is
// dropped when the cache is full. Lives until the process ends.
struct LiveRender {
    QByteArray png;
    QImage image;
    // The image on its light plate, as a thumbnail shows it (made on the worker).
    QImage plated;
};

struct LiveCache {
    QHash<QString, LiveRender> bytes;
    QList<QString> order;

    void store(const QString& key, const LiveRender& render)
    {
        if (bytes.contains(key)) {
            bytes[key] = render; // keeps its place in the insertion order
            return;
        }
        while (order.size() >= QRTemplatePreview::kLiveCacheCapacity)
            bytes.remove(order.takeFirst());
        order.append(key);
        bytes.insert(key, render);
    }
};

// A decoded stored picture and the same on its light plate (both null when
// the file is no picture).
struct StoredPicture {
    QImage image;
    QImage plated;
};

// Decoded stored pictures by pictureKey(); the oldest inserted goes first.
struct PictureCache {
    QHash<QString, StoredPicture> images;
    QList<QString> order;

    void store(const QString& key, const StoredPicture& image)
    {
        if (images.contains(key)) {
            images[key] = image;
            return;
        }
        while (order.size() >= QRTemplatePreview::kPictureCacheCapacity)
            images.remove(order.takeFirst());
        order.append(key);
        images.insert(key, image);
    }
};

PictureCache& pictureCache()
{
    static PictureCache cache;
    return cache;
}

// A stored picture's key: its path, the file's modification time and byte
// count as they are now (so a picture rewritten at the same path is read
// again rather than answered from the cache), and the size it is scaled to.
QString pictureKey(const QString& path, QSize size)
{
    const QFileInfo file(path);
    const QString stamp = file.exists()
        ? QString::number(file.lastModified().toMSecsSinceEpoch()) + QLatin1Char(':') + QString::number(file.size())
        : QStringLiteral("none");
    return path + QLatin1Char('|') + stamp + QLatin1Char('|') + QString::number(size.width()) + QLatin1Char('x')
        + QString::number(size.height());
}

// Worker: the stored picture read, decoded and scaled to cover `size`, and
// plated; null when the file cannot be read or is no picture.
StoredPicture readStoredPicture(const QString& path, QSize size)
{
    const std::optional<QByteArray> bytes = FileStorage::readBlob(path);
    if (!bytes)
        return {};
    QImage image;
    if (!image.loadFromData(*bytes))
        return {};
    if (size.isValid() && !size.isEmpty())
        image = image.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    StoredPicture out;
    out.plated = render_util::onLightPlate(image);
    out.image = std::move(image);
    return out;
}

// Worker: the sample link in the style, with its halo; empty on failure.
LiveRender renderLive(const QRStyleOptions& options)
{
    try {
        const QImage code = QRGeneratorService::renderCodeImage(QRTemplatePreview::kSampleText, options);
        QImage haloed = QRGeneratorService::applyShapeToImage(code, options);
        LiveRender out;
        out.png = ImageCodec::encodePng(haloed);
        out.plated = render_util::onLightPlate(haloed);
        out.image = std::move(haloed);
        return out;
    } catch (const std::exception&) {
        return LiveRender{};
    }
}

// The path a thumbnail reads, chosen before anything is read: a missing
// preview file does not fall back to the background picture.
std::optional<QString> storedPath(const std::optional<QString>& previewPath,
                                  const std::optional<QString>& backgroundPath)
{
    return previewPath ? previewPath : backgroundPath;
}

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
    load();
}

QCoro::Task<> QRTemplatePreview::load()
{
    QPointer<QRTemplatePreview> self(this);
    const int generation = m_generation;
    std::optional<QString> preview;
    std::optional<QString> background;
    if (!m_styleOnly) {
        preview = m_previewPath;
        background = m_backgroundPath;
    }
    if (m_showing == Showing::storedPicture)
        setShowing(Showing::placeholder, QImage());
    QCoro::Task<Thumbnail> loading = thumbnail(preview, background, m_options, QSize());
    Thumbnail shown = co_await std::move(loading);
    if (!self || generation != m_generation)
        co_return;
    // A template saved without a background stays visible on a dark sheet;
    // the caches hold the plated image, made on the worker.
    QImage image = shown.plated.isNull() ? render_util::onLightPlate(shown.image) : std::move(shown.plated);
    setShowing(shown.showing, std::move(image));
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
    if (auto it = liveCache().bytes.constFind(key); it != liveCache().bytes.constEnd())
        co_return it->png;
    QFuture<LiveRender> work = QtConcurrent::run(&renderLive, options);
    LiveRender render = co_await std::move(work);
    if (render.png.isEmpty())
        co_return std::nullopt;
    liveCache().store(key, render);
    co_return render.png;
}

std::optional<QRTemplatePreview::Thumbnail>
QRTemplatePreview::cachedThumbnail(const std::optional<QString>& previewPath,
                                   const std::optional<QString>& backgroundPath, const QRStyleOptions& options,
                                   QSize size)
{
    if (const std::optional<QString> path = storedPath(previewPath, backgroundPath)) {
        const auto it = pictureCache().images.constFind(pictureKey(*path, size));
        if (it == pictureCache().images.constEnd())
            return std::nullopt;
        if (!it->image.isNull())
            return Thumbnail{Showing::storedPicture, it->image, it->plated};
    }
    const auto live = liveCache().bytes.constFind(styleKey(options));
    if (live == liveCache().bytes.constEnd())
        return std::nullopt;
    return Thumbnail{Showing::livePreview, live->image, live->plated};
}

QCoro::Task<QRTemplatePreview::Thumbnail> QRTemplatePreview::thumbnail(std::optional<QString> previewPath,
                                                                       std::optional<QString> backgroundPath,
                                                                       QRStyleOptions options, QSize size)
{
    if (std::optional<Thumbnail> cached = cachedThumbnail(previewPath, backgroundPath, options, size))
        co_return std::move(*cached);
    if (const std::optional<QString> path = storedPath(previewPath, backgroundPath)) {
        const QString key = pictureKey(*path, size);
        if (!pictureCache().images.contains(key)) {
            const QString file = *path;
            QFuture<StoredPicture> reading = QtConcurrent::run(&readStoredPicture, file, size);
            const StoredPicture image = co_await std::move(reading);
            // A file that is no picture is remembered as such (a null image).
            pictureCache().store(key, image);
        }
        const StoredPicture picture = pictureCache().images.value(key);
        if (!picture.image.isNull())
            co_return Thumbnail{Showing::storedPicture, picture.image, picture.plated};
    }
    QCoro::Task<std::optional<QByteArray>> rendering = liveStyledPreview(options);
    const std::optional<QByteArray> png = co_await std::move(rendering);
    const auto live = liveCache().bytes.constFind(styleKey(options));
    if (!png || live == liveCache().bytes.constEnd())
        co_return Thumbnail{};
    co_return Thumbnail{Showing::livePreview, live->image, live->plated};
}

void QRTemplatePreview::clearPictureCacheForTesting()
{
    pictureCache().images.clear();
    pictureCache().order.clear();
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
