#pragma once

#include <QAbstractButton>
#include <QWidget>

class ProviderWatcher;

// A two-state switch in the look of the theme: a pill track with a round knob.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(52, 32); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The framed row under the theme grid that switches whether surfaces are
// tinted by the theme colour: a palette icon, the title and description, and
// a switch showing the current choice.
class ColoredBackgroundOption : public QWidget {
    Q_OBJECT
public:
    explicit ColoredBackgroundOption(QWidget* parent = nullptr);

    // Shows the current choices of the root window's providers.
    void refresh();

    ToggleSwitch* toggle() const { return m_switch; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override { return QSize(320, heightForWidth(320)); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRectF textRect() const;

    ToggleSwitch* m_switch;
    ProviderWatcher* m_watcher;
};
