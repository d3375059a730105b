#pragma once

#include <QPushButton>

#include "screens/org/dashboard_cards.h"

class HoverLift;

// One card of the organisation dashboard: its icon in a tinted box, the title
// (bold, up to two lines) and the description (up to two lines), centred, over
// three dots in the card's accent colour. Under the pointer it rises and its
// border thickens from 1 to 2 pixels in the accent colour, over 200 ms. A card
// guarded by an ad placement carries that placement's hint in its top end
// corner. A press (or Enter/Space) emits clicked().
class DashboardCard : public QPushButton {
    Q_OBJECT
public:
    static constexpr int kHoverMs = 200;
    static constexpr double kRadius = 16;
    // The shadow's offset at full height (the raised card's elevation).
    static constexpr double kElevation = 4;

    explicit DashboardCard(DashCardSpec spec, QWidget* parent = nullptr);

    const DashCardSpec& spec() const { return m_spec; }
    QString title() const;
    QString description() const;
    QColor accent() const { return QColor(m_spec.accent); }
    // The ad hint in the corner, or null for a card without a placement.
    QWidget* adHint() const { return m_adHint; }
    // 0 (resting) to 1 (raised); animates with the pointer.
    double hoverValue() const;

Q_SIGNALS:
    void hoverValueChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void placeAdHint();

    DashCardSpec m_spec;
    HoverLift* m_lift;
    QWidget* m_adHint = nullptr;
};
