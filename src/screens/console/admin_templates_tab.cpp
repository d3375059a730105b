/*
 * Shows the ready templates as a card grid inside a stacked widget, which switches between
 * loading, failed, empty and grid pages. load fetches the rows and their centre icons and discards
 * results overtaken by a newer load. Each TplCard calls back into the tab by row id for
 * publishing, deleting and opening, and by grid index for dragging. Every change to the rows
 * (toggling, deleting, reordering, publishing from the device, saving a random design, a saved
 * detail page) updates m_rows first, then rebuilds all cards and emits rowsChanged. Service
 * failures either restore the earlier value or show a snack bar and reload.
 */
#include "screens/console/admin_templates_tab.h"

#include <QDateTime>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <vector>

#include "core/file_storage.h"
#include "core/log.h"
#include "core/material_icon.h"
#include "core/theme/base_theme.h"
#include "screens/console/admin_template_detail_page.h"
#include "screens/console/admin_templates_dialogs.h"
#include "screens/console/admin_templates_style.h"
#include "screens/console/console_grid.h"
#include "screens/console/ready_template_admin.h"
#include "services/stores/qr_template_service.h"
#include "services/templates/ready_templates_service.h"
#include "ui/control_style.h"
#include "ui/navigator.h"
#include "ui/screen_context.h"
#include "widgets/common/app_dialogs.h"
#include "widgets/common/custom_snack_bar.h"
#include "widgets/common/qr_template_preview.h"
#include "widgets/reader/busy_spinner.h"
#include "widgets/settings/colored_background_option.h"

using AdminTemplatesStyle::text;
using ControlStyle::cssColor;

namespace {

// Wall-clock microseconds since the epoch, used as a stamp in the published body and the random
// record.
qint64 tplTabNowMicros()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A card's label: plain text in a font and a colour taken from its palette.
// The cards carry no style sheets, so a grid of a hundred builds quickly.
QLabel* tplCardLabel(const QString& text, const QColor& color, int pixelSize, int weight, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    QFont f = l->font();
    f.setPixelSize(pixelSize);
    f.setWeight(QFont::Weight(weight));
    l->setFont(f);
    QPalette palette = l->palette();
    palette.setColor(QPalette::WindowText, color);
    l->setPalette(palette);
    return l;
}

// The status chip: the text in a pill outlined in the text's colour.
class TplChip : public QLabel {
public:
    // The text colour comes from the palette, as in tplCardLabel.
    TplChip(const QString& text, const QColor& color, QWidget* parent)
        : QLabel(text, parent)
        , m_color(color)
    {
        setTextFormat(Qt::PlainText);
        QFont f = font();
        f.setPixelSize(10);
        f.setWeight(QFont::DemiBold);
        setFont(f);
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, color);
        setPalette(palette);
        // One pixel of outline, then the padding around the text.
        setContentsMargins(7, 2, 7, 2);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        {
            // The outline painter lives in its own block, so it has ended before QLabel paints the
            // text with a painter of its own.
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(m_color, 1));
            p.setBrush(Qt::NoBrush);
            // The half-pixel inset puts the 1-pixel pen on pixel centres, which keeps the outline
            // crisp. The radius is capped at 8 and at half the height: a chip 18 high has a
            // 17-high box and a radius of 8.
            const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
            const double radius = std::min(8.0, box.height() / 2);
            p.drawRoundedRect(box, radius, radius);
        }
        QLabel::paintEvent(event);
    }

private:
    QColor m_color;
};

// One row's card: the live preview, the name, and a bottom row with the status
// chip, the publish switch and the delete button. A press held for the drag
// delay starts a drag; a shorter click opens the row.
class TplCard : public QWidget {
public:
    // The publish state, colours and index are fixed when the card is built; any change to the
    // rows rebuilds every card rather than updating one.
    TplCard(AdminTemplatesTab* tab, int index, const ReadyTemplate& row, const QRStyleOptions& style,
            const ColorScheme& cs, const QString& lang, const QIcon& deleteIcon)
        : QWidget(nullptr)
        , m_tab(tab)
        , m_index(index)
        , m_id(row.id)
        , m_published(row.published)
        , m_primary(cs.primary)
        , m_outline(cs.outline)
        , m_fill(cs.surfaceContainerLow)
    {
        setObjectName(QStringLiteral("tplCard_") + row.id);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(8, 8, 8, 4);
        column->setSpacing(2);

        // Draws the style it is given, which is normally the display style with the centre-icon
        // bytes already filled in.
        m_preview = new QRTemplatePreview(style, 28, 10, this);
        m_preview->setObjectName(QStringLiteral("tplPreview"));
        m_preview->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        m_preview->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(m_preview, 1);

        const QString name = ReadyTemplateAdmin::displayName(row, lang);
        auto* title =
            tplCardLabel(name.isEmpty() ? text("templateUnnamed") : name, cs.onSurface, 13, QFont::Bold, this);
        title->setObjectName(QStringLiteral("tplName"));
        title->setAttribute(Qt::WA_TransparentForMouseEvents);
        title->setMinimumWidth(10);
        title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        // The full name is kept so resizeEvent can elide it again at any width.
        m_fullName = title->text();
        m_title = title;
        column->addWidget(title);

        auto* bottom = new QHBoxLayout();
        bottom->setSpacing(4);
        const QColor chipColor = m_published ? cs.primary : cs.outline;
        auto* chip =
            new TplChip(text(m_published ? "adminAdsActiveStatus" : "adminAdsInactiveStatus"), chipColor, this);
        chip->setObjectName(QStringLiteral("tplChip"));
        bottom->addWidget(chip);
        bottom->addStretch(1);
        m_switch = new ToggleSwitch(this);
        m_switch->setObjectName(QStringLiteral("tplPublish"));
        m_switch->setCheckable(true);
        m_switch->setChecked(m_published);
        m_switch->setFixedSize(40, 24);
        m_switch->setAccessibleName(text("adminAdsActiveStatus"));
        // The switch and the delete button report the row id rather than the index, so they still
        // find the right row if the list changes while a service call is pending.
        QObject::connect(m_switch, &QAbstractButton::toggled, this,
                         [tab, id = row.id](bool on) { tab->togglePublish(id, on); });
        bottom->addWidget(m_switch);
        auto* del = new QToolButton(this);
        del->setObjectName(QStringLiteral("tplDelete"));
        del->setAutoRaise(true);
        del->setCursor(Qt::PointingHandCursor);
        del->setToolTip(text("delete"));
        del->setAccessibleName(text("delete"));
        del->setIcon(deleteIcon);
        del->setIconSize(QSize(18, 18));
        QObject::connect(del, &QToolButton::clicked, this, [tab, id = row.id] { tab->deleteRow(id); });
        bottom->addWidget(del);
        column->addLayout(bottom);

        // When the single-shot press timer fires, a held press becomes a drag.
        m_pressTimer.setSingleShot(true);
        QObject::connect(&m_pressTimer, &QTimer::timeout, this, [this] { startDrag(); });
        // Unpublished cards show at 65% opacity.
        setFaded(m_published ? 1.0 : 0.65);
    }

    QRTemplatePreview* preview() const { return m_preview; }
    void setHighlighted(bool on)
    {
        // Skips the repaint when the highlight is unchanged, since dragMoved sets it on every
        // card.
        if (m_highlighted == on)
            return;
        m_highlighted = on;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        QPainterPath path;
        path.addRoundedRect(r, 14, 14);
        p.fillPath(path, underMouse() ? m_fill.darker(104) : m_fill);
        // The border is primary for a published row and outline otherwise; a drop-target highlight
        // overrides both with a 3-pixel primary border.
        QColor border = m_published ? m_primary : m_outline;
        double width = 1.2;
        if (m_highlighted) {
            border = m_primary;
            width = 3;
        }
        p.setPen(QPen(border, width));
        p.drawPath(path);
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        m_title->setText(m_title->fontMetrics().elidedText(m_fullName, Qt::ElideRight, m_title->width()));
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        // Only the left button arms the press; other buttons go to QWidget.
        if (event->button() != Qt::LeftButton)
            return QWidget::mousePressEvent(event);
        m_pressed = true;
        m_dragging = false;
        m_pressPos = event->position().toPoint();
        m_pressTimer.start(AdminTemplatesTab::dragDelayMs);
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (m_dragging) {
            m_tab->dragMoved(m_index, event->globalPosition().toPoint());
            return;
        }
        // Moving away before the delay is not a held press.
        if (m_pressed && (event->position().toPoint() - m_pressPos).manhattanLength() > 12)
            m_pressTimer.stop();
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return QWidget::mouseReleaseEvent(event);
        // Snapshot the state before resetting it: the timer still running means the delay had not
        // elapsed and no movement had cancelled it, so the release counts as a click.
        const bool wasPressed = m_pressed;
        const bool shortPress = m_pressTimer.isActive();
        m_pressed = false;
        m_pressTimer.stop();
        // A drag ends by restoring the card's normal opacity and handing the drop point to the
        // tab.
        if (m_dragging) {
            m_dragging = false;
            setFaded(m_published ? 1.0 : 0.65);
            QPointer<AdminTemplatesTab> tab(m_tab);
            tab->dragDropped(m_index, event->globalPosition().toPoint());
            return;
        }
        // A click opens the row only when it is released inside the card.
        if (wasPressed && shortPress && rect().contains(event->position().toPoint()))
            m_tab->openDetail(m_id);
    }

private:
    void startDrag()
    {
        // The timer only fires for a press that is still held; a release or a move beyond 12 px
        // stops it first.
        if (!m_pressed)
            return;
        m_dragging = true;
        // The copy under the pointer is taken before the card left in place fades.
        m_tab->dragMoved(m_index, QCursor::pos());
        setFaded(0.25);
    }
    void setFaded(double opacity)
    {
        // Full opacity removes the effect. A new effect replaces the previous one, which Qt
        // deletes.
        if (opacity >= 1.0) {
            setGraphicsEffect(nullptr);
            return;
        }
        auto* effect = new QGraphicsOpacityEffect(this);
        effect->setOpacity(opacity);
        setGraphicsEffect(effect);
    }

    AdminTemplatesTab* m_tab;
    int m_index;
    QString m_id;
    bool m_published;
    QColor m_primary;
    QColor m_outline;
    QColor m_fill;
    QRTemplatePreview* m_preview = nullptr;
    QLabel* m_title = nullptr;
    QString m_fullName;
    ToggleSwitch* m_switch = nullptr;
    QTimer m_pressTimer;
    QPoint m_pressPos;
    bool m_pressed = false;
    bool m_dragging = false;
    bool m_highlighted = false;
};

} // namespace

// load fetches the list through this pointer, which starts as the service's admin list.
AdminTemplatesTab::ListSource AdminTemplatesTab::listSource = &ReadyTemplatesService::adminList;

AdminTemplatesTab::AdminTemplatesTab(QString orgCode, QString deviceCode, QString sessionToken,
                                     std::function<void(std::function<void()>)> registerPublishAction, QWidget* parent)
    : QWidget(parent)
    , m_orgCode(std::move(orgCode))
    , m_deviceCode(std::move(deviceCode))
    , m_sessionToken(std::move(sessionToken))
    , m_registerPublishAction(std::move(registerPublishAction))
{
    setObjectName(QStringLiteral("adminTemplatesTab"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* head = new QHBoxLayout();
    head->setContentsMargins(16, 8, 16, 0);
    head->addStretch(1);
    m_refresh = new QToolButton(this);
    m_refresh->setObjectName(QStringLiteral("tplRefresh"));
    m_refresh->setAutoRaise(true);
    m_refresh->setCursor(Qt::PointingHandCursor);
    m_refresh->setIconSize(QSize(22, 22));
    // Refresh, the retry button and F5 all start a new load.
    connect(m_refresh, &QToolButton::clicked, this, [this] { load(); });
    head->addWidget(m_refresh);
    column->addLayout(head);

    m_pages = new QStackedWidget(this);
    column->addWidget(m_pages, 1);

    // Loading.
    m_loadingPage = new QWidget(m_pages);
    auto* lc = new QVBoxLayout(m_loadingPage);
    m_loadingSpinner = new BusySpinner(QColor(), 36, m_loadingPage);
    lc->addStretch(1);
    lc->addWidget(m_loadingSpinner, 0, Qt::AlignCenter);
    lc->addStretch(1);
    m_pages->addWidget(m_loadingPage);

    // Load failed.
    m_failedPage = new QWidget(m_pages);
    m_failedPage->setObjectName(QStringLiteral("tplLoadFailed"));
    auto* fc = new QVBoxLayout(m_failedPage);
    fc->setSpacing(14);
    fc->addStretch(1);
    m_failedIcon = new QLabel(m_failedPage);
    m_failedIcon->setAlignment(Qt::AlignCenter);
    fc->addWidget(m_failedIcon);
    m_failedText = new QLabel(m_failedPage);
    m_failedText->setAlignment(Qt::AlignCenter);
    m_failedText->setWordWrap(true);
    fc->addWidget(m_failedText);
    m_retry = new QToolButton(m_failedPage);
    m_retry->setObjectName(QStringLiteral("tplRetry"));
    m_retry->setCursor(Qt::PointingHandCursor);
    m_retry->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(m_retry, &QToolButton::clicked, this, [this] { load(); });
    fc->addWidget(m_retry, 0, Qt::AlignCenter);
    fc->addStretch(2);
    m_pages->addWidget(m_failedPage);

    // Empty.
    m_empty = new QLabel(m_pages);
    m_empty->setObjectName(QStringLiteral("tplEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    m_pages->addWidget(m_empty);

    // The grid.
    m_scroll = new QScrollArea(m_pages);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_grid = new ConsoleGrid();
    m_grid->setObjectName(QStringLiteral("tplGrid"));
    m_grid->setCardHeight(ConsoleGrid::kCardHeight);
    m_grid->setBottomRoom(88);
    m_scroll->setWidget(m_grid);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_grid->setAutoFillBackground(false);
    m_pages->addWidget(m_scroll);

    // The dice button floats over the body.
    m_fab = new QToolButton(this);
    m_fab->setObjectName(QStringLiteral("tplRandomize"));
    m_fab->setCursor(Qt::PointingHandCursor);
    m_fab->setFixedSize(56, 56);
    m_fab->setIconSize(QSize(26, 26));
    connect(m_fab, &QToolButton::clicked, this, [this] { pickKindThenRandomize(); });
    m_fabSpinner = new BusySpinner(QColor(), 24, m_fab);
    // (56 − 24) / 2 = 16, which centres the spinner in the floating button.
    m_fabSpinner->setGeometry(16, 16, 24, 24);
    m_fabSpinner->hide();

    auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    f5->setContext(Qt::WidgetWithChildrenShortcut);
    connect(f5, &QShortcut::activated, this, [this] { load(); });

    // On a theme or language change, the texts are applied again and the cards are rebuilt in the
    // new colours and language.
    m_watcher = new ProviderWatcher(this, [this] {
        applyTheme();
        rebuild();
    });
    // Texts and colours are set and the loading page is shown before the first load starts.
    applyTheme();
    rebuild();
    placeFab();
    load();

    // After the first frame, the hub receives the publish action.
    QTimer::singleShot(0, this, [this] {
        if (!m_registerPublishAction)
            return;
        // The registered action holds only a guarded pointer, so calling it after the tab is
        // destroyed does nothing.
        QPointer<AdminTemplatesTab> self(this);
        m_registerPublishAction([self] {
            if (self)
                self->publishFromDevice();
        });
    });
}

AdminTemplatesTab::~AdminTemplatesTab() = default;

// An empty session token is passed to the services as no token at all.
std::optional<QString> AdminTemplatesTab::token() const
{
    if (m_sessionToken.isEmpty())
        return std::nullopt;
    return m_sessionToken;
}

// Finds a card by the object name TplCard gives itself; returns nullptr when no card has that id.
QWidget* AdminTemplatesTab::cardOf(const QString& id) const
{
    for (QWidget* card : m_grid->cards()) {
        if (card->objectName() == QStringLiteral("tplCard_") + id)
            return card;
    }
    return nullptr;
}

// Also called from setBusy, because the floating button's icon depends on m_busy.
void AdminTemplatesTab::applyTheme()
{
    const ThemeData& theme = ScreenContext::theme(this);
    const ColorScheme& cs = theme.colorScheme;
    m_refresh->setIcon(MaterialIcon::icon(MaterialIcon::refresh, cs.primary, 22));
    m_refresh->setToolTip(text("readyTemplatesRetry") + QStringLiteral(" (F5)"));
    m_loadingSpinner->setColor(cs.primary);
    m_failedIcon->setPixmap(MaterialIcon::pixmap(MaterialIcon::cloudOff, cs.outline, 56, devicePixelRatioF()));
    m_failedText->setText(text("adminTplLoadFailed"));
    m_failedText->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 15px; }").arg(cssColor(cs.onSurface)));
    m_retry->setText(text("readyTemplatesRetry"));
    m_retry->setIcon(MaterialIcon::icon(MaterialIcon::refresh, cs.onPrimary, 18));
    m_retry->setStyleSheet(QStringLiteral("QToolButton { background: %1; color: %2; border: none; border-radius: 20px;"
                                          " padding: 10px 22px; font-weight: 600; }")
                               .arg(cssColor(cs.primary), cssColor(cs.onPrimary)));
    m_empty->setText(text("adminTplEmpty"));
    m_empty->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 15px; }").arg(cssColor(cs.onSurfaceVariant)));
    m_fab->setToolTip(text("adminTplRandomize"));
    m_fab->setAccessibleName(text("adminTplRandomize"));
    // While busy, the button shows only its spinner.
    m_fab->setIcon(m_busy ? QIcon() : MaterialIcon::icon(MaterialIcon::casino, cs.onPrimaryContainer, 26));
    m_fab->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none; border-radius: 16px; }"
                                        "QToolButton:hover { background: %2; }"
                                        "QToolButton:disabled { background: %3; }")
                             .arg(cssColor(cs.primaryContainer), cssColor(cs.primaryContainer.darker(108)),
                                  cssColor(cs.surfaceContainerHighest)));
    m_fabSpinner->setColor(cs.primary);
}

// The floating button is disabled while busy, so pickKindThenRandomize cannot be started from it a
// second time.
void AdminTemplatesTab::setBusy(bool busy)
{
    m_busy = busy;
    m_fab->setEnabled(!busy);
    m_fabSpinner->setVisible(busy);
    applyTheme();
}

void AdminTemplatesTab::placeFab()
{
    const int margin = 16;
    // The button sits at the bottom corner on the trailing side: left in right-to-left layouts,
    // and otherwise at width − 56 − 16, which is 928 in a tab 1000 wide.
    const int x = layoutDirection() == Qt::RightToLeft ? margin : width() - m_fab->width() - margin;
    m_fab->move(x, height() - m_fab->height() - margin);
    m_fab->raise();
}

void AdminTemplatesTab::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeFab();
}

void AdminTemplatesTab::keyPressEvent(QKeyEvent* event)
{
    // F5 reloads when the tab itself receives the key; every other key goes to QWidget.
    if (event->key() == Qt::Key_F5) {
        load();
        return;
    }
    QWidget::keyPressEvent(event);
}

void AdminTemplatesTab::rebuild()
{
    // The cards go: a drag under way ends with its card, its copy under the pointer too.
    if (m_dragGhost) {
        m_dragGhost->hide();
        m_dragGhost->deleteLater();
        m_dragGhost = nullptr;
    }
    // The new cards start without a highlight, so the remembered drop target is cleared as well.
    m_hoverTarget = -1;
    // Pages take precedence in this order: loading, then failed (no list), then empty, then the
    // grid.
    if (m_loading) {
        m_pages->setCurrentWidget(m_loadingPage);
        return;
    }
    if (!m_rows) {
        m_grid->setCards({});
        m_pages->setCurrentWidget(m_failedPage);
        return;
    }
    if (m_rows->isEmpty()) {
        m_grid->setCards({});
        m_pages->setCurrentWidget(m_empty);
        return;
    }
    const ColorScheme& cs = ScreenContext::theme(this).colorScheme;
    const QString lang = ScreenContext::language(this);
    const QIcon deleteIcon = MaterialIcon::icon(MaterialIcon::deleteOutline, cs.error, 18);
    QList<QWidget*> cards;
    cards.reserve(m_rows->size());
    for (int i = 0; i < int(m_rows->size()); ++i) {
        const ReadyTemplate& row = m_rows->at(i);
        const auto it = m_displayStyles.constFind(row.id);
        // A row without a computed display style shows its saved design, which has no centre-icon
        // bytes.
        const QRStyleOptions style = it != m_displayStyles.constEnd() ? *it : row.design.styleOptions;
        cards << new TplCard(this, i, row, style, cs, lang, deleteIcon);
    }
    m_grid->setCards(cards);
    m_pages->setCurrentWidget(m_scroll);
    // Keeps the floating button above the page just shown.
    m_fab->raise();
}

// Returns the row's materialised style, with the bytes of its centre-icon file added when the file
// is readable.
QCoro::Task<QRStyleOptions> AdminTemplatesTab::displayStyleFor(ReadyTemplate row)
{
    QCoro::Task<QRTemplate> materializing = ReadyTemplatesService::materialize(row, false);
    const QRTemplate t = co_await std::move(materializing);
    QRStyleOptions style = t.styleOptions;
    if (t.centerIconPath && !t.centerIconPath->isEmpty()) {
        if (const std::optional<QByteArray> bytes = FileStorage::readBlob(*t.centerIconPath))
            style.centerIconBytes = *bytes;
    }
    co_return style;
}

// Returns the bytes of the row's materialised centre icon; nullopt when there is no icon path or
// the read fails.
QCoro::Task<std::optional<QByteArray>> AdminTemplatesTab::centerIconFor(ReadyTemplate row)
{
    QCoro::Task<QRTemplate> materializing = ReadyTemplatesService::materialize(std::move(row), false);
    const QRTemplate t = co_await std::move(materializing);
    if (!t.centerIconPath || t.centerIconPath->isEmpty())
        co_return std::nullopt;
    co_return FileStorage::readBlob(*t.centerIconPath);
}

QCoro::Task<> AdminTemplatesTab::load()
{
    QPointer<AdminTemplatesTab> self(this);
    // Each load takes a new generation number; a load whose number is no longer the newest drops
    // its result.
    const int generation = ++m_loadGeneration;
    m_loading = true;
    rebuild();
    std::optional<QList<ReadyTemplate>> rows;
    try {
        QCoro::Task<std::optional<QList<ReadyTemplate>>> listing = listSource(m_deviceCode, m_orgCode, token());
        rows = co_await std::move(listing);
    } catch (const std::exception& e) {
        // A reply whose template list is no list reads as a failed load.
        qCWarning(lcTemplates) << "Console templates: list unreadable:" << e.what();
        rows.reset();
    }
    // Stops if the tab was destroyed or a newer load started while this one was listing.
    if (!self || generation != m_loadGeneration)
        co_return;
    QHash<QString, QRStyleOptions> styles;
    if (rows) {
        // A row's centre icon depends only on its built-in value and its own
        // icon path: each distinct pair is materialised and read once, all of
        // them at once; the rows show when all are done.
        std::vector<QCoro::Task<std::optional<QByteArray>>> tasks;
        QHash<QString, int> taskOfIcon;
        std::vector<int> rowTask;
        rowTask.reserve(size_t(rows->size()));
        for (const ReadyTemplate& row : *rows) {
            // Rows with the same built-in value and the same icon path share one key and one task.
            // For example, three rows with the same built-in value and no icon path cause a single
            // materialisation.
            const QString key =
                row.builtinIcon.value_or(QString()) + QLatin1Char('\n') + row.design.centerIconPath.value_or(QString());
            auto it = taskOfIcon.constFind(key);
            if (it == taskOfIcon.constEnd()) {
                it = taskOfIcon.insert(key, int(tasks.size()));
                tasks.push_back(centerIconFor(row));
            }
            rowTask.push_back(*it);
        }
        std::vector<std::optional<QByteArray>> icons(tasks.size());
        for (size_t i = 0; i < tasks.size(); ++i)
            icons[i] = co_await std::move(tasks[i]);
        for (int i = 0; i < int(rows->size()); ++i) {
            QRStyleOptions style = rows->at(i).design.styleOptions;
            // rowTask[i] holds the index of the task that serves row i; a row whose icon could not
            // be read keeps its design style unchanged.
            if (const std::optional<QByteArray>& icon = icons[size_t(rowTask[size_t(i)])])
                style.centerIconBytes = *icon;
            styles.insert(rows->at(i).id, style);
        }
        // Checked again because the icon reads also waited.
        if (!self || generation != m_loadGeneration)
            co_return;
    }
    // A nullopt list leaves no display styles and selects the failed page.
    m_rows = std::move(rows);
    m_displayStyles = std::move(styles);
    m_loading = false;
    rebuild();
    Q_EMIT loaded();
}

QCoro::Task<> AdminTemplatesTab::togglePublish(QString id, bool published)
{
    QPointer<AdminTemplatesTab> self(this);
    std::optional<ReadyTemplate> before;
    if (m_rows) {
        for (ReadyTemplate& row : *m_rows) {
            if (row.id == id) {
                before = row;
                // The change shows at once; the original row is kept so it can be restored if the
                // service refuses.
                row = row.copyWith(published);
                break;
            }
        }
    }
    if (before) {
        // The switch that asked may be the sender: the cards are rebuilt after it returns.
        QTimer::singleShot(0, this, [this] { rebuild(); });
        Q_EMIT rowsChanged();
    }
    // The service is called even when the id is not in the current list.
    QCoro::Task<bool> publishing = ReadyTemplatesService::adminPublish(m_deviceCode, id, m_orgCode, published, token());
    const bool ok = co_await std::move(publishing);
    // Nothing is restored after success, after the tab is gone, or when the row was not in the
    // list.
    if (ok || !self || !before || !m_rows)
        co_return;
    // The row goes back where its id is now (the list may have been reloaded
    // or reordered meanwhile); a row no longer listed is left alone.
    for (ReadyTemplate& row : *m_rows) {
        if (row.id == id) {
            row = row.copyWith(before->published);
            rebuild();
            Q_EMIT rowsChanged();
            break;
        }
    }
}

QCoro::Task<> AdminTemplatesTab::deleteRow(QString id)
{
    QPointer<AdminTemplatesTab> self(this);
    QCoro::Task<bool> asking = AdminTemplatesDialogs::confirmDelete(this);
    const bool yes = co_await std::move(asking);
    // Nothing is sent unless the operator confirms.
    if (!yes || !self)
        co_return;
    QCoro::Task<bool> deleting = ReadyTemplatesService::adminDelete(m_deviceCode, id, m_orgCode, token());
    const bool ok = co_await std::move(deleting);
    if (!ok || !self || !m_rows)
        co_return;
    // Only a confirmed deletion removes the row; on failure the grid stays as it was.
    m_rows->removeIf([&id](const ReadyTemplate& row) { return row.id == id; });
    rebuild();
    Q_EMIT rowsChanged();
}

int AdminTemplatesTab::dropTargetAt(int from, const QPoint& globalPos) const
{
    // Returns −1 when the point is outside every cell, on the dragged card itself, or past the
    // last row.
    const int index = m_grid->indexAt(m_grid->mapFromGlobal(globalPos));
    if (index < 0 || index == from || !m_rows || index >= int(m_rows->size()))
        return -1;
    return index;
}

void AdminTemplatesTab::dragMoved(int from, const QPoint& globalPos)
{
    // An index outside the current cards is ignored.
    if (from < 0 || from >= int(m_grid->cards().size()))
        return;
    if (!m_dragGhost) {
        // A copy of the card, sized like a grid cell, follows the pointer.
        QWidget* origin = m_grid->cards().at(from);
        m_dragGhost = new QLabel(this);
        m_dragGhost->setObjectName(QStringLiteral("tplDragGhost"));
        m_dragGhost->setAttribute(Qt::WA_TransparentForMouseEvents);
        const QRect cell = m_grid->cellRect(from);
        m_dragGhost->setScaledContents(true);
        // The ghost shows a snapshot of the card, scaled to one grid cell.
        m_dragGhost->setPixmap(origin->grab());
        m_dragGhost->resize(cell.size());
        m_dragGhost->show();
        m_dragGhost->raise();
    }
    const QPoint local = mapFromGlobal(globalPos);
    // The ghost is centred on the pointer in the tab's coordinates.
    m_dragGhost->move(local - QPoint(m_dragGhost->width() / 2, m_dragGhost->height() / 2));
    const int target = dropTargetAt(from, globalPos);
    // The highlights are updated only when the target changes; −1 clears them all.
    if (target != m_hoverTarget) {
        for (int i = 0; i < int(m_grid->cards().size()); ++i) {
            if (auto* card = dynamic_cast<TplCard*>(m_grid->cards().at(i)))
                card->setHighlighted(i == target);
        }
        m_hoverTarget = target;
    }
}

void AdminTemplatesTab::dragDropped(int from, const QPoint& globalPos)
{
    // The target is computed before the ghost goes.
    const int target = dropTargetAt(from, globalPos);
    if (m_dragGhost) {
        m_dragGhost->deleteLater();
        m_dragGhost = nullptr;
    }
    m_hoverTarget = -1;
    // The dropped card asked from inside its own event: the grid is rebuilt after it.
    QTimer::singleShot(0, this, [this, from, target] {
        // Without a target, the cards are rebuilt, which clears every highlight.
        if (target < 0) {
            rebuild();
            return;
        }
        reorder(from, target);
    });
}

QCoro::Task<> AdminTemplatesTab::reorder(int from, int to)
{
    if (!m_rows)
        co_return;
    // When moved returns nothing, the order stays as it is and nothing is saved.
    std::optional<QList<ReadyTemplate>> next = ReadyTemplateAdmin::moved(*m_rows, from, to);
    if (!next)
        co_return;
    m_rows = std::move(next);
    // The new order shows before it is saved.
    rebuild();
    Q_EMIT rowsChanged();
    QCoro::Task<> persisting = persistOrder();
    co_await std::move(persisting);
}

QCoro::Task<> AdminTemplatesTab::persistOrder()
{
    QPointer<AdminTemplatesTab> self(this);
    if (!m_rows)
        co_return;
    // The save callable copies the device, organisation and session, so it never reads from the
    // tab.
    const QString device = m_deviceCode;
    const QString org = m_orgCode;
    const std::optional<QString> session = token();
    ReadyTemplateAdmin::SaveOrder save = [device, org, session](ReadyTemplate row, qint64 sortOrder) {
        return ReadyTemplatesService::adminSave(row.builtinIcon, device, row.name, org, row.published, session,
                                                sortOrder, row.design.toJson(), row.id);
    };
    QCoro::Task<ReadyTemplateAdmin::PersistOutcome> persisting =
        ReadyTemplateAdmin::persistOrder(*m_rows, save, [self] { return !self.isNull(); });
    const ReadyTemplateAdmin::PersistOutcome outcome = co_await std::move(persisting);
    if (!self)
        co_return;
    if (m_rows) {
        // Saved rows replace their own where they are now.
        for (const ReadyTemplate& saved : outcome.rows) {
            for (ReadyTemplate& row : *m_rows) {
                if (row.id == saved.id)
                    row.sortOrder = saved.sortOrder;
            }
        }
    }
    // Emitted whether or not every save succeeded.
    Q_EMIT orderPersisted();
    if (outcome.failed) {
        // Some row kept its old place on the backend: show the backend's order.
        CustomSnackBar::showError(this, text("adminAdsSaveFailed"));
        load();
    }
}

QCoro::Task<> AdminTemplatesTab::publishFromDevice()
{
    QPointer<AdminTemplatesTab> self(this);
    QCoro::Task<QList<QRTemplate>> reading = QRTemplateService::getTemplatesByType(QRTemplateType::custom);
    const QList<QRTemplate> custom = co_await std::move(reading);
    if (!self)
        co_return;
    // With no custom templates on the device, an info message is shown and no dialog opens.
    if (custom.isEmpty()) {
        CustomSnackBar::showInfo(this, text("adminTplNoCustomSource"));
        co_return;
    }
    QCoro::Task<std::optional<QRTemplate>> picking = AdminTemplatesDialogs::pickSource(this, custom);
    const std::optional<QRTemplate> chosen = co_await std::move(picking);
    if (!self || !chosen)
        co_return;
    QCoro::Task<std::optional<QString>> naming = AdminTemplatesDialogs::askPublishName(this, *chosen);
    const std::optional<QString> name = co_await std::move(naming);
    if (!self || !name)
        co_return;
    const QString trimmed = name->trimmed();
    // The trimmed name may be empty.
    const ordered_json body = ReadyTemplateAdmin::publishJson(*chosen, trimmed, tplTabNowMicros());
    // The sort order equals the current row count, which places the new row last.
    const qint64 sortOrder = m_rows ? m_rows->size() : 0;
    // The row is saved unpublished, with no built-in value and no id, so the backend creates a new
    // row.
    QCoro::Task<std::optional<ReadyTemplate>> saving = ReadyTemplatesService::adminSave(
        std::nullopt, m_deviceCode, trimmed, m_orgCode, false, token(), sortOrder, body, std::nullopt);
    const std::optional<ReadyTemplate> saved = co_await std::move(saving);
    if (!self)
        co_return;
    if (!saved) {
        CustomSnackBar::showError(this, text("adminAdsSaveFailed"));
        co_return;
    }
    if (!m_rows)
        m_rows = QList<ReadyTemplate>();
    m_rows->append(*saved);
    rebuild();
    Q_EMIT rowsChanged();
}

QCoro::Task<> AdminTemplatesTab::pickKindThenRandomize()
{
    QPointer<AdminTemplatesTab> self(this);
    // Does nothing while a random design is still being generated or saved.
    if (m_busy)
        co_return;
    QCoro::Task<std::optional<AdminTemplatesDialogs::KindChoice>> picking = AdminTemplatesDialogs::pickKind(this);
    const std::optional<AdminTemplatesDialogs::KindChoice> choice = co_await std::move(picking);
    if (!self || !choice)
        co_return;
    // kindOfTile maps the picked tile to a kind, which may be none for the no-kind tile.
    QCoro::Task<> generating = randomize(ReadyTemplateAdmin::kindOfTile(choice->tile), choice->transparent);
    co_await std::move(generating);
}

QCoro::Task<> AdminTemplatesTab::randomize(std::optional<QString> kind, bool transparent)
{
    QPointer<AdminTemplatesTab> self(this);
    setBusy(true);
    QCoro::Task<std::optional<RandomTemplateResult>> generating =
        TemplateRandomizer::generateVerified(kind, transparent);
    const std::optional<RandomTemplateResult> result = co_await std::move(generating);
    if (!self)
        co_return;
    // The busy state is cleared before the preview dialog opens.
    setBusy(false);
    if (!result) {
        CustomSnackBar::showError(this, text("adminTplRandomizeFailed"));
        co_return;
    }
    QCoro::Task<> previewing = showRandomPreview(*result);
    co_await std::move(previewing);
}

QCoro::Task<> AdminTemplatesTab::showRandomPreview(RandomTemplateResult result)
{
    QPointer<AdminTemplatesTab> self(this);
    QCoro::Task<AdminTemplatesDialogs::PreviewChoice> asking =
        AdminTemplatesDialogs::randomPreview(this, result.png, [self] {
            if (self)
                Q_EMIT self->randomPreviewShown();
        });
    const AdminTemplatesDialogs::PreviewChoice choice = co_await std::move(asking);
    if (!self)
        co_return;
    if (choice == AdminTemplatesDialogs::PreviewChoice::regenerate) {
        const ReadyTemplateAdmin::RandomRequest again = ReadyTemplateAdmin::regenerateRequest(result);
        // Regenerating goes through randomize again, with the kind and transparency taken from the
        // previous result.
        QCoro::Task<> generating = randomize(again.kind, again.transparent);
        co_await std::move(generating);
    } else if (choice == AdminTemplatesDialogs::PreviewChoice::save) {
        QCoro::Task<> saving = saveRandom(result);
        co_await std::move(saving);
    }
}

QCoro::Task<> AdminTemplatesTab::saveRandom(RandomTemplateResult result)
{
    QPointer<AdminTemplatesTab> self(this);
    setBusy(true);
    const QDateTime now = QDateTime::currentDateTime();
    // The name combines the translated prefix with the current time in milliseconds.
    const QString name = ReadyTemplateAdmin::randomName(text("adminTplRandomName"), now.toMSecsSinceEpoch());
    const QRTemplate record = ReadyTemplateAdmin::randomRecord(result, name, tplTabNowMicros(), now);
    const qint64 sortOrder = m_rows ? m_rows->size() : 0;
    // Saved unpublished and last in the order, with the built-in value the random result implies.
    QCoro::Task<std::optional<ReadyTemplate>> saving =
        ReadyTemplatesService::adminSave(ReadyTemplateAdmin::randomBuiltin(result), m_deviceCode, name, m_orgCode,
                                         false, token(), sortOrder, record.toJson(), std::nullopt);
    const std::optional<ReadyTemplate> saved = co_await std::move(saving);
    if (!self)
        co_return;
    setBusy(false);
    if (!saved) {
        CustomSnackBar::showError(this, text("adminAdsSaveFailed"));
        co_return;
    }
    CustomSnackBar::showSuccess(this, text("adminTplRandomSaved"));
    if (!m_rows)
        m_rows = QList<ReadyTemplate>();
    m_rows->append(*saved);
    rebuild();
    Q_EMIT rowsChanged();
}

QCoro::Task<> AdminTemplatesTab::openDetail(QString id)
{
    QPointer<AdminTemplatesTab> self(this);
    if (!m_rows)
        co_return;
    std::optional<ReadyTemplate> row;
    // The last row with that id is the one opened.
    for (const ReadyTemplate& r : *m_rows) {
        if (r.id == id)
            row = r;
    }
    Navigator* nav = Navigator::of(this);
    if (!row || !nav)
        co_return;
    auto* page =
        new AdminTemplateDetailPage(*row, m_orgCode, m_deviceCode, m_sessionToken, ScreenContext::language(this));
    QCoro::Task<QVariant> pushing = nav->push(page);
    const QVariant result = co_await std::move(pushing);
    // Only a result that converts to ReadyTemplate is applied, so returning with no value changes
    // nothing.
    if (!self || !result.canConvert<ReadyTemplate>())
        co_return;
    const ReadyTemplate saved = result.value<ReadyTemplate>();
    // The display style is worked out again through materialisation, so the card shows the saved
    // centre icon.
    QCoro::Task<QRStyleOptions> styling = displayStyleFor(saved);
    const QRStyleOptions style = co_await std::move(styling);
    if (!self)
        co_return;
    if (!m_rows)
        m_rows = QList<ReadyTemplate>();
    bool replaced = false;
    // Every row with the saved id is replaced; if none is found, the saved row is added at the
    // end.
    for (ReadyTemplate& r : *m_rows) {
        if (r.id == saved.id) {
            r = saved;
            replaced = true;
        }
    }
    if (!replaced)
        m_rows->append(saved);
    m_displayStyles.insert(saved.id, style);
    rebuild();
    Q_EMIT rowsChanged();
}
