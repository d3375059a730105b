#pragma once

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

#include "core/app_localizations.h"
#include "screens/records/records_lists.h"
#include "screens/records/records_parts.h"
#include "widgets/common/qr_actions_mixin.h"
#include "widgets/records/qr_card_list.h"
#include "widgets/records/undo_banner.h"

// The deletion with undo of the history and my-codes lists, over a screen's
// entries. A deleted item first stands as a placeholder row counting down;
// the store is asked to delete it only when the undo delay ends with the
// placeholder still there and the page still shown. A delete-all empties the
// list behind one undo banner the same way. The screen keeps its entries and
// redraws; this keeps the pending state and the timers (owned by the page, so
// nothing fires for a page that is gone).
template <typename T>
class PendingDeletions {
public:
    using Entry = RecordsEntry<T>;
    using Entries = QList<Entry>;

    struct Config {
        QWidget* page = nullptr;
        Entries* entries = nullptr;
        // What the list shows, as positions in `entries`, and the list itself.
        const QList<int>* filtered = nullptr;
        QRCardList* list = nullptr;
        // Redraws the screen from its state.
        std::function<void()> refresh;
        // Starts the store's deletion of one item whose undo delay ended.
        std::function<void(const T& item)> commitItem;
        // Starts the store's deletion of everything a delete-all took away.
        std::function<void(std::shared_ptr<Entries> cleared)> commitAll;
    };

    explicit PendingDeletions(Config config)
        : m_c(std::move(config))
    {
    }

    // Turns the item at `index` into a placeholder; it commits after the undo delay.
    void start(int index)
    {
        auto placeholder = std::make_shared<UndoCountdown>(loc("deletedUndo"));
        const UndoCountdown* raw = placeholder.get();
        QObject::connect(placeholder.get(), &UndoCountdown::ticked, m_c.page, [this, raw] { ticked(raw); });
        (*m_c.entries)[index].pending = placeholder;
        m_c.refresh();
        // One-shot and never cancelled: when it fires it decides from what it finds.
        std::weak_ptr<UndoCountdown> weak = placeholder;
        QTimer::singleShot(UndoTiming::commitMs, m_c.page, [this, weak] {
            if (std::shared_ptr<UndoCountdown> p = weak.lock())
                commit(p);
        });
    }

    // Puts back the item of a pending deletion.
    void undo(const std::shared_ptr<UndoCountdown>& placeholder)
    {
        const int index = indexOfPlaceholder(placeholder.get());
        if (index < 0)
            return;
        (*m_c.entries)[index].pending.reset();
        m_c.refresh();
    }

    // Asks, then empties the list behind the cleared banner; the store is asked
    // after the undo delay.
    QCoro::Task<> deleteAll()
    {
        if (std::none_of(m_c.entries->begin(), m_c.entries->end(), [](const Entry& e) { return !e.isPlaceholder(); }))
            co_return;
        // This lives as long as the page.
        QPointer<QWidget> page(m_c.page);
        QCoro::Task<bool> asking = QRActionsMixin::confirmDeleteAll(m_c.page);
        const bool confirmed = co_await std::move(asking);
        if (!confirmed || !page)
            co_return;
        auto cleared = std::make_shared<Entries>(*m_c.entries);
        m_c.entries->clear();
        m_cleared = cleared;
        m_c.refresh();
        std::weak_ptr<Entries> weak = cleared;
        QTimer::singleShot(UndoTiming::commitMs, m_c.page, [this, weak] {
            if (std::shared_ptr<Entries> c = weak.lock())
                commitAll(c);
        });
    }

    // Brings back the list a pending delete-all took away.
    void undoAll()
    {
        if (!m_cleared)
            return;
        *m_c.entries = *m_cleared;
        m_cleared.reset();
        m_c.refresh();
    }

    bool isClearPending() const { return m_cleared != nullptr; }

    // The list row of a placeholder: its countdown (started when first shown);
    // a tap undoes the deletion.
    QRCard placeholderCard(const Entry& entry, const QString& key)
    {
        entry.pending->start();
        QRCard card;
        card.key = key;
        card.banner = QRCard::Banner{entry.pending->message(), entry.pending->secondsLeft()};
        std::weak_ptr<UndoCountdown> weak = entry.pending;
        card.onTap = [this, weak] {
            if (std::shared_ptr<UndoCountdown> p = weak.lock())
                undo(p);
        };
        return card;
    }

private:
    int indexOfPlaceholder(const UndoCountdown* placeholder) const
    {
        for (int i = 0; i < m_c.entries->size(); ++i)
            if (m_c.entries->at(i).pending.get() == placeholder)
                return i;
        return -1;
    }

    void commit(const std::shared_ptr<UndoCountdown>& placeholder)
    {
        if (!RecordsParts::isShown(m_c.page))
            return;
        const int index = indexOfPlaceholder(placeholder.get());
        if (index < 0)
            return;
        const T item = std::move((*m_c.entries)[index].item);
        m_c.entries->removeAt(index);
        m_c.refresh();
        m_c.commitItem(item);
    }

    void commitAll(const std::shared_ptr<Entries>& cleared)
    {
        if (!RecordsParts::isShown(m_c.page) || m_cleared != cleared)
            return;
        m_cleared.reset();
        m_c.refresh();
        m_c.commitAll(cleared);
    }

    // The countdown of the placeholder's row, when the list shows it.
    void ticked(const UndoCountdown* placeholder)
    {
        const int index = indexOfPlaceholder(placeholder);
        const int row = index < 0 ? -1 : int(m_c.filtered->indexOf(index));
        if (row < 0 || row >= m_c.list->count() || !m_c.list->isBanner(row))
            return;
        QRCard card = m_c.list->card(row);
        card.banner->secondsLeft = placeholder->secondsLeft();
        m_c.list->updateCard(row, std::move(card));
    }

    Config m_c;
    std::shared_ptr<Entries> m_cleared;
};
