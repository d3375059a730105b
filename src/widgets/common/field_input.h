#pragma once

#include <QList>
#include <QString>
#include <QValidator>
#include <functional>

// Text limits shared by the text fields. Lengths count UTF-16 units, like
// QString::size(); a cut never falls between the two halves of a character
// outside the basic plane, so such a character is kept or dropped whole.
namespace FieldInput {

// A filter run on every edit: the text before and the text the edit would
// give; returns the text to keep.
using Formatter = std::function<QString(const QString& oldText, const QString& newText)>;

// The first `maxLength` units of `text`, one fewer when the last would be the
// first half of a surrogate pair. A negative maxLength means no limit.
QString cutToLength(const QString& text, int maxLength);

// The text an edit from `oldText` to `newText` leaves under `maxLength`: the
// inserted part is cut to the room left. `cursor` (in and out) is the cursor
// position, placed after what was kept of the insertion.
QString limitEdit(const QString& oldText, const QString& newText, int maxLength, int* cursor = nullptr);

} // namespace FieldInput

// Applies the limit and then the formatters to every edit of a QLineEdit:
// the line edit hands each new text to validate(), which may rewrite it.
// The owner reports every accepted text through setAccepted().
class FieldInputValidator : public QValidator {
    Q_OBJECT
public:
    explicit FieldInputValidator(QObject* parent = nullptr);

    void setMaxLength(int maxLength) { m_maxLength = maxLength; }
    void setFormatters(QList<FieldInput::Formatter> formatters) { m_formatters = std::move(formatters); }
    void setAccepted(const QString& text) { m_accepted = text; }

    // The text an edit from the accepted text to `text` leaves.
    QString filter(const QString& text, int* cursor = nullptr) const;

    State validate(QString& input, int& pos) const override;

private:
    int m_maxLength = -1;
    QList<FieldInput::Formatter> m_formatters;
    QString m_accepted;
};
