// Shared support for the screenshot tools in tools/: start-up on a throw-away
// data folder, waiting for the event loop to settle, the looks (theme and
// language) a tool renders in, and saving a grab.
#pragma once

#include <QString>
#include <QTemporaryDir>
#include <QVariant>
#include <QtGlobal>

#include <exception>
#include <functional>
#include <optional>
#include <utility>

#include <QCoroTask>

#include "ui/navigator.h"

class AppContext;
class MyApp;
class QWidget;

namespace shot {

// Sets the offscreen platform; with onlyIfUnset a platform chosen in
// QT_QPA_PLATFORM wins. Call before the QApplication exists.
void useOffscreen(bool onlyIfUnset = true);

// The output folder named on the command line, created if missing.
QString outputFolder(const char* arg);

// Points the program's files at a temporary folder for the tool's life and
// loads the bundled fonts; with reloadPreferences the preferences are read
// again from the (empty) folder first.
class DataFolder {
public:
    explicit DataFolder(bool reloadPreferences = true);
    ~DataFolder();
    DataFolder(const DataFolder&) = delete;
    DataFolder& operator=(const DataFolder&) = delete;

    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

// Points the program at a running backend: secrets kept in memory, the
// backend's address and anonymous key, the organisation features unlocked.
void useBackend(const char* baseUrl, const char* anonKey);

// Handles pending events `rounds` times.
void drain(int rounds);
// Handles events for ms milliseconds (20 ms slices), then drains a little.
void settle(int ms);
// Handles events for ms milliseconds (10 ms slices with short sleeps).
void pump(int ms);
// Runs a nested event loop for ms milliseconds, then drains 8 rounds.
void settleFor(int ms);
// Handles events until done() holds or ms milliseconds passed; returns done().
bool waitUntil(const std::function<bool()>& done, int ms = 20000);

// QCoro::waitFor never returns when the task it waits for throws, so the
// task runs inside one that keeps what it raised; run() then rethrows it.
namespace detail {
template <typename T>
QCoro::Task<> keepOutcome(QCoro::Task<T> task, std::optional<T>* result, std::exception_ptr* error)
{
    try {
        result->emplace(co_await std::move(task));
    } catch (...) {
        *error = std::current_exception();
    }
}

inline QCoro::Task<> keepOutcome(QCoro::Task<void> task, std::exception_ptr* error)
{
    try {
        co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
}
} // namespace detail

// Runs a task to its end in a nested event loop; gives its result or rethrows what it raised.
template <typename T>
T run(QCoro::Task<T> task)
{
    std::optional<T> result;
    std::exception_ptr error;
    QCoro::waitFor(detail::keepOutcome(std::move(task), &result, &error));
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

inline void run(QCoro::Task<void> task)
{
    std::exception_ptr error;
    QCoro::waitFor(detail::keepOutcome(std::move(task), &error));
    if (error)
        std::rethrow_exception(error);
}

// A look a window opens in: light, dark or Arabic.
struct Look {
    const char* name;
    bool dark;
    const char* language;
};

inline constexpr Look kWindowLooks[] = {{"light", false, "en"}, {"dark", true, "en"}, {"arabic", false, "ar"}};

// A look a running window switches to.
struct AppLook {
    const char* lang;
    bool dark;
};

inline constexpr AppLook kAppLooks[] = {{"en", false}, {"en", true}, {"ar", false}};

// Sizes and shows the window and lets its first frames settle.
void showWindow(QWidget& window, int width, int height);

// Stores the look in fresh preferences so the next window starts in it.
void presetLook(const Look& look);

// Switches a running window's language and theme.
void applyLook(AppContext* ctx, const char* language, bool dark);

// "light" or "dark".
QString themeName(bool dark);

// Sets the application's layout direction for the language.
void useLanguageDirection(const QString& language);

// "<language>-<light|dark>", the ending of a page picture's name.
QString pageSuffix(const QString& language, bool dark);

// Calls body for the light and then the dark theme, each in English and then
// Arabic, with that language's strings loaded and its layout direction set.
void forEachThemeAndLanguage(
    const std::function<void(bool dark, const QString& language, const QString& suffix)>& body);

// Saves what the widget shows as a PNG file.
bool saveGrab(QWidget* widget, const QString& path);

// The overlay content the window shows with this name, or null.
QWidget* overlayNamed(MyApp& window, const QString& name);

// Opens `route` over the navigator's root, waits until ready(page) holds and
// lets it settle; null when the route opened no Page.
template <typename Page, typename Ready>
Page* openRoute(Navigator* nav, const QString& route, Ready ready, const QVariant& arguments = QVariant())
{
    nav->popToRoot();
    nav->pushRoute(route, arguments);
    auto* page = qobject_cast<Page*>(nav->top());
    if (page)
        waitUntil([&] { return ready(page); });
    settle(500);
    return page;
}

} // namespace shot
