#include "platform/display_info.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

namespace {

std::optional<DisplayInfo> screenInfo()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return std::nullopt;
    QScreen* screen = nullptr;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->isVisible() && window->screen()) {
            screen = window->screen();
            break;
        }
    }
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return std::nullopt;
    const double ratio = screen->devicePixelRatio();
    const QSize logical = screen->size();
    DisplayInfo info;
    info.devicePixelRatio = ratio;
    info.physicalSize = QSize(qRound(logical.width() * ratio), qRound(logical.height() * ratio));
    return info;
}

DisplayInfo::Source& displaySource()
{
    static DisplayInfo::Source s = screenInfo;
    return s;
}

} // namespace

std::optional<DisplayInfo> DisplayInfo::current() { return displaySource() ? displaySource()() : std::nullopt; }

void DisplayInfo::setSourceForTesting(Source s) { displaySource() = std::move(s); }

void DisplayInfo::resetSource() { displaySource() = screenInfo; }
