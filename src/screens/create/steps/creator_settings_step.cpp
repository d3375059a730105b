/*
 * Builds the settings step of the create flow inside a scroll area, and throws the whole content
 * away and builds it again from m_values whenever its shape must change. rebuild calls the build
 * helpers in a fixed order, then refreshDerived, which pushes caps into the number fields and
 * fills the scan summary and batch progress without rebuilding. Each user edit writes back into
 * m_values and emits valuesChanged. Changes to visibility, the expiry date and whether a batch is
 * running go through rebuild. Pressing create emits createRequested, after an ad gate in
 * organisation mode. The dialogs are coroutines that guard against the step being deleted while
 * they wait.
 */
#include "screens/create/steps/creator_settings_step.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextCharFormat>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "core/app_localizations.h"
#include "core/material_icon.h"
#include "core/responsive_text.h"
#include "providers/smart_account_provider.h"
#include "screens/create/creator_fields.h"
#include "screens/create/steps/creator_step_parts.h"
#include "ui/control_style.h"
#include "ui/overlay_host.h"
#include "ui/screen_context.h"
#include "widgets/common/ad_gate.h"
#include "widgets/common/ad_hint_label.h"
#include "widgets/design/design_dialog_frame.h"
#include "widgets/reader/busy_spinner.h"

namespace {

using V = CreatorSettingsValues;

// Ties a visibility id to its icon and to the localization keys of its title, description,
// information tooltip and information dialog.
struct VisibilityLook {
    QString id;
    char32_t icon;
    const char* titleKey;
    const char* descKey;
    const char* infoTitleKey;
    const char* infoTextKey;
};

// The lookup table used by lookOf; each option id appears once.
const VisibilityLook kLooks[] = {
    {V::kPublicDirect, MaterialIcon::qrCode, "visPublicDirect", "visPublicDirectDesc", "selfTrackingInfoTitle",
     "selfTrackingInfoDesc"},
    {V::kPublicTracked, MaterialIcon::gpsFixed, "visPublicTracked", "visPublicTrackedDesc", "trackAllInfoTitle",
     "trackAllInfoDesc"},
    {V::kPrivateOrg, MaterialIcon::group, "visPrivateOrg", "visPrivateOrgDesc", "privateOrgInfoTitle",
     "privateOrgInfoDesc"},
};

// Linear search by id. It returns null for an unknown id, which tapVisibility and
// showPrivacyInfoDialog treat as "do nothing".
const VisibilityLook* lookOf(const QString& id)
{
    for (const VisibilityLook& l : kLooks)
        if (l.id == id)
            return &l;
    return nullptr;
}

// The two public options have fixed colours; any other id follows the theme primary.
QColor optionColor(const QString& id, const ColorScheme& s)
{
    if (id == V::kPublicDirect)
        return QColor(0x21, 0x96, 0xF3);
    if (id == V::kPublicTracked)
        return QColor(0x4C, 0xAF, 0x50);
    return s.primary;
}

// Linear interpolation of all four channels, alpha included. t = 0 gives a, t = 1 gives b, and a
// red of 0.2 towards 0.6 at t = 0.5 gives 0.4.
QColor blend(const QColor& a, const QColor& b, double t)
{
    return QColor::fromRgbF(
        float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
        float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

// The fixed size keeps the icon from stretching inside box layouts.
QLabel* iconLabel(QWidget* parent, char32_t icon, const QColor& color, int size)
{
    auto* l = new QLabel(parent);
    l->setPixmap(MaterialIcon::pixmap(icon, color, size));
    l->setFixedSize(size, size);
    return l;
}

// A rounded, tinted panel (the cards and boxes of the step).
class TintedBox : public QWidget {
public:
    TintedBox(const QColor& fill, const QColor& border, int radius, QWidget* parent)
        : QWidget(parent)
        , m_fill(fill)
        , m_border(border)
        , m_radius(radius)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The half-pixel inset keeps a 1 px stroke centred on pixel rows inside the widget, so the
        // border is not clipped at the edges.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
        p.fillPath(path, m_fill);
        // A transparent border colour skips the stroke, so callers pass Qt::transparent for
        // fill-only panels.
        if (m_border.alpha() > 0) {
            p.setPen(QPen(m_border, 1));
            p.drawPath(path);
        }
    }

private:
    QColor m_fill;
    QColor m_border;
    int m_radius;
};

// One visibility option: icon, title with an information button, description,
// and a lock (locked) or a check mark (chosen) at the end. The chosen look
// fades in over 200 ms.
class VisibilityRow : public QWidget {
public:
    // Everything is styled once at construction, so a change of chosen or locked state needs a new
    // row, which rebuild provides.
    VisibilityRow(QWidget* context, const VisibilityLook& look, bool chosen, bool locked, QWidget* parent)
        : QWidget(parent)
        , m_locked(locked)
        , m_t(chosen ? 1 : 0)
    {
        setObjectName(QStringLiteral("visibility_") + look.id);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(loc(look.titleKey));
        const ColorScheme& s = ScreenContext::theme(context).colorScheme;
        m_color = optionColor(look.id, s);
        m_s = s;
        // Locked rows draw text and icons at 35% strength so they read as unavailable while
        // staying tappable for the preview.
        const double fade = locked ? 0.35 : 1.0;
        const QColor accent = chosen ? m_color : atOpacity(s.onSurfaceVariant, fade);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(14, 12, 14, 12);
        row->setSpacing(12);
        row->addWidget(iconLabel(this, look.icon, chosen ? m_color : atOpacity(s.onSurface, fade * 0.8), 24), 0,
                       Qt::AlignTop);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(3);
        auto* titleRow = new QHBoxLayout();
        titleRow->setSpacing(4);
        auto* title = new QLabel(loc(look.titleKey), this);
        title->setObjectName(QStringLiteral("visibilityTitle"));
        ResponsiveText::bodyMedium(context, chosen ? m_color : atOpacity(s.onSurface, fade), 700).applyTo(title);
        titleRow->addWidget(title);
        info = new QToolButton(this);
        info->setObjectName(QStringLiteral("visibilityInfo"));
        info->setAutoRaise(true);
        info->setCursor(Qt::PointingHandCursor);
        info->setIcon(MaterialIcon::icon(MaterialIcon::infoOutline, accent, 16));
        info->setIconSize(QSize(16, 16));
        info->setToolTip(loc(look.infoTitleKey));
        titleRow->addWidget(info);
        titleRow->addStretch(1);
        texts->addLayout(titleRow);
        auto* desc = new QLabel(loc(look.descKey), this);
        desc->setObjectName(QStringLiteral("visibilityDescription"));
        desc->setWordWrap(true);
        ResponsiveText::bodySmall(context, atOpacity(s.onSurfaceVariant, fade)).applyTo(desc);
        texts->addWidget(desc);
        row->addLayout(texts, 1);
        if (locked)
            row->addWidget(iconLabel(this, MaterialIcon::lock, atOpacity(s.onSurfaceVariant, 0.4), 20), 0,
                           Qt::AlignVCenter);
        else if (chosen)
            row->addWidget(iconLabel(this, MaterialIcon::checkCircle, m_color, 22), 0, Qt::AlignVCenter);
        // Only the chosen row starts the fade, from 0 to 1. Because each rebuild makes new rows,
        // the chosen row fades in again after every rebuild. An unchosen row's animation is never
        // started and stays as a child until the row is deleted.
        auto* animation = new QVariantAnimation(this);
        animation->setDuration(200);
        animation->setStartValue(0.0);
        animation->setEndValue(1.0);
        connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            m_t = v.toDouble();
            update();
        });
        if (chosen) {
            m_t = 0;
            animation->start(QAbstractAnimation::DeleteWhenStopped);
        }
    }

    // Set by buildVisibility; when empty, a click does nothing.
    std::function<void()> onTap;
    // Public so buildVisibility can connect the information dialog to its click.
    QToolButton* info;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill;
        QColor border;
        double width = 1.0;
        // Locked rows keep a fixed dim look and ignore m_t. Other rows move fill, border colour
        // and width (1 to 1.5 px) together with the fade.
        if (m_locked) {
            fill = atOpacity(m_s.surfaceContainerHighest, 0.2);
            border = atOpacity(m_s.outline, 0.1);
        } else {
            fill = blend(atOpacity(m_s.surfaceContainerHighest, 0.3), atOpacity(m_color, 0.08), m_t);
            border = blend(atOpacity(m_s.outline, 0.15), atOpacity(m_color, 0.5), m_t);
            width = 1.0 + 0.5 * m_t;
        }
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2), 14, 14);
        p.fillPath(path, fill);
        // Keyboard focus replaces the border with a 2 px primary stroke, whatever the fade state.
        p.setPen(QPen(hasFocus() ? atOpacity(m_s.primary, 0.8) : border, hasFocus() ? 2 : width));
        p.drawPath(path);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // A left-button release inside the row activates it, so pressing and dragging off the row
        // cancels the tap.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap)
            onTap();
    }

private:
    bool m_locked;
    // Fade progress from 0 (unchosen look) to 1 (chosen look), read by paintEvent.
    double m_t;
    QColor m_color;
    // A copy of the scheme taken at construction; paintEvent uses this copy, so theme changes
    // reach the row only through a rebuild.
    ColorScheme m_s;
};

// A read-only sample row of the locked-option preview.
QWidget* disabledField(QWidget* context, const QString& label, const QString& value, QWidget* parent)
{
    const ColorScheme& s = ScreenContext::theme(context).colorScheme;
    auto* box = new TintedBox(atOpacity(s.surfaceContainerHighest, 0.5), atOpacity(s.outline, 0.3), 6, parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(10, 8, 10, 8);
    auto* l = new QLabel(label, box);
    ResponsiveText::responsive(context, 12, atOpacity(s.onSurface, 0.6)).applyTo(l);
    auto* v = new QLabel(value, box);
    ResponsiveText::responsive(context, 12, atOpacity(s.onSurface, 0.4), 500).applyTo(v);
    row->addWidget(l, 1);
    row->addWidget(v);
    return box;
}

QWidget* card(QWidget* context, QWidget* parent)
{
    const ColorScheme& s = ScreenContext::theme(context).colorScheme;
    return new TintedBox(atOpacity(s.surfaceContainerHighest, 0.3), atOpacity(s.outline, 0.15), 16, parent);
}

// The returned layout has no parent yet. The caller must add it to a card layout, and may append
// widgets first, as buildExpiry does with its clear button.
QHBoxLayout* cardHeader(QWidget* context, char32_t icon, const QString& title, QWidget* parent)
{
    const ColorScheme& s = ScreenContext::theme(context).colorScheme;
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    row->addWidget(iconLabel(parent, icon, s.primary, 20));
    auto* t = new QLabel(title, parent);
    ResponsiveText::bodyMedium(context, s.onSurface, 700).applyTo(t);
    row->addWidget(t, 1);
    return row;
}

// A number field of the scan settings card.
CreatorTextField* numberField(const QString& name, const QString& label, const QString& hint, char32_t icon,
                              bool required, QWidget* parent)
{
    // Builds a number-mode CreatorTextField named by object name, so it can be found by name like
    // the other controls of the step.
    auto* field = new CreatorTextField(
        {.label = label, .hint = hint, .icon = icon, .number = true, .isRequired = required}, parent);
    field->setObjectName(name);
    return field;
}

} // namespace

// ---- values --------------------------------------------------------------------

ExpiryDateLimits ExpiryDateLimits::at(const QDateTime& now, const std::optional<QDateTime>& chosen)
{
    // Limits are in local time. The earliest date is one day ahead (86400 s), and the latest is
    // 157680000 s (1825 days) ahead. With no chosen date, the picker opens 2592000 s (30 days)
    // ahead, so a pick made on day D opens on D+30 with D+1 as its first choice.
    const QDateTime base = now.toLocalTime();
    ExpiryDateLimits out;
    out.first = base.addSecs(86400).date();
    out.last = base.addSecs(157680000).date();
    out.initial = chosen ? chosen->toLocalTime().date() : base.addSecs(2592000).date();
    return out;
}

// ---- CreatorSettingsStep ---------------------------------------------------------

CreatorSettingsStep::CreatorSettingsStep(bool organisationMode, SmartAccountProvider* session, QWidget* parent)
    : QWidget(parent)
    , m_organisation(organisationMode)
    , m_session(session)
    , m_watcher(new ProviderWatcher(this, [this] { rebuild(); }))
{
    setObjectName(QStringLiteral("creatorSettingsStep"));
    // Personal mode starts on the direct public option, which is the only one isLocked never
    // locks.
    if (!organisationMode)
        m_values.visibility = V::kPublicDirect;
    // The scroll area must exist before rebuild, which reads and replaces its content.
    m_scroll = creatorStepScroll(this);
    rebuild();
}

QList<QString> CreatorSettingsStep::visibilityOptions(bool organisationMode)
{
    // Organisation mode hides the direct option and offers only the tracked and private ones.
    if (organisationMode)
        return {V::kPublicTracked, V::kPrivateOrg};
    return {V::kPublicDirect, V::kPublicTracked, V::kPrivateOrg};
}

bool CreatorSettingsStep::isLocked(const QString& visibility) const
{
    // Tracked and private options need organisation membership through inOrg; the direct option is
    // never locked.
    return (visibility == V::kPublicTracked || visibility == V::kPrivateOrg) && !inOrg();
}

void CreatorSettingsStep::setValues(const CreatorSettingsValues& values)
{
    // Replaces every value and rebuilds without emitting valuesChanged, so the caller is not
    // echoed its own data.
    m_values = values;
    rebuild();
}

void CreatorSettingsStep::setCreating(bool creating)
{
    // The flag is stored so that the next rebuild restores the busy state; here only the live
    // button changes.
    m_values.isCreating = creating;
    if (m_createButton)
        m_createButton->setBusy(creating);
}

void CreatorSettingsStep::setBatchProgress(bool running, int done)
{
    // Whether a batch is running decides which widgets exist (progress bar, enabled fields), so
    // only a flip rebuilds. For example, false to true rebuilds, while true with done going from 3
    // to 4 only refreshes the bar.
    const bool structural = running != m_values.isBatchRunning;
    m_values.isBatchRunning = running;
    m_values.batchDone = done;
    if (structural)
        rebuild();
    else
        refreshDerived();
}

CreateCheckInput CreatorSettingsStep::createCheckInput() const
{
    // Copies the values the checks read. The per-device text, label and expiry are not part of it.
    CreateCheckInput in;
    in.organisation = m_organisation;
    in.visibility = m_values.visibility;
    in.batchText = m_values.batchText;
    in.maxTotalScansText = m_values.maxTotalScansText;
    in.qrBalance = m_values.qrBalance;
    in.scanBalance = m_values.scanBalance;
    return in;
}

void CreatorSettingsStep::showCheckResult(const CreateCheckResult& result)
{
    // Errors are kept in m_values so a later rebuild shows them again, and they are also pushed
    // into the live fields when present. The batch field is null when it is not shown.
    m_values.batchError = result.batchError ? std::optional<QString>(result.batchError->text()) : std::nullopt;
    m_values.maxScansError = result.maxScansError ? std::optional<QString>(result.maxScansError->text()) : std::nullopt;
    if (m_batchField)
        m_batchField->setErrorText(m_values.batchError);
    if (m_totalField)
        m_totalField->setErrorText(m_values.maxScansError);
    Q_EMIT valuesChanged();
}

void CreatorSettingsStep::tapVisibility(const QString& id)
{
    // Unknown ids are ignored. A locked option opens the preview instead and leaves the current
    // choice unchanged.
    const VisibilityLook* look = lookOf(id);
    if (!look)
        return;
    if (isLocked(id)) {
        showLockedOptionPreview(loc(look->titleKey), loc(look->descKey));
        return;
    }
    // Both number errors are dropped when the visibility changes, and the rebuild shows the new
    // selection and field set.
    m_values.visibility = id;
    m_values.batchError.reset();
    m_values.maxScansError.reset();
    rebuild();
    Q_EMIT valuesChanged();
}

QWidget* CreatorSettingsStep::visibilityRow(const QString& id) const
{
    // Matches the object name that VisibilityRow builds from the option id.
    for (QWidget* row : m_visibilityRows)
        if (row->objectName() == QStringLiteral("visibility_") + id)
            return row;
    return nullptr;
}

// ---- building ----------------------------------------------------------------------

void CreatorSettingsStep::rebuild()
{
    // The old content may be running the handler that asked for this rebuild,
    // so it is taken out of the tree now and deleted later.
    const int scrolled = m_scroll->verticalScrollBar()->value();
    // The scroll offset is read first and restored after setWidget, so a rebuild does not jump
    // back to the top.
    if (QWidget* old = m_scroll->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    m_body = new QWidget();
    m_body->setAutoFillBackground(false);
    m_column = new QVBoxLayout(m_body);
    m_column->setContentsMargins(20, 12, 20, 24);
    m_column->setSpacing(0);
    m_visibilityRows.clear();
    // Every cached widget pointer is cleared because the new layout may not contain that widget.
    // refreshDerived and showCheckResult test these pointers before use.
    m_batchField = m_totalField = m_perDeviceField = nullptr;
    m_summary = nullptr;
    m_summaryBox = nullptr;
    m_progress = nullptr;
    m_progressText = nullptr;

    // The build order is the on-screen order: label, wallet, visibility, scan settings and expiry,
    // progress, ad hint, create button. The organisation-only parts are skipped in personal mode.
    buildLabel(m_column);
    if (m_organisation)
        buildWalletStrip(m_column);
    buildVisibility(m_column);
    if (m_organisation) {
        buildScanSettings(m_column);
        buildExpiry(m_column);
    }
    if (m_values.isBatchRunning)
        buildProgress(m_column);
    if (m_organisation) {
        auto* hint = new AdHintLabel(AdPlacement::createQr, false, m_body);
        m_column->addWidget(hint, 0, Qt::AlignHCenter);
    }
    m_column->addSpacing(16);
    m_createButton = new CreatorCreateButton(loc("createQR"), m_body);
    // The busy state is carried over from m_values because the button is new on each rebuild.
    m_createButton->setBusy(m_values.isCreating);
    connect(m_createButton, &QPushButton::clicked, this, [this] { pressCreate(); });
    m_column->addWidget(m_createButton);
    m_column->addStretch(1);
    m_scroll->setWidget(m_body);
    m_scroll->verticalScrollBar()->setValue(scrolled);
    // Caps, summary and progress text are filled only after all fields exist.
    refreshDerived();
}

void CreatorSettingsStep::buildLabel(QVBoxLayout* column)
{
    const ColorScheme& s = ScreenContext::theme(this).colorScheme;
    auto* holder = new QWidget(m_body);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    if (m_values.hasTemplate) {
        QImage preview;
        if (m_values.templatePreviewPath)
            preview.load(*m_values.templatePreviewPath);
        if (!preview.isNull()) {
            // Scaling by expanding makes the shorter side 72 px, and the copy keeps the top-left
            // 72 × 72. For example, a 144 × 96 image scales to 108 × 72 and loses its right 36
            // columns.
            auto* thumb = new FittedImageView(
                preview.scaled(72, 72, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation).copy(0, 0, 72, 72), 72,
                12, holder);
            thumb->setObjectName(QStringLiteral("templateThumbnail"));
            thumb->setFixedSize(72, 72);
            row->addWidget(thumb);
        } else {
            // Used when there is no preview path or the image fails to load.
            auto* box = new TintedBox(atOpacity(s.primary, 0.1), QColor(Qt::transparent), 12, holder);
            box->setObjectName(QStringLiteral("templatePlaceholder"));
            box->setFixedSize(72, 72);
            auto* inner = new QHBoxLayout(box);
            inner->addWidget(iconLabel(box, MaterialIcon::brush, s.primary, 28), 0, Qt::AlignCenter);
            row->addWidget(box);
        }
    }
    auto* fieldColumn = new QVBoxLayout();
    fieldColumn->setSpacing(4);
    m_labelField = new CreatorTextField(
        {.label = loc("smartCodeLabelHint"), .hint = loc("smartCodeLabelHint"), .icon = MaterialIcon::label}, holder);
    m_labelField->setObjectName(QStringLiteral("labelField"));
    // The text is set before the connection, so filling in the stored label does not emit
    // valuesChanged.
    m_labelField->setText(m_values.label);
    connect(m_labelField, &CreatorTextField::textChanged, this, [this](const QString& text) {
        m_values.label = text;
        Q_EMIT valuesChanged();
    });
    fieldColumn->addWidget(m_labelField);
    row->addLayout(fieldColumn, 1);
    column->addWidget(holder);
    column->addSpacing(16);
}

void CreatorSettingsStep::buildWalletStrip(QVBoxLayout* column)
{
    const ColorScheme& s = ScreenContext::theme(this).colorScheme;
    auto* strip = new TintedBox(atOpacity(s.primary, 0.06), atOpacity(s.primary, 0.15), 14, m_body);
    strip->setObjectName(QStringLiteral("walletStrip"));
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(12, 8, 6, 8);
    row->setSpacing(6);
    // While balances load, only a centred spinner is shown and there is no refresh button.
    if (m_values.loadingBalance) {
        row->addStretch(1);
        row->addWidget(new BusySpinner(s.primary, 18, strip));
        row->addStretch(1);
    } else {
        const auto balance = [&](const QString& name, const std::optional<qint64>& value, const QString& caption,
                                 char32_t icon) {
            row->addWidget(iconLabel(strip, icon, s.onSurfaceVariant, 18));
            // A missing balance shows a dash, and its caption uses a count of 0.
            auto* number = new QLabel(value ? QString::number(*value) : QStringLiteral("—"), strip);
            number->setObjectName(name);
            // A known balance of zero or less is coloured as an error.
            const QColor color = value && *value <= 0 ? s.error : s.primary;
            ResponsiveText::bodyMedium(this, color, 700).applyTo(number);
            row->addWidget(number);
            // The caption in the form of the count beside it ("1 scan remaining").
            auto* text = new QLabel(AppLocalizations::countText(caption, value.value_or(0)), strip);
            text->setObjectName(name + QStringLiteral("Caption"));
            ResponsiveText::bodySmall(this, s.onSurfaceVariant).applyTo(text);
            row->addWidget(text);
        };
        row->addWidget(iconLabel(strip, MaterialIcon::accountBalanceWallet, s.primary, 20));
        row->addSpacing(4);
        balance(QStringLiteral("qrBalance"), m_values.qrBalance, QStringLiteral("walletQrRemaining"),
                MaterialIcon::qrCode);
        row->addStretch(1);
        auto* divider = new QFrame(strip);
        divider->setFrameShape(QFrame::VLine);
        divider->setFixedWidth(1);
        divider->setStyleSheet(QStringLiteral("color: %1;").arg(ControlStyle::cssColor(atOpacity(s.outline, 0.3))));
        row->addWidget(divider);
        row->addStretch(1);
        balance(QStringLiteral("scanBalance"), m_values.scanBalance, QStringLiteral("walletScansRemaining"),
                MaterialIcon::qrCodeScanner);
        auto* refresh = new QToolButton(strip);
        refresh->setObjectName(QStringLiteral("walletRefresh"));
        refresh->setAutoRaise(true);
        refresh->setCursor(Qt::PointingHandCursor);
        refresh->setIcon(MaterialIcon::icon(MaterialIcon::refresh, s.primary, 18));
        refresh->setToolTip(loc("walletRefresh"));
        // The button only re-emits walletRefreshRequested; loading and the later rebuild are left
        // to whoever handles it.
        connect(refresh, &QToolButton::clicked, this, &CreatorSettingsStep::walletRefreshRequested);
        row->addWidget(refresh);
    }
    column->addWidget(strip);
    column->addSpacing(16);
}

void CreatorSettingsStep::buildVisibility(QVBoxLayout* column)
{
    for (const QString& id : visibilityOptions(m_organisation)) {
        const VisibilityLook* look = lookOf(id);
        auto* row = new VisibilityRow(this, *look, m_values.visibility == id, isLocked(id), m_body);
        // The id is captured by value because the loop variable does not outlive the loop.
        row->onTap = [this, id] { tapVisibility(id); };
        connect(row->info, &QToolButton::clicked, this, [this, id] { showPrivacyInfoDialog(id); });
        m_visibilityRows << row;
        column->addWidget(row);
        column->addSpacing(10);
    }
    column->addSpacing(6);
}

void CreatorSettingsStep::buildScanSettings(QVBoxLayout* column)
{
    const ColorScheme& s = ScreenContext::theme(this).colorScheme;
    QWidget* box = card(this, m_body);
    box->setObjectName(QStringLiteral("scanSettingsCard"));
    auto* inner = new QVBoxLayout(box);
    inner->setContentsMargins(16, 14, 16, 14);
    inner->setSpacing(8);
    inner->addLayout(cardHeader(this, MaterialIcon::tune, loc("smartCodeLimitsTitle"), box));
    // The batch field exists only when showsBatchField allows it, so m_batchField can stay null
    // after rebuild.
    if (m_values.showsBatchField()) {
        m_batchField = numberField(QStringLiteral("batchField"), loc("smartCodeBatchCount"), QStringLiteral("1"),
                                   MaterialIcon::layers, true, box);
        m_batchField->setText(m_values.batchText);
        m_batchField->setErrorText(m_values.batchError);
        // An edit clears a stale check error at once, then refreshDerived updates the caps and
        // summary that depend on the new number.
        connect(m_batchField, &CreatorTextField::textEdited, this, [this](const QString& text) {
            m_values.batchText = text;
            if (m_values.batchError) {
                m_values.batchError.reset();
                m_batchField->setErrorText(std::nullopt);
            }
            refreshDerived();
            Q_EMIT valuesChanged();
        });
        inner->addWidget(m_batchField);
    }
    m_totalField = numberField(QStringLiteral("totalScansField"), loc("maxTotalScans"), QStringLiteral("100"),
                               MaterialIcon::barChart, true, box);
    m_totalField->setText(m_values.maxTotalScansText);
    m_totalField->setErrorText(m_values.maxScansError);
    connect(m_totalField, &CreatorTextField::textEdited, this, [this](const QString& text) {
        m_values.maxTotalScansText = text;
        if (m_values.maxScansError) {
            m_values.maxScansError.reset();
            m_totalField->setErrorText(std::nullopt);
        }
        refreshDerived();
        Q_EMIT valuesChanged();
    });
    inner->addWidget(m_totalField);
    // Optional and without an error line; its cap follows the total scans value in refreshDerived.
    m_perDeviceField = numberField(QStringLiteral("perDeviceField"), loc("maxScansPerDevice"), QStringLiteral("∞"),
                                   MaterialIcon::phoneAndroid, false, box);
    m_perDeviceField->setText(m_values.maxScansPerDeviceText);
    connect(m_perDeviceField, &CreatorTextField::textEdited, this, [this](const QString& text) {
        m_values.maxScansPerDeviceText = text;
        Q_EMIT valuesChanged();
    });
    inner->addWidget(m_perDeviceField);
    // The numbers of a running batch are fixed.
    for (CreatorTextField* field : {m_batchField, m_totalField, m_perDeviceField})
        if (field)
            field->setEnabled(!m_values.isBatchRunning);

    // Hidden or shown by refreshDerived depending on whether a total scan limit can be read.
    m_summaryBox = new TintedBox(atOpacity(s.primary, 0.08), QColor(Qt::transparent), 10, box);
    m_summaryBox->setObjectName(QStringLiteral("totalScansSummary"));
    auto* summaryRow = new QHBoxLayout(m_summaryBox);
    summaryRow->setContentsMargins(12, 8, 12, 8);
    summaryRow->addStretch(1);
    summaryRow->addWidget(iconLabel(m_summaryBox, MaterialIcon::calculate, s.primary, 18));
    m_summary = new QLabel(m_summaryBox);
    m_summary->setObjectName(QStringLiteral("totalScansText"));
    ResponsiveText::bodyMedium(this, s.primary, 600).applyTo(m_summary);
    summaryRow->addWidget(m_summary);
    summaryRow->addStretch(1);
    inner->addWidget(m_summaryBox);
    column->addWidget(box);
    column->addSpacing(16);
}

void CreatorSettingsStep::buildExpiry(QVBoxLayout* column)
{
    const ColorScheme& s = ScreenContext::theme(this).colorScheme;
    QWidget* box = card(this, m_body);
    box->setObjectName(QStringLiteral("expiryCard"));
    auto* inner = new QVBoxLayout(box);
    inner->setContentsMargins(16, 14, 16, 14);
    inner->setSpacing(10);
    QHBoxLayout* header = cardHeader(this, MaterialIcon::calendarToday, loc("setExpiryDate"), box);
    // The clear button appears only when a date is set. Clearing rebuilds so the card goes back to
    // the no-date look.
    if (m_values.expiresAt) {
        auto* clear = new QPushButton(loc("clear"), box);
        clear->setObjectName(QStringLiteral("clearExpiry"));
        clear->setCursor(Qt::PointingHandCursor);
        clear->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none;"
                                            " padding: 4px 8px; font-weight: 600; }")
                                 .arg(ControlStyle::cssColor(s.error)));
        connect(clear, &QPushButton::clicked, this, [this] {
            m_values.expiresAt.reset();
            rebuild();
            Q_EMIT valuesChanged();
        });
        header->addWidget(clear);
    }
    inner->addLayout(header);

    auto* dateBox = new QPushButton(box);
    dateBox->setObjectName(QStringLiteral("expiryDateBox"));
    dateBox->setCursor(Qt::PointingHandCursor);
    const bool set = m_values.expiresAt.has_value();
    dateBox->setIcon(MaterialIcon::icon(MaterialIcon::event, set ? s.primary : s.onSurfaceVariant, 20));
    dateBox->setIconSize(QSize(20, 20));
    // The set date is shown in local time as year/month/day.
    dateBox->setText(set ? m_values.expiresAt->toLocalTime().toString(QStringLiteral("yyyy/MM/dd"))
                         : loc("noExpiryDate"));
    dateBox->setMinimumHeight(44);
    dateBox->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: 12px;"
                       " padding: 0 12px; text-align: left; font-size: 13px; }"
                       "QPushButton:hover { border-color: %4; }")
            .arg(ControlStyle::cssColor(set ? s.onSurface : s.onSurfaceVariant),
                 ControlStyle::cssColor(atOpacity(s.surfaceContainerHighest, 0.4)),
                 ControlStyle::cssColor(atOpacity(s.outline, 0.2)), ControlStyle::cssColor(atOpacity(s.primary, 0.6))));
    connect(dateBox, &QPushButton::clicked, this, [this] { pickExpiryDate(); });
    inner->addWidget(dateBox);

    auto* notifyRow = new QHBoxLayout();
    notifyRow->setSpacing(8);
    notifyRow->addWidget(iconLabel(box, MaterialIcon::notificationsActive, s.primary, 20), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    auto* title = new QLabel(loc("notifyOnScanLabel"), box);
    title->setWordWrap(true);
    ResponsiveText::bodyMedium(this, s.onSurface, 600).applyTo(title);
    auto* subtitle = new QLabel(loc("notifyOnScanDesc"), box);
    subtitle->setWordWrap(true);
    ResponsiveText::bodySmall(this, s.onSurfaceVariant).applyTo(subtitle);
    texts->addWidget(title);
    texts->addWidget(subtitle);
    notifyRow->addLayout(texts, 1);
    auto* toggle = new QCheckBox(box);
    toggle->setObjectName(QStringLiteral("notifyOnScan"));
    toggle->setAccessibleName(loc("notifyOnScanLabel"));
    toggle->setCursor(Qt::PointingHandCursor);
    // The check state is set before the connection, so building the card does not emit
    // valuesChanged.
    toggle->setChecked(m_values.notifyOnScan);
    connect(toggle, &QCheckBox::toggled, this, [this](bool on) {
        m_values.notifyOnScan = on;
        Q_EMIT valuesChanged();
    });
    notifyRow->addWidget(toggle, 0, Qt::AlignVCenter);
    inner->addLayout(notifyRow);
    column->addWidget(box);
    column->addSpacing(16);
}

void CreatorSettingsStep::buildProgress(QVBoxLayout* column)
{
    const ColorScheme& s = ScreenContext::theme(this).colorScheme;
    // Only the widgets are made here; range, value and text come from refreshDerived.
    m_progress = new QProgressBar(m_body);
    m_progress->setObjectName(QStringLiteral("batchProgress"));
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(6);
    m_progress->setStyleSheet(
        QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 3px; }"
                       "QProgressBar::chunk { background: %2; border-radius: 3px; }")
            .arg(ControlStyle::cssColor(atOpacity(s.primary, 0.15)), ControlStyle::cssColor(s.primary)));
    column->addWidget(m_progress);
    column->addSpacing(6);
    m_progressText = new QLabel(m_body);
    m_progressText->setObjectName(QStringLiteral("batchProgressText"));
    ResponsiveText::bodySmall(this, s.onSurfaceVariant).applyTo(m_progressText);
    column->addWidget(m_progressText, 0, Qt::AlignHCenter);
    column->addSpacing(10);
}

void CreatorSettingsStep::refreshDerived()
{
    // The batch field is capped by the QR balance, total scans by the per-code limit, and
    // per-device scans by the total. A missing value passes no cap.
    if (m_batchField)
        m_batchField->setMaxValue(m_values.qrBalance);
    if (m_totalField)
        m_totalField->setMaxValue(m_values.perCodeScanLimit());
    if (m_perDeviceField)
        m_perDeviceField->setMaxValue(m_values.maxTotalScans());
    if (m_summaryBox) {
        const std::optional<qint64> max = m_values.maxTotalScans();
        m_summaryBox->setVisible(max.has_value());
        if (max) {
            const int count = m_values.batchCount();
            // For example, a batch of 3 with 100 total scans reads "3 × 100 = 300  totalScans".
            // saturatingProduct is used for the product rather than plain multiplication.
            m_summary->setText(QStringLiteral("%1 × %2 = %3  %4")
                                   .arg(count)
                                   .arg(*max)
                                   .arg(CreateChecks::saturatingProduct(count, *max))
                                   .arg(loc("totalScans")));
        }
    }
    if (m_progress) {
        // A running batch counts towards the number it started with, whatever the field says.
        const int count = m_values.batchTotal > 0 ? m_values.batchTotal : m_values.batchCount();
        m_progress->setRange(0, count);
        // For example, a batchTotal of 5 with 2 done gives a bar at 2 of 5 and "2 / 5". The bar
        // value is clamped to the range, but the text shows the raw done count.
        m_progress->setValue(std::min(m_values.batchDone, count));
        m_progressText->setText(QStringLiteral("%1 / %2").arg(m_values.batchDone).arg(count));
    }
}

// ---- actions --------------------------------------------------------------------------

QCoro::Task<> CreatorSettingsStep::pressCreate()
{
    // Repeated presses while a creation is running are ignored.
    if (m_values.isCreating)
        co_return;
    if (m_organisation) {
        // The QPointer detects that the step was deleted during the ad wait; then nothing is
        // emitted. A false gate result also stops here.
        QPointer<CreatorSettingsStep> self(this);
        QCoro::Task<bool> gate = AdGate::watch(this, AdPlacement::createQr);
        const bool go = co_await std::move(gate);
        if (!self || !go)
            co_return;
    }
    Q_EMIT createRequested();
}

// The parameters are taken by value because the coroutine keeps them across its suspension, where
// references could dangle.
QCoro::Task<> CreatorSettingsStep::showLockedOptionPreview(QString title, QString description)
{
    const ColorScheme& s = ScreenContext::theme(this).colorScheme;
    auto* dialog = new DesignDialogFrame(this, 440);
    dialog->setObjectName(QStringLiteral("lockedOptionDialog"));
    dialog->setHeader(MaterialIcon::lock, s.onSurfaceVariant, title, false);
    auto* desc = new QLabel(description, dialog);
    desc->setWordWrap(true);
    ResponsiveText::bodyMedium(this, s.onSurfaceVariant).applyTo(desc);
    dialog->content()->addWidget(desc);
    dialog->content()->addSpacing(12);
    // The fixed sample values only illustrate the locked fields; they are not read from m_values.
    auto* samples = new TintedBox(atOpacity(s.primary, 0.05), QColor(Qt::transparent), 10, dialog);
    auto* sampleColumn = new QVBoxLayout(samples);
    sampleColumn->setContentsMargins(10, 10, 10, 10);
    sampleColumn->setSpacing(6);
    sampleColumn->addWidget(disabledField(this, loc("smartCodeBatchCount"), QStringLiteral("1"), samples));
    sampleColumn->addWidget(disabledField(this, loc("maxTotalScans"), QStringLiteral("100"), samples));
    sampleColumn->addWidget(disabledField(this, loc("maxScansPerDevice"), QStringLiteral("10"), samples));
    dialog->content()->addWidget(samples);
    dialog->content()->addSpacing(12);
    auto* note = new TintedBox(atOpacity(s.tertiary, 0.08), QColor(Qt::transparent), 10, dialog);
    auto* noteRow = new QHBoxLayout(note);
    noteRow->setContentsMargins(10, 8, 10, 8);
    noteRow->addWidget(iconLabel(note, MaterialIcon::infoOutline, s.tertiary, 18), 0, Qt::AlignTop);
    auto* noteText = new QLabel(loc("orgRequiredDesc"), note);
    noteText->setWordWrap(true);
    ResponsiveText::bodySmall(this, s.onSurfaceVariant).applyTo(noteText);
    noteRow->addWidget(noteText, 1);
    dialog->content()->addWidget(note);
    QPushButton* cancel = dialog->addTextButton(QStringLiteral("lockedCancel"), loc("cancel"), s.primary);
    QPushButton* join = dialog->addRaisedButton(QStringLiteral("lockedJoin"), loc("joinOrg"), s.primary, s.onPrimary);
    // Both buttons only close the dialog; the join button starts nothing here.
    connect(cancel, &QPushButton::clicked, dialog, [dialog] { dialog->finish(); });
    connect(join, &QPushButton::clicked, dialog, [dialog] { dialog->finish(); });
    QCoro::Task<QVariant> shown = showDesignDialog(this, dialog, true);
    co_await std::move(shown);
}

QCoro::Task<> CreatorSettingsStep::showPrivacyInfoDialog(QString id)
{
    const VisibilityLook* look = lookOf(id);
    // An unknown id opens no dialog.
    if (!look)
        co_return;
    const ColorScheme& s = ScreenContext::theme(this).colorScheme;
    const QColor color = optionColor(id, s);
    auto* dialog = new DesignDialogFrame(this, 420);
    dialog->setObjectName(QStringLiteral("privacyInfoDialog"));
    dialog->setHeader(MaterialIcon::infoOutline, color, loc(look->infoTitleKey), false);
    // The title gets a larger style in the option colour when the dialog's header has a label with
    // that name.
    if (auto* title = dialog->headerWidget()->findChild<QLabel*>(QStringLiteral("dialogTitle")))
        ResponsiveText::headlineSmall(this, color, 700).applyTo(title);
    auto* text = new QLabel(loc(look->infoTextKey), dialog);
    text->setObjectName(QStringLiteral("privacyInfoText"));
    text->setWordWrap(true);
    ResponsiveText::bodyMedium(this, s.onSurfaceVariant).applyTo(text);
    dialog->content()->addWidget(text);
    QPushButton* close = dialog->addTextButton(QStringLiteral("privacyInfoClose"), loc("privacyInfoClose"), color);
    connect(close, &QPushButton::clicked, dialog, [dialog] { dialog->finish(); });
    QCoro::Task<QVariant> shown = showDesignDialog(this, dialog, true);
    co_await std::move(shown);
}

QCoro::Task<> CreatorSettingsStep::pickExpiryDate()
{
    // The limits use the stored date, when there is one, as the opening date of the picker.
    const ExpiryDateLimits limits = ExpiryDateLimits::at(QDateTime::currentDateTime(), m_values.expiresAt);
    QPointer<CreatorSettingsStep> self(this);
    QCoro::Task<std::optional<QDate>> picking =
        pickDateInDialog(this, QStringLiteral("expiryDatePicker"), QStringLiteral("expiryCalendar"), limits.first,
                         limits.last, limits.initial);
    const std::optional<QDate> date = co_await std::move(picking);
    // The QPointer covers deletion of the step during the picker. A cancelled picker returns no
    // date and changes nothing.
    if (!self || !date)
        co_return;
    // The picked day is stored as its local midnight, then the card is rebuilt to show it.
    m_values.expiresAt = date->startOfDay();
    rebuild();
    Q_EMIT valuesChanged();
}
