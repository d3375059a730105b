/*
 * Runs the four static checks of QRValidationMixin over one table of texts and expected verdicts.
 * run maps each Check value to the check it names, and nameOf gives that check's name for the
 * failure message. A failing row therefore reports both which check disagreed and on which text.
 */
#include <gtest/gtest.h>

#include "screens/create/types/qr_validation_mixin.h"

namespace lumora_test_unit_inputs_validation_test {

namespace {

// Tags which static check a table row goes to. Adding a value needs a matching case in both run
// and nameOf.
enum class Check {
    notEmpty,
    email,
    phone,
    url
};

struct Case {
    Check check;
    QString value;
    bool expected;
};

// Dispatches to the named check. The trailing false is reached only for a value outside the four
// enumerators.
bool run(Check check, const QString& value)
{
    switch (check) {
    case Check::notEmpty:
        return QRValidationMixin::isNotEmpty(value);
    case Check::email:
        return QRValidationMixin::isValidEmail(value);
    case Check::phone:
        return QRValidationMixin::isValidPhone(value);
    case Check::url:
        return QRValidationMixin::isValidUrl(value);
    }
    return false;
}

// Gives the check's function name for failure output, or "?" for a value outside the enumerators.
const char* nameOf(Check check)
{
    switch (check) {
    case Check::notEmpty:
        return "isNotEmpty";
    case Check::email:
        return "isValidEmail";
    case Check::phone:
        return "isValidPhone";
    case Check::url:
        return "isValidUrl";
    }
    return "?";
}

TEST(QRValidation, ChecksGiveTheExpectedVerdicts)
{
    // Rows show that isNotEmpty treats Unicode blanks (no-break space U+00A0, em space U+2003) as
    // empty. E-mail is checked untrimmed and needs a dotted domain. A phone needs 2 to 15 ASCII
    // digits after spaces, dashes and brackets are dropped, with the first digit 1-9. A link needs
    // http or https and a host, and accepts non-ASCII characters but not a space in the host or a
    // leading space.
    const std::vector<Case> cases = {
        // Every check refuses an empty text; a null text is "not given".
        {Check::notEmpty, QString(), false},
        {Check::notEmpty, QStringLiteral(""), false},
        {Check::notEmpty, QStringLiteral("   \t\n"), false},
        {Check::notEmpty, QString(QChar(0x00A0)) + QChar(0x2003), false},
        {Check::notEmpty, QStringLiteral("  a "), true},
        {Check::email, QStringLiteral(""), false},
        {Check::phone, QStringLiteral(""), false},
        {Check::url, QStringLiteral(""), false},

        // E-mail: the payload module's one check (its full table is in the payload tests), untrimmed.
        {Check::email, QStringLiteral("john.doe-99_x@mail.example.co"), true},
        {Check::email, QStringLiteral("a@b.info"), true},
        {Check::email, QStringLiteral("ana@lima.example"), true},
        {Check::email, QStringLiteral("john.doe-99_x@mail.example.comma"), true},
        {Check::email, QStringLiteral("john+tag@mail.co"), true},
        {Check::email, QStringLiteral(" john.doe-99_x@mail.example.co"), false},
        {Check::email, QStringLiteral("john.doe-99_x@mail.example.co\n"), false},
        {Check::email, QStringLiteral("john@localhost"), false},
        {Check::email, QStringLiteral("jo hn@mail.co"), false},
        {Check::email, QStringLiteral("@mail.co"), false},
        {Check::email, QStringLiteral("john@@mail.co"), false},

        // Phone: spaces, dashes and brackets dropped; optional "+"; 2 to 15 digits, first 1-9.
        {Check::phone, QStringLiteral("+1 (555) 123-4567"), true},
        {Check::phone, QStringLiteral("+44 20 7946 0958"), true},
        {Check::phone, QStringLiteral("12"), true},
        {Check::phone, QStringLiteral("1"), false},
        {Check::phone, QStringLiteral("0555 123 456"), false},
        {Check::phone, QStringLiteral("123456789012345"), true},
        {Check::phone, QStringLiteral("1234567890123456"), false},
        {Check::phone, QStringLiteral("++15551234"), false},
        {Check::phone, QStringLiteral("555.123.4567"), false},
        {Check::phone, QStringLiteral("555-CALL-NOW"), false},
        {Check::phone, QStringLiteral(" - ( ) "), false},
        {Check::phone, QStringLiteral("\u0661\u0662\u0663\u0664"), false},

        // Link: http or https in any letter case, with a host.
        {Check::url, QStringLiteral("https://example.com/path/page?q=1"), true},
        {Check::url, QStringLiteral("HTTP://EXAMPLE.COM"), true},
        {Check::url, QStringLiteral("http://localhost:8080"), true},
        {Check::url, QStringLiteral("ftp://files.example.com/a.txt"), false},
        {Check::url, QStringLiteral("example.com"), false},
        {Check::url, QStringLiteral("www.example.com/path"), false},
        {Check::url, QStringLiteral("mailto:someone@example.com"), false},
        {Check::url, QStringLiteral("https://"), false},
        {Check::url, QStringLiteral("http:"), false},
        {Check::url, QStringLiteral("http://exa mple.com"), false},
        {Check::url, QStringLiteral("https://example.com/caf\u00e9 menu"), true},
        {Check::url, QStringLiteral("https://b\u00fccher.de"), true},
        {Check::url, QStringLiteral(" https://example.com"), false},
    };
    // Every row is checked even after an earlier one fails. The message prints the check name and
    // the text, converted with toStdString so non-ASCII text shows as UTF-8.
    for (const Case& c : cases)
        EXPECT_EQ(run(c.check, c.value), c.expected) << nameOf(c.check) << "(\"" << c.value.toStdString() << "\")";
}

} // namespace

} // namespace lumora_test_unit_inputs_validation_test
