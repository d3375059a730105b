#include "screens/help/help_guide_screen.h"

HelpGuideScreen::HelpGuideScreen(QWidget* parent)
    : PlaceholderPage(QStringLiteral("Help"), parent)
{
    setObjectName(QStringLiteral("HelpGuideScreen"));
}
