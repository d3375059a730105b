#include "screens/org/smart_account_screen.h"

SmartAccountScreen::SmartAccountScreen(QWidget* parent)
    : PlaceholderPage(QStringLiteral("Lumora Pro"), parent)
{
    setObjectName(QStringLiteral("SmartAccountScreen"));
}
