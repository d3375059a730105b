// The design panel's dialogs: the style sheet, save as template, design tips and the
// confirmation before the picture is removed; and the centre-icon pick.
#include "widgets/design/qr_designer_widget.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/app_localizations.h"
#include "core/log.h"
#include "core/material_icon.h"
#include "core/responsive_text.h"
#include "platform/platform_image_picker.h"
#include "services/stores/qr_template_service.h"
#include "ui/control_style.h"
#include "ui/overlay_host.h"
#include "ui/screen_context.h"
#include "widgets/common/custom_snack_bar.h"
#include "widgets/common/unified_qr_text_field.h"
#include "widgets/design/design_dialog_frame.h"
#include "widgets/design/design_smart_preview.h"
#include "widgets/design/shape_bottom_sheet.h"

namespace {

// Looks a Latin-1 key up in the app's translations; every visible text of these dialogs goes
// through it.
QString tr_(const char* key)
{
    return AppLocalizations::translate(QString::fromLatin1(key));
}

// The save-as-template dialog: name and description, Cancel and Save. A failed save keeps
// the dialog open with the texts as typed.
class SaveTemplateDialog : public DesignDialogFrame {
public:
    // Keeps the panel in a QPointer, so a save started after the panel is gone only closes the
    // dialog.
    SaveTemplateDialog(QRDesignerWidget* panel)
        : DesignDialogFrame(panel, 440)
        , m_panel(panel)
    {
        setObjectName(QStringLiteral("saveTemplateDialog"));
        const ColorScheme& s = ScreenContext::theme(panel).colorScheme;
        setHeader(0, s.primary, tr_("saveTemplate"), false);
        UnifiedQRTextField::Options name;
        name.label = tr_("templateName");
        name.hint = tr_("enterTemplateName");
        name.icon = MaterialIcon::bookmark;
        name.maxLines = 1;
        // The dialog opens on the name, and Enter there saves.
        name.autofocus = true;
        name.onSubmitted = [this] { save(); };
        m_name = new UnifiedQRTextField(name, this);
        m_name->setObjectName(QStringLiteral("templateNameField"));
        content()->addWidget(m_name);
        content()->addSpacing(16);
        UnifiedQRTextField::Options description;
        description.label = tr_("templateDescription");
        description.hint = tr_("enterTemplateDescription");
        description.icon = MaterialIcon::notes;
        description.maxLines = 2;
        m_description = new UnifiedQRTextField(description, this);
        m_description->setObjectName(QStringLiteral("templateDescriptionField"));
        content()->addWidget(m_description);
        // Cancel only calls finish(); nothing is read from the fields.
        auto* cancel = addTextButton(QStringLiteral("cancelButton"), tr_("cancel"), s.onSurfaceVariant);
        connect(cancel, &QPushButton::clicked, this, [this] { finish(); });
        // The Save button is kept as a member because its enabled state is the flag that marks a
        // save in progress.
        m_save = addRaisedButton(QStringLiteral("saveButton"), tr_("saveTemplate"), s.primary, s.onPrimary);
        connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    }

    UnifiedQRTextField* nameField() const { return m_name; }

private:
    // Gathers the panel's current inputs into a TemplateSave, hands it to templateSaver and waits.
    // The dialog and the panel are held in QPointers because either may be destroyed while the
    // coroutine is suspended.
    QCoro::Task<> save()
    {
        // One save at a time, however it was asked for (the button or Enter).
        if (!m_save->isEnabled())
            co_return;
        QPointer<SaveTemplateDialog> self(this);
        QPointer<QRDesignerWidget> panel = m_panel;
        if (!panel) {
            finish();
            co_return;
        }
        // The inputs are copied once before the await, so the request reflects the design as it
        // was when the save started.
        const QRDesignerInputs in = panel->inputs();
        QRDesignerWidget::TemplateSave request;
        // The preview is the rendered code by default. When a separate code sits on a picked
        // picture, the preview becomes a composite built by buildSmartPreview from the background
        // (or, lacking one, the picked picture), the offset, the code and the scale.
        request.preview = in.qrImageBytes;
        if (in.qrImageBytes && in.canPosition && in.pickedImageBytes) {
            const std::optional<QByteArray> background = in.bgImageBytes ? in.bgImageBytes : in.pickedImageBytes;
            request.preview = buildSmartPreview(background, in.qrOffset, *in.qrImageBytes, in.qrScale);
        }
        request.name = m_name->text().trimmed();
        request.description = m_description->text().trimmed();
        request.style = in.styleOptions;
        // A code that cannot be positioned is saved as merged, and its position fields keep the
        // request's defaults; only a positionable code sends qrX, qrY and qrScale.
        request.isMerged = !in.canPosition;
        if (in.canPosition) {
            request.qrX = in.qrOffset.x();
            request.qrY = in.qrOffset.y();
            request.qrScale = in.qrScale;
        }
        // The background may be empty and is passed on as given, like the centre icon taken from
        // the style.
        request.background = in.bgImageBytes;
        request.centerIcon = in.styleOptions.centerIconBytes;
        // Disabled before the await, so a second Enter or click during the save returns at the
        // enabled check.
        m_save->setEnabled(false);
        // Called through the static pointer, so whatever templateSaver points to at this moment
        // does the saving.
        QCoro::Task<bool> saving = QRDesignerWidget::templateSaver(std::move(request));
        const bool saved = co_await std::move(saving);
        if (!self)
            co_return; // the dialog has gone: nothing is closed, shown or called
        if (!saved) {
            // The dialog stays with the texts as typed, so the user can try again.
            m_save->setEnabled(true);
            CustomSnackBar::showError(this, tr_("templateSaveFailed"));
            co_return;
        }
        // The success message goes to the panel while it still exists, otherwise to m_context.
        QWidget* context = panel ? static_cast<QWidget*>(panel) : m_context;
        CustomSnackBar::showSuccess(context, tr_("templateSaved"));
        // The dialog is closed before onTemplateSaved runs. The panel is checked again because the
        // await may have cleared the QPointer.
        finish();
        if (panel && panel->actionsForDialogs().onTemplateSaved)
            panel->actionsForDialogs().onTemplateSaved();
    }

    // Guards against the panel being destroyed while a save is pending.
    QPointer<QRDesignerWidget> m_panel;
    UnifiedQRTextField* m_name;
    UnifiedQRTextField* m_description;
    QPushButton* m_save;
};

// Builds one tip card: an icon tile beside a bold title over a smaller description, both
// translated from the given keys, with colours from the context's theme. The card is made without
// a parent; the caller's layout takes it.
QWidget* tipSection(QWidget* context, char32_t icon, const char* title, const char* description)
{
    const ColorScheme& s = ScreenContext::theme(context).colorScheme;
    auto* card = new QFrame();
    card->setObjectName(QStringLiteral("tipSection"));
    // The selector names the card's object name, so only the card gets the fill, border and
    // rounding; the labels inside clear their own border.
    card->setStyleSheet(QStringLiteral("QFrame#tipSection { background: %1; border: 1px solid %2; border-radius: 8px; }")
                            .arg(ControlStyle::cssColor(s.surface), ControlStyle::cssColor(atOpacity(s.outline, 0.3))));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);
    auto* tile = new QLabel(card);
    tile->setPixmap(MaterialIcon::pixmap(icon, s.primary, 20));
    tile->setFixedSize(36, 36);
    tile->setAlignment(Qt::AlignCenter);
    tile->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 6px; border: none; }")
                            .arg(ControlStyle::cssColor(atOpacity(s.primary, 0.1))));
    // Top-aligned so the tile stays beside the title when the description wraps to several lines.
    row->addWidget(tile, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(4);
    auto* t = new QLabel(tr_(title), card);
    t->setWordWrap(true);
    t->setStyleSheet(QStringLiteral("border: none;"));
    ResponsiveText::bodyMedium(context, s.onSurface, 700).applyTo(t);
    texts->addWidget(t);
    auto* d = new QLabel(tr_(description), card);
    d->setWordWrap(true);
    d->setStyleSheet(QStringLiteral("border: none;"));
    ResponsiveText::bodySmall(context, s.onSurfaceVariant).applyTo(d);
    texts->addWidget(d);
    // Stretch 1 lets the texts take all the width the tile leaves.
    row->addLayout(texts, 1);
    return card;
}

} // namespace

// Every template save goes through this pointer. It starts out pointing at the store, and
// assigning another function of the same type redirects saves without touching the dialog.
QRDesignerWidget::TemplateSaver QRDesignerWidget::templateSaver = &QRDesignerWidget::saveToTemplateStore;

// Unpacks the request into the template service's arguments and returns the service's result as
// the save's success.
QCoro::Task<bool> QRDesignerWidget::saveToTemplateStore(TemplateSave save)
{
    QCoro::Task<bool> saving =
        QRTemplateService::saveTemplate(save.name, save.description, save.style, save.isMerged, save.qrX, save.qrY,
                                        save.qrScale, save.background, save.preview, save.centerIcon);
    co_return co_await std::move(saving);
}

// Scrolls the panel to the top so the preview stays visible while the shape sheet is open. Each
// style change from the sheet is forwarded to onStyleChanged, and the scroll position is restored
// once the sheet closes. Both the callback and the restore check the QPointer, because the panel
// may be gone by then.
QCoro::Task<> QRDesignerWidget::showShapeSelectionDialog()
{
    QPointer<QRDesignerWidget> self(this);
    scrollToTopForPreview();
    ShapeBottomSheet::OnChanged onChanged = [self](const QRStyleOptions& style) {
        if (self && self->m_act.onStyleChanged)
            self->m_act.onStyleChanged(style);
    };
    QCoro::Task<> sheet = showShapeBottomSheet(this, ShapeType::body, m_in.styleOptions,
                                               m_in.bgImageBytes.has_value(), std::move(onChanged));
    co_await std::move(sheet);
    if (self)
        self->restoreScrollPosition();
}

// The dialog does its own saving and reporting, so the value the shown dialog finishes with is
// ignored here.
QCoro::Task<> QRDesignerWidget::showSaveTemplateDialog()
{
    auto* dialog = new SaveTemplateDialog(this);
    QCoro::Task<QVariant> shown = showDesignDialog(this, dialog);
    co_await std::move(shown);
}

// Builds an intro box and six tip cards inside a scroll area, with a single OK button, then waits
// until the dialog closes.
QCoro::Task<> QRDesignerWidget::showQRDesignTipsDialog()
{
    const ColorScheme& s = ScreenContext::theme(this).colorScheme;
    auto* dialog = new DesignDialogFrame(this, 460);
    dialog->setObjectName(QStringLiteral("designTipsDialog"));
    dialog->setHeader(MaterialIcon::lightbulb, s.primary, tr_("qrDesignTips"));
    auto* scroll = new QScrollArea(dialog);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(scroll);
    body->setObjectName(QStringLiteral("tipsBody"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* intro = new QFrame(body);
    intro->setObjectName(QStringLiteral("tipsIntro"));
    intro->setStyleSheet(QStringLiteral("QFrame#tipsIntro { background: %1; border: 1px solid %2; border-radius: 8px; }")
                             .arg(ControlStyle::cssColor(atOpacity(s.primary, 0.1)),
                                  ControlStyle::cssColor(atOpacity(s.primary, 0.3))));
    auto* introRow = new QHBoxLayout(intro);
    introRow->setContentsMargins(12, 12, 12, 12);
    introRow->setSpacing(10);
    auto* introIcon = new QLabel(intro);
    introIcon->setPixmap(MaterialIcon::pixmap(MaterialIcon::info, s.primary, 20));
    introIcon->setStyleSheet(QStringLiteral("border: none; background: transparent;"));
    introRow->addWidget(introIcon, 0, Qt::AlignTop);
    auto* introText = new QLabel(tr_("qrDesignTipsContent"), intro);
    introText->setWordWrap(true);
    introText->setStyleSheet(QStringLiteral("border: none; background: transparent;"));
    ResponsiveText::bodyMedium(this, s.onSurface).applyTo(introText);
    introRow->addWidget(introText, 1);
    column->addWidget(intro);
    column->addSpacing(16);
    const struct {
        char32_t icon;
        const char* title;
        const char* description;
    } tips[] = {{MaterialIcon::contrast, "contrastTip", "contrastTipDesc"},
                {MaterialIcon::palette, "colorSimilarityTip", "colorSimilarityTipDesc"},
                {MaterialIcon::category, "shapeComplexityTip", "shapeComplexityTipDesc"},
                {MaterialIcon::devicesOther, "deviceTestingTip", "deviceTestingTipDesc"},
                {MaterialIcon::wallpaper, "backgroundTip", "backgroundTipDesc"},
                {MaterialIcon::photoSizeSelectLarge, "sizeTip", "sizeTipDesc"}};
    // Each card is followed by 12 px of space, the last one included.
    for (const auto& tip : tips) {
        column->addWidget(tipSection(this, tip.icon, tip.title, tip.description));
        column->addSpacing(12);
    }
    scroll->setWidget(body);
    const QWidget* win = window();
    // The scroll area is at most 60% of the window's height, or 420 px when there is no window.
    // For a 900 px window the limit is 540: a body whose hint is 700 px gets a 540 px area and
    // scrolls, while one of 300 px gets 304 px and does not.
    const int maxHeight = win ? int(win->height() * 0.6) : 420;
    scroll->setFixedHeight(std::min(maxHeight, body->sizeHint().height() + 4));
    dialog->content()->addWidget(scroll);
    auto* ok = dialog->addRaisedButton(QStringLiteral("okButton"), tr_("ok"), s.primary, s.onPrimary);
    connect(ok, &QPushButton::clicked, dialog, [dialog] { dialog->finish(); });
    QCoro::Task<QVariant> shown = showDesignDialog(this, dialog);
    co_await std::move(shown);
}

// Asks for confirmation before the picture is removed. Remove finishes the dialog with true and
// Cancel with no argument. onRemoveImage is called only for a result that converts to true, and
// only while the panel still exists.
QCoro::Task<> QRDesignerWidget::showImageOptionsDialog()
{
    QPointer<QRDesignerWidget> self(this);
    const ColorScheme& s = ScreenContext::theme(this).colorScheme;
    auto* dialog = new DesignDialogFrame(this, 400);
    dialog->setObjectName(QStringLiteral("removeImageDialog"));
    dialog->setHeader(MaterialIcon::warning, s.error, tr_("removeImage"));
    auto* text = new QLabel(tr_("confirmRemoveImage"), dialog);
    text->setWordWrap(true);
    ResponsiveText::bodyMedium(this, s.onSurface).applyTo(text);
    dialog->content()->addWidget(text);
    auto* cancel = dialog->addTextButton(QStringLiteral("cancelButton"), tr_("cancel"), s.onSurfaceVariant);
    connect(cancel, &QPushButton::clicked, dialog, [dialog] { dialog->finish(); });
    auto* remove = dialog->addRaisedButton(QStringLiteral("removeButton"), tr_("removeImage"), s.error, s.onError);
    connect(remove, &QPushButton::clicked, dialog, [dialog] { dialog->finish(true); });
    QCoro::Task<QVariant> shown = showDesignDialog(this, dialog);
    const QVariant result = co_await std::move(shown);
    if (self && result.toBool() && self->m_act.onRemoveImage)
        self->m_act.onRemoveImage();
}

// Opens the platform image picker. If a picture was picked and the panel still exists, it becomes
// the centre icon; a cancelled pick changes nothing.
QCoro::Task<> QRDesignerWidget::pickCenterIcon()
{
    QPointer<QRDesignerWidget> self(this);
    try {
        QCoro::Task<std::optional<PlatformImageResult>> picking = PlatformImagePicker::pickImage(this);
        const std::optional<PlatformImageResult> picked = co_await std::move(picking);
        if (!self || !picked)
            co_return;
        // The icon goes onto the style that is current now, when the dialog has closed.
        self->changeStyle({.centerIconBytes = picked->bytes});
    } catch (...) {
        // Nothing changes and nothing is shown.
    }
}
