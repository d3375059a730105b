#pragma once

#include <QObject>

class QVariantAnimation;

// A card's hover value: 0 at rest, 1 raised, animated between them with an
// in-out curve when the pointer enters or leaves. The card paints from
// value() and repaints on changed().
class HoverLift : public QObject {
    Q_OBJECT
public:
    HoverLift(int durationMs, QObject* parent);

    double value() const { return m_value; }
    // Runs from the current value towards raised (true) or resting (false).
    void animateTo(bool raised);

Q_SIGNALS:
    void changed();

private:
    double m_value = 0;
    QVariantAnimation* m_animation;
};
