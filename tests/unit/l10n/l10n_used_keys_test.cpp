// Every key the program looks up is in every language table. The keys are
// collected from the source tree at test time: literal keys handed to the
// lookup functions, the named accessors, and the families the code composes
// from a prefix and an id.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "core/app_localizations.h"
#include "core/json.h"
#include "screens/help/help_guide_screen.h"
#include "screens/help/pro_help_guide_screen.h"

namespace {

const QStringList kLanguages = {QStringLiteral("en"), QStringLiteral("fr"), QStringLiteral("tr"), QStringLiteral("ar")};

QString sourceDir()
{
    // The fixtures folder lies in the source tree's tests/ folder.
    return QDir::cleanPath(QStringLiteral(LUMORA_FIXTURES_DIR "/../../src"));
}

std::set<QString> tableKeys(const QString& code)
{
    std::set<QString> keys;
    QFile file(QStringLiteral(":/i18n/%1.json").arg(code));
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "no table " << code.toStdString();
        return keys;
    }
    const auto doc = json::parse(file.readAll());
    if (!doc || !doc->is_object()) {
        ADD_FAILURE() << code.toStdString() << " is not a JSON object";
        return keys;
    }
    for (const auto& [key, value] : doc->items())
        keys.insert(QString::fromStdString(key));
    return keys;
}

const std::map<QString, std::set<QString>>& tables()
{
    static const std::map<QString, std::set<QString>> all = [] {
        std::map<QString, std::set<QString>> m;
        for (const QString& code : kLanguages)
            m[code] = tableKeys(code);
        return m;
    }();
    return all;
}

// The text with comments blanked out; string and character literals are kept
// whole, so "https://…" is not taken for a comment.
QString withoutComments(const QString& text)
{
    QString out;
    out.reserve(text.size());
    enum { code, line, block, string, character } state = code;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const QChar next = i + 1 < text.size() ? text[i + 1] : QChar();
        switch (state) {
        case code:
            if (c == u'/' && next == u'/') {
                state = line;
                ++i;
                continue;
            }
            if (c == u'/' && next == u'*') {
                state = block;
                ++i;
                continue;
            }
            if (c == u'"')
                state = string;
            else if (c == u'\'')
                state = character;
            out += c;
            break;
        case line:
            if (c == u'\n') {
                state = code;
                out += c;
            }
            break;
        case block:
            if (c == u'*' && next == u'/') {
                state = code;
                ++i;
                out += u' ';
            }
            break;
        case string:
        case character:
            out += c;
            if (c == u'\\' && i + 1 < text.size()) {
                out += next;
                ++i;
            } else if ((state == string && c == u'"') || (state == character && c == u'\'')) {
                state = code;
            }
            break;
        }
    }
    return out;
}

struct UsedKeys {
    std::map<QString, QString> keys;      // key -> first file that looks it up
    std::map<QString, QString> prefixes;  // prefix of a composed key -> first file
    int files = 0;
};

// A lookup with a literal first argument, in any of the literal spellings:
// "k", u"k", QStringLiteral("k"), QLatin1String("k"), u"k"_s. What follows the
// literal tells a whole key (",", ")") from the prefix of a composed one
// ("+", "%", ".arg(").
const QRegularExpression& lookupPattern()
{
    static const QRegularExpression re(QStringLiteral(
        R"(\b(?:translate|translateParams|translateNotification|translateTxReason)\s*\(\s*)"
        R"((?:(?:QStringLiteral|QLatin1String|QLatin1StringView|QString::fromUtf8|QString)\s*\(\s*)?)"
        R"(u?"((?:[^"\\]|\\.)*)"(?:_s|_L1)?\s*\)?\s*(\+|%|\.arg\b|,|\))?)"));
    return re;
}

UsedKeys collectUsedKeys(const QString& root)
{
    UsedKeys used;
    QDirIterator it(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The lookup itself names no keys of its own.
        if (path.contains(QStringLiteral("/core/app_localizations")))
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        ++used.files;
        const QString text = withoutComments(QString::fromUtf8(file.readAll()));
        const QString relative = QDir(root).relativeFilePath(path);
        for (auto m = lookupPattern().globalMatch(text); m.hasNext();) {
            const auto match = m.next();
            const QString literal = match.captured(1);
            const QString after = match.captured(2);
            if (after == QLatin1String("+") || after == QLatin1String("%") || after.startsWith(QLatin1String(".arg")))
                used.prefixes.emplace(literal, relative);
            else
                used.keys.emplace(literal, relative);
        }
    }
    return used;
}

const UsedKeys& usedKeys()
{
    static const UsedKeys used = collectUsedKeys(sourceDir());
    return used;
}

TEST(L10nUsedKeys, TheScanReadsTheSourceTreeAndFindsKnownLookups)
{
    ASSERT_TRUE(QDir(sourceDir()).exists(QStringLiteral("core/app_localizations.h"))) << sourceDir().toStdString();
    const UsedKeys& used = usedKeys();
    EXPECT_GT(used.files, 50);
    // Lookups written in the usual forms are found, and a composed key's
    // literal part is told apart from a whole key.
    for (const char* key : {"helpGuideIntro", "helpProTeaser", "proHelpTitle", "back"})
        EXPECT_TRUE(used.keys.count(QString::fromLatin1(key))) << key;
    EXPECT_FALSE(used.keys.count(QStringLiteral("helpT_")));
}

TEST(L10nUsedKeys, ThePatternTellsWholeKeysFromPrefixes)
{
    struct Case {
        QString code;
        QString literal;
        bool prefix;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("AppLocalizations::translate(QStringLiteral(\"copy\"))"), QStringLiteral("copy"), false},
        {QStringLiteral("l10n.translateParams(\n    QStringLiteral(\"multiQrFoundDesc\"), {{\"count\", n}})"),
         QStringLiteral("multiQrFoundDesc"), false},
        {QStringLiteral("translate(u\"ok\"_s)"), QStringLiteral("ok"), false},
        {QStringLiteral("translate(\"close\")"), QStringLiteral("close"), false},
        {QStringLiteral("translate(QStringLiteral(\"adPlc_\") + name)"), QStringLiteral("adPlc_"), true},
        {QStringLiteral("translate(\"walletCoin_\" % coin)"), QStringLiteral("walletCoin_"), true},
        {QStringLiteral("translate(QStringLiteral(\"qrType%1Desc\").arg(kind))"), QStringLiteral("qrType%1Desc"), true},
    };
    for (const Case& c : cases) {
        const auto match = lookupPattern().match(c.code);
        ASSERT_TRUE(match.hasMatch()) << c.code.toStdString();
        EXPECT_EQ(match.captured(1), c.literal) << c.code.toStdString();
        const QString after = match.captured(2);
        const bool prefix = after == QLatin1String("+") || after == QLatin1String("%") || after.startsWith(QLatin1String(".arg"));
        EXPECT_EQ(prefix, c.prefix) << c.code.toStdString();
    }
    // Painter and geometry calls of the same name take no text.
    EXPECT_FALSE(lookupPattern().match(QStringLiteral("p.translate(rect.center());")).hasMatch());
    EXPECT_EQ(withoutComments(QStringLiteral("a(\"x//y\"); // translate(\"gone\")\n/* translate(\"gone\") */b")),
              QStringLiteral("a(\"x//y\"); \n b"));
}

TEST(L10nUsedKeys, EveryLiteralKeyLookedUpIsInEveryTable)
{
    for (const QString& code : kLanguages) {
        const auto& keys = tables().at(code);
        for (const auto& [key, file] : usedKeys().keys)
            EXPECT_TRUE(keys.count(key)) << code.toStdString() << " lacks \"" << key.toStdString() << "\" looked up in "
                                         << file.toStdString();
    }
}

TEST(L10nUsedKeys, EveryNamedAccessorKeyIsInEveryTable)
{
    ASSERT_FALSE(AppLocalizations::namedKeys().isEmpty());
    for (const QString& code : kLanguages) {
        const auto& keys = tables().at(code);
        for (const QString& key : AppLocalizations::namedKeys())
            EXPECT_TRUE(keys.count(key)) << code.toStdString() << " lacks the named key " << key.toStdString();
    }
}

// A composed key's literal part: "qrType%1Desc" must match some key as a
// pattern, "adPlc_" must begin some key.
bool familyHasMembers(const std::set<QString>& keys, const QString& literal)
{
    if (literal.contains(QLatin1Char('%'))) {
        QStringList pieces;
        for (const QString& piece : literal.split(QRegularExpression(QStringLiteral("%\\d"))))
            pieces << QRegularExpression::escape(piece);
        const QString pattern = pieces.join(QStringLiteral(".+"));
        const QRegularExpression re(QRegularExpression::anchoredPattern(pattern));
        for (const QString& key : keys)
            if (re.match(key).hasMatch())
                return true;
        return false;
    }
    for (const QString& key : keys)
        if (key.startsWith(literal))
            return true;
    return false;
}

TEST(L10nUsedKeys, EveryComposedFamilyHasKeysInEveryTable)
{
    for (const QString& code : kLanguages) {
        const auto& keys = tables().at(code);
        for (const auto& [literal, file] : usedKeys().prefixes)
            EXPECT_TRUE(familyHasMembers(keys, literal))
                << code.toStdString() << " has no key of the family \"" << literal.toStdString() << "\" composed in "
                << file.toStdString();
    }
}

TEST(L10nUsedKeys, EveryHelpTopicOfTheGuidesHasItsKeys)
{
    // The guides compose their keys from their own topic lists.
    for (const QString& code : kLanguages) {
        const auto& keys = tables().at(code);
        for (const HelpTopic& topic : HelpGuideScreen::topics())
            for (const QString& key : {topic.titleKey(), topic.bodyKey(), topic.pathKey()})
                EXPECT_TRUE(keys.count(key)) << code.toStdString() << " lacks " << key.toStdString();
        for (const HelpTopic& topic : ProHelpGuideScreen::topics())
            for (const QString& key : {topic.titleKey(), topic.bodyKey()})
                EXPECT_TRUE(keys.count(key)) << code.toStdString() << " lacks " << key.toStdString();
    }
}

} // namespace
