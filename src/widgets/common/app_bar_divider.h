#pragma once

#include <QPointer>
#include <QWidget>

// The bottom line of an application bar: 2 pixels across the full width, a
// primary-coloured gradient fading out at both ends, with a soft glow below
// that lies over what follows without taking room in the layout.
class AppBarDivider : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 2;
    static constexpr int kGlowHeight = 6;

    explicit AppBarDivider(QWidget* parent = nullptr);
    ~AppBarDivider() override;

    QSize sizeHint() const override { return QSize(0, kHeight); }
    QSize minimumSizeHint() const override { return QSize(0, kHeight); }
    QWidget* glow() const { return m_glow; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void placeGlow();

    QPointer<QWidget> m_glow;
};
