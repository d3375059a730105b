// The wallet page's views: the bar with its PDF and refresh buttons, the tab
// bar, the body states (progress, failed load, tabs) and the three tabs with
// their cards, chips and tiles. Every change rebuilds the tabs' rows whole.
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/app_localizations.h"
#include "core/material_icon.h"
#include "core/responsive_text.h"
#include "core/theme/base_theme.h"
#include "providers/smart_account_provider.h"
#include "screens/org/org_page_frame.h"
#include "screens/org/org_style.h"
#include "screens/org/wallet_screen.h"
#include "screens/org/wallet_view.h"
#include "ui/control_style.h"
#include "ui/screen_context.h"
#include "widgets/common/clamped_label.h"
#include "widgets/common/empty_state_widget.h"
#include "widgets/common/screen_title_bar.h"
#include "widgets/reader/busy_spinner.h"

namespace {

// Fixed accent colours that stay the same in light and dark themes: green marks gains and approved
// requests, teal marks scan amounts, and orange marks pending requests.
const QColor kWalletGreen(0x43, 0xA0, 0x47);
const QColor kWalletTeal(0x00, 0x89, 0x7B);
const QColor kWalletOrange(0xFB, 0x8C, 0x00);

// Makes an auto-raised 24px bar button with no icon yet; rebuild() sets the icon so it follows the
// theme. The tooltip also serves as the accessible name.
QToolButton* barButton(QWidget* parent, const QString& name, const QString& tip)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setIconSize(QSize(24, 24));
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    return b;
}

// Wraps OrgStyle::label and sets an object name only when one is given, so tests and stylesheets
// can find named labels. An empty name keeps whatever name OrgStyle::label set.
QLabel* walletLabel(const QString& text, const TextStyle& style, QWidget* parent, const QString& name = {})
{
    QLabel* l = OrgStyle::label(text, style, parent);
    if (!name.isEmpty())
        l->setObjectName(name);
    return l;
}

// The label is fixed to the pixmap's size, so layouts give the icon exactly size×size pixels and
// never stretch it.
QLabel* iconLabel(char32_t icon, const QColor& color, int size, QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setPixmap(MaterialIcon::pixmap(icon, color, size));
    l->setFixedSize(size, size);
    return l;
}

// Builds a plain widget that paints its own rounded fill through a stylesheet. WA_StyledBackground
// is required, because without it a bare QWidget ignores the stylesheet background. The rule is
// scoped to "#name", so it does not spread to child widgets with other names. For example, name
// "txTile" and radius 12 give "#txTile { background: …; border-radius: 12px; }". The default
// invalid border colour leaves out the border clause.
QWidget* roundedBox(QWidget* parent, const QString& name, const QColor& fill, const QColor& border = QColor(),
                    int radius = 14)
{
    auto* box = new QWidget(parent);
    box->setObjectName(name);
    box->setAttribute(Qt::WA_StyledBackground);
    QString css = QStringLiteral("#%1 { background: %2; border-radius: %3px;")
                      .arg(name, ControlStyle::cssColor(fill))
                      .arg(radius);
    if (border.isValid())
        css += QStringLiteral(" border: 1px solid %1;").arg(ControlStyle::cssColor(border));
    box->setStyleSheet(css + QStringLiteral(" }"));
    return box;
}

} // namespace

// Builds the page once, in this order: bar buttons, the three-button tab bar, then the body stack
// with progress, failed and tabs pages. It then hooks provider changes to rebuild() and runs the
// first rebuild. Everything that depends on theme, language or data is set in rebuild() and its
// helpers, not here.
void WalletScreen::buildFrame()
{
    QVBoxLayout* column = OrgPageFrame::addColumnWithBar(this, m_bar);
    connect(m_bar, &ScreenTitleBar::backRequested, this, [this] { leave(); });
    auto* pdf = barButton(m_bar, QStringLiteral("walletPdfButton"), loc("exportPDF"));
    connect(pdf, &QToolButton::clicked, this, [this] { sharePdf(); });
    auto* refresh = barButton(m_bar, QStringLiteral("walletRefreshButton"), loc("refresh"));
    // Refresh and the failed page's retry both call load(false).
    connect(refresh, &QToolButton::clicked, this, [this] { load(false); });
    m_bar->addAction(pdf);
    m_bar->addAction(refresh);
    // Kept so rebuild() can recolour their icons, refresh their tooltips and disable PDF export
    // while loading.
    m_pdfButton = pdf;
    m_refreshButton = refresh;

    m_tabBar = new QWidget(this);
    m_tabBar->setObjectName(QStringLiteral("walletTabBar"));
    auto* tabRow = new QHBoxLayout(m_tabBar);
    tabRow->setContentsMargins(12, 0, 12, 0);
    tabRow->setSpacing(4);
    // Button i selects page i of m_tabs, so the button order must match the page order built
    // below. Text and icons are left empty here and set by styleTabButtons().
    for (int i = 0; i < 3; ++i) {
        auto* tab = new QToolButton(m_tabBar);
        tab->setObjectName(QStringLiteral("walletTab%1").arg(i));
        tab->setCheckable(true);
        tab->setCursor(Qt::PointingHandCursor);
        tab->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        tab->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        tab->setMinimumHeight(58);
        tab->setIconSize(QSize(22, 22));
        // i is captured by value, so each button keeps its own index after the loop ends.
        connect(tab, &QToolButton::clicked, this, [this, i] { setCurrentTab(i); });
        tabRow->addWidget(tab, 1);
        m_tabButtons << tab;
    }
    column->addWidget(m_tabBar);

    m_body = new QStackedWidget(this);
    m_progressPage = new QWidget(m_body);
    auto* progressColumn = new QVBoxLayout(m_progressPage);
    auto* spinner = new BusySpinner(QColor(), 40, m_progressPage);
    spinner->setObjectName(QStringLiteral("walletProgress"));
    progressColumn->addWidget(spinner, 0, Qt::AlignCenter);
    m_body->addWidget(m_progressPage);

    m_failedPage = new QWidget(m_body);
    m_failedPage->setObjectName(QStringLiteral("walletLoadFailed"));
    // The layout starts empty. rebuild() gets it back through layout() and refills it each time
    // the load fails.
    new QVBoxLayout(m_failedPage);
    m_body->addWidget(m_failedPage);

    m_tabs = new QStackedWidget(m_body);
    m_tabs->setObjectName(QStringLiteral("walletTabs"));
    // Each tab gets a scrolling body. m_tabBodies and m_tabRows are filled in loop order, and the
    // tab constants index into them, so those constants must stay within 0..2. The transactions
    // tab uses 6px row spacing for its denser list; the other tabs use 14px.
    for (int i = 0; i < 3; ++i) {
        auto* page = new QWidget(m_tabs);
        auto* pageColumn = new QVBoxLayout(page);
        pageColumn->setContentsMargins(0, 0, 0, 0);
        QWidget* body = nullptr;
        QVBoxLayout* rows = nullptr;
        OrgPageFrame::addScrollingBody(page, pageColumn, QMargins(16, 16, 16, 24), i == transactionsTab ? 6 : 14, body,
                                       rows);
        m_tabs->addWidget(page);
        m_tabBodies << body;
        m_tabRows << rows;
    }
    m_body->addWidget(m_tabs);
    column->addWidget(m_body, 1);
    // Parented to this screen. On every provider change it redraws the whole page through
    // rebuild().
    new ProviderWatcher(this, [this] { rebuild(); });
    // m_body is set by now, so rebuild()'s guard passes and the first state is drawn straight
    // away.
    rebuild();
}

// Indexes outside 0..2, or calls made before buildFrame() has created m_tabs, change nothing. For
// example, setCurrentTab(3) returns at once. After a switch the buttons are restyled so the
// highlight moves.
void WalletScreen::setCurrentTab(int tab)
{
    if (tab < 0 || tab > 2 || !m_tabs)
        return;
    m_tabs->setCurrentIndex(tab);
    styleTabButtons();
}

// Restyles all tab buttons from the current theme and language. icons and keys are parallel to the
// three buttons. Before buildFrame() m_tabButtons is empty, so the loop does nothing.
void WalletScreen::styleTabButtons()
{
    const ColorScheme& cs = ScreenContext::theme(this).colorScheme;
    static const char32_t icons[3] = {MaterialIcon::accountBalanceWallet, MaterialIcon::receiptLong,
                                      MaterialIcon::barChart};
    static const char* keys[3] = {"walletBalance", "walletTransactions", "walletStats"};
    for (int i = 0; i < m_tabButtons.size(); ++i) {
        // Every element was created as a QToolButton in buildFrame().
        auto* tab = static_cast<QToolButton*>(m_tabButtons[i]);
        const bool selected = currentTab() == i;
        const QColor ink = selected ? cs.primary : cs.onSurfaceVariant;
        tab->setChecked(selected);
        // The text is reloaded from the localisation key on every call, so a language change shows
        // up on the next restyle.
        tab->setText(loc(keys[i]));
        tab->setAccessibleName(tab->text());
        tab->setIcon(MaterialIcon::icon(icons[i], ink, 22));
        QFont f = tab->font();
        // The font starts from 11 and is scaled by ResponsiveText, then rounded to whole pixels.
        // Only the weight differs between selected and unselected tabs.
        f.setPixelSize(qRound(ResponsiveText::getResponsiveSize(this, 11)));
        f.setWeight(selected ? QFont::DemiBold : QFont::Normal);
        tab->setFont(f);
        // Unselected tabs keep a transparent 3px bottom border. Every button therefore has the
        // same height, and moving the selection does not shift the row. The selected tab also gets
        // an 8% primary tint behind it.
        tab->setStyleSheet(
            QStringLiteral("QToolButton { color: %1; background: %2; border: none; border-bottom: 3px solid %3;"
                           " border-radius: 0; padding: 4px; }")
                .arg(ControlStyle::cssColor(ink),
                     ControlStyle::cssColor(selected ? atOpacity(cs.primary, 0.08) : QColor(Qt::transparent)),
                     ControlStyle::cssColor(selected ? cs.primary : QColor(Qt::transparent))));
    }
}

// Does nothing until buildFrame() has run. Otherwise it reapplies bar theme, title, icons and
// tooltips, then picks one body page: the spinner while loading, the failed state when there is no
// wallet, and otherwise the tabs, with all three rebuilt from scratch.
void WalletScreen::rebuild()
{
    if (!m_body)
        return;
    const ThemeData& theme = ScreenContext::theme(this);
    const ColorScheme& cs = theme.colorScheme;
    OrgPageFrame::applyTheme(this, m_bar, theme);
    m_bar->titleLabel()->setText(loc("walletTitle"));
    ResponsiveText::headlineMedium(this, cs.onSurface, 700).applyTo(m_bar->titleLabel());
    static_cast<QToolButton*>(m_pdfButton)->setIcon(MaterialIcon::icon(MaterialIcon::pictureAsPdf, cs.primary, 24));
    static_cast<QToolButton*>(m_refreshButton)->setIcon(MaterialIcon::icon(MaterialIcon::refresh, cs.primary, 24));
    m_pdfButton->setToolTip(loc("exportPDF"));
    m_refreshButton->setToolTip(loc("refresh"));
    // PDF export is turned off while a load is in progress. Refresh stays on.
    m_pdfButton->setEnabled(!m_loading);
    styleTabButtons();
    // The spinner was created with an invalid colour in buildFrame(), so it gets the theme's
    // primary colour here.
    if (auto* spinner = m_progressPage->findChild<BusySpinner*>())
        spinner->setColor(cs.primary);

    if (m_loading) {
        m_body->setCurrentWidget(m_progressPage);
        return;
    }
    if (!m_wallet) {
        // The cast relies on buildFrame() having given this page a QVBoxLayout. Clearing first
        // stops repeated failures from piling up several empty states.
        auto* column = static_cast<QVBoxLayout*>(m_failedPage->layout());
        OrgPageFrame::clearRows(column);
        auto* failed = new EmptyStateWidget(
            MaterialIcon::wifiOff, loc("loadFailedNetwork"), std::nullopt, [this] { load(false); }, 64, m_failedPage);
        failed->setObjectName(QStringLiteral("walletFailedState"));
        // The retry button may be missing, so its text is set only when it exists.
        if (failed->retryButton())
            failed->retryButton()->setText(loc("tryAgain"));
        column->addWidget(failed, 1, Qt::AlignCenter);
        m_body->setCurrentWidget(m_failedPage);
        return;
    }
    m_body->setCurrentWidget(m_tabs);
    rebuildBalanceTab();
    rebuildTransactionsTab();
    rebuildStatsTab();
}

// Builds one balance card parented to the balance tab's body. The fill is 16% of the accent in
// dark themes and 8% in light ones, with a 30% border. The value is shown as a plain integer, so
// 1500 reads "1500" with no digit grouping.
QWidget* WalletScreen::balanceCard(const QString& name, qint64 value, const QString& labelKey, char32_t icon,
                                   const QColor& color)
{
    const ColorScheme& cs = ScreenContext::theme(this).colorScheme;
    QWidget* card =
        roundedBox(m_tabBodies[balanceTab], name, atOpacity(color, cs.dark ? 0.16 : 0.08), atOpacity(color, 0.3), 16);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 18, 16, 18);
    column->setSpacing(6);
    column->addWidget(iconLabel(icon, color, 28, card), 0, Qt::AlignHCenter);
    QLabel* number = walletLabel(QString::number(value), ResponsiveText::responsive(this, 32, color, 700), card,
                                 QStringLiteral("value"));
    number->setAlignment(Qt::AlignCenter);
    column->addWidget(number);
    QLabel* label = walletLabel(loc(labelKey), ResponsiveText::bodyMedium(this, cs.onSurfaceVariant), card);
    label->setAlignment(Qt::AlignCenter);
    column->addWidget(label);
    return card;
}

// Clears the balance rows and refills them: two cards with equal stretch side by side, then the
// special-requests section and the pending banner when they apply. The final stretch keeps the
// content at the top.
void WalletScreen::rebuildBalanceTab()
{
    QVBoxLayout* rows = m_tabRows[balanceTab];
    OrgPageFrame::clearRows(rows);
    const ColorScheme& cs = ScreenContext::theme(this).colorScheme;
    auto* cards = new QWidget(m_tabBodies[balanceTab]);
    auto* cardRow = new QHBoxLayout(cards);
    cardRow->setContentsMargins(0, 0, 0, 0);
    cardRow->setSpacing(12);
    // rebuild() calls this only when m_wallet is set. The null check still makes a missing wallet
    // read as 0.
    cardRow->addWidget(balanceCard(QStringLiteral("qrBalanceCard"), m_wallet ? m_wallet->qrBalance : 0,
                                   QStringLiteral("walletQrBalance"), MaterialIcon::qrCode2, cs.primary),
                       1);
    cardRow->addWidget(balanceCard(QStringLiteral("scanBalanceCard"), m_wallet ? m_wallet->scanBalance : 0,
                                   QStringLiteral("walletScanBalance"), MaterialIcon::barChart, kWalletTeal),
                       1);
    rows->addWidget(cards);
    // The section appears only when contact settings exist and at least one of the three channels
    // is enabled.
    if (m_contactSettings
        && (m_contactSettings->whatsappEnabled || m_contactSettings->emailEnabled
            || m_contactSettings->directRequestEnabled))
        rows->addWidget(specialRequestsSection());
    if (m_pendingRequest)
        rows->addWidget(pendingBanner(*m_pendingRequest));
    rows->addStretch(1);
}

// Created without a parent. Adding it to a rows layout reparents it to that layout's widget.
QWidget* WalletScreen::emptyState(char32_t icon)
{
    auto* empty = new EmptyStateWidget(icon, loc("walletNoTransactions"));
    empty->setObjectName(QStringLiteral("walletEmptyState"));
    return empty;
}

// Rebuilds the transactions tab from scratch: a row of filter chips, then either request tiles or
// transaction tiles depending on m_txFilter. Every chip click goes through selectFilter(), and the
// tab is redrawn as a whole rather than edited in place.
void WalletScreen::rebuildTransactionsTab()
{
    QVBoxLayout* rows = m_tabRows[transactionsTab];
    QWidget* body = m_tabBodies[transactionsTab];
    OrgPageFrame::clearRows(rows);
    const ColorScheme& cs = ScreenContext::theme(this).colorScheme;

    auto* chips = new QWidget(body);
    chips->setObjectName(QStringLiteral("walletChips"));
    auto* chipRow = new QHBoxLayout(chips);
    chipRow->setContentsMargins(0, 0, 0, 8);
    chipRow->setSpacing(8);
    // labels and icons are read by the position of each key in filterKeys(), so filterKeys() must
    // have at most five entries, in this order.
    static const char* labels[5] = {"walletFilterAll", "walletFilterRequest", "walletFilterPurchase",
                                    "walletFilterConsume", "walletFilterRefund"};
    static const char32_t icons[5] = {MaterialIcon::apps, MaterialIcon::pendingActions, MaterialIcon::add,
                                      MaterialIcon::remove, MaterialIcon::refresh};
    for (int i = 0; i < filterKeys().size(); ++i) {
        const QString key = filterKeys()[i];
        const bool selected = key == m_txFilter;
        auto* chip = new QPushButton(loc(labels[i]), chips);
        chip->setObjectName(QStringLiteral("chip_") + key);
        chip->setCheckable(true);
        chip->setChecked(selected);
        chip->setCursor(Qt::PointingHandCursor);
        // The selected chip is filled with primary and has a white icon and text. The others are
        // outlined on the low surface colour.
        chip->setIcon(MaterialIcon::icon(icons[i], selected ? QColor(Qt::white) : cs.onSurfaceVariant, 16));
        chip->setStyleSheet(
            selected
                ? QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 16px;"
                                 " padding: 6px 14px; font-weight: 600; }")
                      .arg(ControlStyle::cssColor(cs.primary))
                : QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3;"
                                 " border-radius: 16px; padding: 6px 14px; }")
                      .arg(ControlStyle::cssColor(cs.surfaceContainerLow), ControlStyle::cssColor(cs.onSurfaceVariant),
                           ControlStyle::cssColor(cs.outlineVariant)));
        // The key is captured by value, so the lambda does not depend on the loop variable.
        connect(chip, &QPushButton::clicked, this, [this, key] { selectFilter(key); });
        chipRow->addWidget(chip);
    }
    chipRow->addStretch(1);
    rows->addWidget(chips);

    // Only the "request" filter changes the data source. It lists the requests that
    // WalletView::requestFilterList builds from m_requests and the pending request. Every other
    // filter shows m_transactions whole, without narrowing it here.
    if (m_txFilter == QLatin1String("request")) {
        const QList<PurchaseRequestModel> list = WalletView::requestFilterList(m_requests, m_pendingRequest);
        // An empty list shows one empty state; the loop below then adds nothing.
        if (list.isEmpty())
            rows->addWidget(emptyState(MaterialIcon::pendingActions));
        for (const PurchaseRequestModel& request : list)
            rows->addWidget(requestTile(request));
    } else {
        if (m_transactions.isEmpty())
            rows->addWidget(emptyState(MaterialIcon::receiptLong));
        for (const WalletTransactionModel& tx : m_transactions)
            rows->addWidget(txTile(tx));
    }
    rows->addStretch(1);
}

// Builds one transaction row from WalletView::txRow. A gain tone is drawn green with a plus sign;
// any other tone uses the theme's error colour with a minus. The row has three parts: a round sign
// badge, a text column, and a trailing column with the amounts and time.
QWidget* WalletScreen::txTile(const WalletTransactionModel& tx)
{
    const ColorScheme& cs = ScreenContext::theme(this).colorScheme;
    const WalletView::TxRow row = WalletView::txRow(tx);
    const bool gain = row.tone == WalletView::Tone::gain;
    const QColor color = gain ? kWalletGreen : cs.error;
    QWidget* tile =
        roundedBox(m_tabBodies[transactionsTab], QStringLiteral("txTile"), cs.surfaceContainerLow, QColor(), 12);
    auto* line = new QHBoxLayout(tile);
    line->setContentsMargins(12, 10, 12, 10);
    line->setSpacing(12);
    // A radius of 18 on a 36×36 box makes the badge a circle.
    QWidget* sign = roundedBox(tile, QStringLiteral("txSign"), atOpacity(color, 0.14), QColor(), 18);
    sign->setFixedSize(36, 36);
    auto* signLayout = new QVBoxLayout(sign);
    signLayout->setContentsMargins(0, 0, 0, 0);
    signLayout->addWidget(iconLabel(gain ? MaterialIcon::add : MaterialIcon::remove, color, 20, sign), 0,
                          Qt::AlignCenter);
    line->addWidget(sign, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    texts->addWidget(
        walletLabel(row.label, ResponsiveText::bodyLarge(this, cs.onSurface, 600), tile, QStringLiteral("txLabel")));
    // The reason takes two lines at most; a longer one ends with an ellipsis.
    auto* detail = new ClampedLabel(row.detail, 2, tile);
    detail->setCodeSpans(row.detailCodes); // the codes a reason names, in the code face as everywhere
    ResponsiveText::bodyMedium(this, cs.onSurfaceVariant).applyTo(detail);
    detail->setObjectName(QStringLiteral("txDetail"));
    texts->addWidget(detail);
    if (!row.member.isEmpty()) {
        // A member's name is often Latin: it starts at the leading edge of the row in either direction.
        QLabel* member =
            walletLabel(row.member, ResponsiveText::bodySmall(this, cs.primary), tile, QStringLiteral("txMember"));
        OrgStyle::alignToStart(member);
        texts->addWidget(member);
    }
    // Stretch 1 gives the text column all spare width, so the amounts column keeps to the trailing
    // edge.
    line->addLayout(texts, 1);

    auto* amounts = new QVBoxLayout();
    amounts->setSpacing(2);
    // Captures tile and amounts by reference. It is only used before this function returns.
    const auto trailing = [&](const QString& text, const TextStyle& style, const QString& name) {
        QLabel* l = walletLabel(text, style, tile, name);
        l->setWordWrap(false);
        l->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
        // Signed numbers read left to right in every language.
        l->setLayoutDirection(Qt::LeftToRight);
        amounts->addWidget(l, 0, Qt::AlignTrailing);
    };
    // Amount lines appear only when txRow produced text for them. The time line is always added.
    if (!row.qrText.isEmpty())
        trailing(row.qrText, ResponsiveText::bodyLarge(this, color, 700), QStringLiteral("txQr"));
    if (!row.scanText.isEmpty())
        trailing(row.scanText, ResponsiveText::bodyLarge(this, color, 700), QStringLiteral("txScan"));
    trailing(row.time, ResponsiveText::bodySmall(this, cs.onSurfaceVariant), QStringLiteral("txTime"));
    line->addLayout(amounts);
    return tile;
}

// Builds one purchase-request row. Pending requests are orange with an hourglass, approved ones
// green with a check, and any other state uses the error colour with a cancel icon. The row shows
// a title with a state badge, the positive QR and scan amounts, and a trailing column with the
// time and an optional USD price.
QWidget* WalletScreen::requestTile(const PurchaseRequestModel& request)
{
    const ColorScheme& cs = ScreenContext::theme(this).colorScheme;
    const WalletView::RequestState state = WalletView::requestState(request.status);
    const QColor color = state == WalletView::RequestState::pending ? kWalletOrange
        : state == WalletView::RequestState::approved               ? kWalletGreen
                                                                    : cs.error;
    const char32_t icon = state == WalletView::RequestState::pending ? MaterialIcon::hourglassTop
        : state == WalletView::RequestState::approved                ? MaterialIcon::checkCircle
                                                                     : MaterialIcon::cancel;
    QWidget* tile =
        roundedBox(m_tabBodies[transactionsTab], QStringLiteral("requestTile"), cs.surfaceContainerLow, QColor(), 12);
    auto* line = new QHBoxLayout(tile);
    line->setContentsMargins(12, 10, 12, 10);
    line->setSpacing(12);
    QWidget* circle = roundedBox(tile, QStringLiteral("requestIcon"), atOpacity(color, 0.14), QColor(), 18);
    circle->setFixedSize(36, 36);
    auto* circleLayout = new QVBoxLayout(circle);
    circleLayout->setContentsMargins(0, 0, 0, 0);
    circleLayout->addWidget(iconLabel(icon, color, 20, circle), 0, Qt::AlignCenter);
    line->addWidget(circle, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout();
    texts->setSpacing(4);
    auto* titleRow = new QHBoxLayout();
    titleRow->setSpacing(8);
    QLabel* title = walletLabel(loc("walletFilterRequest"), ResponsiveText::bodyLarge(this, cs.onSurface, 600), tile);
    title->setWordWrap(false);
    titleRow->addWidget(title);
    QLabel* badge = walletLabel(loc(WalletView::requestBadgeKey(state)), ResponsiveText::bodySmall(this, color, 600),
                                tile, QStringLiteral("requestBadge"));
    badge->setWordWrap(false);
    // The badge rule is added after whatever style walletLabel set. It is scoped to #requestBadge,
    // so it only fills this label's pill background.
    badge->setStyleSheet(badge->styleSheet()
                         + QStringLiteral(" QLabel#requestBadge { background: %1; border-radius: 8px;"
                                          " padding: 1px 8px; }")
                               .arg(ControlStyle::cssColor(atOpacity(color, 0.14))));
    titleRow->addWidget(badge);
    titleRow->addStretch(1);
    texts->addLayout(titleRow);
    auto* amountRow = new QHBoxLayout();
    amountRow->setSpacing(6);
    // Only positive amounts are shown. When both are zero, the amount row holds just its stretch.
    if (request.qrAmount > 0) {
        amountRow->addWidget(iconLabel(MaterialIcon::qrCode2, cs.primary, 16, tile));
        // The LTR isolate keeps "+5 QR" together, with the sign before the number, inside
        // right-to-left text.
        QLabel* qr = walletLabel(AppLocalizations::isolateLeftToRight(QStringLiteral("+%1 QR").arg(request.qrAmount)),
                                 ResponsiveText::bodyMedium(this, cs.primary, 600), tile, QStringLiteral("requestQr"));
        qr->setWordWrap(false);
        amountRow->addWidget(qr);
    }
    if (request.scanAmount > 0) {
        amountRow->addWidget(iconLabel(MaterialIcon::barChart, kWalletTeal, 16, tile));
        QLabel* scans =
            walletLabel(AppLocalizations::isolateLeftToRight(QStringLiteral("+%1").arg(request.scanAmount)),
                        ResponsiveText::bodyMedium(this, kWalletTeal, 600), tile, QStringLiteral("requestScan"));
        scans->setWordWrap(false);
        amountRow->addWidget(scans);
    }
    amountRow->addStretch(1);
    texts->addLayout(amountRow);
    line->addLayout(texts, 1);

    auto* right = new QVBoxLayout();
    right->setSpacing(4);
    QLabel* time =
        walletLabel(WalletView::shortTime(request.requestedAt), ResponsiveText::bodySmall(this, cs.onSurfaceVariant),
                    tile, QStringLiteral("requestTime"));
    time->setWordWrap(false);
    // Forced left to right so the time reads the same way in every language.
    time->setLayoutDirection(Qt::LeftToRight);
    right->addWidget(time, 0, Qt::AlignTrailing);
    // The USD price is optional. A missing or non-positive value hides the line.
    if (request.purchaseAmountUsd && *request.purchaseAmountUsd > 0) {
        QLabel* usd = walletLabel(WalletView::usdCents(*request.purchaseAmountUsd),
                                  ResponsiveText::bodyMedium(this, color, 700), tile, QStringLiteral("requestUsd"));
        usd->setWordWrap(false);
        right->addWidget(usd, 0, Qt::AlignTrailing);
    }
    line->addLayout(right);
    return tile;
}

// Rebuilds the stats tab from scratch. It shows a spinner while stats load, an empty state when
// there are none, and otherwise a list of titled sections of label/value lines.
void WalletScreen::rebuildStatsTab()
{
    QVBoxLayout* rows = m_tabRows[statsTab];
    QWidget* body = m_tabBodies[statsTab];
    OrgPageFrame::clearRows(rows);
    const ColorScheme& cs = ScreenContext::theme(this).colorScheme;
    if (m_statsLoading) {
        auto* spinner = new BusySpinner(cs.primary, 36, body);
        spinner->setObjectName(QStringLiteral("statsProgress"));
        rows->addWidget(spinner, 0, Qt::AlignCenter);
        rows->addStretch(1);
        return;
    }
    if (!m_stats) {
        rows->addWidget(emptyState(MaterialIcon::barChart));
        rows->addStretch(1);
        return;
    }
    QWidget* section = nullptr;
    QVBoxLayout* sectionRows = nullptr;
    // Each call starts a new section card and points section and sectionRows at it. Later stat()
    // calls append to it, so stat() must never run before the first title().
    const auto title = [&](const QString& key) {
        section = roundedBox(body, QStringLiteral("statsSection"), cs.surfaceContainerLow, QColor(), 14);
        sectionRows = new QVBoxLayout(section);
        sectionRows->setContentsMargins(16, 14, 16, 14);
        sectionRows->setSpacing(8);
        sectionRows->addWidget(walletLabel(loc(key), ResponsiveText::bodyLarge(this, cs.primary, 700), section,
                                           QStringLiteral("sectionTitle")));
        rows->addWidget(section);
    };
    const auto stat = [&](const QString& label, const QString& value) {
        auto* line = new QHBoxLayout();
        QLabel* l = walletLabel(label, ResponsiveText::bodyMedium(this, cs.onSurfaceVariant), section,
                                QStringLiteral("statLabel"));
        line->addWidget(l, 1);
        QLabel* v = walletLabel(value, ResponsiveText::bodyMedium(this, cs.onSurface, 700), section,
                                QStringLiteral("statValue"));
        v->setWordWrap(false);
        // Values are forced left to right so numbers and the "QR" suffix keep their order in
        // right-to-left layouts.
        v->setLayoutDirection(Qt::LeftToRight);
        line->addWidget(v);
        sectionRows->addLayout(line);
    };
    const WalletStats& s = *m_stats;
    title(QStringLiteral("walletTotalPurchased"));
    stat(QStringLiteral("QR"), QString::number(s.purchasedQr));
    stat(loc("walletScanBalance"), QString::number(s.purchasedScans));
    // The USD line appears only for a positive purchased total.
    if (s.purchasedUsd > 0)
        stat(QStringLiteral("USD"), WalletView::usdCents(s.purchasedUsd));
    title(QStringLiteral("walletTotalConsumed"));
    stat(QStringLiteral("QR"), QString::number(s.consumedQr));
    stat(loc("walletScanBalance"), QString::number(s.consumedScans));
    title(QStringLiteral("walletTotalRefunded"));
    // The refunded section has only a scan line; there is no QR refund figure.
    stat(loc("walletScanBalance"), QString::number(s.refundedScans));
    if (!s.topMembers.isEmpty()) {
        title(QStringLiteral("walletTopMembers"));
        // Members are numbered from 1 in list order. The first member shows as "1. " plus their
        // name, and a qrConsumed of 12 shows as "12 QR", isolated left to right.
        for (int i = 0; i < s.topMembers.size(); ++i)
            stat(QStringLiteral("%1. %2").arg(i + 1).arg(s.topMembers[i].name),
                 AppLocalizations::isolateLeftToRight(QStringLiteral("%1 QR").arg(s.topMembers[i].qrConsumed)));
    }
    rows->addStretch(1);
}
