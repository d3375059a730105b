#pragma once

#include <QAbstractButton>
#include <QCoroTask>

// The scan count of a result, hidden behind a chip that offers an ad. A tap
// passes the ad gate (the organisation placement when `pro` is set, else the
// regular one); when the gate lets the user through, the chip turns into a
// plain pill showing "×", the count and the word for "times". Each badge starts
// hidden and reveals only itself.
class RevealCountBadge : public QAbstractButton {
    Q_OBJECT
public:
    explicit RevealCountBadge(int count, bool pro = false, QWidget* parent = nullptr);

    int count() const { return m_count; }
    // A new count keeps the badge revealed or hidden as it is.
    void setCount(int count);
    bool pro() const { return m_pro; }
    bool isRevealed() const { return m_revealed; }

    // What the pill shows: the ad offer while hidden, else "×12 times".
    QString displayText() const;

    // Runs the ad gate and reveals the count when it answers true; nothing
    // when already revealed or while a gate is open.
    QCoro::Task<> reveal();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void revealedChanged(bool revealed);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QFont textFont() const;

    int m_count;
    bool m_pro;
    bool m_revealed = false;
    bool m_gateOpen = false;
};
