/*
 * Event form: the title, description and location fields plus a clickable date tile that runs
 * pickDateTime, a coroutine asking for start date, start time, end date and end time in that
 * order. The four picks go through m_pickers, and a cancel at any step abandons the chain. The
 * four values are stored together and rebuilt only after the last answer. fields() combines the
 * stored values with the field texts for EventPayload::build. The default pickers show a
 * PickerCard over the window's OverlayHost and complete with the value handed to close, or none.
 * setPickers and setClock let tests swap pickers and clock.
 */
#include "screens/create/types/event_input_screen.h"

#include <QCalendarWidget>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/app_localizations.h"
#include "core/material_icon.h"
#include "core/responsive_text.h"
#include "screens/create/types/input_card.h"
#include "ui/control_style.h"
#include "ui/overlay_host.h"
#include "ui/screen_context.h"
#include "widgets/common/custom_snack_bar.h"
#include "widgets/common/unified_qr_text_field.h"

namespace {

// Minutes since midnight, ignoring seconds; for example 14:05 gives 845. It is used for the
// same-day time comparisons below.
int minutesOf(const QTime& t) { return t.hour() * 60 + t.minute(); }

// Hours and minutes on a clock face: always two digits.
class TwoDigitSpinBox : public QSpinBox {
public:
    using QSpinBox::QSpinBox;

protected:
    QString textFromValue(int value) const override
    {
        // Pads to two digits, so 7 shows as "07".
        return QString::number(value).rightJustified(2, QLatin1Char('0'));
    }
};

// A small dialog card of the pickers: help text, the picker, Cancel and OK.
class PickerCard : public QFrame {
public:
    // Putting the picker into the column layout gives it to this card as a child. The Cancel and
    // OK buttons do nothing until the caller connects them.
    PickerCard(QWidget* context, const QString& help, QWidget* picker)
    {
        setObjectName(QStringLiteral("pickerCard"));
        setAttribute(Qt::WA_StyledBackground);
        const ThemeData theme = ScreenContext::theme(context);
        const ColorScheme& cs = theme.colorScheme;
        setStyleSheet(QStringLiteral("#pickerCard { background: %1; border-radius: 20px; }")
                          .arg(ControlStyle::cssColor(cs.surface)));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(20, 16, 20, 12);
        auto* title = new QLabel(help, this);
        title->setObjectName(QStringLiteral("pickerHelp"));
        ResponsiveText::bodyMedium(context, cs.onSurfaceVariant, 600).applyTo(title);
        column->addWidget(title);
        column->addWidget(picker);
        auto* row = new QHBoxLayout();
        row->addStretch(1);
        cancel = new QPushButton(loc("cancel"), this);
        cancel->setObjectName(QStringLiteral("pickerCancel"));
        ok = new QPushButton(loc("ok"), this);
        ok->setObjectName(QStringLiteral("pickerOk"));
        for (QPushButton* b : {cancel, ok}) {
            b->setFlat(true);
            b->setCursor(Qt::PointingHandCursor);
            b->setStyleSheet(
                QStringLiteral("QPushButton { color: %1; border: none; padding: 8px 14px; font-weight: 600; }")
                    .arg(ControlStyle::cssColor(cs.primary)));
            row->addWidget(b);
        }
        column->addLayout(row);
    }
    // These stay public so the overlay functions can connect the clicks and close the card.
    QPushButton* cancel;
    QPushButton* ok;
};

// Completes with none when there is no host, or when the dialog closes without a QDate. Parameters
// are taken by value so they outlive the suspension.
QCoro::Task<std::optional<QDate>> overlayDate(QWidget* context, QString help, QDate first, QDate last, QDate initial)
{
    QPointer<OverlayHost> host = context ? OverlayHost::of(context) : nullptr;
    if (!host)
        co_return std::nullopt;
    auto* calendar = new QCalendarWidget();
    calendar->setObjectName(QStringLiteral("datePicker"));
    // The days take their columns before a date is selected: the calendar
    // keeps its selected cell when the columns move, and would then draw
    // another day selected than the one it returns. Its own locale keeps the
    // columns when it joins the window, whose locale may differ.
    calendar->setLocale(AppLocalizations::localeFor(ScreenContext::language(context)));
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    // The caller passes an initial date inside first..last; pickDateTime never offers a date
    // before today.
    calendar->setDateRange(first, last);
    calendar->setSelectedDate(initial);
    auto* card = new PickerCard(context, help, calendar);
    // Closing without a value yields an invalid QVariant, which the type check below turns into
    // none.
    QObject::connect(card->cancel, &QPushButton::clicked, card, [card] {
        if (OverlayHost* h = OverlayHost::of(card))
            h->close(card);
    });
    QObject::connect(card->ok, &QPushButton::clicked, card, [card, calendar] {
        if (OverlayHost* h = OverlayHost::of(card))
            h->close(card, QVariant(calendar->selectedDate()));
    });
    QCoro::Task<QVariant> shown = host->show(card);
    const QVariant result = co_await std::move(shown);
    // Any result that is not a date, including a cancel, counts as no choice.
    if (result.typeId() != QMetaType::QDate)
        co_return std::nullopt;
    co_return result.toDate();
}

// Same pattern as overlayDate, with two wrapping spin boxes for a 24-hour time.
QCoro::Task<std::optional<QTime>> overlayTime(QWidget* context, QString help, QTime initial)
{
    QPointer<OverlayHost> host = context ? OverlayHost::of(context) : nullptr;
    if (!host)
        co_return std::nullopt;
    auto* picker = new QWidget();
    auto* row = new QHBoxLayout(picker);
    row->setDirection(QBoxLayout::LeftToRight); // a clock reads hours first in every language
    auto* hour = new TwoDigitSpinBox(picker);
    hour->setObjectName(QStringLiteral("hourPicker"));
    // With wrapping on, stepping up from 23 goes back to 0, and the minute box likewise goes from
    // 59 to 0.
    hour->setRange(0, 23);
    hour->setWrapping(true);
    hour->setValue(initial.hour());
    auto* minute = new TwoDigitSpinBox(picker);
    minute->setObjectName(QStringLiteral("minutePicker"));
    minute->setRange(0, 59);
    minute->setWrapping(true);
    minute->setValue(initial.minute());
    for (QSpinBox* s : {hour, minute}) {
        s->setAlignment(Qt::AlignCenter);
        s->setMinimumWidth(72);
        s->setMinimumHeight(44);
        QFont f = s->font();
        f.setPixelSize(24);
        s->setFont(f);
    }
    auto* colon = new QLabel(QStringLiteral(":"), picker);
    // The stretches on both sides keep the hour, colon and minute centred in the card.
    row->addStretch(1);
    row->addWidget(hour);
    row->addWidget(colon);
    row->addWidget(minute);
    row->addStretch(1);
    auto* card = new PickerCard(context, help, picker);
    QObject::connect(card->cancel, &QPushButton::clicked, card, [card] {
        if (OverlayHost* h = OverlayHost::of(card))
            h->close(card);
    });
    QObject::connect(card->ok, &QPushButton::clicked, card, [card, hour, minute] {
        if (OverlayHost* h = OverlayHost::of(card))
            h->close(card, QVariant(QTime(hour->value(), minute->value())));
    });
    QCoro::Task<QVariant> shown = host->show(card);
    const QVariant result = co_await std::move(shown);
    if (result.typeId() != QMetaType::QTime)
        co_return std::nullopt;
    co_return result.toTime();
}

} // namespace

// --- payload ---------------------------------------------------------------

EventPickers EventPickers::overlays() { return EventPickers{overlayDate, overlayTime}; }

// --- screen ----------------------------------------------------------------

EventQRInputScreen::EventQRInputScreen(QRInputScreenArgs args, QWidget* parent)
    : BaseQRInputScreen(std::move(args), parent)
    , m_pickers(EventPickers::overlays())
    , m_now([] { return QDateTime::currentDateTime(); })
{
}

// The length limits are fixed from smartMode at the moment the fields are created.
void EventQRInputScreen::initializeScreen()
{
    UnifiedQRTextField::Options title;
    title.label = loc("eventTitle");
    title.hint = loc("eventTitleHint");
    title.icon = MaterialIcon::event;
    title.maxLength = titleMaxLength(smartMode());
    title.isRequired = true;
    m_title = new UnifiedQRTextField(title);
    m_title->setObjectName(QStringLiteral("titleField"));

    UnifiedQRTextField::Options description;
    description.label = loc("eventDescription");
    description.hint = loc("eventDescriptionHint");
    description.icon = MaterialIcon::description;
    description.maxLines = 3;
    description.maxLength = descriptionMaxLength(smartMode());
    m_description = new UnifiedQRTextField(description);
    m_description->setObjectName(QStringLiteral("descriptionField"));

    UnifiedQRTextField::Options location;
    location.label = loc("eventLocation");
    location.hint = loc("eventLocationHint");
    location.icon = MaterialIcon::locationOn;
    location.maxLength = locationMaxLength(smartMode());
    m_location = new UnifiedQRTextField(location);
    m_location->setObjectName(QStringLiteral("locationField"));

    connect(m_title, &UnifiedQRTextField::submitted, this, [this] { m_description->setFocus(Qt::TabFocusReason); });
    // The location field is last, so submitting it ends editing instead of moving focus on.
    connect(m_location, &UnifiedQRTextField::submitted, this, [this] {
        if (m_location->editor())
            m_location->editor()->clearFocus();
    });

    // Only the three texts are recovered from a "text" value that contains a VEVENT; the date and
    // time values stay unset.
    if (initialData()) {
        const QVariant v = initialData()->value(QStringLiteral("text"));
        const QString t = v.isNull() ? QString() : v.toString();
        if (t.contains(QLatin1String("BEGIN:VEVENT"))) {
            using namespace EventPayload;
            m_title->setText(unescapeText(veventField(t, QStringLiteral("SUMMARY"))));
            m_description->setText(unescapeText(veventField(t, QStringLiteral("DESCRIPTION"))));
            m_location->setText(unescapeText(veventField(t, QStringLiteral("LOCATION"))));
        }
    }
    // Connected after the prefill, so prefilling does not trigger rebuild.
    for (UnifiedQRTextField* f : {m_title, m_description, m_location})
        connect(f, &UnifiedQRTextField::textChanged, this, [this] { rebuild(); });
}

EventFields EventQRInputScreen::fields() const
{
    // Before initializeScreen runs there are no fields, and an empty EventFields is returned.
    if (!m_title)
        return {};
    return EventFields{m_title->text(), m_description->text(), m_location->text(), m_startDate, m_startTime, m_endDate,
                       m_endTime};
}

bool EventQRInputScreen::validateInput()
{
    if (!isNotEmpty(m_title->text())) {
        CustomSnackBar::showError(this, loc("eventEnterTitle"));
        return false;
    }
    // Only the start date is checked. In this code the four date and time values are set together
    // at the end of pickDateTime and cleared together below.
    if (!m_startDate) {
        CustomSnackBar::showError(this, loc("eventSelectStartDate"));
        return false;
    }
    return true;
}

QString EventQRInputScreen::getFormattedData() const { return EventPayload::build(fields()); }

QString EventQRInputScreen::getTypeTitle() const { return loc("eventQRTitle"); }

QList<UnifiedQRTextField*> EventQRInputScreen::clearableControllers() const
{
    return {m_title, m_description, m_location};
}

// Clearing all four together returns the tile to its "pick" prompt on rebuild.
void EventQRInputScreen::clearExtraState()
{
    m_startDate.reset();
    m_endDate.reset();
    m_startTime.reset();
    m_endTime.reset();
    rebuild();
}

void EventQRInputScreen::clearDateTime() { clearExtraState(); }

QWidget* EventQRInputScreen::buildInputContent(QWidget*, const ThemeData& theme)
{
    const ColorScheme& cs = theme.colorScheme;
    // The widgets are created once. The theme-dependent styling and the tile's text are reapplied
    // on every call.
    if (!m_card) {
        m_card = new InputCard();
        m_tile = new QFrame();
        m_tile->setObjectName(QStringLiteral("dateTile"));
        m_tile->setAttribute(Qt::WA_StyledBackground);
        m_tile->setCursor(Qt::PointingHandCursor);
        m_tile->installEventFilter(this);
        auto* row = new QHBoxLayout(m_tile);
        row->setContentsMargins(12, 12, 8, 12);
        row->setSpacing(10);
        m_tileIcon = new QLabel(m_tile);
        m_tileText = new QLabel(m_tile);
        m_tileText->setObjectName(QStringLiteral("dateTileText"));
        m_tileText->setTextFormat(Qt::PlainText);
        m_tileText->setWordWrap(true);
        m_tileEdit = new QLabel(m_tile);
        m_tileClear = new QToolButton(m_tile);
        m_tileClear->setObjectName(QStringLiteral("dateClearButton"));
        m_tileClear->setAutoRaise(true);
        m_tileClear->setCursor(Qt::PointingHandCursor);
        connect(m_tileClear, &QToolButton::clicked, this, &EventQRInputScreen::clearDateTime);
        row->addWidget(m_tileIcon, 0, Qt::AlignVCenter);
        row->addWidget(m_tileText, 1);
        row->addWidget(m_tileEdit, 0, Qt::AlignVCenter);
        row->addWidget(m_tileClear, 0, Qt::AlignVCenter);
        m_card->column()->addWidget(m_title);
        m_card->column()->addWidget(m_tile);
        m_card->column()->addWidget(m_description);
        m_card->column()->addWidget(m_location);
    }
    m_card->applyTheme(theme);
    m_tile->setStyleSheet(
        QStringLiteral("#dateTile { background: %1; border: 1px solid %2; border-radius: 12px; }")
            .arg(ControlStyle::cssColor(cs.surface), ControlStyle::cssColor(atOpacity(cs.outline, 0.3))));
    m_tileIcon->setPixmap(MaterialIcon::pixmap(MaterialIcon::calendarToday, cs.primary, 22));
    m_tileIcon->setFixedSize(22, 22);
    // Without a start date, the tile shows a prompt with an edit icon. Otherwise it shows start
    // and end on two lines with a clear button.
    if (!m_startDate) {
        m_tileText->setText(loc("eventPickDateTime"));
        ResponsiveText::bodyMedium(this, cs.onSurfaceVariant).applyTo(m_tileText);
        m_tileEdit->setPixmap(MaterialIcon::pixmap(MaterialIcon::edit, cs.primary, 20));
        m_tileEdit->setVisible(true);
        m_tileClear->setVisible(false);
    } else {
        using EventPayload::displayDateTime;
        const QString start = displayDateTime(*m_startDate, m_startTime);
        // If no end date is stored, the end line falls back to the start date.
        const QString end = displayDateTime(m_endDate.value_or(*m_startDate), m_endTime);
        m_tileText->setText(loc("eventStartDate") + QStringLiteral(":  ") + start + QLatin1Char('\n')
                            + loc("eventEndDate") + QStringLiteral(":  ") + end);
        ResponsiveText::bodyMedium(this, cs.onSurface).applyTo(m_tileText);
        m_tileEdit->setVisible(false);
        m_tileClear->setVisible(true);
        m_tileClear->setIcon(QIcon(MaterialIcon::pixmap(MaterialIcon::clear, cs.onSurfaceVariant, 20)));
        m_tileClear->setToolTip(loc("clear"));
    }
    return m_card;
}

bool EventQRInputScreen::eventFilter(QObject* watched, QEvent* event)
{
    // A click counts only when the left button is released inside the tile. A press that is
    // dragged out and released outside is ignored.
    if (watched == m_tile && event->type() == QEvent::MouseButtonRelease) {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::LeftButton && m_tile->rect().contains(me->position().toPoint())) {
            QCoro::Task<> chain = pickDateTime();
            Q_UNUSED(chain); // runs on; it checks that the screen still exists after every step
            return true;
        }
    }
    return BaseQRInputScreen::eventFilter(watched, event);
}

// Keeps asking until a time passes test or the picker is cancelled. A rejected time becomes the
// next initial value, so the user sees their own choice again together with the error.
QCoro::Task<std::optional<QTime>> EventQRInputScreen::askTime(QString errorKey, QString helpKey, QTime initial,
                                                              std::function<bool(QTime)> test)
{
    // The screen may be destroyed while a picker is open, so self is checked after every await
    // before this is used again.
    QPointer<EventQRInputScreen> self(this);
    QTime current = initial;
    while (true) {
        QCoro::Task<std::optional<QTime>> asked = m_pickers.pickTime(this, loc(helpKey), current);
        const std::optional<QTime> picked = co_await std::move(asked);
        if (!self || !picked)
            co_return std::nullopt;
        if (test(*picked))
            co_return picked;
        CustomSnackBar::showError(this, loc(errorKey));
        current = *picked;
    }
}

QCoro::Task<> EventQRInputScreen::pickDateTime()
{
    QPointer<EventQRInputScreen> self(this);
    // A single snapshot of the clock serves every step, so the limits stay put while dialogs are
    // open.
    const QDateTime now = m_now();
    const QDate today = now.date();
    // Latest date any of the date pickers allow.
    const QDate last(3000, 12, 31);
    const int nowMinutes = minutesOf(now.time());

    // Reopening offers the stored start date, unless it now lies in the past; then it offers
    // today.
    const QDate startInitial = (!m_startDate || *m_startDate < today) ? today : *m_startDate;
    QCoro::Task<std::optional<QDate>> askStart =
        m_pickers.pickDate(this, loc("eventPickStartDate"), today, last, startInitial);
    const std::optional<QDate> startDate = co_await std::move(askStart);
    if (!self || !startDate)
        co_return;

    // The default start time is the current hour and minute. On today, a stored time that has
    // already passed is raised to now. For example, at 14:30 a stored 09:00 becomes 14:30.
    QTime startInitialTime = m_startTime.value_or(QTime(now.time().hour(), now.time().minute()));
    if (*startDate == today && minutesOf(startInitialTime) < nowMinutes)
        startInitialTime = QTime(now.time().hour(), now.time().minute());
    const QDate sd = *startDate;
    // On a later day any start time passes; on today it must be at or after now. For example, at
    // 14:30, 14:30 passes and 14:29 fails.
    std::function<bool(QTime)> startTest = [sd, today, nowMinutes](QTime t) {
        return sd != today || minutesOf(t) >= nowMinutes;
    };
    QCoro::Task<std::optional<QTime>> askStartTime =
        askTime(QStringLiteral("eventTimeError"), QStringLiteral("eventPickStartTime"), startInitialTime, startTest);
    const std::optional<QTime> startTime = co_await std::move(askStartTime);
    if (!self || !startTime)
        co_return;

    // The end picker's range begins at the start date, so the end date can never come before the
    // start.
    const QDate endInitial = (!m_endDate || *m_endDate < sd) ? sd : *m_endDate;
    QCoro::Task<std::optional<QDate>> askEnd = m_pickers.pickDate(this, loc("eventPickEndDate"), sd, last, endInitial);
    const std::optional<QDate> endDate = co_await std::move(askEnd);
    if (!self || !endDate)
        co_return;

    // If no end time is stored, the default is one hour after the start, wrapping past midnight.
    // So 10:30 gives 11:30 and 23:15 gives 00:15.
    const QTime endInitialTime = m_endTime.value_or(QTime((startTime->hour() + 1) % 24, startTime->minute()));
    const QDate ed = *endDate;
    const int startMinutes = minutesOf(*startTime);
    // On the start's own date the end must be strictly later, so 10:30 to 10:30 fails. On a later
    // date any end time passes.
    std::function<bool(QTime)> endTest = [sd, ed, startMinutes](QTime t) {
        return sd != ed || minutesOf(t) > startMinutes;
    };
    QCoro::Task<std::optional<QTime>> askEndTime =
        askTime(QStringLiteral("eventEndTimeError"), QStringLiteral("eventPickEndTime"), endInitialTime, endTest);
    const std::optional<QTime> endTime = co_await std::move(askEndTime);
    if (!self || !endTime)
        co_return;

    // The state changes only here, once all four answers are in, so a cancel at any earlier step
    // leaves the previous values untouched.
    m_startDate = sd;
    m_startTime = *startTime;
    m_endDate = ed;
    m_endTime = *endTime;
    rebuild();
}
