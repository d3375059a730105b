#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <chrono>
#include <optional>

#include "models/developer_models.h"
#include "platform/platform_image_picker.h"
#include "widgets/reader/screen_scan_launcher.h"

class DesktopImageDropZone;
class PickerArea;
class QLabel;
class ReadingProgressView;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class ScreenTitleBar;

// The console page that reads a request code (a picked file, a dropped file,
// a region of the screen, or a screen-scan result addressed to "qr_request"),
// redeems its token and shows what the request holds. A balance request's
// card closes the page with a QrRequestBalanceAction (as the page's QVariant
// result); every other way out leaves the result empty. One input at a time:
// while a code is read or redeemed, every other input is ignored.
//
// An operator without the balance right cannot add the balance a balance
// request asks for, so the page only reads such a code ("read_qr_request"):
// its card shows the account and amounts and says that an operator with the
// balance right must scan it, and the code stays unspent. A recovery request
// is redeemed as ever.
class QrRequestScannerScreen : public QWidget {
    Q_OBJECT
public:
    // The screen-scan target this page answers while it is open.
    static QString overlayTarget() { return QStringLiteral("qr_request"); }
    // How long the single-code scan of an image without a found code may take.
    static inline std::chrono::milliseconds fallbackScanLimit{15000};

    QrRequestScannerScreen(QString orgCode, QString deviceCode, QString sessionToken, bool canBalance = true,
                           QWidget* parent = nullptr);
    ~QrRequestScannerScreen() override;

    bool isBusy() const { return m_busy; }
    const std::optional<QrRequestResult>& result() const { return m_result; }
    // The result shown was read without spending its code: an operator without
    // the balance right only reads a balance request (a recovery is redeemed).
    bool resultUnspent() const;
    const std::optional<QByteArray>& pickedImage() const { return m_image; }
    PickerArea* pickerArea() const { return m_picker; }
    DesktopImageDropZone* dropZone() const { return m_dropZone; }
    QToolButton* screenScanButton() const { return m_screenScanButton; }

    // One entry of a result card.
    struct Field {
        QString labelKey;
        char32_t icon = 0;
        QString value;
        bool isCode = false; // an account or device code: shown in the code face
    };
    // The entries a result shows, in order; missing or empty values left out.
    static QList<Field> fieldsOf(const QrRequestResult& result);
    // Every entry as "label: value", one a line.
    static QString copyAllText(const QList<Field>& fields);
    // The text key of a failed redeem: the backend's refusals ("already_redeemed",
    // "expired", anything else) and the failures made on this side (no network,
    // anything else).
    static QString failureKey(const QrRequestResult& result);

Q_SIGNALS:
    // An input has been handled to its end (the page is idle again).
    void settled();

private:
    std::optional<QString> token() const;
    void buildUi();
    void restyle();
    void refresh();
    void setResult(std::optional<QrRequestResult> result);

    QCoro::Task<> scanFromGallery();
    QCoro::Task<> scanFromScreen();
    QCoro::Task<> scanBytes(PlatformImageResult image);
    QCoro::Task<> onOverlayResult(QString raw, std::optional<QStringList> raws, std::optional<QString> imagePath);
    QCoro::Task<> redeem(QString text);
    QCoro::Task<QrRequestResult> askBackend(QString token);
    void onCameraResult(const QString& text);
    void closeCamera();
    void reset();
    void addBalance();
    void copyText(const QString& text);

    QString m_orgCode;
    QString m_deviceCode;
    QString m_sessionToken;
    bool m_canBalance = true;

    bool m_busy = false;
    bool m_cameraOpen = false;
    std::optional<QByteArray> m_image;
    std::optional<QrRequestResult> m_result;
    ScreenScanLauncher::HandlerRef m_overlayHandler;

    ScreenTitleBar* m_bar = nullptr;
    QToolButton* m_screenScanButton = nullptr;
    PickerArea* m_picker = nullptr;
    ReadingProgressView* m_processingView = nullptr;
    QWidget* m_resultPanel = nullptr;
    QVBoxLayout* m_resultColumn = nullptr;
    QWidget* m_resultCard = nullptr;
    QScrollArea* m_scroll = nullptr;
    DesktopImageDropZone* m_dropZone = nullptr;
};
