#pragma once

#include <QFont>
#include <QPointer>
#include <QString>
#include <QWidget>

class QGraphicsOpacityEffect;
class QVariantAnimation;
class ProviderWatcher;

// The expandable section card: a bordered card with a label chip (icon and
// title) on its top edge, a header line with the subtitle, a turning arrow,
// and a content area that grows, slides and fades in while the card opens.
//
// The card does not decide whether it is expanded: a tap on the header or the
// arrow emits tapped(), and the owner passes the new state to setExpanded().
class AnimatedSettingsCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAnimationMs = 600;
    // The chip rises this far above the card's top edge; the card keeps this
    // much room below it.
    static constexpr int kChipOverhang = 6;
    static constexpr int kBottomMargin = 12;

    AnimatedSettingsCard(const QString& title, char32_t icon, const QString& subtitle, QWidget* child, bool isExpanded,
                         QWidget* parent = nullptr);

    QString title() const { return m_title; }
    QString subtitle() const { return m_subtitle; }
    bool isExpanded() const { return m_expanded; }
    bool isHovered() const { return m_hovered; }
    QWidget* child() const { return m_child; }

    void setTitle(const QString& title);
    void setIcon(char32_t icon);
    void setSubtitle(const QString& subtitle);
    // Shows the subtitle in the code face (a code a person reads and types again).
    void setSubtitleInCodeFace(bool codeFace);
    // The font the subtitle line is drawn in.
    QFont subtitleFont() const;
    // Opens (forward) or closes (in reverse) from where the animation stands.
    void setExpanded(bool expanded);
    // Shown near the top end corner (the settings screen passes the sun-and-moon switch).
    void setCornerControl(QWidget* control);
    // Replaces the whole header line (subtitle and trailing button).
    void setHeaderControl(QWidget* control);
    // Shown after the subtitle.
    void setTrailingButton(QWidget* button);

    // The animation state: the controller value (0 closed, 1 open) and the
    // values derived from it.
    double controllerValue() const { return m_t; }
    double expandValue() const; // ease-in-out-back: dips below 0 and overshoots 1
    double slideValue() const; // elastic-out: the content's offset is -0.8 x (1 - value) of its height
    double fadeValue() const; // 0 until 0.2 of the run, then ease-in-out-cubic to 1
    double arrowTurns() const; // elastic-out, 0 to 0.5 turns
    double glowValue() const; // ease-in-out-sine
    // Height of the content area now (the content's height times the expand value, never below 0).
    int contentAreaHeight() const;

    // Where a tap toggles the card, in the card's coordinates.
    QRect headerRect() const;
    QRect arrowRect() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Flutter-style elastic-out (period 0.4) and ease-in-out-back curves.
    static double elasticOut(double t);
    static double easeInOutBack(double t);

Q_SIGNALS:
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    // A content whose size changes (a section inside it opens) resizes the card.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Metrics {
        QMargins headerPadding;
        double spacer = 0;
        double endBlank = 0;
        double lineWidth = 0;
        double lineHeight = 0;
        double headerHeight = 0;
        double contentHeight = 0; // full height of the content area when open
    };
    Metrics metrics(int width) const;
    int childHeight(int width) const;
    QRectF mirrored(const QRectF& r) const;
    void relayout();
    void onTick(double t);

    QString m_title;
    char32_t m_icon;
    QString m_subtitle;
    bool m_subtitleCodeFace = false;
    QWidget* m_child;
    bool m_expanded;
    bool m_hovered = false;
    double m_t;
    QPointer<QWidget> m_cornerControl;
    QPointer<QWidget> m_headerControl;
    QPointer<QWidget> m_trailingButton;
    QWidget* m_area; // clips the content window
    QWidget* m_holder; // divider and child
    QGraphicsOpacityEffect* m_fade;
    QVariantAnimation* m_animation;
    ProviderWatcher* m_watcher;
};
