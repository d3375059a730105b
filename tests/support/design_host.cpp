/*
 * Keeps the design step's state in plain public fields and drives a panel that is made once from
 * it. Each panel action lands in a method here that changes the fields and calls update(), which
 * hands the panel a fresh inputs() snapshot. When the picture, style or merged flag changes,
 * render() also asks the live preview renderer for a new image. The renderer's signals come back
 * through the constructor's connections. The coroutine actions keep a QPointer to the host and
 * stop if it was destroyed while they waited.
 */
#include "support/design_host.h"

#include <QPointer>

#include "core/app_localizations.h"
#include "platform/platform_image_picker.h"
#include "qr/render/image_codec.h"
#include "screens/design/merged_bg_crop_screen.h"
#include "services/design/live_preview_renderer.h"
#include "services/stores/qr_template_service.h"
#include "ui/navigator.h"
#include "widgets/design/qr_designer_widget.h"

namespace {

// A 16×16 fully transparent PNG, used as the background picture in no-background mode.
QByteArray transparentPicture()
{
    QImage clear(16, 16, QImage::Format_ARGB32_Premultiplied);
    clear.fill(Qt::transparent);
    return ImageCodec::encodePng(std::move(clear));
}

} // namespace

DesignHost::DesignHost(QObject* parent)
    : QObject(parent)
    , m_renderer(new LivePreviewRenderer(this))
{
    // The image is stored as PNG bytes before rendered() is emitted, so a listener already finds
    // it in qrImage.
    connect(m_renderer, &LivePreviewRenderer::imageChanged, this, [this](const QImage& image) {
        qrImage = ImageCodec::encodePng(image);
        update();
        Q_EMIT rendered();
    });
    connect(m_renderer, &LivePreviewRenderer::busyChanged, this, [this](bool now) {
        busy = now;
        update();
    });
    // A failed render keeps the previous qrImage, and busy is read back from the renderer rather
    // than forced off.
    connect(m_renderer, &LivePreviewRenderer::renderFailed, this, [this] {
        busy = m_renderer->busy();
        update();
        Q_EMIT rendered();
    });
}

DesignHost::~DesignHost() = default;

// The actions are fixed when the panel is built, so setTemplateEditing() must come before the
// first call or the panel keeps its skip action; `parent` is ignored on later calls.
QRDesignerWidget* DesignHost::panel(QWidget* parent)
{
    if (!m_panel)
        m_panel = new QRDesignerWidget(inputs(), actions(), parent);
    return m_panel;
}

void DesignHost::setPayload(const QString& text)
{
    payload = text;
    update();
}

void DesignHost::setTemplateEditing(std::optional<QByteArray> image, bool locked)
{
    editingTemplate = true;
    templateImage = std::move(image);
    lockedCenterIcon = locked;
    update();
}

std::optional<QString> DesignHost::designText() const
{
    // The payload wins over the last rendered text, and an empty string counts as absent. With
    // neither set, render() returns at once.
    if (payload && !payload->isEmpty())
        return payload;
    if (previewText && !previewText->isEmpty())
        return previewText;
    return std::nullopt;
}

QRDesignerInputs DesignHost::inputs() const
{
    QRDesignerInputs in;
    in.bgImageBytes = bgImage;
    in.pickedImageBytes = pickedImage;
    in.templateImageBytes = editingTemplate ? templateImage : std::nullopt;
    in.noBackground = noBackground;
    in.qrImageBytes = qrImage;
    in.designData = designText();
    in.styleOptions = style;
    in.isProcessing = busy;
    in.splitPosition = split;
    in.showSaveTemplate = !editingTemplate;
    // Positioning needs a picked picture outside merged mode. The no-background picture lives only
    // in bgImage, so it never enables positioning.
    in.canPosition = !merged && pickedImage.has_value();
    in.qrOffset = qrOffset;
    in.qrScale = qrScale;
    in.imageSize = imageSize;
    in.isMerged = merged;
    in.lockedCenterIcon = lockedCenterIcon;
    return in;
}

QRDesignerActions DesignHost::actions()
{
    QRDesignerActions a;
    a.onPickImage = [this](DesignImageSource source) { pickImage(source); };
    a.onStyleChanged = [this](const QRStyleOptions& next) { updateStyle(next); };
    a.onSplitChanged = [this](double value) {
        split = value;
        update();
    };
    a.onImageTap = [this](const QByteArray& image, const QString& title) { lastImageTap = qMakePair(image, title); };
    a.onRemoveImage = [this] { removeImage(); };
    a.onNoBackground = [this] { noBackgroundMode(); };
    a.onAdjustBackground = [this] { openMergedBgCrop(); };
    a.onTemplateSaved = [this] { templateSaved(); };
    if (!editingTemplate)
        a.onSkip = [this] { ++skipCount; };
    a.onMergedChanged = [this](bool value) { setMerged(value); };
    return a;
}

void DesignHost::update()
{
    if (m_panel)
        m_panel->setInputs(inputs());
}

void DesignHost::render()
{
    const std::optional<QString> text = designText();
    if (!text)
        return;
    previewText = text;
    std::optional<QByteArray> inside;
    // In merged mode the picked picture is preferred over the background. For example, merged with
    // no picture gives an empty `inside` and a false last argument.
    if (merged && !noBackground)
        inside = pickedImage ? pickedImage : bgImage;
    m_renderer->request(style, *text, inside, merged && inside.has_value());
}

QCoro::Task<> DesignHost::pickImage(DesignImageSource source)
{
    if (source != DesignImageSource::gallery)
        co_return;
    QPointer<DesignHost> self(this);
    QCoro::Task<std::optional<PlatformImageResult>> picking = PlatformImagePicker::pickImage(m_panel);
    const std::optional<PlatformImageResult> picked = co_await std::move(picking);
    // A cancelled pick, or a host destroyed while the picker was open, changes nothing;
    // undecodable bytes are dropped in the same way.
    if (!self || !picked)
        co_return;
    const std::optional<QImage> decoded = ImageCodec::tryDecode(picked->bytes);
    if (!decoded)
        co_return;
    bgImage = picked->bytes;
    pickedImage = picked->bytes;
    qrImage.reset();
    noBackground = false;
    // The old crop rectangle was drawn on the previous picture, so it is cleared.
    style = style.copyWith({.clearBgCropRect = true});
    imageSize = decoded->size();
    update();
    render();
}

void DesignHost::updateStyle(const QRStyleOptions& next)
{
    style = next;
    update();
    render();
}

void DesignHost::removeImage()
{
    bgImage.reset();
    pickedImage.reset();
    qrImage.reset();
    previewText.reset();
    imageSize.reset();
    // Removing the picture does not re-render; it only puts the split back at the midpoint.
    busy = false;
    split = 0.5;
    update();
}

void DesignHost::noBackgroundMode()
{
    bgImage = transparentPicture();
    pickedImage.reset();
    qrImage.reset();
    imageSize.reset();
    noBackground = true;
    // The light colour gets alpha 0 so that light modules show the transparent ground. The
    // localized "designTemplate" text gives render() something to encode when no text exists yet.
    style = style.copyWith({.colors = style.colors.copyWith({.light = 0x00000000}), .clearBgCropRect = true});
    if (!designText())
        previewText = AppLocalizations::translate(QStringLiteral("designTemplate"));
    update();
    render();
}

QCoro::Task<> DesignHost::openMergedBgCrop()
{
    const std::optional<QByteArray> picture = pickedImage ? pickedImage : bgImage;
    if (!picture || noBackground || !m_panel)
        co_return;
    Navigator* nav = Navigator::of(m_panel);
    if (!nav)
        co_return;
    QPointer<DesignHost> self(this);
    auto* page = new MergedBgCropScreen(*picture, qrImage, style.bgCropRect);
    m_crop = page;
    QCoro::Task<QVariant> pushed = nav->push(page);
    const QVariant result = co_await std::move(pushed);
    if (!self)
        co_return;
    // A result that is not a valid QRectF keeps the current crop, and cropClosed() is still
    // emitted afterwards.
    if (result.canConvert<QRectF>() && result.isValid()) {
        style = style.copyWith({.bgCropRect = result.toRectF()});
        update();
        render();
    }
    Q_EMIT cropClosed();
}

void DesignHost::setMerged(bool value)
{
    merged = value;
    update();
    render();
}

QCoro::Task<> DesignHost::templateSaved()
{
    QPointer<DesignHost> self(this);
    // favoriteCount stays at -1 until the favourites read finishes and favoritesCounted() fires.
    bgImage.reset();
    merged = false;
    update();
    QCoro::Task<QList<QRTemplate>> reading = QRTemplateService::getFavoriteTemplates();
    const QList<QRTemplate> favorites = co_await std::move(reading);
    if (!self)
        co_return;
    favoriteCount = int(favorites.size());
    Q_EMIT favoritesCounted();
}
