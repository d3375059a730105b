#pragma once

#include "widgets/common/placeholder_page.h"

class SmartAccountScreen : public PlaceholderPage {
    Q_OBJECT
public:
    explicit SmartAccountScreen(QWidget* parent = nullptr);
};
