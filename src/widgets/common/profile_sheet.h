#pragma once

#include <QCoroTask>
#include <QWidget>
#include <optional>

class QLabel;
class QToolButton;

// The device profile: the app's icon and the running system's name over two
// counters, the scans the history holds and the codes created here, each of
// which closes the sheet and opens its list. The counts are read once, each
// time the sheet opens; they show a dash until then (and after a failure).
class ProfileSheet : public QWidget {
    Q_OBJECT
public:
    explicit ProfileSheet(QWidget* window);

    // Opens the sheet over the context's window and completes once it closed.
    static QCoro::Task<> present(QWidget* context);

    // "Windows" on Windows, "macOS" on macOS, "Linux" elsewhere.
    static QString platformLabel();

    std::optional<int> scanned() const { return m_scanned; }
    std::optional<int> created() const { return m_created; }
    QToolButton* scannedChip() const { return m_scannedChip; }
    QToolButton* createdChip() const { return m_createdChip; }
    QLabel* platform() const { return m_platform; }
    // Completes once the counts were read (or the sheet went first).
    QCoro::Task<> loadStats();
    bool statsLoaded() const { return m_loaded; }

    QSize sizeHint() const override;

Q_SIGNALS:
    void statsReady();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void open(const QString& route);
    void restyle();

    QWidget* m_window;
    std::optional<int> m_scanned;
    std::optional<int> m_created;
    bool m_loaded = false;
    QLabel* m_icon;
    QLabel* m_platform;
    QToolButton* m_scannedChip;
    QToolButton* m_createdChip;
};
