#pragma once

#include <QCoroTask>
#include <QList>
#include <QScrollArea>
#include <QString>
#include <functional>
#include <optional>

class BusySpinner;
class QBoxLayout;
class QFrame;
class QLabel;
class QPushButton;
class ToggleSwitch;
class UnifiedQRTextField;

// The settings section of the operators' console: opens or closes the
// organisation section ("pro_section"), sets the welcome gift of new
// organisations ("welcome_gift") for operators with the balance right and,
// for operators with the contact right, opens the contact settings.
//
// Both settings are read when the tab is made, side by side, and again by
// reload(); each can be written only after its read succeeded (an empty row
// counts as read). A failed first read shows a retry in its card and keeps its
// controls disabled, so the defaults shown after a failure never overwrite
// what is stored. A reload leaves a gift field the operator has typed into
// since it was last filled as typed.
class DevGeneralSettingsTab : public QScrollArea {
    Q_OBJECT
public:
    struct Gift {
        qint64 qr = 1;
        qint64 scans = 10;
        bool operator==(const Gift&) const = default;
    };
    enum class ReadState {
        pending,
        done,
        failed
    };

    // `contactOpener` is empty without the contact right: no contact card then.
    // The gift card shows until setRights says otherwise.
    DevGeneralSettingsTab(QString orgCode, QString deviceCode, QString sessionToken,
                          std::function<void()> contactOpener, QWidget* parent = nullptr);

    // The operator's rights, in place: the contact card shows with an opener,
    // the gift card with the balance right; what is typed stays.
    void setRights(std::function<void()> contactOpener, bool giftAllowed);
    bool giftAllowed() const { return m_giftAllowed; }
    // Reads both settings again (see above).
    void reload();

    // "welcome_gift" read: each value's text form as a whole number, else 1 QR
    // and 10 scans; text that is not a JSON object gives 1 and 10.
    static Gift readGift(const QString& value);
    // A gift field: its trimmed text as a whole number of at least 0, or null.
    static std::optional<qint64> parseGiftField(const QString& text);
    // "pro_section" read: open unless "enabled" is exactly false.
    static bool readSectionOpen(const QString& value);
    static QString giftValue(qint64 qr, qint64 scans);
    static QString sectionValue(bool open);

    // Grid from this width when there is more than one card; columns at most
    // 420 wide, cards 380 high, 16 apart.
    static constexpr int kGridMinWidth = 600;
    static constexpr int kMaxColumnWidth = 420;
    static constexpr int kGridCardHeight = 380;
    static constexpr int kGap = 16;
    // The gift's two fields share a row from this card width.
    static constexpr int kGiftFieldsSideBySide = 360;

    bool isGrid() const { return m_grid; }
    int columns() const { return m_columnCount; }
    QList<QFrame*> cards() const { return m_cards; }
    bool sectionOpen() const { return m_sectionOpen; }
    bool isSavingSection() const { return m_savingSection; }
    bool isSavingGift() const { return m_savingGift; }
    ReadState sectionRead() const { return m_sectionRead; }
    ReadState giftRead() const { return m_giftRead; }

    ToggleSwitch* sectionSwitch() const { return m_sectionSwitch; }
    UnifiedQRTextField* giftQrField() const { return m_giftQr; }
    UnifiedQRTextField* giftScansField() const { return m_giftScans; }
    QPushButton* giftSaveButton() const { return m_giftSave; }
    // The contact card's button; null while the card is not offered.
    QPushButton* contactButton() const { return m_contactOpener ? m_contactButton : nullptr; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QFrame* settingsCard(char32_t icon, const QString& title, QWidget* body, const QString& name);
    void showCards();
    QWidget* buildSectionBody();
    QWidget* buildGiftBody();
    QWidget* buildContactBody();
    void loadSection();
    void loadGift();
    QCoro::Task<> readSectionTask();
    QCoro::Task<> readGiftTask();
    QCoro::Task<> savePro(bool value);
    QCoro::Task<> saveGift();
    void sync();
    void restyle();
    void place();
    void arrangeGiftFields(int cardWidth);

    QString m_orgCode;
    QString m_deviceCode;
    QString m_sessionToken;
    std::function<void()> m_contactOpener;
    bool m_giftAllowed = true;

    bool m_sectionOpen = true;
    bool m_savingSection = false;
    bool m_savingGift = false;
    ReadState m_sectionRead = ReadState::pending;
    ReadState m_giftRead = ReadState::pending;

    QWidget* m_body = nullptr;
    QFrame* m_sectionCard = nullptr;
    QFrame* m_giftCard = nullptr;
    QFrame* m_contactCard = nullptr;
    QList<QFrame*> m_cards; // the cards shown, in order
    bool m_grid = false;
    int m_columnCount = 1;

    ToggleSwitch* m_sectionSwitch = nullptr;
    QLabel* m_sectionLabel = nullptr;
    BusySpinner* m_sectionSpinner = nullptr;
    QWidget* m_sectionRow = nullptr;
    QWidget* m_sectionFailed = nullptr;
    QBoxLayout* m_giftFieldsRow = nullptr;
    UnifiedQRTextField* m_giftQr = nullptr;
    UnifiedQRTextField* m_giftScans = nullptr;
    QPushButton* m_giftSave = nullptr;
    BusySpinner* m_giftSpinner = nullptr;
    QWidget* m_giftFailed = nullptr;
    QPushButton* m_contactButton = nullptr;
};
