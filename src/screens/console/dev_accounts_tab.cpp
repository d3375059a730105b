/*
 * Shows the console's accounts as a row of totals, the console's search field and a stack of
 * pages: a progress spinner, a network failure with retry, a "no accounts" note, or a scrolling
 * grid of account cards. refresh() reads the loading, failed and accounts state from the console,
 * picks the page and rebuilds both the totals and the cards from scratch. DevAccountsGrid places
 * the cards itself on every resize, switching between a grid and one column at 600 wide. Search,
 * retry and card actions all call back into the console, which reloads and asks for a new
 * refresh().
 */
#include "screens/console/dev_accounts_tab.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/app_localizations.h"
#include "core/material_icon.h"
#include "core/theme/base_theme.h"
#include "screens/console/dev_account_card.h"
#include "screens/console/developer_screen.h"
#include "ui/control_style.h"
#include "ui/screen_context.h"
#include "widgets/common/empty_state_widget.h"
#include "widgets/reader/busy_spinner.h"

namespace {

// From this grid width (inclusive) the cards stand in columns; narrower grids lay them out one per
// row.
constexpr int kAccountsGridFrom = 600;
constexpr int kAccountsCellMax = 420;
constexpr int kAccountsCellHeight = 150;
constexpr int kAccountsGap = 10;
constexpr int kAccountsTail = 100;

// The account cards: from 600 wide a grid of cells at most 420 wide and 150
// high, below that one column of cards at their own height; 100 free after
// the last card.
class DevAccountsGrid : public QWidget {
public:
    using QWidget::QWidget;

    // Takes over the list and places the cards at once. The old cards are not deleted here;
    // rebuildCards() disposes of them before handing over new ones.
    void setCards(QList<DevAccountCard*> cards)
    {
        m_cards = std::move(cards);
        relayout();
    }
    const QList<DevAccountCard*>& cards() const { return m_cards; }
    // Uses the same 600 threshold as relayout(), so it matches the layout last applied at the
    // current width.
    bool isGrid() const { return width() >= kAccountsGridFrom; }

protected:
    // Every width change places all cards again, because both the column count and the mode depend
    // on the width.
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        relayout();
    }

private:
    void relayout()
    {
        // Cards are positioned by hand with setGeometry, not by a layout. The widget's minimum
        // height is the only thing that tells the scroll area how tall the content is.
        const int w = width();
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        int y = 0;
        if (w >= kAccountsGridFrom) {
            // Equals ceil(w / 430). For example, w = 900 gives 1329 / 430 = 2.09, which truncates
            // to 2... no: (900 + 429) / 430 = 3 columns, then cell = (900 − 2·10) / 3 = 293.
            const int columns =
                std::max(1, (w + kAccountsGap + kAccountsCellMax - 1) / (kAccountsCellMax + kAccountsGap));
            const int cell = (w - (columns - 1) * kAccountsGap) / columns;
            for (int i = 0; i < m_cards.size(); ++i) {
                const int column = i % columns;
                const int row = i / columns;
                int x = column * (cell + kAccountsGap);
                // Right-to-left mirrors each column, so the first card sits at the right edge.
                if (rtl)
                    x = w - x - cell;
                m_cards[i]->setGeometry(x, row * (kAccountsCellHeight + kAccountsGap), cell, kAccountsCellHeight);
            }
            // Rounds up to count a partly filled last row. For example, 7 cards in 3 columns make
            // 3 rows, so y = 3·160 = 480 and the minimum height is 580.
            const int rows = (int(m_cards.size()) + columns - 1) / columns;
            y = rows * (kAccountsCellHeight + kAccountsGap);
        } else {
            for (DevAccountCard* card : m_cards) {
                // In the single column each card keeps its own preferred height, but never less
                // than 110.
                const int h = std::max(card->sizeHint().height(), 110);
                card->setGeometry(0, y, w, h);
                y += h + kAccountsGap;
            }
        }
        // The 100 extra pixels leave space below the last card. With no cards the height is just
        // 100.
        setMinimumHeight(y + kAccountsTail);
    }

    QList<DevAccountCard*> m_cards;
};

// An icon, a value and a one-line label: one total of the statistics row.
QWidget* devStatTile(char32_t icon, qint64 value, const QString& labelKey, const QColor& color, const QString& name,
                     const ThemeData& theme, QWidget* parent)
{
    // The object name doubles as the CSS id, so the tinted background and rounded corners apply to
    // the tile only, not to its labels.
    auto* tile = new QWidget(parent);
    tile->setObjectName(name);
    tile->setAttribute(Qt::WA_StyledBackground);
    QColor tint = color;
    // The tile's background is the accent colour at 20% opacity on a dark theme and 10% on a light
    // one.
    tint.setAlphaF(theme.isDark() ? 0.2f : 0.1f);
    tile->setStyleSheet(
        QStringLiteral("#%1 { background: %2; border-radius: 12px; }").arg(name, ControlStyle::cssColor(tint)));
    auto* column = new QVBoxLayout(tile);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(2);
    auto* glyph = new QLabel(tile);
    glyph->setPixmap(MaterialIcon::pixmap(icon, color, 20));
    glyph->setAlignment(Qt::AlignCenter);
    auto* number = new QLabel(QString::number(value), tile);
    number->setObjectName(name + QStringLiteral("Value"));
    number->setAlignment(Qt::AlignCenter);
    number->setStyleSheet(QStringLiteral("color: %1; font-size: 16px; font-weight: 700; background: transparent;")
                              .arg(ControlStyle::cssColor(color)));
    auto* label = new QLabel(tile);
    label->setAlignment(Qt::AlignCenter);
    // With an Ignored horizontal policy the text does not widen the tile; the text is cut to 120
    // pixels with an ellipsis, and the tooltip keeps the full wording.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    const QString text = loc(labelKey);
    label->setText(label->fontMetrics().elidedText(text, Qt::ElideRight, 120));
    label->setToolTip(text);
    label->setStyleSheet(QStringLiteral("color: %1; font-size: 11px; background: transparent;")
                             .arg(ControlStyle::cssColor(theme.textColor)));
    column->addWidget(glyph);
    column->addWidget(number);
    column->addWidget(label);
    return tile;
}

} // namespace

// build() must run first, because refresh() fills widgets that build() creates.
DevAccountsTab::DevAccountsTab(DeveloperScreen* console, QWidget* parent)
    : QWidget(parent)
    , m_console(console)
{
    setObjectName(QStringLiteral("devAccountsTab"));
    build();
    refresh();
}

void DevAccountsTab::build()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 0);
    column->setSpacing(10);

    m_stats = new QWidget(this);
    m_stats->setObjectName(QStringLiteral("devAccountsStats"));
    auto* statsRow = new QHBoxLayout(m_stats);
    statsRow->setContentsMargins(0, 0, 0, 0);
    statsRow->setSpacing(8);
    column->addWidget(m_stats);

    // The search field belongs to the console and is moved into this tab. Its text is what the
    // console searches with when it reloads.
    QLineEdit* search = m_console->searchField();
    search->setParent(this);
    search->show();
    search->setMinimumHeight(40);
    // Both actions start without an icon. refresh() finds them by object name and paints them in
    // the current theme colour.
    auto* searchIcon = search->addAction(QIcon(), QLineEdit::LeadingPosition);
    searchIcon->setObjectName(QStringLiteral("devSearchIcon"));
    auto* clear = search->addAction(QIcon(), QLineEdit::TrailingPosition);
    clear->setObjectName(QStringLiteral("devSearchClear"));
    // The clear button appears only while there is text, both at build time and on every edit.
    clear->setVisible(!search->text().isEmpty());
    connect(search, &QLineEdit::textChanged, clear,
            [clear](const QString& text) { clear->setVisible(!text.isEmpty()); });
    // Clearing also reloads, so the full account list returns without pressing Enter.
    connect(clear, &QAction::triggered, this, [this, search] {
        search->clear();
        m_console->loadAccounts();
    });
    connect(search, &QLineEdit::returnPressed, this, [this] { m_console->loadAccounts(); });
    column->addWidget(search);

    // The stack's pages are progress, failed, empty and list. refresh() chooses which one shows.
    m_body = new QStackedWidget(this);
    m_progress = new QWidget(m_body);
    auto* progressColumn = new QVBoxLayout(m_progress);
    auto* spinner = new BusySpinner(QColor(), 40, m_progress);
    spinner->setObjectName(QStringLiteral("devAccountsProgress"));
    progressColumn->addWidget(spinner, 0, Qt::AlignCenter);
    m_body->addWidget(m_progress);

    auto* failed = new EmptyStateWidget(MaterialIcon::wifiOff, loc("loadFailedNetwork"), std::nullopt,
                                        [this] { m_console->loadAccounts(); });
    failed->setObjectName(QStringLiteral("devAccountsFailed"));
    m_failed = failed;
    m_body->addWidget(m_failed);

    m_empty = new QLabel(m_body);
    m_empty->setObjectName(QStringLiteral("devAccountsEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_body->addWidget(m_empty);

    auto* scroll = new QScrollArea(m_body);
    scroll->setObjectName(QStringLiteral("devAccountsScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // With a resizable widget, the grid always matches the viewport's width, which drives its
    // column count. Its minimum height sets how far the area scrolls.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    // Created without a parent; setWidget places it under the scroll area's viewport.
    m_grid = new DevAccountsGrid();
    m_grid->setObjectName(QStringLiteral("devAccountsGrid"));
    scroll->setWidget(m_grid);
    m_listPage = scroll;
    m_body->addWidget(m_listPage);
    column->addWidget(m_body, 1);
}

// The cast holds because build() always stores a DevAccountsGrid in m_grid.
QList<DevAccountCard*> DevAccountsTab::cards() const { return static_cast<DevAccountsGrid*>(m_grid)->cards(); }

bool DevAccountsTab::isGrid() const { return static_cast<DevAccountsGrid*>(m_grid)->isGrid(); }

void DevAccountsTab::refresh()
{
    const ThemeData& theme = ScreenContext::theme(this);
    QLineEdit* search = m_console->searchField();
    search->setPlaceholderText(loc("search"));
    // The cursor of the empty field, and a Latin search, start at the start side.
    search->setAlignment(Qt::AlignVCenter | Qt::AlignAbsolute
                         | (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft));
    const QList<QAction*> actions = search->actions();
    for (QAction* a : actions) {
        if (a->objectName() == QLatin1String("devSearchIcon"))
            a->setIcon(MaterialIcon::icon(MaterialIcon::search, theme.textColor, 20));
        else if (a->objectName() == QLatin1String("devSearchClear"))
            a->setIcon(MaterialIcon::icon(MaterialIcon::clear, theme.textColor, 20));
    }
    // Texts and colours are set here rather than in build(), so a language or theme change updates
    // them through refresh().
    m_empty->setText(loc("noAccountsFound"));
    m_empty->setStyleSheet(QStringLiteral("color: %1; font-size: 15px;").arg(ControlStyle::cssColor(theme.textColor)));
    if (auto* failed = qobject_cast<EmptyStateWidget*>(m_failed))
        failed->titleLabel()->setText(loc("loadFailedNetwork"));

    rebuildStats();
    // Loading takes precedence over failure, and failure over an empty list. Only a finished,
    // successful, non-empty load shows the cards.
    if (m_console->accountsLoading())
        m_body->setCurrentWidget(m_progress);
    else if (m_console->accountsFailed())
        m_body->setCurrentWidget(m_failed);
    else if (m_console->accounts().isEmpty())
        m_body->setCurrentWidget(m_empty);
    else
        m_body->setCurrentWidget(m_listPage);
    rebuildCards();
}

void DevAccountsTab::rebuildStats()
{
    // Old tiles are hidden and unparented at once, which also takes them out of the row layout.
    // Deletion waits for the event loop in case an event is still being delivered to them.
    for (QWidget* old : m_stats->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
    }
    const QList<DevAccountModel>& accounts = m_console->accounts();
    // The totals show only after a load that has accounts. While loading, or with nothing to
    // count, the whole row is hidden.
    const bool show = !m_console->accountsLoading() && !accounts.isEmpty();
    m_stats->setVisible(show);
    if (!show)
        return;
    // The sums are 64-bit. For example, two accounts with QR balances 5 and 3 give a QR tile
    // reading 8.
    qint64 qr = 0, scan = 0, members = 0;
    for (const DevAccountModel& a : accounts) {
        qr += a.qrBalance;
        scan += a.scanBalance;
        members += a.memberCount;
    }
    const ThemeData& theme = ScreenContext::theme(this);
    auto* row = static_cast<QHBoxLayout*>(m_stats->layout());
    row->addWidget(devStatTile(MaterialIcon::business, accounts.size(), QStringLiteral("devStatsAccounts"),
                               QColor(0xD8, 0x1B, 0x60), QStringLiteral("devStatAccounts"), theme, m_stats));
    row->addWidget(devStatTile(MaterialIcon::qrCode, qr, QStringLiteral("devStatsQr"), QColor(0x1E, 0x88, 0xE5),
                               QStringLiteral("devStatQr"), theme, m_stats));
    row->addWidget(devStatTile(MaterialIcon::qrCodeScanner, scan, QStringLiteral("devStatsScan"),
                               QColor(0x00, 0x89, 0x7B), QStringLiteral("devStatScan"), theme, m_stats));
    row->addWidget(devStatTile(MaterialIcon::group, members, QStringLiteral("devStatsMembers"),
                               QColor(0x8E, 0x24, 0xAA), QStringLiteral("devStatMembers"), theme, m_stats));
}

void DevAccountsTab::rebuildCards()
{
    auto* grid = static_cast<DevAccountsGrid*>(m_grid);
    // The old cards are removed the same way as the stat tiles, so none stay visible or keep their
    // place in the grid.
    for (DevAccountCard* old : grid->cards()) {
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
    }
    QList<DevAccountCard*> cards;
    // While loading or after a failure, the grid receives an empty list.
    if (!m_console->accountsLoading() && !m_console->accountsFailed()) {
        // The guarded pointer makes each card action do nothing if the console has been destroyed
        // before a card is clicked.
        QPointer<DeveloperScreen> console(m_console);
        DevAccountCard::Actions actions;
        actions.open = [console](const DevAccountModel& a) {
            if (console)
                console->openAccountDetails(a);
        };
        // Add and deduct exist only with the balance right, and delete only with the delete right.
        // Without the right, the action stays empty.
        if (m_console->canBalance()) {
            actions.add = [console](const DevAccountModel& a) {
                if (console)
                    console->showAddBalanceSheet(a);
            };
            actions.deduct = [console](const DevAccountModel& a) {
                if (console)
                    console->showDeductBalanceSheet(a);
            };
        }
        if (m_console->canDelete()) {
            actions.remove = [console](const DevAccountModel& a) {
                if (console)
                    console->deleteAccount(a);
            };
        }
        // Measured on the tab, not the grid. A later resize moves the cards but does not rebuild
        // them with a different compact setting.
        const bool compact = width() >= kAccountsGridFrom;
        for (const DevAccountModel& account : m_console->sortedAccounts()) {
            auto* card = new DevAccountCard(account, actions, compact, grid);
            card->show();
            cards << card;
        }
    }
    grid->setCards(cards);
}

void DevAccountsTab::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Both events call for the full refresh: new texts, mirrored alignment and card positions, and
    // rebuilt tiles and cards.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LayoutDirectionChange)
        refresh();
}
