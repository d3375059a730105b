// The members, notifications and settings pages' view rules as plain
// functions: card parts, picker entries, codes, day groups and time labels in
// the viewer's zone, parameters, masks, phone and password rules, countdown.
#include <gtest/gtest.h>

#include <QLocale>

#include "core/app_localizations.h"
#include "models/iso_date_time.h"
#include "screens/org/members_view.h"
#include "screens/org/notification_view.h"
#include "screens/org/settings_view.h"
#include "support/qt_printers.h"

namespace lumora_test_unit_orgpeople_org_people_view_test {

namespace {

// Ann with the given role; the default device code is non-empty so the row can be named, and
// passing "" gives a row with no code. The id is left empty.
MemberModel member(const char* role, const char* code = "DEVICE-CODE-0001")
{
    MemberModel m;
    m.deviceCode = QString::fromLatin1(code);
    m.name = QStringLiteral("Ann");
    m.role = QString::fromLatin1(role);
    return m;
}

// Goes through fromJson from JSON text, as backend rows do; createdAt and params are spliced in
// unquoted, so params must itself be JSON text, an empty object by default.
OrgNotificationModel notification(const char* id, const char* createdAt, const char* params = "{}")
{
    return OrgNotificationModel::fromJson(ordered_json::parse(
        QStringLiteral(R"({"id":"%1","type":"qr_scanned","title":"t","body":"b","created_at":"%2","params":%3})")
            .arg(QLatin1String(id), QLatin1String(createdAt), QLatin1String(params))
            .toStdString()));
}

TEST(MembersViewTest, CardPartsFollowTheFlags)
{
    using MembersView::CardFlags;
    using MembersView::CardParts;
    struct Case {
        const char* name;
        const char* role;
        CardFlags flags;
        CardParts parts;
    };
    // Parts: pencil, you, picker, can-view row, permissions row.
    const Case cases[] = {
        {"owner session sees every control on another admin",
         "admin",
         {.adminRole = true, .adminSession = true, .orgHasAdmin = true},
         {true, false, true, true, false}},
        {"owner session on its own card has no can-view row",
         "read",
         {.thisDevice = true, .adminRole = true, .adminSession = true},
         {true, true, true, false, false}},
        {"admin member: another admin gets the badge",
         "admin",
         {.adminRole = true, .orgHasAdmin = true},
         {true, false, false, false, false}},
        {"admin member: a reader gets the picker", "read", {.adminRole = true}, {true, false, true, false, false}},
        {"admin member: own card gets the badge",
         "both",
         {.thisDevice = true, .adminRole = true},
         {true, true, false, false, false}},
        {"reader sees badges only", "create", {}, {false, false, false, false, false}},
        // A developer account's members are managed by its administrator
        // alone: the "admin" member's own device in an owner session.
        {"developer account: the administrator's owner session manages another operator",
         "both",
         {.adminRole = true, .adminSession = true, .orgHasAdmin = true, .developer = true, .ownRowAdmin = true},
         {true, false, true, true, true}},
        {"developer account: another operator's owner session sees the card read-only",
         "both",
         {.adminRole = true, .adminSession = true, .orgHasAdmin = true, .developer = true},
         {false, false, false, false, false}},
        {"developer account: so does the admin member without an owner session",
         "both",
         {.adminRole = true, .developer = true, .ownRowAdmin = true},
         {false, false, false, false, false}},
        {"developer account: the administrator's own card keeps its role",
         "admin",
         {.thisDevice = true,
          .adminRole = true,
          .adminSession = true,
          .orgHasAdmin = true,
          .developer = true,
          .ownRowAdmin = true},
         {true, true, false, false, false}},
        {"developer account: an operator's own card is read-only too",
         "both",
         {.thisDevice = true, .adminRole = true, .adminSession = true, .orgHasAdmin = true, .developer = true},
         {false, true, false, false, false}},
        {"developer account: none without an admin role or owner session",
         "read",
         {.developer = true},
         {false, false, false, false, false}},
    };
    // partsFor depends only on the role and flags. In a developer account an operator without
    // ownRowAdmin, or a member without an owner session, loses the pencil, and only the
    // administrator's owner session on another card gets the permissions row.
    for (const Case& c : cases)
        EXPECT_EQ(MembersView::partsFor(member(c.role), c.flags), c.parts) << c.name;

    // A row with neither an id nor a code cannot be named: its card offers
    // nothing, whatever the session may do. Its id alone names it.
    const CardFlags administrator{.adminRole = true, .adminSession = true, .developer = true, .ownRowAdmin = true};
    // With an empty device code and no id, all five parts are off even for the developer account's
    // administrator.
    EXPECT_EQ(MembersView::partsFor(member("both", ""), administrator), (CardParts{false, false, false, false, false}));
    MemberModel byId = member("both", "");
    byId.id = QStringLiteral("42");
    // Setting an id alone restores every part the administrator gets on another operator's card.
    EXPECT_EQ(MembersView::partsFor(byId, administrator), (CardParts{true, false, true, true, true}));
    // keyOf prefers the id and falls back to the device code when the id is empty.
    EXPECT_EQ(MembersView::keyOf(byId), QStringLiteral("42"));
    EXPECT_EQ(MembersView::keyOf(member("read", "dev-9")), QStringLiteral("dev-9")) << "a row without an id";

    // The add sheet: always in an ordinary account, in a developer account
    // to its administrator only.
    EXPECT_TRUE(MembersView::offersAdd({}));
    // In a developer account the add sheet needs both an owner session and ownRowAdmin; the admin
    // role is neither required nor a substitute for either.
    EXPECT_TRUE(MembersView::offersAdd({.adminSession = true, .developer = true, .ownRowAdmin = true}));
    EXPECT_FALSE(MembersView::offersAdd({.adminRole = true, .adminSession = true, .developer = true}));
    EXPECT_FALSE(MembersView::offersAdd({.adminRole = true, .developer = true, .ownRowAdmin = true}));

    const QList<MemberModel> listed{member("admin", "dev-1"), member("both", "dev-2"), member("read", "")};
    // rowIsAdmin finds the row by device code and checks its role; an empty code matches no row,
    // not even the listed row whose code is empty.
    EXPECT_TRUE(MembersView::rowIsAdmin(listed, QStringLiteral("dev-1")));
    EXPECT_FALSE(MembersView::rowIsAdmin(listed, QStringLiteral("dev-2")));
    EXPECT_FALSE(MembersView::rowIsAdmin(listed, QString())) << "a withheld code is nobody's";
}

TEST(MembersViewTest, PickerEntriesAndAddSheetRoles)
{
    const QStringList base{"read", "create", "both"};
    // The three base roles always come first; "admin" is added when the second argument is true
    // and the third false, or when the current role is already admin.
    EXPECT_EQ(MembersView::pickerEntries("read", false, false), base);
    EXPECT_EQ(MembersView::pickerEntries("read", true, false), base + QStringList{"admin"});
    EXPECT_EQ(MembersView::pickerEntries("read", true, true), base);
    EXPECT_EQ(MembersView::pickerEntries("admin", true, true), base + QStringList{"admin"});
    // The current value is always listed, even one the table does not know.
    EXPECT_EQ(MembersView::pickerEntries("admin", false, true), base + QStringList{"admin"});
    // An unknown current role is appended after the base roles, and its label key is the fixed
    // prefix plus the raw role.
    EXPECT_EQ(MembersView::pickerEntries("auditor", true, true), base + QStringList{"auditor"});
    EXPECT_EQ(MembersView::roleLabelKey("auditor"), QStringLiteral("smartInviteRole_auditor"));
    // The add sheet offers admin only when its argument is false.
    EXPECT_EQ(MembersView::addSheetRoles(false), base + QStringList{"admin"});
    EXPECT_EQ(MembersView::addSheetRoles(true), base);
}

TEST(MembersViewTest, CodesAndPermissionToggles)
{
    // shortCode keeps at most eight characters and always appends "...", even to a five-character
    // code.
    EXPECT_EQ(MembersView::shortCode("ABCDE"), QStringLiteral("ABCDE..."));
    EXPECT_EQ(MembersView::shortCode("ABCDEFGH"), QStringLiteral("ABCDEFGH..."));
    EXPECT_EQ(MembersView::shortCode("ABCDEFGHIJKLMNOPQRST"), QStringLiteral("ABCDEFGH..."));
    // The member's stored order is kept; a newly added id goes last.
    EXPECT_EQ(MembersView::toggled({"delete", "balance"}, "contact"), (QStringList{"delete", "balance", "contact"}));
    // Toggling an id already present removes it and keeps the rest in order.
    EXPECT_EQ(MembersView::toggled({"delete", "balance"}, "delete"), QStringList{"balance"});
}

TEST(NotificationViewTest, DaysAreTheViewersWithTimesWithoutOffsetAsTheyStand)
{
    // English strings for the group headers.
    AppLocalizations::selectTable(QStringLiteral("en"));
    const QTimeZone plus3(3 * 3600);
    // The viewer is at UTC+3 at 10:00 on 11 March, so today and yesterday are the 11th and the
    // 10th in that zone.
    const QDateTime now(QDate(2024, 3, 11), QTime(10, 0), plus3);
    // late-yesterday and early-today carry no offset and are read as wall times as they stand,
    // while the Z times are shifted three hours forward.
    const QList<OrgNotificationModel> list{
        notification("late-yesterday", "2024-03-10T23:50:00"),
        notification("early-today", "2024-03-11T00:10:00"),
        notification("utc-before-midnight", "2024-03-10T21:30:00Z"), // 00:30 on the 11th at UTC+3
        notification("utc-yesterday", "2024-03-10T20:50:00.000Z"), // 23:50 on the 10th at UTC+3
        notification("two-days", "2024-03-09T12:00:00Z"),
    };
    const QList<NotificationView::Group> groups = NotificationView::grouped(list, now, plus3);
    // Three groups: today, yesterday and the 9th, newest first; within each group the items keep
    // list order.
    ASSERT_EQ(groups.size(), 3);
    const auto ids = [](const NotificationView::Group& g) {
        QStringList out;
        for (const OrgNotificationModel& n : g.items)
            out << n.id;
        return out;
    };
    EXPECT_EQ(groups[0].labelCode, QStringLiteral("today"));
    EXPECT_EQ(ids(groups[0]), (QStringList{"early-today", "utc-before-midnight"}));
    EXPECT_EQ(groups[1].labelCode, QStringLiteral("yesterday"));
    EXPECT_EQ(ids(groups[1]), (QStringList{"late-yesterday", "utc-yesterday"}));
    EXPECT_EQ(groups[2].dayKey, QStringLiteral("2024-03-09"));
    EXPECT_EQ(NotificationView::headerLabel(groups[0].labelCode), QStringLiteral("Today"));
    // Days older than yesterday get an English long date, and an unknown code is returned as it
    // stands.
    EXPECT_EQ(NotificationView::headerLabel(groups[2].labelCode), QStringLiteral("March 9, 2024"));
    EXPECT_EQ(NotificationView::headerLabel(QStringLiteral("someday")), QStringLiteral("someday"));
}

TEST(NotificationViewTest, TimeLabels)
{
    const QTimeZone plus3(3 * 3600);
    const QDateTime created = QDateTime(QDate(2024, 3, 10), QTime(20, 5), QTimeZone::utc());
    struct Case {
        qint64 secondsLater;
        const char* label;
    };
    // created is 23:05 at UTC+3. Under an hour shows minutes, 30 s reading "< 1m"; five hours on,
    // 04:05 the next day, still shows the clock time 23:05, and only a day on shows month and day,
    // so elapsed time, not the calendar day, picks the form.
    const Case cases[] = {{30, "< 1m"}, {59 * 60, "59m"}, {5 * 3600, "23:05"}, {24 * 3600, "03/10"}};
    for (const Case& c : cases)
        EXPECT_EQ(NotificationView::formatTime(created, created.addSecs(c.secondsLater), plus3), QLatin1String(c.label))
            << c.secondsLater;
    // The sheet shows the full date and time in the viewer's zone, with two spaces between them.
    EXPECT_EQ(NotificationView::sheetTime(created, plus3), QStringLiteral("2024/03/10  23:05"));
}

TEST(NotificationViewTest, ParametersShowTimesInTheViewersZone)
{
    const QTimeZone plus3(3 * 3600);
    // ordered_json keeps the keys in text order, so shown[i] lines up with the i-th key.
    const std::optional<ordered_json> params = ordered_json::parse(
        R"({"count":2,"times":["2024-03-10T21:30:00Z","not a time",5],"at":"2024-03-10T21:30:00.000Z",)"
        R"("expires_at":"soon","device":"ABC"})");
    const TranslationParams shown = NotificationView::localizedParams(params, plus3);
    ASSERT_EQ(shown.size(), 5);
    EXPECT_EQ(shown[0].second.toLongLong(), 2);
    // The times array reads as 00:30, its first element's 21:30 UTC at UTC+3; the unreadable text
    // and the number add nothing.
    EXPECT_EQ(shown[1].second.toString(), QStringLiteral("00:30"));
    // A single time becomes date and time, crossing to the 11th; unreadable text such as "soon"
    // and plain strings stay as sent.
    EXPECT_EQ(shown[2].second.toString(), QStringLiteral("2024/03/11 00:30"));
    EXPECT_EQ(shown[3].second.toString(), QStringLiteral("soon"));
    EXPECT_EQ(shown[4].second.toString(), QStringLiteral("ABC"));
    // No parameters give an empty list.
    EXPECT_TRUE(NotificationView::localizedParams(std::nullopt, plus3).isEmpty());
}

// The page reads the backend's usual form by a quick scan and everything else
// through the general reader: both must show the same, in any zone.
TEST(NotificationViewTest, EveryTimeFormReadsAsTheGeneralReaderReadsIt)
{
    // The forms mix the usual UTC form with fractions, offsets, missing parts, impossible dates
    // and hours, stray spaces and letters, and years before 1970 and before 100, so the quick scan
    // is compared with the general reader on edges as well.
    const char* const forms[] = {
        "2024-03-10T21:30:00Z",
        "2024-03-10T21:30:00.5Z",
        "2024-03-10T21:30:00.123456z",
        "2024-03-10 21:30:00+03:00",
        "2024-03-10T21:30:00-05:30",
        "2024-03-10T21:30:00+00:00",
        "2024-03-10T21:30:00",
        "2024-03-10T21:30:00,25",
        "2024-03-10T21:30:00 Z",
        "2024-03-10T21:30:00+0300",
        "2024-03-10T21:30:00+03",
        "2024-03-10T21:30",
        "2024-03-10",
        "20240310T213000Z",
        "+02024-03-10T21:30:00Z",
        "2024-02-30T21:30:00Z",
        "2024-03-10T24:30:00Z",
        "2024-03-10T21:30:00+24:00",
        "2024-03-10T21:30:00.Z",
        " 2024-03-10T21:30:00Z",
        "2024-03-10T21:30:00Zz",
        "1969-12-31T23:59:59.999Z",
        "0099-01-01T00:00:00Z",
    };
    // The local zone, UTC+3 and UTC−9:30 cover positive, negative and half-hour offsets.
    for (const QTimeZone& zone : {NotificationView::localZone(), QTimeZone(3 * 3600), QTimeZone(-(9 * 3600 + 1800))}) {
        for (const char* form : forms) {
            const QString text = QString::fromLatin1(form);
            const std::optional<QDateTime> at = IsoDateTime::parseAsSent(text);
            // A form the general reader accepts must show in the zone as yyyy/MM/dd HH:mm; one it
            // rejects must show as its own text.
            const QString expected = at
                ? QLocale::c().toString(NotificationView::shownTime(*at, zone), QStringLiteral("yyyy/MM/dd HH:mm"))
                : text;
            const TranslationParams shown =
                NotificationView::localizedParams(ordered_json{{"at", form}, {"times", {form}}}, zone);
            ASSERT_EQ(shown.size(), 2);
            EXPECT_EQ(shown[0].second.toString(), expected) << form;
            // In a times array a readable form shows only HH:mm, the last five characters, and an
            // unreadable one shows nothing.
            EXPECT_EQ(shown[1].second.toString(), at ? expected.right(5) : QString()) << form;
        }
    }
}

// Day keys and time labels in the viewer's own zone agree with Qt's local-time
// conversion, across midnight and before 1970.
TEST(NotificationViewTest, LocalDaysAndLabelsAgreeWithQtsLocalTime)
{
    // Midnight UTC on 10 March 2024, from which each instant below is offset.
    const QDateTime base(QDate(2024, 3, 10), QTime(0, 0), QTimeZone::utc());
    // The offsets run from 1440 × 365 × 60 minutes before, about sixty years and so before 1970,
    // across both sides of midnight, to some two hundred days after.
    for (qint64 minutes : {-1440LL * 365 * 60, -1LL, 0LL, 1LL, 59LL, 23 * 60 + 59LL, 24 * 60LL, 200 * 24 * 60 + 7LL}) {
        // The extra 17 seconds keep each instant off a whole minute.
        const QDateTime at = base.addSecs(minutes * 60 + 17);
        const QDateTime local = at.toLocalTime();
        EXPECT_EQ(NotificationView::dayKey(at), local.date().toString(QStringLiteral("yyyy-MM-dd"))) << minutes;
        // Without a zone formatTime uses local time: two hours later shows HH:mm, thirty hours
        // later MM/dd.
        EXPECT_EQ(NotificationView::formatTime(at, at.addSecs(2 * 3600)), local.toString(QStringLiteral("HH:mm")))
            << minutes;
        EXPECT_EQ(NotificationView::formatTime(at, at.addSecs(30 * 3600)), local.toString(QStringLiteral("MM/dd")))
            << minutes;
        // created_at is written with milliseconds and offset, so it reads back as the same
        // instant; grouped without a zone, three days on, must key its one group by the local
        // date.
        const QList<NotificationView::Group> groups = NotificationView::grouped(
            {OrgNotificationModel::fromJson(
                ordered_json::parse(QStringLiteral(R"({"id":"x","type":"t","title":"t","body":"b","created_at":"%1"})")
                                        .arg(at.toString(Qt::ISODateWithMs))
                                        .toStdString()))},
            at.addSecs(3 * 24 * 3600));
        ASSERT_EQ(groups.size(), 1);
        EXPECT_EQ(groups[0].dayKey, local.date().toString(QStringLiteral("yyyy-MM-dd"))) << minutes;
    }
}

TEST(NotificationViewTest, ContactLinksOfABalanceRequest)
{
    AppLocalizations::selectTable(QStringLiteral("en"));
    OrgNotificationModel n = notification(
        "p", "2024-03-10T21:30:00Z", R"({"phone":" +90 (555) 123-45 ","email":"x&cc=y@z.w","account_code":"ACME"})");
    const NotificationView::Contact c = NotificationView::contactOf(n);
    // The account code becomes the contact's name.
    EXPECT_EQ(c.name, QStringLiteral("ACME"));
    const std::optional<QUrl> chat = NotificationView::whatsappLink(c);
    ASSERT_TRUE(chat);
    // The WhatsApp link keeps only the phone's digits: " +90 (555) 123-45 " becomes 9055512345.
    EXPECT_TRUE(chat->toEncoded().startsWith("https://wa.me/9055512345?text=")) << chat->toEncoded().constData();
    const std::optional<QUrl> mail = NotificationView::emailLink(c);
    ASSERT_TRUE(mail);
    // The & and = in the email are percent-encoded, so the whole text stays the address instead of
    // being read as query fields.
    EXPECT_TRUE(mail->toEncoded().startsWith("mailto:x%26cc%3Dy@z.w?subject=")) << mail->toEncoded().constData();

    const NotificationView::Contact none = NotificationView::contactOf(notification("q", "2024-03-10T21:30:00Z"));
    // A notification without phone or email gives neither link.
    EXPECT_FALSE(NotificationView::whatsappLink(none));
    EXPECT_FALSE(NotificationView::emailLink(none));
}

TEST(SettingsViewTest, MasksPhonesPasswordsAndCountdown)
{
    // The mask has at least 6 and at most 16 bullets: 3 characters show 6, 10 show 10 and 40 show
    // 16.
    EXPECT_EQ(SettingsView::bullets("abc").size(), 6);
    EXPECT_EQ(SettingsView::bullets("abcdefghij").size(), 10);
    EXPECT_EQ(SettingsView::bullets(QString(40, QLatin1Char('x'))).size(), 16);

    struct Phone {
        const char* text;
        bool accepted;
    };
    // An empty phone is accepted, as is one written with +, spaces, parentheses and dashes; 5
    // digits, 21 digits or any letter are rejected.
    const Phone phones[] = {{"", true},
                            {"12345", false},
                            {"12345a7", false},
                            {"+1 (555) 12-3456", true},
                            {"+90 (555) 123-4567", true},
                            {"123456789012345678901", false}};
    for (const Phone& p : phones)
        EXPECT_EQ(SettingsView::phoneAccepted(QString::fromLatin1(p.text)), p.accepted) << p.text;

    using SettingsView::checkPasswords;
    // A new password of 3 characters is weak and blocks sending, while 4 is enough.
    EXPECT_EQ(checkPasswords("old", "abc").newError, QStringLiteral("weakPassword"));
    EXPECT_FALSE(checkPasswords("old", "abc").send);
    EXPECT_TRUE(checkPasswords("old", "abcd").send);
    // Both errors are reported at once, not only the first.
    const SettingsView::PasswordCheck both = checkPasswords("", "ab");
    EXPECT_EQ(both.currentError, QStringLiteral("fieldRequired"));
    EXPECT_EQ(both.newError, QStringLiteral("weakPassword"));
    // A strong new password still cannot be sent while the current one is empty.
    const SettingsView::PasswordCheck current = checkPasswords("", "long enough");
    EXPECT_EQ(current.currentError, QStringLiteral("fieldRequired"));
    EXPECT_FALSE(current.newError);
    EXPECT_FALSE(current.send);

    // Seconds show as zero-padded minutes and seconds, 180 as 03:00.
    EXPECT_EQ(SettingsView::timerText(180), QStringLiteral("03:00"));
    EXPECT_EQ(SettingsView::timerText(59), QStringLiteral("00:59"));
}

} // namespace

} // namespace lumora_test_unit_orgpeople_org_people_view_test
