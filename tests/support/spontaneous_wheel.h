#pragma once

#include <QApplication>
#include <QWheelEvent>
#include <QWidget>
#include <QtTest/qtestspontaneevent.h>

// One notch of the mouse's wheel (down for a negative delta) at `at` in
// `widget`, delivered as the window system delivers it: to the deepest widget
// under the pointer, which the toolkit may give the focus, and on up its
// parents until one takes it.
inline void spontaneousWheel(QWidget* widget, QPoint at, int delta = -120)
{
    QWidget* target = widget->childAt(at);
    if (!target)
        target = widget;
    const QPoint global = widget->mapToGlobal(at);
    QWheelEvent wheel(target->mapFromGlobal(global), global, QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    // Straight to the application's delivery: sendEvent() would mark the event
    // as the program's own, which goes to the target alone.
    qApp->notify(target, &wheel);
}
