#pragma once

#include <QToolButton>

// The leading control of the main menu's bar: the device profile. It shows
// the profile icon and opens nothing yet; the device profile sheet comes with
// the organisation section.
class ProfileButton : public QToolButton {
    Q_OBJECT
public:
    explicit ProfileButton(QWidget* parent = nullptr);

    void refreshStyle();
};
