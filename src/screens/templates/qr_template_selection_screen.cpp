/*
 * Shows the user's QR templates in a grid and lets them pick one, mark several for deletion,
 * toggle favourites, and import, share or sync templates. It can also preview, test or edit the
 * picked template before handing it back through `onTemplateSelected`. `buildUi` creates the
 * widget tree once with no text or colour. `applyStyle` fills in translations, icons and style
 * sheets, and runs again on provider, palette, language, direction and parent changes. `refresh`
 * derives every widget's visibility from a few state members: `m_favoritesView`, `m_multiSelect`,
 * `m_marked`, `m_selected` and `m_loading`. `loadAllTemplates` refills the model and guards
 * against stale results with a generation counter. The coroutine actions keep a `QPointer` to the
 * screen and stop after any await that outlives it.
 */
#include "screens/templates/qr_template_selection_screen.h"

#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSet>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent>
#include <QCoroFuture>
#include <exception>
#include <stdexcept>

#include "core/app_localizations.h"
#include "core/desktop_gate_service.h"
#include "core/file_storage.h"
#include "core/log.h"
#include "core/material_icon.h"
#include "core/theme/color_scheme.h"
#include "qr/read/qr_decoder_platform.h"
#include "platform/open_file_dialog.h"
#include "qr/render/qr_generator_service.h"
#include "screens/templates/template_grid_model.h"
#include "screens/templates/template_grid_view.h"
#include "screens/templates/template_sync_screen.h"
#include "services/files/file_service.h"
#include "services/stores/qr_template_service.h"
#include "services/templates/ready_templates_service.h"
#include "services/templates/template_sync_service.h"
#include "ui/control_style.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"
#include "ui/page_routes.h"
#include "ui/screen_context.h"
#include "ui/template_edit_request.h"
#include "widgets/common/admin_ads_bar.h"
#include "widgets/common/app_dialogs.h"
#include "widgets/common/custom_snack_bar.h"
#include "widgets/common/qr_template_preview.h"
#include "widgets/reader/busy_spinner.h"

namespace {

// Looks up the translation of a fixed Latin-1 key; every literal key on this screen goes through
// it.
QString selText(const char* key) { return AppLocalizations::translate(QString::fromLatin1(key)); }

// The real open-file dialog: one existing file, no type filter.
QCoro::Task<std::optional<QString>> openFileDialog(QWidget* parent)
{
    // The request has a title and an object name but no filter, so the dialog accepts any file;
    // size and content are checked later by the worker and the template service.
    OpenFileDialog::Request request;
    request.title = selText("importTemplate");
    request.objectName = QStringLiteral("templateImportDialog");
    return OpenFileDialog::chooseFile(parent, request);
}

// Outcome of the worker read. When `tooLarge` is set, the size limit refused the file. When
// `bytes` is set, the file was read. When neither is set, the file could not be opened, and the
// caller reports that as a failed import, just as for a refused one.
struct ImportRead {
    bool tooLarge = false;
    std::optional<QByteArray> bytes;
};

// Worker: the file's bytes, refused before reading when larger than a template file may be.
ImportRead readImportFile(const QString& path)
{
    ImportRead out;
    const QFileInfo info(path);
    // Checking the reported size first avoids opening and reading a file that is plainly over the
    // limit.
    if (info.size() > QRTemplateService::kMaxTemplateFileBytes) {
        out.tooLarge = true;
        return out;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return out;
    // Reading one byte past the limit catches a file whose real length exceeds its reported size.
    // With a limit of 1000, a 1200-byte file returns 1001 bytes here and is refused, while a
    // 1000-byte file returns exactly 1000 and passes.
    QByteArray bytes = file.read(QRTemplateService::kMaxTemplateFileBytes + 1);
    if (bytes.size() > QRTemplateService::kMaxTemplateFileBytes) {
        out.tooLarge = true;
        return out;
    }
    out.bytes = std::move(bytes);
    return out;
}

// A strip that acts on a click anywhere in it, with a styled background.
class ClickableStrip : public QWidget {
public:
    // Holds the click callback and runs it on a left-button release inside the strip; a right
    // click or a press dragged out and released elsewhere does nothing.
    ClickableStrip(std::function<void()> onClick, QWidget* parent)
        : QWidget(parent)
        , m_onClick(std::move(onClick))
    {
        // Without this attribute a plain QWidget ignores style-sheet backgrounds and borders, so
        // the favourites header's bottom border would not paint.
        setAttribute(Qt::WA_StyledBackground);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_onClick();
    }

private:
    std::function<void()> m_onClick;
};

// Only the object name is set here; text, icon, font and style sheet come later from `applyStyle`,
// so a button made here stays blank until that runs.
QPushButton* outlinedButton(QWidget* parent, const char* name)
{
    auto* b = new QPushButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

} // namespace

// The fallback payload for previews and readability tests when the options carry no non-empty
// `previewData`.
QString QRTemplateSelectionScreen::sampleLink() { return QRTemplatePreview::kSampleText; }

// The build, watch, style, refresh and load order matters: `refresh` and `applyStyle` touch
// widgets that only exist after `buildUi`. `m_favoritesView` starts from `showFavoritesOnly`, so
// the first load already reads favourites when asked to.
QRTemplateSelectionScreen::QRTemplateSelectionScreen(Options options, QWidget* parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_favoritesView(m_options.showFavoritesOnly)
{
    setObjectName(QStringLiteral("templateSelectionScreen"));
    buildUi();
    // Any change in the watched providers restyles the screen and re-derives visibility, in the
    // same pair of calls the constructor makes below.
    new ProviderWatcher(this, [this] {
        applyStyle();
        refresh();
    });
    applyStyle();
    refresh();
    // Pictures of session templates of earlier runs go when none is held now.
    if (TemplateSyncService::received().value().isEmpty())
        QRTemplateService::clearSessionBlobs();
    // Started without awaiting; it shows the spinner at once and fills the grid when its read
    // completes.
    loadAllTemplates();
}

// Pops the ad-strip suppression only if this screen pushed one, so `AdminAdsBar`'s push and pop
// calls stay paired even when the screen closes with a template selected.
QRTemplateSelectionScreen::~QRTemplateSelectionScreen()
{
    if (m_adsSuppressed)
        AdminAdsBar::popSuppress();
}

// Top to bottom the page holds: favourites header, tab bar, multi-select strip, the page stack
// (stretching), and the selection bar. `refresh` decides which are visible.
void QRTemplateSelectionScreen::buildUi()
{
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    // Favourites header: back arrow, red heart, title; a tap switches the view back.
    m_favoritesHeader = new ClickableStrip([this] { toggleFavoritesView(); }, this);
    m_favoritesHeader->setObjectName(QStringLiteral("favoritesHeader"));
    m_favoritesHeader->setCursor(Qt::PointingHandCursor);
    auto* favRow = new QHBoxLayout(m_favoritesHeader);
    favRow->setContentsMargins(12, 10, 12, 10);
    favRow->setSpacing(8);
    m_favoritesBack = new QLabel(m_favoritesHeader);
    m_favoritesHeart = new QLabel(m_favoritesHeader);
    m_favoritesTitle = new QLabel(m_favoritesHeader);
    favRow->addWidget(m_favoritesBack);
    favRow->addWidget(m_favoritesHeart);
    favRow->addWidget(m_favoritesTitle, 1);
    page->addWidget(m_favoritesHeader);

    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(QStringLiteral("templateTabs"));
    m_tabs->setExpanding(true);
    m_tabs->setDrawBase(false);
    // Two tabs with empty text: index 0 is the custom list and index 1 is the ready-made notice.
    // Their texts are set in `applyStyle`.
    m_tabs->addTab(QString());
    m_tabs->addTab(QString());
    // Tapping the tab already shown keeps the selection; only a tap on the other tab drops it.
    connect(m_tabs, &QTabBar::tabBarClicked, this, [this](int index) {
        // A tab tapped while a template is selected clears the selection.
        if (index != m_tabs->currentIndex() && m_selected) {
            m_selected.reset();
            refresh();
        }
    });
    // Page indices match tab indices because the custom page is added to `m_pages` before the
    // ready notice.
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) { m_pages->setCurrentIndex(index); });
    page->addWidget(m_tabs);

    // Multi-select strip: close, count, delete.
    m_multiBar = new QWidget(this);
    m_multiBar->setObjectName(QStringLiteral("multiSelectBar"));
    m_multiBar->setAttribute(Qt::WA_StyledBackground);
    auto* multiRow = new QHBoxLayout(m_multiBar);
    multiRow->setContentsMargins(8, 6, 8, 6);
    m_multiClose = new QToolButton(m_multiBar);
    m_multiClose->setObjectName(QStringLiteral("multiSelectClose"));
    m_multiClose->setAutoRaise(true);
    m_multiClose->setCursor(Qt::PointingHandCursor);
    connect(m_multiClose, &QToolButton::clicked, this, [this] { exitMultiSelect(); });
    m_multiCount = new QLabel(m_multiBar);
    m_multiCount->setObjectName(QStringLiteral("multiSelectCount"));
    m_multiDelete = new QToolButton(m_multiBar);
    m_multiDelete->setObjectName(QStringLiteral("multiSelectDelete"));
    m_multiDelete->setAutoRaise(true);
    m_multiDelete->setCursor(Qt::PointingHandCursor);
    connect(m_multiDelete, &QToolButton::clicked, this, [this] { deleteMultiSelected(); });
    multiRow->addWidget(m_multiClose);
    multiRow->addWidget(m_multiCount, 1);
    multiRow->addWidget(m_multiDelete);
    page->addWidget(m_multiBar);

    m_pages = new QStackedWidget(this);
    // Custom page: actions, then the list content.
    auto* custom = new QWidget(m_pages);
    auto* customColumn = new QVBoxLayout(custom);
    customColumn->setContentsMargins(0, 0, 0, 0);
    customColumn->setSpacing(0);
    m_actionsRow = new QWidget(custom);
    auto* actions = new QHBoxLayout(m_actionsRow);
    actions->setContentsMargins(8, 4, 8, 0);
    actions->setSpacing(4);
    actions->addStretch(1);
    m_share = outlinedButton(m_actionsRow, "shareTemplate");
    m_import = outlinedButton(m_actionsRow, "importTemplate");
    m_sync = outlinedButton(m_actionsRow, "syncTemplates");
    for (QPushButton* b : {m_share, m_import, m_sync})
        actions->addWidget(b);
    connect(m_share, &QPushButton::clicked, this, [this] { shareSelected(); });
    connect(m_import, &QPushButton::clicked, this, [this] { importTemplate(); });
    connect(m_sync, &QPushButton::clicked, this, [this] { syncTemplates(); });
    customColumn->addWidget(m_actionsRow);

    // The list stack's widgets are, in order: spinner box (index 0, which `refresh` uses while
    // loading), the custom empty state, the favourites empty state, then the grid.
    m_listStack = new QStackedWidget(custom);
    auto* spinnerBox = new QWidget(m_listStack);
    auto* spinnerLayout = new QVBoxLayout(spinnerBox);
    // Created with the primary colour of the current theme; `applyStyle` sets it again on every
    // theme change.
    m_spinner = new BusySpinner(ScreenContext::theme(this).colorScheme.primary, 36, spinnerBox);
    spinnerLayout->addWidget(m_spinner, 0, Qt::AlignCenter);
    m_listStack->addWidget(spinnerBox);

    // Builds one empty-state box and adds it to the list stack. Texts are stored as translation
    // keys in a `key` property and the children get fixed object names, so `applyStyle` can find
    // and translate them again in each language. Stretch 1 above and 2 below places the content
    // above the centre.
    auto emptyState = [this](const char* name, const char* title, const char* message, const char* button,
                             std::function<void()> action) {
        auto* box = new QWidget(m_listStack);
        box->setObjectName(QString::fromLatin1(name));
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(32, 24, 32, 24);
        column->setSpacing(10);
        column->addStretch(1);
        auto* icon = new QLabel(box);
        icon->setObjectName(QStringLiteral("emptyIcon"));
        icon->setAlignment(Qt::AlignCenter);
        auto* t = new QLabel(box);
        t->setObjectName(QStringLiteral("emptyTitle"));
        t->setProperty("key", QString::fromLatin1(title));
        t->setAlignment(Qt::AlignCenter);
        t->setWordWrap(true);
        auto* m = new QLabel(box);
        m->setObjectName(QStringLiteral("emptyMessage"));
        m->setProperty("key", QString::fromLatin1(message));
        m->setAlignment(Qt::AlignCenter);
        m->setWordWrap(true);
        auto* b = new QPushButton(box);
        b->setObjectName(QStringLiteral("emptyButton"));
        b->setProperty("key", QString::fromLatin1(button));
        b->setCursor(Qt::PointingHandCursor);
        connect(b, &QPushButton::clicked, this, std::move(action));
        column->addWidget(icon);
        column->addWidget(t);
        column->addWidget(m);
        column->addSpacing(8);
        column->addWidget(b, 0, Qt::AlignHCenter);
        column->addStretch(2);
        m_listStack->addWidget(box);
        return box;
    };
    // The custom empty state's button calls `onGoToCreate` when the host gave one; otherwise it
    // does nothing.
    m_emptyCustom = emptyState("emptyCustom", "noTemplatesAvailable", "createFirstTemplate", "goToCreateTemplate",
                               [this] {
                                   if (m_options.onGoToCreate)
                                       m_options.onGoToCreate();
                               });
    // The favourites empty state's button leaves the favourites view, which also reloads the full
    // list.
    m_emptyFavorites = emptyState("emptyFavorites", "noFavoriteTemplates", "markTemplateAsFavorite", "goToTemplates",
                                  [this] { toggleFavoritesView(); });

    m_model = new TemplateGridModel(this);
    m_grid = new TemplateGridView(m_model, m_listStack);
    connect(m_grid, &TemplateGridView::cardTapped, this, &QRTemplateSelectionScreen::onCardTap);
    connect(m_grid, &TemplateGridView::cardLongPressed, this, &QRTemplateSelectionScreen::onCardLongPress);
    // The row check drops taps on rows that no longer exist after a reload. The favourite badge
    // toggles any template. Any other badge acts as a card tap in multi-select. Outside
    // multi-select, the other badge deletes only custom templates.
    connect(m_grid, &TemplateGridView::badgeTapped, this, [this](int row, TemplateGridView::Badge badge) {
        if (row < 0 || row >= m_model->rowCount())
            return;
        const QRTemplate t = m_model->at(row);
        if (badge == TemplateGridView::Badge::favorite) {
            toggleFavorite(t);
        } else if (m_multiSelect) {
            onCardTap(row);
        } else if (t.type == QRTemplateType::custom) {
            deleteTemplate(t);
        }
        // The check badge of a selected ready-made template does nothing.
    });
    m_listStack->addWidget(m_grid);
    customColumn->addWidget(m_listStack, 1);
    m_pages->addWidget(custom);

    // Ready page: a notice in place of the list.
    m_readyNotice = new QWidget(m_pages);
    m_readyNotice->setObjectName(QStringLiteral("readyNotice"));
    auto* readyColumn = new QVBoxLayout(m_readyNotice);
    readyColumn->setContentsMargins(32, 24, 32, 24);
    readyColumn->setSpacing(10);
    readyColumn->addStretch(1);
    m_readyIcon = new QLabel(m_readyNotice);
    m_readyIcon->setAlignment(Qt::AlignCenter);
    m_readyTitle = new QLabel(m_readyNotice);
    m_readyTitle->setObjectName(QStringLiteral("readyTitle"));
    m_readyTitle->setAlignment(Qt::AlignCenter);
    m_readyTitle->setWordWrap(true);
    m_readyHint = new QLabel(m_readyNotice);
    m_readyHint->setObjectName(QStringLiteral("readyHint"));
    m_readyHint->setAlignment(Qt::AlignCenter);
    m_readyHint->setWordWrap(true);
    readyColumn->addWidget(m_readyIcon);
    readyColumn->addWidget(m_readyTitle);
    readyColumn->addWidget(m_readyHint);
    readyColumn->addStretch(2);
    m_pages->addWidget(m_readyNotice);
    page->addWidget(m_pages, 1);

    // Selection bar: preview, test, edit; confirm under them.
    m_selectionBar = new QWidget(this);
    m_selectionBar->setObjectName(QStringLiteral("selectionBar"));
    auto* barColumn = new QVBoxLayout(m_selectionBar);
    barColumn->setContentsMargins(16, 12, 16, 12);
    barColumn->setSpacing(8);
    auto* barRow = new QHBoxLayout();
    barRow->setSpacing(8);
    m_previewButton = outlinedButton(m_selectionBar, "previewTemplate");
    m_testButton = outlinedButton(m_selectionBar, "testTemplate");
    m_editButton = outlinedButton(m_selectionBar, "editTemplate");
    for (QPushButton* b : {m_previewButton, m_testButton, m_editButton})
        barRow->addWidget(b, 1);
    connect(m_previewButton, &QPushButton::clicked, this, [this] { showTemplatePreview(); });
    connect(m_testButton, &QPushButton::clicked, this, [this] { testTemplateReadability(); });
    connect(m_editButton, &QPushButton::clicked, this, [this] { editSelected(); });
    barColumn->addLayout(barRow);
    m_confirmButton = outlinedButton(m_selectionBar, "confirmTemplate");
    connect(m_confirmButton, &QPushButton::clicked, this, [this] { confirmSelection(); });
    barColumn->addWidget(m_confirmButton);
    page->addWidget(m_selectionBar);
}

// Every setter here overwrites rather than adds, so repeated calls after language or theme changes
// leave no stale text or styles behind.
void QRTemplateSelectionScreen::applyStyle()
{
    const ThemeData& theme = ScreenContext::theme(this);
    const ColorScheme& cs = theme.colorScheme;
    // Pixmaps are rendered at the device pixel ratio so icons stay sharp on high-density screens.
    const qreal dpr = devicePixelRatioF();
    using ControlStyle::cssColor;

    m_favoritesHeader->setStyleSheet(
        QStringLiteral("#favoritesHeader { border-bottom: 1px solid %1; }").arg(cssColor(cs.outlineVariant)));
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    QPixmap back = MaterialIcon::pixmap(MaterialIcon::arrowBack, cs.onSurface, 22, dpr);
    // In a right-to-left layout the back arrow is mirrored horizontally so it points toward the
    // start of the row.
    if (rtl)
        back = back.transformed(QTransform().scale(-1, 1));
    m_favoritesBack->setPixmap(back);
    // The heart keeps a fixed red in every theme rather than following the colour scheme.
    m_favoritesHeart->setPixmap(MaterialIcon::pixmap(MaterialIcon::favorite, QColor(0xE5, 0x39, 0x35), 20, dpr));
    m_favoritesTitle->setText(selText("favoriteTemplates"));
    m_favoritesTitle->setFont(ScreenContext::font(font(), 16, 600));
    m_favoritesTitle->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(cs.onSurface)));

    m_tabs->setTabText(0, selText("customTemplates"));
    m_tabs->setTabText(1, selText("premiumTemplates"));
    m_tabs->setFont(ScreenContext::font(font(), 14, 600));
    // `arg` fills placeholders by number, not by position in the string, so %1 is
    // `onSurfaceVariant`, %2 is `primary` and %3 is `outlineVariant`, even though %3 appears
    // first.
    m_tabs->setStyleSheet(
        QStringLiteral("QTabBar { border-bottom: 1px solid %3; }"
                       "QTabBar::tab { background: transparent; color: %1; padding: 12px 16px; border: none;"
                       " border-bottom: 2px solid transparent; }"
                       "QTabBar::tab:selected { color: %2; border-bottom: 2px solid %2; }")
            .arg(cssColor(cs.onSurfaceVariant), cssColor(cs.primary), cssColor(cs.outlineVariant)));

    m_multiBar->setStyleSheet(
        QStringLiteral("#multiSelectBar { background: %1; }"
                       "QToolButton { background: transparent; border: none; border-radius: 18px; padding: 6px; }"
                       "QToolButton:hover { background: %2; }")
            .arg(cssColor(atOpacity(cs.primary, 0.08)), cssColor(atOpacity(cs.onSurface, 0.08))));
    m_multiClose->setIcon(MaterialIcon::icon(MaterialIcon::close, cs.onSurface, 22));
    m_multiDelete->setIcon(MaterialIcon::icon(MaterialIcon::deleteOutline, cs.error, 22));
    m_multiCount->setFont(ScreenContext::font(font(), 15, 600));
    m_multiCount->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(cs.onSurface)));

    const QString textButton =
        QStringLiteral("QPushButton { color: %1; background: transparent; border: none; padding: 6px 10px;"
                       " border-radius: 16px; }"
                       "QPushButton:hover { background: %2; }")
            .arg(cssColor(cs.primary), cssColor(atOpacity(cs.primary, 0.08)));
    // Each action button is paired with its translation key and icon, and one loop gives all three
    // the same flat text-button style.
    const std::pair<QPushButton*, std::pair<const char*, char32_t>> actions[] = {
        {m_share, {"shareTemplate", MaterialIcon::share}},
        {m_import, {"importTemplate", MaterialIcon::download}},
        {m_sync, {"syncTemplates", MaterialIcon::sync}},
    };
    for (const auto& [button, what] : actions) {
        button->setText(selText(what.first));
        button->setIcon(MaterialIcon::icon(what.second, cs.primary, 18));
        button->setFont(ScreenContext::font(font(), 13, 600));
        button->setStyleSheet(textButton);
    }

    const QString outlined =
        QStringLiteral("QPushButton { color: %1; background: transparent; border: 1px solid %2; padding: 8px 6px;"
                       " border-radius: 18px; }"
                       "QPushButton:hover { background: %3; }")
            .arg(cssColor(cs.primary), cssColor(cs.outline), cssColor(atOpacity(cs.primary, 0.08)));
    // The edit button's text uses the key `edit`, while its object name is `editTemplate`.
    const std::pair<QPushButton*, std::pair<const char*, char32_t>> bar[] = {
        {m_previewButton, {"previewTemplate", MaterialIcon::visibility}},
        {m_testButton, {"testTemplate", MaterialIcon::qrCodeScanner}},
        {m_editButton, {"edit", MaterialIcon::edit}},
    };
    for (const auto& [button, what] : bar) {
        button->setText(selText(what.first));
        button->setIcon(MaterialIcon::icon(what.second, cs.primary, 18));
        button->setFont(ScreenContext::font(font(), 13, 600));
        button->setStyleSheet(outlined);
    }
    m_confirmButton->setText(selText("confirm"));
    m_confirmButton->setIcon(MaterialIcon::icon(MaterialIcon::check, cs.onPrimary, 18));
    m_confirmButton->setFont(ScreenContext::font(font(), 14, 600));
    // `darker(112)` divides the colour's value by 1.12 for hover, so a primary with value 200
    // turns about 179.
    m_confirmButton->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: %2; border: none; padding: 10px; border-radius: 20px; }"
                       "QPushButton:hover { background: %3; }")
            .arg(cssColor(cs.onPrimary), cssColor(cs.primary), cssColor(cs.primary.darker(112))));

    // The two empty-state boxes are restyled by looking up their children by object name and
    // translating the keys stored by `emptyState`.
    for (QWidget* box : {m_emptyCustom, m_emptyFavorites}) {
        const bool fav = box == m_emptyFavorites;
        auto* icon = box->findChild<QLabel*>(QStringLiteral("emptyIcon"));
        icon->setPixmap(MaterialIcon::pixmap(fav ? MaterialIcon::favoriteBorder : MaterialIcon::bookmarkAdd,
                                             atOpacity(cs.onSurfaceVariant, 0.6), 64, dpr));
        auto* title = box->findChild<QLabel*>(QStringLiteral("emptyTitle"));
        title->setText(AppLocalizations::translate(title->property("key").toString()));
        title->setFont(ScreenContext::font(font(), 18, 600));
        title->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(cs.onSurface)));
        auto* message = box->findChild<QLabel*>(QStringLiteral("emptyMessage"));
        message->setText(AppLocalizations::translate(message->property("key").toString()));
        message->setFont(ScreenContext::font(font(), 14));
        message->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(cs.onSurfaceVariant)));
        auto* button = box->findChild<QPushButton*>(QStringLiteral("emptyButton"));
        button->setText(AppLocalizations::translate(button->property("key").toString()));
        button->setFont(ScreenContext::font(font(), 14, 600));
        if (fav) {
            button->setIcon(MaterialIcon::icon(MaterialIcon::gridView, cs.primary, 18));
            // The appended rule uses the same selector and comes later, so its padding replaces
            // the outlined style's `8px 6px`.
            button->setStyleSheet(outlined + QStringLiteral("QPushButton { padding: 9px 20px; }"));
        } else {
            button->setIcon(MaterialIcon::icon(MaterialIcon::designServices, cs.onPrimary, 18));
            button->setStyleSheet(
                QStringLiteral("QPushButton { color: %1; background: %2; border: none; padding: 10px 22px;"
                               " border-radius: 20px; }")
                    .arg(cssColor(cs.onPrimary), cssColor(cs.primary)));
        }
    }

    m_readyIcon->setPixmap(MaterialIcon::pixmap(MaterialIcon::phoneIphone, cs.primary, 56, dpr));
    m_readyTitle->setText(selText("readyTemplatesPhoneOnly"));
    m_readyTitle->setFont(ScreenContext::font(font(), 18, 600));
    m_readyTitle->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(cs.onSurface)));
    m_readyHint->setText(selText("readyTemplatesPhoneOnlyHint"));
    m_readyHint->setFont(ScreenContext::font(font(), 14));
    m_readyHint->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(cs.onSurfaceVariant)));
    // `m_spinner` holds the `BusySpinner` created in `buildUi`, so the cast matches the stored
    // object.
    static_cast<BusySpinner*>(m_spinner)->setColor(cs.primary);
    // The grid viewport is asked to repaint so its cards pick up the new colours.
    m_grid->viewport()->update();
    update();
}

// Recomputes every visibility from the state members and can be called any number of times. The
// favourites header shows only in favourites view outside multi-select, the tabs only outside
// both, and the actions row only outside favourites. The favourites view always uses page 0.
void QRTemplateSelectionScreen::refresh()
{
    m_favoritesHeader->setVisible(m_favoritesView && !m_multiSelect);
    m_tabs->setVisible(!m_favoritesView && !m_multiSelect);
    m_multiBar->setVisible(m_multiSelect);
    m_multiCount->setText(AppLocalizations::countText(QStringLiteral("selected"), m_marked.size()));
    m_actionsRow->setVisible(!m_favoritesView);
    if (m_favoritesView)
        m_pages->setCurrentIndex(0);
    else
        m_pages->setCurrentIndex(m_tabs->currentIndex());

    // While loading, the spinner box is shown; after a load with zero rows, the empty state for
    // the current view; otherwise the grid. For example, an empty favourites result shows
    // `m_emptyFavorites`.
    QWidget* list = m_grid;
    if (m_loading)
        list = m_listStack->widget(0);
    else if (m_model->rowCount() == 0)
        list = m_favoritesView ? m_emptyFavorites : m_emptyCustom;
    m_listStack->setCurrentWidget(list);

    m_grid->setSelectedId(m_selected ? m_selected->id : QString());
    // The grid receives the marks as a set, while the screen keeps them as an ordered list whose
    // size is shown in the count label.
    m_grid->setMultiSelect(m_multiSelect, QSet<QString>(m_marked.begin(), m_marked.end()));
    m_selectionBar->setVisible(m_selected.has_value() && !m_multiSelect);
    // Edit opens the creator's template-editing page, once one is registered.
    m_editButton->setVisible(PageRoutes::has(PageRoutes::templateEditor));
    // Only schedules the ad-strip check, so several refreshes in one event-loop turn lead to one
    // suppression change at most.
    scheduleAdsCheck();
}

// ---- Loading --------------------------------------------------------------------

QList<QRTemplate> QRTemplateSelectionScreen::templates() const { return m_model->templates(); }

// Each call takes a new generation number, and only a result whose number is still current is
// applied. If load A takes 1 and load B takes 2, A finishing after B sees 1 ≠ 2 and drops its
// list. `templateReader`, when set, replaces the store and is passed `true` for favourites and
// `false` for the custom list.
QCoro::Task<> QRTemplateSelectionScreen::loadAllTemplates()
{
    QPointer<QRTemplateSelectionScreen> self(this);
    const quint64 generation = ++m_loadGeneration;
    m_loading = true;
    refresh();
    if (m_favoritesView) {
        QCoro::Task<QList<QRTemplate>> reading =
            templateReader ? templateReader(true) : QRTemplateService::getFavoriteTemplates();
        QList<QRTemplate> favorites = co_await std::move(reading);
        // Only the newest load's result is shown: a slow older one is dropped.
        if (!self || generation != m_loadGeneration)
            co_return;
        m_model->setTemplates(std::move(favorites));
        m_loading = false;
        refresh();
        Q_EMIT loaded();
        co_return;
    }
    QCoro::Task<QList<QRTemplate>> reading =
        templateReader ? templateReader(false) : QRTemplateService::getTemplatesByType(QRTemplateType::custom);
    const QList<QRTemplate> stored = co_await std::move(reading);
    if (!self || generation != m_loadGeneration)
        co_return;
    // Templates received in this run come first, followed by stored custom ones. Their ids go to
    // the model as a separate set so it can tell session templates apart.
    QList<QRTemplate> list = TemplateSyncService::received().value();
    QSet<QString> session;
    for (const QRTemplate& t : list)
        session.insert(t.id);
    list.append(stored);
    m_model->setTemplates(std::move(list), std::move(session));
    m_loading = false;
    refresh();
    Q_EMIT loaded();
    // The ready-made rows are refreshed only after a custom-list load and without awaiting, so
    // `loaded` is emitted before they arrive.
    loadReadyTemplates();
}

// A failed fetch is logged and leaves an empty list. The rows are stored only if the screen still
// exists, replacing any earlier list.
QCoro::Task<> QRTemplateSelectionScreen::loadReadyTemplates()
{
    QPointer<QRTemplateSelectionScreen> self(this);
    QList<ReadyTemplate> rows;
    try {
        QCoro::Task<QList<ReadyTemplate>> fetching = ReadyTemplatesService::fetchPublished();
        rows = co_await std::move(fetching);
    } catch (const std::exception& e) {
        qCWarning(lcTemplates) << "Ready templates unavailable:" << e.what();
        rows.clear();
    }
    if (!self)
        co_return;
    m_readyRows = std::move(rows);
}

// Linear search over the fetched ready rows by design id; the first match wins, and an empty or
// failed fetch gives `nullopt`.
std::optional<ReadyTemplate> QRTemplateSelectionScreen::readyById(const QString& id) const
{
    for (const ReadyTemplate& r : m_readyRows) {
        if (r.design.id == id)
            return r;
    }
    return std::nullopt;
}

// Checks the run's received list as it is now, not the snapshot held by the model, so a template
// forgotten since the last load no longer counts.
bool QRTemplateSelectionScreen::isSession(const QString& id) const
{
    for (const QRTemplate& t : TemplateSyncService::received().value()) {
        if (t.id == id)
            return true;
    }
    return false;
}

// ---- Cards ----------------------------------------------------------------------

void QRTemplateSelectionScreen::onCardTap(int row)
{
    // In multi-select a tap toggles the mark. Outside it, tapping the selected card deselects it,
    // and any other card becomes the selection.
    if (row < 0 || row >= m_model->rowCount())
        return;
    const QRTemplate t = m_model->at(row);
    if (m_multiSelect) {
        toggleMultiSelect(t.id);
        return;
    }
    if (m_selected && m_selected->id == t.id) {
        m_selected.reset();
        refresh();
        return;
    }
    select(t);
}

// The template is taken by value so the coroutine keeps its own copy across the await. A template
// matching a ready row is first materialised by the service, and that result becomes the
// selection; any other template is selected at once.
QCoro::Task<> QRTemplateSelectionScreen::select(QRTemplate t)
{
    QPointer<QRTemplateSelectionScreen> self(this);
    const std::optional<ReadyTemplate> ready = readyById(t.id);
    if (!ready) {
        m_selected = t;
        refresh();
        co_return;
    }
    QCoro::Task<QRTemplate> making = ReadyTemplatesService::materialize(*ready);
    QRTemplate made = co_await std::move(making);
    if (!self)
        co_return;
    m_selected = std::move(made);
    refresh();
}

// A long press enters multi-select, drops the single selection (hiding the selection bar), and
// marks the pressed card once even if it was already marked.
void QRTemplateSelectionScreen::onCardLongPress(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    m_multiSelect = true;
    m_selected.reset();
    const QString id = m_model->at(row).id;
    if (!m_marked.contains(id))
        m_marked.append(id);
    refresh();
    notifyMultiSelect();
}

// Unmarking the last mark leaves multi-select: with marks [a], tapping a empties the list and
// turns the mode off.
void QRTemplateSelectionScreen::toggleMultiSelect(const QString& id)
{
    if (m_marked.contains(id)) {
        m_marked.removeAll(id);
        if (m_marked.isEmpty())
            m_multiSelect = false;
    } else {
        m_marked.append(id);
    }
    refresh();
    notifyMultiSelect();
}

void QRTemplateSelectionScreen::exitMultiSelect()
{
    m_multiSelect = false;
    m_marked.clear();
    refresh();
    notifyMultiSelect();
}

// Tells the host the mode and the count. The delete action is passed only while multi-select is on
// and is an empty function otherwise. Its weak pointer makes a call after the screen is gone do
// nothing.
void QRTemplateSelectionScreen::notifyMultiSelect()
{
    if (!m_options.onMultiSelectChanged)
        return;
    std::function<void()> action;
    if (m_multiSelect) {
        QPointer<QRTemplateSelectionScreen> self(this);
        action = [self] {
            if (self)
                self->deleteMultiSelected();
        };
    }
    m_options.onMultiSelectChanged(m_multiSelect, int(m_marked.size()), action);
}

// ---- Deleting and favourites --------------------------------------------------

namespace {

// A template received in this run: dropped from the run's list, its picture files deleted.
void forgetSessionTemplate(const QString& id)
{
    // Works on a copy of the run's list. Only the first entry with the id is removed, after
    // deleting whichever of its three picture files are set, and the list is written back whole.
    // An unknown id leaves everything untouched.
    QList<QRTemplate> held = TemplateSyncService::received().value();
    for (qsizetype i = 0; i < held.size(); ++i) {
        if (held[i].id != id)
            continue;
        for (const std::optional<QString>& path :
             {held[i].backgroundImagePath, held[i].previewImagePath, held[i].centerIconPath}) {
            if (path)
                FileStorage::deleteBlob(*path);
        }
        held.removeAt(i);
        TemplateSyncService::received().setValue(held);
        return;
    }
}

} // namespace

QCoro::Task<> QRTemplateSelectionScreen::deleteMultiSelected()
{
    QPointer<QRTemplateSelectionScreen> self(this);
    // The ids are copied before the dialog, so marks changed while it is open do not change what
    // gets deleted.
    const QStringList ids = m_marked;
    QCoro::Task<bool> asking = AppDialogs::showConfirm(this, selText("deleteTemplate"), selText("confirmDeleteTemplates"),
                                                       selText("delete"), selText("cancel"), true);
    const bool yes = co_await std::move(asking);
    if (!yes || !self)
        co_return;
    // Session templates are only forgotten from the run's list. Stored ones are deleted one at a
    // time, and the service's boolean result is not checked, so the loop continues past a failed
    // deletion.
    for (const QString& id : ids) {
        if (isSession(id)) {
            forgetSessionTemplate(id);
            continue;
        }
        QCoro::Task<bool> deleting = QRTemplateService::deleteTemplate(id);
        co_await std::move(deleting);
        if (!self)
            co_return;
    }
    // Multi-select ends and the host is told before the reload, so the strip disappears while the
    // list reloads.
    m_multiSelect = false;
    m_marked.clear();
    refresh();
    notifyMultiSelect();
    QCoro::Task<> reloading = loadAllTemplates();
    co_await std::move(reloading);
    if (self)
        Q_EMIT actionFinished();
}

// Asks first. A session template is only forgotten; a stored one is deleted through the service.
// The selection is cleared if it was this template, and the list is reloaded before
// `actionFinished` is emitted.
QCoro::Task<> QRTemplateSelectionScreen::deleteTemplate(QRTemplate t)
{
    QPointer<QRTemplateSelectionScreen> self(this);
    QCoro::Task<bool> asking = AppDialogs::showConfirm(this, selText("deleteTemplate"), selText("confirmDeleteTemplate"),
                                                       selText("delete"), selText("cancel"), true);
    const bool yes = co_await std::move(asking);
    if (!yes || !self)
        co_return;
    if (isSession(t.id)) {
        forgetSessionTemplate(t.id);
    } else {
        QCoro::Task<bool> deleting = QRTemplateService::deleteTemplate(t.id);
        co_await std::move(deleting);
        if (!self)
            co_return;
    }
    if (m_selected && m_selected->id == t.id)
        m_selected.reset();
    QCoro::Task<> reloading = loadAllTemplates();
    co_await std::move(reloading);
    if (self)
        Q_EMIT actionFinished();
}

// The store flips the favourite flag, then the list reloads, so in favourites view an unfavourited
// card disappears. The host's `onFavoritesChanged` runs after the reload.
QCoro::Task<> QRTemplateSelectionScreen::toggleFavorite(QRTemplate t)
{
    QPointer<QRTemplateSelectionScreen> self(this);
    QCoro::Task<bool> toggling = QRTemplateService::toggleFavorite(t.id);
    co_await std::move(toggling);
    if (!self)
        co_return;
    QCoro::Task<> reloading = loadAllTemplates();
    co_await std::move(reloading);
    if (!self)
        co_return;
    if (m_options.onFavoritesChanged)
        m_options.onFavoritesChanged();
    Q_EMIT actionFinished();
}

// Switching views drops the selection and all marks, so neither carries over into a list where
// those cards may be absent. The list for the new view is then loaded.
void QRTemplateSelectionScreen::toggleFavoritesView()
{
    m_favoritesView = !m_favoritesView;
    m_selected.reset();
    m_multiSelect = false;
    m_marked.clear();
    refresh();
    loadAllTemplates();
}

// Hands a copy of the selection to the host; with no selection, or no callback, nothing happens.
void QRTemplateSelectionScreen::confirmSelection()
{
    if (!m_selected)
        return;
    if (m_options.onTemplateSelected)
        m_options.onTemplateSelected(*m_selected);
}

int QRTemplateSelectionScreen::currentTab() const { return m_tabs->currentIndex(); }

// Setting the index already shown does nothing. Otherwise the selection is dropped, and the tab
// change moves the page stack through the `currentChanged` connection.
void QRTemplateSelectionScreen::setCurrentTab(int index)
{
    if (index == m_tabs->currentIndex())
        return;
    if (m_selected)
        m_selected.reset();
    m_tabs->setCurrentIndex(index);
    refresh();
}

// ---- Edit -----------------------------------------------------------------------

QCoro::Task<> QRTemplateSelectionScreen::editSelected()
{
    QPointer<QRTemplateSelectionScreen> self(this);
    // Needs a selection and a registered editor route; the route check mirrors the edit button's
    // visibility in `refresh`.
    if (!m_selected || !PageRoutes::has(PageRoutes::templateEditor))
        co_return;
    Navigator* nav = Navigator::of(this);
    if (!nav)
        co_return;
    const QRTemplate chosen = *m_selected;
    // Passed to the editor so it can reload this screen; the weak pointer makes it do nothing once
    // the screen is gone.
    auto reload = [self] {
        if (self)
            self->loadAllTemplates();
    };
    // A stored custom template is edited in place; a ready-made one, or one
    // received in this run (the store does not hold it), through a stored copy.
    if (chosen.type == QRTemplateType::custom && !isSession(chosen.id)) {
        // The request carries the template, a flag that is `false` here and `true` for the copy
        // path below, and the reload callback.
        nav->pushRoute(PageRoutes::templateEditor, QVariant::fromValue(TemplateEditRequest{chosen, false, reload}));
        co_return;
    }
    // The loading dialog covers the materialise and duplicate steps and is hidden once the
    // duplicate returns.
    AppDialogs::showLoading(this, selText("preparingTemplate"));
    const std::optional<ReadyTemplate> row = readyById(chosen.id);
    QRTemplate source = chosen;
    if (row) {
        QCoro::Task<QRTemplate> making = ReadyTemplatesService::materialize(*row);
        source = co_await std::move(making);
        if (!self)
            co_return;
    }
    // A ready template's copy is named after its display name in the screen's language; any other
    // template uses its own name. Then a space and the translated copy suffix are added, so
    // "Ocean" becomes "Ocean" + " " + suffix.
    const QString baseName = row ? row->displayName(ScreenContext::language(this)) : source.name;
    const QString newName = baseName + QLatin1Char(' ') + selText("copySuffix");
    QCoro::Task<std::optional<QRTemplate>> duplicating = QRTemplateService::duplicateAsCustom(source, newName);
    const std::optional<QRTemplate> copy = co_await std::move(duplicating);
    if (!self)
        co_return;
    AppDialogs::hideLoading(this);
    if (!copy)
        co_return;
    // The editor page is created directly and pushed, not routed, so this coroutine can await the
    // editor's close and reload afterwards.
    QWidget* page = PageRoutes::create(PageRoutes::templateEditor,
                                       QVariant::fromValue(TemplateEditRequest{*copy, true, reload}));
    // The navigator is looked up again after the awaits rather than reusing the pointer found
    // before them.
    nav = Navigator::of(this);
    if (!page || !nav)
        co_return;
    QCoro::Task<QVariant> editing = nav->push(page);
    co_await std::move(editing);
    if (!self)
        co_return;
    QCoro::Task<> reloading = loadAllTemplates();
    co_await std::move(reloading);
}

// ---- Share, import, sync ----------------------------------------------------------

QCoro::Task<> QRTemplateSelectionScreen::shareSelected()
{
    QPointer<QRTemplateSelectionScreen> self(this);
    // Only a selected custom template can be shared; no selection, or a ready-made one, shows an
    // info message instead.
    if (!m_selected || m_selected->type != QRTemplateType::custom) {
        CustomSnackBar::showInfo(this, selText("shareSelectFirst"));
        co_return;
    }
    bool shared = false;
    try {
        QCoro::Task<QByteArray> exporting = QRTemplateService::exportTemplateBytes(*m_selected);
        const QByteArray bytes = co_await std::move(exporting);
        if (!self)
            co_return;
        // The selection is checked again because it may have been cleared during the export await;
        // an empty name then goes to `templateFileName`.
        const QString name = QRTemplateService::templateFileName(m_selected ? m_selected->name : QString());
        QCoro::Task<FileResult> sharing = FileService::shareRawFile(bytes, name, selText("shareTemplateText"));
        const FileResult result = co_await std::move(sharing);
        // A dialog the user cancelled is a success too, and stays silent.
        shared = result.success;
        if (!shared)
            qCWarning(lcTemplates) << "Template share failed:" << result.message.value_or(QString());
    } catch (const std::exception& e) {
        qCWarning(lcTemplates) << "Template share failed:" << e.what();
    }
    if (!self)
        co_return;
    if (!shared)
        CustomSnackBar::showError(this, selText("shareFailed"));
    // Emitted after both success and failure, once any error message has been shown.
    Q_EMIT actionFinished();
}

QCoro::Task<> QRTemplateSelectionScreen::importTemplate()
{
    QPointer<QRTemplateSelectionScreen> self(this);
    // A test or host can inject `fileChooser`; otherwise the real open-file dialog is used.
    FileChooser chooser = fileChooser ? fileChooser : FileChooser(&openFileDialog);
    QCoro::Task<std::optional<QString>> choosing = chooser(this);
    const std::optional<QString> path = co_await std::move(choosing);
    if (!self)
        co_return;
    // Cancelling, or getting an empty path, ends quietly with `actionFinished` and no error
    // message.
    if (!path || path->isEmpty()) {
        Q_EMIT actionFinished();
        co_return;
    }
    std::optional<QRTemplate> added;
    try {
        const QString file = *path;
        // The file is read on a worker thread through QtConcurrent so the interface stays
        // responsive; the path is copied into a local string passed by value to the worker.
        QFuture<ImportRead> reading = QtConcurrent::run(&readImportFile, file);
        const ImportRead read = co_await std::move(reading);
        if (!self)
            co_return;
        if (read.bytes) {
            QCoro::Task<std::optional<QRTemplate>> importing = QRTemplateService::importTemplateBytes(*read.bytes);
            added = co_await std::move(importing);
        } else if (read.tooLarge) {
            qCWarning(lcTemplates) << "Template import refused: the file is larger than a template file may be";
        }
    } catch (const std::exception& e) {
        qCWarning(lcTemplates) << "Template import failed:" << e.what();
        added.reset();
    }
    if (!self)
        co_return;
    if (!added) {
        CustomSnackBar::showError(this, selText("templateImportFailed"));
        Q_EMIT actionFinished();
        co_return;
    }
    // On success the list is reloaded before the success message, so the new template is already
    // in the grid when the message appears.
    QCoro::Task<> reloading = loadAllTemplates();
    co_await std::move(reloading);
    if (!self)
        co_return;
    CustomSnackBar::showSuccess(this, selText("templateImported"));
    Q_EMIT actionFinished();
}

QCoro::Task<> QRTemplateSelectionScreen::syncTemplates()
{
    QPointer<QRTemplateSelectionScreen> self(this);
    // With no linked code the sync screen gets an empty string.
    const QString code = DesktopGateService::linkedCode().value_or(QString());
    Navigator* nav = Navigator::of(this);
    if (!nav)
        co_return;
    QCoro::Task<QVariant> syncing = nav->push(new TemplateSyncScreen(code));
    const QVariant received = co_await std::move(syncing);
    if (!self)
        co_return;
    // The sync screen's result is read as a count: 3 reloads the list, while 0 or an invalid
    // result skips the reload.
    if (received.isValid() && received.toInt() > 0) {
        QCoro::Task<> reloading = loadAllTemplates();
        co_await std::move(reloading);
        if (!self)
            co_return;
    }
    Q_EMIT actionFinished();
}

// ---- Preview and test -------------------------------------------------------------

QCoro::Task<TemplateRender> QRTemplateSelectionScreen::buildTemplatePreview(QRTemplate t)
{
    // Collects everything a render needs: the background bytes, the style options with the centre
    // icon embedded, the encoded data and the final image. A missing file leaves the matching
    // field unset.
    TemplateRender out;
    if (t.backgroundImagePath)
        out.bg = FileStorage::readBlob(*t.backgroundImagePath);
    out.opts = t.styleOptions;
    if (t.centerIconPath) {
        if (const std::optional<QByteArray> icon = FileStorage::readBlob(*t.centerIconPath))
            out.opts.centerIconBytes = *icon;
    }
    // A non-empty `previewData` from the options is encoded; otherwise the sample text is. An
    // empty string set by the host therefore falls back to the sample.
    out.data = m_options.previewData && !m_options.previewData->isEmpty() ? *m_options.previewData : sampleLink();
    QCoro::Task<QByteArray> rendering = QRGeneratorService::buildFinalDesignImage(out.bg, out.data, t.isMerged, out.opts,
                                                                                  t.qrScale, t.qrX, t.qrY);
    out.image = co_await std::move(rendering);
    co_return out;
}

QCoro::Task<> QRTemplateSelectionScreen::showTemplatePreview()
{
    // The loader captures a copy of the selection and a weak pointer. It throws if the screen has
    // closed by the time the dialog asks for the render, rather than touching a destroyed screen.
    if (!m_selected)
        co_return;
    OverlayHost* host = OverlayHost::of(this);
    if (!host)
        co_return;
    QPointer<QRTemplateSelectionScreen> self(this);
    const QRTemplate chosen = *m_selected;
    auto loader = [self, chosen]() -> QCoro::Task<TemplateRender> {
        if (!self)
            throw std::runtime_error("screen closed");
        return self->buildTemplatePreview(chosen);
    };
    // The dialog starts at the window's current size and is parented to the window; closing goes
    // through the overlay host.
    auto* dialog = new TemplatePreviewDialog(chosen, loader, window()->size(), window());
    connect(dialog, &TemplatePreviewDialog::closeRequested, host, [host, dialog] { host->close(dialog); });
    QCoro::Task<QVariant> showing = host->show(dialog);
    co_await std::move(showing);
}

// Renders the selected template, then decodes the image. The test passes only when the decoded
// text, trimmed, is non-empty and equals the encoded data, trimmed. For example, data "abc "
// against decoded "abc" passes, while a failed decode fails.
QCoro::Task<> QRTemplateSelectionScreen::testTemplateReadability()
{
    if (!m_selected)
        co_return;
    QPointer<QRTemplateSelectionScreen> self(this);
    const QRTemplate chosen = *m_selected;
    AppDialogs::showLoading(this, selText("testingTemplate"));
    std::optional<TemplateRender> render;
    std::optional<QString> decoded;
    try {
        QCoro::Task<TemplateRender> rendering = buildTemplatePreview(chosen);
        render = co_await std::move(rendering);
        QCoro::Task<std::optional<QString>> decoding = decodePlainFromBytes(render->image);
        decoded = co_await std::move(decoding);
    } catch (const std::exception& e) {
        qCWarning(lcTemplates) << "Template test failed:" << e.what();
        // Clearing the render on any exception, including one thrown after rendering succeeded,
        // makes the code below skip the result dialog.
        render.reset();
    }
    if (!self)
        co_return;
    AppDialogs::hideLoading(this);
    if (!render) {
        Q_EMIT actionFinished();
        co_return;
    }
    const bool passed = decoded && !decoded->trimmed().isEmpty() && decoded->trimmed() == render->data.trimmed();
    OverlayHost* host = OverlayHost::of(this);
    if (!host)
        co_return;
    auto* dialog = new TemplateTestResultDialog(render->image, passed, decoded, render->data, window());
    connect(dialog, &TemplateTestResultDialog::closeRequested, host, [host, dialog] { host->close(dialog); });
    QCoro::Task<QVariant> showing = host->show(dialog);
    // `actionFinished` is emitted as soon as the result dialog is shown, before the user closes
    // it.
    Q_EMIT actionFinished();
    co_await std::move(showing);
}

// ---- House-ads strip ------------------------------------------------------------

void QRTemplateSelectionScreen::scheduleAdsCheck()
{
    if (m_adsCheckPending)
        return;
    m_adsCheckPending = true;
    QTimer::singleShot(0, this, [this] {
        m_adsCheckPending = false;
        applyAdsSuppression();
    });
}

void QRTemplateSelectionScreen::applyAdsSuppression()
{
    // The ad strip is suppressed while one template is selected outside multi-select, which is
    // exactly when the selection bar shows.
    const bool wanted = m_selected.has_value() && !m_multiSelect;
    // Pushing or popping only on a change keeps one pop for each push; the destructor pops the one
    // left when the screen closes while suppressed.
    if (wanted == m_adsSuppressed)
        return;
    m_adsSuppressed = wanted;
    if (wanted)
        AdminAdsBar::pushSuppress();
    else
        AdminAdsBar::popSuppress();
    Q_EMIT adsSuppressionChanged(wanted);
}

// ---- Events ---------------------------------------------------------------------

void QRTemplateSelectionScreen::changeEvent(QEvent* event)
{
    // The base handler runs first, then a change of parent, layout direction, language or palette
    // restyles the screen, since any of them can change texts, colours or the arrow's mirroring.
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::LayoutDirectionChange
        || event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange) {
        applyStyle();
        refresh();
    }
}

void QRTemplateSelectionScreen::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const ColorScheme& cs = ScreenContext::theme(this).colorScheme;
    // The whole screen is filled with the surface colour, and while the selection bar shows, a
    // one-pixel line is drawn at its top edge.
    p.fillRect(rect(), cs.surface);
    // The selection bar's thin top border.
    if (m_selectionBar->isVisible())
        p.fillRect(QRect(0, m_selectionBar->y(), width(), 1), cs.outlineVariant);
}
