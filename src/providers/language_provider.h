#pragma once

#include <QCoroTask>
#include <QLocale>
#include <QObject>
#include <QString>

// The interface language the user chose, a registered language code,
// persisted in the preference "app_language".
//
// A new provider holds "en" and reads the stored language once the event loop
// runs. Applying a language selects its table (AppLocalizations) and sets the
// application's layout direction (right to left for Arabic), the default
// QLocale and Qt's own translations of its standard texts before changed()
// is emitted; a change by the user then notifies AppStateManager too.
class LanguageProvider : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kLanguageKey = "app_language";

    explicit LanguageProvider(QObject* parent = nullptr);

    QString currentLanguage() const { return m_language; }
    QLocale locale() const;
    bool isRTL() const;
    // True once the stored language has been read.
    bool isLoaded() const { return m_loaded; }

    // Does nothing when code is the current language or not registered.
    QCoro::Task<void> setLanguage(QString code);

Q_SIGNALS:
    void changed();

private:
    void loadStored();
    void apply();

    QString m_language = QStringLiteral("en");
    bool m_loaded = false;
};
