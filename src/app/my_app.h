#pragma once

#include <QCoroTask>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

#include "ui/navigator.h"

class AppContext;
class LanguageProvider;
class OverlayHost;
class QWidget;
class SettingsProvider;
class SmartAccountProvider;
class ThemeProvider;

// The values start-up fixes before the root view exists.
struct MyAppValues {
    bool pinReader = false;
    bool isFirstLaunch = false;
    std::optional<QString> deviceCode;
};

// The root of the view tree: the main window with the page stack, the overlay
// host and the house-ads strip. It is the one place where navigation requests
// from outside the view tree arrive (launch channel, global hotkey, first-start
// help).
class MyApp : public QMainWindow {
    Q_OBJECT
public:
    static inline const QString kHotkeyKey = QStringLiteral("Ctrl+Shift+Q");

    explicit MyApp(MyAppValues values, QWidget* parent = nullptr);
    ~MyApp() override;

    const MyAppValues& values() const { return m_values; }
    Navigator* navigator() const { return m_navigator; }
    OverlayHost* overlays() const { return m_overlays; }
    AppContext* context() const { return m_context; }
    SmartAccountProvider* session() const { return m_session; }
    // Identifier the global hotkey was registered under (a random UUID), empty until then.
    QString hotkeyIdentifier() const { return m_hotkeyId; }

    // Navigation behind the launch channel and the hotkey; each runs after the current frame.
    void openReader(bool gallery = false, bool camera = false, bool quick = false);
    void openShortcutSettings();
    void openPasswordReset(const std::optional<QString>& code);
    void openDevEntry();
    void openScreenScanResult(const std::optional<QString>& raw, const std::optional<QString>& imagePath,
                              const std::optional<QStringList>& raws, const std::optional<QString>& target);

    // The launch channel's served calls.
    void handleLaunchCall(const QString& method, const QVariant& argument);
    // Acts on a reply of "getInitialRoute".
    void handleInitialRoute(const QVariant& route);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void start();
    QCoro::Task<> setUpLaunchChannel();
    QCoro::Task<> registerHotkey();
    void afterFrame(std::function<void(Navigator*)> action);
    // Pushes a page a launch request or the hotkey asked for above whatever is
    // open: the overlays shown now (a bottom sheet, a dialog of the page below)
    // stay open but hidden beneath it, and take no keys, until it closes.
    static QCoro::Task<> pushAboveOverlays(Navigator* nav, QWidget* page);
    void applyThemeAndLanguage();

    MyAppValues m_values;
    QPointer<Navigator> m_navigator;
    OverlayHost* m_overlays = nullptr;
    SmartAccountProvider* m_session = nullptr;
    ThemeProvider* m_theme = nullptr;
    LanguageProvider* m_language = nullptr;
    SettingsProvider* m_settings = nullptr;
    AppContext* m_context = nullptr;
    QString m_hotkeyId;
    // The theme last applied (name, dark, tinted), to tell a theme change apart.
    QString m_appliedThemeKey;
};
