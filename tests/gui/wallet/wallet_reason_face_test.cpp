// A transaction's note names its code in the code face the program uses for
// codes everywhere else.
#include <QLabel>
#include <gtest/gtest.h>

#include "core/app_localizations.h"
#include "gui/wallet/wallet_fixture.h"
#include "ui/code_text.h"
#include "widgets/common/clamped_label.h"

namespace lumora_test_gui_wallet_wallet_reason_face_test {

namespace {

class WalletReasonFace : public WalletFixture {
protected:
    void SetUp() override
    {
        WalletFixture::SetUp();
        // Selects the English table for the reason text. TearDown resets it before the base
        // teardown.
        AppLocalizations::selectTable(QStringLiteral("en"));
    }
    void TearDown() override
    {
        AppLocalizations::resetForTesting();
        WalletFixture::TearDown();
    }
};

TEST_F(WalletReasonFace, ATransactionsNoteShowsItsCodeInTheCodeFace)
{
    ordered_json created = txRow("consume", -1, 0, "Connor", "2026-03-03T11:00:00");
    // The reason key and its code parameter make the page build a note that contains the code.
    created["reason"] = "tx_reason_create";
    created["reason_params"] = {{"code", "KX7PQ2MZ-00042"}};
    transactions = ordered_json::array({created});
    signInOwner();
    WalletScreen* screen = openLoaded();
    ASSERT_TRUE(screen);
    screen->setCurrentTab(WalletScreen::transactionsTab);
    ClampedLabel* note = nullptr;
    // Returns null until some txDetail label's full text contains the code, so the wait keeps
    // polling until the list has loaded.
    const auto loadedNote = [&] {
        for (ClampedLabel* label : screen->findChildren<ClampedLabel*>(QStringLiteral("txDetail")))
            if (label->fullText().contains(QStringLiteral("KX7PQ2MZ-00042")))
                return label;
        return static_cast<ClampedLabel*>(nullptr);
    };
    LUMORA_WAIT_UNTIL((note = loadedNote()) != nullptr);
    // There must be exactly one code span, and its start and length must cover the code within
    // fullText.
    ASSERT_EQ(note->codeSpans().size(), 1) << note->fullText().toStdString();
    const CodeText::Span span = note->codeSpans().first();
    EXPECT_EQ(note->fullText().mid(span.start, span.length), QStringLiteral("KX7PQ2MZ-00042"));
    // The displayed text must name the code face's font family, which shows the span is styled
    // rather than only located.
    EXPECT_TRUE(note->text().contains(CodeText::family())) << note->text().toStdString();
}

} // namespace

} // namespace lumora_test_gui_wallet_wallet_reason_face_test
