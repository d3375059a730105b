// The creator as the template editor: loading the template's pictures, saving the design
// back into the template, the name dialog, and leaving (a fresh copy left unsaved is
// deleted again).
#include <QBuffer>
#include <QImageReader>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>

#include "core/app_localizations.h"
#include "core/file_storage.h"
#include "core/material_icon.h"
#include "qr/render/qr_generator_service.h"
#include "screens/create/qr_creator_screen.h"
#include "services/stores/qr_template_service.h"
#include "ui/screen_context.h"
#include "widgets/common/custom_snack_bar.h"
#include "widgets/common/unified_qr_text_field.h"
#include "widgets/design/design_dialog_frame.h"

namespace {

// Translates a Latin-1 key through AppLocalizations.
QString editorText(const char* key) { return AppLocalizations::translate(QString::fromLatin1(key)); }

// The text a saved preview encodes when the design has no preview text.
const QString kEditorSampleUrl = QStringLiteral("https://example.com");

// The name dialog of a saved edit: name and description, Cancel and Save Edit. It closes
// with both texts trimmed, or with nothing.
class EditNameDialog : public DesignDialogFrame {
public:
    // The dialog is 440 wide. Cancel finishes with no value, and Save finishes with a two-item
    // list, name first and description second, which is the shape showEditNameDescDialog checks
    // for.
    EditNameDialog(QWidget* context, const QString& name, const QString& description)
        : DesignDialogFrame(context, 440)
    {
        setObjectName(QStringLiteral("editNameDialog"));
        const ColorScheme& s = ScreenContext::theme(context).colorScheme;
        setHeader(0, s.primary, editorText("saveTemplate"), false);
        UnifiedQRTextField::Options nameOptions;
        nameOptions.label = editorText("templateName");
        nameOptions.hint = editorText("enterTemplateName");
        nameOptions.icon = MaterialIcon::bookmark;
        nameOptions.maxLines = 1;
        m_name = new UnifiedQRTextField(nameOptions, this);
        m_name->setObjectName(QStringLiteral("templateNameField"));
        m_name->setText(name);
        content()->addWidget(m_name);
        content()->addSpacing(16);
        UnifiedQRTextField::Options descriptionOptions;
        descriptionOptions.label = editorText("templateDescription");
        descriptionOptions.hint = editorText("enterTemplateDescription");
        descriptionOptions.icon = MaterialIcon::notes;
        descriptionOptions.maxLines = 2;
        m_description = new UnifiedQRTextField(descriptionOptions, this);
        m_description->setObjectName(QStringLiteral("templateDescriptionField"));
        m_description->setText(description);
        content()->addWidget(m_description);
        auto* cancel = addTextButton(QStringLiteral("cancelButton"), editorText("cancel"), s.onSurfaceVariant);
        connect(cancel, &QPushButton::clicked, this, [this] { finish(); });
        auto* save = addRaisedButton(QStringLiteral("saveButton"), editorText("saveEdit"), s.primary, s.onPrimary);
        connect(save, &QPushButton::clicked, this, [this] {
            finish(QStringList{m_name->text().trimmed(), m_description->text().trimmed()});
        });
    }

private:
    UnifiedQRTextField* m_name;
    UnifiedQRTextField* m_description;
};

// Reads only the image's size through QImageReader. Data that cannot be read, or a zero width or
// height, gives nullopt.
std::optional<QSize> headerSize(const QByteArray& bytes)
{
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

QCoro::Task<> QRCreatorScreen::loadEditTemplateImage()
{
    QPointer<QRCreatorScreen> self(this);
    if (!m_params.editTemplate)
        co_return;
    // Copied, so the template's paths stay fixed across the awaits below.
    const QRTemplate t = *m_params.editTemplate;
    // Each picture is optional and read on its own. A centre icon that is missing leaves the style
    // unchanged.
    if (t.centerIconPath)
        if (const std::optional<QByteArray> icon = FileStorage::readBlob(*t.centerIconPath))
            setState([&](QRCreatorState& s) { s.style = s.style.copyWith({.centerIconBytes = *icon}); });
    if (t.backgroundImagePath) {
        // A named file that is missing changes nothing.
        if (const std::optional<QByteArray> background = FileStorage::readBlob(*t.backgroundImagePath)) {
            const std::optional<QSize> size = headerSize(*background);
            setState([&](QRCreatorState& s) {
                s.bgBytes = background;
                // The same bytes serve both as the background and as the picture the code is
                // positioned on. The size stays nullopt when the image header cannot be read.
                s.positionBgBytes = background;
                s.bgImageSize = size;
            });
        }
    } else {
        // No background at all: the no-background mode; the stored light colour stays.
        const QByteArray placeholder = buildTransparentImage();
        setState([&](QRCreatorState& s) {
            s.bgBytes = placeholder;
            s.isTransparent = true;
        });
    }
    if (t.previewImagePath)
        if (const std::optional<QByteArray> preview = FileStorage::readBlob(*t.previewImagePath))
            setState([&](QRCreatorState& s) { s.originalPreview = preview; });
    // The render runs first. Afterwards, a template without a preview of its own takes the
    // rendered designPreview as its original preview.
    QCoro::Task<> rendering = generateDesignQR();
    co_await std::move(rendering);
    if (!self)
        co_return;
    if (!m_s.originalPreview && m_s.designPreview)
        setState([](QRCreatorState& s) { s.originalPreview = s.designPreview; });
    // Only reached while the screen still exists and a template is being edited, so
    // editTemplateLoaded is never emitted otherwise.
    m_editLoaded = true;
    Q_EMIT editTemplateLoaded();
}

QCoro::Task<std::optional<QRCreatorScreen::NameAndDescription>>
QRCreatorScreen::showEditNameDescDialog(QString name, QString description)
{
    // Parented to the screen. showDesignDialog gives back the value the dialog finished with.
    auto* dialog = new EditNameDialog(this, name, description);
    QCoro::Task<QVariant> shown = showDesignDialog(this, dialog);
    const QVariant result = co_await std::move(shown);
    const QStringList texts = result.toStringList();
    // Cancel, or any result that is not exactly two strings, counts as no answer.
    if (!result.isValid() || texts.size() != 2)
        co_return std::nullopt;
    co_return NameAndDescription{texts.at(0), texts.at(1)};
}

QCoro::Task<> QRCreatorScreen::saveEditTemplate()
{
    QPointer<QRCreatorScreen> self(this);
    // Does nothing outside the editor or while a render is running.
    if (!m_params.editTemplate || m_s.isRendering)
        co_return;
    const QRTemplate t = *m_params.editTemplate;
    QCoro::Task<std::optional<NameAndDescription>> asking = showEditNameDescDialog(t.name, t.description);
    const std::optional<NameAndDescription> named = co_await std::move(asking);
    // Dismissing the dialog leaves everything as it was.
    if (!self || !named)
        co_return;
    // m_saving is raised before the awaits and lowered on both outcomes; each change is followed
    // by syncRendering, except on the success path, which closes the screen.
    m_saving = true;
    syncRendering();
    bool saved = false;
    try {
        // In the no-background mode, the placeholder image is not stored, so the template gets no
        // background.
        const std::optional<QByteArray> background = m_s.isTransparent ? std::nullopt : m_s.bgBytes;
        std::optional<QByteArray> preview = m_s.designPreview;
        // A freely placed code on a real background gets a fresh preview, composited at the
        // current offset and scale. Merged designs, and designs without a background, keep the
        // design preview as it is.
        if (!m_s.isMerged && preview && background) {
            const QString text = m_s.previewText.value_or(kEditorSampleUrl);
            QCoro::Task<QByteArray> compositing = QRGeneratorService::compositeQROnBackground(
                background, text, m_s.style, m_s.qrScale, m_s.qrOffset.x(), m_s.qrOffset.y());
            preview = co_await std::move(compositing);
            if (!self)
                co_return;
        }
        const bool merged = m_s.isMerged;
        // A merged design is stored with a fixed centre offset of (0.5, 0.5) and a scale of 0.25,
        // not with the current placement.
        const QPointF offset = merged ? QPointF(0.5, 0.5) : m_s.qrOffset;
        const double scale = merged ? 0.25 : m_s.qrScale;
        const std::optional<QByteArray> icon = m_s.style.centerIconBytes;
        QCoro::Task<bool> updating =
            QRTemplateService::updateTemplate(t.id, named->name, named->description, m_s.style, merged, offset.x(),
                                              offset.y(), scale, background, preview, icon, !icon.has_value());
        saved = co_await std::move(updating);
    } catch (const std::exception&) {
        // An exception from compositing or from the update is handled like an update that returned
        // false.
        saved = false;
    }
    if (!self)
        co_return;
    if (saved) {
        // editSaved is the flag cancelEdit checks before deleting a fresh duplicate.
        setState([](QRCreatorState& s) { s.editSaved = true; });
        CustomSnackBar::showSuccess(this, editorText("templateSaved"));
        if (m_params.onTemplatesChanged)
            m_params.onTemplatesChanged();
        Q_EMIT editSaveFinished(true);
        m_saving = false;
        closeScreen();
        co_return;
    }
    // The template store is local: a failed save is a file that could not be
    // written or a template that is gone, never the network.
    CustomSnackBar::showError(this, editorText("templateSaveFailed"));
    // After a failure, the screen stays open with the design intact, so the save can be tried
    // again.
    m_saving = false;
    syncRendering();
    Q_EMIT editSaveFinished(false);
}

QCoro::Task<> QRCreatorScreen::cancelEdit()
{
    QPointer<QRCreatorScreen> self(this);
    // m_cancelling is never cleared here, so repeated taps while the delete runs are ignored.
    if (m_cancelling)
        co_return;
    m_cancelling = true;
    // Only an unsaved fresh duplicate is deleted; a template that existed before the edit is left
    // untouched.
    if (m_params.editTemplate && m_params.isFreshDuplicate && !m_s.editSaved) {
        // The callback is copied before the await because this may be destroyed while the delete
        // runs.
        const std::function<void()> reload = m_params.onTemplatesChanged;
        QCoro::Task<bool> deleting = QRTemplateService::deleteTemplate(m_params.editTemplate->id);
        // The delete's result is not read: the list is reloaded and the screen closed either way.
        co_await std::move(deleting);
        // The list is told even when the creator has gone meanwhile.
        if (reload)
            reload();
    }
    if (self)
        closeScreen();
}
