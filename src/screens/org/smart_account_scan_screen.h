#pragma once

#include <QByteArray>
#include <QColor>
#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <chrono>
#include <optional>

#include "models/qr_result.h"
#include "platform/platform_image_picker.h"
#include "widgets/reader/scanned_value.h"
#include "widgets/reader/screen_scan_launcher.h"

class DesktopImageDropZone;
class PickerArea;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class QRResultCard;
class ScanCountRow;
class ScreenTitleBar;
class SmartAccountProvider;
class SmartTextField;

// The organisation section's scan page: a code read from a picked, dropped or
// captured image, or typed by hand, is resolved against the backend together
// with the organisation's code. Codes of the public kinds are also recorded in
// the local scan history with their image. The page shows the content with its
// scan count, or a failure card.
//
// The page needs the organisation session with the read right: without it the
// body shows "noPermission" and the page closes after the frame; a sign-out or
// a role change that takes the right away closes it too. Results of a screen
// scan addressed to "pro_scan" reach the page while it lives.
class SmartAccountScanScreen : public QWidget {
    Q_OBJECT
public:
    // How long the fallback single-code scan of an image may take.
    static inline std::chrono::milliseconds fallbackScanLimit{15000};

    explicit SmartAccountScanScreen(QWidget* parent = nullptr);
    ~SmartAccountScanScreen() override;

    // The failure card's look for a resolution's failure key.
    struct FailureStyle {
        QString textKey;
        char32_t icon = 0;
        QColor color;
    };
    static FailureStyle failureStyle(const QString& failureKey);

    // ---- State --------------------------------------------------------------
    // "success", a failure key, or "error"; none before an answer.
    const std::optional<QString>& resultWord() const { return m_resultWord; }
    const std::optional<qint64>& scanCount() const { return m_scanCount; }
    const std::optional<QRResult>& parsedResult() const { return m_parsedResult; }
    bool isVerifying() const { return m_verifying; }
    bool isBusy() const { return m_busy; }
    const std::optional<QString>& statusText() const { return m_statusText; }
    const std::optional<QString>& extractedCode() const { return m_extractedCode; }
    const std::optional<QByteArray>& imageBytes() const { return m_imageBytes; }
    const ScreenScanLauncher::HandlerRef& overlayHandler() const { return m_overlayHandler; }

    // ---- Inputs -------------------------------------------------------------
    // A tap on the picker area: the image file dialog, then its code.
    QCoro::Task<> scanImage();
    // An image dropped on the page.
    QCoro::Task<> handleDroppedImage(PlatformImageResult image);
    // The bar's screen-capture button.
    QCoro::Task<> scanFromScreen();
    QCoro::Task<> scanBytesFromScreen(QByteArray bytes);
    // A screen-scan result delivered under "pro_scan".
    QCoro::Task<> onOverlayResult(QString raw, std::optional<QStringList> raws, std::optional<QString> imagePath);
    // The typed code (the field's submit or the verify button).
    QCoro::Task<> verifyTyped();
    // Verifies one value and shows the answer.
    QCoro::Task<> scan(QString text);

    // ---- Parts (tests read what the page shows) -------------------------------
    PickerArea* pickerArea() const { return m_picker; }
    DesktopImageDropZone* dropZone() const { return m_dropZone; }
    QToolButton* screenScanButton() const { return m_screenScanButton; }
    SmartTextField* codeField() const { return m_codeField; }
    QPushButton* verifyButton() const { return m_verifyButton; }
    QWidget* progressView() const { return m_progressView; }
    QWidget* resultPanel() const { return m_resultPanel; }
    ScanCountRow* countRow() const { return m_countRow; }
    QRResultCard* resultCard() const { return m_resultCard; }
    QWidget* failureCard() const { return m_failureCard; }
    QWidget* extractedRow() const { return m_extractedRow; }
    QWidget* noPermissionView() const { return m_noPermission; }

Q_SIGNALS:
    // The shown state changed (an answer, busy, verifying).
    void stateChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void buildUi();
    void restyle();
    void refresh();
    void rebuildAnswer();
    void checkRights();
    SmartAccountProvider* session() const;
    bool isShown() const;
    // Image reading: the value of the image, none (no code, or a dismissed
    // choice), or why the image is no picture to read.
    QCoro::Task<ScannedValue> readImage(PlatformImageResult image);
    // The rest of an image-file or capture path once the image is at hand.
    QCoro::Task<> scanPickedBytes(PlatformImageResult image);
    // Reads the code in the image, then verifies it; busy ends with either.
    QCoro::Task<> readAndScan(PlatformImageResult image);
    void setBusy(bool busy, std::optional<QString> statusKey = std::nullopt);
    void clearAnswer();

    std::optional<QString> m_resultWord;
    std::optional<qint64> m_scanCount;
    std::optional<QRResult> m_parsedResult;
    bool m_verifying = false;
    bool m_busy = false;
    std::optional<QString> m_statusText;
    std::optional<QString> m_extractedCode;
    std::optional<QByteArray> m_imageBytes;
    ScreenScanLauncher::HandlerRef m_overlayHandler;
    QPointer<SmartAccountProvider> m_watched;
    bool m_closing = false;

    ScreenTitleBar* m_bar = nullptr;
    QToolButton* m_screenScanButton = nullptr;
    DesktopImageDropZone* m_dropZone = nullptr;
    QStackedWidget* m_pages = nullptr; // controls, no permission
    QWidget* m_controls = nullptr;
    QWidget* m_noPermission = nullptr;
    PickerArea* m_picker = nullptr;
    QWidget* m_progressView = nullptr;
    QLabel* m_progressLabel = nullptr;
    QWidget* m_spinner = nullptr;
    QWidget* m_extractedRow = nullptr;
    QVBoxLayout* m_answerColumn = nullptr;
    QWidget* m_resultPanel = nullptr;
    ScanCountRow* m_countRow = nullptr;
    QRResultCard* m_resultCard = nullptr;
    QWidget* m_failureCard = nullptr;
    QWidget* m_orRow = nullptr;
    SmartTextField* m_codeField = nullptr;
    QPushButton* m_verifyButton = nullptr;
};
