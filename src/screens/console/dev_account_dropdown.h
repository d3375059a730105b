#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>

#include "models/developer_models.h"

class QCheckBox;
class QFrame;
class QGraphicsOpacityEffect;
class QLabel;
class QScrollArea;
class QToolButton;

// The balance sheet's account picker: a header that reads "Select Target
// Accounts" or the number selected, opening a panel (fading in and out over
// 200 ms) with "Select All"/"Deselect All" and a checkbox per account, at most
// 180 high and scrolling. Every change reports the whole selection, in the
// order the accounts were picked.
class DevAccountDropdown : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFadeMs = 200;

    DevAccountDropdown(QList<DevAccountModel> accounts, QStringList initial, QWidget* parent = nullptr);

    const QStringList& selected() const { return m_selected; }
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    // Adds or removes one account's code.
    void toggle(const QString& code);
    // Selects every listed account, or clears the selection when all are selected.
    void toggleAll();
    QString headerText() const;
    QString allText() const;

Q_SIGNALS:
    void selectionChanged(const QStringList& codes);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void restyle();
    void refresh();
    void askWindowLayout();

    QList<DevAccountModel> m_accounts;
    QStringList m_selected;
    bool m_expanded = false;
    QToolButton* m_header = nullptr;
    QLabel* m_headerText = nullptr;
    QLabel* m_headerArrow = nullptr;
    QWidget* m_panel = nullptr;
    QGraphicsOpacityEffect* m_fade = nullptr;
    QToolButton* m_all = nullptr;
    QFrame* m_divider = nullptr;
    QList<QCheckBox*> m_boxes;
};
