#pragma once

#include "widgets/common/smart_text_field.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <chrono>
#include <optional>

class QTimer;
class QVBoxLayout;
class ScreenTitleBar;
class SmartAccountProvider;

// The organisation's settings: its name and code for every role; for role
// "admin" also the recovery e-mail, the contact phone and the owner password.
// The first recovery e-mail is saved directly; a later one only with the
// one-time code the backend sends to the new address, within 180 seconds and
// three attempts. The attempts and the countdown are this page's view only:
// the backend's own limits decide, and a refusal ("banned", "expired") blocks
// the card until the page closes.
class SmartAccountSettingsScreen : public QWidget {
    Q_OBJECT
public:
    // The countdown's tick; tests shorten it.
    static inline std::chrono::milliseconds otpTick{std::chrono::seconds(1)};
    static constexpr int kOtpSeconds = 180;
    // A card's chevron turns in kChevronMs; its content fades in or folds away
    // in kCardMs; the name editor and the e-mail form fade in when opened.
    static constexpr int kChevronMs = 200;
    static constexpr int kCardMs = 220;
    static constexpr int kNameEditorMs = 200;
    static constexpr int kEmailFormMs = 250;
    static constexpr int kOtpAttempts = 3;

    enum class EmailFormState {
        idle,
        sending,
        otpEntry,
        verifying,
        banned
    };

    explicit SmartAccountSettingsScreen(SmartAccountProvider* session = nullptr, QWidget* parent = nullptr);
    ~SmartAccountSettingsScreen() override;

    EmailFormState emailState() const { return m_emailState; }
    int secondsLeft() const { return m_secondsLeft; }
    int attemptsLeft() const { return m_attemptsLeft; }
    bool otpTimerRunning() const;

    QCoro::Task<> saveName();
    QCoro::Task<> savePhone();
    QCoro::Task<> changePassword();
    QCoro::Task<> saveEmail();
    QCoro::Task<> verifyOtp();
    void cancelOtp();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    enum Card {
        info,
        email,
        phone,
        password,
        cardCount
    };

    bool isOpen() const;
    void rebuild();
    QWidget* card(Card which, char32_t icon, const QString& titleKey, QWidget* content);
    QWidget* infoContent();
    QWidget* emailContent();
    QWidget* phoneContent();
    QWidget* passwordContent();
    // A text field that keeps its text in `text` and clears `error` (and its
    // shown error) at the first change after it.
    SmartTextField* boundField(const SmartTextField::Options& options, const QString& name, QString& text,
                               std::optional<QString>& error, QWidget* parent);
    QWidget* revealRow(const QString& name, const QString& labelKey, const QString& value, char32_t icon, bool revealed,
                       bool canReveal, QWidget* trailing, QWidget* parent);
    QCoro::Task<> saveEmailDirectly(QString address);
    QCoro::Task<> sendOtp(QString address);
    // The code request itself, once the ad placement has let the save through.
    QCoro::Task<> requestCode(QString address);
    void startOtpTimer();
    void stopOtpTimer();
    void onOtpTick();
    void toBanned();

    QPointer<SmartAccountProvider> m_session;
    bool m_started = false;
    bool m_closing = false;
    ScreenTitleBar* m_bar = nullptr;
    QWidget* m_body = nullptr;
    QVBoxLayout* m_rows = nullptr;

    bool m_expanded[cardCount] = {true, false, false, false};
    // What the next rebuild animates: the card just opened, the editor or form just opened.
    int m_openedCard = -1;
    bool m_nameEditorOpened = false;
    bool m_emailFormOpened = false;
    // Name
    QString m_nameText;
    bool m_nameSaving = false;
    std::optional<QString> m_nameError;
    bool m_nameRevealed = false;
    bool m_nameEditorOpen = false;
    bool m_codeRevealed = false;
    // Phone
    QString m_phoneText;
    bool m_phoneSaving = false;
    std::optional<QString> m_phoneError;
    // Password
    QString m_currentPassword;
    QString m_newPassword;
    std::optional<QString> m_currentError;
    std::optional<QString> m_newError;
    bool m_passwordSaving = false;
    // Recovery e-mail
    EmailFormState m_emailState = EmailFormState::idle;
    QString m_emailText;
    std::optional<QString> m_emailError;
    bool m_emailFormOpen = false;
    QString m_codeText;
    std::optional<QString> m_codeError;
    QTimer* m_otpTimer = nullptr;
    int m_secondsLeft = kOtpSeconds;
    int m_attemptsLeft = kOtpAttempts;
};
