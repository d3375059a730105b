#pragma once

#include <QObject>

// The application-wide rebuild signal: the theme and language setters notify
// it after every change the user makes, and the application frame, the main
// menu and the settings cards redraw on changed(). One instance, created on
// first use.
class AppStateManager : public QObject {
    Q_OBJECT
public:
    static AppStateManager& instance();

    // Emits changed().
    void notifyListeners();

Q_SIGNALS:
    void changed();

private:
    AppStateManager() = default;
};
