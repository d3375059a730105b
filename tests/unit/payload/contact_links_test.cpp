#include <gtest/gtest.h>

#include "qr/payload/contact_links.h"
#include "qr/payload/uri_component.h"

namespace lumora_test_unit_payload_contact_links_test {

namespace {

QString q(const char* s) { return QString::fromUtf8(s); }
QString wire(const std::optional<QUrl>& url)
{
    return url ? url->toString(QUrl::FullyEncoded) : QStringLiteral("<none>");
}

TEST(ContactLinksTest, MailLinksKeepTheAddressOneRecipientWithoutHeaders)
{
    const std::pair<const char*, const char*> cases[] = {
        {"ops@example.com", "mailto:ops@example.com"},
        {"  ops@example.com ", "mailto:ops@example.com"},
        // "?", "=", "&" and "," stay inside the address: no header, no second recipient.
        {"x@y.z?bcc=q", "mailto:x@y.z%3Fbcc%3Dq"},
        {"a&cc=b@c.d", "mailto:a%26cc%3Db@c.d"},
        {"a,b@c.d", "mailto:a%2Cb@c.d"},
        {"a@b@c.d", "<none>"},
        {"a b@c.d", "<none>"},
        {"a@bcd", "<none>"},
        {"@b.c", "<none>"},
        {"a@b.", "<none>"},
        {"", "<none>"},
    };
    for (const auto& [address, link] : cases)
        EXPECT_EQ(wire(ContactLinks::mailto(q(address))), q(link)) << address;
}

TEST(ContactLinksTest, MailSubjectAndBodyArriveAsTyped)
{
    const std::optional<QUrl> url =
        ContactLinks::mailto(q("ops@example.com"), q("Top-up & more?"), q("Line 1\nCode: A&B=C #1 \xC3\xA9"));
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(url->path(QUrl::FullyDecoded), QStringLiteral("ops@example.com"));
    const QString query = url->query(QUrl::FullyEncoded);
    EXPECT_EQ(query.count(QLatin1Char('&')), 1) << query.toStdString();
    EXPECT_EQ(UriComponent::queryParameter(query, q("subject")), q("Top-up & more?"));
    EXPECT_EQ(UriComponent::queryParameter(query, q("body")), q("Line 1\nCode: A&B=C #1 \xC3\xA9"));
    // Empty parts add nothing.
    EXPECT_EQ(wire(ContactLinks::mailto(q("ops@example.com"), q(""), q("hi"))), q("mailto:ops@example.com?body=hi"));
}

TEST(ContactLinksTest, ChatLinksCarryThePhoneDigitsOnly)
{
    const std::pair<const char*, const char*> cases[] = {
        {"+90 (555) 123-45", "https://wa.me/9055512345"},
        {"905551234567", "https://wa.me/905551234567"},
        {"+1/../evil.example/x", "https://wa.me/1"},
        {"+", "<none>"},
        {"phone", "<none>"},
        {"", "<none>"},
    };
    for (const auto& [phone, link] : cases)
        EXPECT_EQ(wire(ContactLinks::whatsapp(q(phone))), q(link)) << phone;

    const std::optional<QUrl> url = ContactLinks::whatsapp(q("+90 555"), q("Hi & hello?\nCODE=1"));
    ASSERT_TRUE(url);
    EXPECT_EQ(url->host(), QStringLiteral("wa.me"));
    EXPECT_EQ(url->path(), QStringLiteral("/90555"));
    EXPECT_EQ(UriComponent::queryParameter(url->query(QUrl::FullyEncoded), q("text")), q("Hi & hello?\nCODE=1"));
}

} // namespace

} // namespace lumora_test_unit_payload_contact_links_test
