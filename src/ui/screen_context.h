#pragma once

#include <QFont>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

#include "core/theme/base_theme.h"

class QWidget;
class LanguageProvider;
class ThemeProvider;

// What a screen reads from the root window it lives in, with the defaults a
// screen built on its own (outside a root window) falls back to.
class ScreenContext {
public:
    ScreenContext() = delete;

    // The theme of the root window; the default light theme outside one.
    static const ThemeData& theme(const QWidget* widget);
    // The interface language code of the root window; outside one, the code
    // of the current localization table ("en" before any is chosen).
    static QString language(const QWidget* widget);
    static ThemeProvider* themeProvider(const QWidget* widget);
    static LanguageProvider* languageProvider(const QWidget* widget);

    // `base` at a size in logical pixels (fractions kept) and weight (100..900).
    static QFont font(const QFont& base, double pixelSize, int weight = 400);
};

// Calls `onChange` whenever the application state notifies, and whenever the
// theme or language provider of the root window notifies once the owner is
// inside a root window (looked up again when the owner is shown or moved).
class ProviderWatcher : public QObject {
    Q_OBJECT
public:
    ProviderWatcher(QWidget* owner, std::function<void()> onChange);

    // Connects to the providers of the owner's root window when not done yet.
    void attach();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_owner; // the watcher is a child of its owner
    std::function<void()> m_onChange;
    QPointer<QObject> m_theme;
    QPointer<QObject> m_language;
};
