#pragma once

#include <QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QWidget>
#include <optional>

#include "models/org_code_models.h"
#include "screens/org/org_code_lists.h"

class BusySpinner;
class QGridLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class SmartTextField;

Q_DECLARE_METATYPE(PendingEditResult)

// The days the edit sheet's expiry picker offers: from today to 1825 days
// ahead; it opens on the expiry when one is set, else 30 days ahead, and never
// outside those days (an expiry already passed opens on today).
struct EditDateLimits {
    QDate first;
    QDate initial;
    QDate last;
    static EditDateLimits at(const QDateTime& now, const std::optional<QDateTime>& expiry);
};

// The sheet in which an administrator edits an organisation code: its label,
// total and per-device scan limits, expiry and content (a new content type and
// payload from the type's own input screen, opened through the content-input
// route). It sends nothing: confirming closes it with a PendingEditResult for
// the list to send. A raised total limit is checked against the wallet's scan
// balance once that has loaded; when the balance could not be had, the
// backend decides.
class EditReviewSheet : public QWidget {
    Q_OBJECT
public:
    EditReviewSheet(OrgCodeModel code, QString orgCode, QString deviceCode, std::optional<QString> sessionToken,
                    QWidget* window);
    ~EditReviewSheet() override;

    // The error text for a total limit typed as `totalText`, or none when the
    // edit may go ahead. `balance` is the wallet's scan credits, none while
    // unknown (not loaded yet, or the load failed): raises are then not checked.
    static std::optional<QString> validateTotal(const QString& totalText, qint64 scanCount,
                                                std::optional<qint64> oldTotal, std::optional<qint64> balance);
    // What the sheet hands back for the values typed and chosen.
    static PendingEditResult buildResult(const OrgCodeModel& code, const QString& labelText, const QString& totalText,
                                         const QString& perDeviceText, const std::optional<QDateTime>& expiry,
                                         const std::optional<QString>& newType,
                                         const std::optional<ordered_json>& newData);

    // ---- What the sheet does --------------------------------------------------
    QCoro::Task<> fetchWalletBalance();
    void toggleSettings();
    void toggleContent();
    // Opens the input screen of a content type over the sheet and takes the payload it returns.
    QCoro::Task<> openScreen(QString typeId);
    QCoro::Task<> pickExpiryDate();
    void clearExpiry();
    // Checks the total limit and shows its error; true when the edit may go ahead.
    bool validate();
    PendingEditResult result() const;
    // Confirm: validate, then close with the result (or open the settings to show the error).
    void confirm();
    void cancel();

    // ---- What the sheet shows (tests and the screenshot tool read these) ------
    bool isSettingsOpen() const { return m_settingsOpen; }
    bool isContentOpen() const { return m_contentOpen; }
    bool isBalanceLoaded() const { return m_balanceLoaded; }
    std::optional<qint64> scanBalance() const { return m_balance; }
    bool isContentChanged() const { return m_contentChanged; }
    std::optional<QString> newType() const { return m_newType; }
    std::optional<ordered_json> newData() const { return m_newData; }
    std::optional<QDateTime> expiry() const { return m_expiry; }
    std::optional<QString> errorText() const;

    SmartTextField* labelField() const { return m_label; }
    SmartTextField* totalField() const { return m_total; }
    SmartTextField* perDeviceField() const { return m_perDevice; }
    QLabel* balanceLine() const { return m_balanceText; }
    QLabel* scanNote() const { return m_note; }
    QPushButton* expiryBox() const { return m_expiryBox; }
    QToolButton* expiryClearButton() const { return m_expiryClear; }
    QPushButton* settingsHeader() const { return m_settingsHeader; }
    QPushButton* contentHeader() const { return m_contentHeader; }
    QWidget* settingsSection() const { return m_settings; }
    QWidget* contentSection() const { return m_content; }
    // The grid cell of a content type key (lower case), or null.
    QPushButton* typeCell(const QString& key) const;
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* confirmButton() const { return m_confirm; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool isShownSheet() const;
    void refresh();
    void styleHeader(QPushButton* header, char32_t icon, const QString& title, bool expanded, const QColor& accent);
    void styleCells();

    OrgCodeModel m_code;
    QString m_orgCode;
    QString m_deviceCode;
    std::optional<QString> m_sessionToken;
    QWidget* m_window;

    std::optional<QDateTime> m_expiry;
    std::optional<QString> m_newType;
    std::optional<ordered_json> m_newData;
    bool m_contentChanged = false;
    bool m_settingsOpen = true;
    bool m_contentOpen = false;
    std::optional<qint64> m_balance; // none until loaded, and after a failed load
    bool m_balanceLoaded = false;

    QWidget* m_page = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_cost = nullptr;
    QPushButton* m_settingsHeader = nullptr;
    QWidget* m_settings = nullptr;
    SmartTextField* m_label = nullptr;
    SmartTextField* m_total = nullptr;
    SmartTextField* m_perDevice = nullptr;
    QLabel* m_balanceIcon = nullptr;
    BusySpinner* m_balanceBusy = nullptr;
    QLabel* m_balanceText = nullptr;
    QLabel* m_note = nullptr;
    QPushButton* m_expiryBox = nullptr;
    QLabel* m_expiryIcon = nullptr;
    QLabel* m_expiryText = nullptr;
    QToolButton* m_expiryClear = nullptr;
    QPushButton* m_contentHeader = nullptr;
    QWidget* m_content = nullptr;
    QScrollArea* m_gridScroll = nullptr;
    QList<QPushButton*> m_cells;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_confirm = nullptr;
};
