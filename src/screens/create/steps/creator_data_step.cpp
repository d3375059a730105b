/*
 * Builds the data step: a fixed catalogue of content types in six categories, a grid that lays out
 * type cells in the fewest columns that keep each cell at most kMaxCellWidth wide, animated cells
 * that emit their id when clicked or activated from the keyboard, and CreatorDataStep, which puts
 * one collapsible card per category into a scroll area. The step keeps the selected type and the
 * set of collapsed category keys itself; user toggles go out through collapsedCategoriesChanged
 * and chosen types through typeChosen, while setSelectedType and setCollapsedCategories take
 * values in. The ProviderWatcher calls rebuild, which recreates every card and cell from the
 * stored values.
 */
#include "screens/create/steps/creator_data_step.h"
#include "screens/create/steps/creator_step_parts.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>

#include "core/app_localizations.h"
#include "core/material_icon.h"
#include "core/responsive_text.h"
#include "ui/qr_type_table.h"
#include "ui/screen_context.h"
#include "widgets/settings/animated_settings_card.h"

namespace {

CreatorTypeEntry entry(const char* id, const char* titleKey)
{
    return CreatorTypeEntry{QString::fromLatin1(id), QString::fromLatin1(titleKey)};
}

// Per-channel linear blend, alpha included: t = 0 gives a, t = 1 gives b, t = 0.5 the midpoint;
// cells feed it their animation value.
QColor mix(const QColor& a, const QColor& b, double t)
{
    return QColor::fromRgbF(
        float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
        float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

} // namespace

const QList<CreatorTypeCategory>& creatorTypeCategories()
{
    // Built on first call and shared; the category order sets the card order and the index
    // matching in applyCollapsed.
    static const QList<CreatorTypeCategory> categories = {
        {QStringLiteral("qrCatBasic"),
         MaterialIcon::gridView,
         {entry("url", "qrTypeUrl"), entry("text", "qrTypeText"), entry("wifi", "qrTypeWifiTitle"),
          entry("contact", "qrTypeContactTitle"), entry("phone", "qrTypePhone"), entry("email", "qrTypeEmailTitle"),
          entry("sms", "qrTypeSms"), entry("location", "qrTypeLocation"), entry("event", "qrTypeEvent"),
          entry("app", "qrTypeAppLink")}},
        {QStringLiteral("qrCatBusiness"),
         MaterialIcon::storefront,
         {entry("googleReview", "qrTypeGoogleReview"), entry("whatsappShop", "qrTypeWhatsappShop"),
          entry("payment", "qrTypePayment"), entry("wallet", "qrTypeWallet"), entry("paypal", "qrTypePaypal")}},
        {QStringLiteral("qrCatMessaging"),
         MaterialIcon::forum,
         {entry("whatsapp", "qrTypeWhatsapp"), entry("telegram", "qrTypeTelegram"), entry("signal", "qrTypeSignal"),
          entry("line", "qrTypeLine"), entry("discord", "qrTypeDiscord")}},
        {QStringLiteral("qrCatSocial"),
         MaterialIcon::groups,
         {entry("instagram", "qrTypeInstagram"), entry("facebook", "qrTypeFacebook"), entry("tiktok", "qrTypeTiktok"),
          entry("x", "qrTypeX"), entry("snapchat", "qrTypeSnapchat"), entry("threads", "qrTypeThreads"),
          entry("reddit", "qrTypeReddit")}},
        {QStringLiteral("qrCatMedia"),
         MaterialIcon::playCircle,
         {entry("youtube", "qrTypeYoutube"), entry("spotify", "qrTypeSpotify"), entry("soundcloud", "qrTypeSoundcloud"),
          entry("twitch", "qrTypeTwitch"), entry("vimeo", "qrTypeVimeo")}},
        {QStringLiteral("qrCatCreative"),
         MaterialIcon::palette,
         {entry("linkedin", "qrTypeLinkedin"), entry("behance", "qrTypeBehance"), entry("dribbble", "qrTypeDribbble"),
          entry("pinterest", "qrTypePinterest"), entry("medium", "qrTypeMedium"), entry("github", "qrTypeGithub"),
          entry("tumblr", "qrTypeTumblr")}},
    };
    return categories;
}

// ---- CreatorTypeCell ---------------------------------------------------------

CreatorTypeCell::CreatorTypeCell(const CreatorTypeEntry& entry, QWidget* parent)
    : QWidget(parent)
    , m_entry(entry)
    , m_glyph(qrTypeIcon(entry.id))
    , m_animation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("typeCell_") + entry.id);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(title());
    // The animation drives m_t between 0 (unselected) and 1 (selected); every colour, the border
    // width and the font weight follow m_t.
    m_animation->setDuration(kSelectMs);
    m_animation->setEasingCurve(QEasingCurve::InOutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_t = v.toDouble();
        update();
    });
}

QString CreatorTypeCell::title() const { return loc(m_entry.titleKey); }

void CreatorTypeCell::setSelected(bool selected)
{
    // Repeating the current value starts no animation.
    if (selected == m_selected)
        return;
    m_selected = selected;
    m_animation->stop();
    // Starting from the current m_t lets a reversal mid-animation continue from where it is
    // instead of jumping.
    m_animation->setStartValue(m_t);
    m_animation->setEndValue(selected ? 1.0 : 0.0);
    m_animation->start();
}

void CreatorTypeCell::paintEvent(QPaintEvent*)
{
    const ColorScheme& s = ScreenContext::theme(this).colorScheme;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    // The border grows from 1 to 1.5 pixels with the selection; the box is inset by half of it so
    // the stroke stays inside the widget.
    const double border = 1.0 + 0.5 * m_t;
    const QRectF box = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    QPainterPath path;
    path.addRoundedRect(box, 14, 14);
    p.fillPath(path, mix(atOpacity(s.surfaceContainerHighest, 0.4), atOpacity(s.primary, 0.10), m_t));
    p.setPen(QPen(mix(atOpacity(s.outline, 0.15), atOpacity(s.primary, 0.5), m_t), border));
    p.drawPath(path);
    // The focus ring is drawn over the normal border.
    if (hasFocus()) {
        p.setPen(QPen(atOpacity(s.primary, 0.8), 2));
        p.drawPath(path);
    }

    // The weight switches to bold halfway through the animation.
    QFont font =
        ScreenContext::font(this->font(), ResponsiveText::getResponsiveFontSize(this, 11), m_t >= 0.5 ? 700 : 500);
    const QFontMetricsF fm(font);
    const double textWidth = width() - 8;
    // The title in at most two lines, broken between words; a line that
    // still does not fit, or text left over, ends in an ellipsis.
    QStringList lines;
    {
        QTextLayout layout(title(), font);
        QTextOption option(Qt::AlignHCenter);
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        for (int i = 0; i < 2; ++i) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(textWidth);
            // The second line takes the whole rest of the title, so text that would need a third
            // line is elided into the second.
            const QString text = title().mid(line.textStart(), i == 1 ? -1 : line.textLength()).trimmed();
            lines << fm.elidedText(text, Qt::ElideRight, textWidth);
        }
        layout.endLayout();
    }

    const double iconSize = 26;
    const double gap = 6;
    // Height of icon, gap and text lines, used to centre the block vertically, with at least 4
    // pixels above it.
    const double block = iconSize + gap + lines.size() * fm.height();
    const double top = std::max(4.0, (height() - block) / 2);
    const QRectF iconRect((width() - iconSize) / 2, top, iconSize, iconSize);
    MaterialIcon::paint(p, iconRect, m_glyph, mix(s.onSurfaceVariant, s.primary, m_t), iconSize);

    p.setFont(font);
    p.setPen(mix(s.onSurface, s.primary, m_t));
    double y = top + iconSize + gap;
    for (const QString& line : lines) {
        p.drawText(QRectF(4, y, textWidth, fm.height()), Qt::AlignHCenter | Qt::AlignTop, line);
        y += fm.height();
    }
}

void CreatorTypeCell::mouseReleaseEvent(QMouseEvent* event)
{
    // A release outside the cell, after pressing inside, does not count as a click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked(m_entry.id);
}

void CreatorTypeCell::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const bool activates = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
    // Return, Enter or Space with no modifier but the keypad one activates once; auto-repeat is
    // ignored so a held key does not fire again, and all other keys go to QWidget for focus
    // handling.
    if (activates && !(event->modifiers() & ~Qt::KeypadModifier) && !event->isAutoRepeat()) {
        Q_EMIT clicked(m_entry.id);
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- CreatorTypeGrid ---------------------------------------------------------

CreatorTypeGrid::CreatorTypeGrid(QWidget* parent)
    : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Height-for-width lets the card ask how tall the grid is at a given width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void CreatorTypeGrid::addCell(CreatorTypeCell* cell)
{
    cell->setParent(this);
    m_cells << cell;
    place();
    updateGeometry();
}

int CreatorTypeGrid::columnsFor(double width)
{
    // The ceiling picks the fewest columns whose cells are no wider than kMaxCellWidth: cell width
    // (width - spacing x (c - 1)) / c stays at or below the maximum exactly when width + spacing
    // is at most c x (kMaxCellWidth + kSpacing).
    return std::max(1, int(std::ceil((width + kSpacing) / (kMaxCellWidth + kSpacing))));
}

QSizeF CreatorTypeGrid::cellSizeFor(double width)
{
    const int columns = columnsFor(width);
    // Cell width shares the width left after the gaps, at least 1 pixel; the height follows from
    // kAspect.
    const double w = std::max(1.0, (width - kSpacing * (columns - 1)) / columns);
    return QSizeF(w, w / kAspect);
}

int CreatorTypeGrid::heightForWidth(int width) const
{
    if (m_cells.isEmpty())
        return 0;
    const int columns = columnsFor(width);
    // Rows rounded up: 7 cells in 3 columns need 3 rows.
    const int rows = int((m_cells.size() + columns - 1) / columns);
    return int(std::ceil(rows * cellSizeFor(width).height() + (rows - 1) * kSpacing));
}

QSize CreatorTypeGrid::sizeHint() const
{
    // Before the grid has a real width, the hint is computed for 320.
    const int w = std::max(width(), 320);
    return QSize(w, heightForWidth(w));
}

void CreatorTypeGrid::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void CreatorTypeGrid::place()
{
    const double w = width();
    const int columns = columnsFor(w);
    const QSizeF cell = cellSizeFor(w);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (int i = 0; i < m_cells.size(); ++i) {
        const int row = i / columns;
        const int column = i % columns;
        double x = column * (cell.width() + kSpacing);
        // Right to left mirrors each column so the first cell sits at the right edge.
        if (rtl)
            x = w - x - cell.width();
        const double y = row * (cell.height() + kSpacing);
        m_cells[i]->setGeometry(QRectF(QPointF(x, y), cell).toRect());
    }
}

// ---- CreatorDataStep ---------------------------------------------------------

CreatorDataStep::CreatorDataStep(QWidget* parent)
    : QWidget(parent)
    , m_watcher(new ProviderWatcher(this, [this] { rebuild(); }))
{
    setObjectName(QStringLiteral("creatorDataStep"));
    m_scroll = creatorStepScroll(this);
    m_scroll->setObjectName(QStringLiteral("dataStepScroll"));
    rebuild();
}

void CreatorDataStep::rebuild()
{
    // Rebuilt for a new language or theme: the old content goes out of the
    // tree now and is deleted later.
    const int scrolled = m_scroll->verticalScrollBar()->value();
    if (QWidget* old = m_scroll->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    // The card list is emptied because the old cards leave with the old content.
    m_cards.clear();
    m_body = new QWidget();
    m_body->setAutoFillBackground(false);
    m_column = new QVBoxLayout(m_body);
    m_column->setContentsMargins(16, 8, 16, 24);
    m_column->setSpacing(0);

    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    m_toggleAll = new QToolButton(m_body);
    m_toggleAll->setObjectName(QStringLiteral("expandCollapseAll"));
    m_toggleAll->setAutoRaise(true);
    m_toggleAll->setCursor(Qt::PointingHandCursor);
    m_toggleAll->setIconSize(QSize(24, 24));
    connect(m_toggleAll, &QToolButton::clicked, this, [this] {
        QSet<QString> next;
        // If any category is open, all are collapsed; if all were collapsed, the empty set expands
        // them all.
        if (!allCollapsed())
            for (const CreatorTypeCategory& c : creatorTypeCategories())
                next.insert(c.key);
        setCollapsedCategories(next);
        Q_EMIT collapsedCategoriesChanged(m_collapsed);
    });
    row->addWidget(m_toggleAll);
    auto* rowHolder = new QWidget(m_body);
    rowHolder->setLayout(row);
    m_column->addWidget(rowHolder);
    m_column->addSpacing(6);

    for (const CreatorTypeCategory& category : creatorTypeCategories()) {
        auto* grid = new CreatorTypeGrid();
        for (const CreatorTypeEntry& e : category.members) {
            auto* cell = new CreatorTypeCell(e);
            // The selection is restored from m_selected; new cells are built with the stored
            // state.
            cell->setSelected(m_selected == e.id);
            connect(cell, &CreatorTypeCell::clicked, this, &CreatorDataStep::typeChosen);
            grid->addCell(cell);
        }
        const QString subtitle = QString::number(category.members.size()) + QLatin1Char(' ') + loc("qrTypeCountSuffix");
        auto* card = new AnimatedSettingsCard(loc(category.key), category.icon, subtitle, grid,
                                              !m_collapsed.contains(category.key), m_body);
        card->setObjectName(QStringLiteral("category_") + category.key);
        const QString key = category.key;
        connect(card, &AnimatedSettingsCard::tapped, this, [this, key] { toggleCategory(key); });
        m_column->addWidget(card);
        m_cards << card;
    }
    m_column->addStretch(1);
    m_scroll->setWidget(m_body);
    m_scroll->verticalScrollBar()->setValue(scrolled);
    updateToggleAll();
}

void CreatorDataStep::setSelectedType(const std::optional<QString>& typeId)
{
    m_selected = typeId;
    // An empty optional matches no cell, so every cell is deselected.
    for (CreatorTypeCell* c : cells())
        c->setSelected(typeId == c->typeId());
}

void CreatorDataStep::setCollapsedCategories(const QSet<QString>& keys)
{
    // Unlike toggleCategory this emits nothing, so a value taken in is not reported back as a user
    // change.
    m_collapsed = keys;
    applyCollapsed();
}

bool CreatorDataStep::allCollapsed() const
{
    // Keys in m_collapsed that are not in the catalogue do not count.
    for (const CreatorTypeCategory& c : creatorTypeCategories())
        if (!m_collapsed.contains(c.key))
            return false;
    return true;
}

void CreatorDataStep::toggleCategory(const QString& key)
{
    if (m_collapsed.contains(key))
        m_collapsed.remove(key);
    else
        m_collapsed.insert(key);
    applyCollapsed();
    Q_EMIT collapsedCategoriesChanged(m_collapsed);
}

void CreatorDataStep::applyCollapsed()
{
    const QList<CreatorTypeCategory>& categories = creatorTypeCategories();
    // Cards and categories are matched by index, which holds because rebuild adds one card per
    // category in catalogue order.
    for (int i = 0; i < m_cards.size() && i < categories.size(); ++i)
        m_cards[i]->setExpanded(!m_collapsed.contains(categories[i].key));
    updateToggleAll();
}

void CreatorDataStep::updateToggleAll()
{
    const ColorScheme& s = ScreenContext::theme(this).colorScheme;
    // When everything is collapsed the button offers to expand, in the primary colour; otherwise
    // it offers to collapse.
    if (allCollapsed()) {
        m_toggleAll->setToolTip(loc("expandAll"));
        m_toggleAll->setIcon(MaterialIcon::icon(MaterialIcon::unfoldMore, s.primary, 24));
    } else {
        m_toggleAll->setToolTip(loc("collapseAll"));
        m_toggleAll->setIcon(MaterialIcon::icon(MaterialIcon::unfoldLess, s.onSurfaceVariant, 24));
    }
    m_toggleAll->setAccessibleName(m_toggleAll->toolTip());
}

CreatorTypeCell* CreatorDataStep::cell(const QString& typeId) const
{
    for (CreatorTypeCell* c : cells())
        if (c->typeId() == typeId)
            return c;
    // nullptr when no cell has that type id.
    return nullptr;
}

QList<CreatorTypeCell*> CreatorDataStep::cells() const
{
    QList<CreatorTypeCell*> out;
    for (AnimatedSettingsCard* card : m_cards)
        if (auto* grid = qobject_cast<CreatorTypeGrid*>(card->child()))
            out << grid->cells();
    return out;
}
