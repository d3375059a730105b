#pragma once

#include <QFont>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "widgets/common/undo_timing.h"

class QPainter;
struct ThemeData;

// The countdown of one undo banner: starts at 4 and goes down by one each
// tick until 0. A list keeps one per pending deletion; the deletion's commit
// is the owner's own one-shot timer, the countdown only informs.
class UndoCountdown : public QObject {
    Q_OBJECT
public:
    explicit UndoCountdown(QString message, QObject* parent = nullptr);

    QString message() const { return m_message; }
    int secondsLeft() const { return m_secondsLeft; }
    bool isStarted() const { return m_started; }
    // Starts the ticks (once; later calls do nothing).
    void start();

Q_SIGNALS:
    void ticked();

private:
    QString m_message;
    int m_secondsLeft = UndoTiming::kStartSeconds;
    bool m_started = false;
    void scheduleTick();
};

// The banner drawn where an entry (or the whole list) waits for its deletion:
// an undo icon, the message and a pill with the seconds left, in the error
// container colours; the whole banner is the tap target.
class UndoBanner : public QWidget {
    Q_OBJECT
public:
    static constexpr double kRadius = 16;
    static constexpr double kCompactRadius = 10;
    static constexpr int kHeight = 56;
    static constexpr int kCompactHeight = 44;

    // Starts its own countdown when first shown.
    UndoBanner(QString message, std::function<void()> onUndo, bool compact = false, QWidget* parent = nullptr);

    QString message() const { return m_countdown.message(); }
    int secondsLeft() const { return m_countdown.secondsLeft(); }
    void undo();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {120, sizeHint().height()}; }

    // With an `undoLabel`, the look of the organisation's list: a delete icon,
    // the box at 80 % opacity, and a pill in the error colour reading
    // "<label> (<seconds>)" in white.
    static void paint(QPainter& painter, const QRectF& box, const QString& message, int secondsLeft,
                      const ThemeData& theme, Qt::LayoutDirection direction, const QFont& base, bool compact,
                      const QString& undoLabel = QString());
    static constexpr double kLabelledRadius = 14;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    UndoCountdown m_countdown;
    std::function<void()> m_onUndo;
    bool m_compact;
};
