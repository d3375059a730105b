#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QLabel>
#include <QPointer>
#include <QString>
#include <QWidget>

class HelpIconView;
class HelpIllustration;
class HelpPathTrail;
class QVariantAnimation;
struct ThemeData;

// One topic of a help guide: `id` is the suffix of its text keys ("helpT_",
// "helpB_", "helpP_") and the key of its picture.
struct HelpTopic {
    QString id;
    char32_t icon;
    QColor color;

    QString titleKey() const { return QStringLiteral("helpT_") + id; }
    QString bodyKey() const { return QStringLiteral("helpB_") + id; }
    QString pathKey() const { return QStringLiteral("helpP_") + id; }
};

// A label that shows a text exactly as written (line breaks break lines,
// nothing is read as markup) with lines `lineHeight` times the font size apart.
class HelpParagraph : public QLabel {
    Q_OBJECT
public:
    HelpParagraph(const QString& text, double lineHeight, QWidget* parent = nullptr);
    QString plainText() const { return m_plain; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void updateText();

    QString m_plain;
    double m_lineHeight;
};

// The tappable header of a topic card, with a hover and press tint.
class HelpCardHeader : public QAbstractButton {
    Q_OBJECT
public:
    explicit HelpCardHeader(QWidget* parent = nullptr);
    void setTint(const QColor& color) { m_tint = color; }
    void setCornerRadius(double radius) { m_radius = radius; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_tint;
    double m_radius = 14;
};

// A collapsible help topic: a header with the topic's icon, title, optional
// path trail and a turning arrow; while expanded, the topic's picture and
// text below it. The card itself does not decide when it opens: a tap on the
// header emits headerTapped() and the guide sets the state of every card.
class HelpTopicCard : public QWidget {
    Q_OBJECT
public:
    struct Style {
        bool showPath = true; // a path trail under the title
        bool shadowWhenExpanded = true; // a soft shadow in the accent colour while open
    };

    // Duration of the arrow turn and the body cross-fade; 0 changes at once.
    static inline int animationMs = 250;
    // Space below the card's box.
    static constexpr int kBottomMargin = 10;

    HelpTopicCard(const HelpTopic& topic, Style style, const ThemeData& theme, QWidget* parent);

    const HelpTopic& topic() const { return m_topic; }
    QString topicId() const { return m_topic.id; }
    bool isExpanded() const { return m_expanded; }
    // Opens or closes the card; the change runs as an animation unless
    // `animate` is false or the card is not on screen.
    void setExpanded(bool expanded, bool animate = true);

    HelpCardHeader* header() const { return m_header; }
    QLabel* titleLabel() const { return m_title; }
    HelpPathTrail* pathTrail() const { return m_trail; }
    HelpIconView* arrow() const { return m_arrow; }
    // The body (picture and text); hidden while the card is collapsed.
    QWidget* body() const { return m_body; }
    HelpIllustration* illustration() const { return m_illustration; }
    HelpParagraph* bodyText() const { return m_bodyText; }

    // The rounded box of the card, without the space below it.
    QRectF boxRect() const;
    // True while the card is open and casts its shadow.
    bool castsShadow() const { return m_expanded && m_style.shadowWhenExpanded; }
    QColor shadowColor() const;

Q_SIGNALS:
    void headerTapped(const QString& id);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void animateTo(bool expanded, bool animate);
    void applyProgress(double progress);
    int bodyHeight() const;

    HelpTopic m_topic;
    Style m_style;
    QColor m_surface;
    QColor m_outline;
    bool m_expanded = false;
    double m_progress = 0;

    HelpCardHeader* m_header = nullptr;
    QLabel* m_title = nullptr;
    HelpPathTrail* m_trail = nullptr;
    HelpIconView* m_arrow = nullptr;
    QWidget* m_body = nullptr;
    HelpIllustration* m_illustration = nullptr;
    HelpParagraph* m_bodyText = nullptr;
    QVariantAnimation* m_animation = nullptr;
};

// The vertical list of a guide: it paints the shadows of open cards under them
// (a card cannot paint beyond its own rectangle).
class HelpCardList : public QWidget {
    Q_OBJECT
public:
    explicit HelpCardList(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
