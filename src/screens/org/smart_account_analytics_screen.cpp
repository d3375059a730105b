/*
 * Shows one organisation code's scan analytics: a bar with the code's name, its visibility badge
 * and PDF and refresh actions, over a stack that switches between a spinner and a scrolling page
 * of figures, a usage bar, filter chips and one row per device. reload fetches the scans for the
 * current filter, stores them with their computed stats and calls rebuild, which destroys and
 * recreates every row from that stored state. A generation counter lets only the newest reload's
 * answer fill the page. buildFrame must run once before rebuild can do anything, and language
 * changes, layout-direction changes and the provider watcher all call rebuild again.
 */
#include "screens/org/smart_account_analytics_screen.h"

#include <QDate>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/app_localizations.h"
#include "core/material_icon.h"
#include "core/responsive_text.h"
#include "core/theme/base_theme.h"
#include "providers/language_provider.h"
#include "screens/org/device_scans_page.h"
#include "screens/org/org_list_card.h"
#include "screens/org/org_page_frame.h"
#include "screens/org/org_scan_groups.h"
#include "screens/org/org_style.h"
#include "screens/org/org_vis_style.h"
#include "services/backend/smart_account_service.h"
#include "services/pdf/qr_pdf_service.h"
#include "ui/app_context.h"
#include "ui/control_style.h"
#include "ui/navigator.h"
#include "ui/screen_context.h"
#include "widgets/common/app_dialogs.h"
#include "widgets/common/custom_snack_bar.h"
#include "widgets/common/empty_state_widget.h"
#include "widgets/common/screen_title_bar.h"
#include "widgets/reader/busy_spinner.h"

namespace {

// Colour of the non-member figure; the member figure uses the theme's primary colour.
const QColor kAnalyticsOrange(0xFB, 0x8C, 0x00);

// The button starts without an icon; rebuild sets the icon so that it follows the theme.
QToolButton* analyticsBarButton(QWidget* parent, const QString& name)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setIconSize(QSize(24, 24));
    return b;
}

// The object name is applied only when it is non-empty, so unnamed labels keep whatever
// OrgStyle::label gave them.
QLabel* analyticsLabel(const QString& text, const TextStyle& style, QWidget* parent, const QString& name = {})
{
    QLabel* l = OrgStyle::label(text, style, parent);
    if (!name.isEmpty())
        l->setObjectName(name);
    return l;
}

// A plain QWidget paints its style-sheet background and border only with WA_StyledBackground set;
// the "#name" selector keeps the rule from reaching the box's child labels.
QWidget* analyticsBox(QWidget* parent, const QString& name, const QColor& fill, const QColor& border, int radius)
{
    auto* box = new QWidget(parent);
    box->setObjectName(name);
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: %4px; }")
                           .arg(name, ControlStyle::cssColor(fill), ControlStyle::cssColor(border))
                           .arg(radius));
    return box;
}

} // namespace

// Builds the frame once and starts the first load right away, so the spinner page is current from
// the first paint.
SmartAccountAnalyticsScreen::SmartAccountAnalyticsScreen(OrgCodeModel code, QString orgCode, QString deviceCode,
                                                         std::optional<QString> sessionToken, QWidget* parent)
    : QWidget(parent)
    , m_code(std::move(code))
    , m_orgCode(std::move(orgCode))
    , m_deviceCode(std::move(deviceCode))
    , m_sessionToken(std::move(sessionToken))
{
    setObjectName(QStringLiteral("SmartAccountAnalyticsScreen"));
    setAutoFillBackground(true);
    // StrongFocus lets the page receive key presses, which the F5 shortcut needs.
    setFocusPolicy(Qt::StrongFocus);
    buildFrame();
    reload();
}

void SmartAccountAnalyticsScreen::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The m_stack check skips change events that arrive before buildFrame has created the views.
    if ((event->type() == QEvent::LanguageChange || event->type() == QEvent::LayoutDirectionChange) && m_stack)
        rebuild();
}

// F5 with any modifier held is not handled here and goes to the base class.
void SmartAccountAnalyticsScreen::keyPressEvent(QKeyEvent* event)
{
    // F5 stands for the refresh button.
    if (event->key() == Qt::Key_F5 && event->modifiers() == Qt::NoModifier) {
        reload();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Takes the language provider's current language; without an app context or provider, it falls
// back to the localization table's own code.
QString SmartAccountAnalyticsScreen::languageCode() const
{
    AppContext* context = AppContext::of(this);
    if (context && context->language())
        return context->language()->currentLanguage();
    return AppLocalizations::currentTableCode();
}

void SmartAccountAnalyticsScreen::selectFilter(const QString& filter)
{
    // Unknown keys are ignored, and any known key starts a new load, including the filter already
    // selected.
    if (!OrgScanGroups::filterKeys().contains(filter))
        return;
    m_filter = filter;
    reload();
}

QCoro::Task<> SmartAccountAnalyticsScreen::reload()
{
    QPointer<SmartAccountAnalyticsScreen> self(this);
    // Each call takes a new generation number, and its answer is applied only if no later call has
    // started meanwhile; for example, when calls 1 and 2 overlap, call 1's answer sees
    // m_generation 2 and is dropped, so only call 2 fills the page.
    const quint64 generation = ++m_generation;
    m_loading = true;
    // Shows the spinner immediately; m_scans and m_stats keep the previous load's values until the
    // answer arrives.
    rebuild();
    // The "all" key is sent as no filter; other keys go to the backend as they are.
    const std::optional<QString> filter =
        m_filter == QLatin1String("all") ? std::nullopt : std::optional<QString>(m_filter);
    QCoro::Task<ListCodeScansResult> call =
        SmartAccountService::listCodeScans(m_deviceCode, m_code.fullCode, m_orgCode, m_sessionToken, filter);
    const ListCodeScansResult answer = co_await std::move(call);
    // The page may have been closed while waiting, and nothing of it is touched after that, not
    // even settled.
    if (!self)
        co_return;
    if (generation != m_generation) {
        // A later load is under way: its answer decides.
        emit settled();
        co_return;
    }
    m_loading = false;
    // A failed answer still replaces the scans and stats with whatever it carries; rebuild then
    // shows the failure view where the device rows would be.
    m_failed = !answer.success;
    m_scans = answer.scans;
    // Stats come from the scans and the code record together, and they feed the figures, the usage
    // bar and the PDF.
    m_stats = ScanStats::calculate(m_scans, m_code);
    rebuild();
    emit settled();
}

// Looks the device up in a fresh grouping of all loaded scans, not only the filtered ones, and
// pushes its page; an unknown code does nothing.
void SmartAccountAnalyticsScreen::openDevicePage(const QString& deviceCode)
{
    for (const OrgDeviceGroup& group : OrgScanGroups::groupByDevice(m_scans)) {
        if (group.deviceCode != deviceCode)
            continue;
        // Without a navigator, the tap is ignored.
        if (Navigator* navigator = Navigator::of(this))
            navigator->pushAndForget(new DeviceScansPage(group.deviceCode, group.scans, m_code));
        return;
    }
}

QCoro::Task<> SmartAccountAnalyticsScreen::sharePdf()
{
    // Everything the generator uses is copied here and captured by value, so a reload while the
    // PDF is built cannot change the report's data.
    const QString language = languageCode();
    const AppLocalizations texts = AppLocalizations::of(this);
    // The report shows the scans as loaded: the list's keeping of groups by filter does not apply.
    const QList<ScanLogModel> scans = m_scans;
    const std::optional<ScanStats> stats = m_stats;
    // Its figures are the page's: the record this page was opened with may
    // predate scans its log lists.
    const OrgCodeModel code = m_code.withCountedScans(stats ? stats->total : 0);
    QCoro::Task<> sharing = OrgPageFrame::shareReport(
        this,
        [=]() -> QCoro::Task<QByteArray> {
            std::optional<QByteArray> picture;
            // The picture is fetched only when the code has a non-empty image URL; otherwise the
            // generator gets no picture.
            if (code.imageUrl && !code.imageUrl->isEmpty()) {
                QCoro::Task<std::optional<QByteArray>> fetch = OrgThumbnail::fetchBytes(*code.imageUrl);
                picture = co_await std::move(fetch);
            }
            // Without stats, the member, non-member and device counts go in as 0 and the remaining
            // figure as none.
            QCoro::Task<QByteArray> generate = QRPdfService::generateAnalyticsPDF(
                code.toJson(), OrgScanGroups::pdfDeviceSummaries(scans), picture, language, texts,
                stats ? stats->members : 0, stats ? stats->nonMembers : 0, OrgScanGroups::pdfScanRows(scans),
                stats ? stats->remaining : std::nullopt, stats ? stats->uniqueDevices : 0);
            co_return co_await std::move(generate);
        },
        QRPdfService::analyticsFileName(code.displayName()));
    co_await std::move(sharing);
}

// ---- Views ---------------------------------------------------------------------

void SmartAccountAnalyticsScreen::buildFrame()
{
    // Runs once from the constructor and creates the long-lived parts that rebuild later refills:
    // the bar, the title block, the two buttons, the spinner page and the scrolling content page.
    QVBoxLayout* column = OrgPageFrame::addColumnWithBar(this, m_bar);
    OrgPageFrame::closeOnBack(m_bar, this);
    m_titleBlock = new QWidget(m_bar);
    m_titleBlock->setObjectName(QStringLiteral("analyticsTitle"));
    auto* titleColumn = new QVBoxLayout(m_titleBlock);
    titleColumn->setContentsMargins(0, 0, 0, 0);
    titleColumn->setSpacing(2);
    // The bar's own title is hidden, and the title block inserted at position 2 of the bar's row
    // takes its place with stretch 1.
    m_bar->titleLabel()->hide();
    m_bar->row()->insertWidget(2, m_titleBlock, 1);

    // Both buttons start without icons or tooltips; rebuild sets these so that they follow the
    // theme and the language.
    auto* pdf = analyticsBarButton(m_bar, QStringLiteral("analyticsPdfButton"));
    connect(pdf, &QToolButton::clicked, this, [this] { sharePdf(); });
    auto* refresh = analyticsBarButton(m_bar, QStringLiteral("analyticsRefreshButton"));
    connect(refresh, &QToolButton::clicked, this, [this] { reload(); });
    m_bar->addAction(pdf);
    m_bar->addAction(refresh);
    // rebuild casts these back to QToolButton to set their icons, so they must stay tool buttons.
    m_pdfButton = pdf;
    m_refreshButton = refresh;

    m_stack = new QStackedWidget(this);
    m_progressPage = new QWidget(m_stack);
    auto* progressColumn = new QVBoxLayout(m_progressPage);
    // The spinner starts with an empty colour; each rebuild sets it to the theme's primary colour.
    auto* spinner = new BusySpinner(QColor(), 40, m_progressPage);
    spinner->setObjectName(QStringLiteral("analyticsProgress"));
    progressColumn->addWidget(spinner, 0, Qt::AlignCenter);
    m_stack->addWidget(m_progressPage);

    m_contentPage = new QWidget(m_stack);
    auto* contentColumn = new QVBoxLayout(m_contentPage);
    contentColumn->setContentsMargins(0, 0, 0, 0);
    // m_body and m_rows, the parent and layout that every rebuild clears and refills, are used
    // only after this call.
    OrgPageFrame::addScrollingBody(m_contentPage, contentColumn, QMargins(16, 16, 16, 24), 12, m_body, m_rows);
    m_stack->addWidget(m_contentPage);
    column->addWidget(m_stack, 1);
    // A ProviderWatcher owned by the page calls rebuild on each change it reports.
    new ProviderWatcher(this, [this] { rebuild(); });
}

void SmartAccountAnalyticsScreen::rebuild()
{
    // Before buildFrame has made the stack, there is nothing to fill.
    if (!m_stack)
        return;
    // Whichever view is built, its texts start at the page's leading edge.
    const auto aligned = qScopeGuard([this] { OrgPageFrame::startTextsAtLeadingEdge(this); });
    const ThemeData& theme = ScreenContext::theme(this);
    const ColorScheme& cs = theme.colorScheme;
    OrgPageFrame::applyTheme(this, m_bar, theme);

    // Title: the code's name over its visibility badge.
    OrgPageFrame::clearRows(static_cast<QVBoxLayout*>(m_titleBlock->layout()));
    auto* name = new QLabel(m_titleBlock);
    name->setObjectName(QStringLiteral("analyticsCodeName"));
    ResponsiveText::headlineSmall(this, cs.onSurface, 700).applyTo(name);
    // Long names are cut at 420 pixels of the title font with an ellipsis, while the tooltip keeps
    // the full name.
    name->setText(name->fontMetrics().elidedText(m_code.displayName(), Qt::ElideRight, 420));
    name->setToolTip(m_code.displayName());
    m_titleBlock->layout()->addWidget(name);
    // No fallback colour is passed, so an unknown visibility gets the violet.
    auto* badge = new OrgVisBadge(m_code.visibility, OrgVisStyle::colorFor(m_code.visibility), m_titleBlock);
    static_cast<QVBoxLayout*>(m_titleBlock->layout())->addWidget(badge, 0, Qt::AlignLeading);

    static_cast<QToolButton*>(m_pdfButton)->setIcon(MaterialIcon::icon(MaterialIcon::pictureAsPdf, cs.primary, 24));
    static_cast<QToolButton*>(m_refreshButton)->setIcon(MaterialIcon::icon(MaterialIcon::refresh, cs.primary, 24));
    m_pdfButton->setToolTip(loc("exportPDF"));
    m_pdfButton->setAccessibleName(loc("exportPDF"));
    m_refreshButton->setToolTip(loc("refresh"));
    m_refreshButton->setAccessibleName(loc("refresh"));
    if (auto* spinner = m_progressPage->findChild<BusySpinner*>())
        spinner->setColor(cs.primary);

    // While loading, only the spinner shows; the content rows are left as they were and rebuilt
    // once the answer arrives.
    if (m_loading) {
        m_stack->setCurrentWidget(m_progressPage);
        return;
    }
    m_stack->setCurrentWidget(m_contentPage);
    // Every content row is destroyed and recreated from the stored scans, stats and filter, so no
    // row widget survives a rebuild.
    OrgPageFrame::clearRows(m_rows);
    m_rows->addWidget(figuresRow(m_body));
    // usageBlock returns null when the code has no total limit, and the block is then left out.
    if (QWidget* usage = usageBlock(m_body))
        m_rows->addWidget(usage);
    if (m_code.maxScansPerDevice) {
        m_rows->addWidget(analyticsLabel(
            loc("maxScansPerDevice") + QStringLiteral(": ") + QString::number(*m_code.maxScansPerDevice),
            ResponsiveText::bodyMedium(this, cs.onSurfaceVariant), m_body, QStringLiteral("analyticsPerDeviceLimit")));
    }
    m_rows->addWidget(filterChips(m_body));

    // On failure, the figures, usage and chips still show above the retry state, but no device
    // rows appear.
    if (m_failed) {
        auto* failed = new EmptyStateWidget(
            MaterialIcon::wifiOff, loc("loadFailedNetwork"), std::nullopt, [this] { reload(); }, 64, m_body);
        failed->setObjectName(QStringLiteral("analyticsFailedState"));
        if (failed->retryButton())
            failed->retryButton()->setText(loc("tryAgain"));
        m_rows->addWidget(failed, 1);
        return;
    }
    // An empty list ends the page with a placeholder that has no retry; the chips above still let
    // the user pick another filter.
    if (m_scans.isEmpty()) {
        auto* empty =
            new EmptyStateWidget(MaterialIcon::qrCodeScanner, loc("orgNoScans"), std::nullopt, {}, 64, m_body);
        empty->setObjectName(QStringLiteral("analyticsEmptyState"));
        m_rows->addWidget(empty, 1);
        return;
    }
    // Only the groups the current filter keeps become rows, and keptGroups chooses them from all
    // loaded scans.
    for (const OrgDeviceGroup& group : OrgScanGroups::keptGroups(m_scans, m_filter))
        m_rows->addWidget(deviceRow(group, m_body));
    // The stretch pushes the rows to the top when they are fewer than the page's height can hold.
    m_rows->addStretch(1);
}

QWidget* SmartAccountAnalyticsScreen::figuresRow(QWidget* parent)
{
    const ColorScheme& cs = ScreenContext::theme(this).colorScheme;
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("analyticsFigures"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // Each figure carries the suffix of its box's object name (analyticsStat_total and so on), its
    // label key, its value and its colour.
    struct Figure {
        const char* name;
        const char* labelKey;
        qint64 value;
        QColor color;
    };
    // When m_stats holds nothing, a default ScanStats supplies every figure.
    const ScanStats stats = m_stats.value_or(ScanStats{});
    const Figure figures[] = {{"total", "orgTotalScans", stats.total, cs.onSurface},
                              {"devices", "orgUniqueDevices", stats.uniqueDevices, cs.onSurface},
                              {"members", "orgFilterMembers", stats.members, cs.primary},
                              {"nonMembers", "orgFilterNonMembers", stats.nonMembers, kAnalyticsOrange}};
    for (const Figure& f : figures) {
        const QString name = QStringLiteral("analyticsStat_") + QLatin1String(f.name);
        QWidget* chip = analyticsBox(row, name, cs.surfaceContainerLow, cs.outlineVariant, 12);
        auto* column = new QVBoxLayout(chip);
        column->setContentsMargins(8, 12, 8, 12);
        column->setSpacing(4);
        QLabel* value = analyticsLabel(QString::number(f.value), ResponsiveText::responsive(this, 22, f.color, 700),
                                       chip, QStringLiteral("value"));
        value->setAlignment(Qt::AlignCenter);
        column->addWidget(value);
        QLabel* label =
            analyticsLabel(loc(f.labelKey), ResponsiveText::labelSmall(this, cs.onSurfaceVariant), chip, "label");
        label->setAlignment(Qt::AlignCenter);
        column->addWidget(label);
        // Equal stretch gives all four boxes the same width.
        layout->addWidget(chip, 1);
    }
    return row;
}

QWidget* SmartAccountAnalyticsScreen::usageBlock(QWidget* parent)
{
    if (!m_code.maxTotalScans)
        return nullptr;
    const ColorScheme& cs = ScreenContext::theme(this).colorScheme;
    // The used count is the loaded total, not a figure from the code record; for example, 57 scans
    // against a limit of 200 read "57 / 200" beside the percentage from usagePercent.
    const qint64 total = m_stats ? m_stats->total : 0;
    const qint64 limit = *m_code.maxTotalScans;
    auto* block = new QWidget(parent);
    block->setObjectName(QStringLiteral("analyticsUsage"));
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(6);
    auto* line = new QHBoxLayout();
    QLabel* usage = analyticsLabel(QString::number(total) + QStringLiteral(" / ") + QString::number(limit),
                                   ResponsiveText::bodyMedium(this, cs.onSurface, 600), block,
                                   QStringLiteral("analyticsUsageText"));
    usage->setLayoutDirection(Qt::LeftToRight); // "used / limit" reads left to right on every page
    line->addWidget(usage);
    line->addStretch(1);
    line->addWidget(analyticsLabel(QString::number(OrgScanGroups::usagePercent(total, limit)) + QLatin1Char('%'),
                                   ResponsiveText::bodyMedium(this, cs.primary, 700), block,
                                   QStringLiteral("analyticsUsagePercent")));
    column->addLayout(line);
    auto* bar = new QProgressBar(block);
    bar->setObjectName(QStringLiteral("analyticsUsageBar"));
    // The 0 to 1000 range gives the bar per-mille steps, so a fraction of 0.285 becomes 285.
    bar->setRange(0, 1000);
    bar->setValue(qRound(OrgScanGroups::usageFraction(total, limit) * 1000));
    bar->setTextVisible(false);
    bar->setFixedHeight(6);
    bar->setStyleSheet(
        QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 3px; }"
                       " QProgressBar::chunk { background: %2; border-radius: 3px; }")
            .arg(ControlStyle::cssColor(atOpacity(cs.primary, 0.15)), ControlStyle::cssColor(cs.primary)));
    column->addWidget(bar);
    return block;
}

QWidget* SmartAccountAnalyticsScreen::filterChips(QWidget* parent)
{
    const ColorScheme& cs = ScreenContext::theme(this).colorScheme;
    auto* area = new QScrollArea(parent);
    area->setObjectName(QStringLiteral("analyticsFilters"));
    area->setFrameShape(QFrame::NoFrame);
    // The chips scroll sideways when they do not fit; vertical scrolling is off, and the area's
    // height is fixed to the strip's.
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidgetResizable(true);
    area->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* strip = new QWidget(area);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // Label keys are matched to filterKeys by position, so both lists must keep the same order,
    // and labelKeys needs at least as many entries as filterKeys.
    static const char* labelKeys[] = {"orgFilterAll", "orgFilterMembers", "orgFilterNonMembers"};
    const QStringList& keys = OrgScanGroups::filterKeys();
    for (int i = 0; i < keys.size(); ++i) {
        const QString key = keys[i];
        const bool selected = key == m_filter;
        auto* chip = new QPushButton(loc(labelKeys[i]), strip);
        chip->setObjectName(QStringLiteral("analyticsFilter_") + key);
        chip->setCheckable(true);
        chip->setChecked(selected);
        chip->setCursor(Qt::PointingHandCursor);
        // Only the selected chip gets the check icon and the filled container colours.
        if (selected)
            chip->setIcon(MaterialIcon::icon(MaterialIcon::check, cs.onPrimaryContainer, 16));
        chip->setStyleSheet(
            QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: 16px;"
                           " padding: 6px 14px; }")
                .arg(ControlStyle::cssColor(selected ? cs.onPrimaryContainer : cs.onSurfaceVariant),
                     ControlStyle::cssColor(selected ? cs.primaryContainer : QColor(Qt::transparent)),
                     ControlStyle::cssColor(selected ? cs.primaryContainer : cs.outline)));
        // Any tap reloads, the selected chip's too.
        connect(chip, &QPushButton::clicked, this, [this, key] { selectFilter(key); });
        row->addWidget(chip);
    }
    row->addStretch(1);
    area->setWidget(strip);
    area->setFixedHeight(strip->sizeHint().height() + 4);
    return area;
}

QWidget* SmartAccountAnalyticsScreen::deviceRow(const OrgDeviceGroup& group, QWidget* parent)
{
    const ColorScheme& cs = ScreenContext::theme(this).colorScheme;
    // Members get the primary colour on the avatar and name, plus a trailing star.
    const bool member = group.isMember();
    auto* row = new QPushButton(parent);
    row->setObjectName(QStringLiteral("analyticsDeviceRow"));
    row->setProperty("deviceCode", group.deviceCode);
    row->setCursor(Qt::PointingHandCursor);
    // The selector is qualified by object name, so the row's rules do not reach the labels inside
    // it.
    row->setStyleSheet(QStringLiteral("QPushButton#analyticsDeviceRow { background: %1; border: 1px solid %2;"
                                      " border-radius: 12px; text-align: left; }"
                                      " QPushButton#analyticsDeviceRow:hover { border-color: %3; }")
                           .arg(ControlStyle::cssColor(cs.surfaceContainerLow),
                                ControlStyle::cssColor(cs.outlineVariant), ControlStyle::cssColor(cs.primary)));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(12);

    const QColor iconColor = member ? cs.primary : cs.onSurfaceVariant;
    auto* avatar = new QLabel(row);
    avatar->setFixedSize(40, 40);
    avatar->setAlignment(Qt::AlignCenter);
    avatar->setPixmap(MaterialIcon::pixmap(MaterialIcon::person, iconColor, 22));
    avatar->setStyleSheet(
        QStringLiteral("background: %1; border-radius: 20px;").arg(ControlStyle::cssColor(atOpacity(iconColor, 0.12))));
    layout->addWidget(avatar);

    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    // The same text, star included, becomes the row's accessible name.
    const QString name = group.name(8) + (member ? QStringLiteral(" \u2605") : QString());
    auto* nameLabel = new QLabel(row);
    nameLabel->setObjectName(QStringLiteral("name"));
    ResponsiveText::bodyLarge(this, member ? cs.primary : cs.onSurface, 600).applyTo(nameLabel);
    // The name is cut at 360 pixels with an ellipsis, and the full text is kept in the fullText
    // property.
    nameLabel->setText(nameLabel->fontMetrics().elidedText(name, Qt::ElideRight, 360));
    nameLabel->setProperty("fullText", name);
    texts->addWidget(nameLabel);
    // first() requires each group to hold at least one scan; the system name is taken from that
    // first scan.
    const ScanLogModel& first = group.scans.first();
    QStringList details;
    if (first.osName && !first.osName->isEmpty())
        details << AppLocalizations::serverText(*first.osName);
    // The latest scan's time is shown in local time as year/month/day hours:minutes.
    details << group.latestScan().toLocalTime().toString(QStringLiteral("yyyy/MM/dd HH:mm"));
    // Refused attempts are not scans: the count leaves them out and says how many there were.
    if (const qsizetype refused = group.refused(); refused > 0)
        details << AppLocalizations::translateParams(QStringLiteral("orgScanRefusedCount"),
                                                     {{QStringLiteral("n"), qlonglong(refused)}});
    // A system's Latin name never trails the date after it on a right-to-left page.
    const QString detail = AppLocalizations::joinIsolated(details, QStringLiteral("  \u00b7  "));
    auto* detailLabel = new QLabel(detail, row);
    detailLabel->setObjectName(QStringLiteral("detail"));
    ResponsiveText::bodySmall(this, cs.onSurfaceVariant).applyTo(detailLabel);
    texts->addWidget(detailLabel);
    layout->addLayout(texts, 1);

    // The count shows only counted scans, followed by the per-device limit when the code has one.
    auto* count = new QLabel(OrgScanGroups::deviceCountText(group.counted(), m_code.maxScansPerDevice), row);
    count->setObjectName(QStringLiteral("count"));
    count->setLayoutDirection(Qt::LeftToRight); // "scans / limit" reads left to right on every page
    ResponsiveText::bodyLarge(this, cs.onSurface, 700).applyTo(count);
    layout->addWidget(count);
    auto* arrow = new QLabel(row);
    // The chevron points toward the page's trailing edge, which is left on a right-to-left page.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    arrow->setPixmap(
        MaterialIcon::pixmap(rtl ? MaterialIcon::chevronLeft : MaterialIcon::chevronRight, cs.onSurfaceVariant, 22));
    layout->addWidget(arrow);
    // The minimum height follows the inner layout, because a QPushButton's size hint does not
    // account for a layout set on it.
    row->setMinimumHeight(layout->sizeHint().height());
    row->setAccessibleName(name);
    const QString device = group.deviceCode;
    // The device code is copied into the lambda, so the tap opens the device this row was built
    // for.
    connect(row, &QPushButton::clicked, this, [this, device] { openDevicePage(device); });
    return row;
}
