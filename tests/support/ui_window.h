#pragma once

#include <QCoreApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>
#include <optional>

#include "providers/theme_provider.h"
#include "support/temp_data_folder.h"
#include "support/wait_for_task.h"
#include "ui/app_context.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"

// A small root window like the application's: a page stack above a 40-pixel
// strip, an overlay host and a theme, with a context every control can find.
class UiWindowTest : public DataFolderTest {
protected:
    static constexpr int kStripHeight = 40;

    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        nav = new Navigator(window.get());
        column->addWidget(nav, 1);
        strip = new QLabel(window.get());
        strip->setFixedHeight(kStripHeight);
        column->addWidget(strip);
        host = new OverlayHost(window.get());
        theme = new ThemeProvider(window.get());
        context = new AppContext(window.get(), theme, nullptr, nullptr, nullptr, nav, host);
        home = new QLabel(QStringLiteral("home"));
        nav->setHome(home);
        window->resize(800, 600);
        window->show();
        QCoreApplication::processEvents();
    }

    void TearDown() override
    {
        host->closeAll();
        window.reset();
        QCoreApplication::processEvents();
    }

    void setDark(bool dark)
    {
        waitForTask(theme->setDarkMode(dark));
        QCoreApplication::processEvents();
    }

    std::unique_ptr<QWidget> window;
    Navigator* nav = nullptr;
    QLabel* strip = nullptr;
    OverlayHost* host = nullptr;
    ThemeProvider* theme = nullptr;
    AppContext* context = nullptr;
    QLabel* home = nullptr;
};

// Keeps the result of a task the test does not wait for.
template <typename T>
struct Pending {
    std::optional<T> value;
};

template <typename T>
QCoro::Task<> keepResult(QCoro::Task<T> task, std::shared_ptr<Pending<T>> out)
{
    out->value = co_await std::move(task);
}
