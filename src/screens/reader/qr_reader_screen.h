#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <chrono>
#include <optional>

#include "core/value_notifier.h"
#include "models/qr_result.h"
#include "models/sync_offer.h"
#include "platform/platform_image_picker.h"
#include "widgets/reader/busy_spinner.h"

class DesktopImageDropZone;
class Navigator;
class PickerArea;
class QLabel;
class QRResultCard;
class QScrollArea;
class QToolButton;
class ScanCountRow;
class ScreenMessageArea;
class ScreenTitleBar;

// What the reader does when it opens (all off: an idle reader).
struct QRReaderScreenOptions {
    std::optional<QString> sharedImagePath; // read and scan this image file
    std::optional<QString> raw; // a text a screen scan already decoded
    std::optional<QStringList> raws; // every text of that screen scan
    std::optional<QString> imagePath; // the screen scan's picture, shown in the picker area
    bool screenScan = false; // start a screen scan
    bool gallery = false; // open the image file dialog
    bool camera = false; // ask for the camera (no camera here)
    bool quick = false; // show the result in the quick sheet, then close
};

// The screen on which the user reads codes: from an image file, a dropped
// file or a capture of the screen. It finds the codes, lets the user choose
// when there are several, offers to send this device's templates to a sync
// offer, and otherwise resolves the text, shows the result card and records
// the scan in the history (without waiting for it).
class QRReaderScreen : public QWidget {
    Q_OBJECT
public:
    // Time limits: the fallback single-code scan and the resolution of a text.
    static inline std::chrono::milliseconds fallbackScanLimit{15000};
    static inline std::chrono::milliseconds resolveLimit{10000};

    explicit QRReaderScreen(QRReaderScreenOptions options = {}, QWidget* parent = nullptr);
    ~QRReaderScreen() override;

    const QRReaderScreenOptions& options() const { return m_options; }

    // ---- State ------------------------------------------------------------
    const std::optional<QRResult>& result() const { return m_result; }
    bool isProcessing() const { return m_isProcessing; }
    bool isScreenScanActive() const { return m_screenScanActive; }
    bool isCameraOpen() const { return m_cameraOpen; }
    int scanCount() const { return m_scanCount; }
    const std::optional<QByteArray>& imageBytes() const { return m_imageBytes; }
    const std::optional<QString>& deviceCode() const { return m_deviceCode; }
    bool isPinned() const { return m_pinned; }
    // The count of the last recorded result; the quick sheet follows it.
    ValueNotifier<int>* scanCountNotifier() const { return m_scanCountNotifier; }

    // ---- Actions ----------------------------------------------------------
    // Opens the file dialog and reads the chosen image.
    QCoro::Task<> scanFromGallery();
    // Captures the screen, lets the user select the code and reads it.
    QCoro::Task<> scanFromScreen();
    // Reads an image dropped on the screen (accepted in every state).
    QCoro::Task<> handleDroppedImage(PlatformImageResult image);
    // Acts on one decoded text: a sync offer, or a text to resolve and show.
    QCoro::Task<> handleResult(QString text, std::optional<QByteArray> bytes);
    // Pins or unpins the reader as the start screen.
    QCoro::Task<> togglePin();
    // Back to idle: no result, no image.
    void reset();

    // ---- Parts (tests read what the screen shows) ---------------------------
    PickerArea* pickerArea() const { return m_picker; }
    DesktopImageDropZone* dropZone() const { return m_dropZone; }
    QToolButton* screenScanButton() const { return m_screenScanButton; }
    QToolButton* pinButton() const { return m_pinButton; }
    QToolButton* mainMenuButton() const { return m_mainMenuButton; }
    QToolButton* backButton() const { return m_backButton; }
    QWidget* processingView() const { return m_processingView; }
    QWidget* resultPanel() const { return m_resultPanel; }
    ScanCountRow* scanCountRow() const { return m_countRow; }
    QRResultCard* resultCard() const { return m_resultCard; }
    ScreenMessageArea* messageArea() const { return m_messages; }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildUi();
    void restyle();
    void refresh();
    void refreshNavigation();
    void setResult(std::optional<QRResult> result);
    // No result and no count: what every new intake starts from.
    void clearResult();
    void showError(const QString& key);
    void showSuccess(const QString& text);

    void start();
    QCoro::Task<> loadDeviceCode();
    QCoro::Task<> scanFromPath(QString path);

    // What differs between the image sources once the image is at hand.
    struct ImageIntake {
        const char* logName = "image"; // the image, as a failed read is logged
        QString noCodeKey; // the message for an image without a code
        bool showsImageAfterReading = false; // a file opened by path is shown once read
    };
    // The one intake path: waits for the source's image (nothing ends the
    // action quietly), shows it, reads its code and hands the text on.
    QCoro::Task<> readImage(QCoro::Task<std::optional<PlatformImageResult>> fetching, ImageIntake intake);
    QCoro::Task<> applyScreenScan(QString raw);
    QCoro::Task<> acceptPairing(SyncOffer offer);
    QCoro::Task<> recordScan(QString text, QRResult result, std::optional<QByteArray> bytes, quint64 generation);
    void onCameraResult(const QString& text);
    void closeCamera();

    QRReaderScreenOptions m_options;

    std::optional<QRResult> m_result;
    ValueNotifier<int>* m_scanCountNotifier;
    bool m_isProcessing = false;
    bool m_cameraOpen = false;
    bool m_screenScanActive = false;
    int m_scanCount = 0;
    std::optional<QByteArray> m_imageBytes;
    std::optional<QString> m_deviceCode;
    bool m_pinned = false;
    // Counts results shown, so a late recording never labels a newer result.
    quint64 m_resultGeneration = 0;

    QLabel* m_title = nullptr;
    ScreenTitleBar* m_bar = nullptr;
    QToolButton* m_backButton = nullptr;
    QToolButton* m_screenScanButton = nullptr;
    QToolButton* m_pinButton = nullptr;
    QToolButton* m_mainMenuButton = nullptr;
    QWidget* m_settingsButton = nullptr;
    DesktopImageDropZone* m_dropZone = nullptr;
    QScrollArea* m_scroll = nullptr;
    PickerArea* m_picker = nullptr;
    ReadingProgressView* m_processingView = nullptr;
    QWidget* m_resultPanel = nullptr;
    ScanCountRow* m_countRow = nullptr;
    QWidget* m_countDivider = nullptr;
    QWidget* m_cardHolder = nullptr;
    QRResultCard* m_resultCard = nullptr;
    ScreenMessageArea* m_messages = nullptr;
    QPointer<Navigator> m_watchedNavigator;
};
