#include "screens/main_menu/main_menu_screen.h"

MainMenuScreen::MainMenuScreen(QWidget* parent)
    : PlaceholderPage(QStringLiteral("Lumora"), parent)
{
    setObjectName(QStringLiteral("MainMenuScreen"));
}
