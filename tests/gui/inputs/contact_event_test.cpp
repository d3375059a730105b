/*
 * Checks the contact form and the event form. The contact tests cover checking while typing, the
 * order in which refusals are named, vCard output, per-field length limits, prefill and clearing.
 * For the event form, ScriptedPickers stands in for the date and time dialogs, answering from
 * queues and recording every question. EventTest pins the clock, so checks that depend on the
 * current time come out the same on every run. The last two tests use the real dialogs shown
 * through the overlay host, and they read their state from widgets found by object name.
 */
#include <QCalendarWidget>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>

#include "qr/payload/contact_links.h"
#include "screens/create/types/contact_input_screen.h"
#include "screens/create/types/email_input_screen.h"
#include "screens/create/types/event_input_screen.h"
#include "screens/create/types/input_card.h"
#include "support/calendar_cells.h"
#include "support/input_screen_test.h"

namespace lumora_test_gui_inputs_contact_event_test {

namespace {

using ContactTest = InputScreenTest;

TEST_F(ContactTest, ChecksEmailAndPhoneWhileTypingAndRefusesInOrder)
{
    auto* s = open<ContactQRInputScreen>(QStringLiteral("contact"));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->titleLabel()->text(), "Contact QR");
    // The " *" marks the name as required.
    EXPECT_EQ(s->nameField()->labelText(), "Full Name *");

    // An empty form is refused for the missing name before any other check.
    s->confirm();
    EXPECT_EQ(toast(), tr("contactEnterName"));
    EXPECT_EQ(handedCount, 0);

    // The partial address is flagged while typing, both on the field and on the card as a whole.
    type(s->emailField(), QStringLiteral("anna@exa"));
    EXPECT_FALSE(s->emailValid());
    EXPECT_TRUE(s->emailField()->hasError());
    EXPECT_EQ(s->emailField()->errorText().value_or(QString()), tr("contactEmailInvalid"));
    EXPECT_TRUE(s->card()->showsError());
    // "0123" is judged invalid once it has been typed.
    type(s->phoneField(), QStringLiteral("0123"));
    EXPECT_FALSE(s->phoneValid());
    type(s->nameField(), QStringLiteral("Anna Berg"));
    s->confirm();
    EXPECT_EQ(toast(), tr("contactEmailInvalid")); // the e-mail is named first

    type(s->emailField(), QStringLiteral("mple.com"));
    EXPECT_TRUE(s->emailValid());
    EXPECT_FALSE(s->emailField()->hasError());
    EXPECT_TRUE(s->card()->showsError()); // the phone is still wrong
    s->confirm();
    EXPECT_EQ(toast(), tr("contactPhoneInvalid"));

    // An empty phone is valid because the number is optional, and the card stops showing an error.
    s->phoneField()->clear();
    EXPECT_TRUE(s->phoneValid());
    EXPECT_FALSE(s->card()->showsError());
    s->confirm();
    EXPECT_EQ(handedCount, 1);
    EXPECT_EQ(handedTemplateId, "smart");
    // N is split from FN with the last word as the family name, so "Anna Berg" gives Berg;Anna;;;.
    // The empty phone gets no line.
    EXPECT_EQ(handed, "BEGIN:VCARD\nVERSION:3.0\nFN:Anna Berg\nN:Berg;Anna;;;\nEMAIL:anna@example.com\nEND:VCARD");
}

TEST_F(ContactTest, TheContactAndEmailFormsTakeEveryAddressTheMailLinksTake)
{
    // A plus tag, several subdomain levels and a long top-level domain, each of which the mail
    // link check accepts.
    for (const QString& address : {QStringLiteral("ana@lima.example"), QStringLiteral("ana+news@mail.co"),
                                   QStringLiteral("first.last@sub.domain.museum")}) {
        const std::string name = address.toStdString();
        ASSERT_TRUE(ContactLinks::isMailAddress(address)) << name;
        auto* contact = open<ContactQRInputScreen>(QStringLiteral("contact"));
        ASSERT_NE(contact, nullptr);
        type(contact->nameField(), QStringLiteral("Ana Lima"));
        type(contact->emailField(), address);
        EXPECT_TRUE(contact->emailValid()) << name;
        EXPECT_FALSE(contact->emailField()->hasError()) << name;
        EXPECT_EQ(confirmAndToast(contact), QString()) << name;
        // The address must appear unchanged on its own EMAIL line.
        EXPECT_TRUE(handed.contains(QStringLiteral("\nEMAIL:") + address + QLatin1Char('\n'))) << name;

        auto* email = open<EmailQRInputScreen>(QStringLiteral("email"));
        ASSERT_NE(email, nullptr);
        type(email->addressField(), address);
        EXPECT_TRUE(email->isAddressValid()) << name;
        EXPECT_EQ(confirmAndToast(email), QString()) << name;
        // The e-mail screen hands on mailto: followed by the address unchanged.
        EXPECT_EQ(handed, QStringLiteral("mailto:") + address) << name;
    }
}

TEST_F(ContactTest, PhoneFieldTakesOnlyDialCharactersAndFieldsKeepTheirLimits)
{
    auto* s = open<ContactQRInputScreen>(QStringLiteral("contact"));
    ASSERT_NE(s, nullptr);
    type(s->phoneField(), QStringLiteral("+1 (55a5) 1-2x"));
    // Letters are dropped while typing; digits, plus, spaces, brackets and hyphens stay.
    EXPECT_EQ(s->phoneField()->text(), "+1 (555) 1-2");

    const QString longText(600, QLatin1Char('a'));
    for (bool smart : {false, true}) {
        auto* screen = open<ContactQRInputScreen>(QStringLiteral("contact"), smart);
        ASSERT_NE(screen, nullptr);
        const QList<UnifiedQRTextField*> fields = {
            screen->nameField(),  screen->phoneField(),   screen->emailField(),   screen->organizationField(),
            screen->titleField(), screen->websiteField(), screen->addressField(), screen->notesField()};
        // Limits follow the order of fields; the phone is capped at 20 in both modes.
        const int regular[] = {60, 20, 80, 60, 60, 100, 150, 150};
        const int smartLimits[] = {100, 20, 100, 100, 100, 200, 200, 500};
        for (int i = 0; i < fields.size(); ++i) {
            // The phone gets digits, since letters would be filtered out rather than cut.
            fields[i]->setText(i == 1 ? QString(40, QLatin1Char('1')) : longText);
            EXPECT_EQ(fields[i]->text().size(), smart ? smartLimits[i] : regular[i]) << i << " smart " << smart;
        }
    }
}

TEST_F(ContactTest, PrefillsFromAVCardWithoutFlaggingAndClearsEverything)
{
    const QString card =
        QStringLiteral("BEGIN:VCARD\nVERSION:3.0\nFN:Anna Berg\nTEL;TYPE=CELL:0123\n"
                       "EMAIL:not-an-address\nADR:;;Main Street 1;Springfield;;;;\nNOTE:a\\nb\nEND:VCARD");
    auto* s = open<ContactQRInputScreen>(QStringLiteral("contact"), true, QVariantMap{{QStringLiteral("text"), card}});
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->nameField()->text(), "Anna Berg");
    EXPECT_EQ(s->phoneField()->text(), "0123");
    // A prefilled phone is not checked, so "0123" counts as valid here even though typing it was
    // refused above.
    EXPECT_TRUE(s->phoneValid());
    // The ADR parts are joined with single spaces and empty parts are skipped, giving the street
    // and then the city.
    EXPECT_EQ(s->addressField()->text(), "Main Street 1 Springfield");
    // The escaped \n in NOTE turns into a real line break.
    EXPECT_EQ(s->notesField()->text(), "a\nb");
    // Not flagged until edited; the hand-over still refuses it.
    EXPECT_TRUE(s->emailValid());
    EXPECT_FALSE(s->emailField()->hasError());
    EXPECT_FALSE(s->card()->showsError());
    s->confirm();
    // Confirming still checks the prefilled address and refuses it.
    EXPECT_EQ(toast(), tr("contactEmailInvalid"));
    EXPECT_EQ(handedCount, 0);

    // A single edit is enough to flag the bad address.
    type(s->emailField(), QStringLiteral("x"));
    EXPECT_TRUE(s->card()->showsError());
    QTest::mouseClick(s->clearAllButton(), Qt::LeftButton);
    // Clear all returns every field to its default, so the vCard keeps only its frame.
    EXPECT_EQ(s->fields(), ContactFields{});
    EXPECT_TRUE(s->emailValid());
    EXPECT_FALSE(s->card()->showsError());
    EXPECT_EQ(s->formattedData(), "BEGIN:VCARD\nVERSION:3.0\nEND:VCARD");

    // Text without a vCard frame fills in nothing.
    auto* plain = open<ContactQRInputScreen>(QStringLiteral("contact"), true,
                                             QVariantMap{{QStringLiteral("text"), QStringLiteral("FN:Anna")}});
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->fields(), ContactFields{});
}

// --- event ------------------------------------------------------------------

// Answers the pickers from a script and records what each was asked.
struct ScriptedPickers {
    // Each date question takes the front answer; once the queue is empty the answer is nullopt,
    // which the screen treats as a cancel.
    std::deque<std::optional<QDate>> dates;
    std::deque<std::optional<QTime>> times;
    QStringList asked; // "date:<help>:<first>:<initial>" / "time:<help>:<initial>"

    EventPickers pickers()
    {
        EventPickers p;
        // The lambdas capture this, so the script must outlive the screen using them; EventTest
        // keeps it as a member. The fourth date argument is not recorded.
        p.pickDate = [this](QWidget*, QString help, QDate first, QDate,
                            QDate initial) -> QCoro::Task<std::optional<QDate>> {
            asked << QStringLiteral("date:%1:%2:%3")
                         .arg(help, first.toString(Qt::ISODate), initial.toString(Qt::ISODate));
            std::optional<QDate> answer;
            if (!dates.empty()) {
                answer = dates.front();
                dates.pop_front();
            }
            // No await comes first, so the answer is ready as soon as the picker is called.
            co_return answer;
        };
        p.pickTime = [this](QWidget*, QString help, QTime initial) -> QCoro::Task<std::optional<QTime>> {
            asked << QStringLiteral("time:%1:%2").arg(help, initial.toString(QStringLiteral("HH:mm")));
            std::optional<QTime> answer;
            if (!times.empty()) {
                answer = times.front();
                times.pop_front();
            }
            co_return answer;
        };
        return p;
    }
};

// Opens event screens wired to the scripted pickers and the fixed clock.
class EventTest : public InputScreenTest {
protected:
    EventQRInputScreen* openEvent(bool smart = false, std::optional<QVariantMap> initial = std::nullopt)
    {
        auto* s = open<EventQRInputScreen>(QStringLiteral("event"), smart, std::move(initial));
        if (s) {
            s->setPickers(script.pickers());
            // The clock captures the fixture, so it reads now each time it is called.
            s->setClock([this] { return now; });
        }
        return s;
    }
    void pick(EventQRInputScreen* s)
    {
        // Runs the whole pick chain to its end, then runs the event loop so that toasts and tile
        // updates show.
        waitForTask(s->pickDateTime());
        QCoreApplication::processEvents();
    }

    ScriptedPickers script;
    // The 30 seconds put the current minute 12:00 not in the past, while 11:59 is in the past.
    QDateTime now{QDate(2027, 1, 10), QTime(12, 0, 30)};
};

TEST_F(EventTest, RefusesAMissingTitleOrStartAndBuildsTheCalendarAfterPicking)
{
    EventQRInputScreen* s = openEvent();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->titleLabel()->text(), "Event QR");
    type(s->titleField(), QStringLiteral("   "));
    s->confirm();
    EXPECT_EQ(toast(), tr("eventEnterTitle"));
    EXPECT_EQ(s->formattedData(), QString());
    type(s->titleField(), QStringLiteral("Launch"));
    s->confirm();
    EXPECT_EQ(toast(), tr("eventSelectStartDate"));
    EXPECT_EQ(s->dateTileText()->text(), tr("eventPickDateTime"));
    EXPECT_FALSE(s->dateClearButton()->isVisible());

    const QDate today = now.date();
    // Two date answers are queued, one for the start and one for the end.
    script.dates = {today, today};
    // 11:59 lies in the past and is refused; the current minute is accepted. The
    // end proposal is an hour later; an end equal to the start is refused.
    script.times = {QTime(11, 59), QTime(12, 0), QTime(12, 0), QTime(12, 30)};
    pick(s);
    // Start time is offered at 12:00. After 11:59 is refused, the picker reopens on 11:59. The end
    // date opens on the start date. The end time is offered at 13:00 and reopens on the refused
    // 12:00.
    EXPECT_EQ(script.asked,
              (QStringList{"date:Start date:2027-01-10:2027-01-10", "time:Start time:12:00", "time:Start time:11:59",
                           "date:End date:2027-01-10:2027-01-10", "time:End time:13:00", "time:End time:12:00"}));
    // The end-time refusal is the toast still shown, after the earlier start-time refusal.
    EXPECT_EQ(toast(), tr("eventEndTimeError"));
    // The tile shows dates as dd/MM/yyyy, with the start and end on separate lines.
    EXPECT_EQ(s->dateTileText()->text(), "Start Date & Time:  10/01/2027  12:00\nEnd Date & Time:  10/01/2027  12:30");
    EXPECT_TRUE(s->dateClearButton()->isVisible());
    s->confirm();
    ASSERT_EQ(handedCount, 1);
    // The times are written as yyyyMMddTHHmmss with no time zone suffix.
    EXPECT_EQ(handed,
              "BEGIN:VCALENDAR\nVERSION:2.0\nBEGIN:VEVENT\nSUMMARY:Launch\nDTSTART:20270110T120000\n"
              "DTEND:20270110T123000\nEND:VEVENT\nEND:VCALENDAR");

    QTest::mouseClick(s->dateClearButton(), Qt::LeftButton);
    EXPECT_FALSE(s->fields().startDate.has_value());
    EXPECT_EQ(s->dateTileText()->text(), tr("eventPickDateTime"));
}

TEST_F(EventTest, PastStartTimeIsRefusedAndEndProposalWrapsPastMidnight)
{
    EventQRInputScreen* s = openEvent();
    ASSERT_NE(s, nullptr);
    const QDate tomorrow = now.date().addDays(1);
    // One answer each: 11:59 is refused, and the reopened time picker finds its queue empty, so
    // the chain ends with nothing set.
    script.dates = {now.date()};
    script.times = {QTime(11, 59)};
    pick(s); // refused, then the reopened picker is cancelled
    EXPECT_EQ(toast(), tr("eventTimeError"));
    EXPECT_EQ(script.asked.last(), "time:Start time:11:59");
    EXPECT_FALSE(s->fields().startDate.has_value());

    script.asked.clear();
    script.dates = {tomorrow, tomorrow};
    // 23:30 plus one hour is offered as 00:30. Picking it on the same day puts the end before the
    // start, so it is refused and the reopened picker cancels.
    script.times = {QTime(23, 30), QTime(0, 30)};
    pick(s); // 00:30 on the same day is before 23:30: refused, and the picker is cancelled
    EXPECT_EQ(script.asked.at(3), "time:End time:00:30");
    EXPECT_FALSE(s->fields().startDate.has_value());

    script.asked.clear();
    // The end falls on the next day, so 00:30 comes after 23:30 and is accepted.
    script.dates = {tomorrow, tomorrow.addDays(1)};
    script.times = {QTime(23, 30), QTime(0, 30)};
    pick(s);
    const EventFields f = s->fields();
    ASSERT_TRUE(f.startDate && f.endDate && f.startTime && f.endTime);
    EXPECT_EQ(*f.endDate, tomorrow.addDays(1));
    EXPECT_EQ(*f.endTime, QTime(0, 30));

    // A new chain cancelled at its end time leaves the previous values.
    script.asked.clear();
    script.dates = {tomorrow.addDays(5), tomorrow.addDays(5)};
    script.times = {QTime(8, 0)};
    pick(s);
    // Today stays the first day that can be picked, while the picker opens on the start already
    // chosen, 2027-01-11.
    EXPECT_EQ(script.asked.at(0), "date:Start date:2027-01-10:2027-01-11");
    const EventFields kept = s->fields();
    EXPECT_EQ(*kept.startDate, tomorrow);
    EXPECT_EQ(*kept.startTime, QTime(23, 30));
    EXPECT_EQ(*kept.endTime, QTime(0, 30));
}

TEST_F(EventTest, PrefillsTextsOnlyClearsAllAndKeepsLimits)
{
    // DESCRIPTION holds an escaped comma, which should come back as a plain comma.
    const QString ics =
        QStringLiteral("BEGIN:VCALENDAR\nBEGIN:VEVENT\nSUMMARY:Team\nDESCRIPTION:a\\, b\nLOCATION:Room 1\n"
                       "DTSTART:20270101T100000\nEND:VEVENT\nEND:VCALENDAR");
    EventQRInputScreen* s = openEvent(false, QVariantMap{{QStringLiteral("text"), ics}});
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->titleField()->text(), "Team");
    EXPECT_EQ(s->descriptionField()->text(), "a, b");
    EXPECT_EQ(s->locationField()->text(), "Room 1");
    // Prefill takes only the texts; DTSTART is not read into the date fields.
    EXPECT_FALSE(s->fields().startDate.has_value());

    script.dates = {now.date().addDays(2), now.date().addDays(2)};
    script.times = {QTime(9, 0), QTime(10, 0)};
    pick(s);
    ASSERT_TRUE(s->fields().startDate.has_value());
    // Clearing unsets the picked dates and times as well as the texts.
    s->clearAllFields();
    const EventFields f = s->fields();
    EXPECT_TRUE(f.title.isEmpty() && f.description.isEmpty() && f.location.isEmpty());
    EXPECT_FALSE(f.startDate || f.startTime || f.endDate || f.endTime);

    // A line without the calendar frame is not parsed at all.
    EventQRInputScreen* other = openEvent(false, QVariantMap{{QStringLiteral("text"), QStringLiteral("SUMMARY:Team")}});
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(other->titleField()->text().isEmpty());

    for (bool smart : {false, true}) {
        EventQRInputScreen* e = openEvent(smart);
        ASSERT_NE(e, nullptr);
        const QString longText(1200, QLatin1Char('x'));
        e->titleField()->setText(longText);
        e->descriptionField()->setText(longText);
        e->locationField()->setText(longText);
        // Limits differ by mode: title 150/100, description 1000/200 and location 200/150.
        EXPECT_EQ(e->titleField()->text().size(), smart ? 150 : 100);
        EXPECT_EQ(e->descriptionField()->text().size(), smart ? 1000 : 200);
        EXPECT_EQ(e->locationField()->text().size(), smart ? 200 : 150);
    }
}

TEST_F(EventTest, TheTileOpensDialogPickersOverTheWindow)
{
    auto* s = open<EventQRInputScreen>(QStringLiteral("event")); // the real pickers
    ASSERT_NE(s, nullptr);
    s->setClock([this] { return now; });
    // A click on the tile starts the chain, showing one dialog at a time in the host.
    QTest::mouseClick(s->dateTile(), Qt::LeftButton);
    QCoreApplication::processEvents();
    ASSERT_EQ(host->contents().size(), 1);
    QWidget* dialog = host->contents().first();
    auto* calendar = dialog->findChild<QCalendarWidget*>(QStringLiteral("datePicker"));
    ASSERT_NE(calendar, nullptr);
    EXPECT_EQ(calendar->minimumDate(), now.date());
    // Days before today cannot be picked, and the last day that can be picked is 3000-12-31.
    EXPECT_EQ(calendar->maximumDate(), QDate(3000, 12, 31));
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("pickerHelp"))->text(), tr("eventPickStartDate"));
    // A picture is saved only when the directory variable is set.
    if (const QString dir = qEnvironmentVariable("LUMORA_SHOT_DIR"); !dir.isEmpty())
        window->grab().save(dir + QStringLiteral("/event_date_picker.png"));
    calendar->setSelectedDate(now.date().addDays(3));
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("pickerOk")), Qt::LeftButton);
    QCoreApplication::processEvents();

    // The start time follows on a 24-hour clock; cancelling it keeps everything unset.
    ASSERT_EQ(host->contents().size(), 1);
    QWidget* clock = host->contents().first();
    auto* hour = clock->findChild<QSpinBox*>(QStringLiteral("hourPicker"));
    ASSERT_NE(hour, nullptr);
    EXPECT_EQ(hour->maximum(), 23);
    // The hour picker runs from 0 to 23 and opens on the clock's hour, 12.
    EXPECT_EQ(hour->value(), 12);
    if (const QString dir = qEnvironmentVariable("LUMORA_SHOT_DIR"); !dir.isEmpty())
        window->grab().save(dir + QStringLiteral("/event_time_picker.png"));
    // Cancelling the time dialog ends the chain before anything is stored.
    QTest::mouseClick(clock->findChild<QPushButton*>(QStringLiteral("pickerCancel")), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_TRUE(host->contents().isEmpty());
    EXPECT_FALSE(s->fields().startDate.has_value());
}

// The date pickers draw selected the day they return: the start on today, the
// end on the start, each taken with OK as it stands; also in a window whose
// locale starts the week on another day than the default one (the program's
// window is made before the language sets the default).
TEST_F(EventTest, TheDatePickersHighlightTheDayTheyReturn)
{
    // US English starts the week on another day than the default locale, which the assertion below
    // makes sure of.
    window->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    ASSERT_NE(window->locale().firstDayOfWeek(), QLocale().firstDayOfWeek());
    auto* s = open<EventQRInputScreen>(QStringLiteral("event")); // the real pickers
    ASSERT_NE(s, nullptr);
    s->setClock([this] { return now; });
    // Records a failure and returns null unless exactly one dialog is shown.
    const auto calendarOnTop = [this](const char* picker) -> QCalendarWidget* {
        EXPECT_EQ(host->contents().size(), 1);
        if (host->contents().size() != 1)
            return nullptr;
        QWidget* dialog = host->contents().first();
        auto* calendar = dialog->findChild<QCalendarWidget*>(QLatin1String(picker));
        return calendar;
    };
    const auto pressOk = [this] {
        QTest::mouseClick(host->contents().first()->findChild<QPushButton*>(QStringLiteral("pickerOk")),
                          Qt::LeftButton);
        QCoreApplication::processEvents();
    };
    QTest::mouseClick(s->dateTile(), Qt::LeftButton);
    QCoreApplication::processEvents();
    QCalendarWidget* start = calendarOnTop("datePicker");
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->selectedDate(), now.date());
    // Checks the cell the calendar draws as selected, not just its selected date.
    EXPECT_EQ(highlightedDay(start), now.date().day());
    pressOk();
    ASSERT_NE(host->contents().first()->findChild<QSpinBox*>(QStringLiteral("hourPicker")), nullptr);
    pressOk(); // the start time
    QCalendarWidget* end = calendarOnTop("datePicker");
    ASSERT_NE(end, nullptr);
    // The end date picker opens selected on the start date, here today.
    EXPECT_EQ(end->selectedDate(), now.date());
    EXPECT_EQ(highlightedDay(end), now.date().day());
    pressOk();
    pressOk(); // the end time
    const EventFields f = s->fields();
    // Pressing OK four times in a row stores today as both the start date and the end date.
    EXPECT_EQ(f.startDate, std::optional<QDate>(now.date()));
    EXPECT_EQ(f.endDate, std::optional<QDate>(now.date()));
}

} // namespace

} // namespace lumora_test_gui_inputs_contact_event_test
