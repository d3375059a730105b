/*
 * Builds and drives the design-step panel: one scroll area whose content column holds both the
 * image picker and the design area, and refresh shows only one of them, depending on whether the
 * inputs carry background image bytes. Every button and sub-control checks that its callback in
 * m_act is set before calling it; the host answers by passing new values to setInputs, which
 * replaces m_in and calls refresh. The constructor must run build before applyColors and refresh,
 * because those two use the widgets build creates. A theme switch goes through restyle, and the
 * options card drives an animated scroll between the top and a remembered offset.
 */
#include "widgets/design/qr_designer_widget.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "core/app_localizations.h"
#include "core/material_icon.h"
#include "core/responsive_text.h"
#include "ui/control_style.h"
#include "ui/overlay_host.h"
#include "ui/screen_context.h"
#include "widgets/common/icon_text_button.h"
#include "widgets/design/design_comparison_view.h"
#include "widgets/design/design_panel_math.h"
#include "widgets/design/design_panel_parts.h"
#include "widgets/reader/picker_area.h"
#include "widgets/settings/animated_settings_card.h"

namespace {

// Sent as the centre-icon plate colour when the plate is switched off.
constexpr QRgb kTransparentColor = 0x00000000;

// One stylesheet for both push and tool buttons: the border is the colour at the given opacity and
// the hover fill is the colour at 0.1. The merged toggle passes a 0.1 fill and a 1.0 border, so
// its resting and hover backgrounds match.
QString designOutlinedCss(const QColor& color, const QColor& fill = Qt::transparent, double border = 0.6)
{
    return QStringLiteral("QPushButton, QToolButton { color: %1; background: %2; border: 1px solid %3;"
                          " border-radius: 12px; padding: 10px 12px; font-weight: 600; }"
                          "QPushButton:hover, QToolButton:hover { background: %4; }")
        .arg(ControlStyle::cssColor(color), ControlStyle::cssColor(fill),
             ControlStyle::cssColor(atOpacity(color, border)), ControlStyle::cssColor(atOpacity(color, 0.1)));
}

// Keeps a button wide enough for its icon and its whole label.
void fitLabel(QPushButton* b)
{
    // The font is measured at weight 600 to match the stylesheet's font-weight. It falls back to
    // 14 px when the font has no pixel size, for example when its size is set in points.
    const QFontMetrics fm(ScreenContext::font(b->font(), b->font().pixelSize() > 0 ? b->font().pixelSize() : 14, 600));
    // Label width plus icon width, plus 8 for the icon gap, 2 × 12 for the stylesheet's horizontal
    // padding and 8 spare. A 60 px label with an 18 px icon gives 60 + 18 + 8 + 24 + 8 = 118.
    b->setMinimumWidth(fm.horizontalAdvance(b->text()) + b->iconSize().width() + 8 + 2 * 12 + 8);
}

// The 44 px minimum height keeps these buttons level with the 44 × 44 square buttons in the same
// rows.
IconTextButton* wideButton(const QString& objectName, QWidget* parent)
{
    auto* b = new IconTextButton(parent);
    b->setObjectName(objectName);
    b->setCursor(Qt::PointingHandCursor);
    b->setIconSize(QSize(18, 18));
    b->setMinimumHeight(44);
    return b;
}

QToolButton* squareButton(const QString& objectName, const QString& tip, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(objectName);
    b->setCursor(Qt::PointingHandCursor);
    b->setToolTip(tip);
    b->setIconSize(QSize(20, 20));
    b->setFixedSize(44, 44);
    return b;
}

// The icon and the outline share one colour, so an error-coloured square reads as destructive as a
// whole.
void colorSquareButton(QToolButton* b, char32_t icon, const QColor& color)
{
    b->setIcon(MaterialIcon::icon(icon, color, 20));
    b->setStyleSheet(designOutlinedCss(color));
}

} // namespace

QRDesignerWidget::QRDesignerWidget(QRDesignerInputs inputs, QRDesignerActions actions, QWidget* parent)
    : QWidget(parent)
    , m_in(std::move(inputs))
    , m_act(std::move(actions))
{
    setObjectName(QStringLiteral("qrDesignerWidget"));
    // Order matters: applyColors and refresh dereference the buttons that build creates.
    build();
    applyColors();
    refresh();
    // A theme switched while the panel is open restyles it in place.
    new ProviderWatcher(this, [this] { restyle(); });
}

QRDesignerWidget::~QRDesignerWidget()
{
    // An undismissable progress overlay left up would block the whole window.
    if (m_testProgressHost && m_testProgress)
        m_testProgressHost->close(m_testProgress);
}

// The picker and the design area are both always present in the column; refresh only switches
// their visibility.
void QRDesignerWidget::build()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("designScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // With a resizable content widget and no horizontal bar, the content width follows the
    // viewport, so rows wrap to it instead of scrolling sideways.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(m_scroll);
    m_scrollAnimation = new QVariantAnimation(this);
    m_scrollAnimation->setDuration(kScrollAnimationMs);
    m_scrollAnimation->setEasingCurve(QEasingCurve::InOutCubic);
    // Each animation step writes the interpolated value straight into the vertical scroll bar.
    connect(m_scrollAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { m_scroll->verticalScrollBar()->setValue(v.toInt()); });

    auto* content = new QWidget(m_scroll);
    content->setObjectName(QStringLiteral("designContent"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);
    m_scroll->setWidget(content);

    // Choosing: the picker alone.
    m_picker = new PickerArea(PickerAreaMode::image, content);
    m_picker->setObjectName(QStringLiteral("designPicker"));
    m_picker->setTitleKey(QStringLiteral("selectBackgroundImage"));
    // A tap on the picker and the change-background button both ask for the gallery source.
    m_picker->setOnTap([this] {
        if (m_act.onPickImage)
            m_act.onPickImage(DesignImageSource::gallery);
    });
    m_picker->setOnNoBackground([this] {
        if (m_act.onNoBackground)
            m_act.onNoBackground();
    });
    column->addWidget(m_picker);

    // Designing: the preview, its action rows and the style controls.
    m_designArea = new QWidget(content);
    m_designArea->setObjectName(QStringLiteral("designArea"));
    auto* design = new QVBoxLayout(m_designArea);
    design->setContentsMargins(0, 0, 0, 0);
    design->setSpacing(0);

    m_imageTitle = new QLabel(m_designArea);
    m_imageTitle->setObjectName(QStringLiteral("imageSelectedTitle"));
    m_imageTitle->setAlignment(Qt::AlignCenter);
    m_imageTitle->setTextFormat(Qt::RichText);
    design->addWidget(m_imageTitle);

    m_comparison = new DesignComparisonView(m_designArea);
    m_comparison->setOnSplitChanged([this](double split) {
        if (m_act.onSplitChanged)
            m_act.onSplitChanged(split);
    });
    m_comparison->setOnPositionTap([this] {
        // Fires only once QR image bytes exist, since it passes those bytes on.
        if (m_act.onImageTap && m_in.qrImageBytes)
            m_act.onImageTap(*m_in.qrImageBytes, QStringLiteral("position"));
    });
    design->addWidget(m_comparison);
    design->addSpacing(12);

    auto* changeRow = new QHBoxLayout();
    changeRow->setSpacing(8);
    m_changeBg = wideButton(QStringLiteral("changeBackgroundButton"), m_designArea);
    m_changeBg->setText(AppLocalizations::translate(QStringLiteral("changeBackground")));
    connect(m_changeBg, &QPushButton::clicked, this, [this] {
        if (m_act.onPickImage)
            m_act.onPickImage(DesignImageSource::gallery);
    });
    // A stretch of 1 gives this button the spare width, while the two fixed 44 px squares keep
    // their size.
    changeRow->addWidget(m_changeBg, 1);
    m_adjust = squareButton(QStringLiteral("adjustBackgroundButton"),
                            AppLocalizations::translate(QStringLiteral("adjustBackgroundTitle")), m_designArea);
    connect(m_adjust, &QToolButton::clicked, this, [this] {
        if (m_act.onAdjustBackground)
            m_act.onAdjustBackground();
    });
    changeRow->addWidget(m_adjust);
    m_removeBg = squareButton(QStringLiteral("removeBackgroundButton"),
                              AppLocalizations::translate(QStringLiteral("removeBackgroundOnly")), m_designArea);
    connect(m_removeBg, &QToolButton::clicked, this, [this] {
        if (m_act.onNoBackground)
            m_act.onNoBackground();
    });
    changeRow->addWidget(m_removeBg);
    design->addLayout(changeRow);
    design->addSpacing(10);

    auto* removeRow = new QHBoxLayout();
    removeRow->setSpacing(8);
    m_skip = wideButton(QStringLiteral("skipButton"), m_designArea);
    m_skip->setText(AppLocalizations::translate(QStringLiteral("skip")));
    // Sized once here because its label never changes; the merged toggle is resized in refresh
    // each time its label switches.
    fitLabel(m_skip);
    connect(m_skip, &QPushButton::clicked, this, [this] {
        if (m_act.onSkip)
            m_act.onSkip();
    });
    removeRow->addWidget(m_skip);
    m_remove = wideButton(QStringLiteral("removeImageButton"), m_designArea);
    m_remove->setText(AppLocalizations::translate(QStringLiteral("removeImage")));
    connect(m_remove, &QPushButton::clicked, this, [this] { showImageOptionsDialog(); });
    removeRow->addWidget(m_remove, 1);
    m_merged = wideButton(QStringLiteral("mergedToggle"), m_designArea);
    connect(m_merged, &QPushButton::clicked, this, [this] {
        // Asks for the opposite of the current placement. The toggle's own text changes only when
        // the host sends back inputs with the new isMerged.
        if (m_act.onMergedChanged)
            m_act.onMergedChanged(!m_in.isMerged);
    });
    removeRow->addWidget(m_merged);
    design->addLayout(removeRow);
    design->addSpacing(20);

    // The design settings card.
    auto* cardContent = new QWidget(m_designArea);
    auto* cardColumn = new QVBoxLayout(cardContent);
    cardColumn->setContentsMargins(0, 0, 0, 0);
    cardColumn->setSpacing(12);
    m_styleButton = new StyleSummaryButton([this] { showShapeSelectionDialog(); }, cardContent);
    cardColumn->addWidget(m_styleButton);
    CenterIconSection::Callbacks icon;
    // The expand state of this section is kept locally, not in the inputs, so setInputs does not
    // collapse it.
    icon.onToggle = [this] {
        m_iconSectionExpanded = !m_iconSectionExpanded;
        m_iconSection->setExpanded(m_iconSectionExpanded);
    };
    icon.onPick = [this] { pickCenterIcon(); };
    // Each centre-icon control sets a single field of Changes; changeStyle applies it on top of
    // the current style options.
    icon.onRemove = [this] { changeStyle({.clearCenterIcon = true}); };
    icon.onSize = [this](double size) { changeStyle({.centerIconSize = size}); };
    icon.onPlate = [this](bool on) {
        // Turning the plate on takes its colour from DesignPanelMath::plateColor for the current
        // style; turning it off sends the transparent colour.
        changeStyle({.centerIconBg = on ? DesignPanelMath::plateColor(m_in.styleOptions) : kTransparentColor});
    };
    icon.onPlateColor = [this](QRgb color) { changeStyle({.centerIconBg = color}); };
    m_iconSection = new CenterIconSection(std::move(icon), cardContent);
    cardColumn->addWidget(m_iconSection);
    m_card = new AnimatedSettingsCard(AppLocalizations::translate(QStringLiteral("qrOptions")), MaterialIcon::tune,
                                      AppLocalizations::translate(QStringLiteral("qrOptionsDescription")), cardContent,
                                      false, m_designArea);
    m_card->setObjectName(QStringLiteral("designSettingsCard"));
    m_tips = new QToolButton(m_card);
    m_tips->setObjectName(QStringLiteral("tipsButton"));
    m_tips->setToolTip(AppLocalizations::translate(QStringLiteral("qrDesignTips")));
    m_tips->setAutoRaise(true);
    m_tips->setCursor(Qt::PointingHandCursor);
    connect(m_tips, &QToolButton::clicked, this, [this] { showQRDesignTipsDialog(); });
    m_card->setTrailingButton(m_tips);
    // A tap on the card header toggles the options and also moves the scroll, through
    // toggleOptions.
    connect(m_card, &AnimatedSettingsCard::tapped, this, [this] { toggleOptions(); });
    design->addWidget(m_card);
    design->addSpacing(16);

    m_saveRow = new QWidget(m_designArea);
    auto* saveRow = new QHBoxLayout(m_saveRow);
    saveRow->setContentsMargins(0, 0, 0, 0);
    saveRow->setSpacing(12);
    m_save = wideButton(QStringLiteral("saveTemplateButton"), m_saveRow);
    m_save->setText(AppLocalizations::translate(QStringLiteral("saveTemplate")));
    connect(m_save, &QPushButton::clicked, this, [this] { showSaveTemplateDialog(); });
    saveRow->addWidget(m_save, 1);
    m_test = wideButton(QStringLiteral("testTemplateButton"), m_saveRow);
    m_test->setText(AppLocalizations::translate(QStringLiteral("testTemplate")));
    connect(m_test, &QPushButton::clicked, this, [this] { testTemplateReadability(); });
    saveRow->addWidget(m_test, 1);
    design->addWidget(m_saveRow);

    column->addWidget(m_designArea);
    column->addSpacing(20);
    column->addStretch(1);
}

void QRDesignerWidget::applyColors()
{
    // The theme is read from the parent window when there is one, so the colours follow the window
    // the panel sits in.
    const ColorScheme& s = ScreenContext::theme(parentWidget() ? parentWidget() : this).colorScheme;
    m_changeBg->setIcon(MaterialIcon::icon(MaterialIcon::wallpaper, s.primary, 18));
    m_changeBg->setStyleSheet(designOutlinedCss(s.primary));
    colorSquareButton(m_adjust, MaterialIcon::crop, s.primary);
    colorSquareButton(m_removeBg, MaterialIcon::close, s.error);
    m_skip->setIcon(MaterialIcon::icon(MaterialIcon::skipNext, s.onSurfaceVariant, 18));
    m_skip->setStyleSheet(designOutlinedCss(s.onSurfaceVariant));
    m_remove->setIcon(MaterialIcon::icon(MaterialIcon::clear, s.error, 18));
    m_remove->setStyleSheet(designOutlinedCss(s.error));
    // The tips button gets only an icon; it keeps its auto-raised look and has no outlined
    // stylesheet.
    m_tips->setIcon(MaterialIcon::icon(MaterialIcon::lightbulb, s.primary, 16));
    m_save->setIcon(MaterialIcon::icon(MaterialIcon::bookmarkAdd, s.primary, 18));
    m_save->setStyleSheet(designOutlinedCss(s.primary));
    m_test->setIcon(MaterialIcon::icon(MaterialIcon::qrCodeScanner, s.secondary, 18));
    m_test->setStyleSheet(designOutlinedCss(s.secondary));
}

void QRDesignerWidget::restyle()
{
    applyColors();
    m_iconSection->applyColors();
    // Clearing the cache makes refresh's comparison fail, so the toggle is restyled even though
    // isMerged is unchanged.
    m_mergedShown.reset(); // the placement toggle takes the new colours too
    refresh();
    for (QWidget* w : findChildren<QWidget*>())
        w->update(); // the painted parts read the theme as they paint
}

void QRDesignerWidget::setInputs(QRDesignerInputs inputs)
{
    m_in = std::move(inputs);
    refresh();
}

void QRDesignerWidget::refresh()
{
    const ColorScheme& s = ScreenContext::theme(this).colorScheme;
    // The panel is in the choosing state whenever no background bytes are given. The early return
    // leaves the hidden design widgets as they were.
    const bool choosing = !m_in.bgImageBytes.has_value();
    m_picker->setVisible(choosing);
    m_picker->setProcessing(m_in.isProcessing);
    m_designArea->setVisible(!choosing);
    if (choosing)
        return;

    // The "image selected" title is shown only until QR image bytes arrive, at which point the
    // comparison takes over.
    const bool split = m_in.qrImageBytes.has_value();
    m_imageTitle->setVisible(!split);
    if (!split) {
        // The glyph is drawn in the icon font, and the translated text is HTML-escaped because the
        // label renders rich text.
        const QString icon = MaterialIcon::text(MaterialIcon::image).toHtmlEscaped();
        m_imageTitle->setText(QStringLiteral("<span style=\"font-family:'%1'; font-size:20px; color:%2\">%3</span>"
                                             "&nbsp;<span style=\"font-size:15px; font-weight:600; color:%4\">%5</span>"
                                             "<div style=\"font-size:6px\">&nbsp;</div>")
                                  .arg(MaterialIcon::family(), s.primary.name(), icon, s.onSurface.name(),
                                       AppLocalizations::translate(QStringLiteral("imageSelected")).toHtmlEscaped()));
    }
    // The comparison also gets the options flag, so it can change its own layout when the card is
    // open.
    m_comparison->setInputs(m_in, m_optionsExpanded);

    const bool picture = m_in.hasPicture();
    // Adjusting applies only to a picture in merged mode, while removing the background applies to
    // any picture.
    m_adjust->setVisible(picture && m_in.isMerged);
    m_removeBg->setVisible(picture);
    // The skip button appears only when the host has supplied an onSkip action.
    m_skip->setVisible(bool(m_act.onSkip));
    // m_mergedShown caches the placement the toggle last showed. It starts empty, which differs
    // from both true and false, so the first refresh always sets the toggle.
    if (m_mergedShown != m_in.isMerged) {
        m_mergedShown = m_in.isMerged;
        if (m_in.isMerged) {
            m_merged->setText(AppLocalizations::translate(QStringLiteral("merged")));
            m_merged->setIcon(MaterialIcon::icon(MaterialIcon::layers, s.primary, 18));
            m_merged->setStyleSheet(designOutlinedCss(s.primary, atOpacity(s.primary, 0.1), 1.0));
            fitLabel(m_merged);
        } else {
            m_merged->setText(AppLocalizations::translate(QStringLiteral("separate")));
            m_merged->setIcon(MaterialIcon::icon(MaterialIcon::layersClear, s.onSurfaceVariant, 18));
            m_merged->setStyleSheet(designOutlinedCss(s.onSurfaceVariant));
            fitLabel(m_merged);
        }
    }

    m_styleButton->setStyleOptions(m_in.styleOptions);
    // A locked centre icon hides the whole icon section.
    m_iconSection->setVisible(!m_in.lockedCenterIcon);
    m_iconSection->setStyleOptions(m_in.styleOptions);
    m_save->setVisible(m_in.showSaveTemplate);
}

// m_in is not updated here; the change shows only after the host calls setInputs with the new
// style.
void QRDesignerWidget::changeStyle(const QRStyleOptions::Changes& changes)
{
    if (m_act.onStyleChanged)
        m_act.onStyleChanged(m_in.styleOptions.copyWith(changes));
}

// Flips the flag, then updates the card, the comparison and the scroll from the new value.
void QRDesignerWidget::toggleOptions()
{
    m_optionsExpanded = !m_optionsExpanded;
    m_card->setExpanded(m_optionsExpanded);
    m_comparison->setInputs(m_in, m_optionsExpanded);
    if (m_optionsExpanded)
        scrollToTopForPreview();
    else
        restoreScrollPosition();
}

void QRDesignerWidget::animateScrollTo(int offset)
{
    // Stopping first means a new animation starts from wherever the bar is now, not from the start
    // value of an animation still running.
    m_scrollAnimation->stop();
    m_scrollAnimation->setStartValue(m_scroll->verticalScrollBar()->value());
    m_scrollAnimation->setEndValue(offset);
    m_scrollAnimation->start();
}

void QRDesignerWidget::scrollToTopForPreview()
{
    // Without a content widget there is nothing to scroll, and no offset is saved.
    if (!m_scroll->widget())
        return;
    // Each expand saves the current offset, for example 640; the bar then animates to 0 over
    // kScrollAnimationMs, and a later collapse animates back to 640.
    m_savedScrollOffset = m_scroll->verticalScrollBar()->value();
    animateScrollTo(0);
}

void QRDesignerWidget::restoreScrollPosition()
{
    if (!m_scroll->widget())
        return;
    // The saved offset is reused as is; QScrollBar clamps it if the content has since become
    // shorter.
    animateScrollTo(m_savedScrollOffset);
}
