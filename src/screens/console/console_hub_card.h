#pragma once

#include <QColor>
#include <QPushButton>

class HoverLift;

// One card of the console hub: its icon in a box tinted with the card's
// accent, and its label centred below in at most two lines. Under the pointer
// its border takes the accent colour. A press (or Enter/Space) emits clicked().
class ConsoleHubCard : public QPushButton {
    Q_OBJECT
public:
    // Width over height of a card.
    static constexpr double kAspect = 1.35;
    static constexpr int kMaxWidth = 220;

    ConsoleHubCard(const QString& name, const QString& labelKey, char32_t icon, QColor accent,
                   QWidget* parent = nullptr);

    QString label() const;
    QColor accent() const { return m_accent; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    QString m_labelKey;
    char32_t m_icon;
    QColor m_accent;
    HoverLift* m_lift;
};
