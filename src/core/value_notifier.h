#pragma once

#include <QObject>
#include <utility>

// A value holder that tells its listeners when the value changes. QObject
// cannot be a template, so the signal lives in this base.
class ValueNotifierBase : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
Q_SIGNALS:
    void changed();
};

template <typename T>
class ValueNotifier : public ValueNotifierBase {
public:
    explicit ValueNotifier(T initial = T(), QObject* parent = nullptr)
        : ValueNotifierBase(parent)
        , m_value(std::move(initial))
    {
    }

    const T& value() const { return m_value; }
    void setValue(T value)
    {
        if (value == m_value)
            return;
        m_value = std::move(value);
        Q_EMIT changed();
    }

private:
    T m_value;
};
