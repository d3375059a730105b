#pragma once

#include <QList>
#include <QObject>

// Cuts every connection from an object's descendants to the object itself.
// A widget whose handlers listen to its own children calls it first in its
// destructor: the base ~QWidget that runs afterwards clears the focus (an
// editor behind a focus proxy gets its focus-out, and an input method commits
// its text then) and deletes the children, and a handler reached then would
// run on an object whose own part is already destroyed.
inline void disconnectFromChildren(QObject* owner)
{
    const QList<QObject*> children = owner->findChildren<QObject*>();
    for (QObject* child : children)
        QObject::disconnect(child, nullptr, owner, nullptr);
}
