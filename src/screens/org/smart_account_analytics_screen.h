#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>
#include <optional>

#include "models/org_code_models.h"

class QAbstractButton;
class QStackedWidget;
class QVBoxLayout;
class ScreenTitleBar;
struct OrgDeviceGroup;

// Who scanned one organisation code: the code's scan log loaded from the
// backend, its figures (ScanStats), the usage of its total limit, a filter for
// member or non-member scans and one row per scanning device, most active
// first; a row opens that device's scans (DeviceScansPage). The whole analysis
// goes out as a PDF report. The code record is the one passed in; the page
// never changes it.
//
// Loads run on opening, from the refresh button or F5 and after every filter
// chip tap (the selected chip too). Each load takes a new generation and an
// answer of an older one is dropped, so the last load started decides what the
// page shows. A failed load shows a failure view with "tryAgain", never an
// empty log.
class SmartAccountAnalyticsScreen : public QWidget {
    Q_OBJECT
public:
    SmartAccountAnalyticsScreen(OrgCodeModel code, QString orgCode, QString deviceCode,
                                std::optional<QString> sessionToken, QWidget* parent = nullptr);

    const OrgCodeModel& code() const { return m_code; }
    const QList<ScanLogModel>& scans() const { return m_scans; }
    const std::optional<ScanStats>& stats() const { return m_stats; }
    bool isLoading() const { return m_loading; }
    // The last load that answered failed (the failure view shows).
    bool loadFailed() const { return m_failed; }
    QString filter() const { return m_filter; }

    // A chip tap: sets the filter and reloads, also for the selected chip.
    void selectFilter(const QString& filter);
    // Loads the scan log again under the current filter.
    QCoro::Task<> reload();
    // Builds the PDF report and hands it to the share stand-in.
    QCoro::Task<> sharePdf();
    // Pushes the device scans page for one device of the loaded scans.
    void openDevicePage(const QString& deviceCode);

Q_SIGNALS:
    // A load answered and its result was shown, or dropped as overtaken.
    void settled();

protected:
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildFrame();
    void rebuild();
    QWidget* figuresRow(QWidget* parent);
    QWidget* usageBlock(QWidget* parent);
    QWidget* filterChips(QWidget* parent);
    QWidget* deviceRow(const OrgDeviceGroup& group, QWidget* parent);
    QString languageCode() const;

    OrgCodeModel m_code;
    QString m_orgCode;
    QString m_deviceCode;
    std::optional<QString> m_sessionToken;

    QList<ScanLogModel> m_scans;
    std::optional<ScanStats> m_stats;
    bool m_loading = true;
    bool m_failed = false;
    QString m_filter = QStringLiteral("all");
    quint64 m_generation = 0;

    ScreenTitleBar* m_bar = nullptr;
    QWidget* m_titleBlock = nullptr;
    QAbstractButton* m_pdfButton = nullptr;
    QAbstractButton* m_refreshButton = nullptr;
    QStackedWidget* m_stack = nullptr; // progress, content
    QWidget* m_progressPage = nullptr;
    QWidget* m_contentPage = nullptr;
    QWidget* m_body = nullptr;
    QVBoxLayout* m_rows = nullptr;
};
