/*
 * Shows a modal card, through the overlay host of the caller's window, for choosing one of four
 * error-correction levels (L, M, Q, H) and returns the choice as an awaitable result. Each level
 * is a CorrectionLevelButton that animates its selected look and can carry a fit badge taken from
 * QRLimits for the given content. Below the buttons, a details panel with the selected level's
 * texts sits inside a ClipBox whose height factor an animation grows from 0 to 1 after the first
 * frame or on the first pick. Confirm, cancel and Esc all end through finish(), which hands a
 * result to OverlayHost::close; show() awaits it and turns it into a level or nullopt.
 */
#include "widgets/common/detailed_correction_dialog.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "core/app_localizations.h"
#include "core/material_icon.h"
#include "core/responsive_text.h"
#include "ui/control_style.h"
#include "ui/overlay_host.h"
#include "ui/screen_context.h"

namespace {
// Badge fills: kFitColor when the content fits at a level, kNoFitColor when it does not; no badge
// is drawn when fit is unknown.
const QColor kFitColor(0x4C, 0xAF, 0x50);
const QColor kNoFitColor(0xF4, 0x43, 0x36);

// The position of each level in this array must equal its enum value, because indexOf() indexes
// letters[], m_buttons and the confirm result (0..3) with that value.
constexpr std::array<ErrorCorrectionLevel, 4> kLevels = {ErrorCorrectionLevel::L, ErrorCorrectionLevel::M,
                                                         ErrorCorrectionLevel::Q, ErrorCorrectionLevel::H};

// Casts the enum directly, so the letter table, the button array and show()'s range check all
// assume L, M, Q, H are 0, 1, 2, 3.
int indexOf(ErrorCorrectionLevel level) { return static_cast<int>(level); }

QString letterOf(ErrorCorrectionLevel level)
{
    static const QString letters[] = {QStringLiteral("L"), QStringLiteral("M"), QStringLiteral("Q"),
                                      QStringLiteral("H")};
    return letters[indexOf(level)];
}

QColor mix(const QColor& a, const QColor& b, double t)
{
    return QColor::fromRgbF(
        float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
        float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

// Clips its one child to a fraction of the child's height, from the top.
class ClipBox : public QWidget {
public:
    // Takes ownership of the child. A fixed vertical policy with height-for-width makes the parent
    // layout ask heightForWidth() rather than stretch the box.
    explicit ClipBox(QWidget* child, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_child(child)
    {
        child->setParent(this);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    // A factor of 0 collapses the box to zero height and 1 shows the child at full height;
    // updateGeometry() makes the layout ask again.
    void setFactor(double factor)
    {
        m_factor = factor;
        updateGeometry();
    }

    bool hasHeightForWidth() const override { return true; }
    // Example: a child 120 px tall at this width with factor 0.25 gives a 30 px box.
    int heightForWidth(int width) const override { return qRound(childHeight(width) * m_factor); }
    // Uses at least 200 px as the width, so a box not yet laid out (width 0) still reports a
    // usable hint.
    QSize sizeHint() const override { return QSize(200, heightForWidth(qMax(width(), 200))); }
    QSize minimumSizeHint() const override { return QSize(0, 0); }

protected:
    // The child always gets its full height, not the box's height, so a partly open box shows the
    // child's top part cut off rather than squashed.
    void resizeEvent(QResizeEvent*) override { m_child->setGeometry(0, 0, width(), childHeight(width())); }

private:
    int childHeight(int width) const
    {
        // A child without height-for-width falls back to the height of its size hint.
        return m_child->hasHeightForWidth() ? m_child->heightForWidth(width) : m_child->sizeHint().height();
    }

    QWidget* m_child;
    double m_factor = 0.0;
};

} // namespace

// One level's 48 x 48 square, with its fit badge at the top right.
class CorrectionLevelButton : public QAbstractButton {
public:
    // The widget is 60 x 60 (48 + 2 * 6); the inset leaves room for the shadow rings, the focus
    // ring and the badge, which reach beyond the square.
    static constexpr int kSquare = 48;
    static constexpr int kInset = 6;

    CorrectionLevelButton(ErrorCorrectionLevel level, std::optional<bool> fits, QWidget* parent)
        : QAbstractButton(parent)
        , m_level(level)
        , m_fits(fits)
    {
        setObjectName(QStringLiteral("level") + letterOf(level));
        setText(letterOf(level));
        setCursor(Qt::PointingHandCursor);
        setFixedSize(kSquare + 2 * kInset, kSquare + 2 * kInset);
        // m_anim drives m_t (fill, border, shadow) over 250 ms; m_letterAnim drives m_letterT
        // (letter colour and weight).
        m_anim = new QVariantAnimation(this);
        m_anim->setDuration(250);
        m_anim->setEasingCurve(QEasingCurve::InOutCubic);
        connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            m_t = v.toDouble();
            update();
        });
        // The letter's colour and weight follow a little faster than the box.
        m_letterAnim = new QVariantAnimation(this);
        m_letterAnim->setDuration(200);
        m_letterAnim->setEasingCurve(QEasingCurve::InOutCubic);
        connect(m_letterAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            m_letterT = v.toDouble();
            update();
        });
    }

    void setSelected(bool selected, bool animate)
    {
        // Returns early when the button already rests at the target or is animating towards it; an
        // equal state with a stopped animation short of its end still restarts it.
        if (selected == m_selected && (m_anim->state() == QAbstractAnimation::Running || m_t == (selected ? 1.0 : 0.0)))
            return;
        m_selected = selected;
        m_anim->stop();
        m_letterAnim->stop();
        if (!animate) {
            // Without animation both values jump straight to the end state, as the constructor
            // does for the initial selection.
            m_t = m_letterT = selected ? 1.0 : 0.0;
            update();
            return;
        }
        // Starting from the current values lets a reversal in mid-flight continue from where the
        // box is, without a jump.
        m_anim->setStartValue(m_t);
        m_anim->setEndValue(selected ? 1.0 : 0.0);
        m_anim->start();
        m_letterAnim->setStartValue(m_letterT);
        m_letterAnim->setEndValue(selected ? 1.0 : 0.0);
        m_letterAnim->start();
    }

    bool isSelectedLevel() const { return m_selected; }
    std::optional<bool> fits() const { return m_fits; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const ColorScheme& cs = ScreenContext::theme(this).colorScheme;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF square(kInset, kInset, kSquare, kSquare);

        // Shadow: primary-tinted when selected, faint otherwise.
        const QColor shadow = mix(atOpacity(Qt::black, 0.06), atOpacity(cs.primary, 0.25), m_t);
        p.setPen(Qt::NoPen);
        // Three rings, the outermost drawn first: ring i grows the square by i px and uses the
        // shadow alpha divided by i + 1, so i = 3 gets a quarter and i = 1 half, and all sit 2 px
        // lower.
        for (int i = 3; i >= 1; --i) {
            QColor c = shadow;
            c.setAlphaF(shadow.alphaF() / (i + 1));
            p.setBrush(c);
            p.drawRoundedRect(square.translated(0, 2).adjusted(-i, -i + 1, i, i), 12 + i, 12 + i);
        }

        const QColor fill = mix(cs.surface, cs.primary, m_t);
        const QColor border = mix(atOpacity(cs.outline, 0.4), cs.primary, m_t);
        // The border grows from 1 px unselected to 2 px selected; the rectangle is inset by half
        // the width so the stroke stays inside the 48 px square.
        const double borderWidth = 1.0 + m_t;
        p.setBrush(fill);
        p.setPen(QPen(border, borderWidth));
        p.drawRoundedRect(square.adjusted(borderWidth / 2, borderWidth / 2, -borderWidth / 2, -borderWidth / 2), 12,
                          12);

        // The weight switches from 600 to 800 at the midpoint of the letter animation instead of
        // blending.
        QFont font = ResponsiveText::responsive(this, 18, std::nullopt, m_letterT > 0.5 ? 800 : 600).font(this->font());
        p.setFont(font);
        p.setPen(mix(cs.onSurface, cs.onPrimary, m_letterT));
        p.drawText(square, Qt::AlignCenter, text());

        if (m_fits) {
            // A 16 px circle overlapping the square's top-right corner, reaching 4 px above it
            // into the inset.
            const QRectF badge(kInset + kSquare - 12, kInset - 4, 16, 16);
            p.setPen(QPen(cs.surface, 1.5));
            p.setBrush(*m_fits ? kFitColor : kNoFitColor);
            p.drawEllipse(badge);
            MaterialIcon::paint(p, badge, *m_fits ? MaterialIcon::check : MaterialIcon::close, Qt::white, 11);
        }
        // A dotted ring 3 px outside the square marks keyboard focus.
        if (hasFocus()) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(atOpacity(cs.primary, 0.6), 1, Qt::DotLine));
            p.drawRoundedRect(square.adjusted(-3, -3, 3, 3), 14, 14);
        }
    }

private:
    ErrorCorrectionLevel m_level;
    std::optional<bool> m_fits;
    bool m_selected = false;
    double m_t = 0.0;
    double m_letterT = 0.0;
    QVariantAnimation* m_anim;
    QVariantAnimation* m_letterAnim;
};

// Builds, from top to bottom, the title row, the level row, the hidden details panel and the
// button row. It then prepares the height animation and fills the details texts for the starting
// level.
DetailedCorrectionDialog::DetailedCorrectionDialog(ErrorCorrectionLevel currentLevel, QString content, QWidget* context)
    : QWidget(nullptr)
    , m_content(std::move(content))
    , m_selected(currentLevel)
{
    Q_UNUSED(context);
    setObjectName(QStringLiteral("detailedCorrectionDialog"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::StrongFocus);
    // Takes colours from the caller's context when one is given, else from the dialog itself.
    const ThemeData& theme = ScreenContext::theme(context ? context : this);
    const ColorScheme& cs = theme.colorScheme;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 16);
    column->setSpacing(0);

    // Title row. The dialog's own texts are Arabic: the title row and the
    // details read right to left in every interface language.
    auto* titleBar = new QWidget(this);
    titleBar->setLayoutDirection(Qt::RightToLeft);
    auto* titleRow = new QHBoxLayout(titleBar);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(10);
    auto* tune = new QLabel(titleBar);
    tune->setObjectName(QStringLiteral("titleIcon"));
    tune->setFixedSize(32, 32);
    tune->setAlignment(Qt::AlignCenter);
    tune->setPixmap(MaterialIcon::pixmap(MaterialIcon::tune, cs.primary, 20));
    tune->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 8px; }")
                            .arg(ControlStyle::cssColor(atOpacity(cs.primary, 0.12))));
    auto* titleLabel = new QLabel(title(), titleBar);
    titleLabel->setObjectName(QStringLiteral("title"));
    titleLabel->setTextFormat(Qt::PlainText);
    ResponsiveText::headlineSmall(context, cs.onSurface, 700).applyTo(titleLabel);
    titleRow->addWidget(tune);
    titleRow->addWidget(titleLabel, 1);
    column->addWidget(titleBar);
    column->addSpacing(18);

    // The four level buttons, evenly spaced.
    auto* levels = new QHBoxLayout();
    levels->setSpacing(0);
    // A stretch before every button and one after the last (five in all) share the free width
    // evenly between and around the four squares.
    levels->addStretch(1);
    for (ErrorCorrectionLevel level : kLevels) {
        auto* button = new CorrectionLevelButton(level, fitsAt(level), this);
        button->setSelected(level == m_selected, false);
        // The level is captured by value, so each button selects its own level.
        connect(button, &QAbstractButton::clicked, this, [this, level] { selectLevel(level); });
        m_buttons[indexOf(level)] = button;
        levels->addWidget(button);
        levels->addStretch(1);
    }
    column->addLayout(levels);

    // Details of the selected level, opened after the first frame.
    auto* details = new QWidget();
    details->setObjectName(QStringLiteral("detailsContent"));
    details->setLayoutDirection(Qt::RightToLeft);
    QSizePolicy detailsPolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    detailsPolicy.setHeightForWidth(true);
    details->setSizePolicy(detailsPolicy);
    auto* detailsColumn = new QVBoxLayout(details);
    detailsColumn->setContentsMargins(0, 14, 0, 0);
    detailsColumn->setSpacing(8);
    auto* headRow = new QHBoxLayout();
    headRow->setSpacing(8);
    m_detailsLetter = new QLabel(details);
    m_detailsLetter->setObjectName(QStringLiteral("detailsLetter"));
    m_detailsLetter->setFixedSize(24, 24);
    m_detailsLetter->setAlignment(Qt::AlignCenter);
    m_detailsLetter->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 6px;"
                                                  " font-weight: 700; }")
                                       .arg(ControlStyle::cssColor(cs.primary), ControlStyle::cssColor(cs.onPrimary)));
    m_detailsLabel = new QLabel(details);
    m_detailsLabel->setObjectName(QStringLiteral("detailsLabel"));
    m_detailsLabel->setTextFormat(Qt::PlainText);
    ResponsiveText::bodyLarge(context, cs.onSurface, 700).applyTo(m_detailsLabel);
    headRow->addWidget(m_detailsLetter);
    headRow->addWidget(m_detailsLabel, 1);
    detailsColumn->addLayout(headRow);
    m_detailsExplanation = new QLabel(details);
    m_detailsExplanation->setObjectName(QStringLiteral("detailsExplanation"));
    m_detailsExplanation->setTextFormat(Qt::PlainText);
    m_detailsExplanation->setWordWrap(true);
    ResponsiveText::bodyMedium(context, cs.onSurfaceVariant.isValid() ? cs.onSurfaceVariant : cs.onSurface)
        .applyTo(m_detailsExplanation);
    detailsColumn->addWidget(m_detailsExplanation);
    // The ClipBox adopts the details widget. It stays hidden until m_detailsShown is set by
    // revealDetails() or selectLevel().
    auto* clip = new ClipBox(details, this);
    clip->setObjectName(QStringLiteral("detailsPanel"));
    clip->setVisible(false);
    m_details = clip;
    column->addWidget(clip);
    column->addSpacing(18);

    // Cancel and confirm at the end of the last row.
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    buttons->addStretch(1);
    m_cancel = new QPushButton(AppLocalizations::translate(QStringLiteral("cancel")), this);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_cancel->setCursor(Qt::PointingHandCursor);
    m_cancel->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: transparent; border: none;"
                       " border-radius: 10px; padding: 9px 14px; font-weight: 600; }"
                       "QPushButton:hover { background: %2; }")
            .arg(ControlStyle::cssColor(cs.primary), ControlStyle::cssColor(atOpacity(cs.primary, 0.08))));
    m_confirm = new QPushButton(AppLocalizations::translate(QStringLiteral("confirm")), this);
    m_confirm->setObjectName(QStringLiteral("confirmButton"));
    m_confirm->setCursor(Qt::PointingHandCursor);
    m_confirm->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none;"
                                            " border-radius: 10px; padding: 9px 18px; font-weight: 600; }"
                                            "QPushButton:hover { background: %3; }")
                                 .arg(ControlStyle::cssColor(cs.onPrimary), ControlStyle::cssColor(cs.primary),
                                      ControlStyle::cssColor(cs.primary.darker(110))));
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_confirm);
    column->addLayout(buttons);

    // Cancel finishes with an invalid QVariant, which show() turns into nullopt; confirm sends the
    // selected level's index as an int.
    connect(m_cancel, &QPushButton::clicked, this, [this] { finish(QVariant()); });
    connect(m_confirm, &QPushButton::clicked, this, [this] { finish(QVariant(indexOf(m_selected))); });

    // Each animation step stores the eased value as m_detailsFactor and lays the dialog out again,
    // so the card grows smoothly with the panel.
    m_heightAnimation = new QVariantAnimation(this);
    m_heightAnimation->setDuration(kDetailsDurationMs);
    m_heightAnimation->setStartValue(0.0);
    m_heightAnimation->setEndValue(1.0);
    m_heightAnimation->setEasingCurve(QEasingCurve::InOutCubic);
    connect(m_heightAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_detailsFactor = v.toDouble();
        applyDetailsHeight();
    });
    // Sets the texts for the starting level while the panel is still hidden and its factor is 0.
    updateDetails();
}

DetailedCorrectionDialog::~DetailedCorrectionDialog() = default;

// A fixed Arabic title that stays the same whatever the interface language is.
QString DetailedCorrectionDialog::title() { return QStringLiteral("مستوى التصحيح"); }

// One fixed Arabic label per level; a value outside the four cases returns an empty string.
QString DetailedCorrectionDialog::levelLabel(ErrorCorrectionLevel level)
{
    switch (level) {
    case ErrorCorrectionLevel::L:
        return QStringLiteral("منخفض (~7%)");
    case ErrorCorrectionLevel::M:
        return QStringLiteral("متوسط (~15%)");
    case ErrorCorrectionLevel::Q:
        return QStringLiteral("عالي (~25%)");
    case ErrorCorrectionLevel::H:
        return QStringLiteral("عالي جداً (~30%)");
    }
    return QString();
}

QString DetailedCorrectionDialog::levelExplanation(ErrorCorrectionLevel level)
{
    switch (level) {
    case ErrorCorrectionLevel::L:
        return QStringLiteral("مستوى منخفض: يمكن استعادة البيانات حتى لو تلف 7% من الكود. يوفر أكبر مساحة للبيانات لكن "
                              "أقل مقاومة للتلف.");
    case ErrorCorrectionLevel::M:
        return QStringLiteral("مستوى متوسط: يمكن استعادة البيانات حتى لو تلف 15% من الكود. توازن جيد بين المساحة "
                              "والحماية - الخيار الأفضل للاستخدام العام.");
    case ErrorCorrectionLevel::Q:
        return QStringLiteral("مستوى عالي: يمكن استعادة البيانات حتى لو تلف 25% من الكود. مناسب للبيئات التي قد تتعرض "
                              "فيها الأكواد للتلف الجزئي.");
    case ErrorCorrectionLevel::H:
        return QStringLiteral("مستوى عالي جداً: يمكن استعادة البيانات حتى لو تلف 30% من الكود. أقصى حماية لكن أقل مساحة "
                              "للبيانات - مناسب للاستخدامات الحرجة.");
    }
    return QString();
}

// Empty content gives nullopt, so no button draws a badge; otherwise it returns QRLimits' verdict
// for the content at that level.
std::optional<bool> DetailedCorrectionDialog::fitsAt(ErrorCorrectionLevel level) const
{
    if (m_content.isEmpty())
        return std::nullopt;
    return QRLimits::getLimitInfo(m_content, level).isWithinLimit;
}

QAbstractButton* DetailedCorrectionDialog::levelButton(ErrorCorrectionLevel level) const
{
    return m_buttons[indexOf(level)];
}

QString DetailedCorrectionDialog::detailsLabelText() const { return m_detailsLabel->text(); }

QString DetailedCorrectionDialog::detailsExplanationText() const { return m_detailsExplanation->text(); }

// Moves the selection with animation on all four buttons and marks the details as shown. That
// makes the reveal queued by showEvent() do nothing when the user picks a level first.
void DetailedCorrectionDialog::selectLevel(ErrorCorrectionLevel level)
{
    m_selected = level;
    for (ErrorCorrectionLevel l : kLevels)
        m_buttons[indexOf(l)]->setSelected(l == level, true);
    m_detailsShown = true;
    updateDetails();
    // Runs the opening forward; nothing once it has completed.
    if (m_detailsFactor < 1.0 && m_heightAnimation->state() != QAbstractAnimation::Running) {
        m_heightAnimation->setCurrentTime(int(m_detailsFactor * kDetailsDurationMs));
        m_heightAnimation->start();
    }
}

void DetailedCorrectionDialog::revealDetails()
{
    // Runs at most once: a pick that came earlier has already opened the panel.
    if (m_detailsShown)
        return;
    m_detailsShown = true;
    updateDetails();
    m_heightAnimation->start();
}

void DetailedCorrectionDialog::updateDetails()
{
    // The labels are Arabic texts: they read right to left in every interface.
    m_detailsLetter->setText(letterOf(m_selected));
    m_detailsLabel->setText(levelLabel(m_selected));
    m_detailsExplanation->setText(levelExplanation(m_selected));
    // Showing the panel at factor 0 makes it take no height until the animation grows it.
    m_details->setVisible(m_detailsShown);
    applyDetailsHeight();
}

void DetailedCorrectionDialog::applyDetailsHeight()
{
    // The cast holds because m_details is always the ClipBox built in the constructor.
    static_cast<ClipBox*>(m_details)->setFactor(m_detailsFactor);
    // Invalidating drops the layout's cached height-for-width, so the new factor is used in the
    // next query.
    if (layout())
        layout()->invalidate();
    updateGeometry();
    // The overlay host places its contents by their size hints when the window asks for a layout.
    if (OverlayHost* host = OverlayHost::of(this)) {
        if (QWidget* window = host->window()) {
            // sendEvent delivers the request synchronously, so the host places the card again
            // within this animation step rather than after a queued event.
            QEvent request(QEvent::LayoutRequest);
            QCoreApplication::sendEvent(window, &request);
        }
    }
}

// The hint is always taken at kMaxWidth.
QSize DetailedCorrectionDialog::sizeHint() const { return QSize(kMaxWidth, heightForWidth(kMaxWidth)); }

int DetailedCorrectionDialog::heightForWidth(int width) const
{
    // Widths above kMaxWidth are capped, so a wide window asks for the height of the card at its
    // largest width.
    return layout()->heightForWidth(qMin(width, kMaxWidth));
}

void DetailedCorrectionDialog::paintEvent(QPaintEvent*)
{
    const ColorScheme& cs = ScreenContext::theme(this).colorScheme;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 20, 20);
    // Only the rounded card is filled; with WA_TranslucentBackground its corners outside the 20 px
    // radius stay see-through.
    p.fillPath(path, cs.surface);
}

void DetailedCorrectionDialog::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The guard keeps later show events from queuing a second reveal.
    if (m_revealScheduled)
        return;
    m_revealScheduled = true;
    // After the first frame: open the details of the current level.
    QTimer::singleShot(0, this, [this] { revealDetails(); });
}

void DetailedCorrectionDialog::keyPressEvent(QKeyEvent* event)
{
    // Esc cancels just like the cancel button; every other key goes to the base class.
    if (event->key() == Qt::Key_Escape) {
        finish(QVariant());
        return;
    }
    QWidget::keyPressEvent(event);
}

void DetailedCorrectionDialog::finish(const QVariant& result)
{
    // Without an overlay host the call does nothing and the dialog stays open.
    if (OverlayHost* host = OverlayHost::of(this))
        host->close(this, result);
}

QCoro::Task<std::optional<ErrorCorrectionLevel>>
DetailedCorrectionDialog::show(QWidget* context, ErrorCorrectionLevel currentLevel, QString content)
{
    // Both guards run before any await, so a null context or one without a host yields nullopt
    // without creating a dialog.
    QPointer<QWidget> ctx(context);
    if (!ctx)
        co_return std::nullopt;
    QPointer<OverlayHost> host = OverlayHost::of(ctx);
    if (!host)
        co_return std::nullopt;
    auto* dialog = new DetailedCorrectionDialog(currentLevel, content, ctx);
    OverlayHost::Options options;
    options.barrier = true;
    // Tapping the dimmed barrier may close the dialog; any result from the host that is not an int
    // becomes nullopt below.
    options.barrierDismissible = true;
    options.barrierColor = atOpacity(Qt::black, 0.54);
    QCoro::Task<QVariant> shown = host->show(dialog, options);
    const QVariant result = co_await std::move(shown);
    // Only an int counts as a choice; cancel's invalid QVariant ends here as nullopt.
    if (result.typeId() != QMetaType::Int)
        co_return std::nullopt;
    const int index = result.toInt();
    // Indices outside 0..3 are rejected; for example 2 becomes Q and 3 becomes H.
    if (index < 0 || index > 3)
        co_return std::nullopt;
    co_return static_cast<ErrorCorrectionLevel>(index);
}
