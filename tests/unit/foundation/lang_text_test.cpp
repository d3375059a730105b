/*
 * Pins down how LangText turns a stored field into display text. resolve picks one string from a
 * JSON object of translations, trying the requested code, then en, then the object's first member.
 * Empty text, non-objects, empty objects and unparsable text are shown as they stand. decode
 * exposes the same parsing as an ordered map from member names to text forms.
 */
#include <gtest/gtest.h>

#include "models/lang_text.h"

namespace lumora_test_unit_foundation_lang_text_test {

namespace {

TEST(LangText, ResolveTable)
{
    // Each row holds the raw stored text, the requested language code and the expected display
    // string.
    struct Case {
        const char* raw;
        const char* lang;
        const char* expected;
    };
    // The rows show that _default gets no priority in resolve: it wins only when it is listed
    // first, after the requested code and en have both been missed.
    const Case cases[] = {
        {"", "en", ""},
        {"", "ar", ""},
        {"Classic", "fr", "Classic"},
        {"Classic", "ar", "Classic"},
        {R"({"en":"Sunset","ar":"غروب"})", "fr", "Sunset"},
        {R"({"en":"Sunset","ar":"غروب"})", "en", "Sunset"},
        {R"({"en":"Sunset","ar":"غروب"})", "ar", "غروب"},
        {R"({"ar":"غروب","_default":"Default"})", "tr", "غروب"},
        {R"({"_default":"Default","tr":"Gün"})", "fr", "Default"},
        {R"({"tr":"Gün batımı"})", "en", "Gün batımı"},
        {R"({"tr":"Gün batımı"})", "ar", "Gün batımı"},
        {R"({"de":"Abend","es":"Tarde"})", "fr", "Abend"},
        // An entry that exists wins even when empty.
        {R"({"en":"Sunset","fr":""})", "fr", ""},
        {R"({"en":"","ar":"غروب"})", "tr", ""},
        // An object without members decodes to nothing: the raw text itself.
        {"{}", "en", "{}"},
        // JSON that is not an object is a plain text for every language.
        {R"(["en","fr"])", "en", R"(["en","fr"])"},
        {R"("quoted")", "fr", R"("quoted")"},
        {"42", "en", "42"},
        {"null", "ar", "null"},
        {R"({"en": "unterminated)", "en", R"({"en": "unterminated)"},
        // Non-text members are shown by their text form.
        {R"({"en":5})", "en", "5"},
        {R"({"fr":true,"en":"x"})", "fr", "true"},
        {R"({"fr":null,"en":"x"})", "fr", "null"},
        {R"({"fr":{"a":[1,2]}})", "fr", R"({"a":[1,2]})"},
    };
    // Both the raw text and the code are printed on failure, since several rows share the same raw
    // value.
    for (const Case& c : cases) {
        EXPECT_EQ(LangText::resolve(QString::fromUtf8(c.raw), QLatin1String(c.lang)), QString::fromUtf8(c.expected))
            << c.raw << " / " << c.lang;
    }
}

TEST(LangText, DecodeKeepsMemberOrderAndTextForms)
{
    using Map = LangText::Map;
    // A null string decodes to an empty map, while other non-object text becomes a single _default
    // entry holding that text.
    EXPECT_EQ(LangText::decode(QString()), Map());
    EXPECT_EQ(LangText::decode(QStringLiteral("{}")), Map());
    EXPECT_EQ(LangText::decode(QStringLiteral("plain")), Map({{QStringLiteral("_default"), QStringLiteral("plain")}}));
    EXPECT_EQ(LangText::decode(QStringLiteral("[1,2]")), Map({{QStringLiteral("_default"), QStringLiteral("[1,2]")}}));
    // Numbers and booleans keep their JSON spelling, and the map follows document order instead of
    // sorting the keys.
    EXPECT_EQ(LangText::decode(QStringLiteral(R"({"tr":"b","en":"a","n":12,"f":1.5,"z":false})")),
              Map({{QStringLiteral("tr"), QStringLiteral("b")},
                   {QStringLiteral("en"), QStringLiteral("a")},
                   {QStringLiteral("n"), QStringLiteral("12")},
                   {QStringLiteral("f"), QStringLiteral("1.5")},
                   {QStringLiteral("z"), QStringLiteral("false")}}));
    // A repeated member keeps its first place and its last value.
    EXPECT_EQ(LangText::decode(QStringLiteral(R"({"fr":"1","en":"2","fr":"3"})")),
              Map({{QStringLiteral("fr"), QStringLiteral("3")}, {QStringLiteral("en"), QStringLiteral("2")}}));
}

} // namespace

} // namespace lumora_test_unit_foundation_lang_text_test
