// The console's texts for the codes its backend functions answer: a sentence
// in each of the four languages for every code it can receive, the texts of no
// connection and of an empty message, and any other message as it stands.
#include <gtest/gtest.h>

#include "core/app_localizations.h"
#include "screens/console/console_reply_text.h"
#include "support/qt_printers.h"

namespace lumora_test_unit_console_console_reply_text_test {

namespace {

// Every refusal "developer_wallet", "admin_ads" and "admin_templates" send,
// those of the rights checks and of the server's front.
const char* const kConsoleCodes[] = {
    "insufficient_balance", "invalid_amount",  "account_not_found", "forbidden",       "not_developer",
    "invalid_session",      "request_not_pending", "not_found",     "code_mismatch",   "cannot_delete_developer",
    "weak_password",        "already_redeemed", "expired",          "invalid_image",   "invalid_key",
    "invalid_value",        "invalid_request", "too_large",         "rate_limited",    "pro_closed",
    "server_error",         "invalid_api_key", "unexpected_response", "no_internet",
};

class ConsoleReplyTextTest : public ::testing::Test {
protected:
    ~ConsoleReplyTextTest() override { AppLocalizations::selectTable(QStringLiteral("en")); }
};

TEST_F(ConsoleReplyTextTest, EveryCodeReadsAsASentenceInEachLanguage)
{
    for (const char* lang : {"en", "fr", "tr", "ar"}) {
        AppLocalizations::selectTable(QString::fromLatin1(lang));
        for (const char* code : kConsoleCodes) {
            SCOPED_TRACE(std::string(lang) + " " + code);
            const std::optional<QString> key = ConsoleReplyText::keyFor(QString::fromLatin1(code));
            ASSERT_TRUE(key.has_value());
            const QString text = ConsoleReplyText::of({{"success", false}, {"message", code}});
            // A table without the key would answer the key itself.
            EXPECT_NE(text, *key);
            EXPECT_NE(text, QString::fromLatin1(code));
            EXPECT_FALSE(text.isEmpty());
        }
        EXPECT_EQ(ConsoleReplyText::of({{"success", false}}), loc("networkError"));
        EXPECT_EQ(ConsoleReplyText::of({{"success", false}, {"message", ""}}), loc("networkError"));
        EXPECT_EQ(ConsoleReplyText::of(ordered_json::array()), loc("networkError"));
        EXPECT_EQ(ConsoleReplyText::of({{"success", false}, {"message", "no_internet"}}), loc("noInternetConnection"));
        // A code this version does not know, or a transport error's own text, is shown as it stands.
        EXPECT_EQ(ConsoleReplyText::forMessage(QStringLiteral("a_code_of_tomorrow")), QStringLiteral("a_code_of_tomorrow"));
        EXPECT_EQ(ConsoleReplyText::forMessage(QStringLiteral("Connection refused")), QStringLiteral("Connection refused"));
        EXPECT_FALSE(ConsoleReplyText::keyFor(QStringLiteral("a_code_of_tomorrow")));
    }
    AppLocalizations::selectTable(QStringLiteral("en"));
    EXPECT_EQ(ConsoleReplyText::forMessage(QStringLiteral("insufficient_balance")),
              QStringLiteral("The account does not hold that much balance."));
}

} // namespace

} // namespace lumora_test_unit_console_console_reply_text_test
