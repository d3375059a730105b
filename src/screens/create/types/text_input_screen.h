#pragma once

#include <QStringList>

#include "screens/create/types/base_qr_input_screen.h"

class IconTextButton;
class InputCard;

// The input screen of plain text: one multi-line field whose trimmed text is
// the payload, with copy, undo and redo under it. Undo and redo walk a
// history of the field's texts that lives as long as the screen.
class TextQRInputScreen : public BaseQRInputScreen {
    Q_OBJECT
public:
    static constexpr int kMaxLength = 300;
    static constexpr int kSmartMaxLength = 2000;
    static constexpr int kMaxHistory = 50;

    explicit TextQRInputScreen(QRInputScreenArgs args, QWidget* parent = nullptr);

    UnifiedQRTextField* field() const { return m_field; }
    IconTextButton* copyButton() const { return m_copy; }
    IconTextButton* undoButton() const { return m_undo; }
    IconTextButton* redoButton() const { return m_redo; }
    const QStringList& history() const { return m_history; }
    int position() const { return m_position; }

    void undo();
    void redo();
    void copy();
    // The field's clear button: empties the field and ends on an empty newest entry.
    void clearField();
    QString payload() const { return getFormattedData(); }

protected:
    void initializeScreen() override;
    bool validateInput() override;
    QString getFormattedData() const override;
    QString getTypeTitle() const override;
    QWidget* buildInputContent(QWidget* context, const ThemeData& theme) override;
    QList<UnifiedQRTextField*> clearableControllers() const override;

private:
    void recordEdit();
    void showEntry(int position);
    void refresh();

    UnifiedQRTextField* m_field = nullptr;
    InputCard* m_card = nullptr;
    IconTextButton* m_copy = nullptr;
    IconTextButton* m_undo = nullptr;
    IconTextButton* m_redo = nullptr;
    QStringList m_history{QString()};
    int m_position = 0;
    bool m_recording = true;
};
