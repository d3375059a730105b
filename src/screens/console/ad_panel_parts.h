#pragma once

#include <QFrame>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

class QLabel;
class ToggleSwitch;

// The parts the phone and web ad panels of the console share: the switch card,
// the titled card group and the tinted note.
namespace AdPanelParts {

// Columns of a panel as wide as `width`: 4 from 900, 3 from 600, else 2.
int columnsFor(int width);
// Width-to-height ratio of a card in a grid of `columns`: 1.45 for 2, else 1.6.
double cardRatio(int columns);

} // namespace AdPanelParts

// One switch card: a square with a video icon (on) or a block icon (off), a
// switch at 80 % size, the label (at most two lines) and a state line. The
// switch is disabled without a change action or while busy.
class AdCard : public QFrame {
    Q_OBJECT
public:
    AdCard(bool value, const QString& label, std::function<void(bool)> onChange, bool busy = false,
           std::optional<QString> onLabel = std::nullopt, std::optional<QString> offLabel = std::nullopt,
           QWidget* parent = nullptr);

    bool value() const { return m_value; }
    void setValue(bool value);
    void setBusy(bool busy);
    // A locked card cannot change and is drawn faded (its switch depends on
    // another one that is off); being busy only disables the switch.
    void setLocked(bool locked);
    bool isLocked() const { return m_locked; }
    // Replaces the change action; none disables the switch.
    void setChangeAction(std::function<void(bool)> onChange);

    ToggleSwitch* toggle() const { return m_switch; }
    QLabel* stateLabel() const { return m_state; }
    QString stateText() const;
    bool isChangeable() const;

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    bool m_value;
    bool m_busy;
    bool m_locked = false;
    std::function<void(bool)> m_onChange;
    std::optional<QString> m_onLabel;
    std::optional<QString> m_offLabel;
    QLabel* m_icon;
    QLabel* m_label;
    QLabel* m_state;
    ToggleSwitch* m_switch;
};

// The cards of a group laid out in a fixed number of columns with the card
// ratio of that number, 10 pixels apart.
class AdCardGrid : public QWidget {
    Q_OBJECT
public:
    explicit AdCardGrid(QList<QWidget*> cards, QWidget* parent = nullptr);

    void setColumns(int columns);
    int columns() const { return m_columns; }
    // The size of one card at the grid's present width.
    QSize cardSize() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QSize cardSizeAt(int width) const;
    void place();

    QList<QWidget*> m_cards;
    int m_columns = 2;
};

// A titled group: a header row with the icon and the bold title, the grid of
// its cards, and 20 pixels of space after it.
// An invalid accent colour follows the theme's primary colour.
class AdGroup : public QWidget {
    Q_OBJECT
public:
    AdGroup(const QString& title, char32_t icon, const QColor& accent, int columns, QList<QWidget*> cards,
            QWidget* parent = nullptr);

    AdCardGrid* grid() const { return m_grid; }
    // Shown in place of the grid (for example a failed read); null hides it.
    void setReplacement(QWidget* replacement);
    QWidget* replacement() const { return m_replacement; }

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    char32_t m_glyph;
    QColor m_accent;
    QLabel* m_iconLabel;
    QLabel* m_title;
    AdCardGrid* m_grid;
    QWidget* m_replacement = nullptr;
};

namespace AdPanelParts {

// The switch card (see AdCard).
AdCard* adCard(bool value, const QString& label, std::function<void(bool)> onChange, bool busy = false,
               std::optional<QString> onLabel = std::nullopt, std::optional<QString> offLabel = std::nullopt);
// The titled group of `cards`; an empty list gives null (nothing at all).
AdGroup* adGroup(const QString& title, char32_t icon, const QColor& accent, int columns, QList<QWidget*> cards);
// A box tinted with the primary colour holding an information icon and `text`.
QFrame* note(const QString& text);
// A failed read inside a group: "loadFailedNetwork" and a "tryAgain" button
// that runs `retry`.
QFrame* readFailedBox(std::function<void()> retry);

} // namespace AdPanelParts
