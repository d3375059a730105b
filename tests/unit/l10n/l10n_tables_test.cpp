// Completeness and consistency of the four language tables compiled into the
// program (":/i18n/<code>.json"): one key set in one order, no empty text, the
// same placeholders in every language, and the texts that must not vary.
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/json.h"
#include "support/qt_printers.h"

namespace lumora_test_unit_l10n_l10n_tables_test {

namespace {

// The four compiled tables, in the order every loop visits them. en is the reference whose keys
// and order the others are held to.
const std::vector<std::string> kLanguages = {"en", "fr", "tr", "ar"};

// One flattened table: order keeps the keys in the sequence the parsed object yields them, for the
// order check, while texts gives lookup by key.
struct Table {
    // Only string values are pushed, so an entry that is not a text is absent from both members.
    std::vector<std::string> order;
    // std::map sorts by key, so any check on order must use the order vector, not this map.
    std::map<std::string, QString> texts;
};

// Loads and flattens one table; records a test failure when it is unreadable.
Table loadTable(const std::string& code)
{
    Table table;
    // Tables are read from the Qt resource system (the ":/" prefix), so they exist only when the
    // resources are compiled into the test binary.
    QFile file(QStringLiteral(":/i18n/%1.json").arg(QString::fromStdString(code)));
    // On any read or parse failure the test is marked failed but an empty table is returned. The
    // later checks then report each missing key instead of the run aborting.
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "resource " << file.fileName().toStdString() << " is missing";
        return table;
    }
    // A parse error gives an empty result, caught by !doc. A valid document whose root is not an
    // object is refused the same way.
    const auto doc = json::parse(file.readAll());
    if (!doc || !doc->is_object()) {
        ADD_FAILURE() << code << ".json is not a JSON object";
        return table;
    }
    for (const auto& [key, value] : doc->items()) {
        // A value that is not a string fails the test but is skipped, so the rest of the table
        // still loads and is checked.
        if (!value.is_string()) {
            ADD_FAILURE() << code << ": " << key << " is not a text";
            continue;
        }
        table.order.push_back(key);
        table.texts[key] = json::toQString(value.get<std::string>());
    }
    return table;
}

// Loads each table once, on first call, through a function-local static. Every test shares the
// same four tables, and a load failure is reported in whichever test calls this first.
const std::map<std::string, Table>& tables()
{
    static const std::map<std::string, Table> all = [] {
        std::map<std::string, Table> m;
        for (const auto& code : kLanguages)
            m[code] = loadTable(code);
        return m;
    }();
    return all;
}

// An absent key gives a null QString, which isEmpty reports just like an empty text. Callers
// therefore cannot tell the two apart; the first test rules out empty texts. at() throws for a
// language not in kLanguages.
QString text(const std::string& lang, const std::string& key)
{
    const auto& t = tables().at(lang).texts;
    const auto it = t.find(key);
    return it == t.end() ? QString() : it->second;
}

// A placeholder: "{name}", or counts written through their plural texts,
// "{name:key}" or "{name:key+name:key}".
const QRegularExpression& placeholderPattern()
{
    // Capture 1 is the inside of the braces: a name, an optional ":key", then any number of
    // "+name:key" parts. "{qr:qrCodePlural+scans:scanPlural}" captures
    // "qr:qrCodePlural+scans:scanPlural", and a bare "{n}" captures "n". A "+" part without its
    // ":key" does not match, so "{a+b}" is no placeholder.
    static const QRegularExpression re(
        QStringLiteral("\\{([A-Za-z_]+(?::[A-Za-z_]+)?(?:\\+[A-Za-z_]+:[A-Za-z_]+)*)\\}"));
    return re;
}

// The parameter names a text's placeholders take.
std::set<std::string> placeholdersOf(const QString& s)
{
    std::set<std::string> names;
    // Splits each capture on "+" and keeps the part of each piece before ":". The example above
    // gives {qr, scans}.
    for (auto it = placeholderPattern().globalMatch(s); it.hasNext();)
        for (const QString& part : it.next().captured(1).split(QLatin1Char('+')))
            names.insert(part.section(QLatin1Char(':'), 0, 0).toStdString());
    return names;
}

// The plural texts a text's counted placeholders name.
std::set<std::string> countKeysOf(const QString& s)
{
    std::set<std::string> keys;
    // Same walk as placeholdersOf, but it keeps what follows ":" and only for pieces that have
    // one. {qr:qrCodePlural+scans:scanPlural} gives {qrCodePlural, scanPlural}, while a bare {n}
    // gives nothing.
    for (auto it = placeholderPattern().globalMatch(s); it.hasNext();)
        for (const QString& part : it.next().captured(1).split(QLatin1Char('+')))
            if (part.contains(QLatin1Char(':')))
                keys.insert(part.section(QLatin1Char(':'), 1).toStdString());
    return keys;
}

TEST(L10nTables, EveryTableHoldsTheSameKeysInTheSameOrderWithNonEmptyTexts)
{
    const Table& en = tables().at("en");
    // Stops here if en failed to load, since an empty reference would leave the key loops with
    // nothing to check.
    ASSERT_FALSE(en.order.empty());
    const std::set<std::string> enKeys(en.order.begin(), en.order.end());
    // The set drops repeats, so the two sizes differ only if order holds a key twice.
    EXPECT_EQ(enKeys.size(), en.order.size()) << "duplicate keys in en.json";

    // en is compared with itself too, so its own texts go through the blank and backslash checks
    // below.
    for (const auto& lang : kLanguages) {
        const Table& t = tables().at(lang);
        for (const auto& key : en.order)
            EXPECT_TRUE(t.texts.count(key)) << lang << " lacks " << key;
        for (const auto& key : t.order)
            EXPECT_TRUE(enKeys.count(key)) << lang << " has " << key << " which en lacks";
        // Two tables can hold the same key set listed in a different order; only this comparison
        // catches that.
        EXPECT_EQ(t.order, en.order) << lang << " lists its keys in another order";
        for (const auto& [key, value] : t.texts) {
            EXPECT_FALSE(value.trimmed().isEmpty()) << lang << ": " << key << " is empty";
            // Comparing a text with its trimmed form catches leading or trailing blanks, including
            // a trailing newline.
            EXPECT_EQ(value, value.trimmed()) << lang << ": " << key << " has blanks around it";
            // Line breaks are real line breaks, never a written-out escape.
            EXPECT_FALSE(value.contains(QLatin1Char('\\'))) << lang << ": " << key << " holds a backslash";
        }
    }
}

// Keys the program composes at run time from a prefix and an id: no source scan
// can find them, so the families are listed here in full.
TEST(L10nTables, RunTimeComposedFamiliesAreComplete)
{
    std::vector<std::string> keys;
    // Each guide topic gets a title, a body and a path key (helpT_, helpB_, helpP_). The pro
    // topics below get only a title and a body.
    const std::vector<std::string> guideTopics = {"tiles",      "create",  "design",     "templates", "reader",
                                                  "screenScan", "records", "shareImage", "share",     "settings"};
    const std::vector<std::string> proTopics = {"smartAccount", "proCodes",  "proPrivacy", "tracking", "proLimits",
                                                "analytics",    "proWallet", "team",       "proSeat"};
    for (const auto& id : guideTopics)
        for (const char* prefix : {"helpT_", "helpB_", "helpP_"})
            keys.push_back(prefix + id);
    for (const auto& id : proTopics)
        for (const char* prefix : {"helpT_", "helpB_"})
            keys.push_back(prefix + id);
    // Each family is built as prefix plus id: "walletCoin_" + "tether" gives walletCoin_tether,
    // whose English text the quoted-text test also fixes.
    for (const char* coin : {"bitcoin", "ethereum", "litecoin", "dogecoin", "bitcoincash", "tether", "dash", "monero",
                             "zcash", "ripple", "solana", "tron", "ton", "cardano", "stellar", "custom", "other"})
        keys.push_back(std::string("walletCoin_") + coin);
    for (const char* placement : {"createQr", "openRecords", "revealScanCount", "revealScanCountPro", "openOrgCodes",
                                  "openWallet", "exitWallet", "openMembers", "editMember", "editName", "editEmail",
                                  "editCodeGift", "bottomBanner", "unlockTemplate", "removeTemplateLogo"})
        keys.push_back(std::string("adPlc_") + placement);
    for (const char* role : {"read", "create", "both", "admin"})
        keys.push_back(std::string("smartInviteRole_") + role);
    // Gives keys such as qrTypeWhatsappDesc, with the kind spelled as it appears inside the key.
    for (const char* kind :
         {"AppLink",    "Whatsapp",  "Telegram", "Instagram", "Facebook", "Snapchat", "Tiktok",  "X",      "Youtube",
          "Linkedin",   "Pinterest", "Spotify",  "Reddit",    "Discord",  "Twitch",   "Threads", "Paypal", "Github",
          "Soundcloud", "Vimeo",     "Behance",  "Dribbble",  "Medium",   "Tumblr",   "Line",    "Signal"})
        keys.push_back(std::string("qrType") + kind + "Desc");

    // An absent key reads as an empty text through text(), so this one check covers both missing
    // and empty entries in every language.
    for (const auto& lang : kLanguages)
        for (const auto& key : keys)
            EXPECT_FALSE(text(lang, key).isEmpty()) << lang << " lacks " << key;

    // The organisation guide shows no path trail, so its topics have no path keys.
    for (const auto& id : proTopics)
        EXPECT_TRUE(text("en", "helpP_" + id).isEmpty()) << "unexpected helpP_" << id;

    // Every path splits into at least two non-blank steps.
    for (const auto& lang : kLanguages)
        for (const auto& id : guideTopics) {
            // Splitting an absent helpP_ text on "|" gives a single empty item, so a missing path
            // fails both the size check and the blank-step check.
            const QStringList steps = text(lang, "helpP_" + id).split(QLatin1Char('|'));
            EXPECT_GE(steps.size(), 2) << lang << " helpP_" << id;
            for (const QString& step : steps)
                EXPECT_FALSE(step.trimmed().isEmpty()) << lang << " helpP_" << id << " has a blank step";
        }
}

// Only names are compared, not the plural keys after ":". {n} and {n:qrCodePlural} both give n, so
// whether a value is counted is left to the later tests.
TEST(L10nTables, PlaceholdersAreTheSameInEveryLanguageAndOnlyWhereTheCodeFillsThem)
{
    // The code fills exactly these names; any other key must hold no placeholder.
    const std::map<std::string, std::set<std::string>> expected = {
        {"accountSlotBusyBody", {"device"}},
        {"compressedSize", {"size"}},
        {"contactOwnerMessage", {"name"}},
        {"countJoin", {"first", "second"}},
        {"qrCodePlural", {"n"}},
        {"readPlural", {"n"}},
        {"scanPlural", {"n"}},
        {"qrCreditLeftPlural", {"n"}},
        {"scanCreditLeftPlural", {"n"}},
        {"templateSentPlural", {"n"}},
        {"templateReceivedPlural", {"n"}},
        {"timesPlural", {"n"}},
        {"selected", {"n"}},
        {"refusedPlural", {"n"}},
        {"expiredScansRefunded", {"n"}},
        {"insufficientScanBalance", {"needed", "available"}},
        {"locationError", {"error"}},
        {"locationSearchError", {"error"}},
        {"maxScansBelowCurrent", {"scanned"}},
        {"multiQrFoundDesc", {"count"}},
        {"notif_account_deletion_body", {"days"}},
        {"notif_balance_added_body", {"qr", "scans"}},
        {"notif_balance_deducted_body", {"qr", "scans"}},
        {"notif_balance_gift_body", {"qr", "scans"}},
        {"notif_balance_low_qr_body", {"remaining"}},
        {"notif_balance_low_scan_body", {"remaining"}},
        {"notif_balance_request_body", {"qr", "scans"}},
        {"notif_balance_request_sent_body", {"qr", "scans", "at"}},
        {"notif_contact_missing_body", {"member_name"}},
        {"notif_dev_balance_added_body", {"account_name", "account_code", "qr", "scans", "at"}},
        {"notif_dev_balance_added_title", {"account_name"}},
        {"notif_dev_balance_deducted_body", {"account_name", "account_code", "qr", "scans", "at"}},
        {"notif_dev_balance_deducted_title", {"account_name"}},
        {"notif_device_joined_body", {"name"}},
        {"notif_login_failed_body", {"count", "times", "device"}},
        {"notif_org_deletion_warning_body", {"days"}},
        {"notif_purchase_request_body", {"account_name", "qr", "scans"}},
        {"notif_qr_deleted_body", {"label", "scans_refunded"}},
        {"notif_qr_expiry_warning_body", {"label", "days"}},
        {"notif_qr_limit_reached_body", {"code"}},
        {"notif_qr_limit_warning_body", {"code", "used", "max", "percent"}},
        {"notif_qr_scanned_body", {"label", "code", "count"}},
        {"notif_scan_refund_body", {"scans"}},
        {"orgScanRefusedCount", {"n"}},
        {"originalSize", {"size"}},
        {"pairDone", {"n"}},
        {"qrReaderImagePixelLimit", {"mp"}},
        {"qrReaderImageTooBig", {"mb"}},
        {"syncReceived", {"n"}},
        {"tx_reason_create", {"code"}},
        {"tx_reason_create_failed", {"code"}},
        {"tx_reason_delete", {"code", "scans"}},
        {"tx_reason_edit", {"code"}},
        {"tx_reason_edit_free", {"code"}},
        {"tx_reason_expire", {"code", "scans"}},
        {"tx_reason_purchase", {"qr", "scans"}},
    };
    for (const auto& lang : kLanguages) {
        for (const auto& [key, value] : tables().at(lang).texts) {
            const auto it = expected.find(key);
            // A key with no entry in expected must hold no placeholder at all, so a new
            // placeholder in any table needs a row added above.
            const std::set<std::string> want = it == expected.end() ? std::set<std::string>{} : it->second;
            EXPECT_EQ(placeholdersOf(value), want) << lang << ": " << key;
            // A brace that does not belong to a placeholder is a typing slip.
            QString rest = value;
            // Removing every placeholder match first means any brace left over lies outside a
            // placeholder, such as "{a+b}" or a lone "}".
            rest.remove(placeholderPattern());
            EXPECT_FALSE(rest.contains(QLatin1Char('{')) || rest.contains(QLatin1Char('}')))
                << lang << ": stray brace in " << key;
        }
    }
}

// A count is written through a plural text with one form per plural class of
// the language (one and other; Arabic zero, one, two, few, many and other).
TEST(L10nTables, CountsNamePluralTextsWithOneFormPerPluralClass)
{
    // Forms per plural class in each language: two for en, fr and tr, and six for ar.
    const std::map<std::string, int> forms = {{"en", 2}, {"fr", 2}, {"tr", 2}, {"ar", 6}};
    std::set<std::string> countKeys;
    // Collects every plural key named by a counted placeholder in any language, so a plural text
    // named by only one language is still checked in all four.
    for (const auto& lang : kLanguages)
        for (const auto& [key, value] : tables().at(lang).texts) {
            const std::set<std::string> named = countKeysOf(value);
            countKeys.insert(named.begin(), named.end());
        }
    // Guards the scan above: if the pattern stopped matching counted placeholders, the set would
    // be empty and the loop below would check nothing.
    EXPECT_TRUE(countKeys.count("qrCodePlural") && countKeys.count("scanPlural"));
    // Captions written beside a count shown on its own (the creator's wallet strip).
    countKeys.insert({"walletQrRemaining", "walletScansRemaining", "selected"});
    for (const auto& lang : kLanguages) {
        // countJoin, which takes {first} and {second}, must exist in every table; only its
        // presence is checked here.
        EXPECT_FALSE(text(lang, "countJoin").isEmpty()) << lang;
        for (const auto& key : countKeys) {
            // An ar plural text must split on "|" into exactly six non-blank forms. An absent key
            // splits into one empty form and fails both checks.
            const QStringList split = text(lang, key).split(QLatin1Char('|'));
            EXPECT_EQ(split.size(), forms.at(lang)) << lang << ": " << key;
            for (const QString& form : split)
                EXPECT_FALSE(form.trimmed().isEmpty()) << lang << ": " << key;
        }
    }
}

// Credits, scans and templates are counted things: a text never writes their
// count bare ("{remaining} crédits"), always through a plural text.
TEST(L10nTables, CountsOfCreditsScansAndTemplatesAlwaysTakeAPluralText)
{
    // Maps each text to the names whose values are counts of credits, scans or templates. Each of
    // those names must appear in counted form and never bare.
    const std::map<std::string, std::set<std::string>> counted = {{"notif_balance_low_qr_body", {"remaining"}},
                                                                  {"notif_balance_low_scan_body", {"remaining"}},
                                                                  {"syncReceived", {"n"}},
                                                                  {"pairDone", {"n"}},
                                                                  {"notif_scan_refund_body", {"scans"}},
                                                                  {"notif_qr_deleted_body", {"scans_refunded"}},
                                                                  {"tx_reason_purchase", {"qr", "scans"}},
                                                                  {"notif_balance_added_body", {"qr", "scans"}}};
    for (const auto& lang : kLanguages)
        for (const auto& [key, names] : counted) {
            std::set<std::string> countedNames;
            std::set<std::string> bareNames;
            for (auto it = placeholderPattern().globalMatch(text(lang, key)); it.hasNext();)
                for (const QString& part : it.next().captured(1).split(QLatin1Char('+')))
                    (part.contains(QLatin1Char(':')) ? countedNames : bareNames)
                        .insert(part.section(QLatin1Char(':'), 0, 0).toStdString());
            for (const auto& name : names) {
                EXPECT_TRUE(countedNames.count(name)) << lang << ": " << key << " does not count " << name;
                EXPECT_FALSE(bareNames.count(name)) << lang << ": " << key << " writes " << name << " bare";
            }
        }
}

TEST(L10nTables, TextsThatAreTheSameInEveryLanguage)
{
    // These texts are compared as they stand in all four languages, so translating one of them
    // fails here.
    const std::map<std::string, QString> fixed = {
        {"wifiNetworkNameHint", QStringLiteral("MyWiFiNetwork")},
        {"wifiSecurityWPA", QStringLiteral("WPA/WPA2")},
        {"wifiSecurityWEP", QStringLiteral("WEP")},
        {"passwordSet", QStringLiteral("••••••••")},
        {"smartInviteTitle", QStringLiteral("Lumora Pro")},
    };
    for (const auto& lang : kLanguages)
        for (const auto& [key, value] : fixed)
            EXPECT_EQ(text(lang, key), value) << lang << ": " << key;

    const QString email = text("en", "emailAddressHint");
    const QString web = text("en", "urlAddressHint");
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[a-z]+$")).match(email).hasMatch())
        << email.toStdString();
    EXPECT_TRUE(web.startsWith(QStringLiteral("https://"))) << web.toStdString();
    for (const auto& lang : kLanguages) {
        EXPECT_EQ(text(lang, "emailAddressHint"), email) << lang;
        EXPECT_EQ(text(lang, "contactEmailHint"), email) << lang;
        EXPECT_EQ(text(lang, "urlAddressHint"), web) << lang;
        EXPECT_EQ(text(lang, "contactWebsiteHint"), web) << lang;
    }
}

TEST(L10nTables, QuotedTextsStandAsWritten)
{
    struct Case {
        const char* lang;
        const char* key;
        QString expected;
    };
    // Exact texts, placeholders included as written. The fr tx_reason_delete row fixes both the
    // bare {code} and the counted {scans:scanPlural}.
    const std::vector<Case> cases = {
        {"en", "settings", QStringLiteral("Settings")},
        {"ar", "settings", QStringLiteral("الإعدادات")},
        {"en", "multiQrFoundDesc",
         QStringLiteral("Found {count} QR codes in this image — pick the one you want to read.")},
        {"en", "qrReaderFieldOrganization", QStringLiteral("Account")},
        {"en", "contactOrganization", QStringLiteral("Account / Company")},
        {"en", "contactOrganizationHint", QStringLiteral("Tech Company Inc.")},
        {"fr", "tx_reason_delete", QStringLiteral("Code {code} supprimé — remboursé : {scans:scanPlural}")},
        {"tr", "proHelpTitle", QStringLiteral("Pro rehberi")},
        {"ar", "helpGroupPro", QStringLiteral("Lumora برو")},
        {"en", "notif_dev_balance_added_body",
         QStringLiteral(
             "Account: {account_name} ({account_code})\nAdded: {qr:qrCodePlural+scans:scanPlural}\nAt: {at}")},
        {"en", "notif_device_joined_body",
         QStringLiteral("\"{name}\" joined using the account code. If that was not you, change the password and review "
                        "your members.")},
        {"en", "helpP_shareImage", QStringLiteral("Any app|Share|Lumora")},
        {"fr", "syncUnreachable",
         QStringLiteral("Appareil injoignable — vérifiez que les deux sont sur le même réseau.")},
        {"fr", "pairStaleCode", QStringLiteral("Le code a changé — scannez celui affiché maintenant")},
        {"tr", "syncWrongDevice",
         QStringLiteral("İki cihazın kimliği farklı — eşitleme aynı kodu paylaşan cihazlar içindir.")},
        {"tr", "pairFoundTitle", QStringLiteral("Bilgisayar eşleştirme kodu")},
        {"en", "eventTimeError", QStringLiteral("Cannot select a time in the past")},
        {"en", "walletCoin_tether", QStringLiteral("Tether (USDT — Ethereum network)")},
        {"en", "webSiteOffShort", QStringLiteral("Closed — \"Soon\"")},
        {"en", "desktopRecaptureHint",
         QStringLiteral(
             "Drag to select the code, or press ↻ to hide the window for five seconds and open what you want to read")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text(c.lang, c.key), c.expected) << c.lang << ": " << c.key;

    // The first help topic is written with blank lines and asterisk bullets,
    // which the guide shows exactly as they stand.
    for (const auto& lang : kLanguages) {
        // "\n\n" separates paragraphs and "\n* " starts a bullet on its own line; both must exist
        // in each language's first topic.
        const QString body = text(lang, "helpB_tiles");
        EXPECT_TRUE(body.contains(QStringLiteral("\n\n"))) << lang;
        EXPECT_TRUE(body.contains(QStringLiteral("\n* "))) << lang;
    }
}

// A balance request code is scanned from the console's scanner (the contact
// right) and its balance added with the balance right: the notice to an
// operator who lacks the latter names both, as the members page names them.
TEST(L10nTables, TheBalanceRequestNoticeNamesBothRightsTheScanNeeds)
{
    for (const auto& lang : kLanguages) {
        // Each right's name is taken from the same language's table, so renaming a right in one
        // table without updating this notice fails for that language.
        const QString notice = text(lang, "qrRequestNeedsBalanceRight");
        EXPECT_TRUE(notice.contains(text(lang, "devPermContact"))) << lang << ": " << notice.toStdString();
        EXPECT_TRUE(notice.contains(text(lang, "devPermBalance"))) << lang << ": " << notice.toStdString();
    }
}

} // namespace

// In the Arabic texts a link, an address or a handle ("https://", "t.me/username")
// is isolated as left-to-right text (U+2066 … U+2069): otherwise its slashes and
// colons join the right-to-left sentence and "https://" reads "//:https".
TEST(L10nTables, LeftToRightFragmentsInArabicTextsAreIsolated)
{
    // Loaded directly instead of through tables(), so this test holds its own copy of the Arabic
    // table.
    const Table ar = loadTable("ar");
    // Only texts containing a character of the Arabic block U+0600-U+06FF are scanned; all-Latin
    // texts need no isolation.
    const QRegularExpression arabic(QStringLiteral("[\\x{0600}-\\x{06FF}]"));
    // A fragment starts with a letter, a digit or '@' and runs over characters used in links and
    // handles: letters, digits, '.', '_', '-', '/', ':', '@' and '~'.
    const QRegularExpression fragment(QStringLiteral("[A-Za-z0-9@][A-Za-z0-9._\\-/:@~]*"));
    const QRegularExpression linkLike(QStringLiteral("[/@]|:/|\\.[A-Za-z]"));
    int fragments = 0;
    for (const auto& [key, text] : ar.texts) {
        if (!text.contains(arabic))
            continue;
        auto it = fragment.globalMatch(text);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            // Skips matches that begin right after a letter or digit, so only runs standing at the
            // start of a word are judged.
            if (m.capturedStart() > 0 && text.at(m.capturedStart() - 1).isLetterOrNumber())
                continue; // inside a word
            QString core = m.captured();
            while (core.endsWith(QLatin1Char('.')) || core.endsWith(QLatin1Char(':')))
                core.chop(1);
            // Needs a Latin letter and a link-like mark: "10:00" has no letter and "abc" has no
            // mark, so neither is counted.
            if (!core.contains(QRegularExpression(QStringLiteral("[A-Za-z]"))) || !core.contains(linkLike))
                continue;
            ++fragments;
            const qsizetype start = m.capturedStart();
            // The fragment passes only with U+2066 directly before its first character and U+2069
            // directly after its core.
            const bool opened = start > 0 && text.at(start - 1) == QChar(0x2066);
            const bool closed = start + core.size() < text.size() && text.at(start + core.size()) == QChar(0x2069);
            EXPECT_TRUE(opened && closed) << key << ": \"" << core.toStdString() << "\" is not isolated";
        }
    }
    // Guards the scan: if the patterns matched nothing, the isolation checks above would never run
    // and the test would pass without checking anything.
    EXPECT_GT(fragments, 0) << "the table holds links inside Arabic texts";
}

} // namespace lumora_test_unit_l10n_l10n_tables_test
