#pragma once

#include <QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <functional>
#include <optional>

#include "qr/payload/event_payload.h"
#include "screens/create/types/base_qr_input_screen.h"

class InputCard;
class QLabel;
class QToolButton;

// The date and time pickers the event screen asks; tests replace them. Each
// completes with none when the user cancels.
struct EventPickers {
    std::function<QCoro::Task<std::optional<QDate>>(QWidget* context, QString help, QDate first, QDate last,
                                                    QDate initial)>
        pickDate;
    std::function<QCoro::Task<std::optional<QTime>>(QWidget* context, QString help, QTime initial)> pickTime;

    // Pickers shown as dialogs over the caller's window (24-hour clock).
    static EventPickers overlays();
};

// Input screen of the content type "event": a title, a start and an end with
// times, an optional description and location, as an iCalendar event.
class EventQRInputScreen : public BaseQRInputScreen {
    Q_OBJECT
public:
    explicit EventQRInputScreen(QRInputScreenArgs args, QWidget* parent = nullptr);

    static int titleMaxLength(bool smart) { return smart ? 150 : 100; }
    static int descriptionMaxLength(bool smart) { return smart ? 1000 : 200; }
    static int locationMaxLength(bool smart) { return smart ? 200 : 150; }

    void setPickers(EventPickers pickers) { m_pickers = std::move(pickers); }
    // The clock the pickers' limits use; tests fix it.
    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }

    // The chain of pickers behind the date-and-time tile; stores the four
    // values together once all were picked.
    QCoro::Task<> pickDateTime();
    void clearDateTime();

    EventFields fields() const;
    UnifiedQRTextField* titleField() const { return m_title; }
    UnifiedQRTextField* descriptionField() const { return m_description; }
    UnifiedQRTextField* locationField() const { return m_location; }
    QWidget* dateTile() const { return m_tile; }
    QLabel* dateTileText() const { return m_tileText; }
    QToolButton* dateClearButton() const { return m_tileClear; }
    QString formattedData() const { return getFormattedData(); }
    bool validate() { return validateInput(); }

protected:
    void initializeScreen() override;
    bool validateInput() override;
    QString getFormattedData() const override;
    QString getTypeTitle() const override;
    QWidget* buildInputContent(QWidget* context, const ThemeData& theme) override;
    QList<UnifiedQRTextField*> clearableControllers() const override;
    void clearExtraState() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<std::optional<QTime>> askTime(QString errorKey, QString helpKey, QTime initial,
                                              std::function<bool(QTime)> test);

    UnifiedQRTextField* m_title = nullptr;
    UnifiedQRTextField* m_description = nullptr;
    UnifiedQRTextField* m_location = nullptr;
    std::optional<QDate> m_startDate;
    std::optional<QDate> m_endDate;
    std::optional<QTime> m_startTime;
    std::optional<QTime> m_endTime;
    EventPickers m_pickers;
    std::function<QDateTime()> m_now;
    InputCard* m_card = nullptr;
    QWidget* m_tile = nullptr;
    QLabel* m_tileIcon = nullptr;
    QLabel* m_tileText = nullptr;
    QLabel* m_tileEdit = nullptr;
    QToolButton* m_tileClear = nullptr;
};
