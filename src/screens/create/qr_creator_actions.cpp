// The creator's actions on its state: the data input, the design preview and the
// background, the pages the design step opens, the templates step's choice.
#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QPointer>

#include "config/backend_config.h"
#include "core/app_localizations.h"
#include "core/file_storage.h"
#include "core/next_emission.h"
#include "platform/platform_image_picker.h"
#include "qr/render/image_codec.h"
#include "qr/render/qr_generator_service.h"
#include "screens/create/creator_image_viewer.h"
#include "screens/create/qr_creator_data_map.h"
#include "screens/create/qr_creator_screen.h"
#include "screens/create/smart_qr_position_screen.h"
#include "screens/create/types/qr_types.h"
#include "services/stores/qr_template_service.h"
#include "ui/navigator.h"
#include "ui/page_routes.h"

namespace {

// The pixel size a picture's header declares; none when it is not a readable picture.
std::optional<QSize> pictureSize(const QByteArray& bytes)
{
    // QImageReader::size takes the size from the header without decoding the pixels; a format that
    // cannot report it gives an invalid size and counts as no picture.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return std::nullopt;
    return size;
}

} // namespace

// ---- Data -------------------------------------------------------------------------

QString QRCreatorScreen::samplePreviewLink() { return BackendConfig::current().webHost + QStringLiteral("/s/preview"); }

QString QRCreatorScreen::previewData(const QString& text) const
{
    // In smart mode the code always shows the sample link, whatever was typed.
    if (m_s.isSmart())
        return samplePreviewLink();
    // Text the generator cannot encode is previewed as the sample link rather than left
    // unrendered.
    return QRGeneratorService::canEncode(text) ? text : samplePreviewLink();
}

std::optional<QString> QRCreatorScreen::designData() const
{
    // Confirmed data wins over the preview text; an absent or empty text is returned unchanged,
    // without the sample-link fallback.
    const std::optional<QString> text = m_s.qrData ? m_s.qrData : m_s.previewText;
    if (text && !text->isEmpty())
        return previewData(*text);
    return text;
}

void QRCreatorScreen::pushDataInputScreen(const QString& typeId)
{
    std::optional<QRTypeInfo> info;
    // The loop has no break, so if two types share an id the last one is used.
    for (const QRTypeInfo& t : QRTypes::getAvailableTypes())
        if (t.id == typeId)
            info = t;
    Navigator* nav = Navigator::of(this);
    if (!info || !nav)
        return;
    // inputScreenOpen stays set until the pushed screen finishes or a payload is confirmed.
    setState([](QRCreatorState& s) { s.inputScreenOpen = true; });
    QPointer<QRCreatorScreen> self(this);
    QRInputScreenArgs args;
    args.onQRGenerated = [self, typeId](const QString& payload, const QRTemplate&) {
        if (self)
            self->onPayloadConfirmed(typeId, payload);
    };
    args.hasCurrentDesign = m_s.bgBytes.has_value();
    args.creatorFlow = true;
    args.smartMode = m_s.isSmart();
    BaseQRInputScreen* screen = info->builder(std::move(args));
    // This coroutine starts at once with the push's task. It clears the flag only if
    // onPayloadConfirmed has not already done so, and the QPointer makes it do nothing once the
    // creator is gone.
    [](QPointer<QRCreatorScreen> owner, QCoro::Task<QVariant> closing) -> QCoro::Task<> {
        co_await std::move(closing);
        if (owner && owner->m_s.inputScreenOpen)
            owner->setState([](QRCreatorState& s) { s.inputScreenOpen = false; });
    }(self, nav->push(screen));
}

void QRCreatorScreen::onPayloadConfirmed(const QString& typeId, const QString& payload)
{
    setState([&](QRCreatorState& s) {
        s.dataType = typeId;
        s.qrData = payload;
        s.dataMap = QRCreatorDataMap::parseData(typeId, payload);
        s.inputScreenOpen = false;
        s.step = 1;
    });
    // The input screen stays open after confirming: the creator closes it.
    if (Navigator* nav = Navigator::of(this); nav && nav->top() != this)
        nav->pop();
    // This is started without waiting for the render to finish.
    generateDesignQR();
}

// ---- Rendering --------------------------------------------------------------------

std::optional<QByteArray> QRCreatorScreen::mergedBackground() const
{
    // A transparent placeholder or an unmerged layout renders the code alone, without the picture.
    if (m_s.isMerged && !m_s.isTransparent && m_s.bgBytes)
        return m_s.bgBytes;
    return std::nullopt;
}

void QRCreatorScreen::requestRender(const QString& text, const QRStyleOptions& style, std::optional<QByteArray> picture)
{
    m_preview->request(text, style, std::move(picture));
}

QCoro::Task<> QRCreatorScreen::waitRenderIdle()
{
    QPointer<QRCreatorScreen> self(this);
    // Waits for one busyChanged at a time until the preview is idle; the wait ends early if
    // resetRenderer's deleteLater removes the preview meanwhile.
    while (self && m_preview->busy()) {
        QPointer<CreatorPreview> preview = m_preview;
        QCoro::Task<> changed = nextEmission(preview.data(), &CreatorPreview::busyChanged);
        co_await changed;
        if (!self || !preview)
            co_return;
    }
}

QCoro::Task<> QRCreatorScreen::generateDesignQR()
{
    QPointer<QRCreatorScreen> self(this);
    // Without confirmed data, the translated designTemplate text is rendered and still goes
    // through previewData.
    const QString source = m_s.qrData && !m_s.qrData->isEmpty()
        ? *m_s.qrData
        : AppLocalizations::translate(QStringLiteral("designTemplate"));
    requestRender(previewData(source), m_s.style, mergedBackground());
    QCoro::Task<> idle = waitRenderIdle();
    co_await std::move(idle);
    if (!self)
        co_return;
}

void QRCreatorScreen::updateQRStyle()
{
    // Nothing is rendered before a preview text exists.
    if (!m_s.previewText)
        return;
    // previewText is used as it is, without previewData's sample-link substitution.
    requestRender(*m_s.previewText, m_s.style, mergedBackground());
}

void QRCreatorScreen::generateQRWithTemplate(const QString& text, const QRTemplate& tpl)
{
    setState([&](QRCreatorState& s) {
        // The template's merge flag and placement are written first, because the render below
        // reads m_s.isMerged.
        s.isMerged = tpl.isMerged;
        s.qrOffset = QPointF(tpl.qrX, tpl.qrY);
        s.qrScale = tpl.qrScale;
    });
    std::optional<QByteArray> background = m_s.bgBytes;
    // A template picture replaces the background for this render; without one, the state's own
    // background is used.
    if (tpl.backgroundImagePath) {
        background = FileStorage::readBlob(*tpl.backgroundImagePath);
        // A missing file: rendered without a background, the state keeps its own.
        if (background)
            setState([&](QRCreatorState& s) {
                s.bgBytes = background;
                s.positionBgBytes = background;
            });
    }
    QRStyleOptions style = tpl.styleOptions;
    if (tpl.centerIconPath)
        if (const std::optional<QByteArray> icon = FileStorage::readBlob(*tpl.centerIconPath))
            style = style.copyWith({.centerIconBytes = *icon});
    setState([&](QRCreatorState& s) { s.style = style; });
    // The background reaches the render only when the template is merged.
    requestRender(text, style, m_s.isMerged ? background : std::nullopt);
}

QByteArray QRCreatorScreen::buildTransparentImage()
{
    // A fully transparent 400×400 PNG is stored as bgBytes while isTransparent is set;
    // mergedBackground never passes it to a render.
    QImage clear(400, 400, QImage::Format_ARGB32_Premultiplied);
    clear.fill(Qt::transparent);
    return ImageCodec::encodePng(std::move(clear));
}

QCoro::Task<> QRCreatorScreen::generateQRNoBackground()
{
    QPointer<QRCreatorScreen> self(this);
    const QByteArray placeholder = buildTransparentImage();
    setState([&](QRCreatorState& s) {
        s.bgBytes = placeholder;
        s.isTransparent = true;
        s.positionBgBytes.reset();
        s.designPreview.reset();
        s.bgImageSize.reset();
        // Light modules become fully transparent and the old crop rect is dropped, so the code is
        // drawn on nothing.
        s.style = s.style.copyWith({.colors = s.style.colors.copyWith({.light = 0x00000000}), .clearBgCropRect = true});
    });
    QString source = AppLocalizations::translate(QStringLiteral("designTemplate"));
    // The source order is confirmed data (even an empty one), then the preview text, then the
    // translated template text.
    if (m_s.qrData)
        source = *m_s.qrData;
    else if (m_s.previewText)
        source = *m_s.previewText;
    requestRender(previewData(source), m_s.style, std::nullopt);
    QCoro::Task<> idle = waitRenderIdle();
    co_await std::move(idle);
    if (!self)
        co_return;
}

QCoro::Task<> QRCreatorScreen::pickImage(DesignImageSource source)
{
    // Only the gallery source is handled; any other source returns without effect.
    if (source != DesignImageSource::gallery)
        co_return;
    QPointer<QRCreatorScreen> self(this);
    QCoro::Task<std::optional<PlatformImageResult>> picking = PlatformImagePicker::pickImage(this);
    const std::optional<PlatformImageResult> picked = co_await std::move(picking);
    if (!self || !picked)
        co_return;
    const std::optional<QSize> size = pictureSize(picked->bytes);
    if (!size)
        co_return; // not a picture: ignored without a message
    // The new picture becomes both the background and the picture for positioning. The crop rect,
    // the old preview and the transparent mode all belong to the previous background, so they are
    // dropped.
    setState([&](QRCreatorState& s) {
        s.bgBytes = picked->bytes;
        s.positionBgBytes = picked->bytes;
        s.bgImageSize = size;
        s.designPreview.reset();
        s.isTransparent = false;
        s.style = s.style.copyWith({.clearBgCropRect = true});
    });
    QCoro::Task<> rendering = generateDesignQR();
    co_await std::move(rendering);
}

void QRCreatorScreen::resetRenderer()
{
    // Renders under way are abandoned: their results must not bring a preview back.
    CreatorPreview* old = m_preview;
    // The new preview exists before the old one is cut off. disconnect drops the old preview's
    // signals to this screen, and deleteLater lets any emission already in progress finish.
    m_preview = makePreview();
    old->disconnect(this);
    old->deleteLater();
}

void QRCreatorScreen::removeImage()
{
    resetRenderer();
    setState([](QRCreatorState& s) {
        s.bgBytes.reset();
        s.positionBgBytes.reset();
        s.designPreview.reset();
        // Without a preview text, updateQRStyle renders nothing until new data arrives;
        // compareSplit returns to the middle.
        s.previewText.reset();
        s.bgImageSize.reset();
        s.isRendering = false;
        s.compareSplit = 0.5;
    });
    syncRendering();
}

QCoro::Task<> QRCreatorScreen::openMergedBgCrop()
{
    // The picture as picked is preferred over bgBytes as the crop source.
    const std::optional<QByteArray> source = m_s.positionBgBytes ? m_s.positionBgBytes : m_s.bgBytes;
    Navigator* nav = Navigator::of(this);
    // A transparent background has nothing to crop.
    if (!source || m_s.isTransparent || !nav)
        co_return;
    QPointer<QRCreatorScreen> self(this);
    QVariantMap arguments{{QStringLiteral("image"), *source}};
    if (m_s.designPreview)
        arguments.insert(QStringLiteral("overlay"), *m_s.designPreview);
    if (m_s.style.bgCropRect)
        arguments.insert(QStringLiteral("crop"), *m_s.style.bgCropRect);
    QWidget* page = PageRoutes::create(PageRoutes::backgroundCrop, arguments);
    if (!page)
        co_return;
    QCoro::Task<QVariant> pushed = nav->push(page);
    const QVariant result = co_await std::move(pushed);
    // Any result other than a rectangle leaves the crop as it was and triggers no render.
    if (!self || !result.isValid() || !result.canConvert<QRectF>())
        co_return;
    const QRectF crop = result.toRectF();
    setState([&](QRCreatorState& s) { s.style = s.style.copyWith({.bgCropRect = crop}); });
    QCoro::Task<> rendering = generateDesignQR();
    co_await std::move(rendering);
}

QCoro::Task<> QRCreatorScreen::openPositionScreen(QByteArray codeImage)
{
    Navigator* nav = Navigator::of(this);
    if (!nav)
        co_return;
    QPointer<QRCreatorScreen> self(this);
    // The positioning page starts from the current offset, scale and picture size.
    auto* page = new SmartQRPositionScreen(m_s.positionBgBytes, codeImage, m_s.qrOffset, m_s.qrScale, m_s.bgImageSize);
    QCoro::Task<QVariant> pushed = nav->push(page);
    const QVariant result = co_await std::move(pushed);
    // Only a value of exactly SmartQRPositionResult is taken; the placement is stored without a
    // new render.
    if (!self || !result.canConvert<SmartQRPositionResult>() || result.userType() != qMetaTypeId<SmartQRPositionResult>())
        co_return;
    const SmartQRPositionResult placed = result.value<SmartQRPositionResult>();
    setState([&](QRCreatorState& s) {
        s.qrOffset = placed.offset;
        s.qrScale = placed.scale;
    });
}

void QRCreatorScreen::openImageViewer(const QByteArray& image, const QString& title)
{
    if (Navigator* nav = Navigator::of(this))
        nav->pushAndForget(new CreatorImageViewer(image, title));
}

QCoro::Task<> QRCreatorScreen::loadFavoritesCount()
{
    QPointer<QRCreatorScreen> self(this);
    QCoro::Task<QList<QRTemplate>> reading = QRTemplateService::getFavoriteTemplates();
    const QList<QRTemplate> favorites = co_await std::move(reading);
    // The count is stored only if the screen outlived the read.
    if (!self)
        co_return;
    const int count = int(favorites.size());
    setState([count](QRCreatorState& s) { s.favoritesCount = count; });
}

void QRCreatorScreen::applyTemplate(const QRTemplate& tpl)
{
    setState([&](QRCreatorState& s) {
        s.selectedTemplate = tpl;
        s.showFavorites = false;
    });
    // Not awaited, so the count arrives later while the template is applied at once.
    loadFavoritesCount();
    setState([&](QRCreatorState& s) {
        s.style = tpl.styleOptions;
        s.isMerged = tpl.isMerged;
        s.qrOffset = QPointF(tpl.qrX, tpl.qrY);
        s.qrScale = tpl.qrScale;
        s.step = 3;
    });
    // Skipped when designData is absent; an empty text is still passed on.
    if (const std::optional<QString> text = designData())
        generateQRWithTemplate(*text, tpl);
    // The template picture is read again to record its pixel size; the three fields are set only
    // when the bytes read as a picture.
    if (tpl.backgroundImagePath) {
        const std::optional<QByteArray> bytes = FileStorage::readBlob(*tpl.backgroundImagePath);
        if (bytes)
            if (const std::optional<QSize> size = pictureSize(*bytes))
                setState([&](QRCreatorState& s) {
                    s.bgBytes = bytes;
                    s.positionBgBytes = bytes;
                    s.bgImageSize = size;
                });
    }
}

// ---- The design panel ----------------------------------------------------------------

QRDesignerInputs QRCreatorScreen::designerInputs() const
{
    QRDesignerInputs in;
    in.bgImageBytes = m_s.bgBytes;
    in.pickedImageBytes = m_s.positionBgBytes;
    // The original template image is offered only when editing.
    in.templateImageBytes = isEditor() ? m_s.originalPreview : std::nullopt;
    in.noBackground = m_s.isTransparent;
    in.qrImageBytes = m_s.designPreview;
    in.designData = designData();
    in.styleOptions = m_s.style;
    in.isProcessing = m_s.isRendering;
    in.splitPosition = m_s.compareSplit;
    in.showSaveTemplate = !isEditor();
    // Positioning needs an unmerged layout and a picked picture.
    in.canPosition = !m_s.isMerged && m_s.positionBgBytes.has_value();
    in.qrOffset = m_s.qrOffset;
    in.qrScale = m_s.qrScale;
    in.imageSize = m_s.bgImageSize;
    in.isMerged = m_s.isMerged;
    // isEditor() short-circuits, so editTemplate is read only in editor mode.
    in.lockedCenterIcon = isEditor() && m_params.editTemplate->lockedCenterIcon;
    return in;
}

QRDesignerActions QRCreatorScreen::designerActions()
{
    // Each callback holds a QPointer, so a call after the screen is destroyed does nothing.
    QPointer<QRCreatorScreen> self(this);
    QRDesignerActions a;
    a.onPickImage = [self](DesignImageSource source) {
        if (self)
            self->pickImage(source);
    };
    a.onStyleChanged = [self](const QRStyleOptions& next) {
        if (!self)
            return;
        self->setState([&](QRCreatorState& s) { s.style = next; });
        self->updateQRStyle();
    };
    a.onSplitChanged = [self](double value) {
        if (self)
            self->setState([value](QRCreatorState& s) { s.compareSplit = value; });
    };
    a.onImageTap = [self](const QByteArray& image, const QString& title) {
        if (!self)
            return;
        // When merged, a tap opens the picture in the viewer; otherwise it opens positioning with
        // the tapped code image.
        if (self->m_s.isMerged)
            self->openImageViewer(image, title);
        else
            self->openPositionScreen(image);
    };
    a.onRemoveImage = [self] {
        if (self)
            self->removeImage();
    };
    a.onNoBackground = [self] {
        if (self)
            self->generateQRNoBackground();
    };
    a.onAdjustBackground = [self] {
        if (self)
            self->openMergedBgCrop();
    };
    a.onTemplateSaved = [self] {
        if (!self)
            return;
        // After a template is saved, the background and merged mode are dropped and the favourites
        // count is read again.
        self->setState([](QRCreatorState& s) {
            s.bgBytes.reset();
            s.isMerged = false;
        });
        self->loadFavoritesCount();
    };
    // onSkip is left unset in the editor.
    if (!isEditor())
        a.onSkip = [self] {
            if (self)
                self->setState([](QRCreatorState& s) { s.step = 2; });
        };
    a.onMergedChanged = [self](bool value) {
        if (!self)
            return;
        self->setState([value](QRCreatorState& s) { s.isMerged = value; });
        // Toggling merge renders again so that the background is added or removed.
        self->updateQRStyle();
    };
    return a;
}
