#pragma once

#include <QToolButton>

// The settings icon of the application bars; a press opens the settings screen.
class SettingsButton : public QToolButton {
    Q_OBJECT
public:
    explicit SettingsButton(QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refreshStyle();
    void openSettings();
};
