#pragma once

#include <QCoroTask>
#include <QString>
#include <functional>

#include "app/my_app.h"

// The program's start-up: each step awaited in a fixed order, then the root
// view, then background work nobody waits for.
class Startup {
public:
    // Called with each step's name as it begins; tests record the order.
    using StepObserver = std::function<void(const QString& step)>;
    static void setStepObserver(StepObserver observer);

    // The backend client's initialisation and its time limit; a failure or the
    // limit running out is ignored.
    static inline int backendInitTimeoutMs = 5000;
    static inline std::function<QCoro::Task<>()> backendClientInit;

    // Runs every step after the application object exists and shows the root view.
    static QCoro::Task<MyApp*> launch();
    // Steps before the root view: window manager, hotkeys, backend client,
    // paired code, local scope, ad switches, organisation switch, preferences.
    static QCoro::Task<MyAppValues> prepare();
    // Started right after the root view is handed to the toolkit.
    static QCoro::Task<> bootstrapAfterFirstFrame();

    // Fonts compiled into the program (Latin, Arabic, icon fonts).
    static void loadFonts();

private:
    static void step(const QString& name);
};
