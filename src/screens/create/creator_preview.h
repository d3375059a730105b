#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

#include "models/qr_style_options.h"
#include "services/design/live_preview_renderer.h"

// The creator's preview renders: each goes through a LivePreviewRenderer (one at a time on a
// worker, the newest waiting request kept, older results dropped) and comes back as the
// PNG the design panel shows, encoded on the worker too, with the text it encodes.
class CreatorPreview : public QObject {
    Q_OBJECT
public:
    explicit CreatorPreview(LivePreviewRenderer::RenderFunction render = &LivePreviewRenderer::renderPreview,
                            QObject* parent = nullptr);
    ~CreatorPreview() override;

    // `text` in `style`, with `picture` drawn inside the code when given.
    void request(const QString& text, const QRStyleOptions& style, std::optional<QByteArray> picture);
    // A render runs or waits.
    bool busy() const { return m_renderer->busy(); }
    LivePreviewRenderer* renderer() const { return m_renderer; }

Q_SIGNALS:
    // A newer preview: its PNG and the text it encodes.
    void previewReady(const QByteArray& png, const QString& text);
    // A render failed; the previous preview stays.
    void failed();
    void busyChanged(bool busy);

private:
    struct Stash;
    std::shared_ptr<Stash> m_stash;
    LivePreviewRenderer* m_renderer;
};
