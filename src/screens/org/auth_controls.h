#pragma once

#include <QColor>
#include <QPushButton>
#include <QWidget>
#include <optional>

class QVariantAnimation;
struct ThemeData;

// An indeterminate progress ring of a given side and stroke; it turns only
// while it is shown.
class ProgressRing : public QWidget {
    Q_OBJECT
public:
    ProgressRing(int side, qreal stroke, QWidget* parent = nullptr);
    void setColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QColor m_color;
    qreal m_stroke;
    qreal m_angle = 0;
    QVariantAnimation* m_spin;
};

// The full-width action button of the account forms: 52 high, corners of 14,
// filled with the given colour (the primary colour when none; at 80 % in a
// dark theme), a bold on-primary label. While busy it shows a progress ring in
// place of the label and does not react to presses.
class AuthButton : public QPushButton {
    Q_OBJECT
public:
    explicit AuthButton(QWidget* parent = nullptr);

    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    void apply(const ThemeData& theme, const std::optional<QColor>& color = std::nullopt);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_busy = false;
    QColor m_fill;
    QColor m_label;
    ProgressRing* m_ring;
};

// The rounded surface card of the organisation dialogs.
class OrgDialogCard : public QWidget {
    Q_OBJECT
public:
    explicit OrgDialogCard(QWidget* parent = nullptr);
    void setFill(const QColor& fill);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_fill = Qt::white;
};

// A square tile tinted with a colour, holding a Material icon: the head of each account form.
QWidget* makeIconTile(char32_t icon, const QColor& color, int side, QWidget* parent);
