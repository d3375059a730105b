/*
 * Edits one ready template as an admin: a live preview, a button that opens the shape sheet, a
 * name and description card, switches for the app logo, the type icon and its plate, a plate
 * colour picker, and a bottom bar to test, save as a copy or save. Each switch goes through a
 * setter that updates the switch rows and starts `recompute`, which reads the centre icon through
 * `iconSource` and applies it only if no newer recomputation has started. `save` first waits until
 * the applied generation matches the latest one, then sends the row built by
 * `ReadyTemplateAdmin::detailSave`. On success it closes the page and returns the saved row. Theme
 * and language changes go through `restyle` and `retranslate`, which rebuild the parts whose texts
 * or colours are fixed when they are built.
 */
#include "screens/console/admin_template_detail_page.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <chrono>

#include "core/file_storage.h"
#include "core/material_icon.h"
#include "core/next_emission.h"
#include "core/theme/base_theme.h"
#include "core/theme/contrast.h"
#include "models/lang_text.h"
#include "qr/render/qr_generator_service.h"
#include "screens/console/admin_templates_dialogs.h"
#include "screens/console/admin_templates_style.h"
#include "screens/console/ready_template_admin.h"
#include "services/templates/ready_templates_service.h"
#include "services/templates/template_randomizer.h"
#include "ui/control_style.h"
#include "ui/navigator.h"
#include "ui/screen_context.h"
#include "widgets/common/app_dialogs.h"
#include "widgets/common/custom_snack_bar.h"
#include "widgets/common/qr_template_preview.h"
#include "widgets/common/screen_title_bar.h"
#include "widgets/common/unified_qr_text_field.h"
#include "widgets/design/qr_shape_builders.h"
#include "widgets/design/shape_bottom_sheet.h"
#include "widgets/reader/busy_spinner.h"
#include "widgets/settings/animated_settings_card.h"
#include "widgets/settings/colored_background_option.h"

using AdminTemplatesStyle::text;
using ControlStyle::cssColor;

namespace {

// Microseconds since the Unix epoch from the system clock; `save` passes this to `detailSave`.
qint64 tplDetailNowMicros()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Black on light colours, white on dark ones.
QColor tplCheckInk(QRgb argb)
{
    // The threshold on (l + 0.05)² is 0.15, so luminance above about 0.337 gets black. For
    // example, l = 0.5 gives 0.3025 and black ink; l = 0.1 gives 0.0225 and white ink.
    const double l = Contrast::luminance(argb);
    return (l + 0.05) * (l + 0.05) > 0.15 ? QColor(Qt::black) : QColor(Qt::white);
}

// One candidate colour of the icon plate.
class TplColorDot : public QAbstractButton {
public:
    // `selected` is fixed at construction, so changing the selection means building the dots
    // again, which `refreshSwitches` does.
    TplColorDot(QRgb color, bool selected, QColor primary, QColor outline, QWidget* parent)
        : QAbstractButton(parent)
        , m_color(color)
        , m_selected(selected)
        , m_primary(std::move(primary))
        , m_outline(std::move(outline))
    {
        // The colour goes into the object name as eight zero-padded hex digits, so each dot can be
        // found by its colour. For example, 0xff336699 gives "tplColor_ff336699".
        setObjectName(QStringLiteral("tplColor_%1").arg(color, 8, 16, QLatin1Char('0')));
        setAccessibleName(QColor::fromRgba(color).name(QColor::HexArgb));
        setCursor(Qt::PointingHandCursor);
        setFixedSize(34, 34);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The 3 px inset turns the 34 px button into a 28 px circle and leaves room for the 3 px
        // pen of the selected ring.
        const QRectF r = QRectF(rect()).adjusted(3, 3, -3, -3);
        p.setBrush(QColor::fromRgba(m_color));
        p.setPen(m_selected ? QPen(m_primary, 3) : QPen(m_outline, 1));
        p.drawEllipse(r);
        // The check mark takes black or white from the dot's own colour, so it stays readable on
        // any candidate.
        if (m_selected)
            MaterialIcon::paint(p, r, MaterialIcon::check, tplCheckInk(m_color), 18);
    }

private:
    QRgb m_color;
    bool m_selected;
    QColor m_primary;
    QColor m_outline;
};

// A small filled circle of one of the design's colours.
QLabel* tplSwatch(QRgb color, const QColor& outline, QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setFixedSize(14, 14);
    // A radius of 7, half the 14 px size, makes the square label a circle.
    l->setStyleSheet(QStringLiteral("QLabel { background: %1; border: 1px solid %2; border-radius: 7px; }")
                         .arg(cssColor(QColor::fromRgba(color)), cssColor(outline)));
    return l;
}

// The bordered row that opens the design sheet.
class TplDesignButton : public QAbstractButton {
public:
    // A snapshot of `style` taken at construction; `refreshPreview` replaces the whole button
    // whenever the style changes.
    TplDesignButton(const QRStyleOptions& style, const ColorScheme& cs, QWidget* parent)
        : QAbstractButton(parent)
        , m_outline(cs.outlineVariant)
        , m_fill(cs.surfaceContainerLow)
    {
        setObjectName(QStringLiteral("tplDesignButton"));
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(AdminTemplatesStyle::text("qrShapes"));
        setMinimumHeight(56);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 8, 12, 8);
        row->setSpacing(8);
        const QRgb dark = style.colors.dark;
        const QRgb frame = style.colors.effectiveFrameColor();
        const QRgb ball = style.colors.effectiveBallColor();
        // Each of the three shape samples falls back to square when the style leaves that shape
        // unset.
        row->addWidget(QRShapeBuilders::buildBoxShape(style.size.boxShape.value_or(QRBoxShape::square),
                                                      QColor::fromRgba(dark), 26, this));
        row->addWidget(QRShapeBuilders::buildEyeFrameShape(style.size.eyeFrameShape.value_or(QREyeFrameShape::square),
                                                           QColor::fromRgba(frame), 26, this));
        row->addWidget(QRShapeBuilders::buildEyeBallShape(style.size.eyeBallShape.value_or(QREyeBallShape::square),
                                                          QColor::fromRgba(ball), 26, this));
        row->addSpacing(6);
        // Swatch order is dark, frame, ball, light; frame and ball use their effective colours, as
        // the shape samples do.
        for (const QRgb c : {dark, frame, ball, style.colors.light})
            row->addWidget(tplSwatch(c, cs.outline, this));
        row->addStretch(1);
        row->addWidget(
            AdminTemplatesStyle::label(AdminTemplatesStyle::text("qrShapes"), cs.onSurface, 14, QFont::DemiBold, this));
        auto* tune = new QLabel(this);
        tune->setPixmap(MaterialIcon::pixmap(MaterialIcon::tune, cs.primary, 20));
        row->addWidget(tune);
        // Runs after every child has been added, so clicks land on the button itself rather than
        // on its labels and samples. A child added after this loop would still take clicks.
        for (QWidget* child : findChildren<QWidget*>())
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
        // The fill depends on `underMouse()` at the moment of painting and is slightly darker
        // under the pointer.
        p.fillPath(path, underMouse() ? m_fill.darker(104) : m_fill);
        p.setPen(QPen(m_outline, 1));
        p.drawPath(path);
    }

private:
    QColor m_outline;
    QColor m_fill;
};

// A labelled switch row.
QWidget* tplSwitchRow(const QString& label, const QString& objectName, bool on, const ColorScheme& cs,
                      ToggleSwitch*& toggle, QLabel** labelOut = nullptr)
{
    // The row has no parent until the caller adds it to a layout. `toggle` receives the new
    // switch, and `labelOut`, when given, receives the caption label.
    auto* row = new QWidget();
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(4, 2, 4, 2);
    auto* l = AdminTemplatesStyle::label(label, cs.onSurface, 14, QFont::Normal, row);
    l->setWordWrap(true);
    layout->addWidget(l, 1);
    toggle = new ToggleSwitch(row);
    toggle->setObjectName(objectName);
    toggle->setCheckable(true);
    toggle->setChecked(on);
    toggle->setAccessibleName(label);
    layout->addWidget(toggle);
    if (labelOut)
        *labelOut = l;
    return row;
}

} // namespace

// `recompute` reads every centre icon through this pointer, so pointing it elsewhere changes where
// all pages get their icon bytes.
AdminTemplateDetailPage::IconSource AdminTemplateDetailPage::iconSource = &AdminTemplateDetailPage::materializedIcon;

QCoro::Task<std::optional<QByteArray>> AdminTemplateDetailPage::materializedIcon(ReadyTemplate row)
{
    // Materializes the row with `false` as the second argument and then reads the file at its
    // centre icon path.
    QCoro::Task<QRTemplate> materializing = ReadyTemplatesService::materialize(row, false);
    const QRTemplate t = co_await std::move(materializing);
    // No image when the materialized template has no centre icon path or an empty one.
    if (!t.centerIconPath || t.centerIconPath->isEmpty())
        co_return std::nullopt;
    co_return FileStorage::readBlob(*t.centerIconPath);
}

AdminTemplateDetailPage::AdminTemplateDetailPage(ReadyTemplate row, QString orgCode, QString deviceCode,
                                                 QString sessionToken, QString lang, QWidget* parent)
    : QWidget(parent)
    , m_row(std::move(row))
    , m_orgCode(std::move(orgCode))
    , m_deviceCode(std::move(deviceCode))
    , m_sessionToken(std::move(sessionToken))
    , m_lang(std::move(lang))
{
    setObjectName(QStringLiteral("adminTemplateDetailPage"));
    // The icon state is derived from the row before `buildBody`, because building reads these
    // fields and `m_style` to set the switches and draw the first preview.
    const ReadyTemplateAdmin::IconOptions icon = ReadyTemplateAdmin::initialIconOptions(m_row);
    m_kind = icon.kind;
    m_useTypeIcon = icon.useTypeIcon;
    m_useAppLogo = icon.useAppLogo;
    m_iconBg = icon.iconBg;
    m_iconBgColor = icon.iconBgColor;
    m_style = m_row.design.styleOptions;
    m_builtin = m_row.builtinIcon;
    buildBody();
    // `applyTheme` uses `m_bar`, so it must run after `buildBody` has created the title bar.
    applyTheme();
    // Theme and language changes from the providers reach the page through `restyle`.
    new ProviderWatcher(this, [this] { restyle(); });
    // One recomputation after the first frame.
    QTimer::singleShot(0, this, [this] { recompute(); });
}

AdminTemplateDetailPage::~AdminTemplateDetailPage() = default;

// An empty session token is sent to `adminSave` as no token.
std::optional<QString> AdminTemplateDetailPage::token() const
{
    if (m_sessionToken.isEmpty())
        return std::nullopt;
    return m_sessionToken;
}

QList<QRgb> AdminTemplateDetailPage::colorCandidates() const
{
    // The candidates depend on the edited style and on the row's original dark colour, not on the
    // edited dark colour.
    return ReadyTemplateAdmin::colorCandidates(m_style, m_row.design.styleOptions.colors.dark);
}

void AdminTemplateDetailPage::applyTheme()
{
    const ThemeData& theme = ScreenContext::theme(this);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, theme.scaffoldBackground);
    setPalette(pal);
    m_bar->applyTheme(theme);
}

void AdminTemplateDetailPage::buildBody()
{
    const ColorScheme& cs = ScreenContext::theme(this).colorScheme;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Going back removes the page with no result, so nothing unsaved is returned.
    m_bar = new ScreenTitleBar(this, ScreenTitleBar::BackStyle::round);
    m_bar->titleLabel()->setText(text("adminTplEdit"));
    m_bar->setTitleCentred(true);
    connect(m_bar, &ScreenTitleBar::backRequested, this, [this] {
        if (Navigator* nav = Navigator::of(this))
            nav->removePage(this);
    });
    column->addWidget(m_bar);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget();
    body->setObjectName(QStringLiteral("tplDetailBody"));
    body->setMaximumWidth(720);
    auto* rows = new QVBoxLayout(body);
    rows->setContentsMargins(16, 12, 16, 16);
    rows->setSpacing(12);

    // 1. Preview.
    m_previewBox = new QWidget(body);
    m_previewBox->setObjectName(QStringLiteral("tplPreviewBox"));
    // The height of 232 is the 200 px preview plus the 16 px top and bottom margins.
    m_previewBox->setFixedHeight(232);
    m_previewRow = new QHBoxLayout(m_previewBox);
    m_previewRow->setContentsMargins(0, 16, 0, 16);
    rows->addWidget(m_previewBox);

    // 2. Design button (rebuilt with the style).
    auto* designHolder = new QWidget(body);
    auto* designLayout = new QVBoxLayout(designHolder);
    designLayout->setContentsMargins(0, 0, 0, 0);
    // `m_designButton` holds the container, not the button; `refreshPreview` replaces the button
    // inside it each time.
    m_designButton = designHolder;
    rows->addWidget(designHolder);

    // 3. Name and description.
    auto* fields = new QWidget();
    auto* fieldColumn = new QVBoxLayout(fields);
    fieldColumn->setContentsMargins(0, 0, 0, 0);
    fieldColumn->setSpacing(10);
    UnifiedQRTextField::Options nameOptions;
    nameOptions.label = text("adminTplNameOptional");
    nameOptions.hint = text("adminTplName");
    nameOptions.icon = MaterialIcon::textFields;
    m_nameField = new UnifiedQRTextField(nameOptions, fields);
    m_nameField->setObjectName(QStringLiteral("tplDetailName"));
    m_nameField->setText(LangText::resolve(m_row.design.name, m_lang));
    fieldColumn->addWidget(m_nameField);
    UnifiedQRTextField::Options descOptions;
    descOptions.label = text("templateDescOptional");
    descOptions.hint = text("templateDescOptional");
    descOptions.icon = MaterialIcon::notes;
    descOptions.maxLines = 2;
    m_descField = new UnifiedQRTextField(descOptions, fields);
    m_descField->setObjectName(QStringLiteral("tplDetailDesc"));
    m_descField->setText(m_row.design.description);
    fieldColumn->addWidget(m_descField);
    // The subtitle starts as the trimmed name, or as "templateUnnamed" when the name is blank.
    const QString name = m_nameField->text().trimmed();
    m_nameCard = new AnimatedSettingsCard(text("adminTplNameDesc"), MaterialIcon::edit,
                                          name.isEmpty() ? text("templateUnnamed") : name, fields, false, body);
    m_nameCard->setObjectName(QStringLiteral("tplNameCard"));
    // The card only reports taps on its header: it opens and closes here.
    connect(m_nameCard, &AnimatedSettingsCard::tapped, this,
            [this] { m_nameCard->setExpanded(!m_nameCard->isExpanded()); });
    // Without a line edit, the subtitle does not follow typing; `retranslate` still resets it from
    // the field.
    if (QLineEdit* line = m_nameField->lineEdit()) {
        connect(line, &QLineEdit::textChanged, this, [this](const QString& t) {
            const QString trimmed = t.trimmed();
            m_nameCard->setSubtitle(trimmed.isEmpty() ? text("templateUnnamed") : trimmed);
        });
    }
    rows->addWidget(m_nameCard);

    // 4. App logo.
    rows->addWidget(tplSwitchRow(text("adminTplInjectLogo"), QStringLiteral("tplLogoSwitch"), m_useAppLogo, cs,
                                 m_logoSwitch, &m_logoLabel));
    // Each switch goes through its setter, which updates the rows and starts a recomputation.
    connect(m_logoSwitch, &QAbstractButton::toggled, this, [this](bool on) { setUseAppLogo(on); });

    // 5. Icon options.
    m_divider = new QFrame(body);
    m_divider->setFrameShape(QFrame::HLine);
    m_divider->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(cs.outlineVariant)));
    rows->addWidget(m_divider);
    m_iconOptionsLabel = AdminTemplatesStyle::label(text("adminTplIconOptions"), cs.primary, 13, QFont::Bold, body);
    rows->addWidget(m_iconOptionsLabel);

    // 6. Type icon, 7. its plate and the plate colour.
    m_typeRow = tplSwitchRow(text("adminTplTypeIcon"), QStringLiteral("tplTypeSwitch"), m_useTypeIcon, cs, m_typeSwitch,
                             &m_typeLabel);
    connect(m_typeSwitch, &QAbstractButton::toggled, this, [this](bool on) { setUseTypeIcon(on); });
    rows->addWidget(m_typeRow);
    m_bgRow = tplSwitchRow(text("adminTplIconBg"), QStringLiteral("tplBgSwitch"), m_iconBg, cs, m_bgSwitch, &m_bgLabel);
    connect(m_bgSwitch, &QAbstractButton::toggled, this, [this](bool on) { setIconBg(on); });
    rows->addWidget(m_bgRow);
    // Empty here; `refreshSwitches` fills the picker with its label and colour dots.
    m_colorPicker = new QWidget(body);
    m_colorPicker->setObjectName(QStringLiteral("tplColorPicker"));
    auto* pickerColumn = new QVBoxLayout(m_colorPicker);
    pickerColumn->setContentsMargins(4, 0, 4, 0);
    rows->addWidget(m_colorPicker);
    // The stretch keeps the rows packed at the top when the content is shorter than the viewport.
    rows->addStretch(1);

    auto* centre = new QWidget();
    auto* centreRow = new QHBoxLayout(centre);
    centreRow->setContentsMargins(0, 0, 0, 0);
    centreRow->addWidget(body, 1);
    m_scroll->setWidget(centre);
    // Both are left unfilled so the page's Window colour from `applyTheme` shows behind the
    // content.
    m_scroll->viewport()->setAutoFillBackground(false);
    centre->setAutoFillBackground(false);
    column->addWidget(m_scroll, 1);

    // Bottom bar: test, save as copy, save; a progress indicator while saving.
    auto* bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("tplDetailBottom"));
    auto* bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setContentsMargins(16, 8, 16, 12);
    m_bottomButtons = new QWidget(bottom);
    auto* buttons = new QHBoxLayout(m_bottomButtons);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(10);
    // Needs the `m_bottomButtons` layout created just above, because `fillBottomButtons` reads it.
    fillBottomButtons();
    bottomLayout->addWidget(m_bottomButtons, 1);
    // While a save runs, the spinner replaces the button row, so no second save can start from the
    // buttons.
    m_bottomSpinner = new BusySpinner(cs.primary, 32, bottom);
    m_bottomSpinner->setObjectName(QStringLiteral("tplSaving"));
    m_bottomSpinner->hide();
    bottomLayout->addWidget(m_bottomSpinner, 0, Qt::AlignCenter);
    column->addWidget(bottom);

    // First build of the preview, the design button and the colour picker, using `m_style` and the
    // icon state set in the constructor.
    refreshPreview();
    refreshSwitches();
}

// Rebuilds the button row from scratch so the buttons take the current texts and theme colours.
void AdminTemplateDetailPage::fillBottomButtons()
{
    const ColorScheme& cs = ScreenContext::theme(this).colorScheme;
    auto* buttons = static_cast<QHBoxLayout*>(m_bottomButtons->layout());
    while (QLayoutItem* item = buttons->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Hidden before `deleteLater`, so the old buttons disappear at once instead of showing
            // beside the new ones until the event loop runs.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    auto* test = new QToolButton(m_bottomButtons);
    test->setObjectName(QStringLiteral("tplTest"));
    test->setCursor(Qt::PointingHandCursor);
    test->setToolTip(text("testTemplate"));
    test->setAccessibleName(text("testTemplate"));
    test->setIcon(MaterialIcon::icon(MaterialIcon::qrCodeScanner, cs.primary, 22));
    test->setIconSize(QSize(22, 22));
    test->setFixedSize(44, 44);
    test->setStyleSheet(
        QStringLiteral("QToolButton { border: 1px solid %1; border-radius: 22px; background: transparent; }"
                       "QToolButton:hover { background: %2; }")
            .arg(cssColor(cs.outline), cssColor(QColor(cs.primary.red(), cs.primary.green(), cs.primary.blue(), 20))));
    // The task returned by `runTest` is not kept; the coroutine's `self` guard handles the page
    // going away.
    connect(test, &QToolButton::clicked, this, [this] { runTest(); });
    buttons->addWidget(test);
    QPushButton* copy =
        AdminTemplatesStyle::outlinedButton(text("adminTplSaveAsCopy"), MaterialIcon::contentCopy, cs, m_bottomButtons);
    copy->setObjectName(QStringLiteral("tplSaveCopy"));
    connect(copy, &QPushButton::clicked, this, [this] { save(true); });
    buttons->addWidget(copy, 1);
    QPushButton* saveButton = AdminTemplatesStyle::filledButton(text("save"), MaterialIcon::save, cs, m_bottomButtons);
    saveButton->setObjectName(QStringLiteral("tplSave"));
    connect(saveButton, &QPushButton::clicked, this, [this] { save(false); });
    buttons->addWidget(saveButton, 1);
}

void AdminTemplateDetailPage::retranslate()
{
    m_bar->titleLabel()->setText(text("adminTplEdit"));
    m_nameField->setLabel(text("adminTplNameOptional"));
    m_nameField->setHint(text("adminTplName"));
    m_descField->setLabel(text("templateDescOptional"));
    m_descField->setHint(text("templateDescOptional"));
    m_nameCard->setTitle(text("adminTplNameDesc"));
    const QString name = m_nameField->text().trimmed();
    m_nameCard->setSubtitle(name.isEmpty() ? text("templateUnnamed") : name);
    // Each caption and its switch's accessible name are updated together, so screen readers read
    // the new language too.
    const auto relabel = [](QLabel* label, ToggleSwitch* toggle, const QString& caption) {
        label->setText(caption);
        toggle->setAccessibleName(caption);
    };
    relabel(m_logoLabel, m_logoSwitch, text("adminTplInjectLogo"));
    relabel(m_typeLabel, m_typeSwitch, text("adminTplTypeIcon"));
    relabel(m_bgLabel, m_bgSwitch, text("adminTplIconBg"));
    m_iconOptionsLabel->setText(text("adminTplIconOptions"));
    // The bottom buttons, the design button and the colour picker are built
    // with their texts: building them again takes the new ones.
    fillBottomButtons();
    refreshPreview();
    refreshSwitches();
}

void AdminTemplateDetailPage::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LayoutDirectionChange)
        retranslate();
}

// Recolours the labels, divider and spinner that were styled when built, then runs `retranslate`,
// which also rebuilds the buttons, preview and picker in the new colours.
void AdminTemplateDetailPage::restyle()
{
    // The page is built before it joins a window, in the fallback theme: the
    // parts drawn in the theme's colours take the window's theme here.
    const ColorScheme& cs = ScreenContext::theme(this).colorScheme;
    applyTheme();
    const auto ink = [](QLabel* label, const QColor& color) {
        label->setStyleSheet(QStringLiteral("QLabel { color: %1; background: transparent; }").arg(cssColor(color)));
    };
    for (QLabel* label : {m_logoLabel, m_typeLabel, m_bgLabel})
        ink(label, cs.onSurface);
    ink(m_iconOptionsLabel, cs.primary);
    m_divider->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(cs.outlineVariant)));
    m_bottomSpinner->setColor(cs.primary);
    // The language provider reports here too: a language without Qt's own
    // translation sends the page no language change event.
    retranslate();
}

void AdminTemplateDetailPage::refreshPreview()
{
    const ColorScheme& cs = ScreenContext::theme(this).colorScheme;
    // A fully transparent light colour is replaced by the theme surface, so the preview box is
    // never see-through.
    const QColor fill =
        m_style.colors.light == 0x00000000u ? cs.surfaceContainerHighest : QColor::fromRgba(m_style.colors.light);
    m_previewBox->setStyleSheet(
        QStringLiteral("#tplPreviewBox { background: %1; border-radius: 16px; }").arg(cssColor(fill)));
    if (m_preview) {
        // Hidden at once: it stays a child until it is deleted.
        m_previewRow->removeWidget(m_preview);
        m_preview->hide();
        m_preview->deleteLater();
    }
    auto* preview = new QRTemplatePreview(m_style, 40, 12, m_previewBox);
    preview->setObjectName(QStringLiteral("tplDetailPreview"));
    preview->setFixedSize(200, 200);
    m_preview = preview;
    m_previewRow->addWidget(preview, 0, Qt::AlignCenter);

    // The design button shows the current shapes and colours.
    auto* holder = static_cast<QVBoxLayout*>(m_designButton->layout());
    while (QLayoutItem* item = holder->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    auto* button = new TplDesignButton(m_style, cs, m_designButton);
    connect(button, &QAbstractButton::clicked, this, [this] { openDesignSheet(); });
    holder->addWidget(button);
}

void AdminTemplateDetailPage::refreshSwitches()
{
    const ColorScheme& cs = ScreenContext::theme(this).colorScheme;
    // The visibility rules cascade. With no kind, only the logo switch shows. With a kind, the
    // type icon switch shows; the plate switch needs the type icon on; the picker also needs the
    // plate on. For example, kind set, type icon on and plate off shows both switches and hides
    // the picker.
    const bool hasKind = m_kind.has_value();
    m_typeRow->setVisible(hasKind);
    m_bgRow->setVisible(hasKind && m_useTypeIcon);
    // The plate colour picker follows the plate switch.
    const bool pickerShown = hasKind && m_useTypeIcon && m_iconBg;
    m_colorPicker->setVisible(pickerShown);
    {
        // Signals are blocked so that setting the switches here does not call the setters again.
        // Otherwise each change would re-enter `refreshSwitches` and start extra recomputations.
        const QSignalBlocker a(m_logoSwitch), b(m_typeSwitch), c(m_bgSwitch);
        m_logoSwitch->setChecked(m_useAppLogo);
        m_typeSwitch->setChecked(m_useTypeIcon);
        m_bgSwitch->setChecked(m_iconBg);
    }
    auto* layout = static_cast<QVBoxLayout*>(m_colorPicker->layout());
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        // The colour grid is a nested layout, so its dots must be taken out one by one; deleting
        // the item then deletes the old grid layout.
        if (QLayout* l = item->layout()) {
            while (QLayoutItem* inner = l->takeAt(0)) {
                if (QWidget* w = inner->widget()) {
                    w->hide();
                    w->deleteLater();
                }
                delete inner;
            }
        }
        delete item;
    }
    layout->addWidget(
        AdminTemplatesStyle::label(text("adminTplIconBgColor"), cs.onSurface, 13, QFont::DemiBold, m_colorPicker));
    auto* grid = new QGridLayout();
    grid->setSpacing(4);
    const QList<QRgb> candidates = colorCandidates();
    // Nine dots per row. For example, the eleventh candidate (i = 10) goes to row 1, column 1.
    const int perRow = 9;
    for (int i = 0; i < int(candidates.size()); ++i) {
        const QRgb c = candidates.at(i);
        // A dot is marked selected only when its colour equals the current plate colour exactly.
        auto* dot = new TplColorDot(c, c == m_iconBgColor, cs.primary, cs.outline, m_colorPicker);
        connect(dot, &QAbstractButton::clicked, this, [this, c] { setIconBgColor(c); });
        grid->addWidget(dot, i / perRow, i % perRow);
    }
    // The stretch column after the last dot keeps the dots packed to the left.
    grid->setColumnStretch(perRow, 1);
    layout->addLayout(grid);
}

void AdminTemplateDetailPage::setUseTypeIcon(bool on)
{
    m_useTypeIcon = on;
    refreshSwitches();
    // The returned task is not kept; the generation counter in `recompute` orders overlapping
    // runs.
    recompute();
}

void AdminTemplateDetailPage::setUseAppLogo(bool on)
{
    m_useAppLogo = on;
    refreshSwitches();
    recompute();
}

void AdminTemplateDetailPage::setIconBg(bool on)
{
    m_iconBg = on;
    refreshSwitches();
    recompute();
}

// The switch rows are left alone because only the dot selection changes; the new colour still
// reaches the preview through `recompute`.
void AdminTemplateDetailPage::setIconBgColor(QRgb color)
{
    m_iconBgColor = color;
    // The dot that asked is rebuilt after its click returns.
    QTimer::singleShot(0, this, [this] { refreshSwitches(); });
    recompute();
}

// Only sets the field text; the name card's subtitle follows through the line edit's
// `textChanged`, when the field has one.
void AdminTemplateDetailPage::setName(const QString& name) { m_nameField->setText(name); }

void AdminTemplateDetailPage::setDescription(const QString& description) { m_descField->setText(description); }

// Takes the sheet's whole style without starting a recomputation. A recomputation still in
// progress will apply its centre icon on top of this style when it finishes.
void AdminTemplateDetailPage::setDesign(const QRStyleOptions& style)
{
    m_style = style;
    refreshPreview();
    refreshSwitches();
    Q_EMIT changed();
}

QCoro::Task<> AdminTemplateDetailPage::recompute()
{
    QPointer<AdminTemplateDetailPage> self(this);
    // Each recomputation takes a generation: only the newest sets the style and
    // the built-in value, together, however the answers interleave.
    const int generation = ++m_recomputeGeneration;
    // A snapshot of the icon state taken before the await, so later toggles do not change what
    // this run applies.
    const ReadyTemplateAdmin::IconOptions options{m_kind, m_useTypeIcon, m_useAppLogo, m_iconBg, m_iconBgColor};
    const std::optional<QString> builtin = ReadyTemplateAdmin::builtinFor(m_kind, m_useTypeIcon, m_useAppLogo);
    std::optional<QByteArray> image;
    // The icon is read only for a non-empty built-in name; otherwise `image` stays empty and
    // `withCentreIcon` gets no image.
    if (builtin && !builtin->isEmpty()) {
        // A copy with only the built-in icon replaced, so the read reflects the new choice while
        // `m_row` keeps what was loaded.
        ReadyTemplate probe = m_row;
        probe.builtinIcon = builtin;
        QCoro::Task<std::optional<QByteArray>> reading = iconSource(probe);
        image = co_await std::move(reading);
    }
    // A run that is outdated or whose page is gone applies nothing. For example, toggling twice
    // starts generations 1 and 2; if 1 finishes last, it sees 2 and returns, so the built-in value
    // and style come from 2.
    if (!self || generation != m_recomputeGeneration)
        co_return;
    // Marks this generation as applied; `save` waits until this equals `m_recomputeGeneration`.
    m_appliedGeneration = generation;
    m_builtin = builtin;
    // Applied to the current `m_style`, so a design chosen in the sheet during the await is kept
    // and only the centre icon changes.
    m_style =
        ReadyTemplateAdmin::withCentreIcon(m_style, image, ReadyTemplateAdmin::plateOn(options), options.iconBgColor);
    refreshPreview();
    Q_EMIT recomputed();
    Q_EMIT changed();
}

QCoro::Task<> AdminTemplateDetailPage::openDesignSheet()
{
    QPointer<AdminTemplateDetailPage> self(this);
    QCoro::Task<> showing =
        showShapeBottomSheet(this, ShapeType::body, m_style, false, [self](const QRStyleOptions& s) {
            if (self)
                self->setDesign(s);
        });
    co_await std::move(showing);
}

// A failed test shows the default result instead of an error. The loading dialog is hidden only if
// the page still exists.
QCoro::Task<> AdminTemplateDetailPage::runTest()
{
    QPointer<AdminTemplateDetailPage> self(this);
    AppDialogs::showLoading(this, text("testingTemplate"));
    TemplateDesignTestResult result;
    try {
        QCoro::Task<TemplateDesignTestResult> testing =
            QRGeneratorService::testTemplateDesign(std::nullopt, TemplateRandomizer::sampleText(), false, m_style);
        result = co_await std::move(testing);
    } catch (const std::exception&) {
        result = TemplateDesignTestResult{};
    }
    if (!self)
        co_return;
    AppDialogs::hideLoading(this);
    QCoro::Task<> showing = AdminTemplatesDialogs::showTestResult(this, result);
    co_await std::move(showing);
}

QCoro::Task<> AdminTemplateDetailPage::save(bool asCopy)
{
    QPointer<AdminTemplateDetailPage> self(this);
    // A second save while one is running is ignored; `m_saving` is cleared only after the backend
    // answers.
    if (m_saving)
        co_return;
    m_saving = true;
    m_bottomButtons->hide();
    m_bottomSpinner->show();
    // A switch changed just before: the centre icon it asked for is saved, not the one before it.
    while (m_appliedGeneration != m_recomputeGeneration) {
        QCoro::Task<> settling = nextEmission(this, &AdminTemplateDetailPage::recomputed);
        co_await std::move(settling);
        if (!self)
            co_return;
    }
    const QString name = m_nameField->text().trimmed();
    const QString description = m_descField->text().trimmed();
    // The name and description are trimmed, and the current time in microseconds goes into the
    // save.
    const ReadyTemplateAdmin::DetailSave body =
        ReadyTemplateAdmin::detailSave(m_row, m_style, name, description, m_lang, asCopy, tplDetailNowMicros());
    QCoro::Task<std::optional<ReadyTemplate>> saving =
        ReadyTemplatesService::adminSave(m_builtin, m_deviceCode, body.rowName, m_orgCode, body.published, token(),
                                         m_row.sortOrder, body.templateJson, body.id);
    const std::optional<ReadyTemplate> saved = co_await std::move(saving);
    if (!self)
        co_return;
    m_saving = false;
    m_bottomSpinner->hide();
    m_bottomButtons->show();
    // On failure the page stays open with its edits and buttons back, so the admin can try again.
    if (!saved) {
        CustomSnackBar::showError(this, text("adminAdsSaveFailed"));
        co_return;
    }
    // On success the page closes and returns the saved row to whoever opened it.
    if (Navigator* nav = Navigator::of(this))
        nav->removePage(this, QVariant::fromValue(*saved));
}
