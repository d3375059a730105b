#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

#include "core/json.h"
#include "models/admin_ad.h"

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class ScreenTitleBar;
class UnifiedQRTextField;

// Creates a house ad or edits one, a full page that closes with true after a
// save. One language at a time: Arabic is the base, another language inherits
// each value it leaves unset and can remove a value for itself (an empty text,
// which stops the inheritance). Icons are picked from disk per language and
// sent with the whole content in one save.
class AdEditorPage : public QWidget {
    Q_OBJECT
public:
    // The languages in chip order.
    static const QStringList& languages();
    // The largest icon the backend stores, and its largest side.
    static constexpr qint64 kMaxIconBytes = 2LL * 1024 * 1024;
    static constexpr int kMaxIconSide = 4096;
    // Whether picked bytes may become an ad icon: PNG, JPEG, GIF or WebP by
    // content, decodable, at most kMaxIconBytes and kMaxIconSide.
    static bool isAcceptableIcon(const QByteArray& bytes);

    AdEditorPage(QString orgCode, QString deviceCode, QString sessionToken, std::optional<AdminAd> ad, int adCount,
                 QWidget* parent = nullptr);

    QString currentLanguage() const { return m_lang; }
    void switchLanguage(const QString& lang);
    // "icon", "text" or "link" of the current language: removed for it, or
    // inheriting again.
    void clearKey(const QString& key);
    void restoreKey(const QString& key);
    // Asks for an image file; an unacceptable one shows an error and picks nothing.
    QCoro::Task<> pickIcon();
    QCoro::Task<> save();

    // A key of the current language is removed (its value is the empty text).
    bool isCleared(const QString& key) const;
    // The value of a key in a language; none for inherit.
    std::optional<QString> value(const QString& lang, const QString& key) const;
    bool hasPickedIcon(const QString& lang) const { return m_picked.contains(lang); }
    bool isSaving() const { return m_saving; }

    // The content and icons a save sends.
    ordered_json saveContent() const;
    ordered_json saveIcons() const;

    UnifiedQRTextField* textField() const { return m_textField; }
    UnifiedQRTextField* linkField() const { return m_linkField; }
    QPushButton* saveButton() const { return m_saveButton; }
    QToolButton* languageChip(const QString& lang) const;
    QPushButton* pickButton() const { return m_pickButton; }
    QToolButton* iconBadge() const { return m_badge; }
    QPushButton* keyButton(const QString& key) const;
    QLabel* inheritHint() const { return m_inheritHint; }
    QLabel* iconClearedLine() const { return m_iconCleared; }
    // What the icon preview shows: "picked", "removed", "own", "inherited" or "empty".
    QString previewState() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    static std::optional<QString> AdminAdContent::*member(const QString& key);
    AdminAdContent& current();
    const AdminAdContent& contentOf(const QString& lang) const;
    void storeCurrentFields();
    void syncFields();
    void refresh();
    bool isOpen() const;

    QString m_orgCode;
    QString m_deviceCode;
    QString m_sessionToken;
    std::optional<AdminAd> m_ad;
    int m_adCount = 0;
    QString m_lang = QStringLiteral("ar");
    QList<std::pair<QString, AdminAdContent>> m_content;
    QHash<QString, QByteArray> m_picked;
    bool m_saving = false;

    ScreenTitleBar* m_bar = nullptr;
    QPushButton* m_saveButton = nullptr;
    QWidget* m_saveSpinner = nullptr;
    QList<QToolButton*> m_chips;
    QLabel* m_inheritHint = nullptr;
    QLabel* m_iconTitle = nullptr;
    QWidget* m_preview = nullptr;
    QToolButton* m_badge = nullptr;
    QPushButton* m_pickButton = nullptr;
    QLabel* m_iconCleared = nullptr;
    QLabel* m_textLabel = nullptr;
    QLabel* m_linkLabel = nullptr;
    QPushButton* m_textKeyButton = nullptr;
    QPushButton* m_linkKeyButton = nullptr;
    UnifiedQRTextField* m_textField = nullptr;
    UnifiedQRTextField* m_linkField = nullptr;
};
