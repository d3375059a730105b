#include "ui/theme_transition.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>
#include <QWidget>

void ThemeTransition::start(QWidget* window)
{
    if (!window || !window->isVisible() || window->size().isEmpty())
        return;
    // The picture of the window before the change (a running transition's
    // picture included, so the change goes on from what is on screen).
    const QPixmap before = window->grab();
    const QString name = QStringLiteral("themeTransition");
    for (QLabel* old : window->findChildren<QLabel*>(name, Qt::FindDirectChildrenOnly))
        delete old;

    auto* cover = new QLabel(window);
    cover->setObjectName(name);
    cover->setAttribute(Qt::WA_TransparentForMouseEvents);
    cover->setPixmap(before);
    cover->setGeometry(window->rect());
    auto* effect = new QGraphicsOpacityEffect(cover);
    effect->setOpacity(1.0);
    cover->setGraphicsEffect(effect);
    cover->show();
    cover->raise();

    auto* fade = new QPropertyAnimation(effect, "opacity", cover);
    fade->setDuration(kDurationMs);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    fade->setEasingCurve(QEasingCurve::Linear);
    QObject::connect(fade, &QPropertyAnimation::finished, cover, &QObject::deleteLater);
    fade->start();
}
