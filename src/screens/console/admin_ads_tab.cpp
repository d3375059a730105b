/*
 * Runs the console's ads tab: a bar of three segment buttons (house, phone, web) with a refresh
 * button, a stack with one page per segment, and an add button that floats over the stack. The
 * house segment shows the ads read through AdminAdsService as cards in a ConsoleGrid. That grid
 * sits in a scroll area kept for the tab's life; the phone and web segments each host a panel that
 * is built anew whenever its segment is shown. Reading, switching, deleting and editing are
 * coroutines that share m_ads and m_loading, and rebuildHouse redraws the house page from them.
 * After each await they check a QPointer and m_closing, and a load also drops its answer when a
 * newer load has started. rebuild restyles everything from the theme and runs at construction,
 * when the ProviderWatcher calls back, and on a language or layout direction change.
 */
#include "screens/console/admin_ads_tab.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/app_localizations.h"
#include "core/material_icon.h"
#include "core/theme/base_theme.h"
#include "screens/console/ad_editor_page.h"
#include "screens/console/console_grid.h"
#include "screens/console/phone_ads_panel.h"
#include "screens/console/web_ads_panel.h"
#include "services/backend/admin_ads_service.h"
#include "services/files/network_image_loader.h"
#include "ui/control_style.h"
#include "ui/navigator.h"
#include "ui/screen_context.h"
#include "widgets/common/app_dialogs.h"
#include "widgets/common/empty_state_widget.h"
#include "widgets/reader/busy_spinner.h"
#include "widgets/settings/colored_background_option.h"

namespace {

// The button's height is also the room the grid leaves below its last row, together with the
// margin, so the floating button never covers the last cards.
constexpr int kAdsFabHeight = 56;
constexpr int kAdsFabMargin = 16;
// Every card shows the text and icon of this language only, and its text label is laid out right
// to left.
const QString kCardLanguage = QStringLiteral("ar");
// Material glyphs drawn only here.
constexpr char32_t kMoreVertGlyph = 0xe5d4; // more_vert

// The picture of an ad card: the Arabic icon through the shared image loader,
// a broken-image icon when it cannot be loaded, a campaign icon on a tint of
// the primary colour when the ad has no icon. Its "iconState" property tells
// which ("none", "loading", "loaded", "broken").
class AdPicture : public QWidget {
public:
    // The state is settled in a fixed order: no URL gives "none", a cached image gives "loaded",
    // and a URL that cannot be fetched or has failed before gives "broken". Each of these returns
    // early. Only a picture still "loading" connects to the loader and asks for its image.
    AdPicture(QString url, const ThemeData& theme, QWidget* parent)
        : QWidget(parent)
        , m_url(std::move(url))
        , m_primary(theme.colorScheme.primary)
        , m_error(theme.colorScheme.error)
    {
        setObjectName(QStringLiteral("adminAdPicture"));
        setMinimumHeight(40);
        if (m_url.isEmpty()) {
            setState(QStringLiteral("none"));
            return;
        }
        NetworkImageLoader& loader = NetworkImageLoader::instance();
        m_image = loader.cached(m_url);
        if (!m_image.isNull()) {
            setState(QStringLiteral("loaded"));
            return;
        }
        if (!NetworkImageLoader::isFetchable(m_url) || loader.hasFailed(m_url)) {
            setState(QStringLiteral("broken"));
            return;
        }
        setState(QStringLiteral("loading"));
        // Every request shares this one signal, so answers for other URLs are ignored. The
        // connection uses this widget as its context, so it ends when the picture is deleted.
        connect(&loader, &NetworkImageLoader::imageReady, this, [this](const QString& url, bool ok) {
            if (url != m_url)
                return;
            m_image = NetworkImageLoader::instance().cached(url);
            // An answer that claims success but leaves nothing in the cache still counts as
            // broken.
            setState(ok && !m_image.isNull() ? QStringLiteral("loaded") : QStringLiteral("broken"));
            update();
        });
        // The request is sent after connecting, so an answer emitted straight away is not missed.
        loader.request(m_url);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The box is inset 8 pixels on the top and sides and 2 at the bottom. A 120×80 picture
        // gets a 104×70 box and a glyph of 35 pixels, half the box's shorter side.
        const QRectF box = QRectF(rect()).adjusted(8, 8, -8, -2);
        QPainterPath clip;
        clip.addRoundedRect(box, 10, 10);
        const double glyph = std::min(box.height(), box.width()) * 0.5;
        if (m_url.isEmpty()) {
            p.fillPath(clip, atOpacity(m_primary, 0.10));
            MaterialIcon::paint(p, box, MaterialIcon::campaign, m_primary, glyph);
        } else if (!m_image.isNull()) {
            p.save();
            p.setClipPath(clip);
            const QSizeF fitted = QSizeF(m_image.size()).scaled(box.size(), Qt::KeepAspectRatio);
            p.drawImage(QRectF(box.center().x() - fitted.width() / 2, box.center().y() - fitted.height() / 2,
                               fitted.width(), fitted.height()),
                        m_image);
            p.restore();
        } else if (property("iconState").toString() == QLatin1String("broken")) {
            MaterialIcon::paint(p, box, MaterialIcon::brokenImage, m_error, glyph);
        }
    }

private:
    void setState(const QString& state) { setProperty("iconState", state); }

    QString m_url;
    QColor m_primary;
    QColor m_error;
    QImage m_image;
};

// The frame of a card: a rounded surface with a border in the status colour.
class AdCardFrame : public QWidget {
public:
    // Fill and border are fixed at construction; buildCard passes the border colour from the ad's
    // active state.
    AdCardFrame(const QColor& fill, const QColor& border, QWidget* parent)
        : QWidget(parent)
        , m_fill(fill)
        , m_border(border)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(m_border, 1.4));
        p.setBrush(m_fill);
        // The rectangle is inset by half the 1.4-pixel pen, so the stroke is not cut off at the
        // widget's edges.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.7, 0.7, -0.7, -0.7), 14, 14);
    }

private:
    QColor m_fill;
    QColor m_border;
};

// One line of text cut with an ellipsis to the label's width; the whole text
// stays in the "fullText" property.
class AdCardText : public QLabel {
public:
    // The Ignored horizontal policy stops a long text from widening the card. The text is cut
    // again on every resize, so it always fits the width the layout gives.
    AdCardText(QString text, QWidget* parent)
        : QLabel(parent)
        , m_full(std::move(text))
    {
        setProperty("fullText", m_full);
        setMinimumWidth(10);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        elide();
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        elide();
    }

private:
    void elide()
    {
        // The room excludes the label's contents margins (10 pixels a side in buildCard) and is
        // clamped at zero.
        const int room = std::max(0, contentsRect().width());
        setText(fontMetrics().elidedText(m_full, Qt::ElideRight, room));
    }

    QString m_full;
};

// Maps a segment to its localisation key; any value other than phone or web gives the house key.
QString adsSegmentKey(int segment)
{
    switch (segment) {
    case AdminAdsTab::phoneSegment:
        return QStringLiteral("adsSegmentPhone");
    case AdminAdsTab::webSegment:
        return QStringLiteral("adsSegmentWeb");
    default:
        return QStringLiteral("adsSegmentHouse");
    }
}

} // namespace

// Builds the segment bar, then the stack: the house page first, then two empty holders. The
// segment number is used directly as the stack index, so this page order must match the segment
// constants. The first rebuild and load come last, after every widget they touch exists.
AdminAdsTab::AdminAdsTab(QString orgCode, QString deviceCode, QString sessionToken, QWidget* parent)
    : QWidget(parent)
    , m_orgCode(std::move(orgCode))
    , m_deviceCode(std::move(deviceCode))
    , m_sessionToken(std::move(sessionToken))
{
    setObjectName(QStringLiteral("AdminAdsTab"));
    // Strong focus lets the tab receive key presses, so F5 reaches keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildSegmentBar();
    column->addWidget(m_segmentBar);

    m_stack = new QStackedWidget(this);
    m_stack->setObjectName(QStringLiteral("adsSegmentStack"));
    m_housePage = new QWidget(m_stack);
    m_housePage->setObjectName(QStringLiteral("houseAdsPage"));
    auto* houseColumn = new QVBoxLayout(m_housePage);
    houseColumn->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(m_housePage);
    // These holders stay empty until showSegmentPanel puts a panel in one.
    for (int i = 1; i < 3; ++i) {
        auto* holder = new QWidget(m_stack);
        holder->setObjectName(QStringLiteral("adsSegmentPage%1").arg(i));
        auto* holderColumn = new QVBoxLayout(holder);
        holderColumn->setContentsMargins(0, 0, 0, 0);
        m_stack->addWidget(holder);
    }
    column->addWidget(m_stack, 1);

    // The button is a child of the tab but in no layout, so it floats over the stack; placeFab
    // positions it and raises it.
    m_fab = new QPushButton(this);
    m_fab->setObjectName(QStringLiteral("adminAdsAddButton"));
    m_fab->setCursor(Qt::PointingHandCursor);
    m_fab->setFixedHeight(kAdsFabHeight);
    connect(m_fab, &QPushButton::clicked, this, [this] { openEditor(std::nullopt); });

    // The watcher is parented to the tab and calls rebuild whenever it fires.
    new ProviderWatcher(this, [this] { rebuild(); });
    rebuild();
    load();
}

// Marks the tab as closing; every coroutine checks this together with its QPointer after an await,
// before touching the tab.
AdminAdsTab::~AdminAdsTab() { m_closing = true; }

// An empty session token is passed to the services as no token at all.
std::optional<QString> AdminAdsTab::token() const
{
    if (m_sessionToken.isEmpty())
        return std::nullopt;
    return m_sessionToken;
}

// Auto-exclusion is off, so the checked state of the buttons is set only by styleSegmentBar. The
// stretches on both sides centre the three buttons, and the refresh button sits at the row's end.
void AdminAdsTab::buildSegmentBar()
{
    m_segmentBar = new QWidget(this);
    m_segmentBar->setObjectName(QStringLiteral("adsSegmentBar"));
    auto* row = new QHBoxLayout(m_segmentBar);
    row->setContentsMargins(16, 12, 16, 4);
    row->setSpacing(0);
    row->addStretch(1);
    for (int i = 0; i < 3; ++i) {
        auto* button = new QToolButton(m_segmentBar);
        button->setObjectName(QStringLiteral("adsSegment%1").arg(i));
        button->setCheckable(true);
        button->setAutoExclusive(false);
        button->setCursor(Qt::PointingHandCursor);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setMinimumHeight(40);
        button->setMinimumWidth(110);
        connect(button, &QToolButton::clicked, this, [this, i] { setSegment(i); });
        row->addWidget(button);
        m_segmentButtons << button;
    }
    row->addStretch(1);
    m_refresh = new QToolButton(m_segmentBar);
    m_refresh->setObjectName(QStringLiteral("adminAdsRefresh"));
    m_refresh->setCursor(Qt::PointingHandCursor);
    m_refresh->setAutoRaise(true);
    m_refresh->setFixedSize(40, 40);
    connect(m_refresh, &QToolButton::clicked, this, [this] { load(); });
    row->addWidget(m_refresh);
}

void AdminAdsTab::setSegment(int segment)
{
    // Segments outside the house to web range are ignored.
    if (segment < houseSegment || segment > webSegment)
        return;
    // Clicking the current segment's button unchecks it; restyling checks it again.
    if (segment == m_segment) {
        styleSegmentBar();
        return;
    }
    m_segment = segment;
    showSegmentPanel();
    rebuild();
}

// For the house segment no panel is made here, because rebuildHouse fills the house page. A panel
// added to a holder's layout becomes that holder's child.
void AdminAdsTab::showSegmentPanel()
{
    // A panel lives while its segment is shown; coming back builds it anew,
    // so it reads its switches again.
    if (m_panel)
        delete m_panel.data();
    m_stack->setCurrentIndex(m_segment);
    QWidget* holder = m_stack->widget(m_segment);
    if (m_segment == phoneSegment)
        m_panel = new PhoneAdsPanel();
    else if (m_segment == webSegment)
        m_panel = new WebAdsPanel(m_orgCode, m_deviceCode, m_sessionToken);
    if (m_panel)
        holder->layout()->addWidget(m_panel);
}

// Restyles the bar, the background and the add button. The add and refresh buttons show only on
// the house segment, and only that segment rebuilds its content here; the phone and web panels are
// left as they are.
void AdminAdsTab::rebuild()
{
    styleSegmentBar();
    const ThemeData& theme = ScreenContext::theme(this);
    const ColorScheme& cs = theme.colorScheme;
    QPalette pal = palette();
    pal.setColor(QPalette::Window, theme.scaffoldBackground);
    setPalette(pal);
    m_fab->setText(loc("adminAdsAdd"));
    m_fab->setIcon(MaterialIcon::icon(MaterialIcon::add, cs.onPrimaryContainer, 22));
    m_fab->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 16px;"
                                        " padding: 0 20px; font-weight: 700; font-size: 14px; }"
                                        " QPushButton:hover { background: %3; }")
                             .arg(ControlStyle::cssColor(cs.primaryContainer),
                                  ControlStyle::cssColor(cs.onPrimaryContainer),
                                  ControlStyle::cssColor(cs.primaryContainer.darker(106))));
    // The button is sized to its new text and icon before placeFab reads its size hint.
    m_fab->adjustSize();
    m_fab->setVisible(m_segment == houseSegment);
    m_refresh->setVisible(m_segment == houseSegment);
    placeFab();
    if (m_segment == houseSegment)
        rebuildHouse();
}

// The selected button gets the check icon and the secondary container colours; the others are
// transparent. With three buttons in right-to-left order, button 0 is the rightmost, so its right
// corners are rounded and button 2 gets the left ones.
void AdminAdsTab::styleSegmentBar()
{
    const ColorScheme& cs = ScreenContext::theme(this).colorScheme;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (int i = 0; i < m_segmentButtons.size(); ++i) {
        QToolButton* button = m_segmentButtons[i];
        const bool selected = i == m_segment;
        button->setChecked(selected);
        button->setText(loc(adsSegmentKey(i)));
        button->setIcon(selected ? MaterialIcon::icon(MaterialIcon::check, cs.onSecondaryContainer, 18) : QIcon());
        // The outer ends are rounded; the reading direction decides which end is first.
        const bool first = i == 0;
        const bool last = i == m_segmentButtons.size() - 1;
        const bool roundLeft = rtl ? last : first;
        const bool roundRight = rtl ? first : last;
        button->setStyleSheet(
            QStringLiteral("QToolButton { color: %1; background: %2; border: 1px solid %3; padding: 0 14px;"
                           " font-weight: 600; border-top-left-radius: %4px; border-bottom-left-radius: %4px;"
                           " border-top-right-radius: %5px; border-bottom-right-radius: %5px; %6 }"
                           " QToolButton:hover { background: %7; }")
                .arg(ControlStyle::cssColor(selected ? cs.onSecondaryContainer : cs.onSurface),
                     ControlStyle::cssColor(selected ? cs.secondaryContainer : QColor(Qt::transparent)),
                     ControlStyle::cssColor(cs.outline))
                .arg(roundLeft ? 20 : 0)
                .arg(roundRight ? 20 : 0)
                .arg(i > 0 ? (rtl ? QStringLiteral("border-right: none;") : QStringLiteral("border-left: none;"))
                           : QString())
                .arg(ControlStyle::cssColor(selected ? cs.secondaryContainer : atOpacity(cs.onSurface, 0.06))));
    }
    m_refresh->setToolTip(loc("refresh"));
    m_refresh->setIcon(MaterialIcon::icon(MaterialIcon::refresh, cs.onSurfaceVariant, 22));
}

// Picks one body for the house page: a spinner while loading, a failure state when there is no
// list, an empty message when the list has no ads, and otherwise the grid in the scroll area. The
// add button is raised after each one so it stays on top.
void AdminAdsTab::rebuildHouse()
{
    const ThemeData& theme = ScreenContext::theme(this);
    QLayout* column = m_housePage->layout();
    // The grid's scroll area stays for the tab's life, so a switch, a reload
    // or a change of look keeps where the operator had scrolled to.
    if (!m_houseScroll) {
        m_houseScroll = new QScrollArea(m_housePage);
        m_houseScroll->setObjectName(QStringLiteral("adminAdsScroll"));
        m_houseScroll->setFrameShape(QFrame::NoFrame);
        m_houseScroll->setWidgetResizable(true);
        m_houseScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_houseScroll->viewport()->setAutoFillBackground(false);
        m_houseScroll->hide();
        column->addWidget(m_houseScroll);
    }
    // The scroll area is never deleted here, only hidden; any other body is removed.
    if (m_houseBody && m_houseBody != m_houseScroll) {
        m_houseBody->hide();
        // Unparenting takes the old body out of the page's column at once, before the new body is
        // added. Its deletion waits for the event loop.
        m_houseBody->setParent(nullptr);
        m_houseBody->deleteLater();
    }
    m_houseBody = nullptr;
    m_grid = nullptr;
    if (m_loading) {
        auto* box = new QWidget(m_housePage);
        box->setObjectName(QStringLiteral("adminAdsLoading"));
        auto* centre = new QVBoxLayout(box);
        centre->addStretch(1);
        centre->addWidget(new BusySpinner(theme.colorScheme.primary, 36, box), 0, Qt::AlignCenter);
        centre->addStretch(1);
        m_houseBody = box;
    } else if (!m_ads) {
        auto* failed = new EmptyStateWidget(
            MaterialIcon::wifiOff, loc("loadFailedNetwork"), std::nullopt, [this] { load(); }, 64, m_housePage);
        failed->setObjectName(QStringLiteral("adminAdsLoadFailed"));
        m_houseBody = failed;
    } else if (m_ads->isEmpty()) {
        auto* empty = new QLabel(loc("adminAdsEmpty"), m_housePage);
        empty->setObjectName(QStringLiteral("adminAdsEmpty"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setWordWrap(true);
        empty->setContentsMargins(24, 24, 24, 24);
        empty->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 15px; }")
                                 .arg(ControlStyle::cssColor(theme.colorScheme.onSurfaceVariant)));
        m_houseBody = empty;
    }
    if (m_houseBody) {
        m_houseScroll->hide();
        column->addWidget(m_houseBody);
        m_fab->raise();
        return;
    }
    QScrollBar* bar = m_houseScroll->verticalScrollBar();
    // A load only hides the scroll area, which keeps its position meanwhile.
    const int kept = bar->value();
    m_grid = new ConsoleGrid();
    m_grid->setObjectName(QStringLiteral("adminAdsGrid"));
    // Room below the last row for the floating button.
    m_grid->setBottomRoom(kAdsFabHeight + kAdsFabMargin);
    QList<QWidget*> cards;
    for (const AdminAd& ad : std::as_const(*m_ads))
        cards << buildCard(ad, m_grid);
    m_grid->setCards(cards);
    // The old grid goes later: a card's switch may be what rebuilt it. The
    // new one takes its size at once, so the scroll bar has its range before
    // the kept position is put back.
    if (QWidget* old = m_houseScroll->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    m_houseScroll->setWidget(m_grid);
    m_houseScroll->show();
    const int width = m_houseScroll->viewport()->width();
    // Sizing the grid to the viewport width and its height for that width gives the scroll bar its
    // full range before the kept value is restored.
    m_grid->resize(width, m_grid->heightForWidth(width));
    bar->setValue(kept);
    m_houseBody = m_houseScroll;
    m_fab->raise();
}

// The border takes the primary colour for an active ad and the outline colour otherwise. An
// inactive ad fades its content to 60 % through an opacity effect on the content widget, so the
// frame's border stays at full strength. The picture takes the spare height.
QWidget* AdminAdsTab::buildCard(const AdminAd& ad, QWidget* parent)
{
    const ColorScheme& cs = ScreenContext::theme(this).colorScheme;
    const QColor status = ad.active ? cs.primary : cs.outline;
    auto* card = new AdCardFrame(cs.surfaceContainerLow, status, parent);
    card->setObjectName(QStringLiteral("adminAdCard_%1").arg(ad.id));
    card->setProperty("adId", ad.id);
    auto* outer = new QVBoxLayout(card);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget(card);
    content->setObjectName(QStringLiteral("adminAdContent"));
    outer->addWidget(content);
    if (!ad.active) {
        auto* faded = new QGraphicsOpacityEffect(content);
        faded->setOpacity(0.6);
        content->setGraphicsEffect(faded);
    }
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 6);
    column->setSpacing(2);
    column->addWidget(new AdPicture(ad.iconFor(kCardLanguage), ScreenContext::theme(this), content), 1);

    const QString arabicText = ad.textFor(kCardLanguage);
    // An empty text shows a dash, while the tooltip keeps the real text.
    const QString shown = arabicText.isEmpty() ? QStringLiteral("—") : arabicText;
    auto* text = new AdCardText(shown, content);
    text->setObjectName(QStringLiteral("adminAdText"));
    text->setLayoutDirection(Qt::RightToLeft);
    text->setAlignment(Qt::AlignCenter);
    text->setContentsMargins(10, 0, 10, 0);
    text->setStyleSheet(QStringLiteral("QLabel { color: %1; font-weight: 700; font-size: 13px; }")
                            .arg(ControlStyle::cssColor(cs.onSurface)));
    text->setToolTip(arabicText);
    column->addWidget(text);

    auto* bottom = new QHBoxLayout();
    bottom->setContentsMargins(8, 0, 4, 0);
    bottom->setSpacing(4);
    auto* chip = new QLabel(loc(ad.active ? "adminAdsActiveStatus" : "adminAdsInactiveStatus"), content);
    chip->setObjectName(QStringLiteral("adminAdStatus"));
    chip->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 8px; padding: 2px 8px;"
                                       " font-size: 11px; font-weight: 700; }")
                            .arg(ControlStyle::cssColor(status), ControlStyle::cssColor(atOpacity(status, 0.14))));
    bottom->addWidget(chip);
    bottom->addStretch(1);
    auto* activeSwitch = new ToggleSwitch(content);
    activeSwitch->setObjectName(QStringLiteral("adminAdSwitch"));
    activeSwitch->setCheckable(true);
    activeSwitch->setChecked(ad.active);
    activeSwitch->setFixedSize(40, 24);
    // The lambdas capture the id and a copy of the ad, not a reference into m_ads, which is
    // replaced on every reload or switch.
    const QString id = ad.id;
    connect(activeSwitch, &ToggleSwitch::clicked, this, [this, id](bool checked) { toggle(id, checked); });
    bottom->addWidget(activeSwitch);
    auto* menuButton = new QToolButton(content);
    menuButton->setObjectName(QStringLiteral("adminAdMenu"));
    menuButton->setAutoRaise(true);
    menuButton->setPopupMode(QToolButton::InstantPopup);
    menuButton->setIcon(MaterialIcon::icon(kMoreVertGlyph, cs.onSurfaceVariant, 20));
    // The instant-popup button would otherwise draw a menu arrow beside the icon.
    menuButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    auto* menu = new QMenu(menuButton);
    QAction* edit = menu->addAction(MaterialIcon::icon(MaterialIcon::edit, cs.onSurface, 18), loc("adminAdsEdit"));
    edit->setData(QStringLiteral("edit"));
    QAction* del = menu->addAction(MaterialIcon::icon(MaterialIcon::deleteOutline, cs.error, 18), loc("delete"));
    del->setData(QStringLiteral("delete"));
    const AdminAd copy = ad;
    connect(edit, &QAction::triggered, this, [this, copy] { openEditor(copy); });
    connect(del, &QAction::triggered, this, [this, id] { remove(id); });
    menuButton->setMenu(menu);
    bottom->addWidget(menuButton);
    column->addLayout(bottom);
    return card;
}

// The button sits in the bottom corner at the reading end: right when left to right, left when
// right to left. It is at least 120 by 56 pixels. A 800×600 tab with a 140×56 hint puts it at x =
// 800 − 16 − 140 = 644 and y = 600 − 16 − 56 = 528.
void AdminAdsTab::placeFab()
{
    const QSize size = m_fab->sizeHint().expandedTo(QSize(120, kAdsFabHeight));
    const int x = layoutDirection() == Qt::RightToLeft ? kAdsFabMargin : width() - kAdsFabMargin - size.width();
    m_fab->setGeometry(x, height() - kAdsFabMargin - size.height(), size.width(), size.height());
    m_fab->raise();
}

void AdminAdsTab::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeFab();
}

void AdminAdsTab::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Texts, the rounded ends of the bar and the button's side all depend on the language and
    // direction, so both changes rerun rebuild.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LayoutDirectionChange)
        rebuild();
}

void AdminAdsTab::keyPressEvent(QKeyEvent* event)
{
    // F5 reloads only on the house segment; on the others the key goes to the base class.
    if (event->key() == Qt::Key_F5 && m_segment == houseSegment) {
        load();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Each load takes a new generation number, and m_loading stays true until the newest load answers.
// If load 1 answers after load 2 has started, 1 ≠ 2, so its list is dropped and the spinner stays.
QCoro::Task<> AdminAdsTab::load()
{
    QPointer<AdminAdsTab> self(this);
    const quint64 generation = ++m_loadGeneration;
    m_loading = true;
    // The spinner stands in for the grid meanwhile.
    if (m_segment == houseSegment)
        rebuildHouse();
    std::optional<QList<AdminAd>> list = co_await AdminAdsService::adminList(m_deviceCode, m_orgCode, token());
    // Only the newest load's answer counts.
    if (!self || m_closing || generation != m_loadGeneration)
        co_return;
    m_ads = std::move(list);
    m_loading = false;
    if (m_segment == houseSegment)
        rebuildHouse();
}

// Switches the ad in m_ads at once and redraws the grid, which replaces the card whose switch was
// clicked; the old grid is deleted later for that reason. The ad as it was before is kept so a
// failed request can restore it.
QCoro::Task<> AdminAdsTab::toggle(QString id, bool active)
{
    QPointer<AdminAdsTab> self(this);
    std::optional<AdminAd> before;
    if (m_ads) {
        for (AdminAd& ad : *m_ads) {
            if (ad.id == id) {
                before = ad;
                ad = ad.copyWith({.active = active});
                break;
            }
        }
        // An id not found in the list changes nothing and causes no redraw, and it also means
        // nothing is restored on failure.
        if (before && m_segment == houseSegment)
            rebuildHouse();
    }
    const bool ok = co_await AdminAdsService::adminToggle(m_deviceCode, m_orgCode, token(), active, id);
    if (self && !m_closing && !ok && before && m_ads) {
        // Put the ad back where its id is now: the list may have been reloaded
        // (and reordered) meanwhile; an ad that is gone stays gone.
        for (AdminAd& ad : *m_ads) {
            if (ad.id == id) {
                ad = *before;
                if (m_segment == houseSegment)
                    rebuildHouse();
                break;
            }
        }
    }
    // The shared service is refreshed whether or not the request succeeded, and even when the tab
    // is already gone.
    AdminAdsService::instance().refresh();
}

// Asks for confirmation first; a cancelled dialog or a closed tab stops before any request is
// sent.
QCoro::Task<> AdminAdsTab::remove(QString id)
{
    QPointer<AdminAdsTab> self(this);
    const bool confirmed = co_await AppDialogs::showConfirm(this, loc("adminAdsDeleteConfirm"), QString(),
                                                            loc("confirm"), loc("cancel"), true);
    if (!self || m_closing || !confirmed)
        co_return;
    const bool ok = co_await AdminAdsService::adminDelete(m_deviceCode, m_orgCode, token(), id);
    // A failed delete leaves the list as it is and skips the service refresh.
    if (!ok)
        co_return;
    // The tab is checked again because it may have closed during the delete request.
    if (self && !m_closing)
        load();
    AdminAdsService::instance().refresh();
}

// Without a navigator nothing opens. The editor receives the ad (none for a new one) and the
// current number of ads, which is 0 when there is no list.
QCoro::Task<> AdminAdsTab::openEditor(std::optional<AdminAd> ad)
{
    QPointer<AdminAdsTab> self(this);
    Navigator* navigator = Navigator::of(this);
    if (!navigator)
        co_return;
    auto* page =
        new AdEditorPage(m_orgCode, m_deviceCode, m_sessionToken, std::move(ad), m_ads ? int(m_ads->size()) : 0);
    const QVariant result = co_await navigator->push(page);
    // Only a boolean true result from the page causes a reload; a cancel or any other value leaves
    // the list untouched.
    if (!(result.typeId() == QMetaType::Bool && result.toBool()))
        co_return;
    if (self && !m_closing)
        load();
    AdminAdsService::instance().refresh();
}
