/*
 * Tests ContactPayload in both directions: totalContent and formattedData write ContactFields as
 * vCard 3.0 text, fromVCard and vcardField read such text back, and QRResultParser reads the same
 * text into labelled fields for display. Most tests build a card, read it with both readers and
 * compare against the typed fields, tying the builder's escaping to both readers' unescaping. The
 * lines helper joins its parts with a bare line feed, the separator the expected cards use.
 */
#include <gtest/gtest.h>

#include "payload_test_support.h"
#include "qr/payload/contact_payload.h"
#include "qr/read/qr_result_parser.h"

namespace lumora_test_unit_payload_contact_payload_test {

namespace {

using lumora_payload_test::fieldOf;
using lumora_payload_test::q;

QString lines(std::initializer_list<const char*> parts)
{
    QStringList out;
    for (const char* p : parts)
        out << QString::fromUtf8(p);
    return out.join(QLatin1Char('\n'));
}

TEST(ContactPayloadTest, BuildsTheCardLineByLine)
{
    struct Case {
        const char* name;
        ContactFields fields;
        QString expected;
    };
    // Positional fields follow the order of ContactFields: name, phone, email, organization,
    // title, website, address, notes; the expected cards also fix the order of the properties.
    const std::vector<Case> cases = {
        {"name only",
         {.name = "Anna Maria Berg"},
         lines({"BEGIN:VCARD", "VERSION:3.0", "FN:Anna Maria Berg", "N:Berg;Anna Maria;;;", "END:VCARD"})},
        {"one word", {.name = " Anna "}, lines({"BEGIN:VCARD", "VERSION:3.0", "FN:Anna", "N:Anna;;;;", "END:VCARD"})},
        {"two spaces keep an empty part",
         {.name = "Anna  Berg"},
         lines({"BEGIN:VCARD", "VERSION:3.0", "FN:Anna  Berg", "N:Berg;Anna ;;;", "END:VCARD"})},
        {"phone only gets a placeholder name",
         {.phone = "+1 (555) 123-4567"},
         lines({"BEGIN:VCARD", "VERSION:3.0", "FN:Contact", "N:Contact;;;;", "TEL:+1 (555) 123-4567", "END:VCARD"})},
        {"every field",
         {"Anna Berg", "+4912345", "anna@example.com", "Acme", "CEO", "example.com", "Main Street 1", "Hello"},
         lines({"BEGIN:VCARD", "VERSION:3.0", "FN:Anna Berg", "N:Berg;Anna;;;", "TEL:+4912345",
                "EMAIL:anna@example.com", "ORG:Acme", "TITLE:CEO", "URL:https://example.com", "ADR:;;Main Street 1;;;;",
                "NOTE:Hello", "END:VCARD"})},
        {"website with a capital scheme is a link already",
         {.name = "A", .website = "HTTPS://x.org"},
         lines({"BEGIN:VCARD", "VERSION:3.0", "FN:A", "N:A;;;;", "URL:HTTPS://x.org", "END:VCARD"})},
        {"website with a plain scheme stays",
         {.name = "A", .website = "http://x.org"},
         lines({"BEGIN:VCARD", "VERSION:3.0", "FN:A", "N:A;;;;", "URL:http://x.org", "END:VCARD"})},
        // Separators and line breaks inside values are escaped so that they
        // cannot end a value or start a property of their own.
        {"escaping",
         {.name = "Berg, Anna", .organization = "A;B", .address = "Street 1; Floor 2", .notes = "one\ntwo\\END:VCARD"},
         lines({"BEGIN:VCARD", "VERSION:3.0", "FN:Berg\\, Anna", "N:Anna;Berg\\,;;;", "ORG:A\\;B",
                "ADR:;;Street 1\\; Floor 2;;;;", "NOTE:one\\ntwo\\\\END:VCARD", "END:VCARD"})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ContactPayload::totalContent(c.fields), c.expected) << c.name;
}

// totalContent gives empty text when nothing but blanks was typed, even in notes, while
// formattedData always gives a card, here just its BEGIN, VERSION and END lines.
TEST(ContactPayloadTest, AnEmptyFormGivesTheBareCard)
{
    EXPECT_EQ(ContactPayload::totalContent({}), QString());
    EXPECT_EQ(ContactPayload::totalContent({.notes = "   "}), QString());
    EXPECT_EQ(ContactPayload::formattedData({}), lines({"BEGIN:VCARD", "VERSION:3.0", "END:VCARD"}));
}

TEST(ContactPayloadTest, ReadsTheFieldsOfACardBack)
{
    const QString card =
        lines({"BEGIN:VCARD", "VERSION:3.0", "FN:Anna Berg", "N:Berg;Anna;;;", "TEL;TYPE=CELL:+49 123",
               "EMAIL;TYPE=WORK:anna@example.com", "ORG:Acme\\, Inc.", "TITLE:  CEO  ", "URL:https://example.com",
               "ADR:;;Main Street 1;Springfield;;;;", "NOTE:one\\ntwo", "END:VCARD"});
    // fromVCard ignores parameters after ';' in a property name, trims values, undoes escapes and
    // joins the address parts with blanks.
    const ContactFields f = ContactPayload::fromVCard(card);
    EXPECT_EQ(f.name, "Anna Berg");
    EXPECT_EQ(f.phone, "+49 123");
    EXPECT_EQ(f.email, "anna@example.com");
    EXPECT_EQ(f.organization, "Acme, Inc.");
    EXPECT_EQ(f.title, "CEO");
    EXPECT_EQ(f.website, "https://example.com");
    EXPECT_EQ(f.address, "Main Street 1 Springfield");
    EXPECT_EQ(f.notes, "one\ntwo");

    // Text without the BEGIN:VCARD line is not read as a card, so every field stays empty.
    EXPECT_EQ(ContactPayload::fromVCard(QStringLiteral("FN:Anna\nTEL:123")), ContactFields{});
    // An absent property and one with an empty value both give empty text.
    EXPECT_EQ(ContactPayload::vcardField(card, QStringLiteral("NICKNAME")), QString());
    EXPECT_EQ(ContactPayload::vcardField(QStringLiteral("BEGIN:VCARD\nTEL:\nEND:VCARD"), QStringLiteral("TEL")),
              QString());

    // What the screen writes, it reads back unchanged.
    const ContactFields typed{"Berg, Anna",        "+1 555",           "a@b.co", "A;B", "Dr.", "https://x.org",
                              "Street 1; Floor 2", "one\ntwo \\ three"};
    EXPECT_EQ(ContactPayload::fromVCard(ContactPayload::totalContent(typed)), typed);
}

// Values holding the card's syntax come back as typed, from the card reader
// (which pre-fills the screen) and from the reader's content parser alike.
TEST(ContactPayloadTest, HostileValuesRoundTrip)
{
    const ContactFields cases[] = {
        {"Dupont, Jean; Jr.", "+33 1 23", "", "A\\B Conseil", "", "", "3 rue X; b\xC3\xA2t. B", ""},
        {"Berg, Anna", "+1 555", "a@b.co", "A;B", "Dr.", "https://x.org", "Street 1; Floor 2", "one\ntwo \\ three"},
        {"Anna \"Q\" O'Neil", "+49;TYPE=x:1", "a:b@c.d", "END:VCARD", "Chief: \"Ops\"",
         "https://maps.example/@40.7,-73.9;z=3", "Line 1\nLine 2\nEND:VCARD", "NOTE:x\nTEL:999\nEND:VCARD"},
        {"", "", "", "Org only, Inc.", "", "", "", ""},
        {"\\", "", "", "", "\\n", "", ";;", "trailing \\"},
    };
    for (const ContactFields& typed : cases) {
        const QString card = ContactPayload::formattedData(typed);
        ContactFields expected = typed;
        // A card written with no name carries the placeholder 'Contact', and both readers return
        // it in place of the empty name.
        if (expected.name.isEmpty())
            expected.name = QStringLiteral("Contact");
        EXPECT_EQ(ContactPayload::fromVCard(card), expected) << card.toStdString();

        const QRResult r = QRResultParser::parse(card);
        ASSERT_EQ(r.type, QRResultType::contact) << card.toStdString();
        EXPECT_EQ(fieldOf(r, "Name"), expected.name);
        // The parser leaves out a field whose value is empty, so fieldOf reports '<missing>' for
        // it; notes are not among the labels checked.
        const std::pair<const char*, const QString*> shown[] = {
            {"Phone", &typed.phone}, {"Email", &typed.email},     {"Organization", &typed.organization},
            {"Title", &typed.title}, {"Website", &typed.website}, {"Address", &typed.address},
        };
        for (const auto& [label, value] : shown)
            EXPECT_EQ(fieldOf(r, label), value->isEmpty() ? q("<missing>") : *value) << label;
    }
}

TEST(ContactPayloadTest, TheReaderFallsBackToTheStructuredNameAndDropsEmptyAddressParts)
{
    const QString card = lines({"BEGIN:VCARD", "VERSION:3.0", "N:Berg;Anna;;;", "TEL;TYPE=CELL:+49 123",
                                "URL:https://x.org/a\\,b", "ADR:;;Main Street 1;Springfield;;12345;", "END:VCARD"});
    const QRResult r = QRResultParser::parse(card);
    // With no FN line the parser shows the N value as it stands, separators included.
    EXPECT_EQ(fieldOf(r, "Name"), q("Berg;Anna;;;"));
    EXPECT_EQ(fieldOf(r, "Phone"), q("+49 123"));
    // A link is written without escapes, so it is read without them.
    EXPECT_EQ(fieldOf(r, "Website"), q("https://x.org/a\\,b"));
    // The parser drops empty address parts and joins the rest with a comma and blank; fromVCard
    // keeps each empty part as an extra blank, hence the two blanks before 12345.
    EXPECT_EQ(fieldOf(r, "Address"), q("Main Street 1, Springfield, 12345"));
    EXPECT_EQ(ContactPayload::fromVCard(card).address, q("Main Street 1 Springfield  12345"));
}

} // namespace

} // namespace lumora_test_unit_payload_contact_payload_test
