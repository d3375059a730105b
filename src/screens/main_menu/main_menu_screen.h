#pragma once

#include "widgets/common/placeholder_page.h"

class MainMenuScreen : public PlaceholderPage {
    Q_OBJECT
public:
    explicit MainMenuScreen(QWidget* parent = nullptr);
};
