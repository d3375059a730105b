/*
 * Drives the text QR input screen, opened by its registry id, and checks its edit history: a list
 * of field texts with a position into it, starting as one empty entry. Typing key by key records
 * one entry per change. Undo and redo only move the position, and a new edit after an undo drops
 * the entries past it. The tests also cover the cap on entries, that prefill and repeated text are
 * not recorded, the length limit per mode and clearing. They check too that confirm hands over
 * trimmed text while copy takes the raw text.
 */
#include "screens/create/types/text_input_screen.h"
#include "support/input_screen_test.h"
#include "widgets/common/icon_text_button.h"

namespace lumora_test_gui_inputs_text_screen_test {

namespace {

using TextScreenTest = InputScreenTest;

// Typing "ab" yields entries "", "a" and "ab" at position 2. Two undos reach position 0, where
// undo is disabled and redo enabled, and one redo returns to position 1 showing "a".
TEST_F(TextScreenTest, UndoAndRedoWalkTheHistory)
{
    auto* s = open<TextQRInputScreen>("text");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->titleLabel()->text(), QStringLiteral("Text QR"));
    EXPECT_FALSE(s->undoButton()->isEnabled());
    EXPECT_FALSE(s->redoButton()->isEnabled());
    EXPECT_FALSE(s->copyButton()->isEnabled());

    type(s->field(), QStringLiteral("ab"));
    EXPECT_EQ(s->history(), (QStringList{"", "a", "ab"}));
    EXPECT_EQ(s->position(), 2);
    QTest::mouseClick(s->undoButton(), Qt::LeftButton);
    EXPECT_EQ(s->field()->text(), QStringLiteral("a"));
    QTest::mouseClick(s->undoButton(), Qt::LeftButton);
    EXPECT_EQ(s->field()->text(), QString());
    EXPECT_FALSE(s->undoButton()->isEnabled());
    EXPECT_TRUE(s->redoButton()->isEnabled());
    QTest::mouseClick(s->redoButton(), Qt::LeftButton);
    EXPECT_EQ(s->field()->text(), QStringLiteral("a"));
    EXPECT_EQ(s->history().size(), 3); // undo and redo record nothing

    // Typing after an undo drops the entries after the position.
    type(s->field(), QStringLiteral("x"));
    // At position 1, typing "x" makes "ax", which takes the place of the old "ab" entry rather
    // than growing the list, so position 2 is again the newest and redo turns off.
    EXPECT_EQ(s->history(), (QStringList{"", "a", "ax"}));
    EXPECT_EQ(s->position(), 2);
    EXPECT_FALSE(s->redoButton()->isEnabled());
}

// After the undo the field is empty at position 0. Typing "a" again matches the newest entry "a",
// so nothing is appended and the position stays 0, leaving redo possible.
TEST_F(TextScreenTest, AnEditEqualToTheNewestEntryIsNotRecorded)
{
    auto* s = open<TextQRInputScreen>("text");
    type(s->field(), QStringLiteral("a"));
    s->undo();
    EXPECT_EQ(s->position(), 0);
    type(s->field(), QStringLiteral("a"));
    EXPECT_EQ(s->history(), (QStringList{"", "a"}));
    EXPECT_EQ(s->position(), 0);
    EXPECT_TRUE(s->redoButton()->isEnabled());
    EXPECT_FALSE(s->undoButton()->isEnabled());
}

TEST_F(TextScreenTest, HistoryKeepsFiftyEntries)
{
    auto* s = open<TextQRInputScreen>("text");
    // Each setText counts as one edit, so the history would reach 61 entries (the empty start plus
    // t0 to t59). Keeping the newest 50 drops the empty start and t0 to t9.
    for (int i = 0; i < 60; ++i)
        s->field()->setText(QStringLiteral("t%1").arg(i));
    EXPECT_EQ(s->history().size(), TextQRInputScreen::kMaxHistory);
    EXPECT_EQ(s->history().last(), QStringLiteral("t59"));
    EXPECT_EQ(s->position(), 49);
    int steps = 0;
    while (s->undoButton()->isEnabled()) {
        s->undo();
        ++steps;
    }
    // From position 49, 49 undos reach index 0, which holds t10, the oldest entry kept.
    EXPECT_EQ(steps, 49);
    EXPECT_EQ(s->field()->text(), QStringLiteral("t10"));
}

TEST_F(TextScreenTest, PrefillIsNotAHistoryEntry)
{
    // The prefilled "seed" is shown, but the history still holds only the empty start, so undo
    // stays disabled.
    auto* s = open<TextQRInputScreen>("text", false, QVariantMap{{"text", "seed"}});
    EXPECT_EQ(s->field()->text(), QStringLiteral("seed"));
    EXPECT_EQ(s->history(), QStringList{QString()});
    EXPECT_FALSE(s->undoButton()->isEnabled());
    // Typing "!" records "seed!" as entry 1, so undoing lands on the empty start, not on "seed".
    type(s->field(), QStringLiteral("!"));
    s->undo();
    EXPECT_EQ(s->field()->text(), QString());

    // A null prefill value gives an empty field.
    auto* nullValue = open<TextQRInputScreen>("text", false, QVariantMap{{"text", QVariant()}});
    EXPECT_EQ(nullValue->field()->text(), QString());
}

TEST_F(TextScreenTest, HandsOverTrimmedTextAndCopiesItUntrimmed)
{
    auto* s = open<TextQRInputScreen>("text");
    // Whitespace only counts as empty: confirm shows the enterText toast and hands nothing over.
    s->field()->setText(QStringLiteral("   "));
    EXPECT_EQ(confirmAndToast(s), tr("enterText"));
    EXPECT_EQ(handedCount, 0);

    s->field()->setText(QStringLiteral("  hello world \n"));
    EXPECT_EQ(confirmAndToast(s), QString());
    EXPECT_EQ(handed, QStringLiteral("hello world"));
    EXPECT_EQ(nav->top(), s); // the owner closes the screen, not the screen

    QTest::mouseClick(s->copyButton(), Qt::LeftButton);
    // Copy takes the field's raw text, with its leading spaces and trailing newline, and shows the
    // copy toast.
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("  hello world \n"));
    EXPECT_EQ(CustomSnackBar::currentToastMessage(), tr("copy"));
}

TEST_F(TextScreenTest, LimitFollowsTheMode)
{
    // 3000 characters exceed both limits: setText cuts them to 300 in regular mode and to 2000 in
    // smart mode.
    const QString long3000(3000, QLatin1Char('x'));
    auto* regular = open<TextQRInputScreen>("text");
    regular->field()->setText(long3000);
    EXPECT_EQ(regular->field()->text().size(), 300);
    auto* smart = open<TextQRInputScreen>("text", true);
    smart->field()->setText(long3000);
    EXPECT_EQ(smart->field()->text().size(), 2000);
    // A typed character past the limit is refused.
    type(regular->field(), QStringLiteral("y"));
    EXPECT_EQ(regular->field()->text().size(), 300);
}

TEST_F(TextScreenTest, ClearingEmptiesTheFieldAndUndoBringsTheTextBack)
{
    auto* s = open<TextQRInputScreen>("text");
    type(s->field(), QStringLiteral("abc"));
    // Clear all records the emptied text as a new newest entry and moves the position to it. With
    // no text, copy turns off.
    QTest::mouseClick(s->clearAllButton(), Qt::LeftButton);
    EXPECT_EQ(s->field()->text(), QString());
    EXPECT_EQ(s->history().last(), QString());
    EXPECT_EQ(s->position(), s->history().size() - 1);
    EXPECT_FALSE(s->copyButton()->isEnabled());
    // One undo moves back to the abc entry, leaving the empty entry after it for redo.
    s->undo();
    EXPECT_EQ(s->field()->text(), QStringLiteral("abc"));

    // The field's clear button ends on an empty newest entry even when the
    // newest entry was already empty (here: after the undo above).
    ASSERT_EQ(s->history(), (QStringList{"", "a", "ab", "abc", ""}));
    // The newest entry is already empty here, yet after the clear button the position must still
    // be the last index, with redo disabled.
    QTest::mouseClick(s->field()->clearButton(), Qt::LeftButton);
    EXPECT_EQ(s->field()->text(), QString());
    EXPECT_EQ(s->position(), s->history().size() - 1);
    EXPECT_EQ(s->history().last(), QString());
    EXPECT_FALSE(s->redoButton()->isEnabled());
    // Undo from that empty newest entry shows abc again.
    s->undo();
    EXPECT_EQ(s->field()->text(), QStringLiteral("abc"));
}

} // namespace

} // namespace lumora_test_gui_inputs_text_screen_test
