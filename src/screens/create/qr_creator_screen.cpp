/*
 * Turns route arguments into QRCreatorParams, builds the creator's fixed frame (title bar,
 * divider, step bar, body) and shows the view for the current step. Every state change runs
 * through setState, which applies the change and calls refresh; refresh updates the bars and calls
 * showCurrentStep, which rebuilds the step view only when its key changes and fades a snapshot of
 * the old view over the new one. Back presses go to the editor's cancel or to
 * QRCreatorState::goBack, popping the input screen when goBack reports one open. The theme is read
 * again when the screen is reparented, shown, or its language, palette or direction changes.
 */
#include "screens/create/qr_creator_screen.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QToolButton>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include "core/app_localizations.h"
#include "core/responsive_text.h"
#include "ui/control_style.h"
#include "providers/smart_account_provider.h"
#include "screens/create/qr_creator_step_bar.h"
#include "screens/create/qr_creator_steps.h"
#include "ui/navigator.h"
#include "ui/screen_context.h"
#include "ui/template_edit_request.h"
#include "widgets/common/app_bar_divider.h"
#include "widgets/common/screen_title_bar.h"
#include "widgets/design/qr_designer_widget.h"

QRCreatorParams QRCreatorParams::fromRoute(const QVariant& arguments)
{
    QRCreatorParams p;
    // canConvert alone can hold for other types Qt can convert, so the exact user type is also
    // compared before the value is read as a TemplateEditRequest.
    if (arguments.canConvert<TemplateEditRequest>() && arguments.userType() == qMetaTypeId<TemplateEditRequest>()) {
        const TemplateEditRequest request = arguments.value<TemplateEditRequest>();
        p.editTemplate = request.tpl;
        p.isFreshDuplicate = request.freshDuplicate;
        p.onTemplatesChanged = request.reload;
        return p;
    }
    const QVariantMap map = arguments.toMap();
    // A missing or different "mode", or arguments that are not a map (toMap then gives an empty
    // map), leave regular mode with no session; the qobject_cast gives null when "session" holds
    // no SmartAccountProvider.
    if (map.value(QStringLiteral("mode")).toString() == QLatin1String("smart")) {
        p.mode = QRCreatorMode::smart;
        p.accountProvider = qobject_cast<SmartAccountProvider*>(map.value(QStringLiteral("session")).value<QObject*>());
    }
    return p;
}

QRCreatorScreen::QRCreatorScreen(QRCreatorParams params, QWidget* parent)
    : QWidget(parent)
    , m_params(std::move(params))
    , m_s(QRCreatorState::initial(m_params.mode, m_params.accountProvider != nullptr))
{
    setObjectName(QStringLiteral("qrCreatorScreen"));
    setAutoFillBackground(true);
    m_preview = makePreview();
    Navigator::setBackHandler(this, [this] { return handleSystemBack(); });

    // Start-up: the template editor's design, the frame, the favourites count; the editor's
    // pictures after the first frame.
    if (m_params.editTemplate) {
        const QRTemplate& t = *m_params.editTemplate;
        // The editor starts at the design step with the template's design copied into the state
        // before buildFrame and refresh, so the first drawn step already shows it.
        m_s.step = 1;
        m_s.selectedTemplate = t;
        m_s.style = t.styleOptions;
        m_s.isMerged = t.isMerged;
        m_s.qrOffset = QPointF(t.qrX, t.qrY);
        m_s.qrScale = t.qrScale;
    }
    buildFrame();
    refresh();
    loadFavoritesCount();
    if (m_s.inOrg())
        loadWalletBalance();
    if (m_params.editTemplate) {
        // After the first frame.
        QTimer::singleShot(0, this, [this] { loadEditTemplateImage(); });
    }
}

QRCreatorScreen::~QRCreatorScreen() = default;

CreatorPreview* QRCreatorScreen::makePreview()
{
    // The preview is a child of the screen and is deleted with it.
    auto* preview = new CreatorPreview(previewRenderFunction, this);
    connect(preview, &CreatorPreview::previewReady, this, [this](const QByteArray& png, const QString& text) {
        // The picture and its text are stored in one setState, so one refresh sees both before
        // previewSettled is sent.
        setState([&](QRCreatorState& s) {
            s.designPreview = png;
            s.previewText = text;
        });
        Q_EMIT previewSettled();
    });
    // A failed render keeps the previous preview but still sends previewSettled, so anything
    // waiting on a render also ends on failure.
    connect(preview, &CreatorPreview::failed, this, [this] { Q_EMIT previewSettled(); });
    connect(preview, &CreatorPreview::busyChanged, this, [this] { syncRendering(); });
    return preview;
}

void QRCreatorScreen::setState(const std::function<void(QRCreatorState&)>& change)
{
    // refresh runs after every change, even one that altered nothing.
    change(m_s);
    refresh();
}

bool QRCreatorScreen::guardsBack() const
{
    // True only for the template editor on a fresh duplicate that has not been saved yet.
    return m_params.editTemplate && m_params.isFreshDuplicate && !m_s.editSaved;
}

void QRCreatorScreen::syncRendering()
{
    // Rendering counts as busy while the preview renders or a save runs; the state is only touched
    // when the flag flips, to avoid a refresh on every call.
    const bool now = m_preview->busy() || m_saving;
    if (now != m_s.isRendering)
        setState([now](QRCreatorState& s) { s.isRendering = now; });
}

// ---- Frame ------------------------------------------------------------------------

void QRCreatorScreen::buildFrame()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_bar = new ScreenTitleBar(this, ScreenTitleBar::BackStyle::round);
    m_bar->setFixedHeight(56);
    m_bar->row()->setContentsMargins(4, 0, 4, 0);
    connect(m_bar, &ScreenTitleBar::backRequested, this, [this] { handleBack(); });
    column->addWidget(m_bar);
    m_barDivider = new AppBarDivider(this);
    column->addWidget(m_barDivider);
    m_stepBar = new QRCreatorStepBar(this);
    m_stepBar->setFixedHeight(48);
    column->addWidget(m_stepBar);
    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("creatorBody"));
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_body, 1);
    // The fade label overlays the body and ignores the mouse, so clicks reach the incoming step
    // while the old one fades.
    m_fadeOut = new QLabel(m_body);
    m_fadeOut->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_fadeOut->hide();
    m_fade = new QVariantAnimation(this);
    m_fade->setDuration(kFadeMs);
    m_fade->setStartValue(1.0);
    m_fade->setEndValue(0.0);
    m_fade->setEasingCurve(QEasingCurve::InCubic);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        // The effect is looked up on each tick because crossFade installs a new one each time;
        // with none installed the tick does nothing.
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(m_fadeOut->graphicsEffect());
        if (effect)
            effect->setOpacity(v.toDouble());
    });
    // When the fade reaches 0 the overlay is hidden, leaving only the new step.
    connect(m_fade, &QVariantAnimation::finished, m_fadeOut, &QWidget::hide);
    applyTheme();
}

void QRCreatorScreen::applyTheme()
{
    const ThemeData& theme = ScreenContext::theme(this);
    const ColorScheme& c = theme.colorScheme;
    QPalette pal = palette();
    pal.setColor(QPalette::Window, c.surface);
    setPalette(pal);
    m_bar->applyTheme(theme);
    m_bar->titleLabel()->setText(AppLocalizations::translate(
        m_s.isSmart() ? QStringLiteral("smartInviteCreateCode") : QStringLiteral("generateQR")));
    m_bar->titleLabel()->setFont(ScreenContext::font(font(), 22, 700));
    m_bar->titleLabel()->setStyleSheet(QStringLiteral("color: %1;").arg(ControlStyle::cssColor(c.onSurface)));
    m_stepBar->update();
}

void QRCreatorScreen::refresh()
{
    // Back arrow at steps 1 to 3 only; the step bar while the step is below 4.
    const bool showBack = m_s.step >= 1 && m_s.step <= 3;
    m_bar->backButton()->setVisible(showBack);
    // Without the back button the title keeps the page's own inset instead of
    // touching the window's edge.
    const int inset = showBack ? 4 : 16;
    m_bar->row()->setContentsMargins(inset, 0, inset, 0);
    m_stepBar->setVisible(m_s.step < 4);
    // The step bar keeps the callback, so it holds a guarded pointer and does nothing once the
    // screen is gone.
    QPointer<QRCreatorScreen> self(this);
    QRCreatorStepBar::Values bar;
    bar.currentStep = m_s.step;
    bar.totalSteps = QRCreatorState::kStepCount;
    bar.onFavoriteTap = [self] {
        if (self)
            self->onStepBarFavoriteTap();
    };
    bar.favoritesCount = m_s.favoritesCount;
    bar.isSelecting = m_s.templateSelecting;
    bar.selectedCount = m_s.templateSelectedCount;
    bar.onDeleteSelected = m_s.templateDeleteSelected;
    m_stepBar->setValues(std::move(bar));
    // The step views are made once the creator is in its window, so they take its theme.
    if (parentWidget())
        showCurrentStep();
    Q_EMIT stateChanged();
}

QString QRCreatorScreen::stepKey() const
{
    // The templates key carries templatesKey, so bumping it rebuilds the templates view even while
    // step 2 already shows; for example "templates_3" becomes "templates_4" after a favourites
    // tap.
    if (m_s.step == 2)
        return QStringLiteral("templates_") + QString::number(m_s.templatesKey);
    return QString::number(m_s.step);
}

QWidget* QRCreatorScreen::buildStep()
{
    switch (m_s.step) {
    case 0:
        return QRCreatorSteps::buildDataStep(*this);
    case 1:
        return QRCreatorSteps::buildDesignStep(*this);
    case 2:
        return QRCreatorSteps::buildTemplatesStep(*this);
    case 3:
        return QRCreatorSteps::buildSettingsStep(*this);
    case 4:
        return QRCreatorSteps::buildDoneStep(*this);
    default:
        // An out-of-range step gets an empty widget, which showCurrentStep then parents into the
        // body.
        return new QWidget();
    }
}

void QRCreatorScreen::showCurrentStep()
{
    const QString key = stepKey();
    // refresh calls this on every state change; an unchanged key with a live view keeps the
    // current view instead of rebuilding it.
    if (key == m_stepKey && m_stepView)
        return;
    m_stepKey = key;
    QPixmap outgoing;
    if (m_stepView) {
        // A snapshot is only taken of a visible view in a body with width, so a hidden or
        // unlaid-out screen switches without a fade.
        if (m_stepView->isVisible() && m_body->width() > 0)
            outgoing = m_body->grab();
        m_stepView->hide();
        // Deleted later, because the step change can come from a signal the old view is still
        // emitting.
        m_stepView->deleteLater();
        m_bodyLayout->removeWidget(m_stepView);
    }
    QWidget* view = buildStep();
    view->setParent(m_body);
    view->setProperty("creatorStepKey", key);
    m_bodyLayout->addWidget(view);
    m_stepView = view;
    view->show();
    if (!outgoing.isNull())
        crossFade(outgoing);
}

void QRCreatorScreen::crossFade(const QPixmap& outgoing)
{
    // The outgoing step, as it was last drawn, fades out over the incoming one.
    m_fade->stop();
    m_fadeOut->setPixmap(outgoing);
    m_fadeOut->setGeometry(m_body->rect());
    // setGraphicsEffect deletes the label's previous effect, so each fade starts with a fresh
    // effect at full opacity.
    auto* effect = new QGraphicsOpacityEffect(m_fadeOut);
    effect->setOpacity(1.0);
    m_fadeOut->setGraphicsEffect(effect);
    m_fadeOut->show();
    // Raised above the newly added step view so the snapshot covers it during the fade.
    m_fadeOut->raise();
    m_fade->start();
}

QRDesignerWidget* QRCreatorScreen::designer() const
{
    // Null on steps whose view holds no designer widget, or when no view exists.
    return m_stepView ? m_stepView->findChild<QRDesignerWidget*>() : nullptr;
}

QWidget* QRCreatorScreen::templateList() const
{
    return m_s.step == 2 ? m_stepView.data() : nullptr;
}

void QRCreatorScreen::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Change events can arrive before buildFrame has made the bar; applyTheme would use a null
    // m_bar.
    if (!m_bar)
        return;
    if (event->type() == QEvent::ParentChange && parentWidget()) {
        applyTheme();
        showCurrentStep();
    }
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange
        || event->type() == QEvent::LayoutDirectionChange)
        applyTheme();
}

void QRCreatorScreen::showEvent(QShowEvent* event)
{
    // Pushed pages are made before they are in the window: the theme is read again here.
    applyTheme();
    showCurrentStep();
    QWidget::showEvent(event);
}

// ---- Navigation -------------------------------------------------------------------

void QRCreatorScreen::closeScreen()
{
    if (m_closing)
        return;
    // m_closing is set only when a navigator is found, so a call without one can be retried, while
    // a second call after removal does nothing.
    if (Navigator* nav = Navigator::of(this)) {
        m_closing = true;
        nav->removePage(this);
    }
}

void QRCreatorScreen::handleBack()
{
    // In the template editor every back press cancels the edit, whatever the step.
    if (isEditor()) {
        cancelEdit();
        return;
    }
    // Steps 0 and 4 have no back: the press is ignored.
    if (m_s.step < 1 || m_s.step > 3)
        return;
    QRCreatorState::BackResult result;
    setState([&](QRCreatorState& s) { result = s.goBack(); });
    if (result.popInputScreen) {
        // The input screen sits above the creator, so it is popped only when the creator is not
        // the navigator's top page.
        if (Navigator* nav = Navigator::of(this); nav && nav->top() != this)
            nav->pop();
    }
}

bool QRCreatorScreen::handleSystemBack()
{
    // False hands the system back to the navigator's own handling.
    if (!guardsBack())
        return false;
    cancelEdit();
    return true;
}

void QRCreatorScreen::onStepBarFavoriteTap()
{
    // Opens the favourites and bumps templatesKey in one change, so step 2 gets a new templates
    // view even if it already showed.
    setState([](QRCreatorState& s) {
        s.showFavorites = true;
        ++s.templatesKey;
        s.step = 2;
    });
}
