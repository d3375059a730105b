// The console's account order and its sort sheet's labels.
#include <gtest/gtest.h>

#include "screens/console/dev_sort.h"
#include "support/qt_printers.h"

namespace lumora_test_unit_console_console_sort_test {

namespace {

// scanBalance is 100 − qr, so scan order is the reverse of qr order: qr 9 gives 91 and qr 1 gives
// 99. created defaults to the empty text and activity to none.
DevAccountModel consoleSortAccount(const char* code, const char* name, qint64 qr, bool developer,
                                   const char* created = "", std::optional<QString> activity = std::nullopt)
{
    DevAccountModel a;
    a.code = QString::fromLatin1(code);
    a.name = QString::fromUtf8(name);
    a.qrBalance = qr;
    a.scanBalance = 100 - qr;
    a.isDeveloper = developer;
    a.createdAt = QString::fromLatin1(created);
    a.lastActivity = std::move(activity);
    return a;
}

// Reduces a sorted list to its codes so that a whole order compares in one check.
QStringList consoleSortCodes(const QList<DevAccountModel>& accounts)
{
    QStringList out;
    for (const DevAccountModel& a : accounts)
        out << a.code;
    return out;
}

// Two developers, D1 and D2, sit among three others; the set mixes upper and lower case, holds a
// non-ASCII name and two accounts without last activity.
const QList<DevAccountModel> kConsoleSortAccounts{
    consoleSortAccount("B", "beta", 5, false, "2026-02-01", QStringLiteral("2026-03-01")),
    consoleSortAccount("D2", "Zed ops", 1, true, "2026-01-05"),
    consoleSortAccount("A", "Alpha", 9, false, "2026-01-01"),
    consoleSortAccount("D1", "ops", 7, true, "2026-04-01", QStringLiteral("2026-04-02")),
    consoleSortAccount("C", "Ćamel", 2, false, "2026-03-01", QStringLiteral("2026-01-01")),
};

// Trace for scanBalance ascending: developers D1 (93) then D2 (99), then A (91), B (95), C (98);
// for lastActivity descending, D1's date beats D2's empty text, and A's empty text falls after C.
TEST(ConsoleSort, DevelopersFirstInBothDirectionsThenTheField)
{
    struct Case {
        DevSortField field;
        bool ascending;
        QStringList order;
    };
    const Case cases[] = {
        // Names lower-cased and compared by code value: "ć" comes after every ASCII letter.
        {DevSortField::name, true, {"D1", "D2", "A", "B", "C"}},
        {DevSortField::name, false, {"D2", "D1", "C", "B", "A"}},
        {DevSortField::qrBalance, false, {"D1", "D2", "A", "B", "C"}},
        {DevSortField::qrBalance, true, {"D2", "D1", "C", "B", "A"}},
        {DevSortField::scanBalance, true, {"D1", "D2", "A", "B", "C"}},
        {DevSortField::dateCreated, true, {"D2", "D1", "A", "B", "C"}},
        {DevSortField::dateCreated, false, {"D1", "D2", "C", "B", "A"}},
        // No last activity counts as the empty text.
        {DevSortField::lastActivity, false, {"D1", "D2", "B", "C", "A"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(consoleSortCodes(DevSort::sortedAccounts(kConsoleSortAccounts, c.field, c.ascending)), c.order)
            << int(c.field) << " ascending " << c.ascending;
}

// The cases show the first argument is the tapped field, the second the current one, and the third
// the current direction.
TEST(ConsoleSort, TapsAndRowLabels)
{
    // The current field reverses; another starts ascending only for the name.
    EXPECT_FALSE(DevSort::ascendingAfterTap(DevSortField::qrBalance, DevSortField::name, true));
    EXPECT_TRUE(DevSort::ascendingAfterTap(DevSortField::qrBalance, DevSortField::qrBalance, false));
    EXPECT_TRUE(DevSort::ascendingAfterTap(DevSortField::name, DevSortField::dateCreated, false));
    EXPECT_FALSE(DevSort::ascendingAfterTap(DevSortField::name, DevSortField::name, true));

    struct Case {
        DevSortField field;
        QString currentUp, currentDown, other;
    };
    const Case cases[] = {
        {DevSortField::name, "sortNameAZ", "sortNameZA", "sortNameAZ"},
        {DevSortField::qrBalance, "sortQrLow", "sortQrHigh", "sortQrHigh"},
        {DevSortField::scanBalance, "sortScanLow", "sortScanHigh", "sortScanHigh"},
        {DevSortField::dateCreated, "sortDateOld", "sortDateNew", "sortDateNew"},
        {DevSortField::lastActivity, "sortActivityOld", "sortActivityNew", "sortActivityNew"},
    };
    // The second argument marks the current field: then the third picks the up or down label. For
    // any other field the label is the same in both directions: A to Z for the name, the high or
    // new label for the rest, which matches the direction ascendingAfterTap starts them in.
    for (const Case& c : cases) {
        EXPECT_EQ(DevSort::fieldInfo(c.field, true, true).labelKey, c.currentUp);
        EXPECT_EQ(DevSort::fieldInfo(c.field, true, false).labelKey, c.currentDown);
        EXPECT_EQ(DevSort::fieldInfo(c.field, false, true).labelKey, c.other);
        EXPECT_EQ(DevSort::fieldInfo(c.field, false, false).labelKey, c.other);
    }
}

} // namespace

} // namespace lumora_test_unit_console_console_sort_test
