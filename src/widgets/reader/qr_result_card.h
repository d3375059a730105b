#pragma once

#include <QColor>
#include <QCoroTask>
#include <QFrame>
#include <QString>
#include <functional>

#include "models/qr_result.h"
#include "widgets/reader/qr_result_presentation.h"

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class RevealCountBadge;

// Shows one parsed payload: a header naming the kind of content, one row per
// labelled field with a copy button, and an action chosen by the kind (open
// the link, write the e-mail, call, save the contact ...) beside a button that
// copies all fields. Everything it shows comes from its arguments; each action
// reports its outcome in the floating message area of the screen that holds
// the card (ScreenMessageArea), never through the application-wide toasts.
class QRResultCard : public QFrame {
    Q_OBJECT
public:
    // Durations of the floating messages.
    static constexpr int kCopiedMessageMs = 2000;

    QRResultCard(QRResult result, std::function<void()> onReset, int scanCount = 0, QWidget* parent = nullptr);
    ~QRResultCard() override;

    const QRResult& result() const { return m_result; }
    int scanCount() const { return m_scanCount; }

    // The action of the result's kind (what the action button runs).
    QCoro::Task<> executeAction();
    // Opens a link from the payload (QRResultLinks says which) or copies it.
    QCoro::Task<> launchUrl(QString url);

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    void restyle();
    void copyToClipboard(const QString& text, const QString& messageKey = QString());
    void showError(const QString& key);
    void showMessage(const QString& text, int tone, int durationMs);
    void connectToWifi();
    void saveContact();
    void addToCalendar();

    QRResult m_result;
    std::function<void()> m_onReset;
    int m_scanCount;
    QRResultPresentation m_presentation;

    QLabel* m_iconBox = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_scanned = nullptr;
    RevealCountBadge* m_badge = nullptr;
    QToolButton* m_reset = nullptr;
    struct FieldRow {
        QWidget* box;
        QLabel* label;
        QWidget* value;
        QToolButton* copy;
    };
    QList<FieldRow> m_rows;
    QPushButton* m_action = nullptr;
    QToolButton* m_copyAll = nullptr;
    bool m_restyling = false;
    double m_styledFactor = -1;
};
