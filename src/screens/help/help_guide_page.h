#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "screens/help/help_topic_card.h"

class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class ScreenTitleBar;
struct ThemeData;

// What the two help guides share: a page on the surface colour with a bar
// (back button, title, divider) over a scrolling list of collapsible topic
// cards, of which at most one is open. The open topic is the page's only
// state; it starts closed each time a guide is made and is never stored.
class HelpGuidePage : public QWidget {
    Q_OBJECT
public:
    // The id of the open topic; empty when every card is closed.
    QString expandedId() const { return m_expandedId; }
    // A tap on a card's header: closes that card when it is the open one,
    // otherwise opens it and closes the one that was open.
    void toggleTopic(const QString& id);

    QList<HelpTopicCard*> cards() const { return m_cards; }
    HelpTopicCard* card(const QString& id) const;
    QLabel* titleLabel() const { return m_title; }
    QScrollArea* scrollArea() const { return m_scroll; }

protected:
    HelpGuidePage(const QString& objectName, QWidget* parent);

    // Fills the list with the guide's content (called on every rebuild).
    virtual void buildList(QVBoxLayout* list, const ThemeData& theme) = 0;
    // The bar title's text and style.
    virtual QString titleText() const = 0;
    virtual bool largeTitle() const = 0;

    // Adds a topic card to the list and tracks it.
    HelpTopicCard* addCard(QVBoxLayout* list, const HelpTopic& topic, HelpTopicCard::Style style,
                           const ThemeData& theme);
    // Builds the page from the current theme, language and window width.
    void rebuild();

    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void connectToContext();
    void goBack();

    QString m_expandedId;
    QList<HelpTopicCard*> m_cards;
    ScreenTitleBar* m_bar = nullptr;
    QToolButton* m_back = nullptr;
    QLabel* m_title = nullptr;
    QWidget* m_divider = nullptr;
    QScrollArea* m_scroll = nullptr;
    QPointer<QObject> m_connectedTheme;
    double m_builtFontFactor = -1;
    bool m_built = false;
};
