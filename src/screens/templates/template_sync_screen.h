#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <optional>

#include "models/sync_offer.h"

class AppBarDivider;
class QLabel;
class ScreenTitleBar;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class SyncKeyBar;

// The receiving side of template sync: runs the sync host, shows its offer
// as a QR code for the phone to scan, follows the key rotation and counts
// down the host's lifetime. Pushed as a page; its result is the number of
// templates received (an int), or no value when the user leaves first.
class TemplateSyncScreen : public QWidget {
    Q_OBJECT
public:
    // How long after a push the screen closes itself.
    static inline std::chrono::milliseconds closeDelay{900};
    // The countdown's step (one second; tests shorten it).
    static inline std::chrono::milliseconds tickInterval{1000};

    explicit TemplateSyncScreen(QString acceptedDeviceCode, QWidget* parent = nullptr);
    ~TemplateSyncScreen() override;

    // State, for tests and the layout.
    bool isStarting() const { return m_starting; }
    bool hasFailed() const { return m_failed; }
    bool hasReceived() const { return m_hasReceived; }
    int receivedCount() const { return m_receivedCount; }
    int remainingSeconds() const { return m_remaining; }
    int secondsSinceKey() const { return m_sinceKey; }
    std::optional<SyncOffer> offer() const { return m_offer; }
    QByteArray offerImage() const { return m_offerImage; }
    // The remaining time as shown, e.g. "3:00".
    QString remainingText() const;

    // Starts (again): a new host, a new offer, the countdown from the start.
    void start();

Q_SIGNALS:
    // A new offer image is on show (after start or a key rotation).
    void offerShown();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<> startAsync(quint64 generation);
    QCoro::Task<> showRotated(SyncOffer offer, quint64 generation);
    void onReceived(int count);
    void tick();
    void leave(const QVariant& result);
    void refresh();
    void applyStyle();

    QString m_acceptedDeviceCode;
    std::optional<SyncOffer> m_offer;
    QByteArray m_offerImage;
    bool m_starting = true;
    bool m_failed = false;
    bool m_hasReceived = false;
    bool m_closed = false;
    bool m_started = false;
    int m_receivedCount = 0;
    int m_remaining = 180;
    int m_sinceKey = 0;
    quint64 m_generation = 0;
    QTimer m_countdown;

    ScreenTitleBar* m_bar = nullptr;
    QToolButton* m_back = nullptr;
    QLabel* m_title = nullptr;
    AppBarDivider* m_divider = nullptr;
    QScrollArea* m_scroll = nullptr;
    QLabel* m_hint = nullptr;
    QWidget* m_spinner = nullptr;
    QWidget* m_failedBox = nullptr;
    QLabel* m_failedIcon = nullptr;
    QLabel* m_failedText = nullptr;
    QPushButton* m_retry = nullptr;
    QWidget* m_offerBox = nullptr;
    QWidget* m_codePanel = nullptr;
    QLabel* m_code = nullptr;
    SyncKeyBar* m_keyBar = nullptr;
    QLabel* m_address = nullptr;
    QLabel* m_timerIcon = nullptr;
    QLabel* m_timer = nullptr;
    QPushButton* m_newCode = nullptr;
    QLabel* m_receivedLabel = nullptr;
    QWidget* m_noteBox = nullptr;
    QLabel* m_noteIcon = nullptr;
    QLabel* m_note = nullptr;
};
