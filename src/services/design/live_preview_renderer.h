#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "models/qr_style_options.h"

// What one preview shows: the code of `text` in `style`, with `picture` drawn inside it
// when `merged`, then the style's halo.
struct PreviewRequest {
    QRStyleOptions style;
    QString text;
    std::optional<QByteArray> picture; // encoded background picture
    bool merged = false;
    // The decoded picture, when the caller has it already (saves decoding on every request).
    QImage decodedPicture;
};

// Renders the live design preview off the UI thread. Requests may come at every slider
// step; the latest wins:
//  - one render runs at a time, on a worker thread;
//  - of the requests that arrive meanwhile only the newest is kept;
//  - a result older than one already shown is dropped;
//  - a failed render keeps the image shown before.
// busy() is true while a render runs or a request waits.
class LivePreviewRenderer : public QObject {
    Q_OBJECT
public:
    // The render of one request. Runs on a worker: plain image work only. Throws on failure.
    using RenderFunction = std::function<QImage(const PreviewRequest&)>;

    explicit LivePreviewRenderer(QObject* parent = nullptr);
    // With another render function (tests).
    LivePreviewRenderer(RenderFunction render, QObject* parent = nullptr);
    ~LivePreviewRenderer() override;

    void request(PreviewRequest request);
    void request(QRStyleOptions style, QString text, std::optional<QByteArray> picture, bool merged);

    QImage image() const { return m_image; }
    bool busy() const { return m_running || m_pending.has_value(); }
    // Number of renders started so far.
    int renderCount() const { return m_renderCount; }

    // The standard render: the code with the picture inside when merged, then the halo.
    // Plain QImage/QPainter work, safe on any thread; throws QRDataTooLongException when
    // the text fits no symbol and ImageCodecException for an unreadable picture.
    static QImage renderPreview(const PreviewRequest& request);

Q_SIGNALS:
    // A newer image is shown.
    void imageChanged(const QImage& image);
    void busyChanged(bool busy);
    // A render failed; the previous image stays.
    void renderFailed(const QString& message);

private:
    QCoro::Task<> drain();
    void updateBusy();

    RenderFunction m_render;
    std::optional<PreviewRequest> m_pending;
    quint64 m_pendingSerial = 0;
    quint64 m_nextSerial = 0;
    quint64 m_shownSerial = 0;
    bool m_running = false;
    bool m_lastBusy = false;
    int m_renderCount = 0;
    QImage m_image;
    // The last decoded background, reused while the same bytes come back.
    QByteArray m_pictureBytes;
    QImage m_picture;
};
