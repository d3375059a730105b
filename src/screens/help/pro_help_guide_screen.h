#pragma once

#include <QList>

#include "screens/help/help_guide_page.h"

// The guide of the organisation section: an introduction and its topic cards
// (titles only, no path trail). Takes no arguments and returns no result.
class ProHelpGuideScreen : public HelpGuidePage {
    Q_OBJECT
public:
    explicit ProHelpGuideScreen(QWidget* parent = nullptr);

    // The topics in display order.
    static const QList<HelpTopic>& topics();

protected:
    void buildList(QVBoxLayout* list, const ThemeData& theme) override;
    QString titleText() const override;
    bool largeTitle() const override { return false; }
};
