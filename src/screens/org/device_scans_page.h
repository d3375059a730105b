#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

#include "models/org_code_models.h"

class QAbstractButton;
class QVBoxLayout;
class ScreenTitleBar;

// Every loaded scan of one organisation code by one scanning device, opened
// from a device row of the analytics page: whether the device scanned through
// a web browser or the app, its full code and the device codes the backend
// links to the same physical device, one detailed card per scan, and a PDF
// report of them. The page shows the scans it was given and never reloads.
class DeviceScansPage : public QWidget {
    Q_OBJECT
public:
    // `scans` in the order the analytics page loaded them; never empty.
    DeviceScansPage(QString deviceCode, QList<ScanLogModel> scans, OrgCodeModel code, QWidget* parent = nullptr);

    const QString& deviceCode() const { return m_deviceCode; }
    const QList<ScanLogModel>& scans() const { return m_scans; }
    bool isWeb() const { return m_web; }
    bool isMemberDevice() const { return m_member; }
    // The member name of the first scan that has one, else the first 12
    // characters of the device code.
    QString deviceName() const;

    QCoro::Task<> sharePdf();

protected:
    void changeEvent(QEvent* event) override;

private:
    void rebuild();
    QWidget* deviceCard(QWidget* parent);
    QWidget* scanCard(const ScanLogModel& scan, int number, QWidget* parent);
    QString languageCode() const;

    QString m_deviceCode;
    QList<ScanLogModel> m_scans;
    OrgCodeModel m_code;
    bool m_web = false;
    bool m_member = false;

    ScreenTitleBar* m_bar = nullptr;
    QWidget* m_titleBlock = nullptr;
    QAbstractButton* m_pdfButton = nullptr;
    QWidget* m_sourceChip = nullptr;
    QWidget* m_body = nullptr;
    QVBoxLayout* m_rows = nullptr;
};
