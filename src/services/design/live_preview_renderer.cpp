/*
 * Renders design previews on a worker thread, one at a time, and shows only the newest result.
 * request keeps a single pending request, replacing one that has not started, and starts drain
 * when no render is running. drain hands each pending request to QtConcurrent::run, caches the
 * decoded merged picture, and emits renderFailed or imageChanged. The render function can be
 * injected; the default is renderPreview.
 */
#include "services/design/live_preview_renderer.h"

#include <QCoroFuture>
#include <QLoggingCategory>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>

#include "qr/render/image_codec.h"
#include "qr/render/qr_generator_service.h"

Q_LOGGING_CATEGORY(lcLivePreview, "lumora.design.preview")

namespace {

// What a worker hands back: the image, or the reason it has none.
struct RenderOutcome {
    QImage image;
    QImage decodedPicture;
    QString error;
    bool ok = false;
};

RenderOutcome runRender(const LivePreviewRenderer::RenderFunction& render, PreviewRequest request)
{
    RenderOutcome out;
    try {
        // The merged picture is decoded on the worker unless the request already brought one from
        // the cache. It is handed back so drain can keep it.
        if (request.merged && request.picture && request.decodedPicture.isNull())
            request.decodedPicture = ImageCodec::decode(*request.picture);
        out.image = render(request);
        out.decodedPicture = request.decodedPicture;
        // A null image counts as a failure with a fixed text, so every failed outcome carries an
        // error.
        out.ok = !out.image.isNull();
        if (!out.ok)
            out.error = QStringLiteral("empty image");
    } catch (const std::exception& e) {
        out.error = QString::fromUtf8(e.what());
    } catch (...) {
        out.error = QStringLiteral("unknown error");
    }
    return out;
}

} // namespace

LivePreviewRenderer::LivePreviewRenderer(QObject* parent)
    : LivePreviewRenderer(&LivePreviewRenderer::renderPreview, parent)
{
}

LivePreviewRenderer::LivePreviewRenderer(RenderFunction render, QObject* parent)
    : QObject(parent)
    , m_render(std::move(render))
{
}

LivePreviewRenderer::~LivePreviewRenderer() = default;

QImage LivePreviewRenderer::renderPreview(const PreviewRequest& request)
{
    // A picture already decoded is used before the bytes are decoded again. A request that is not
    // merged draws the code with no picture, even when bytes are given.
    const QImage* inside = nullptr;
    QImage decoded;
    if (request.merged) {
        if (!request.decodedPicture.isNull()) {
            inside = &request.decodedPicture;
        } else if (request.picture) {
            decoded = ImageCodec::decode(*request.picture);
            inside = &decoded;
        }
    }
    const QImage code = QRGeneratorService::renderCodeImage(request.text, request.style, inside);
    return QRGeneratorService::applyShapeToImage(code, request.style);
}

void LivePreviewRenderer::request(QRStyleOptions style, QString text, std::optional<QByteArray> picture, bool merged)
{
    request(PreviewRequest{std::move(style), std::move(text), std::move(picture), merged, QImage()});
}

void LivePreviewRenderer::request(PreviewRequest request)
{
    // The picture decoded for an earlier request serves while the bytes are the same.
    if (request.merged && request.picture && request.decodedPicture.isNull() && !m_picture.isNull()
        && *request.picture == m_pictureBytes)
        request.decodedPicture = m_picture;
    // Each request gets a new serial, so a result can be compared with the one shown.
    m_pending = std::move(request);
    m_pendingSerial = ++m_nextSerial;
    updateBusy();
    if (!m_running)
        drain();
}

QCoro::Task<> LivePreviewRenderer::drain()
{
    // The QPointer lets the loop notice that the renderer was destroyed while the worker ran, and
    // return without touching members.
    QPointer<LivePreviewRenderer> self(this);
    m_running = true;
    while (self && m_pending) {
        PreviewRequest next = std::move(*m_pending);
        const quint64 serial = m_pendingSerial;
        m_pending.reset();
        ++m_renderCount;
        const RenderFunction render = m_render;
        // The bytes decoded on the worker, kept for the picture cache.
        const std::optional<QByteArray> pictureBytes = next.picture;
        QFuture<RenderOutcome> work = QtConcurrent::run(&runRender, render, std::move(next));
        const RenderOutcome outcome = co_await work;
        if (!self)
            co_return;
        if (pictureBytes && !outcome.decodedPicture.isNull()) {
            m_pictureBytes = *pictureBytes;
            m_picture = outcome.decodedPicture;
        }
        if (!outcome.ok) {
            qCWarning(lcLivePreview) << "preview render failed:" << outcome.error;
            Q_EMIT renderFailed(outcome.error);
            continue;
        }
        // A result that is not newer than the image already shown is dropped.
        if (serial <= m_shownSerial)
            continue;
        m_shownSerial = serial;
        m_image = outcome.image;
        Q_EMIT imageChanged(m_image);
    }
    if (!self)
        co_return;
    // m_running is cleared only after the queue is empty, so a request that arrives during a
    // render is picked up by this loop rather than starting a second drain.
    m_running = false;
    updateBusy();
}

void LivePreviewRenderer::updateBusy()
{
    // busyChanged is emitted only when the value differs from the one last emitted.
    const bool now = busy();
    if (now == m_lastBusy)
        return;
    m_lastBusy = now;
    Q_EMIT busyChanged(now);
}
