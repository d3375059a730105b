/*
 * Builds the main menu screen: a fixed-height bar, a divider, and a scroll area that holds
 * MainMenuContent. MainMenuContent places the welcome box and the four cards itself, following the
 * window's width class. rebuild() runs once at construction and again whenever the ProviderWatcher
 * fires. It recolours the page, the cards and the help icon, then reapplies the content. Each card
 * tap leads to an open* method that pushes a Navigator route. The records route first waits on
 * AdGate. Each show of the screen asks AdminAdsService for a refresh.
 */
#include "screens/main_menu/main_menu_screen.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "core/app_localizations.h"
#include "core/material_icon.h"
#include "core/responsive_text.h"
#include "screens/main_menu/main_menu_card.h"
#include "services/backend/admin_ads_service.h"
#include "services/backend/pro_gate_service.h"
#include "core/theme/color_scheme.h"
#include "ui/navigator.h"
#include "ui/page_routes.h"
#include "ui/screen_context.h"
#include "widgets/common/ad_gate.h"
#include "widgets/common/app_bar_divider.h"
#include "widgets/common/app_logo.h"
#include "widgets/common/custom_snack_bar.h"
#include "widgets/common/placeholder_page.h"
#include "widgets/common/profile_button.h"
#include "widgets/common/settings_button.h"
#include "widgets/common/soft_shadow.h"

namespace {

// A fixed colour for the history card, not taken from the theme.
const QColor kIndigo(0xFF3F51B5);

// The bar: profile button at the start, the logo centred, help and settings at the end.
class MenuBar : public QWidget {
public:
    MenuBar(QWidget* start, QWidget* title, QList<QWidget*> end, QWidget* parent)
        : QWidget(parent)
        , m_start(start)
        , m_title(title)
        , m_end(std::move(end))
    {
        // The bar positions its children by hand in place(); it has no layout manager.
        setFixedHeight(MainMenuScreen::kBarHeight);
        m_start->setParent(this);
        m_title->setParent(this);
        for (QWidget* w : m_end)
            w->setParent(this);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        place();
    }
    bool event(QEvent* event) override
    {
        // A LayoutRequest arrives when a child's size hint changes, for example after the profile
        // button restyles. Without this, such a change would not move the children until the next
        // resize.
        if (event->type() == QEvent::LayoutDirectionChange || event->type() == QEvent::LayoutRequest)
            place();
        return QWidget::event(event);
    }

private:
    // Each widget gets its size hint, centred vertically. The x value is measured from the start
    // edge and mirrored in right-to-left. Example: a bar 400 wide with help and settings 40 wide
    // each puts settings at 352 and help at 308; in right-to-left, settings goes to 8.
    void place()
    {
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        auto put = [&](QWidget* w, int x) {
            const QSize s = w->sizeHint();
            const int left = rtl ? width() - x - s.width() : x;
            w->setGeometry(left, (height() - s.height()) / 2, s.width(), s.height());
        };
        put(m_start, 8);
        int x = 8;
        // The end widgets are placed from last to first, moving toward the centre with 4-pixel
        // gaps.
        for (int i = int(m_end.size()) - 1; i >= 0; --i) {
            const QSize s = m_end[i]->sizeHint();
            put(m_end[i], width() - x - s.width());
            x += s.width() + 4;
        }
        const QSize t = m_title->sizeHint();
        // The title is centred on the whole bar, so it needs no mirroring.
        m_title->setGeometry((width() - t.width()) / 2, (height() - t.height()) / 2, t.width(), t.height());
    }

    QWidget* m_start;
    QWidget* m_title;
    QList<QWidget*> m_end;
};

// The greeting: a rounded box with a faint primary-to-secondary wash.
class WelcomeBox : public QWidget {
public:
    explicit WelcomeBox(QWidget* parent)
        : QWidget(parent)
        , m_welcome(new QLabel(this))
        , m_choose(new QLabel(this))
    {
        setObjectName(QStringLiteral("welcomeBox"));
        m_welcome->setObjectName(QStringLiteral("welcomeMessage"));
        m_choose->setObjectName(QStringLiteral("chooseOption"));
        // Plain text means translated strings are never read as markup, and word wrap lets
        // heightForWidth grow as the box narrows.
        for (QLabel* label : {m_welcome, m_choose}) {
            label->setWordWrap(true);
            label->setTextFormat(Qt::PlainText);
        }
        m_layout = new QVBoxLayout(this);
        m_layout->addWidget(m_welcome);
        m_layout->addWidget(m_choose);
    }

    // Padding, spacing, radius and font sizes come from the width class. The texts are fetched
    // again here, so a call after a language change shows the new strings.
    void apply(const MainMenuWidthClass& c, const ColorScheme& cs)
    {
        m_radius = c.welcomeRadius;
        m_primary = cs.primary;
        m_secondary = cs.secondary;
        m_layout->setContentsMargins(c.welcomePadding, c.welcomePadding, c.welcomePadding, c.welcomePadding);
        m_layout->setSpacing(c.textGap);
        m_welcome->setText(AppLocalizations::translate(QStringLiteral("welcomeMessage")));
        m_choose->setText(AppLocalizations::translate(QStringLiteral("chooseOption")));
        const Qt::Alignment start = Qt::AlignLeading | Qt::AlignTop;
        m_welcome->setAlignment(start);
        m_choose->setAlignment(start);
        TextStyle{cs.onSurface, double(c.welcomeSize), 600}.applyTo(m_welcome);
        // Falls back to onSurface when the scheme has no valid onSurfaceVariant.
        const QColor variant = cs.onSurfaceVariant.isValid() ? cs.onSurfaceVariant : cs.onSurface;
        TextStyle{variant, double(c.chooseSize), std::nullopt}.applyTo(m_choose);
        update();
    }

    QLabel* welcome() const { return m_welcome; }
    QLabel* choose() const { return m_choose; }

    bool hasHeightForWidth() const override { return true; }
    // Gives the wrapped height for a width, which MainMenuContent uses to size the box and the
    // page.
    int heightForWidth(int width) const override { return m_layout->totalHeightForWidth(width); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        // The half-pixel inset puts the 1-pixel stroke fully inside the widget.
        box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
        QLinearGradient wash(rect().topLeft(), rect().bottomRight());
        wash.setColorAt(0, atOpacity(m_primary, 0.10));
        wash.setColorAt(1, atOpacity(m_secondary, 0.05));
        p.fillPath(box, wash);
        p.strokePath(box, QPen(atOpacity(m_primary, 0.25), 1));
    }

private:
    QLabel* m_welcome;
    QLabel* m_choose;
    QVBoxLayout* m_layout;
    double m_radius = 24;
    QColor m_primary;
    QColor m_secondary;
};

} // namespace

// The scrolling page: the welcome box and the card grid, placed by the width class.
class MainMenuContent : public QWidget {
public:
    // The cards are reparented here, and each hover step repaints this widget because it paints
    // the card shadows beneath the cards. The height-for-width policy lets the page's height
    // follow heightForWidth.
    MainMenuContent(QList<MainMenuCard*> cards, QWidget* parent)
        : QWidget(parent)
        , m_welcome(new WelcomeBox(this))
        , m_cards(std::move(cards))
    {
        setObjectName(QStringLiteral("mainMenuContent"));
        for (MainMenuCard* card : m_cards) {
            card->setParent(this);
            connect(card, &MainMenuCard::hoverValueChanged, this, [this] { update(); });
        }
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    WelcomeBox* welcome() const { return m_welcome; }

    // The class follows ResponsiveText::windowWidth(this), not this widget's own width.
    MainMenuWidthClass widthClass() const { return MainMenuScreen::widthClassFor(ResponsiveText::windowWidth(this)); }

    // The grid width is the width minus the page margin on both sides, floored at 0.
    double gridWidth(int width) const { return std::max(0.0, double(width - 2 * widthClass().pageMargin)); }

    // The scheme is stored so resizeEvent can reapply it to the welcome box when the width class
    // changes.
    void apply(const ColorScheme& cs)
    {
        m_scheme = cs;
        m_applied = widthClass();
        m_welcome->apply(m_applied, cs);
        relayout();
        updateGeometry();
        update();
    }

    bool hasHeightForWidth() const override { return true; }

    // Must give the same total that relayout produces. The rows are the card count divided by the
    // columns, rounded up: 4 cards in 3 columns give 2 rows. Each row is tile/kTileAspect tall,
    // with kTileGap between rows and gridGap above and below the grid.
    int heightForWidth(int width) const override
    {
        const MainMenuWidthClass c = widthClass();
        const double w = gridWidth(width);
        const int columns = MainMenuScreen::gridColumns(w);
        const double tile = MainMenuScreen::tileWidth(w, columns);
        const int rows = int((m_cards.size() + columns - 1) / columns);
        const double grid =
            rows * (tile / MainMenuScreen::kTileAspect) + std::max(0, rows - 1) * MainMenuScreen::kTileGap;
        return int(
            std::ceil(c.pageMargin + m_welcome->heightForWidth(int(w)) + c.gridGap + grid + c.gridGap + c.pageMargin));
    }

    // Uses at least 400 as the width, so a widget not yet laid out still reports a usable height.
    QSize sizeHint() const override { return QSize(400, heightForWidth(std::max(width(), 400))); }
    QSize minimumSizeHint() const override { return QSize(200, 0); }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        // Text sizes and spacing follow the window's width class.
        if (!(widthClass() == m_applied)) {
            m_applied = widthClass();
            m_welcome->apply(m_applied, m_scheme);
            updateGeometry();
        }
        // Cards move on every resize, because the tile width tracks the grid width even within a
        // class.
        relayout();
    }

    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::LayoutDirectionChange)
            relayout();
        return QWidget::event(event);
    }

    void paintEvent(QPaintEvent*) override
    {
        // Raised cards cast a shadow in their own colour.
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        for (MainMenuCard* card : m_cards) {
            const double h = card->hoverValue();
            // Cards at rest cast no shadow. The shadow is drawn at the card's geometry in this
            // widget, so it lies under the child card, which is painted afterward.
            if (h <= 0)
                continue;
            SoftShadow::paintRoundedRect(p, QRectF(card->geometry()), MainMenuCard::kRadius,
                                         atOpacity(card->color(), 0.35 * h), 8, 0, QPointF(0, 4));
        }
    }

private:
    // Places the welcome box at the margin, as wide as the grid and as tall as its heightForWidth.
    // The cards follow in row-major order. Example: with 2 columns, card 3 goes to row 1, column
    // 1.
    void relayout()
    {
        const MainMenuWidthClass c = widthClass();
        const double w = gridWidth(width());
        const int m = c.pageMargin;
        const int welcomeHeight = m_welcome->heightForWidth(int(w));
        m_welcome->setGeometry(m, m, int(w), welcomeHeight);
        const int columns = MainMenuScreen::gridColumns(w);
        const double tile = MainMenuScreen::tileWidth(w, columns);
        const double tileHeight = tile / MainMenuScreen::kTileAspect;
        const double top = m + welcomeHeight + c.gridGap;
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        for (int i = 0; i < m_cards.size(); ++i) {
            const int row = i / columns;
            const int column = i % columns;
            double x = m + column * (tile + MainMenuScreen::kTileGap);
            if (rtl)
                x = width() - x - tile;
            const double y = top + row * (tileHeight + MainMenuScreen::kTileGap);
            // toRect rounds to whole pixels, so neighbouring tiles may differ by a pixel.
            m_cards[i]->setGeometry(QRectF(x, y, tile, tileHeight).toRect());
        }
    }

    WelcomeBox* m_welcome;
    QList<MainMenuCard*> m_cards;
    ColorScheme m_scheme;
    MainMenuWidthClass m_applied{};
};

void MainMenuScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Runs on every show, so coming back to the menu can refresh ad settings that are older than
    // recheckAge.
    AdminAdsService::instance().refreshIfOlderThan(AdminAdsService::recheckAge);
}

MainMenuScreen::MainMenuScreen(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("MainMenuScreen"));
    setAutoFillBackground(true);

    // These are created without a parent; MenuBar reparents them.
    m_profile = new ProfileButton();
    m_logo = new AppLogo(56, false);
    m_help = new QToolButton();
    m_help->setObjectName(QStringLiteral("helpButton"));
    m_help->setAutoRaise(true);
    m_help->setCursor(Qt::PointingHandCursor);
    connect(m_help, &QToolButton::clicked, this, &MainMenuScreen::openHelp);
    m_settings = new SettingsButton();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new MenuBar(m_profile, m_logo, {m_help, m_settings}, this));
    column->addWidget(new AppBarDivider(this));

    // The order matters: rebuild, openOrganisation and the connects below use these indexes. The
    // history card carries the same openRecords placement that openRecords waits on.
    m_cards = {
        new MainMenuCard(QStringLiteral("qrGenerator"), QStringLiteral("qrGeneratorDesc"), MaterialIcon::qrCode),
        new MainMenuCard(QStringLiteral("qrReader"), QStringLiteral("qrReaderDesc"), MaterialIcon::qrCodeScanner),
        new MainMenuCard(QStringLiteral("smartInviteTitle"), QStringLiteral("smartInviteDesc"), MaterialIcon::badge),
        new MainMenuCard(QStringLiteral("qrHistory"), QStringLiteral("qrHistoryDesc"), MaterialIcon::history,
                         AdPlacement::openRecords),
    };
    connect(m_cards[0], &MainMenuCard::tapped, this, &MainMenuScreen::openCreator);
    connect(m_cards[1], &MainMenuCard::tapped, this, &MainMenuScreen::openReader);
    connect(m_cards[2], &MainMenuCard::tapped, this, &MainMenuScreen::openOrganisation);
    // A lambda is needed because openRecords returns a task, which the tapped() signal cannot use
    // directly; the task is discarded here.
    connect(m_cards[3], &MainMenuCard::tapped, this, [this] { openRecords(); });

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("mainMenuScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // setWidget makes the scroll area the content's parent. With a resizable widget and the
    // horizontal bar off, the content follows the viewport's width.
    m_content = new MainMenuContent(m_cards, nullptr);
    m_scroll->setWidget(m_content);
    // Both the viewport and the content are transparent, so the window background set in rebuild
    // shows through.
    m_scroll->viewport()->setAutoFillBackground(false);
    m_content->setAutoFillBackground(false);
    column->addWidget(m_scroll, 1);

    // Rebuilds whenever the watcher fires; the direct call builds the first state.
    m_watcher = new ProviderWatcher(this, [this] { rebuild(); });
    rebuild();
}

// The limits are strictly greater than, so a width of exactly 600 falls into the 400–600 class.
MainMenuWidthClass MainMenuScreen::widthClassFor(double w)
{
    if (w > 1200)
        return {40, 32, 24, 28, 18, 12, 40};
    if (w > 900)
        return {32, 28, 24, 26, 17, 12, 40};
    if (w > 600)
        return {24, 24, 22, 24, 16, 12, 32};
    if (w > 400)
        return {20, 20, 20, 22, 15, 8, 24};
    return {16, 16, 18, 20, 14, 8, 24};
}

int MainMenuScreen::gridColumns(double gridWidth)
{
    // Divides the grid by the largest tile plus one gap and rounds up, with at least 1 column.
    // Example: a grid 2.5 times (kMaxTileWidth + kTileGap) wide gets 3 columns, so no tile exceeds
    // the maximum.
    return std::max(1, int(std::ceil(gridWidth / (kMaxTileWidth + kTileGap))));
}

double MainMenuScreen::tileWidth(double gridWidth, int columns)
{
    // The space left after the gaps between columns, shared equally; a zero-width grid with one
    // column gives 0.
    return (gridWidth - kTileGap * (columns - 1)) / columns;
}

MainMenuWidthClass MainMenuScreen::widthClass() const { return m_content->widthClass(); }
// Reads the content's current width, so the result is valid only after the content has been laid
// out.
double MainMenuScreen::gridWidth() const { return m_content->gridWidth(m_content->width()); }
int MainMenuScreen::columns() const { return gridColumns(gridWidth()); }
QWidget* MainMenuScreen::welcomeBox() const { return m_content->welcome(); }

// Linear search by title key; returns nullptr when no card has that key.
MainMenuCard* MainMenuScreen::card(const QString& titleKey) const
{
    for (MainMenuCard* c : m_cards)
        if (c->titleKey() == titleKey)
            return c;
    return nullptr;
}

void MainMenuScreen::rebuild()
{
    const ThemeData& theme = ScreenContext::theme(this);
    const ColorScheme& cs = theme.colorScheme;
    QPalette pal = palette();
    // The background goes on the Window role, which autoFillBackground paints behind the
    // transparent scroll area.
    pal.setColor(QPalette::Window, theme.scaffoldBackground);
    setPalette(pal);

    m_cards[0]->setColor(cs.primary);
    m_cards[1]->setColor(cs.secondary);
    // Uses the same tertiary-to-secondary fallback as the card's pill colours.
    m_cards[2]->setColor(cs.tertiary.isValid() ? cs.tertiary : cs.secondary);
    m_cards[3]->setColor(kIndigo);
    // The organisation card shows "coming soon" while ProGateService reports that it is closed.
    m_cards[2]->setComingSoon(!ProGateService::isOpen());

    m_help->setToolTip(AppLocalizations::translate(QStringLiteral("helpGuideTitle")));
    m_help->setAccessibleName(m_help->toolTip());
    const int side = qRound(ResponsiveText::getResponsiveSize(this, 24));
    m_help->setIconSize(QSize(side, side));
    // The icon is redrawn as a pixmap in onSurface at a responsive size, so a theme change
    // recolours it.
    m_help->setIcon(QIcon(MaterialIcon::pixmap(MaterialIcon::menuBook, cs.onSurface, side)));
    m_profile->refreshStyle();
    // Runs after the cards' colours are set, then every card is repainted for the new theme.
    m_content->apply(cs);
    for (MainMenuCard* c : m_cards)
        c->update();
}

void MainMenuScreen::openCreator()
{
    if (Navigator* nav = Navigator::of(this)) {
        // When the route is not pushed, a placeholder page is pushed in its place.
        if (nav->pushRoute(PageRoutes::creator, QVariantMap{{QStringLiteral("mode"), QStringLiteral("regular")}}))
            return;
        auto* page = new PlaceholderPage(QStringLiteral("qrGenerator"));
        page->setObjectName(QStringLiteral("QRCreatorPlaceholder"));
        nav->pushAndForget(page);
    }
}

void MainMenuScreen::openReader()
{
    // A reader already on the stack (the pinned start screen) is brought back
    // instead of a second one being opened above it.
    if (Navigator* nav = Navigator::of(this))
        nav->showRoute(PageRoutes::reader);
}

void MainMenuScreen::openOrganisation()
{
    // The gate is checked again at tap time, so the pill and the message match the current state
    // even if rebuild has not run since it changed.
    const bool open = ProGateService::isOpen();
    m_cards[2]->setComingSoon(!open);
    if (!open) {
        CustomSnackBar::showInfo(this, AppLocalizations::translate(QStringLiteral("proComingSoon")));
        return;
    }
    if (Navigator* nav = Navigator::of(this))
        nav->pushRoute(PageRoutes::organisation);
}

QCoro::Task<> MainMenuScreen::openRecords()
{
    // The screen may be destroyed while the ad gate is awaited; the guarded pointer turns null,
    // and the check after the await stops the navigation.
    QPointer<MainMenuScreen> self(this);
    QCoro::Task<bool> gate = AdGate::watch(this, AdPlacement::openRecords);
    const bool allowed = co_await std::move(gate);
    if (!allowed || !self)
        co_return;
    if (Navigator* nav = Navigator::of(self))
        nav->pushRoute(PageRoutes::records);
}

void MainMenuScreen::openHelp()
{
    // Help opens a new route each time, unlike the reader, which is brought back.
    if (Navigator* nav = Navigator::of(this))
        nav->pushRoute(PageRoutes::help);
}
