#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QLabel;
class QTimer;
class QWidget;

// The floating message area of one screen: a short message in a bar that
// floats over the bottom of the screen and goes away by itself (or when
// clicked). A new message replaces the one shown. Screens whose parts report
// outcomes in place (the result card) install one; it is separate from the
// application-wide toasts.
class ScreenMessageArea : public QObject {
    Q_OBJECT
public:
    enum class Tone {
        neutral,
        error,
        success
    };

    // How long a message stays when the caller gives no duration.
    static constexpr int kDefaultDurationMs = 4000;

    // Installs the area on `screen` (which owns it).
    explicit ScreenMessageArea(QWidget* screen);
    ~ScreenMessageArea() override;

    // The area of the nearest ancestor of `widget` (the widget itself included)
    // that has one; when none has, one is installed on the widget's window.
    static ScreenMessageArea* of(QWidget* widget);

    void show(const QString& text, Tone tone = Tone::neutral, int durationMs = kDefaultDurationMs);
    void dismiss();

    bool isShowing() const;
    QString currentText() const;
    Tone currentTone() const { return m_tone; }
    QWidget* screen() const { return m_screen; }
    // The floating bar (null until the first message).
    QWidget* bar() const { return m_bar; }

Q_SIGNALS:
    void messageShown(const QString& text, ScreenMessageArea::Tone tone);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    void restyle();

    QWidget* m_screen;
    QPointer<QWidget> m_bar;
    QLabel* m_label = nullptr;
    QTimer* m_timer;
    Tone m_tone = Tone::neutral;
};
