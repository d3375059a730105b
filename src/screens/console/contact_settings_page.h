#pragma once

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>

#include "core/json.h"
#include "models/wallet_models.h"
#include "services/backend/developer_service.h"

class BusySpinner;
class QAbstractButton;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class ScreenTitleBar;

// The console's editor of the operators' contact settings: WhatsApp numbers,
// e-mail addresses and message templates per language, the switches of each
// channel and of in-app direct requests.
//
// Ten per-language texts are edited in one editing language at a time (the
// four languages always in the order ar, en, fr, tr); the page keeps all four
// texts of each in memory and sends all 16 settings on save. A per-language
// text is stored as empty text, as plain text for every language, or as a JSON
// object from language to text. Save stays disabled until a fetch succeeded, so
// the empty form shown after a failed fetch can never overwrite the stored
// settings; a failed fetch offers to fetch again.
class ContactSettingsPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLangCount = 4;
    using LangTexts = std::array<QString, kLangCount>;
    // The settings fetch: the "get_contact_settings" reply object.
    using Fetch = std::function<QCoro::Task<ordered_json>()>;
    // Sends the settings and reports the outcome; the page waits for it.
    using Save = std::function<QCoro::Task<>(DeveloperService::ContactSettingsUpdate)>;

    enum class Phase {
        loading,
        failed,
        editing
    };

    ContactSettingsPage(Fetch fetch, Save onSave, QWidget* parent = nullptr);

    // The languages in their fixed order.
    static const QStringList& languages();
    // The ten per-language settings in the page's order.
    static const QStringList& langKeys();
    // The six message templates.
    static const QStringList& templateKeys();
    // The built-in text of a template in a language ("" for other keys), line
    // breaks written as backslash and "n".
    static QString defaultTemplate(const QString& key, const QString& lang);

    // The four fields from a parsed per-language text: each language's entry;
    // without one, the "_default" text when that is the map's only entry, else empty.
    static LangTexts fillLangTexts(const ContactSettings::LangMap& map);
    // The stored form of four fields: trimmed, empty ones dropped; none gives
    // "", one gives that text alone, more give a JSON object in the order ar, en, fr, tr.
    static QString buildLangJson(const LangTexts& texts);
    // `text` with [selStart, selEnd) replaced by `token` (a missing selection
    // counts as the end of the text); `cursor` is set just after the token.
    static QString insertVar(const QString& text, std::optional<int> selStart, std::optional<int> selEnd,
                             const QString& token, int* cursor);

    Phase phase() const { return m_phase; }
    bool isSaving() const { return m_saving; }
    QString editingLanguage() const { return m_lang; }
    QString openSection() const { return m_open; }
    LangTexts texts(const QString& key) const { return m_texts.value(key); }
    bool flag(const QString& key) const { return m_flags.value(key); }
    int countEmptyTemplates() const;
    QPushButton* saveButton() const { return m_save; }

    // The settings the save button sends now.
    DeveloperService::ContactSettingsUpdate buildUpdate() const;

    // Operations of the page's controls, for the window and its tests.
    void setEditingLanguage(const QString& lang);
    void toggleSection(const QString& id);
    void setText(const QString& key, const QString& lang, const QString& text);
    void setFlag(const QString& key, bool value);
    void fillDefaults();

protected:
    void changeEvent(QEvent* event) override;

private:
    void fetchSettings();
    QCoro::Task<> fetchTask();
    QCoro::Task<> save();
    void populate(const ContactSettings& settings);
    void rebuild();
    void syncSaveButton();
    void syncFillCard();
    void applyTheme();

    QWidget* infoBox();
    // The fill-defaults card; its button becomes m_fillButton.
    QWidget* fillDefaultsCard();
    QWidget* sectionHeader(const QString& titleKey, char32_t icon, const QColor& color);
    QWidget* directRequestTile();
    QWidget* accordion(const QString& id);
    QWidget* langSelector();
    QWidget* langField(const QString& key, int lines, const QString& hint, bool isPhone, bool showChips,
                       bool isAddress);

    Fetch m_fetch;
    Save m_onSave;
    Phase m_phase = Phase::loading;
    bool m_saving = false;
    bool m_fetchedOnce = false;
    QString m_lang = QStringLiteral("ar");
    QString m_open;
    QMap<QString, LangTexts> m_texts;
    QMap<QString, bool> m_flags;

    ScreenTitleBar* m_bar = nullptr;
    QStackedWidget* m_stack = nullptr;
    QWidget* m_loadingView = nullptr;
    QWidget* m_failedView = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_body = nullptr;
    QVBoxLayout* m_rows = nullptr;
    QPushButton* m_fillButton = nullptr; // the fill-defaults card's button
    QPushButton* m_save = nullptr;
    BusySpinner* m_saveSpinner = nullptr;
};

// Opens the contact settings editor over `context`'s page stack: starts the
// fetch at once, and on save sends every setting with "update_contact_settings"
// and shows "contactSettingsSaved" or the console's error text.
void showContactSettings(QWidget* context, QString orgCode, QString deviceCode, QString sessionToken);
