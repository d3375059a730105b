/*
 * Applies the length limit to the edit rather than to the whole text. limitEdit finds which span
 * of the new text was inserted by comparing it with the old text from both ends. It trims only
 * that insertion to fit and keeps the text around it. FieldInputValidator gives limitEdit the last
 * text its owner marked as accepted. It then runs the result through each formatter in order and
 * clamps the cursor into the final text.
 */
#include "widgets/common/field_input.h"

#include <algorithm>

namespace FieldInput {

QString cutToLength(const QString& text, int maxLength)
{
    // A negative maxLength means no limit, and text already within the limit is returned
    // unchanged.
    if (maxLength < 0 || text.size() <= maxLength)
        return text;
    int n = maxLength;
    // A high surrogate at the cut whose partner follows is dropped with it. With maxLength 3 and a
    // pair at units 2–3, only 2 units are kept.
    if (n > 0 && text.at(n - 1).isHighSurrogate() && text.at(n).isLowSurrogate())
        --n;
    return text.left(n);
}

QString limitEdit(const QString& oldText, const QString& newText, int maxLength, int* cursor)
{
    if (maxLength < 0 || newText.size() <= maxLength)
        return newText;

    // The edit replaced oldText[prefix, old.size - suffix) by newText[prefix, new.size - suffix).
    const int shorter = int(std::min(oldText.size(), newText.size()));
    int prefix = 0;
    while (prefix < shorter && oldText.at(prefix) == newText.at(prefix))
        ++prefix;
    // The suffix is bounded by what the prefix leaves, so the two never overlap.
    int suffix = 0;
    while (suffix < shorter - prefix
           && oldText.at(oldText.size() - 1 - suffix) == newText.at(newText.size() - 1 - suffix))
        ++suffix;
    // Keep both halves of a pair on the same side of the split.
    if (prefix > 0 && prefix < newText.size() && newText.at(prefix).isLowSurrogate())
        --prefix;
    // A low surrogate at the start of the suffix would leave its high half in the insertion, so it
    // moves into the insertion too.
    if (suffix > 0 && newText.size() - suffix > prefix && newText.at(newText.size() - suffix).isLowSurrogate())
        --suffix;

    const QString head = newText.left(prefix);
    const QString tail = newText.right(suffix);
    const QString inserted = newText.mid(prefix, newText.size() - prefix - suffix);
    // Example: old "abc", new "abXYZc", maxLength 4. Then prefix is 2, suffix is 1, inserted is
    // "XYZ" and room is 1. kept is "X", the result is "abXc" and the cursor is 3.
    const int room = maxLength - int(head.size() + tail.size());
    // room is negative when the kept parts alone exceed the limit. The cursor is then only
    // clamped.
    if (room < 0) {
        // What was there already breaks the limit: keep the start of the whole text.
        const QString cut = cutToLength(newText, maxLength);
        if (cursor)
            *cursor = std::min(*cursor, int(cut.size()));
        return cut;
    }
    const QString kept = cutToLength(inserted, room);
    if (cursor)
        *cursor = int(head.size() + kept.size());
    return head + kept + tail;
}

} // namespace FieldInput

FieldInputValidator::FieldInputValidator(QObject* parent)
    : QValidator(parent)
{
}

QString FieldInputValidator::filter(const QString& text, int* cursor) const
{
    // Each formatter gets the accepted text and the previous step's output, starting from the
    // length-cut text.
    QString out = FieldInput::limitEdit(m_accepted, text, m_maxLength, cursor);
    for (const FieldInput::Formatter& f : m_formatters)
        if (f)
            out = f(m_accepted, out);
    if (cursor)
        *cursor = std::clamp(*cursor, 0, int(out.size()));
    return out;
}

QValidator::State FieldInputValidator::validate(QString& input, int& pos) const
{
    const QString out = filter(input, &pos);
    if (out != input)
        input = out;
    // An edit is never refused, only rewritten in place, with pos moved to the filter's cursor.
    return Acceptable;
}
