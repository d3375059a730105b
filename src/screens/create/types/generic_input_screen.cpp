/*
 * Hands the generic single-field kind for titleKey to the base and keeps kind.
 */
#include "screens/create/types/generic_input_screen.h"

GenericInputScreen::GenericInputScreen(QString kind, QString titleKey, QRInputScreenArgs args, QWidget* parent)
    : SingleFieldInputScreen(SingleFieldKind::generic(titleKey), std::move(args), parent)
    , m_kind(std::move(kind))
{
}
