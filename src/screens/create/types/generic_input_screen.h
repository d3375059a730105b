#pragma once

#include "screens/create/types/single_field_input_screen.h"

// The stand-in input screen of a content type whose own form is not built
// yet: one required multi-line field whose trimmed text is the payload. It
// follows the full input-screen contract, so the registry stays complete.
class GenericInputScreen : public SingleFieldInputScreen {
    Q_OBJECT
public:
    // `kind` is the content type's id; `titleKey` the localization key of its title.
    GenericInputScreen(QString kind, QString titleKey, QRInputScreenArgs args, QWidget* parent = nullptr);

    QString kind() const { return m_kind; }

private:
    QString m_kind;
};
