#pragma once

#include "widgets/common/placeholder_page.h"

class HelpGuideScreen : public PlaceholderPage {
    Q_OBJECT
public:
    explicit HelpGuideScreen(QWidget* parent = nullptr);
};
