/*
 * Drives a hover value from 0 to 1 with a QVariantAnimation. Each step is copied into m_value and
 * announced through changed().
 */
#include "widgets/common/hover_lift.h"

#include <QVariantAnimation>

HoverLift::HoverLift(int durationMs, QObject* parent)
    : QObject(parent)
    , m_animation(new QVariantAnimation(this))
{
    m_animation->setDuration(durationMs);
    m_animation->setEasingCurve(QEasingCurve::InOutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_value = v.toDouble();
        Q_EMIT changed();
    });
}

void HoverLift::animateTo(bool raised)
{
    // Stopping and restarting from m_value turns a leave during an enter animation back from the
    // current point. The full duration is used whatever the distance left.
    m_animation->stop();
    m_animation->setStartValue(m_value);
    m_animation->setEndValue(raised ? 1.0 : 0.0);
    m_animation->start();
}
