#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QLabel;
class QTimer;
class QWidget;

// The message area of one screen: a short message that goes away by itself
// (or when clicked); a new message replaces the one shown. Screens whose parts
// report outcomes in place (the result card) install one. In a window with an
// overlay host the message is shown as the window's toast, in the same style
// as every other message; a screen outside such a window (built alone) shows
// it in a bar floating over its own bottom.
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
    // The floating bar, or the window's toast that shows the message (null
    // until the first message).
    QWidget* bar() const;

Q_SIGNALS:
    void messageShown(const QString& text, ScreenMessageArea::Tone tone);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    void restyle();

    QWidget* m_screen;
    QPointer<QWidget> m_bar;
    QPointer<QWidget> m_toast; // the window's toast showing the last message
    QString m_toastText;
    QLabel* m_label = nullptr;
    QTimer* m_timer;
    Tone m_tone = Tone::neutral;
};
