#pragma once

#include <QToolButton>

// The leading control of the main menu's bar: the device profile. A press
// opens the profile sheet (ProfileSheet) with this device's counts.
class ProfileButton : public QToolButton {
    Q_OBJECT
public:
    explicit ProfileButton(QWidget* parent = nullptr);

    void refreshStyle();
};
