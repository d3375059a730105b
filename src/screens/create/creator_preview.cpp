#include "screens/create/creator_preview.h"

#include <QHash>
#include <QMutex>

#include "qr/render/image_codec.h"

namespace {
const QString kTextKey = QStringLiteral("lumora.previewText");
} // namespace

// The PNGs encoded on the worker, by the cache key of the image they encode, until the
// image reaches the UI thread.
struct CreatorPreview::Stash {
    QMutex mutex;
    QHash<qint64, QByteArray> pngs;
};

CreatorPreview::CreatorPreview(LivePreviewRenderer::RenderFunction render, QObject* parent)
    : QObject(parent)
    , m_stash(std::make_shared<Stash>())
{
    std::shared_ptr<Stash> stash = m_stash;
    m_renderer = new LivePreviewRenderer(
        [render, stash](const PreviewRequest& request) {
            QImage image = render(request);
            image.setText(kTextKey, request.text);
            // Encoded here, off the UI thread; the image is not changed after this, so its
            // key stays the same on the way.
            const QByteArray png = ImageCodec::encodePng(image);
            const QMutexLocker lock(&stash->mutex);
            stash->pngs.insert(image.cacheKey(), png);
            return image;
        },
        this);
    connect(m_renderer, &LivePreviewRenderer::imageChanged, this, [this](const QImage& image) {
        QByteArray png;
        {
            const QMutexLocker lock(&m_stash->mutex);
            png = m_stash->pngs.take(image.cacheKey());
            m_stash->pngs.clear(); // results the renderer dropped
        }
        if (png.isEmpty())
            png = ImageCodec::encodePng(image);
        Q_EMIT previewReady(png, image.text(kTextKey));
    });
    connect(m_renderer, &LivePreviewRenderer::renderFailed, this, &CreatorPreview::failed);
    connect(m_renderer, &LivePreviewRenderer::busyChanged, this, &CreatorPreview::busyChanged);
}

CreatorPreview::~CreatorPreview() = default;

void CreatorPreview::request(const QString& text, const QRStyleOptions& style, std::optional<QByteArray> picture)
{
    const bool merged = picture.has_value();
    m_renderer->request(style, text, std::move(picture), merged);
}
