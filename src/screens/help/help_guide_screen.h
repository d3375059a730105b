#pragma once

#include <QList>

#include "screens/help/help_guide_page.h"

// The application guide: an introduction, the topic cards of the core
// features with where each is found in the program, and a closing note on
// the organisation section. Takes no arguments and returns no result.
class HelpGuideScreen : public HelpGuidePage {
    Q_OBJECT
public:
    explicit HelpGuideScreen(QWidget* parent = nullptr);

    // The topics in display order.
    static const QList<HelpTopic>& topics();

protected:
    void buildList(QVBoxLayout* list, const ThemeData& theme) override;
    QString titleText() const override;
    bool largeTitle() const override { return true; }
};
