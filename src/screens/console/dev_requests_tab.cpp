/*
 * Draws the console's requests section from the DeveloperScreen's state: a strip of three
 * checkable filter chips above a stacked body whose pages are a spinner, a network-failure state
 * with a retry, an empty-list label and a scrolling list of DevRequestCard rows. build() makes
 * every widget once. refresh() then relabels and restyles the chips, tears down the old cards and
 * picks the page to show, so it has to run after any change to the console's filter, loading
 * flags, rights or request list. Chip taps and card buttons call back into the console rather than
 * changing anything here.
 */
#include "screens/console/dev_requests_tab.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/app_localizations.h"
#include "core/material_icon.h"
#include "core/theme/base_theme.h"
#include "screens/console/dev_request_card.h"
#include "screens/console/developer_screen.h"
#include "ui/control_style.h"
#include "ui/screen_context.h"
#include "widgets/common/empty_state_widget.h"
#include "widgets/reader/busy_spinner.h"

namespace {

// Pairs the localization key of a chip's label with the status value the chip filters by. The
// value also forms the chip's object name, which refresh() uses to find the current chip.
struct DevFilterChip {
    const char* labelKey;
    const char* value;
};
// The order here is the order of the chips in the strip and in chips().
constexpr DevFilterChip kDevFilterChips[] = {
    {"pendingRequests", "pending"}, {"fulfilledRequests", "fulfilled"}, {"rejectedRequests", "rejected"}};

} // namespace

DevRequestsTab::DevRequestsTab(DeveloperScreen* console, QWidget* parent)
    : QWidget(parent)
    , m_console(console)
{
    setObjectName(QStringLiteral("devRequestsTab"));
    build();
    // refresh() runs right after build(), so the first frame already shows the console's current
    // filter and list state.
    refresh();
}

void DevRequestsTab::build()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 0);
    column->setSpacing(10);

    auto* chipScroll = new QScrollArea(this);
    chipScroll->setFrameShape(QFrame::NoFrame);
    chipScroll->setWidgetResizable(true);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    chipScroll->viewport()->setAutoFillBackground(false);
    auto* chipStrip = new QWidget();
    chipStrip->setObjectName(QStringLiteral("devFilterChips"));
    auto* chipRow = new QHBoxLayout(chipStrip);
    chipRow->setContentsMargins(0, 0, 0, 0);
    chipRow->setSpacing(8);
    for (const DevFilterChip& spec : kDevFilterChips) {
        auto* chip = new QToolButton(chipStrip);
        const QString value = QString::fromLatin1(spec.value);
        chip->setObjectName(QStringLiteral("devFilter_") + value);
        // The key is kept on the chip, not the text, so each refresh() can look up the label again
        // in the language then in effect.
        chip->setProperty("labelKey", QString::fromLatin1(spec.labelKey));
        chip->setCheckable(true);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setMinimumHeight(34);
        // The current chip too: a tap on it reloads.
        connect(chip, &QToolButton::clicked, this, [this, value] { m_console->changeFilter(value); });
        chipRow->addWidget(chip);
        m_chips << chip;
    }
    chipRow->addStretch(1);
    chipScroll->setWidget(chipStrip);
    // The strip's own height plus 6 pixels fixes the scroll area's height, since only its
    // horizontal bar may appear.
    chipScroll->setFixedHeight(chipStrip->sizeHint().height() + 6);
    column->addWidget(chipScroll);

    m_body = new QStackedWidget(this);
    m_progress = new QWidget(m_body);
    auto* progressColumn = new QVBoxLayout(m_progress);
    auto* spinner = new BusySpinner(QColor(), 40, m_progress);
    spinner->setObjectName(QStringLiteral("devRequestsProgress"));
    progressColumn->addWidget(spinner, 0, Qt::AlignCenter);
    m_body->addWidget(m_progress);

    // The retry runs a full reload that sets the loading flag, so the spinner page returns while
    // it runs.
    auto* failed = new EmptyStateWidget(MaterialIcon::wifiOff, loc("loadFailedNetwork"), std::nullopt,
                                        [this] { m_console->loadRequests(); });
    failed->setObjectName(QStringLiteral("devRequestsFailed"));
    m_failed = failed;
    m_body->addWidget(m_failed);

    auto* empty = new QLabel(m_body);
    empty->setObjectName(QStringLiteral("devRequestsEmpty"));
    empty->setAlignment(Qt::AlignCenter);
    m_empty = empty;
    m_body->addWidget(m_empty);

    auto* scroll = new QScrollArea(m_body);
    scroll->setObjectName(QStringLiteral("devRequestsScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    m_listBody = new QWidget();
    m_listBody->setObjectName(QStringLiteral("devRequestsList"));
    m_rows = new QVBoxLayout(m_listBody);
    m_rows->setContentsMargins(0, 0, 0, 100);
    m_rows->setSpacing(10);
    scroll->setWidget(m_listBody);
    m_listPage = scroll;
    m_body->addWidget(m_listPage);
    column->addWidget(m_body, 1);
}

QList<DevRequestCard*> DevRequestsTab::cards() const
{
    QList<DevRequestCard*> out;
    // Only widget items are cards. The stretch added at the list's end has no widget, and
    // qobject_cast on a null widget gives null, so the stretch is skipped.
    for (int i = 0; i < m_rows->count(); ++i) {
        if (auto* card = qobject_cast<DevRequestCard*>(m_rows->itemAt(i)->widget()))
            out << card;
    }
    return out;
}

void DevRequestsTab::refresh()
{
    const ThemeData& theme = ScreenContext::theme(this);
    const QString filter = m_console->statusFilter();
    for (QAbstractButton* chip : m_chips) {
        // A chip is current when its object name equals "devFilter_" plus the console's filter. A
        // filter outside the three values leaves every chip unchecked.
        const bool current = chip->objectName() == QStringLiteral("devFilter_") + filter;
        chip->setText(loc(chip->property("labelKey").toString()));
        chip->setChecked(current);
        QColor border = theme.textColor;
        border.setAlphaF(0.2f);
        // The 17px radius is half the 34px minimum height, which gives a pill shape. The current
        // chip is filled with the primary container colours and set in bold; the others are
        // outlined in the text colour at 20% opacity.
        chip->setStyleSheet(
            current ? QStringLiteral("QToolButton { background: %1; color: %2; border: none; border-radius: 17px;"
                                     " padding: 4px 16px; font-weight: 700; }")
                          .arg(ControlStyle::cssColor(theme.colorScheme.primaryContainer),
                               ControlStyle::cssColor(theme.colorScheme.onPrimaryContainer))
                    : QStringLiteral("QToolButton { background: transparent; color: %1; border: 1px solid %2;"
                                     " border-radius: 17px; padding: 4px 16px; }")
                          .arg(ControlStyle::cssColor(theme.textColor), ControlStyle::cssColor(border)));
    }
    auto* empty = static_cast<QLabel*>(m_empty);
    empty->setText(loc("noPurchaseRequests"));
    empty->setStyleSheet(QStringLiteral("color: %1; font-size: 15px;").arg(ControlStyle::cssColor(theme.textColor)));
    if (auto* failed = qobject_cast<EmptyStateWidget*>(m_failed))
        failed->titleLabel()->setText(loc("loadFailedNetwork"));

    // Every old row is emptied out, the trailing stretch included. Each card is hidden and
    // unparented at once so it leaves the list, and deleteLater frees it only once control returns
    // to the event loop.
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
    const bool canBalance = m_console->canBalance();
    // Without the balance right the loading and failed flags are ignored and the list counts as
    // empty. Such a user only ever sees the empty label.
    const bool loading = m_console->requestsLoading() && canBalance;
    const QList<PurchaseRequestModel> requests = canBalance ? m_console->requests() : QList<PurchaseRequestModel>();
    // The page is chosen in a fixed order: loading wins over failure, and failure wins over an
    // empty list.
    if (loading) {
        m_body->setCurrentWidget(m_progress);
        return;
    }
    if (canBalance && m_console->requestsFailed()) {
        m_body->setCurrentWidget(m_failed);
        return;
    }
    if (requests.isEmpty()) {
        m_body->setCurrentWidget(m_empty);
        return;
    }
    // The actions hold a QPointer and check the balance right again at tap time. A card whose
    // console is gone, or whose right has been withdrawn, therefore does nothing.
    QPointer<DeveloperScreen> console(m_console);
    DevRequestCard::Action fulfill = [console](const PurchaseRequestModel& r) {
        if (console && console->canBalance())
            console->fulfill(r);
    };
    DevRequestCard::Action reject = [console](const PurchaseRequestModel& r) {
        if (console && console->canBalance())
            console->reject(r);
    };
    for (const PurchaseRequestModel& request : requests)
        m_rows->addWidget(new DevRequestCard(request, fulfill, reject, m_listBody));
    // The trailing stretch keeps a short list at the top of the scroll area instead of spreading
    // the cards over its height.
    m_rows->addStretch(1);
    m_body->setCurrentWidget(m_listPage);
}

void DevRequestsTab::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // All texts are set through loc() inside refresh(), so redrawing is enough to follow a
    // language or direction change.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LayoutDirectionChange)
        refresh();
}
