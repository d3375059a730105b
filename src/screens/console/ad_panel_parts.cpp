/*
 * Builds the pieces of the ads control panel: toggle cards, a grid that places them at a fixed
 * aspect ratio, titled groups that hold a grid, and info and load-failure boxes. AdCard shows a
 * value it never changes on its own; a click calls the owner's action, which must call setValue to
 * change what is shown. AdCardGrid sets each card's geometry itself, with no layout, using a
 * column count from columnsFor and a width-to-height ratio from cardRatio, and mirrors the columns
 * in right-to-left layouts. Every part takes its colours from the theme of the window it sits in,
 * through ScreenContext, and restyles on show, on palette change or through a ProviderWatcher.
 */
#include "screens/console/ad_panel_parts.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "core/app_localizations.h"
#include "core/material_icon.h"
#include "core/theme/base_theme.h"
#include "core/theme/color_scheme.h"
#include "ui/screen_context.h"
#include "widgets/settings/colored_background_option.h"

namespace {

constexpr int kCardGap = 10;
constexpr int kSwitchWidth = 42; // 80 % of the switch's 52 x 32
constexpr int kSwitchHeight = 26;

// The scheme comes from the theme that ScreenContext finds for this widget, so a widget that has
// not yet been shown may get different colours than it will later.
const ColorScheme& adPanelScheme(const QWidget* widget) { return ScreenContext::theme(widget).colorScheme; }

// HexArgb gives #AARRGGBB, which keeps the alpha that atOpacity adds when the colour goes into a
// style sheet.
QString adPanelCss(const QColor& color) { return color.name(QColor::HexArgb); }

} // namespace

// ---- Columns ---------------------------------------------------------------

int AdPanelParts::columnsFor(int width)
{
    // Breakpoints in pixels: for example, a width of 750 gives 3 columns and a width of 599 gives
    // 2.
    if (width >= 900)
        return 4;
    if (width >= 600)
        return 3;
    return 2;
}

// Width divided by height: a 200 px wide card in 2 columns is lround(200 / 1.45) = 138 px tall.
double AdPanelParts::cardRatio(int columns) { return columns == 2 ? 1.45 : 1.6; }

// ---- AdCard ----------------------------------------------------------------

AdCard::AdCard(bool value, const QString& label, std::function<void(bool)> onChange, bool busy,
               std::optional<QString> onLabel, std::optional<QString> offLabel, QWidget* parent)
    : QFrame(parent)
    , m_value(value)
    , m_busy(busy)
    , m_onChange(std::move(onChange))
    , m_onLabel(std::move(onLabel))
    , m_offLabel(std::move(offLabel))
{
    setObjectName(QStringLiteral("adCard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(6);

    auto* top = new QHBoxLayout();
    top->setSpacing(8);
    m_icon = new QLabel(this);
    m_icon->setObjectName(QStringLiteral("adCardIcon"));
    m_icon->setFixedSize(34, 34);
    m_icon->setAlignment(Qt::AlignCenter);
    top->addWidget(m_icon, 0, Qt::AlignTop);
    top->addStretch(1);
    m_switch = new ToggleSwitch(this);
    m_switch->setObjectName(QStringLiteral("adCardSwitch"));
    m_switch->setCheckable(true);
    m_switch->setFixedSize(kSwitchWidth, kSwitchHeight);
    m_switch->setAccessibleName(label);
    top->addWidget(m_switch, 0, Qt::AlignTop);
    column->addLayout(top);
    column->addStretch(1);

    m_label = new QLabel(label, this);
    m_label->setObjectName(QStringLiteral("adCardLabel"));
    m_label->setWordWrap(true);
    m_label->setTextFormat(Qt::PlainText);
    QFont f = m_label->font();
    f.setWeight(QFont::DemiBold);
    m_label->setFont(f);
    // At most two lines.
    m_label->setMaximumHeight(QFontMetrics(f).lineSpacing() * 2 + 2);
    column->addWidget(m_label);

    m_state = new QLabel(this);
    m_state->setObjectName(QStringLiteral("adCardState"));
    m_state->setTextFormat(Qt::PlainText);
    m_state->setWordWrap(true);
    column->addWidget(m_state);

    connect(m_switch, &QAbstractButton::clicked, this, [this](bool checked) {
        // The click has already flipped the switch, so the switch is set back to m_value, and the
        // action gets no call when there is no action, the card is busy or it is locked.
        if (!isChangeable()) {
            m_switch->setChecked(m_value);
            return;
        }
        // The owner decides what the card shows: it calls setValue.
        m_switch->setChecked(m_value);
        if (m_onChange)
            m_onChange(checked);
    });
    refresh();
}

void AdCard::setValue(bool value)
{
    m_value = value;
    refresh();
}

void AdCard::setBusy(bool busy)
{
    m_busy = busy;
    refresh();
}

void AdCard::setChangeAction(std::function<void(bool)> onChange)
{
    m_onChange = std::move(onChange);
    refresh();
}

void AdCard::setLocked(bool locked)
{
    // The early return stops a second call from installing a second opacity effect;
    // setGraphicsEffect with nullptr removes the fade.
    if (m_locked == locked)
        return;
    m_locked = locked;
    if (locked) {
        auto* faded = new QGraphicsOpacityEffect(this);
        faded->setOpacity(0.45);
        setGraphicsEffect(faded);
    } else {
        setGraphicsEffect(nullptr);
    }
    refresh();
}

// This condition also enables or disables the switch in refresh, so a card with no action looks
// disabled too.
bool AdCard::isChangeable() const { return m_onChange && !m_busy && !m_locked; }

// A label given in the constructor replaces the translated default, and only for its own state.
QString AdCard::stateText() const
{
    if (m_value)
        return m_onLabel ? *m_onLabel : AppLocalizations::translate(QStringLiteral("adsControlOn"));
    return m_offLabel ? *m_offLabel : AppLocalizations::translate(QStringLiteral("adsControlOff"));
}

// Called from every setter and on show, palette or language change, so the switch, icon, colours
// and state text always follow m_value and the current theme.
void AdCard::refresh()
{
    const ColorScheme& cs = adPanelScheme(this);
    const QColor accent = m_value ? cs.primary : cs.outline;
    m_switch->setChecked(m_value);
    m_switch->setEnabled(isChangeable());
    m_icon->setPixmap(MaterialIcon::pixmap(m_value ? MaterialIcon::ondemandVideo : MaterialIcon::block, accent, 20,
                                           devicePixelRatioF()));
    m_icon->setStyleSheet(
        QStringLiteral("background: %1; border-radius: 10px;").arg(adPanelCss(atOpacity(accent, 0.14))));
    m_label->setStyleSheet(QStringLiteral("color: %1;").arg(adPanelCss(cs.onSurface)));
    m_state->setText(stateText());
    m_state->setStyleSheet(QStringLiteral("color: %1;").arg(adPanelCss(m_value ? cs.primary : cs.onSurfaceVariant)));
    update();
}

void AdCard::changeEvent(QEvent* event)
{
    QFrame::changeEvent(event);
    // LanguageChange is handled so the default on and off texts are translated again.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::LanguageChange)
        refresh();
}

void AdCard::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    refresh();
}

void AdCard::paintEvent(QPaintEvent*)
{
    const ColorScheme& cs = adPanelScheme(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1 px antialiased border on pixel centres, so its outer edge is
    // not clipped at the widget bounds.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(m_value ? atOpacity(cs.primary, 0.45) : cs.outlineVariant, 1));
    p.setBrush(cs.surfaceContainerLow);
    p.drawRoundedRect(r, 14, 14);
}

// ---- AdCardGrid --------------------------------------------------------------

AdCardGrid::AdCardGrid(QList<QWidget*> cards, QWidget* parent)
    : QWidget(parent)
    , m_cards(std::move(cards))
{
    setObjectName(QStringLiteral("adCardGrid"));
    // The cards are reparented so the grid owns them; place() positions them by hand.
    for (QWidget* card : m_cards)
        card->setParent(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Height-for-width lets the parent layout ask heightForWidth, so the grid grows taller as it
    // narrows.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void AdCardGrid::setColumns(int columns)
{
    // The value is clamped to at least 1 because cardSizeAt, heightForWidth and place divide by
    // m_columns.
    columns = std::max(1, columns);
    if (columns == m_columns)
        return;
    m_columns = columns;
    updateGeometry();
    place();
}

QSize AdCardGrid::cardSizeAt(int width) const
{
    // Example: width 480 with 3 columns gives (480 - 2 * 10) / 3 = 153 wide, and lround(153 / 1.6)
    // = 96 tall.
    const int w = std::max(1, (width - (m_columns - 1) * kCardGap) / m_columns);
    const int h = int(std::lround(w / AdPanelParts::cardRatio(m_columns)));
    return QSize(w, h);
}

QSize AdCardGrid::cardSize() const { return cardSizeAt(width()); }

int AdCardGrid::heightForWidth(int width) const
{
    if (m_cards.isEmpty())
        return 0;
    // Rows are rounded up: 5 cards in 3 columns make 2 rows, so at width 480 the height is 2 * 96
    // + 10 = 202.
    const int rows = (int(m_cards.size()) + m_columns - 1) / m_columns;
    return rows * cardSizeAt(width).height() + (rows - 1) * kCardGap;
}

// The hint assumes a 480 px width; the real height comes from heightForWidth once the layout knows
// the width.
QSize AdCardGrid::sizeHint() const { return QSize(480, heightForWidth(480)); }

QSize AdCardGrid::minimumSizeHint() const { return QSize(200, 0); }

void AdCardGrid::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void AdCardGrid::place()
{
    const QSize card = cardSize();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (int i = 0; i < m_cards.size(); ++i) {
        const int row = i / m_columns;
        const int col = i % m_columns;
        int x = col * (card.width() + kCardGap);
        // In right-to-left layouts column 0 goes to the right edge: with width 480 and 153 px
        // cards it starts at x = 327.
        if (rtl)
            x = width() - x - card.width();
        // Rows stack downward by card height plus the gap, in the same order in both directions.
        m_cards[i]->setGeometry(x, row * (card.height() + kCardGap), card.width(), card.height());
    }
}

// ---- AdGroup -----------------------------------------------------------------

AdGroup::AdGroup(const QString& title, char32_t icon, const QColor& accent, int columns, QList<QWidget*> cards,
                 QWidget* parent)
    : QWidget(parent)
    , m_glyph(icon)
    , m_accent(accent)
{
    setObjectName(QStringLiteral("adGroup"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 20);
    column->setSpacing(10);
    auto* header = new QHBoxLayout();
    header->setSpacing(8);
    m_iconLabel = new QLabel(this);
    header->addWidget(m_iconLabel);
    m_title = new QLabel(title, this);
    m_title->setObjectName(QStringLiteral("adGroupTitle"));
    m_title->setTextFormat(Qt::PlainText);
    QFont f = m_title->font();
    f.setBold(true);
    f.setPixelSize(16);
    m_title->setFont(f);
    header->addWidget(m_title, 1);
    column->addLayout(header);
    m_grid = new AdCardGrid(std::move(cards), this);
    m_grid->setColumns(columns);
    column->addWidget(m_grid);
    refresh();
}

// Only one replacement is shown at a time: the old one is deleted later, the new one goes below
// the grid, and the grid is hidden while any replacement is set. Passing nullptr shows the grid
// again.
void AdGroup::setReplacement(QWidget* replacement)
{
    if (m_replacement == replacement)
        return;
    if (m_replacement)
        m_replacement->deleteLater();
    m_replacement = replacement;
    if (replacement) {
        replacement->setParent(this);
        static_cast<QVBoxLayout*>(layout())->addWidget(replacement);
        replacement->show();
    }
    m_grid->setVisible(!replacement);
}

void AdGroup::refresh()
{
    // An invalid accent colour means the theme's primary colour is used for the header icon.
    const QColor accent = m_accent.isValid() ? m_accent : adPanelScheme(this).primary;
    m_iconLabel->setPixmap(MaterialIcon::pixmap(m_glyph, accent, 20, devicePixelRatioF()));
    m_title->setStyleSheet(QStringLiteral("color: %1;").arg(adPanelCss(adPanelScheme(this).onSurface)));
}

void AdGroup::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Only palette changes restyle; the title text is set once and is not translated again here.
    if (event->type() == QEvent::PaletteChange)
        refresh();
}

void AdGroup::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refresh();
}

// ---- Builders ----------------------------------------------------------------

AdCard* AdPanelParts::adCard(bool value, const QString& label, std::function<void(bool)> onChange, bool busy,
                             std::optional<QString> onLabel, std::optional<QString> offLabel)
{
    return new AdCard(value, label, std::move(onChange), busy, std::move(onLabel), std::move(offLabel));
}

AdGroup* AdPanelParts::adGroup(const QString& title, char32_t icon, const QColor& accent, int columns,
                               QList<QWidget*> cards)
{
    // An empty card list makes no group, so callers must accept a null result.
    if (cards.isEmpty())
        return nullptr;
    return new AdGroup(title, icon, accent, columns, std::move(cards));
}

QFrame* AdPanelParts::note(const QString& text)
{
    auto* box = new QFrame();
    box->setObjectName(QStringLiteral("adPanelNote"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    auto* icon = new QLabel(box);
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* label = new QLabel(text, box);
    label->setObjectName(QStringLiteral("adPanelNoteText"));
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    row->addWidget(label, 1);
    // Styled once it knows its window's theme.
    auto restyle = [box, icon, label] {
        const ColorScheme& cs = adPanelScheme(box);
        icon->setPixmap(MaterialIcon::pixmap(MaterialIcon::infoOutline, cs.primary, 20, box->devicePixelRatioF()));
        box->setStyleSheet(QStringLiteral("QFrame#adPanelNote { background: %1; border: 1px solid %2; "
                                          "border-radius: 12px; }")
                               .arg(adPanelCss(atOpacity(cs.primary, 0.08)), adPanelCss(atOpacity(cs.primary, 0.25))));
        label->setStyleSheet(QStringLiteral("color: %1;").arg(adPanelCss(cs.onSurface)));
    };
    restyle();
    // The restyle lambda has already run once for a first look and is handed to a ProviderWatcher
    // tied to box for later restyling; the returned pointer is not needed.
    auto* watcher = new ProviderWatcher(box, restyle);
    Q_UNUSED(watcher);
    return box;
}

QFrame* AdPanelParts::readFailedBox(std::function<void()> retry)
{
    auto* box = new QFrame();
    box->setObjectName(QStringLiteral("settingReadFailed"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    auto* text = new QLabel(AppLocalizations::translate(QStringLiteral("loadFailedNetwork")), box);
    text->setObjectName(QStringLiteral("settingReadFailedText"));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text);
    // This icon uses the scheme found before the box is in a window; restyle sets it again with
    // the current scheme.
    auto* button = new QPushButton(MaterialIcon::icon(MaterialIcon::refresh, adPanelScheme(box).primary, 18),
                                   AppLocalizations::translate(QStringLiteral("tryAgain")), box);
    button->setObjectName(QStringLiteral("settingRetry"));
    button->setCursor(Qt::PointingHandCursor);
    column->addWidget(button, 0, Qt::AlignCenter);
    // The retry action is moved into the lambda, an empty function is ignored, and box as context
    // ends the connection when box is destroyed.
    QObject::connect(button, &QPushButton::clicked, box, [retry = std::move(retry)] {
        if (retry)
            retry();
    });
    auto restyle = [box, text, button] {
        const ColorScheme& cs = adPanelScheme(box);
        box->setStyleSheet(QStringLiteral("QFrame#settingReadFailed { background: %1; border-radius: 12px; }")
                               .arg(adPanelCss(atOpacity(cs.error, 0.08))));
        text->setStyleSheet(QStringLiteral("color: %1;").arg(adPanelCss(cs.error)));
        button->setIcon(MaterialIcon::icon(MaterialIcon::refresh, cs.primary, 18));
    };
    restyle();
    auto* watcher = new ProviderWatcher(box, restyle);
    Q_UNUSED(watcher);
    return box;
}
