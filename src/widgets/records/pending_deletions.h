#pragma once

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

#include "core/app_localizations.h"
#include "ui/navigator.h"
#include "widgets/common/qr_actions_mixin.h"
#include "widgets/records/qr_card_list.h"
#include "widgets/records/records_entry.h"
#include "widgets/records/undo_banner.h"

// The deletion with undo of a code list, over a screen's entries. A deleted
// item first stands as a placeholder row counting down; the item is deleted
// only when the undo delay ends with the placeholder still there. A delete-all
// empties the list behind one undo banner the same way. The screen keeps its
// entries and redraws; this keeps the pending state and the timers (owned by
// the page, so nothing fires for a page that is gone).
//
// Each pending deletion is told apart by its placeholder object, never by a
// row or an index: a tap on a banner, a tick and the commit all look the
// placeholder up in the entries as they are at that moment.
//
// Two options the history and my-codes lists leave off:
// - commitOnClose: pending deletions are committed at once when the page
//   leaves the stack (or is destroyed) instead of being dropped;
// - keyOf: placeholders are kept by the item's key across a reload; the screen
//   calls reapply() after it replaced its entries, and the timers run on.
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
        // Starts the deletion of one item whose undo delay ended.
        std::function<void(const T& item)> commitItem;
        // As commitItem, with the position the item had when it was deleted
        // (used instead of commitItem when set). `pageShown` is false for a
        // commit made because the page closed: it must not touch the page.
        std::function<void(const T& item, int index, bool pageShown)> commitItemAt;
        // Starts the deletion of everything a delete-all took away.
        std::function<void(std::shared_ptr<Entries> cleared)> commitAll;
        bool commitOnClose = false;
        std::function<QString(const T& item)> keyOf;
    };

    explicit PendingDeletions(Config config)
        : m_c(std::move(config))
    {
    }

    ~PendingDeletions()
    {
        // A page destroyed without leaving a navigator (or before its stack
        // signalled) still sends what was pending.
        if (m_c.commitOnClose)
            commitAllPending(false);
    }

    PendingDeletions(const PendingDeletions&) = delete;
    PendingDeletions& operator=(const PendingDeletions&) = delete;

    // Turns the item at `index` into a placeholder; it commits after the undo delay.
    void start(int index)
    {
        if (index < 0 || index >= m_c.entries->size() || m_c.entries->at(index).isPlaceholder())
            return;
        watchPage();
        auto placeholder = std::make_shared<UndoCountdown>(loc("deletedUndo"));
        const UndoCountdown* raw = placeholder.get();
        QObject::connect(placeholder.get(), &UndoCountdown::ticked, m_c.page, [this, raw] { ticked(raw); });
        Entry& entry = (*m_c.entries)[index];
        entry.pending = placeholder;
        m_pending.append(Pending{placeholder, entry.item, index, false});
        m_c.refresh();
        // One-shot and never cancelled: when it fires it decides from what it finds.
        std::weak_ptr<UndoCountdown> weak = placeholder;
        UndoTiming::schedule(UndoTiming::commitMs, m_c.page, [this, weak] {
            if (std::shared_ptr<UndoCountdown> p = weak.lock())
                commit(p);
        });
    }

    // Puts back the item of a pending deletion.
    void undo(const std::shared_ptr<UndoCountdown>& placeholder)
    {
        forget(placeholder.get());
        const int index = indexOfPlaceholder(placeholder.get());
        if (index < 0)
            return;
        (*m_c.entries)[index].pending.reset();
        m_c.refresh();
    }

    // After the screen replaced its entries (a reload): with keyOf set, the
    // entries whose key has a pending deletion stand as its placeholder again
    // (same countdown, same timer); the others are forgotten. Without keyOf
    // every pending deletion is forgotten: its timer finds nothing.
    void reapply() { reapplyBy(m_c.keyOf); }
    // reapply() with this key for one reload, whatever the configuration says
    // (a list that drops its pending deletions on a refresh keeps them across a
    // reload of its own).
    void reapplyBy(const std::function<QString(const T& item)>& keyOf)
    {
        QList<Pending> kept;
        for (const Pending& p : std::as_const(m_pending)) {
            if (!keyOf)
                continue;
            const QString key = keyOf(p.item);
            bool found = false;
            for (Entry& e : *m_c.entries) {
                if (!e.isPlaceholder() && keyOf(e.item) == key) {
                    e.pending = p.placeholder;
                    found = true;
                    break;
                }
            }
            if (found)
                kept.append(p);
        }
        m_pending = std::move(kept);
    }

    // The items of the pending deletions, oldest first.
    QList<T> pendingItems() const
    {
        QList<T> out;
        for (const Pending& p : m_pending)
            out.append(p.item);
        return out;
    }

    // Drops the pending deletions of the items `which` picks (a delete-all
    // that takes them over sends them itself); their placeholders stay where
    // they are.
    void forgetIf(const std::function<bool(const T& item)>& which)
    {
        m_pending.removeIf([&which](const Pending& p) { return which(p.item); });
    }

    // Commits the pending deletions whose delay ended while their placeholder
    // was away (a delete-all that was undone puts them back).
    void commitDue()
    {
        QList<std::shared_ptr<UndoCountdown>> due;
        for (const Pending& p : std::as_const(m_pending))
            if (p.due)
                due.append(p.placeholder);
        for (const std::shared_ptr<UndoCountdown>& p : due)
            commit(p);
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
        m_pending.clear();
        m_cleared = cleared;
        m_c.refresh();
        std::weak_ptr<Entries> weak = cleared;
        UndoTiming::schedule(UndoTiming::commitMs, m_c.page, [this, weak] {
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
        card.onTap = undoAction(entry.pending);
        return card;
    }

    // The undo of a placeholder, for a row that draws its own banner.
    std::function<void()> undoAction(const std::shared_ptr<UndoCountdown>& placeholder)
    {
        std::weak_ptr<UndoCountdown> weak = placeholder;
        return [this, weak] {
            if (std::shared_ptr<UndoCountdown> p = weak.lock())
                undo(p);
        };
    }

private:
    struct Pending {
        std::shared_ptr<UndoCountdown> placeholder;
        T item;
        int index = 0; // where the item stood when it was deleted
        bool due = false; // its delay ended while its placeholder was away
    };

    int indexOfPlaceholder(const UndoCountdown* placeholder) const
    {
        for (int i = 0; i < m_c.entries->size(); ++i)
            if (m_c.entries->at(i).pending.get() == placeholder)
                return i;
        return -1;
    }

    int indexOfPending(const UndoCountdown* placeholder) const
    {
        for (int i = 0; i < m_pending.size(); ++i)
            if (m_pending.at(i).placeholder.get() == placeholder)
                return i;
        return -1;
    }

    void forget(const UndoCountdown* placeholder)
    {
        const int at = indexOfPending(placeholder);
        if (at >= 0)
            m_pending.removeAt(at);
    }

    void watchPage()
    {
        if (!m_c.commitOnClose || m_watching)
            return;
        m_watching = true;
        Navigator::watchLeaving(m_c.page, m_c.page, [this] { commitAllPending(false); });
    }

    void commit(const std::shared_ptr<UndoCountdown>& placeholder)
    {
        const int pendingAt = indexOfPending(placeholder.get());
        if (!Navigator::isOnStack(m_c.page)) {
            if (m_c.commitOnClose)
                commitAllPending(false);
            return;
        }
        const int index = indexOfPlaceholder(placeholder.get());
        if (index < 0) {
            // Away behind a delete-all (kept by key): it commits when it comes back.
            if (pendingAt >= 0 && m_c.keyOf)
                m_pending[pendingAt].due = true;
            else if (pendingAt >= 0)
                m_pending.removeAt(pendingAt);
            return;
        }
        const int row = listRowOf(index);
        if (row >= 0 && m_c.list->pressedKey() == m_c.list->card(row).key) {
            // The button is down on its banner: the banner keeps its place and
            // the press decides (a tap undoes; anything else commits after).
            std::weak_ptr<UndoCountdown> weak = placeholder;
            QObject::connect(
                m_c.list, &QRCardList::pressEnded, m_c.page,
                [this, weak] {
                    if (std::shared_ptr<UndoCountdown> p = weak.lock())
                        commit(p);
                },
                Qt::SingleShotConnection);
            return;
        }
        const Pending record =
            pendingAt >= 0 ? m_pending.takeAt(pendingAt) : Pending{placeholder, m_c.entries->at(index).item, index};
        // A tap aimed at the banner that goes never reaches the row moving up.
        if (row >= 0)
            m_c.list->holdPlace(row);
        const T item = std::move((*m_c.entries)[index].item);
        m_c.entries->removeAt(index);
        m_c.refresh();
        send(item, record.index, true);
    }

    // The list row of an entry's banner, or -1 when the list does not show it.
    int listRowOf(int index) const
    {
        const int row = int(m_c.filtered->indexOf(index));
        return row >= 0 && row < m_c.list->count() && m_c.list->isBanner(row) ? row : -1;
    }

    void commitAllPending(bool pageShown)
    {
        const QList<Pending> all = std::exchange(m_pending, {});
        for (const Pending& p : all)
            send(p.item, p.index, pageShown);
    }

    void send(const T& item, int index, bool pageShown)
    {
        if (m_c.commitItemAt)
            m_c.commitItemAt(item, index, pageShown);
        else if (m_c.commitItem)
            m_c.commitItem(item);
    }

    void commitAll(const std::shared_ptr<Entries>& cleared)
    {
        if (!Navigator::isOnStack(m_c.page) || m_cleared != cleared)
            return;
        m_cleared.reset();
        // What a reload brought in the meantime goes with the rest.
        m_c.entries->clear();
        m_c.refresh();
        m_c.commitAll(cleared);
    }

    // The countdown of the placeholder's row, when the list shows it.
    void ticked(const UndoCountdown* placeholder)
    {
        const int index = indexOfPlaceholder(placeholder);
        const int row = index < 0 ? -1 : listRowOf(index);
        if (row < 0)
            return;
        QRCard card = m_c.list->card(row);
        card.banner->secondsLeft = placeholder->secondsLeft();
        m_c.list->updateCard(row, std::move(card));
    }

    Config m_c;
    QList<Pending> m_pending;
    std::shared_ptr<Entries> m_cleared;
    bool m_watching = false;
};
