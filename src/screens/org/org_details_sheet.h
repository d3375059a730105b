#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "models/org_code_models.h"

class AnimatedSettingsCard;
class BusySpinner;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

// The details of one organisation code, as a bottom sheet 65 % of the window
// high whose body scrolls: the content type, status badges and the scan count
// in its header with the PDF, pause/resume (administrators) and delete (only
// with an onDelete callback) buttons; then three expandable cards (the content's fields with the edit
// chip for administrators, the code's facts, the scan log fetched when its
// card first opens) and the way into the code's analytics.
//
// A code past its expiry that is not yet expired is expired on the backend
// when the sheet opens; the expiry and every pause or resume reach the list
// through onChanged. Every backend call carries the device code, the code's
// full code, the organisation code and the session token.
class OrgDetailsSheet : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void()> onDelete; // the list deletes the code (with its undo)
        // Administrators only: the list's edit; the updated code, or none when
        // cancelled or refused.
        std::function<QCoro::Task<std::optional<OrgCodeModel>>()> onEdit;
        std::function<void()> onExport; // the one-code PDF; the sheet stays open
        std::function<void(const OrgCodeModel&)> onChanged; // expiry and pause/resume
        // Opens the code's analytics with the code as the sheet opened with it.
        std::function<void(const OrgCodeModel&)> onAnalytics;
    };

    OrgDetailsSheet(OrgCodeModel code, QString orgCode, QString deviceCode, bool isAdmin,
                    std::optional<QString> sessionToken, Callbacks callbacks, QWidget* window);
    ~OrgDetailsSheet() override;

    // Days shown in the expiry chip: 0 once the expiry has passed, else the
    // whole days to it plus one.
    static int daysLeft(const QDateTime& expiry, const QDateTime& now);
    // The content rows: (translated label, value) for each entry of the data
    // map other than "formatted" whose value has a non-empty text, in order.
    static QList<QPair<QString, QString>> contentRows(const std::optional<ordered_json>& data);

    // ---- What the sheet does --------------------------------------------------
    // Expires the code on the backend when its date has passed and its status
    // is not "expired"; marks it expired only when the backend says so.
    QCoro::Task<> checkAndExpire();
    // Pause or resume; ignored while one is running.
    QCoro::Task<> toggleStatus();
    // The scan log, once per opening of the sheet (again after a failed load).
    QCoro::Task<> loadScans();
    QCoro::Task<> edit();
    void openAnalytics();
    void closeSheet();

    // ---- What the sheet shows (tests and the screenshot tool read these) ------
    const OrgCodeModel& currentCode() const { return m_code; }
    bool isAdmin() const { return m_isAdmin; }
    bool scansLoaded() const { return m_scansLoaded; }
    bool scansLoading() const { return m_scansLoading; }
    bool scansFailed() const { return m_scansFailed; }
    const QList<ScanLogModel>& scans() const { return m_scans; }
    bool isStatusChangeRunning() const { return m_statusRunning; }
    // The expiry asked for on opening has not answered yet.
    bool isExpiryRunning() const { return m_expiryRunning; }
    // The scan count of the header chip and the scan-log card.
    int shownScanCount() const;
    // Whether the code can still be paused, resumed and edited.
    bool isChangeable() const;

    QLabel* titleLabel() const { return m_title; }
    QLabel* dateLabel() const { return m_date; }
    QLabel* countChip() const { return m_count; }
    QLabel* pausedBadge() const { return m_pausedBadge; }
    QLabel* expiredBadge() const { return m_expiredBadge; }
    QToolButton* pdfButton() const { return m_pdf; }
    QToolButton* statusButton() const { return m_status; }
    BusySpinner* statusBusy() const { return m_statusBusy; }
    QToolButton* deleteButton() const { return m_delete; }
    QPushButton* editChip() const { return m_editChip; }
    AnimatedSettingsCard* contentCard() const { return m_contentCard; }
    AnimatedSettingsCard* detailsCard() const { return m_detailsCard; }
    AnimatedSettingsCard* scanLogCard() const { return m_scanCard; }
    QPushButton* analyticsButton() const { return m_analytics; }
    QPushButton* copyRow() const { return m_copyRow; }
    // The chip under the expiry date ("orgCodeExpired" or the days left), or null.
    QLabel* expiryChip() const { return m_expiryChip; }
    QLabel* expiryValue() const { return m_expiryValue; }
    // The retry button of a failed scan log, or null.
    QPushButton* scansRetryButton() const { return m_scansRetry; }
    QWidget* contentBody() const { return m_contentBody; }
    QWidget* detailsBody() const { return m_detailsBody; }
    QWidget* scanBody() const { return m_scanBody; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool isShownSheet() const;
    void setCode(OrgCodeModel code);
    void refresh();
    void rebuildContent();
    void rebuildDetails();
    void rebuildScans();
    void toggleScanCard();
    void buildAnalyticsButton();

    OrgCodeModel m_code;
    const OrgCodeModel m_openedWith;
    QString m_orgCode;
    QString m_deviceCode;
    bool m_isAdmin;
    std::optional<QString> m_sessionToken;
    Callbacks m_callbacks;
    QWidget* m_window;

    QList<ScanLogModel> m_scans;
    bool m_scansLoading = false;
    bool m_scansLoaded = false;
    bool m_scansFailed = false;
    bool m_contentOpen = true;
    bool m_detailsOpen = false;
    bool m_scanOpen = false;
    bool m_statusRunning = false;
    bool m_expiryRunning = false;

    QLabel* m_title = nullptr;
    QLabel* m_date = nullptr;
    QLabel* m_count = nullptr;
    QLabel* m_pausedBadge = nullptr;
    QLabel* m_expiredBadge = nullptr;
    QToolButton* m_pdf = nullptr;
    QToolButton* m_status = nullptr;
    BusySpinner* m_statusBusy = nullptr;
    QToolButton* m_delete = nullptr;
    QPushButton* m_editChip = nullptr;
    AnimatedSettingsCard* m_contentCard = nullptr;
    AnimatedSettingsCard* m_detailsCard = nullptr;
    AnimatedSettingsCard* m_scanCard = nullptr;
    QPushButton* m_analytics = nullptr;
    QVBoxLayout* m_pageColumn = nullptr;
    QWidget* m_contentBody = nullptr;
    QWidget* m_detailsBody = nullptr;
    QWidget* m_scanBody = nullptr;
    QPushButton* m_copyRow = nullptr;
    QLabel* m_expiryChip = nullptr;
    QLabel* m_expiryValue = nullptr;
    QPushButton* m_scansRetry = nullptr;
};
