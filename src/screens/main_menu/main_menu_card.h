#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <optional>

#include "config/ad_placements.h"

class HoverLift;

// One entry card of the main menu: an icon tile, a line, the title and the
// description, and three dots, all in the card's colour on a faint gradient.
// Pointing at it raises it (shadow, 2-pixel border, stronger gradient and
// dots) over 200 ms. It may carry the "coming soon" pill or an ad hint in its
// top end corner.
class MainMenuCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHoverMs = 200;
    static constexpr double kRadius = 8;

    MainMenuCard(QString titleKey, QString descriptionKey, char32_t icon,
                 std::optional<AdPlacement> adPlacement = std::nullopt, QWidget* parent = nullptr);

    QString titleKey() const { return m_titleKey; }
    QString title() const;
    QString description() const;
    std::optional<AdPlacement> adPlacement() const { return m_adPlacement; }

    void setColor(const QColor& color)
    {
        m_color = color;
        update();
    }
    QColor color() const { return m_color; }
    void setComingSoon(bool comingSoon);
    bool comingSoon() const { return m_comingSoon; }
    // The pill's box in card coordinates (empty when the card has none).
    QRectF badgeRect() const;

    bool isHovered() const { return m_hovered; }
    // 0 (plain) to 1 (raised); animates with the hover flag.
    double hoverValue() const;

Q_SIGNALS:
    void tapped();
    // The raised look changed (the menu paints the card's shadow).
    void hoverValueChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString m_titleKey;
    QString m_descriptionKey;
    char32_t m_icon;
    std::optional<AdPlacement> m_adPlacement;
    QColor m_color;
    bool m_comingSoon = false;
    bool m_hovered = false;
    HoverLift* m_lift;
    QWidget* m_adHint = nullptr;
};
