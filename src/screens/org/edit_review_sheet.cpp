/*
 * Implements a sheet for editing an organisation code. It has a settings section (label, total and
 * per-device limits, expiry) and a content section with a grid of content types, and at most one
 * section is open at a time. The constructor builds the widgets once and starts loading the wallet
 * scan balance. Every state change then goes through refresh, which relabels and restyles
 * everything from the member flags. Picking a type pushes the content input screen while the sheet
 * is covered, and the type and data it returns are kept. Confirm checks the total against the scan
 * count and the balance, then closes the overlay with the changes buildResult collects.
 */
#include "screens/org/edit_review_sheet.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/app_localizations.h"
#include "core/material_icon.h"
#include "core/responsive_text.h"
#include "core/theme/color_scheme.h"
#include "screens/org/org_code_data_map.h"
#include "screens/org/org_list_card.h"
#include "screens/org/org_style.h"
#include "services/backend/smart_account_service.h"
#include "ui/app_context.h"
#include "ui/control_style.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"
#include "ui/page_routes.h"
#include "ui/qr_type_table.h"
#include "ui/screen_context.h"
#include "widgets/common/smart_text_field.h"
#include "widgets/design/design_dialog_frame.h"
#include "widgets/reader/busy_spinner.h"

namespace {

// The last day the expiry picker offers is today plus this span; a code without an expiry opens
// the picker at now plus kEditDefaultExpirySecs.
constexpr qint64 kEditLastDaySecs = 157680000; // 1825 days
constexpr qint64 kEditDefaultExpirySecs = 2592000; // 30 days
constexpr int kEditGridColumns = 3;
// The type grid scrolls once it would be taller than this.
constexpr int kEditGridMaxHeight = 240;

QString editCss(const QColor& c) { return ControlStyle::cssColor(c); }

// The trimmed text as a whole number; none when empty or not a number.
std::optional<qint64> editNumber(const QString& text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

QString editInsufficient(qint64 needed, qint64 available)
{
    // {needed} and {available} are placeholders in the localised text, replaced by the two
    // numbers.
    return loc("insufficientScanBalance")
        .replace(QStringLiteral("{needed}"), QString::number(needed))
        .replace(QStringLiteral("{available}"), QString::number(available));
}

QVariantMap editInitialData(const std::optional<ordered_json>& data)
{
    // Missing or non-object content gives an empty map; otherwise the JSON is dumped to text and
    // reparsed by Qt into a variant map for the input screen's arguments.
    if (!data || !data->is_object())
        return {};
    return QJsonDocument::fromJson(json::dump(*data)).toVariant().toMap();
}

} // namespace

// The picker runs from today to today plus kEditLastDaySecs. It opens on the code's expiry (as a
// local date) or on a default day 30 days out, clamped into that range, so an expiry already past
// opens on today.
EditDateLimits EditDateLimits::at(const QDateTime& now, const std::optional<QDateTime>& expiry)
{
    EditDateLimits limits;
    limits.first = now.date();
    limits.last = now.addSecs(kEditLastDaySecs).date();
    const QDate wanted = expiry ? expiry->toLocalTime().date() : now.addSecs(kEditDefaultExpirySecs).date();
    limits.initial = std::clamp(wanted, limits.first, limits.last);
    return limits;
}

// Returns the error to show under the total field, or none. An empty or non-numeric total passes,
// because buildResult then leaves the limit alone. A total below the scans already made always
// fails. With a known balance, raising a limit needs the difference: 100 to 150 with a balance of
// 30 fails with needed 50, available 30. A first limit needs its whole value, and a total of 0
// passes.
std::optional<QString> EditReviewSheet::validateTotal(const QString& totalText, qint64 scanCount,
                                                      std::optional<qint64> oldTotal, std::optional<qint64> balance)
{
    const std::optional<qint64> wanted = editNumber(totalText);
    if (!wanted)
        return std::nullopt;
    if (*wanted < scanCount)
        return loc("maxScansBelowCurrent").replace(QStringLiteral("{scanned}"), QString::number(scanCount));
    // Without a known balance a raise goes to the backend, which checks it itself.
    if (!balance)
        return std::nullopt;
    if (oldTotal && *wanted > *oldTotal) {
        const qint64 needed = *wanted - *oldTotal;
        if (*balance < needed)
            return editInsufficient(needed, *balance);
    }
    if (!oldTotal && *wanted >= 1 && *balance < *wanted)
        return editInsufficient(*wanted, *balance);
    return std::nullopt;
}

// Turns the field texts into the edit to send, setting each member only when it changes something.
// A blank label clears an existing label and does nothing when there was none. A limit is sent
// only if its text parses and differs from the current value, so emptying a limit field keeps the
// old limit. No expiry where one existed becomes clearExpiry, and content is sent only when both
// type and data are present.
PendingEditResult EditReviewSheet::buildResult(const OrgCodeModel& code, const QString& labelText,
                                               const QString& totalText, const QString& perDeviceText,
                                               const std::optional<QDateTime>& expiry,
                                               const std::optional<QString>& newType,
                                               const std::optional<ordered_json>& newData)
{
    PendingEditResult r;
    const QString label = labelText.trimmed();
    if (!label.isEmpty())
        r.label = label;
    r.clearLabel = label.isEmpty() && code.label && !code.label->isEmpty();
    const auto changedLimit = [](const QString& text, const std::optional<qint64>& old) -> std::optional<qint64> {
        const std::optional<qint64> value = editNumber(text);
        if (!value || value == old)
            return std::nullopt;
        return value;
    };
    r.maxTotalScans = changedLimit(totalText, code.maxTotalScans);
    r.maxScansPerDevice = changedLimit(perDeviceText, code.maxScansPerDevice);
    r.expiry = expiry;
    r.clearExpiry = !expiry && code.expiresAt.has_value();
    if (newType && newData) {
        r.dataType = newType;
        r.data = newData;
    }
    return r;
}

EditReviewSheet::EditReviewSheet(OrgCodeModel code, QString orgCode, QString deviceCode,
                                 std::optional<QString> sessionToken, QWidget* window)
    : QWidget(nullptr)
    , m_code(std::move(code))
    , m_orgCode(std::move(orgCode))
    , m_deviceCode(std::move(deviceCode))
    , m_sessionToken(std::move(sessionToken))
    , m_window(window)
    , m_expiry(m_code.expiresAt)
{
    // Built without a parent; theme and size are read from m_window rather than from a parent.
    setObjectName(QStringLiteral("editReviewSheet"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 10, 0, 0);
    outer->setSpacing(0);
    auto* handle = new QWidget(this);
    handle->setObjectName(QStringLiteral("dragHandle"));
    handle->setAttribute(Qt::WA_StyledBackground);
    handle->setFixedSize(40, 4);
    outer->addWidget(handle, 0, Qt::AlignHCenter);

    // The outer scroll lets a tall open section scroll, since sizeHint caps the sheet at 85% of
    // the window height.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("editScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* page = new QWidget();
    m_page = page;
    page->setObjectName(QStringLiteral("editPage"));
    page->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(20, 14, 20, 20);
    column->setSpacing(12);

    auto* titleRow = new QHBoxLayout();
    m_title = new QLabel(page);
    m_title->setObjectName(QStringLiteral("editTitle"));
    m_cost = new QLabel(AppLocalizations::isolateLeftToRight(QStringLiteral("💰 1 QR")), page);
    m_cost->setObjectName(QStringLiteral("editCost"));
    titleRow->addWidget(m_title);
    titleRow->addWidget(m_cost, 0, Qt::AlignVCenter);
    titleRow->addStretch(1);
    column->addLayout(titleRow);

    // Headers are push buttons holding an icon, a title and a chevron. The children ignore the
    // mouse, so a click anywhere lands on the button, and styleHeader later finds them by these
    // object names.
    const auto makeHeader = [page](const QString& name) {
        auto* header = new QPushButton(page);
        header->setObjectName(name);
        header->setCursor(Qt::PointingHandCursor);
        header->setMinimumHeight(46);
        auto* line = new QHBoxLayout(header);
        line->setContentsMargins(14, 0, 14, 0);
        line->setSpacing(10);
        auto* icon = new QLabel(header);
        icon->setObjectName(QStringLiteral("headerIcon"));
        auto* title = new QLabel(header);
        title->setObjectName(QStringLiteral("headerTitle"));
        auto* chevron = new QLabel(header);
        chevron->setObjectName(QStringLiteral("headerChevron"));
        line->addWidget(icon);
        line->addWidget(title, 1);
        line->addWidget(chevron);
        for (QWidget* child : header->findChildren<QWidget*>())
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
        return header;
    };

    // Settings: label, total limit with the balance line, per-device limit, expiry.
    m_settingsHeader = makeHeader(QStringLiteral("settingsHeader"));
    connect(m_settingsHeader, &QPushButton::clicked, this, [this] { toggleSettings(); });
    column->addWidget(m_settingsHeader);
    m_settings = new QWidget(page);
    m_settings->setObjectName(QStringLiteral("settingsSection"));
    auto* settings = new QVBoxLayout(m_settings);
    settings->setContentsMargins(0, 0, 0, 0);
    settings->setSpacing(8);
    SmartTextField::Options labelOptions;
    labelOptions.label = loc("orgEditLabel");
    labelOptions.icon = MaterialIcon::label;
    m_label = new SmartTextField(labelOptions, m_settings);
    m_label->setObjectName(QStringLiteral("labelField"));
    m_label->setText(m_code.label.value_or(QString()));
    SmartTextField::Options totalOptions;
    totalOptions.label = loc("maxTotalScans");
    totalOptions.icon = MaterialIcon::barChart;
    totalOptions.keyboardType = Qt::ImhDigitsOnly;
    totalOptions.showActions = false;
    m_total = new SmartTextField(totalOptions, m_settings);
    m_total->setObjectName(QStringLiteral("totalField"));
    if (m_code.maxTotalScans)
        m_total->setText(QString::number(*m_code.maxTotalScans));
    // Editing the total clears a shown validation error, so an error lasts only until the next
    // keystroke.
    connect(m_total, &SmartTextField::textChanged, this, [this] {
        if (m_total->errorText())
            m_total->setErrorText(std::nullopt);
    });
    auto* balanceRow = new QHBoxLayout();
    balanceRow->setSpacing(6);
    m_balanceIcon = new QLabel(m_settings);
    // The spinner shows until fetchWalletBalance returns; its colour starts empty and refresh sets
    // it from the theme.
    m_balanceBusy = new BusySpinner(QColor(), 12, m_settings);
    m_balanceText = new QLabel(m_settings);
    m_balanceText->setObjectName(QStringLiteral("balanceLine"));
    balanceRow->addWidget(m_balanceIcon);
    balanceRow->addWidget(m_balanceBusy);
    balanceRow->addWidget(m_balanceText, 1);
    m_note = new QLabel(m_settings);
    m_note->setObjectName(QStringLiteral("scanNote"));
    m_note->setWordWrap(true);
    SmartTextField::Options perDeviceOptions;
    perDeviceOptions.label = loc("maxScansPerDevice");
    perDeviceOptions.icon = MaterialIcon::devicesOther;
    perDeviceOptions.keyboardType = Qt::ImhDigitsOnly;
    perDeviceOptions.showActions = false;
    m_perDevice = new SmartTextField(perDeviceOptions, m_settings);
    m_perDevice->setObjectName(QStringLiteral("perDeviceField"));
    if (m_code.maxScansPerDevice)
        m_perDevice->setText(QString::number(*m_code.maxScansPerDevice));
    m_expiryBox = new QPushButton(m_settings);
    m_expiryBox->setObjectName(QStringLiteral("expiryBox"));
    m_expiryBox->setCursor(Qt::PointingHandCursor);
    m_expiryBox->setMinimumHeight(48);
    {
        auto* line = new QHBoxLayout(m_expiryBox);
        line->setContentsMargins(12, 0, 6, 0);
        line->setSpacing(10);
        m_expiryIcon = new QLabel(m_expiryBox);
        m_expiryText = new QLabel(m_expiryBox);
        m_expiryText->setObjectName(QStringLiteral("expiryText"));
        // Icon and text let clicks through to the box, which opens the picker; the clear button
        // keeps its own clicks.
        m_expiryIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_expiryText->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_expiryClear = new QToolButton(m_expiryBox);
        m_expiryClear->setObjectName(QStringLiteral("expiryClear"));
        m_expiryClear->setAutoRaise(true);
        m_expiryClear->setCursor(Qt::PointingHandCursor);
        line->addWidget(m_expiryIcon);
        line->addWidget(m_expiryText, 1);
        line->addWidget(m_expiryClear);
    }
    connect(m_expiryBox, &QPushButton::clicked, this, [this] { pickExpiryDate(); });
    connect(m_expiryClear, &QToolButton::clicked, this, [this] { clearExpiry(); });
    settings->addWidget(m_label);
    settings->addWidget(m_total);
    settings->addLayout(balanceRow);
    settings->addWidget(m_note);
    settings->addWidget(m_perDevice);
    settings->addWidget(m_expiryBox);
    column->addWidget(m_settings);

    // Content: every content type, three to a row, in a box that scrolls.
    m_contentHeader = makeHeader(QStringLiteral("contentHeader"));
    connect(m_contentHeader, &QPushButton::clicked, this, [this] { toggleContent(); });
    column->addWidget(m_contentHeader);
    m_content = new QWidget(page);
    m_content->setObjectName(QStringLiteral("contentSection"));
    auto* contentColumn = new QVBoxLayout(m_content);
    contentColumn->setContentsMargins(0, 0, 0, 0);
    m_gridScroll = new QScrollArea(m_content);
    m_gridScroll->setObjectName(QStringLiteral("typeGridScroll"));
    m_gridScroll->setFrameShape(QFrame::NoFrame);
    m_gridScroll->setWidgetResizable(true);
    m_gridScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_gridScroll->setMaximumHeight(kEditGridMaxHeight);
    m_gridScroll->viewport()->setAutoFillBackground(false);
    auto* grid = new QWidget();
    grid->setObjectName(QStringLiteral("typeGrid"));
    grid->setAutoFillBackground(false);
    auto* gridLayout = new QGridLayout(grid);
    gridLayout->setContentsMargins(0, 0, 4, 0);
    gridLayout->setSpacing(8);
    // Cells go row by row, three to a row: the type at index 4 lands in row 1, column 1.
    const QStringList& keys = qrTypeOrder();
    for (int i = 0; i < keys.size(); ++i) {
        const QString key = keys.at(i);
        auto* cell = new QPushButton(grid);
        cell->setObjectName(QStringLiteral("typeCell_") + key);
        // typeKey is how typeCell and styleCells map a cell back to its type.
        cell->setProperty("typeKey", key);
        cell->setCursor(Qt::PointingHandCursor);
        cell->setMinimumHeight(76);
        auto* cellColumn = new QVBoxLayout(cell);
        cellColumn->setContentsMargins(4, 8, 4, 6);
        cellColumn->setSpacing(3);
        auto* icon = new QLabel(cell);
        icon->setObjectName(QStringLiteral("cellIcon"));
        icon->setAlignment(Qt::AlignCenter);
        auto* title = new QLabel(cell);
        title->setObjectName(QStringLiteral("cellTitle"));
        title->setAlignment(Qt::AlignCenter);
        title->setWordWrap(true);
        auto* mark = new QLabel(cell);
        mark->setObjectName(QStringLiteral("cellMark"));
        mark->setAlignment(Qt::AlignCenter);
        cellColumn->addWidget(icon);
        cellColumn->addWidget(title, 1);
        cellColumn->addWidget(mark, 0, Qt::AlignHCenter);
        for (QWidget* child : cell->findChildren<QWidget*>())
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Choosing a type closes the content section and refreshes before opening the input
        // screen, so the sheet is collapsed when it reappears.
        connect(cell, &QPushButton::clicked, this, [this, key] {
            m_contentOpen = false;
            refresh();
            openScreen(key);
        });
        gridLayout->addWidget(cell, i / kEditGridColumns, i % kEditGridColumns);
        m_cells << cell;
    }
    m_gridScroll->setWidget(grid);
    contentColumn->addWidget(m_gridScroll);
    column->addWidget(m_content);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(12);
    m_cancel = new QPushButton(page);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_confirm = new QPushButton(page);
    m_confirm->setObjectName(QStringLiteral("confirmButton"));
    for (QPushButton* b : {m_cancel, m_confirm}) {
        b->setCursor(Qt::PointingHandCursor);
        b->setMinimumHeight(44);
        buttons->addWidget(b, 1);
    }
    connect(m_cancel, &QPushButton::clicked, this, [this] { cancel(); });
    connect(m_confirm, &QPushButton::clicked, this, [this] { confirm(); });
    column->addLayout(buttons);
    column->addStretch(1);
    scroll->setWidget(page);
    outer->addWidget(scroll, 1);

    new ProviderWatcher(this, [this] { refresh(); });
    refresh();
    // Not awaited: the balance line stays busy until the task returns and calls refresh.
    fetchWalletBalance();
}

EditReviewSheet::~EditReviewSheet() = default;

bool EditReviewSheet::isShownSheet() const
{
    // True only while the window's overlay host still shows this sheet; the awaiting methods check
    // it after resuming, so a closed sheet ignores late results.
    const OverlayHost* host = OverlayHost::of(this);
    return host && host->isShown(this);
}

std::optional<QString> EditReviewSheet::errorText() const { return m_total->errorText(); }

QPushButton* EditReviewSheet::typeCell(const QString& key) const
{
    // Linear search over the type cells; nullptr when no cell has that key.
    for (QPushButton* cell : m_cells)
        if (cell->property("typeKey").toString() == key)
            return cell;
    return nullptr;
}

// ---- What the sheet does ------------------------------------------------------------

QCoro::Task<> EditReviewSheet::fetchWalletBalance()
{
    // The guard lets the task stop if the sheet was deleted while the request ran.
    QPointer<EditReviewSheet> self(this);
    QCoro::Task<std::optional<WalletModel>> asking =
        SmartAccountService::getWalletBalance(m_deviceCode, m_orgCode, m_sessionToken);
    const std::optional<WalletModel> wallet = co_await std::move(asking);
    if (!self)
        co_return;
    m_balanceLoaded = true;
    // A failed fetch still counts as loaded: the spinner goes away, the line shows a dash, and
    // validateTotal then skips the balance checks.
    m_balance = wallet ? std::optional<qint64>(wallet->scanBalance) : std::nullopt;
    refresh();
}

void EditReviewSheet::toggleSettings()
{
    m_settingsOpen = !m_settingsOpen;
    // Opening one section closes the other, while closing leaves both closed; the fade-in runs
    // only after refresh has made the section visible.
    if (m_settingsOpen)
        m_contentOpen = false;
    refresh();
    if (m_settingsOpen)
        OrgStyle::fadeIn(m_settings, 220);
}

void EditReviewSheet::toggleContent()
{
    // Same rule as toggleSettings, with the two sections swapped.
    m_contentOpen = !m_contentOpen;
    if (m_contentOpen)
        m_settingsOpen = false;
    refresh();
    if (m_contentOpen)
        OrgStyle::fadeIn(m_content, 220);
}

QCoro::Task<> EditReviewSheet::openScreen(QString typeId)
{
    // The sheet lives in an overlay, outside the page stack: the window's navigator shows the page.
    AppContext* context = AppContext::of(this);
    Navigator* nav = context ? context->navigator() : nullptr;
    OverlayHost* host = OverlayHost::of(this);
    if (!nav || !host)
        co_return;
    QVariantMap arguments{
        {QStringLiteral("typeId"), typeId}, {QStringLiteral("smartMode"), true}, {QStringLiteral("creatorFlow"), true}};
    // The input screen starts from the code's own content when it is the code's type.
    if (typeId.compare(m_code.dataType, Qt::CaseInsensitive) == 0)
        arguments.insert(QStringLiteral("initialData"), editInitialData(m_code.data));
    // With no page for the route, nothing opens and the sheet stays as it is.
    QWidget* page = PageRoutes::create(PageRoutes::contentInput, arguments);
    if (!page)
        co_return;
    QPointer<EditReviewSheet> self(this);
    QPointer<OverlayHost> hostGuard(host);
    // The sheets stay open beneath the input screen, hidden until it closes.
    const QList<QWidget*> covered = host->cover();
    QCoro::Task<QVariant> pushed = nav->push(page);
    const QVariant answer = co_await std::move(pushed);
    // Uncovered even if the sheet itself is gone, as long as the host survives, so the other
    // covered sheets come back.
    if (hostGuard)
        hostGuard->uncover(covered);
    if (!self || !isShownSheet())
        co_return;
    const QVariantMap result = answer.toMap();
    const QString payload = result.value(QStringLiteral("payload")).toString();
    const QString chosen = result.value(QStringLiteral("typeId")).toString();
    // An answer without a payload, or with no type, counts as a cancelled input screen and changes
    // nothing.
    if (!result.contains(QStringLiteral("payload")) || chosen.isEmpty())
        co_return;
    m_newType = chosen;
    // The type comes from the screen's answer rather than the clicked cell, and the payload text
    // is parsed as that type's data.
    m_newData = parseQrDataGlobal(chosen, payload);
    m_contentChanged = true;
    refresh();
}

QCoro::Task<> EditReviewSheet::pickExpiryDate()
{
    // The limits are worked out from the clock each time, so the first selectable day is always
    // today.
    const EditDateLimits limits = EditDateLimits::at(QDateTime::currentDateTime(), m_expiry);
    QPointer<EditReviewSheet> self(this);
    QCoro::Task<std::optional<QDate>> picking =
        pickDateInDialog(this, QStringLiteral("editExpiryPicker"), QStringLiteral("editExpiryCalendar"), limits.first,
                         limits.last, limits.initial);
    const std::optional<QDate> date = co_await std::move(picking);
    if (!self || !date || !isShownSheet())
        co_return;
    // Stored as the picked day's local midnight.
    m_expiry = date->startOfDay();
    refresh();
}

void EditReviewSheet::clearExpiry()
{
    m_expiry.reset();
    refresh();
}

// Shows or clears the total's error; the balance used is whatever fetchWalletBalance has stored,
// which is none until it returns.
bool EditReviewSheet::validate()
{
    const std::optional<QString> error =
        validateTotal(m_total->text(), m_code.scanCount, m_code.maxTotalScans, m_balance);
    m_total->setErrorText(error);
    return !error;
}

PendingEditResult EditReviewSheet::result() const
{
    return buildResult(m_code, m_label->text(), m_total->text(), m_perDevice->text(), m_expiry, m_newType, m_newData);
}

void EditReviewSheet::confirm()
{
    // On success, the overlay closes with the PendingEditResult as its value; cancel closes with
    // no value.
    if (validate()) {
        if (OverlayHost* host = OverlayHost::of(this))
            host->close(this, QVariant::fromValue(result()));
        return;
    }
    // On failure, the settings section opens and content closes, so the error under the total
    // field is visible.
    if (!m_settingsOpen) {
        m_settingsOpen = true;
        m_contentOpen = false;
        refresh();
    }
}

void EditReviewSheet::cancel()
{
    if (OverlayHost* host = OverlayHost::of(this))
        host->close(this);
}

// ---- Drawing ------------------------------------------------------------------------

void EditReviewSheet::styleHeader(QPushButton* header, char32_t icon, const QString& title, bool expanded,
                                  const QColor& accent)
{
    // Colours come from m_window's theme. An expanded header takes the accent for icon, title,
    // chevron and a tinted border. A collapsed one uses neutral colours and shows the accent only
    // on hover or focus.
    const ColorScheme& cs = ScreenContext::theme(m_window).colorScheme;
    const QColor iconColor = expanded ? accent : cs.onSurfaceVariant;
    const QColor textColor = expanded ? accent : cs.onSurface;
    header->findChild<QLabel*>(QStringLiteral("headerIcon"))->setPixmap(MaterialIcon::pixmap(icon, iconColor, 20));
    auto* label = header->findChild<QLabel*>(QStringLiteral("headerTitle"));
    label->setText(title);
    label->setStyleSheet(QStringLiteral("color: %1; font-size: 14px; font-weight: 600; background: transparent;")
                             .arg(editCss(textColor)));
    header->findChild<QLabel*>(QStringLiteral("headerChevron"))
        ->setPixmap(MaterialIcon::pixmap(expanded ? MaterialIcon::expandLess : MaterialIcon::expandMore,
                                         expanded ? accent : cs.onSurfaceVariant, 20));
    header->setAccessibleName(title);
    header->setStyleSheet(
        expanded ? QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 12px; }")
                       .arg(editCss(atOpacity(accent, 0.08)), editCss(atOpacity(accent, 0.35)))
                 : QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 12px; }"
                                  "QPushButton:hover, QPushButton:focus { border-color: %3; }")
                       .arg(editCss(cs.surfaceVariant), editCss(atOpacity(cs.outline, 0.25)),
                            editCss(atOpacity(accent, 0.5))));
}

void EditReviewSheet::styleCells()
{
    const ThemeData& theme = ScreenContext::theme(m_window);
    const ColorScheme& cs = theme.colorScheme;
    for (QPushButton* cell : std::as_const(m_cells)) {
        const QString typeId = cell->property("typeKey").toString();
        // A cell is new when content changed and it matches the new type, and current when nothing
        // changed and it matches the code's own type, both case-insensitive. Once content changes,
        // the current marker leaves the old type.
        const bool isNew = m_contentChanged && m_newType && m_newType->compare(typeId, Qt::CaseInsensitive) == 0;
        const bool isCurrent = !m_contentChanged && m_code.dataType.compare(typeId, Qt::CaseInsensitive) == 0;
        const QColor typeColor = qrTypeColor(typeId, theme.isDark());
        const QColor accent = isNew ? OrgListCard::kGreen : isCurrent ? typeColor : cs.onSurfaceVariant;
        cell->findChild<QLabel*>(QStringLiteral("cellIcon"))
            ->setPixmap(MaterialIcon::pixmap(qrTypeIcon(typeId), isNew || isCurrent ? accent : typeColor, 24));
        auto* title = cell->findChild<QLabel*>(QStringLiteral("cellTitle"));
        title->setText(loc(qrTypeKey(typeId)));
        title->setStyleSheet(QStringLiteral("color: %1; font-size: 11px; background: transparent;%2")
                                 .arg(editCss(isNew || isCurrent ? accent : cs.onSurface),
                                      isNew || isCurrent ? QStringLiteral(" font-weight: 700;") : QString()));
        auto* mark = cell->findChild<QLabel*>(QStringLiteral("cellMark"));
        // The mark under the title is a check for the new type, a 22×3 bar for the current type
        // and an empty 3 px strip for the rest.
        if (isNew) {
            mark->setPixmap(MaterialIcon::pixmap(MaterialIcon::checkCircle, accent, 14));
            mark->setStyleSheet(QString());
            mark->setFixedHeight(14);
        } else if (isCurrent) {
            mark->setPixmap(QPixmap());
            mark->setFixedSize(22, 3);
            mark->setStyleSheet(QStringLiteral("background: %1; border-radius: 1px;").arg(editCss(accent)));
        } else {
            mark->setPixmap(QPixmap());
            mark->setStyleSheet(QString());
            mark->setFixedHeight(3);
        }
        cell->setAccessibleName(title->text());
        cell->setStyleSheet(
            (isNew || isCurrent)
                ? QStringLiteral("QPushButton { background: %1; border: 1.5px solid %2;"
                                 " border-radius: 12px; }")
                      .arg(editCss(atOpacity(accent, 0.12)), editCss(accent))
                : QStringLiteral("QPushButton { background: %1; border: 1px solid %2;"
                                 " border-radius: 12px; }"
                                 "QPushButton:hover, QPushButton:focus { border-color: %3; }")
                      .arg(editCss(cs.surfaceVariant), editCss(atOpacity(cs.outline, 0.2)), editCss(typeColor)));
    }
}

// Reapplies every text and style from the current theme and language and from the sheet's flags.
// It decides which sections, spinner, note and clear button are visible, and calling it again only
// sets the same values.
void EditReviewSheet::refresh()
{
    const ColorScheme& cs = ScreenContext::theme(m_window).colorScheme;
    m_title->setText(loc("orgEditCode"));
    ResponsiveText::responsive(m_window, 18, cs.onSurface, 700).applyTo(m_title);
    m_cost->setStyleSheet(QStringLiteral("color: %1; font-size: 12px; font-weight: 700;").arg(editCss(cs.primary)));

    styleHeader(m_settingsHeader, MaterialIcon::settings, loc("editSettings"), m_settingsOpen, cs.primary);
    m_settings->setVisible(m_settingsOpen);
    m_label->setLabel(loc("orgEditLabel"));
    m_total->setLabel(loc("maxTotalScans"));
    m_perDevice->setLabel(loc("maxScansPerDevice"));

    m_balanceIcon->setPixmap(MaterialIcon::pixmap(MaterialIcon::accountBalanceWallet, cs.primary, 16));
    m_balanceBusy->setColor(cs.primary);
    m_balanceBusy->setVisible(!m_balanceLoaded);
    QString balance = loc("walletScanBalance") + QStringLiteral(": ");
    // Before the balance loads, the line reads just "..."; after, it shows the caption with the
    // number, or a dash when the fetch failed.
    if (!m_balanceLoaded)
        balance = QStringLiteral("...");
    else
        balance += m_balance ? QString::number(*m_balance) : QStringLiteral("—");
    m_balanceText->setText(balance);
    m_balanceText->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(editCss(cs.onSurfaceVariant)));
    const QString scanned = QString::number(m_code.scanCount);
    m_note->setText(loc("totalScans") + QStringLiteral(": ") + scanned + QStringLiteral(" — ") + loc("maxTotalScans")
                    + QStringLiteral(" ≥ ") + scanned);
    m_note->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(editCss(OrgListCard::kOrange)));
    // Shown only once the code has at least one scan; with 12 scans it reads the total-scans
    // caption and 12, then the limit caption with ≥ 12.
    m_note->setVisible(m_code.scanCount >= 1);

    m_expiryIcon->setPixmap(MaterialIcon::pixmap(MaterialIcon::calendarToday, cs.primary, 18));
    // The C locale keeps the digits and format fixed whatever the interface language.
    m_expiryText->setText(m_expiry ? QLocale::c().toString(*m_expiry, QStringLiteral("yyyy/MM/dd"))
                                   : loc("noExpiryDate"));
    m_expiryText->setStyleSheet(
        QStringLiteral("color: %1;").arg(editCss(m_expiry ? cs.onSurface : cs.onSurfaceVariant)));
    m_expiryClear->setVisible(m_expiry.has_value());
    m_expiryClear->setIcon(MaterialIcon::icon(MaterialIcon::close, cs.onSurfaceVariant, 16));
    m_expiryClear->setToolTip(loc("noExpiryDate"));
    m_expiryClear->setAccessibleName(m_expiryClear->toolTip());
    m_expiryBox->setAccessibleName(m_expiryText->text());
    m_expiryBox->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 12px;"
                       " text-align: left; }"
                       "QPushButton:hover, QPushButton:focus { border-color: %3; }")
            .arg(editCss(cs.surfaceVariant), editCss(atOpacity(cs.outline, 0.3)), editCss(cs.primary)));

    // After a content change, the header turns green with a check and the changed caption;
    // otherwise it offers to change the content type.
    if (m_contentChanged)
        styleHeader(m_contentHeader, MaterialIcon::checkCircle, QStringLiteral("✓ ") + loc("contentChanged"),
                    m_contentOpen, OrgListCard::kGreen);
    else
        styleHeader(m_contentHeader, MaterialIcon::qrCode, loc("changeContentType"), m_contentOpen, cs.primary);
    m_content->setVisible(m_contentOpen);
    styleCells();

    m_cancel->setText(loc("cancel"));
    m_cancel->setStyleSheet(
        QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %2;"
                       " border-radius: 12px; padding: 10px; }"
                       "QPushButton:hover, QPushButton:focus { background: %3; }")
            .arg(editCss(cs.onSurface), editCss(atOpacity(cs.outline, 0.5)), editCss(atOpacity(cs.onSurface, 0.06))));
    m_confirm->setText(loc("confirmEdit"));
    m_confirm->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none;"
                                            " border-radius: 12px; padding: 10px; font-weight: 600; }"
                                            "QPushButton:hover, QPushButton:focus { background: %3; }")
                                 .arg(editCss(cs.primary), editCss(cs.onPrimary), editCss(cs.primary.darker(110))));
    findChild<QWidget*>(QStringLiteral("dragHandle"))
        ->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;").arg(editCss(atOpacity(cs.outline, 0.4))));
    // The open section changes the page's preferred height, so sizeHint has to be asked for again.
    updateGeometry();
    update();
    // The sheet's height follows its open section: the window's overlay host
    // places its overlays again on a layout request.
    if (m_window)
        QCoreApplication::postEvent(m_window, new QEvent(QEvent::LayoutRequest));
}

// Full window width; the height is the page's preferred height plus 24, capped at 85% of the
// window. For example, a 700 px page in an 800 px window gives min(724, 680) = 680.
QSize EditReviewSheet::sizeHint() const
{
    const QWidget* w = m_window ? m_window : window();
    const int wanted = m_page ? m_page->sizeHint().height() + 24 : int(w->height() * 0.85);
    return {w->width(), std::min(wanted, int(w->height() * 0.85))};
}

void EditReviewSheet::paintEvent(QPaintEvent*)
{
    // Fills the sheet with the surface colour of m_window's theme through ControlStyle.
    ControlStyle::paintSheetSurface(this, ScreenContext::theme(m_window).colorScheme.surface);
}
