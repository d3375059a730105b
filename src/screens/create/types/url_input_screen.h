#pragma once

#include "screens/create/types/single_field_input_screen.h"

// The input screen of a web link: one field, a button that puts a missing
// "https://" in front, and an error or hint box under the field.
class UrlQRInputScreen : public SingleFieldInputScreen {
    Q_OBJECT
public:
    static constexpr int kMaxLength = 300;
    static constexpr int kSmartMaxLength = 500;

    explicit UrlQRInputScreen(QRInputScreenArgs args, QWidget* parent = nullptr);

    // The link handed over for a field's text: trimmed, with "https://" in
    // front unless it already starts with http:// or https:// (any letter case).
    static QString formatUrl(const QString& text);
    // Whether a trimmed text already starts with a web scheme.
    static bool hasWebScheme(const QString& trimmed);
    // The link check of this screen: a web link once white space around it is trimmed.
    static bool isLink(const QString& text);

    IconTextButton* addHttpsButton() const { return actionButton(); }
    InputNoteBox* noteBox() const { return note(); }
    void addHttps() { applyAction(); }
};
