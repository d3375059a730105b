/*
 * Builds the collapsible cards of a help guide and the list widget that draws their shadows. A
 * card is a header button (icon tile, title, optional path trail, turning arrow) over a body
 * holding an illustration and a paragraph. A click only emits headerTapped with the topic id; the
 * card changes state through setExpanded, which passes to animateTo. animateTo drives
 * applyProgress either at once or through a QVariantAnimation, and applyProgress is the one place
 * that sets the body's height cap, fade, visibility and the arrow's turn. HelpCardList paints the
 * shadow of each card among its direct children.
 */
#include "screens/help/help_topic_card.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "core/app_localizations.h"
#include "core/material_icon.h"
#include "core/responsive_text.h"
#include "screens/help/help_path_trail.h"
#include "core/theme/base_theme.h"
#include "widgets/help/help_icons.h"
#include "widgets/help/help_illustration.h"
#include "widgets/help/help_illustration_pieces.h"

using help_pictures::paintBox;
using help_pictures::paintBoxShadow;
using help_pictures::withAlpha;

namespace {

// The rounded tile behind a topic's icon.
class IconTile : public QWidget {
public:
    IconTile(char32_t glyph, const QColor& color, QWidget* parent)
        : QWidget(parent)
        , m_glyph(glyph)
        , m_color(color)
    {
        setFixedSize(40, 40);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintBox(p, rect(), 12, withAlpha(m_color, 0.13), Qt::transparent, 0);
        MaterialIcon::paint(p, rect(), m_glyph, m_color, 22);
    }

private:
    char32_t m_glyph;
    QColor m_color;
};

} // namespace

HelpParagraph::HelpParagraph(const QString& text, double lineHeight, QWidget* parent)
    : QLabel(parent)
    , m_plain(text)
    , m_lineHeight(lineHeight)
{
    setTextFormat(Qt::RichText);
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The accessible name is the plain text, because the label itself holds the HTML built by
    // updateText.
    setAccessibleName(text);
    updateText();
}

void HelpParagraph::updateText()
{
    // The distance between lines is given as a share of the font's own line
    // height, so it is worked out again for each font.
    const QFont f = font();
    const double pixelSize = f.pixelSize() > 0 ? f.pixelSize() : f.pointSizeF() * logicalDpiY() / 72.0;
    const double natural = QFontMetricsF(f, this).height();
    // CSS line-height is a percentage of the font's natural line height, so the wanted distance is
    // divided by it. A 10.5 pt font at 96 dpi is 14 px; with factor 1.7 and a natural height of 17
    // px, 100 × 1.7 × 14 / 17 gives 140%. A zero height falls back to 100, and results below 100
    // are raised to 100.
    const int percent = natural > 0 ? qRound(100.0 * m_lineHeight * pixelSize / natural) : 100;
    // The text is escaped and its white space kept, so line breaks and blank
    // lines stay and no character is read as markup.
    setText(QStringLiteral("<div style=\"line-height:%1%; white-space:pre-wrap;\">%2</div>")
                .arg(std::max(100, percent))
                .arg(m_plain.toHtmlEscaped()));
}

void HelpParagraph::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    // The percentage depends on the font, so the text is rebuilt on each font change.
    if (event->type() == QEvent::FontChange)
        updateText();
}

HelpCardHeader::HelpCardHeader(QWidget* parent)
    : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("cardHeader"));
    setCursor(Qt::PointingHandCursor);
    // Reached with the keyboard; a click leaves no focus tint behind.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
}

void HelpCardHeader::paintEvent(QPaintEvent*)
{
    // Pressed wins over hover, and hover over focus; with none of them nothing is painted and the
    // card's own background shows.
    const double strength = isDown() ? 0.10 : underMouse() ? 0.05 : hasFocus() ? 0.08 : 0;
    if (strength <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintBox(p, rect(), m_radius, withAlpha(m_tint, strength), Qt::transparent, 0);
}

HelpTopicCard::HelpTopicCard(const HelpTopic& topic, Style style, const ThemeData& theme, QWidget* parent)
    : QWidget(parent)
    , m_topic(topic)
    , m_style(style)
{
    setObjectName(QStringLiteral("topicCard_") + topic.id);
    const ColorScheme& scheme = theme.colorScheme;
    m_surface = scheme.surface;
    m_outline = scheme.outline;
    // Text sizes follow the width of the window the list is in.
    const QWidget* context = parent ? parent : this;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, kBottomMargin);
    column->setSpacing(0);

    m_header = new HelpCardHeader(this);
    m_header->setTint(scheme.onSurface);
    m_header->setAccessibleName(AppLocalizations::translate(topic.titleKey()));
    auto* line = new QHBoxLayout(m_header);
    line->setContentsMargins(14, 14, 14, 14);
    line->setSpacing(0);
    auto* tile = new IconTile(topic.icon, topic.color, m_header);
    line->addWidget(tile, 0, Qt::AlignVCenter);
    line->addSpacing(12);

    auto* titles = new QVBoxLayout();
    titles->setContentsMargins(0, 0, 0, 0);
    titles->setSpacing(0);
    m_title = new QLabel(AppLocalizations::translate(topic.titleKey()), m_header);
    m_title->setObjectName(QStringLiteral("cardTitle"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    ResponsiveText::bodyLarge(context, scheme.onSurface, 600).applyTo(m_title);
    titles->addWidget(m_title);
    if (style.showPath) {
        titles->addSpacing(3);
        m_trail = new HelpPathTrail(m_header);
        const TextStyle small = ResponsiveText::labelSmall(context, scheme.onSurfaceVariant);
        m_trail->setPath(AppLocalizations::translate(topic.pathKey()), topic.pathKey(),
                         small.font(m_trail->font(), m_trail->logicalDpiY()), scheme.onSurfaceVariant,
                         withAlpha(scheme.onSurfaceVariant, 0.70));
        titles->addWidget(m_trail);
    }
    line->addLayout(titles, 1);
    line->addSpacing(8);
    m_arrow = new HelpIconView(MaterialIcon::keyboardArrowDown, 24, scheme.onSurfaceVariant, m_header);
    m_arrow->setObjectName(QStringLiteral("cardArrow"));
    line->addWidget(m_arrow, 0, Qt::AlignVCenter);
    // This runs after every child exists: the children ignore the mouse, so a press anywhere on
    // the row reaches the header button, with its hover and cursor.
    for (QWidget* child : m_header->findChildren<QWidget*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(m_header);
    connect(m_header, &QAbstractButton::clicked, this, [this] { Q_EMIT headerTapped(m_topic.id); });

    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("cardBody"));
    auto* bodyColumn = new QVBoxLayout(m_body);
    bodyColumn->setContentsMargins(14, 0, 14, 14);
    bodyColumn->setSpacing(0);
    m_illustration = new HelpIllustration(topic.id, m_body);
    bodyColumn->addWidget(m_illustration);
    m_bodyText = new HelpParagraph(AppLocalizations::translate(topic.bodyKey()), 1.7, m_body);
    m_bodyText->setObjectName(QStringLiteral("cardBodyText"));
    ResponsiveText::bodyMedium(context, scheme.onSurfaceVariant).applyTo(m_bodyText);
    bodyColumn->addWidget(m_bodyText);
    // The body starts closed, hidden and with a height cap of 0, as applyProgress(0) would leave
    // it.
    m_body->setVisible(false);
    m_body->setMaximumHeight(0);
    column->addWidget(m_body);

    m_animation = new QVariantAnimation(this);
    m_animation->setEasingCurve(QEasingCurve::InOutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { applyProgress(value.toDouble()); });
    // When a run ends, the animation is no longer running, so this last call takes a settled
    // branch and tidies up the body.
    connect(m_animation, &QVariantAnimation::finished, this, [this] { applyProgress(m_expanded ? 1.0 : 0.0); });
}

// The box ends kBottomMargin above the card's bottom; that gap below it is left out of the border
// and the shadow.
QRectF HelpTopicCard::boxRect() const { return QRectF(0, 0, width(), height() - kBottomMargin); }

QColor HelpTopicCard::shadowColor() const { return withAlpha(m_topic.color, 0.12); }

void HelpTopicCard::setExpanded(bool expanded, bool animate)
{
    // A repeated value does nothing, so a running animation is not restarted.
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    update();
    // The parent draws this card's shadow, so it is repainted too.
    if (parentWidget())
        parentWidget()->update();
    animateTo(expanded, animate);
}

void HelpTopicCard::animateTo(bool expanded, bool animate)
{
    m_animation->stop();
    if (expanded) {
        // Opening starts from a visible body capped at height 0, so it grows from nothing.
        m_body->setMaximumHeight(0);
        m_body->setVisible(true);
    }
    const double target = expanded ? 1.0 : 0.0;
    // With animation off, animationMs at or below 0, or the card not shown, the end state is
    // applied at once.
    if (!animate || animationMs <= 0 || !isVisible()) {
        applyProgress(target);
        return;
    }
    // The fade exists only while animating; the settled branches of applyProgress remove it.
    if (!m_body->graphicsEffect())
        m_body->setGraphicsEffect(new QGraphicsOpacityEffect(m_body));
    // The time scales with the distance left, so reversing midway is quicker: from progress 0.25
    // to 1 it takes three quarters of animationMs.
    m_animation->setDuration(int(animationMs * std::abs(target - m_progress)));
    m_animation->setStartValue(m_progress);
    m_animation->setEndValue(target);
    m_animation->start();
}

int HelpTopicCard::bodyHeight() const
{
    QLayout* layout = m_body->layout();
    // Before the first layout the width is 0, so the size hint's width stands in.
    const int w = width() > 0 ? width() : sizeHint().width();
    // The body's full height at that width, margins included, so wrapping text is measured at the
    // card's width.
    return layout->hasHeightForWidth() ? layout->totalHeightForWidth(w) : layout->totalSizeHint().height();
}

void HelpTopicCard::applyProgress(double progress)
{
    m_progress = progress;
    // The arrow gets 0 when closed and 0.5 when fully open.
    m_arrow->setTurns(0.5 * progress);
    // Only a stopped animation counts as settled; a running one that reports 0 or 1 still takes
    // the last branch.
    const bool settled = m_animation->state() != QAbstractAnimation::Running;
    if (settled && progress >= 1.0) {
        m_body->setGraphicsEffect(nullptr);
        // Fully open lifts the height cap, so the body follows later size changes.
        m_body->setMaximumHeight(QWIDGETSIZE_MAX);
        m_body->setVisible(true);
    } else if (settled && progress <= 0.0) {
        m_body->setGraphicsEffect(nullptr);
        m_body->setMaximumHeight(0);
        m_body->setVisible(false);
    } else {
        // In between, the cap grows with progress: a body 200 px tall at 0.3 shows 60 px, and the
        // fade, if present, is at 0.3 opacity.
        m_body->setMaximumHeight(qRound(bodyHeight() * progress));
        if (auto* fade = qobject_cast<QGraphicsOpacityEffect*>(m_body->graphicsEffect()))
            fade->setOpacity(progress);
    }
    if (parentWidget())
        parentWidget()->update();
}

void HelpTopicCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_expanded)
        paintBox(p, boxRect(), 14, m_surface, withAlpha(m_topic.color, 0.60), 1.5);
    else
        paintBox(p, boxRect(), 14, m_surface, withAlpha(m_outline, 0.25), 1);
}

HelpCardList::HelpCardList(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("helpList"));
}

void HelpCardList::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Qt paints a parent before its children, so these shadows lie beneath the cards.
    for (QObject* child : children()) {
        auto* card = qobject_cast<HelpTopicCard*>(child);
        if (!card || !card->isVisible() || !card->castsShadow())
            continue;
        // boxRect is in card coordinates, so the card's position moves it into the list's; the
        // shadow is offset 3 px down.
        const QRectF box = card->boxRect().translated(card->pos());
        paintBoxShadow(p, box, 14, card->shadowColor(), 10, QPointF(0, 3));
    }
}
