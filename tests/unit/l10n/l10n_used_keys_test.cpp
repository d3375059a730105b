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

namespace lumora_test_unit_l10n_l10n_used_keys_test {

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
    enum {
        code,
        line,
        block,
        string,
        character
    } state = code;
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
    std::map<QString, QString> keys; // key -> first file that names it
    std::map<QString, QString> prefixes; // literal part of a composed key -> first file
    int files = 0;
};

// One string literal in any of its spellings: "k", u"k", QStringLiteral("k"),
// QLatin1String("k"), u"k"_s. Captures the text and what follows it, which
// tells a whole key ("," ")" ";" "}" ":") from the literal part of a composed
// one ("+", "%", ".arg(").
const QString kLiteral = QStringLiteral(
    R"re((?:(?:QStringLiteral|QLatin1String|QLatin1StringView|QString::fromUtf8|QString::fromLatin1|QString)\s*\(\s*)?)re"
    R"re(u?"((?:[^"\\]|\\.)*)"(?:_s|_L1)?\s*\)?\s*(\+|%|\.arg\b)?)re");

// A lookup whose first argument is a literal.
const QRegularExpression& lookupPattern()
{
    static const QRegularExpression re(
        QStringLiteral(R"re(\b(?:translate|translateParams|translateNotification|translateTxReason)\s*\(\s*)re")
        + kLiteral);
    return re;
}

// A statement that stores keys: a variable named `key`/`keys` or ending in
// LabelKey, TitleKey, MessageKey … (`= …;` or `{…};`), or the body of a
// function whose name ends in Key that returns at once.
const QRegularExpression& keyStatementPattern()
{
    static const QRegularExpression re(QStringLiteral(
        R"re(\b(?:keys?|\w+(?:Label|Title|Message|Text|Hint|Tooltip|Tip|Body|Desc|Error|Name|Action|Path)Keys?)\s*(?:=(?!=)|\{)([^;]*);)re"
        R"re(|\b\w+Key\s*\([^()]*\)\s*(?:const\s*)?(?:override\s*)?\{\s*return\b([^;]*);)re"));
    return re;
}

const QRegularExpression& literalPattern()
{
    static const QRegularExpression re(kLiteral);
    return re;
}

bool composes(const QString& after)
{
    return after == QLatin1String("+") || after == QLatin1String("%") || after.startsWith(QLatin1String(".arg"));
}

// Within a key-storing statement only texts shaped like keys count: camelCase
// words ("helpGuideTitle", "copy") and the families joined with an underscore
// ("helpT_create", "notif_qr_scanned_title"); snake_case texts such as
// preference names ("app_theme") and other texts ("URL") are left alone.
bool keyShaped(const QString& text)
{
    static const QRegularExpression camel(QStringLiteral("^[a-z][A-Za-z0-9]*$"));
    static const QRegularExpression family(
        QStringLiteral("^(?:helpT|helpB|helpP|walletCoin|adPlc|smartInviteRole|notif|tx_reason)_[A-Za-z0-9_]*$"));
    return camel.match(text).hasMatch() || family.match(text).hasMatch();
}

// The keys and composed-key parts a source text names.
UsedKeys keysNamedIn(const QString& source, const QString& file = QString())
{
    UsedKeys used;
    const QString text = withoutComments(source);
    for (auto m = lookupPattern().globalMatch(text); m.hasNext();) {
        const auto match = m.next();
        (composes(match.captured(2)) ? used.prefixes : used.keys).emplace(match.captured(1), file);
    }
    for (auto m = keyStatementPattern().globalMatch(text); m.hasNext();) {
        const auto statement = m.next();
        const QString body = statement.captured(1) + statement.captured(2);
        for (auto l = literalPattern().globalMatch(body); l.hasNext();) {
            const auto literal = l.next();
            const QString value = literal.captured(1);
            const bool part = composes(literal.captured(2));
            // The literal part of a composed key is shaped like the start of a key.
            static const QRegularExpression start(QStringLiteral("^[a-z][A-Za-z0-9_]*$"));
            if (part ? !start.match(QString(value).remove(QRegularExpression(QStringLiteral("%\\d")))).hasMatch()
                     : !keyShaped(value))
                continue;
            (part ? used.prefixes : used.keys).emplace(value, file);
        }
    }
    return used;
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
        const UsedKeys found = keysNamedIn(QString::fromUtf8(file.readAll()), QDir(root).relativeFilePath(path));
        used.keys.insert(found.keys.begin(), found.keys.end());
        used.prefixes.insert(found.prefixes.begin(), found.prefixes.end());
    }
    return used;
}

const UsedKeys& usedKeys()
{
    static const UsedKeys used = collectUsedKeys(sourceDir());
    return used;
}

std::set<QString> namesOf(const std::map<QString, QString>& m)
{
    std::set<QString> out;
    for (const auto& [name, file] : m)
        out.insert(name);
    return out;
}

TEST(L10nUsedKeys, TheScanReadsTheSourceTreeAndFindsKnownLookups)
{
    ASSERT_TRUE(QDir(sourceDir()).exists(QStringLiteral("core/app_localizations.h"))) << sourceDir().toStdString();
    const UsedKeys& used = usedKeys();
    EXPECT_GT(used.files, 50);
    for (const char* key : {"helpGuideIntro", "helpProTeaser", "proHelpTitle", "back"})
        EXPECT_TRUE(used.keys.count(QString::fromLatin1(key))) << key;
    // The help topics compose their keys from a prefix and the topic id.
    for (const char* prefix : {"helpT_", "helpB_", "helpP_"}) {
        EXPECT_TRUE(used.prefixes.count(QString::fromLatin1(prefix))) << prefix;
        EXPECT_FALSE(used.keys.count(QString::fromLatin1(prefix))) << prefix;
    }
}

TEST(L10nUsedKeys, TheScanFindsKeysInEveryFormTheCodeNamesThem)
{
    struct Case {
        QString code;
        std::set<QString> keys;
        std::set<QString> prefixes;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("label->setText(AppLocalizations::translate(QStringLiteral(\"copy\")));"), {"copy"}, {}},
        {QStringLiteral("l10n.translateParams(\n    QStringLiteral(\"multiQrFoundDesc\"), {{\"count\", n}})"),
         {"multiQrFoundDesc"},
         {}},
        {QStringLiteral("translate(u\"ok\"_s); translate(\"close\")"), {"ok", "close"}, {}},
        {QStringLiteral("translate(QStringLiteral(\"adPlc_\") + name)"), {}, {"adPlc_"}},
        {QStringLiteral("translate(\"walletCoin_\" % coin)"), {}, {"walletCoin_"}},
        {QStringLiteral("translate(QStringLiteral(\"qrType%1Desc\").arg(kind))"), {}, {"qrType%1Desc"}},
        // Keys kept in variables and members named for them.
        {QStringLiteral("const QString key = empty ? QStringLiteral(\"qrReaderCopied\") : other;"),
         {"qrReaderCopied"},
         {}},
        {QStringLiteral("p.actionLabelKey = QStringLiteral(\"qrReaderActionOpen\");"), {"qrReaderActionOpen"}, {}},
        {QStringLiteral("static const QHash<QString, QString> keys = {{QStringLiteral(\"URL\"), "
                        "QStringLiteral(\"qrReaderFieldUrl\")}, {\"Email\", \"qrReaderFieldEmail\"}};"),
         {"qrReaderFieldUrl", "qrReaderFieldEmail"},
         {}},
        {QStringLiteral("QString titleKey() const { return QStringLiteral(\"helpT_\") + id; }"), {}, {"helpT_"}},
        {QStringLiteral("QString pathKey() const override { return QStringLiteral(\"helpGuideTitle\"); }"),
         {"helpGuideTitle"},
         {}},
        // Not keys: preference names, painter calls, comments, other texts.
        {QStringLiteral("const QString key = QStringLiteral(\"%1|%2\").arg(a).arg(b);"), {}, {}},
        {QStringLiteral("const QString key = LocalScope::key(QStringLiteral(\"pin_reader\"));"), {}, {}},
        {QStringLiteral("p.translate(rect.center()); setObjectName(QStringLiteral(\"helpList\"));"), {}, {}},
        {QStringLiteral("// translate(\"gone\")\n/* translate(\"gone\") */ open(\"https://x//y\");"), {}, {}},
    };
    for (const Case& c : cases) {
        const UsedKeys found = keysNamedIn(c.code);
        EXPECT_EQ(namesOf(found.keys), c.keys) << c.code.toStdString();
        EXPECT_EQ(namesOf(found.prefixes), c.prefixes) << c.code.toStdString();
    }
}

TEST(L10nUsedKeys, CommentsAreDroppedAndLiteralsKept)
{
    EXPECT_EQ(withoutComments(QStringLiteral("a(\"x//y\"); // translate(\"gone\")\n/* translate(\"gone\") */b")),
              QStringLiteral("a(\"x//y\"); \n b"));
    EXPECT_EQ(withoutComments(QStringLiteral("c('\"'); d(\"\\\"//\")")), QStringLiteral("c('\"'); d(\"\\\"//\")"));
}

TEST(L10nUsedKeys, EveryKeyTheCodeNamesIsInEveryTable)
{
    for (const QString& code : kLanguages) {
        const auto& keys = tables().at(code);
        for (const auto& [key, file] : usedKeys().keys)
            EXPECT_TRUE(keys.count(key)) << code.toStdString() << " lacks \"" << key.toStdString() << "\" named in "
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

} // namespace lumora_test_unit_l10n_l10n_used_keys_test
