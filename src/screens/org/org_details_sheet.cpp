/*
 * Shows one organisation code in a sheet: a header with its type, creation day, scan count, status
 * badges and export, pause or resume, and delete buttons, above a scrolling page of three
 * collapsible cards (content, info, scan log) and an analytics button. The constructor builds the
 * fixed widgets once; refresh() then restyles them and rebuilds every card body from m_code, and
 * it runs again on setCode, on each ProviderWatcher signal and after backend replies. The backend
 * coroutines guard with a QPointer and isShownSheet() before touching the sheet, and they report
 * changes through the callbacks. The scan log is fetched only when its card is first opened.
 */
#include "screens/org/org_details_sheet.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/app_localizations.h"
#include "core/material_icon.h"
#include "core/responsive_text.h"
#include "core/theme/color_scheme.h"
#include "screens/org/org_code_data_map.h"
#include "screens/org/org_list_card.h"
#include "screens/org/org_page_frame.h"
#include "screens/org/org_style.h"
#include "services/backend/smart_account_service.h"
#include "ui/code_text.h"
#include "ui/control_style.h"
#include "ui/overlay_host.h"
#include "ui/qr_type_table.h"
#include "ui/screen_context.h"
#include "widgets/common/custom_snack_bar.h"
#include "widgets/reader/busy_spinner.h"
#include "widgets/settings/animated_settings_card.h"

namespace {

// Formatted with the C locale in detailsDate, so digits and separators stay the same whatever
// language the interface uses.
const QString kDetailsDayFormat = QStringLiteral("yyyy/MM/dd");
const QString kDetailsTimeFormat = QStringLiteral("yyyy/MM/dd  HH:mm");

// Takes the time as given: callers convert first when they need local time, as the scan rows do.
QString detailsDate(const QDateTime& time, const QString& format) { return QLocale::c().toString(time, format); }

QString detailsCss(const QColor& c) { return ControlStyle::cssColor(c); }

// Removes every row of a card body before it is filled again.
void clearDetailsColumn(QWidget* body)
{
    // Takes items from the front until the layout is empty, so widgets, nested layouts and spacers
    // all go, and the body keeps its layout for the next fill.
    QLayout* column = body->layout();
    while (QLayoutItem* item = column->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Taken out at once, so a lookup by name finds only the new rows.
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        } else if (QLayout* inner = item->layout()) {
            delete inner;
        }
        delete item;
    }
}

// A pill label with the colour at 14% opacity behind text in the full colour; it serves as the
// expiry chip.
QLabel* detailsChip(const QString& text, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 8px; padding: 2px 8px;"
                                        " font-size: 11px; font-weight: 700; }")
                             .arg(detailsCss(atOpacity(color, 0.14)), detailsCss(color)));
    return label;
}

// The icon and tooltip are left to refresh(), so they follow the current theme and language.
QToolButton* detailsHeaderButton(const QString& name, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedSize(36, 36);
    button->setIconSize(QSize(22, 22));
    return button;
}

// WA_StyledBackground is needed for a plain QWidget to paint the background its style sheet sets.
QWidget* detailsRowDivider(const ColorScheme& cs, QWidget* parent)
{
    auto* line = new QWidget(parent);
    line->setObjectName(QStringLiteral("rowDivider"));
    line->setFixedHeight(1);
    line->setAttribute(Qt::WA_StyledBackground);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(detailsCss(atOpacity(cs.outline, 0.2))));
    return line;
}

// The label is 4 px larger than the icon, so the centred pixmap keeps a margin; icons default to
// 20 px.
QLabel* detailsIcon(char32_t icon, const QColor& color, QWidget* parent, int size = 20)
{
    auto* label = new QLabel(parent);
    label->setPixmap(MaterialIcon::pixmap(icon, color, size));
    label->setFixedSize(size + 4, size + 4);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// An icon, a label and a value aligned to the end of the row.
QWidget* detailsInfoRow(const QString& name, char32_t icon, const QColor& iconColor, const QString& label,
                        const QString& value, const ColorScheme& cs, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(name);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(4, 8, 4, 8);
    line->setSpacing(10);
    line->addWidget(detailsIcon(icon, iconColor, row));
    auto* text = new QLabel(label, row);
    text->setStyleSheet(QStringLiteral("color: %1;").arg(detailsCss(cs.onSurfaceVariant)));
    line->addWidget(text);
    line->addStretch(1);
    auto* shown = new QLabel(value, row);
    // Named "value" so a caller can find it with findChild, as rebuildDetails does to fix the
    // direction of the total row.
    shown->setObjectName(QStringLiteral("value"));
    shown->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    shown->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(detailsCss(cs.onSurface)));
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
    line->addWidget(shown);
    return row;
}

} // namespace

// m_code is the copy that is shown and replaced by setCode; m_openedWith keeps the code the sheet
// was opened with, and openAnalytics passes that one on.
OrgDetailsSheet::OrgDetailsSheet(OrgCodeModel code, QString orgCode, QString deviceCode, bool isAdmin,
                                 std::optional<QString> sessionToken, Callbacks callbacks, QWidget* window)
    : QWidget(nullptr)
    , m_code(code)
    , m_openedWith(std::move(code))
    , m_orgCode(std::move(orgCode))
    , m_deviceCode(std::move(deviceCode))
    , m_isAdmin(isAdmin)
    , m_sessionToken(std::move(sessionToken))
    , m_callbacks(std::move(callbacks))
    , m_window(window)
{
    setObjectName(QStringLiteral("orgDetailsSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 10, 0, 0);
    column->setSpacing(0);
    // A 40 by 4 handle whose colour refresh() sets by looking it up by name.
    auto* handle = new QWidget(this);
    handle->setObjectName(QStringLiteral("dragHandle"));
    handle->setAttribute(Qt::WA_StyledBackground);
    handle->setFixedSize(40, 4);
    column->addWidget(handle, 0, Qt::AlignHCenter);
    column->addSpacing(10);

    auto* header = new QHBoxLayout();
    header->setContentsMargins(20, 0, 12, 10);
    header->setSpacing(8);
    auto* titles = new QVBoxLayout();
    titles->setSpacing(2);
    // Title and date start empty; refresh() fills them.
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("detailsTypeName"));
    m_date = new QLabel(this);
    m_date->setObjectName(QStringLiteral("detailsDate"));
    titles->addWidget(m_title);
    titles->addWidget(m_date);
    header->addLayout(titles, 1);
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("detailsCountChip"));
    m_pausedBadge = new QLabel(this);
    m_pausedBadge->setObjectName(QStringLiteral("pausedBadge"));
    m_expiredBadge = new QLabel(this);
    m_expiredBadge->setObjectName(QStringLiteral("expiredBadge"));
    m_pdf = detailsHeaderButton(QStringLiteral("detailsPdfButton"), this);
    m_status = detailsHeaderButton(QStringLiteral("detailsStatusButton"), this);
    // Made with an empty colour; refresh() sets the theme's primary through setColor.
    m_statusBusy = new BusySpinner(QColor(), 22, this);
    m_statusBusy->setObjectName(QStringLiteral("detailsStatusBusy"));
    m_delete = detailsHeaderButton(QStringLiteral("detailsDeleteButton"), this);
    // The status button and its spinner share one place in the header, and refresh() shows at most
    // one of them.
    for (QWidget* w : std::initializer_list<QWidget*>{m_count, m_pausedBadge, m_expiredBadge, m_pdf, m_status,
                                                      m_statusBusy, m_delete})
        header->addWidget(w, 0, Qt::AlignVCenter);
    column->addLayout(header);
    // Styled later in refresh(), which finds it by the name "detailsDivider".
    auto* divider = new QWidget(this);
    divider->setObjectName(QStringLiteral("detailsDivider"));
    divider->setAttribute(Qt::WA_StyledBackground);
    divider->setFixedHeight(1);
    column->addWidget(divider);

    QPointer<OrgDetailsSheet> self(this);
    // Export only forwards to the owner's callback; the sheet stays open.
    connect(m_pdf, &QToolButton::clicked, this, [this] {
        if (m_callbacks.onExport)
            m_callbacks.onExport();
    });
    connect(m_status, &QToolButton::clicked, this, [this] { toggleStatus(); });
    // The callback is copied to a local before closeSheet, so the delete runs from the copy after
    // the sheet has been handed back to its overlay host, without reading the sheet's members
    // again.
    connect(m_delete, &QToolButton::clicked, this, [this] {
        const std::function<void()> onDelete = m_callbacks.onDelete;
        closeSheet();
        if (onDelete)
            onDelete();
    });

    // widgetResizable keeps the page as wide as the viewport, and with no horizontal bar, long
    // values wrap instead of scrolling.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("detailsScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget();
    page->setObjectName(QStringLiteral("detailsPage"));
    auto* pageColumn = new QVBoxLayout(page);
    pageColumn->setContentsMargins(16, 16, 16, 16);
    pageColumn->setSpacing(10);

    // Each body is a zero-margin column that the rebuild methods empty and fill;
    // clearDetailsColumn expects the layout made here.
    const auto makeBody = [](const QString& name) {
        auto* body = new QWidget();
        body->setObjectName(name);
        auto* bodyColumn = new QVBoxLayout(body);
        bodyColumn->setContentsMargins(0, 0, 0, 0);
        bodyColumn->setSpacing(0);
        return body;
    };
    m_contentBody = makeBody(QStringLiteral("contentBody"));
    m_detailsBody = makeBody(QStringLiteral("detailsBody"));
    m_scanBody = makeBody(QStringLiteral("scanLogBody"));
    // Each card starts open or closed by its flag, and a tap flips the flag and the card together,
    // so the flag always mirrors the card.
    m_contentCard = new AnimatedSettingsCard(loc("orgCodeData"), qrTypeIcon(m_code.dataType).codePoint, QString(),
                                             m_contentBody, m_contentOpen, page);
    m_contentCard->setObjectName(QStringLiteral("contentCard"));
    m_detailsCard = new AnimatedSettingsCard(loc("orgCodeInfo"), MaterialIcon::infoOutline, QString(), m_detailsBody,
                                             m_detailsOpen, page);
    m_detailsCard->setObjectName(QStringLiteral("detailsCard"));
    // Its subtitle is the code's number, read and typed again.
    m_detailsCard->setSubtitleInCodeFace(true);
    m_scanCard =
        new AnimatedSettingsCard(loc("orgScanLog"), MaterialIcon::history, QString(), m_scanBody, m_scanOpen, page);
    m_scanCard->setObjectName(QStringLiteral("scanLogCard"));
    connect(m_contentCard, &AnimatedSettingsCard::tapped, this, [this] {
        m_contentOpen = !m_contentOpen;
        m_contentCard->setExpanded(m_contentOpen);
    });
    connect(m_detailsCard, &AnimatedSettingsCard::tapped, this, [this] {
        m_detailsOpen = !m_detailsOpen;
        m_detailsCard->setExpanded(m_detailsOpen);
    });
    // The scan card goes through toggleScanCard, because opening it also starts loading the log.
    connect(m_scanCard, &AnimatedSettingsCard::tapped, this, [this] { toggleScanCard(); });

    // Made without a parent and handed to the content card as its trailing button; refresh()
    // decides whether it shows.
    m_editChip = new QPushButton();
    m_editChip->setObjectName(QStringLiteral("editChip"));
    m_editChip->setCursor(Qt::PointingHandCursor);
    connect(m_editChip, &QPushButton::clicked, this, [this] { edit(); });
    m_contentCard->setTrailingButton(m_editChip);

    // A placeholder that buildAnalyticsButton swaps out at once; it gives replaceWidget a widget
    // to find in the column.
    m_analytics = new QPushButton(page);

    pageColumn->addWidget(m_contentCard);
    pageColumn->addWidget(m_detailsCard);
    pageColumn->addWidget(m_scanCard);
    pageColumn->addWidget(m_analytics);
    pageColumn->addStretch(1);
    scroll->setWidget(page);
    column->addWidget(scroll, 1);

    // Kept for buildAnalyticsButton, which replaces the button at the same place in this column.
    m_pageColumn = pageColumn;
    // Parented to the sheet; each time it fires, the button is rebuilt and everything redrawn,
    // which buildAnalyticsButton's own comment ties to theme and language.
    new ProviderWatcher(this, [this] {
        buildAnalyticsButton();
        refresh();
    });
    buildAnalyticsButton();
    refresh();
    // Returns at once unless the code's expiry has passed while its status is not yet "expired".
    checkAndExpire();
}

OrgDetailsSheet::~OrgDetailsSheet() = default;

// Whole days are rounded up, so a partial day counts: 36 hours left gives 129600 / 86400 = 1, plus
// 1 = 2; an expiry equal to now gives 1; a passed expiry gives 0.
int OrgDetailsSheet::daysLeft(const QDateTime& expiry, const QDateTime& now)
{
    if (expiry < now)
        return 0;
    return int(now.secsTo(expiry) / 86400) + 1;
}

// Rows follow the object's key order; the key "formatted" and null values are skipped, strings are
// shown as they are, and other values as their JSON text (a number 5 as "5", an array as "[1,2]").
// Values that come out empty are dropped, and keys go through translateKey. Missing data or a
// non-object gives no rows.
QList<QPair<QString, QString>> OrgDetailsSheet::contentRows(const std::optional<ordered_json>& data)
{
    QList<QPair<QString, QString>> rows;
    if (!data || !data->is_object())
        return rows;
    for (auto it = data->begin(); it != data->end(); ++it) {
        const QString key = json::toQString(it.key());
        if (key == QLatin1String("formatted") || it.value().is_null())
            continue;
        const QString value = it.value().is_string() ? json::toQString(it.value().get<std::string>())
                                                     : QString::fromUtf8(json::dump(it.value()));
        if (value.isEmpty())
            continue;
        rows.append({translateKey(key), value});
    }
    return rows;
}

// False when no overlay host is found or the host no longer shows this sheet; each reply handler
// uses it to drop results that arrive after the sheet closed.
bool OrgDetailsSheet::isShownSheet() const
{
    const OverlayHost* host = OverlayHost::of(this);
    return host && host->isShown(this);
}

// Editing and pausing are offered only while the code is neither marked "expired" nor expired by
// isExpired().
bool OrgDetailsSheet::isChangeable() const { return !m_code.isExpiredStatus() && !m_code.isExpired(); }

// Before the log loads, the stored scan count; after, only the entries ScanStats counts.
int OrgDetailsSheet::shownScanCount() const
{
    // Refused attempts are in the log but are no scans.
    if (!m_scansLoaded)
        return int(m_code.scanCount);
    return int(ScanStats::countedIn(m_scans));
}

// Replaces the shown code and redraws every part; m_openedWith is left as it was.
void OrgDetailsSheet::setCode(OrgCodeModel code)
{
    m_code = std::move(code);
    refresh();
}

// ---- Backend steps ---------------------------------------------------------------

QCoro::Task<> OrgDetailsSheet::checkAndExpire()
{
    // m_expiryRunning keeps a second request from starting while one is awaited.
    if (!m_code.isExpired() || m_code.isExpiredStatus() || m_expiryRunning)
        co_return;
    // The sheet may be destroyed while the request is awaited; self turns null then, and no member
    // is touched after that.
    QPointer<OrgDetailsSheet> self(this);
    m_expiryRunning = true;
    QCoro::Task<ExpireCodeResult> asking =
        SmartAccountService::expireCode(m_deviceCode, m_code.fullCode, m_orgCode, m_sessionToken);
    const ExpireCodeResult result = co_await std::move(asking);
    if (self)
        m_expiryRunning = false;
    // Only an expiry the backend made shows: a failed request leaves the code
    // as the backend still holds it.
    if (!self || !isShownSheet() || !result.success)
        co_return;
    // The same change the list applies: status "expired" and no scans remaining.
    OrgCodeModel expired = m_code;
    expired.status = QStringLiteral("expired");
    expired.scansRemaining = 0;
    setCode(expired);
    // onChanged lets the owner update its own copy of the code.
    if (m_callbacks.onChanged)
        m_callbacks.onChanged(expired);
    // The refunded count is shown only when the backend returned scans to the account.
    if (result.refunded > 0)
        CustomSnackBar::showSuccess(
            this, AppLocalizations::translateParams(QStringLiteral("expiredScansRefunded"),
                                                    {{QStringLiteral("n"), qlonglong(result.refunded)}}));
}

// The flag is set and the sheet redrawn before the request, so the status button gives way to the
// spinner and a second click is ignored.
QCoro::Task<> OrgDetailsSheet::toggleStatus()
{
    if (m_statusRunning)
        co_return;
    m_statusRunning = true;
    refresh();
    QPointer<OrgDetailsSheet> self(this);
    QCoro::Task<std::optional<QString>> asking =
        SmartAccountService::toggleCodeStatus(m_deviceCode, m_code.fullCode, m_orgCode, m_sessionToken);
    // The reply is the code's new status, or none when the request failed.
    const std::optional<QString> status = co_await std::move(asking);
    if (!self)
        co_return;
    // Cleared even when the sheet is no longer shown, so it cannot stay set.
    m_statusRunning = false;
    if (!isShownSheet())
        co_return;
    // On failure the redraw puts the button back and the code keeps its old status.
    if (!status) {
        refresh();
        CustomSnackBar::showError(this, loc("networkError"));
        co_return;
    }
    OrgCodeModel changed = m_code;
    changed.status = *status;
    setCode(changed);
    if (m_callbacks.onChanged)
        m_callbacks.onChanged(changed);
    // "paused" gives the paused message; any other status returned is reported as resumed.
    CustomSnackBar::showSuccess(this, *status == QLatin1String("paused") ? loc("qrPaused") : loc("qrResumed"));
}

// Loads at most once: after a success m_scansLoaded stops further loads, while after a failure
// neither flag is set, so Try again or reopening the card asks again.
QCoro::Task<> OrgDetailsSheet::loadScans()
{
    if (m_scansLoading || m_scansLoaded)
        co_return;
    m_scansLoading = true;
    m_scansFailed = false;
    // Redrawn at once so the card shows the spinner while the request runs.
    rebuildScans();
    QPointer<OrgDetailsSheet> self(this);
    QCoro::Task<ListCodeScansResult> asking =
        SmartAccountService::listCodeScans(m_deviceCode, m_code.fullCode, m_orgCode, m_sessionToken);
    const ListCodeScansResult result = co_await std::move(asking);
    if (!self)
        co_return;
    m_scansLoading = false;
    if (!isShownSheet())
        co_return;
    // A failed load is not an empty log: the count stays, and it can be asked again.
    m_scansFailed = !result.success;
    if (result.success) {
        m_scans = result.scans;
        m_scansLoaded = true;
    }
    // A full redraw, so the header chip and the card subtitle switch to the count from the log.
    refresh();
}

// Only an admin may edit, only a changeable code, and only when the owner gave onEdit. The
// callback runs the edit flow and yields the updated code or none; the sheet just shows the result
// and calls no callback of its own.
QCoro::Task<> OrgDetailsSheet::edit()
{
    if (!m_callbacks.onEdit || !m_isAdmin || !isChangeable())
        co_return;
    QPointer<OrgDetailsSheet> self(this);
    QCoro::Task<std::optional<OrgCodeModel>> editing = m_callbacks.onEdit();
    const std::optional<OrgCodeModel> updated = co_await std::move(editing);
    if (!self || !updated || !isShownSheet())
        co_return;
    setCode(*updated);
}

// Callback and code are copied before closing; the analytics get the code as the sheet was opened,
// not any edits made since.
void OrgDetailsSheet::openAnalytics()
{
    const std::function<void(const OrgCodeModel&)> onAnalytics = m_callbacks.onAnalytics;
    const OrgCodeModel code = m_openedWith;
    closeSheet();
    if (onAnalytics)
        onAnalytics(code);
}

// Does nothing when no overlay host is found.
void OrgDetailsSheet::closeSheet()
{
    if (OverlayHost* host = OverlayHost::of(this))
        host->close(this);
}

// The new button is parented like the old one, on the page.
void OrgDetailsSheet::buildAnalyticsButton()
{
    // Made anew for each theme and language: the shared filled button lays out
    // its icon and label itself, right to left included.
    const ColorScheme& cs = ScreenContext::theme(m_window).colorScheme;
    QPushButton* fresh =
        OrgStyle::filledButton(loc("orgViewAnalytics"), MaterialIcon::insights, cs, m_analytics->parentWidget());
    fresh->setObjectName(QStringLiteral("analyticsButton"));
    connect(fresh, &QPushButton::clicked, this, [this] { openAnalytics(); });
    // replaceWidget keeps the button's place in the column and returns the old layout item, which
    // is deleted here; the old button is hidden at once and deleted later by the event loop.
    delete m_pageColumn->replaceWidget(m_analytics, fresh);
    m_analytics->hide();
    m_analytics->deleteLater();
    m_analytics = fresh;
}

// Opening starts a load; closing does not stop one that is running.
void OrgDetailsSheet::toggleScanCard()
{
    m_scanOpen = !m_scanOpen;
    m_scanCard->setExpanded(m_scanOpen);
    if (m_scanOpen)
        loadScans();
}

// ---- Drawing -----------------------------------------------------------------------

void OrgDetailsSheet::refresh()
{
    // The theme is read on every redraw, so colours follow the current scheme.
    const ThemeData& theme = ScreenContext::theme(m_window);
    const ColorScheme& cs = theme.colorScheme;
    const QString typeName = loc(qrTypeKey(m_code.dataType));
    const bool changeable = isChangeable();

    m_title->setText(typeName);
    ResponsiveText::responsive(m_window, 18, cs.onSurface, 700).applyTo(m_title);
    m_date->setText(detailsDate(m_code.createdAt, kDetailsDayFormat));
    m_date->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(detailsCss(cs.onSurfaceVariant)));
    // The header chip reads "×N", N from shownScanCount.
    m_count->setText(QStringLiteral("×") + QString::number(shownScanCount()));
    m_count->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 10px; padding: 3px 10px;"
                                          " font-weight: 700; }")
                               .arg(detailsCss(atOpacity(cs.primary, 0.12)), detailsCss(cs.primary)));
    // A badge's background and border are its colour at 12% and 40% opacity; shown decides its
    // visibility.
    const auto badge = [&](QLabel* label, const QString& key, const QColor& color, bool shown) {
        label->setText(loc(key));
        label->setStyleSheet(
            QStringLiteral("QLabel { background: %1; color: %2; border: 1px solid %3;"
                           " border-radius: 8px; padding: 2px 8px; font-size: 11px;"
                           " font-weight: 700; }")
                .arg(detailsCss(atOpacity(color, 0.12)), detailsCss(color), detailsCss(atOpacity(color, 0.4))));
        label->setVisible(shown);
    };
    badge(m_pausedBadge, QStringLiteral("qrStatusPaused"), OrgListCard::kOrange, m_code.isPaused());
    badge(m_expiredBadge, QStringLiteral("qrStatusExpired"), cs.error, m_code.isExpiredStatus());

    m_pdf->setIcon(MaterialIcon::icon(MaterialIcon::pictureAsPdf, cs.error, 22));
    m_pdf->setToolTip(loc("exportPDF"));
    m_pdf->setAccessibleName(m_pdf->toolTip());
    // Only for an admin on a changeable code; while shown, the spinner replaces the button during
    // a status request.
    const bool statusShown = m_isAdmin && changeable;
    m_status->setVisible(statusShown && !m_statusRunning);
    m_statusBusy->setVisible(statusShown && m_statusRunning);
    m_statusBusy->setColor(cs.primary);
    // The button offers the opposite action: a green play to resume a paused code, an orange pause
    // otherwise.
    if (m_code.isPaused()) {
        m_status->setIcon(MaterialIcon::icon(MaterialIcon::playArrow, OrgListCard::kGreen, 24));
        m_status->setToolTip(loc("qrResume"));
    } else {
        m_status->setIcon(MaterialIcon::icon(MaterialIcon::pause, OrgListCard::kOrange, 24));
        m_status->setToolTip(loc("qrPause"));
    }
    m_status->setAccessibleName(m_status->toolTip());
    m_delete->setIcon(MaterialIcon::icon(MaterialIcon::deleteOutline, cs.error, 22));
    m_delete->setToolTip(loc("delete"));
    m_delete->setAccessibleName(m_delete->toolTip());
    // Hidden when the owner gave no delete callback.
    m_delete->setVisible(bool(m_callbacks.onDelete));

    m_contentCard->setTitle(loc("orgCodeData"));
    m_contentCard->setIcon(qrTypeIcon(m_code.dataType).codePoint);
    m_contentCard->setSubtitle(typeName);
    m_editChip->setText(loc("orgEditCode"));
    m_editChip->setIcon(MaterialIcon::icon(MaterialIcon::edit, cs.primary, 14));
    m_editChip->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3;"
                                             " border-radius: 10px; padding: 3px 10px; font-size: 11px;"
                                             " font-weight: 600; }"
                                             "QPushButton:hover, QPushButton:focus { background: %4; }")
                                  .arg(detailsCss(atOpacity(cs.primary, 0.08)), detailsCss(cs.primary),
                                       detailsCss(atOpacity(cs.primary, 0.35)),
                                       detailsCss(atOpacity(cs.primary, 0.16))));
    // Needs an admin, a changeable code and an onEdit callback.
    m_editChip->setVisible(m_isAdmin && changeable && m_callbacks.onEdit);
    m_detailsCard->setTitle(loc("orgCodeInfo"));
    m_detailsCard->setSubtitle(m_code.seqPart());
    m_scanCard->setTitle(loc("orgScanLog"));
    m_scanCard->setSubtitle(QString::number(shownScanCount()));

    // Found by the names the constructor gave them.
    findChild<QWidget*>(QStringLiteral("detailsDivider"))
        ->setStyleSheet(QStringLiteral("background: %1;").arg(detailsCss(atOpacity(cs.outline, 0.2))));
    findChild<QWidget*>(QStringLiteral("dragHandle"))
        ->setStyleSheet(
            QStringLiteral("background: %1; border-radius: 2px;").arg(detailsCss(atOpacity(cs.outline, 0.4))));
    // The viewport paints no background of its own, so the surface drawn in paintEvent shows
    // through.
    if (auto* scroll = findChild<QScrollArea*>(QStringLiteral("detailsScroll")))
        scroll->viewport()->setAutoFillBackground(false);

    // Every card body is rebuilt from scratch on each refresh.
    rebuildContent();
    rebuildDetails();
    rebuildScans();
    // Run after the rebuilds, so labels just made are aligned too.
    OrgPageFrame::startTextsAtLeadingEdge(this);
    update();
}

void OrgDetailsSheet::rebuildContent()
{
    const ColorScheme& cs = ScreenContext::theme(m_window).colorScheme;
    clearDetailsColumn(m_contentBody);
    auto* column = static_cast<QVBoxLayout*>(m_contentBody->layout());
    const QList<QPair<QString, QString>> rows = contentRows(m_code.data);
    if (rows.isEmpty()) {
        auto* none = new QLabel(QStringLiteral("—"), m_contentBody);
        none->setObjectName(QStringLiteral("contentEmpty"));
        none->setStyleSheet(QStringLiteral("color: %1;").arg(detailsCss(cs.onSurfaceVariant)));
        column->addWidget(none);
    }
    for (const auto& [label, value] : rows) {
        auto* row = new QWidget(m_contentBody);
        row->setObjectName(QStringLiteral("contentRow"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 4, 0, 4);
        line->setSpacing(10);
        auto* key = new QLabel(label, row);
        key->setObjectName(QStringLiteral("contentKey"));
        key->setAlignment(Qt::AlignCenter);
        key->setMinimumWidth(80);
        key->setMaximumWidth(110);
        key->setWordWrap(true);
        key->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 8px; padding: 3px 6px;"
                                          " font-size: 11px; font-weight: 600; }")
                               .arg(detailsCss(atOpacity(cs.primary, 0.10)), detailsCss(cs.primary)));
        auto* text = new QLabel(value, row);
        text->setObjectName(QStringLiteral("contentValue"));
        text->setWordWrap(true);
        text->setTextFormat(Qt::PlainText);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        text->setStyleSheet(QStringLiteral("color: %1;").arg(detailsCss(cs.onSurface)));
        OrgStyle::alignToStart(text, Qt::AlignTop);
        line->addWidget(key, 0, Qt::AlignTop);
        line->addWidget(text, 1);
        column->addWidget(row);
    }
    // Resized and re-measured so the card takes the body's new height.
    m_contentBody->adjustSize();
    m_contentCard->updateGeometry();
}

void OrgDetailsSheet::rebuildDetails()
{
    const ThemeData& theme = ScreenContext::theme(m_window);
    const ColorScheme& cs = theme.colorScheme;
    clearDetailsColumn(m_detailsBody);
    auto* column = static_cast<QVBoxLayout*>(m_detailsBody->layout());
    // Read once, so the passed check and the days left agree.
    const QDateTime now = QDateTime::currentDateTime();

    // The copy row: the short id, copied on a click.
    m_copyRow = new QPushButton(m_detailsBody);
    m_copyRow->setObjectName(QStringLiteral("copyRow"));
    m_copyRow->setCursor(Qt::PointingHandCursor);
    m_copyRow->setFlat(true);
    m_copyRow->setMinimumHeight(40);
    m_copyRow->setStyleSheet(QStringLiteral("QPushButton { border: none; text-align: left; background: transparent; }"
                                            "QPushButton:hover, QPushButton:focus { background: %1;"
                                            " border-radius: 8px; }")
                                 .arg(detailsCss(atOpacity(cs.primary, 0.06))));
    {
        auto* line = new QHBoxLayout(m_copyRow);
        line->setContentsMargins(4, 6, 4, 6);
        line->setSpacing(10);
        line->addWidget(detailsIcon(MaterialIcon::qrCode, cs.primary, m_copyRow));
        auto* label = new QLabel(loc("orgQrCode"), m_copyRow);
        label->setStyleSheet(QStringLiteral("color: %1;").arg(detailsCss(cs.onSurfaceVariant)));
        line->addWidget(label);
        line->addStretch(1);
        auto* value = new QLabel(m_code.seqPart(), m_copyRow);
        value->setObjectName(QStringLiteral("value"));
        value->setStyleSheet(QStringLiteral("color: %1; font-weight: 700;").arg(detailsCss(cs.onSurface)));
        CodeText::apply(value);
        line->addWidget(value);
        line->addWidget(detailsIcon(MaterialIcon::contentCopy, cs.onSurfaceVariant, m_copyRow, 16));
        // Children let mouse events through, so a click anywhere on the row reaches the button.
        for (QWidget* child : m_copyRow->findChildren<QWidget*>())
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    m_copyRow->setAccessibleName(loc("orgQrCode") + QLatin1Char(' ') + m_code.seqPart());
    // Captured by value: the clipboard gets the number shown when the row was built.
    const QString seq = m_code.seqPart();
    connect(m_copyRow, &QPushButton::clicked, this, [this, seq] {
        QGuiApplication::clipboard()->setText(seq);
        CustomSnackBar::showSuccess(this, loc("copied"));
    });
    column->addWidget(m_copyRow);

    // Each row after the copy row gets a divider above it.
    const auto add = [&](QWidget* row) {
        column->addWidget(detailsRowDivider(cs, m_detailsBody));
        column->addWidget(row);
    };
    const QString typeName = loc(qrTypeKey(m_code.dataType));
    add(detailsInfoRow(QStringLiteral("typeRow"), MaterialIcon::category, qrTypeColor(m_code.dataType, theme.isDark()),
                       loc("qrType"), typeName, cs, m_detailsBody));
    // The creator's name, else the creating device's code, else "--".
    QString creator = QStringLiteral("--");
    if (m_code.creatorName && !m_code.creatorName->isEmpty())
        creator = *m_code.creatorName;
    else if (m_code.creatorDeviceCode && !m_code.creatorDeviceCode->isEmpty())
        creator = *m_code.creatorDeviceCode;
    add(detailsInfoRow(QStringLiteral("creatorRow"), MaterialIcon::person, cs.primary, loc("orgCreatedBy"), creator, cs,
                       m_detailsBody));
    add(detailsInfoRow(QStringLiteral("createdRow"), MaterialIcon::calendarToday, cs.secondary, loc("orgCreatedAt"),
                       detailsDate(m_code.createdAt, kDetailsTimeFormat), cs, m_detailsBody));

    // The expiry row: none, passed, or the days left in a green or orange chip.
    auto* expiry = new QWidget(m_detailsBody);
    expiry->setObjectName(QStringLiteral("expiryRow"));
    {
        auto* line = new QHBoxLayout(expiry);
        line->setContentsMargins(4, 8, 4, 8);
        line->setSpacing(10);
        // Passed only with an expiry set and earlier than now; no expiry is never passed.
        const bool passed = m_code.expiresAt && *m_code.expiresAt < now;
        line->addWidget(passed ? detailsIcon(MaterialIcon::error, cs.error, expiry)
                               : detailsIcon(MaterialIcon::accessTime, cs.primary, expiry),
                        0, Qt::AlignTop);
        auto* label = new QLabel(loc("orgExpiresAt"), expiry);
        label->setStyleSheet(QStringLiteral("color: %1;").arg(detailsCss(cs.onSurfaceVariant)));
        line->addWidget(label, 0, Qt::AlignTop);
        line->addStretch(1);
        auto* values = new QVBoxLayout();
        values->setSpacing(4);
        m_expiryValue = new QLabel(expiry);
        m_expiryValue->setObjectName(QStringLiteral("value"));
        m_expiryValue->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
        m_expiryValue->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(detailsCss(cs.onSurface)));
        values->addWidget(m_expiryValue, 0, Qt::AlignTrailing);
        // Reset first; it stays null when the code has no expiry.
        m_expiryChip = nullptr;
        if (!m_code.expiresAt) {
            m_expiryValue->setText(loc("orgNoExpiry"));
        } else {
            m_expiryValue->setText(detailsDate(*m_code.expiresAt, kDetailsTimeFormat));
            if (passed) {
                m_expiryChip = detailsChip(loc("orgCodeExpired"), cs.error, expiry);
            } else {
                // More than 7 days is green, 7 or fewer orange: 6.5 days left gives 561600 / 86400
                // = 6, plus 1 = 7, so orange.
                const int days = daysLeft(*m_code.expiresAt, now);
                m_expiryChip = detailsChip(QString::number(days) + QLatin1Char(' ') + loc("orgDaysRemaining"),
                                           days > 7 ? OrgListCard::kGreen : OrgListCard::kOrange, expiry);
            }
            m_expiryChip->setObjectName(QStringLiteral("expiryChip"));
            values->addWidget(m_expiryChip, 0, Qt::AlignTrailing);
        }
        line->addLayout(values);
    }
    add(expiry);

    add(detailsInfoRow(QStringLiteral("lastScannedRow"), MaterialIcon::history, cs.tertiary, loc("orgLastScanned"),
                       m_code.lastScannedAt ? detailsDate(*m_code.lastScannedAt, kDetailsTimeFormat)
                                            : QStringLiteral("--"),
                       cs, m_detailsBody));
    // Reads "12 / 100" with a limit, just "12" without.
    QString total = QString::number(m_code.scanCount);
    if (m_code.maxTotalScans)
        total += QStringLiteral(" / ") + QString::number(*m_code.maxTotalScans);
    QWidget* totalRow = detailsInfoRow(QStringLiteral("totalRow"), MaterialIcon::barChart, cs.primary,
                                       loc("totalScans"), total, cs, m_detailsBody);
    // "scans / limit" reads left to right on every page.
    totalRow->findChild<QLabel*>(QStringLiteral("value"))->setLayoutDirection(Qt::LeftToRight);
    add(totalRow);
    // "--" when the code has no per-device limit.
    add(detailsInfoRow(QStringLiteral("perDeviceRow"), MaterialIcon::devicesOther, cs.secondary,
                       loc("maxScansPerDevice"),
                       m_code.maxScansPerDevice ? QString::number(*m_code.maxScansPerDevice) : QStringLiteral("--"), cs,
                       m_detailsBody));
    m_detailsBody->adjustSize();
    m_detailsCard->updateGeometry();
}

// One state is drawn, in this order: loading spinner, failure with a retry, the loaded entries, or
// else the empty text, which also shows before any load. m_scansRetry is reset because
// clearDetailsColumn removed the old button.
void OrgDetailsSheet::rebuildScans()
{
    const ColorScheme& cs = ScreenContext::theme(m_window).colorScheme;
    clearDetailsColumn(m_scanBody);
    m_scansRetry = nullptr;
    auto* column = static_cast<QVBoxLayout*>(m_scanBody->layout());
    if (m_scansLoading) {
        auto* spinner = new BusySpinner(cs.primary, 28, m_scanBody);
        spinner->setObjectName(QStringLiteral("scanLogBusy"));
        column->addWidget(spinner, 0, Qt::AlignHCenter);
    } else if (m_scansFailed) {
        auto* failed = new QWidget(m_scanBody);
        failed->setObjectName(QStringLiteral("scanLogFailed"));
        auto* line = new QVBoxLayout(failed);
        line->setContentsMargins(0, 6, 0, 6);
        line->setSpacing(8);
        auto* text = new QLabel(loc("loadFailedNetwork"), failed);
        text->setObjectName(QStringLiteral("scanLogFailedText"));
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignCenter);
        text->setStyleSheet(QStringLiteral("color: %1;").arg(detailsCss(cs.error)));
        line->addWidget(text);
        m_scansRetry = OrgStyle::outlinedButton(loc("tryAgain"), MaterialIcon::refresh, cs, failed);
        m_scansRetry->setObjectName(QStringLiteral("scanLogRetry"));
        // Deferred one event-loop turn because loadScans rebuilds this body and removes the very
        // button whose click is being handled.
        connect(m_scansRetry, &QPushButton::clicked, this,
                [this] { QTimer::singleShot(0, this, [this] { loadScans(); }); });
        line->addWidget(m_scansRetry);
        column->addWidget(failed);
    } else if (m_scansLoaded && !m_scans.isEmpty()) {
        for (int i = 0; i < m_scans.size(); ++i) {
            const ScanLogModel& scan = m_scans.at(i);
            // Dividers only between entries, not above the first.
            if (i > 0)
                column->addWidget(detailsRowDivider(cs, m_scanBody));
            auto* row = new QWidget(m_scanBody);
            row->setObjectName(QStringLiteral("scanItem"));
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(4, 6, 4, 6);
            line->setSpacing(10);
            // A counted scan gets the scanner icon, a refused attempt a blocked icon in the error
            // colour.
            line->addWidget(scan.isCounted() ? detailsIcon(MaterialIcon::qrCodeScanner, cs.primary, row)
                                             : detailsIcon(MaterialIcon::block, cs.error, row),
                            0, Qt::AlignTop);
            auto* facts = new QVBoxLayout();
            facts->setSpacing(2);
            // Missing or empty facts add no line; strong facts are drawn bold in the main text
            // colour.
            const auto fact = [&](const QString& name, const std::optional<QString>& text, bool strong) {
                if (!text || text->isEmpty())
                    return;
                auto* label = new QLabel(*text, row);
                label->setObjectName(name);
                label->setTextFormat(Qt::PlainText);
                label->setStyleSheet(QStringLiteral("color: %1;%2")
                                         .arg(detailsCss(strong ? cs.onSurface : cs.onSurfaceVariant),
                                              strong ? QStringLiteral(" font-weight: 600;") : QString()));
                OrgStyle::alignToStart(label);
                facts->addWidget(label);
            };
            if (!scan.isCounted()) {
                // An attempt the backend refused, marked with its reason.
                auto* refusal = new QLabel(loc(ScanLogModel::resultKey(scan.result)), row);
                refusal->setObjectName(QStringLiteral("scanRefusal"));
                refusal->setTextFormat(Qt::PlainText);
                refusal->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(detailsCss(cs.error)));
                OrgStyle::alignToStart(refusal);
                facts->addWidget(refusal);
            }
            fact(QStringLiteral("scanMember"), scan.memberName, true);
            fact(QStringLiteral("scanLocation"), scan.locationDisplay(), false);
            fact(QStringLiteral("scanOs"), AppLocalizations::serverText(scan.osName), false);
            line->addLayout(facts, 1);
            // Converted to local time before the C-locale formatting.
            auto* time = new QLabel(detailsDate(scan.scannedAt.toLocalTime(), kDetailsTimeFormat), row);
            time->setObjectName(QStringLiteral("scanTime"));
            time->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(detailsCss(cs.onSurfaceVariant)));
            line->addWidget(time, 0, Qt::AlignTop);
            column->addWidget(row);
        }
    } else {
        auto* none = new QLabel(loc("orgNoScans"), m_scanBody);
        none->setObjectName(QStringLiteral("scanLogEmpty"));
        none->setAlignment(Qt::AlignCenter);
        none->setStyleSheet(QStringLiteral("color: %1;").arg(detailsCss(cs.onSurfaceVariant)));
        column->addWidget(none);
    }
    // Set here as well as in refresh, because loadScans calls rebuildScans alone before its
    // request.
    m_scanCard->setSubtitle(QString::number(shownScanCount()));
    m_count->setText(QStringLiteral("×") + QString::number(shownScanCount()));
    OrgPageFrame::startTextsAtLeadingEdge(m_scanBody);
    m_scanBody->adjustSize();
    m_scanCard->updateGeometry();
}

// Full width and 65% of the height of m_window, or of the sheet's own top window without one: 800
// px tall gives 520.
QSize OrgDetailsSheet::sizeHint() const
{
    const QWidget* w = m_window ? m_window : window();
    return {w->width(), int(w->height() * 0.65)};
}

// The sheet draws its own surface in the theme's surface colour; the scroll viewport leaves it
// visible.
void OrgDetailsSheet::paintEvent(QPaintEvent*)
{
    ControlStyle::paintSheetSurface(this, ScreenContext::theme(m_window).colorScheme.surface);
}
