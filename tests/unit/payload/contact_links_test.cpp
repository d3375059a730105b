/*
 * Checks ContactLinks against fixed tables: mailto makes a mailto link from an address and an
 * optional subject and body, or refuses the address; isMailAddress is the address check alone;
 * whatsapp makes a wa.me link from a phone number. Each builder answers with an optional URL,
 * which shown turns into its encoded text so every expectation is a plain string or nullopt.
 */
#include <gtest/gtest.h>

#include "qr/payload/contact_links.h"
#include "support/qt_printers.h"

namespace lumora_test_unit_payload_contact_links_test {

namespace {

// Percent escapes stay as written, so expectations compare the encoded form rather than decoded
// characters.
std::optional<QString> shown(const std::optional<QUrl>& url)
{
    return url ? std::optional<QString>(QString::fromLatin1(url->toEncoded())) : std::nullopt;
}

// The blanks around the second address are dropped before the check, and '+' becomes %2B. A '?' in
// the domain or a domain without a dot makes the whole address refused, not cut short.
TEST(ContactLinksTest, MailLinksOnlyForPlainAddressesWithBothSidesEncoded)
{
    struct Case {
        const char* address;
        std::optional<QString> link;
    };
    const Case cases[] = {
        {"a@b.c", QStringLiteral("mailto:a@b.c")},
        {"  a.b+tag@x.example  ", QStringLiteral("mailto:a.b%2Btag@x.example")},
        // Characters that would start headers or a query stay inside the address,
        // and a domain holds none of them.
        {"x&cc=y@z.w", QStringLiteral("mailto:x%26cc%3Dy@z.w")},
        {"x@y.z?bcc=q", std::nullopt},
        {"a@b@c.d", std::nullopt},
        {"a b@c.d", std::nullopt},
        {"a@bc", std::nullopt},
        {"@b.c", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shown(ContactLinks::mailto(QString::fromUtf8(c.address))), c.link) << c.address;
}

// The one check of a mail address that the mail links, the e-mail and contact
// forms and every other form share.
TEST(ContactLinksTest, MailAddressCheckTable)
{
    // Unlike mailto, this check does not trim, so a leading or trailing blank or newline fails.
    // Non-ASCII letters, an IPv4 domain and an underscore in the domain pass; empty domain labels,
    // a query or a path fail.
    const struct {
        QString address;
        bool valid;
    } cases[] = {
        {QStringLiteral("ana@lima.example"), true},
        {QStringLiteral("john.doe-99_x@mail.example.co"), true},
        {QStringLiteral("a@b.info"), true},
        {QStringLiteral("ana+news@mail.co"), true},
        {QStringLiteral("o'brien@example.ie"), true},
        {QStringLiteral("ANA@LIMA.EXAMPLE"), true},
        {QStringLiteral("first.last@sub.domain.museum"), true},
        {QStringLiteral("ay\u015Fe@\u00F6rnek.com.tr"), true},
        {QStringLiteral("\u7528\u6237@\u4F8B\u5B50.\u5E7F\u544A"), true},
        {QStringLiteral("user@xn--bcher-kva.example"), true},
        {QStringLiteral("user@192.168.0.1"), true},
        {QStringLiteral("ana@lima_x-1.example"), true},
        {QString(), false},
        {QStringLiteral("ana"), false},
        {QStringLiteral("ana@lima"), false},
        {QStringLiteral("@lima.example"), false},
        {QStringLiteral("ana@@lima.example"), false},
        {QStringLiteral("ana@li@ma.example"), false},
        {QStringLiteral("ana @lima.example"), false},
        {QStringLiteral(" ana@lima.example"), false},
        {QStringLiteral("ana@lima.example "), false},
        {QStringLiteral("ana@lima.example\n"), false},
        {QStringLiteral("ana\u00A0x@lima.example"), false},
        {QStringLiteral("ana\tx@lima.example"), false},
        {QStringLiteral("ana@lima..example"), false},
        {QStringLiteral("ana@.lima.example"), false},
        {QStringLiteral("ana@lima.example."), false},
        {QStringLiteral("ana@lima.example?subject=x"), false},
        {QStringLiteral("ana@lima.example/path"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ContactLinks::isMailAddress(c.address), c.valid) << c.address.toStdString();
}

TEST(ContactLinksTest, SubjectAndBodyAreComponentsOfTheQuery)
{
    // Subject and body are each encoded whole: ':' becomes %3A, '%' %25, '&' %26, a newline %0A
    // and 'ş' its UTF-8 bytes %C5%9F, so no value can start another parameter.
    EXPECT_EQ(shown(ContactLinks::mailto("a@b.c", "Re: 50% & more", "Hi Ayşe\nline")),
              QStringLiteral("mailto:a@b.c?subject=Re%3A%2050%25%20%26%20more&body=Hi%20Ay%C5%9Fe%0Aline"));
    // An empty subject is left out and the body follows the '?' directly.
    EXPECT_EQ(shown(ContactLinks::mailto("a@b.c", "", "only body")), QStringLiteral("mailto:a@b.c?body=only%20body"));
}

TEST(ContactLinksTest, ChatLinksCarryTheDigitsOnly)
{
    // Every non-digit, '+' included, is dropped and the text becomes an encoded query; in '00
    // 1/evil.example' only 001 survives, so the slash cannot add a path.
    EXPECT_EQ(shown(ContactLinks::whatsapp("+90 (555) 123-45", "Hello & bye")),
              QStringLiteral("https://wa.me/9055512345?text=Hello%20%26%20bye"));
    EXPECT_EQ(shown(ContactLinks::whatsapp("00 1/evil.example", "")), QStringLiteral("https://wa.me/001"));
    // With no digit at all, empty input included, no link is made.
    EXPECT_EQ(ContactLinks::whatsapp("call me", "x"), std::nullopt);
    EXPECT_EQ(ContactLinks::whatsapp("", "x"), std::nullopt);
}

} // namespace

} // namespace lumora_test_unit_payload_contact_links_test
