/*
 * Shows one account's details in one of three states: a spinner while loading, an error view with
 * a retry button when no details came back, and a scrolling list of cards once details arrive.
 * rebuild() picks the visible state from m_loading and m_details, then recreates the info, balance
 * and member cards. Each load() takes a new generation number before fetching, so only the reply
 * of the newest load is applied. The title bar's add, deduct and delete buttons exist only for the
 * callbacks that were given, and onChanged tells the caller that something changed. Resetting a
 * password chains coroutines: ask for a password in a dialog, send the request, reload, then show
 * the new password once in a dialog that closes only through OK.
 */
#include "screens/console/dev_account_details_screen.h"

#include <QClipboard>
#include <QDateTime>
#include <QEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>
#include <utility>

#include "core/app_localizations.h"
#include "core/material_icon.h"
#include "core/responsive_text.h"
#include "core/theme/color_scheme.h"
#include "screens/console/console_reply_text.h"
#include "services/backend/console_call.h"
#include "services/backend/developer_service.h"
#include "ui/code_text.h"
#include "ui/control_style.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"
#include "ui/screen_context.h"
#include "widgets/common/custom_snack_bar.h"
#include "widgets/common/screen_title_bar.h"
#include "widgets/common/unified_qr_text_field.h"
#include "widgets/reader/busy_spinner.h"

namespace {

// Shown for every missing or empty value, both in the info rows and by formatDate().
const QString kDetailsDash = QStringLiteral("—");
// The width of a detail row's label column.
constexpr int kDetailsLabelWidth = 110;

QFont detailsMonoFont(double pixelSize)
{
    QFont f = CodeText::font(QFont());
    // Rounds the responsive size to whole pixels and never lets it fall below 1, since
    // setPixelSize takes only positive sizes.
    f.setPixelSize(qMax(1, qRound(pixelSize)));
    return f;
}

QLabel* detailsLabel(const QString& text, const TextStyle& style, QWidget* parent, bool wrap = true)
{
    auto* label = new QLabel(text, parent);
    // Plain-text format keeps names and values from being read as rich-text markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    // Wrapped text would take its side from its own script (a Latin value
    // on the left of a right-to-left page): it starts on the page's side.
    label->setAlignment((QGuiApplication::isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute
                        | Qt::AlignVCenter);
    style.applyTo(label);
    return label;
}

QToolButton* detailsBarButton(QWidget* parent, const QString& name)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    // Bar buttons use 24px icons by default; the reveal dialog shrinks its own buttons to 20px.
    button->setIconSize(QSize(24, 24));
    return button;
}

// A rounded panel painted with a fill and a border.
class DetailsPanel : public QWidget {
public:
    DetailsPanel(qreal radius, QWidget* parent)
        : QWidget(parent)
        , m_radius(radius)
    {
    }
    void setColors(const QColor& fill, const QColor& border)
    {
        m_fill = fill;
        m_border = border;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(m_fill);
        // An invalid border colour, such as a default-constructed QColor, draws the shape without
        // an outline.
        p.setPen(m_border.isValid() ? QPen(m_border, 1) : Qt::NoPen);
        // Insetting the rectangle by half a pixel keeps the 1px antialiased border inside the
        // widget rather than clipped at its edges.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
    }

private:
    qreal m_radius;
    QColor m_fill;
    QColor m_border;
};

// One line of text that ends in an ellipsis when it does not fit.
class DetailsElidedLabel : public QLabel {
public:
    DetailsElidedLabel(const QString& text, Qt::Alignment alignment, QWidget* parent)
        : QLabel(parent)
        , m_full(text)
    {
        setTextFormat(Qt::PlainText);
        setAlignment(alignment);
        setMinimumWidth(1);
        // The Ignored horizontal policy lets layouts shrink the label below its text width;
        // resizeEvent then elides the text to fit.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setText(text);
        // The tooltip keeps the full text reachable after it has been elided.
        setToolTip(text);
    }
    QString fullText() const { return m_full; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        // Elides from the kept full text at every resize, so widening the label again restores
        // characters that a narrower width had cut off.
        setText(fontMetrics().elidedText(m_full, Qt::ElideRight, width()));
    }

private:
    QString m_full;
};

// The circle with a member's initial.
class DetailsInitialBadge : public QWidget {
public:
    DetailsInitialBadge(const QString& initial, const QColor& fill, const QColor& ink, QWidget* parent)
        : QWidget(parent)
        , m_initial(initial)
        , m_fill(fill)
        , m_ink(ink)
    {
        setObjectName(QStringLiteral("memberInitial"));
        // A fixed 34px square: the painted circle fills it, and the initial is drawn centred at
        // 15px bold.
        setFixedSize(34, 34);
    }
    QString initial() const { return m_initial; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_fill);
        p.drawEllipse(QRectF(rect()));
        QFont f = font();
        f.setPixelSize(15);
        f.setWeight(QFont::Bold);
        p.setFont(f);
        p.setPen(m_ink);
        p.drawText(rect(), Qt::AlignCenter, m_initial);
    }

private:
    QString m_initial;
    QColor m_fill;
    QColor m_ink;
};

// A titled card of the page: the icon in a small tinted square, the title in
// bold, a thin divider and the body below.
QWidget* detailsSectionCard(QWidget* context, const QString& name, const QString& title, char32_t icon, QWidget* body)
{
    const ColorScheme& cs = ScreenContext::theme(context).colorScheme;
    // Created without a parent; adding the card to the caller's layout gives it one.
    auto* card = new DetailsPanel(14, nullptr);
    card->setObjectName(name);
    card->setColors(cs.surfaceContainerLow, atOpacity(cs.outline, 0.18));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 14, 16, 16);
    column->setSpacing(12);
    auto* header = new QHBoxLayout();
    header->setSpacing(10);
    auto* square = new DetailsPanel(8, card);
    // The invalid border colour gives the icon square no outline.
    square->setColors(atOpacity(cs.primary, 0.12), QColor());
    square->setFixedSize(32, 32);
    auto* glyph = new QLabel(square);
    glyph->setPixmap(MaterialIcon::pixmap(icon, cs.primary, 18));
    // The 18px glyph is placed by hand at 7,7 to centre it in the 32px square: (32 − 18) / 2 = 7.
    glyph->setGeometry(7, 7, 18, 18);
    header->addWidget(square);
    QLabel* titleLabel = detailsLabel(title, ResponsiveText::bodyLarge(context, cs.onSurface, 700), card);
    titleLabel->setObjectName(QStringLiteral("cardTitle"));
    header->addWidget(titleLabel, 1);
    column->addLayout(header);
    auto* divider = new QWidget(card);
    divider->setFixedHeight(1);
    divider->setAttribute(Qt::WA_StyledBackground);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(ControlStyle::cssColor(atOpacity(cs.outline, 0.2))));
    column->addWidget(divider);
    // The body is moved into the card before it joins the card's column.
    body->setParent(card);
    column->addWidget(body);
    return card;
}

// A label and its value; `trailing` (optional) sits after the value.
QWidget* detailsRow(QWidget* context, const QString& name, const QString& label, const QString& value, bool mono,
                    bool last, QWidget* trailing = nullptr)
{
    const ColorScheme& cs = ScreenContext::theme(context).colorScheme;
    auto* row = new QWidget();
    row->setObjectName(name);
    auto* line = new QHBoxLayout(row);
    // Every row except the last gets 8px of space below it, so the last row ends flush with the
    // card.
    line->setContentsMargins(0, 0, 0, last ? 0 : 8);
    line->setSpacing(8);
    QLabel* l = detailsLabel(label, ResponsiveText::bodySmall(context, cs.onSurfaceVariant), row);
    l->setObjectName(QStringLiteral("label"));
    // The fixed label width lines up the values of all rows in one column.
    l->setFixedWidth(kDetailsLabelWidth);
    // The label stays at the top when a long value wraps over several lines.
    line->addWidget(l, 0, Qt::AlignTop);
    QLabel* v = detailsLabel(value, ResponsiveText::bodyMedium(context, cs.onSurface, 600), row);
    v->setObjectName(QStringLiteral("value"));
    v->setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (mono)
        v->setFont(detailsMonoFont(ResponsiveText::getResponsiveFontSize(context, 12)));
    line->addWidget(v, 1);
    // A trailing widget, such as the reset-password link, is moved into the row and kept
    // vertically centred after the value.
    if (trailing) {
        trailing->setParent(row);
        line->addWidget(trailing, 0, Qt::AlignVCenter);
    }
    return row;
}

QWidget* detailsBalanceBox(QWidget* context, const QString& name, char32_t icon, const QString& label,
                           const QString& value)
{
    const ColorScheme& cs = ScreenContext::theme(context).colorScheme;
    auto* box = new DetailsPanel(10, nullptr);
    box->setObjectName(name);
    box->setColors(cs.surface, atOpacity(cs.outline, 0.3));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(8, 12, 8, 12);
    column->setSpacing(4);
    auto* glyph = new QLabel(box);
    glyph->setPixmap(MaterialIcon::pixmap(icon, cs.primary, 22));
    glyph->setAlignment(Qt::AlignCenter);
    column->addWidget(glyph);
    // The figure does not wrap, so a large number stays on one line in its box.
    QLabel* v = detailsLabel(value, ResponsiveText::responsive(context, 20, cs.onSurface, 800), box, false);
    v->setObjectName(QStringLiteral("value"));
    v->setAlignment(Qt::AlignCenter);
    column->addWidget(v);
    // The caption is elided rather than wrapped, so a long caption stays on one line in a narrow
    // box.
    auto* l = new DetailsElidedLabel(label, Qt::AlignCenter, box);
    l->setObjectName(QStringLiteral("label"));
    TextStyle small = ResponsiveText::responsive(context, 10, cs.onSurfaceVariant);
    small.applyTo(l);
    column->addWidget(l);
    return box;
}

QWidget* detailsMemberRow(QWidget* context, const DevMemberModel& member, bool last)
{
    const ColorScheme& cs = ScreenContext::theme(context).colorScheme;
    auto* row = new QWidget();
    row->setObjectName(QStringLiteral("memberRow"));
    auto* line = new QHBoxLayout(row);
    // Every member row except the last gets a 10px gap below it, as the detail rows do.
    line->setContentsMargins(0, 0, 0, last ? 0 : 10);
    line->setSpacing(12);
    // Uses the same rule as the account card: the first letter in upper case, or "?" when the name
    // is empty.
    const QString initial = member.name.isEmpty() ? QStringLiteral("?") : member.name.left(1).toUpper();
    line->addWidget(new DetailsInitialBadge(initial, atOpacity(cs.primary, 0.14), cs.primary, row), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(3);
    auto* top = new QHBoxLayout();
    top->setSpacing(8);
    // The name gets the stretch and is elided, so the role chip after it keeps its own width.
    auto* name = new DetailsElidedLabel(member.name, Qt::AlignLeading | Qt::AlignVCenter, row);
    name->setObjectName(QStringLiteral("memberName"));
    ResponsiveText::bodyMedium(context, cs.onSurface, 600).applyTo(name);
    top->addWidget(name, 1);
    auto* chip = new QLabel(DevAccountDetailsScreen::roleLabel(member.role), row);
    chip->setObjectName(QStringLiteral("roleChip"));
    chip->setTextFormat(Qt::PlainText);
    chip->setStyleSheet(
        QStringLiteral("QLabel { background: %1; color: %2; border-radius: 8px; padding: 2px 8px; }")
            .arg(ControlStyle::cssColor(atOpacity(cs.primary, 0.12)), ControlStyle::cssColor(cs.primary)));
    QFont chipFont = chip->font();
    chipFont.setPixelSize(qRound(ResponsiveText::getResponsiveFontSize(context, 10)));
    chipFont.setWeight(QFont::DemiBold);
    chip->setFont(chipFont);
    top->addWidget(chip, 0);
    texts->addLayout(top);
    auto* device =
        detailsLabel(DevAccountDetailsScreen::shownDeviceCode(member.deviceCode), TextStyle{cs.onSurfaceVariant}, row);
    device->setObjectName(QStringLiteral("memberDevice"));
    device->setFont(detailsMonoFont(ResponsiveText::getResponsiveFontSize(context, 10)));
    texts->addWidget(device);
    QLabel* date = detailsLabel(DevAccountDetailsScreen::formatDate(member.addedAt),
                                ResponsiveText::bodySmall(context, cs.onSurfaceVariant), row);
    date->setObjectName(QStringLiteral("memberDate"));
    texts->addWidget(date);
    line->addLayout(texts, 1);
    return row;
}

// A dialog card of radius 16 on the surface colour.
class DetailsDialogCard : public QWidget {
public:
    explicit DetailsDialogCard(QWidget* context)
        : m_fill(ScreenContext::theme(context).colorScheme.surface)
    {
        // The translucent background leaves the corners outside the rounded path unpainted.
        setAttribute(Qt::WA_TranslucentBackground);
    }
    // Prefers a width of 400px, with whatever height the layout needs at that width, or 200px when
    // there is no layout.
    QSize sizeHint() const override { return QSize(400, layout() ? layout()->heightForWidth(400) : 200); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 16, 16);
        p.fillPath(path, m_fill);
    }

    // Closes through the overlay host that shows the dialog, handing it the result; without a host
    // it does nothing.
    void close(const QVariant& result)
    {
        if (OverlayHost* host = OverlayHost::of(this))
            host->close(this, result);
    }

private:
    QColor m_fill;
};

QPushButton* detailsDialogButton(const QString& name, const QString& text, const QColor& ink, const QColor& fill,
                                 QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    // An invalid fill gives a transparent text button whose hover colour is the ink at 8% opacity.
    // A valid fill gives a filled button whose hover colour is the fill made 10% darker.
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 10px;"
                                         " padding: 9px 18px; font-weight: 600; }"
                                         "QPushButton:hover { background: %3; }")
                              .arg(ControlStyle::cssColor(ink),
                                   fill.isValid() ? ControlStyle::cssColor(fill) : QStringLiteral("transparent"),
                                   ControlStyle::cssColor(fill.isValid() ? fill.darker(110) : atOpacity(ink, 0.08))));
    return button;
}

// The reset confirmation: a hidden, optional custom password. Confirm closes
// it with the typed text (possibly empty); Cancel, Escape or a tap outside
// with nothing.
class DetailsResetDialog : public DetailsDialogCard {
public:
    explicit DetailsResetDialog(QWidget* context)
        : DetailsDialogCard(context)
    {
        setObjectName(QStringLiteral("resetPasswordDialog"));
        const ColorScheme& cs = ScreenContext::theme(context).colorScheme;
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(24, 22, 24, 18);
        column->setSpacing(12);
        QLabel* title =
            detailsLabel(loc("resetPasswordTitle"), ResponsiveText::headlineSmall(context, cs.onSurface, 700), this);
        title->setObjectName(QStringLiteral("title"));
        column->addWidget(title);
        QLabel* desc =
            detailsLabel(loc("resetPasswordDesc"), ResponsiveText::bodyMedium(context, cs.onSurfaceVariant), this);
        desc->setObjectName(QStringLiteral("message"));
        column->addWidget(desc);
        UnifiedQRTextField::Options options;
        options.label = loc("customPasswordOptional");
        options.hint = loc("customPasswordOptional");
        options.icon = MaterialIcon::lock;
        options.obscureText = true;
        options.autofocus = true;
        // Pressing Enter in the field confirms, just as the Confirm button does.
        options.onSubmitted = [this] { confirm(); };
        m_field = new UnifiedQRTextField(options, this);
        m_field->setObjectName(QStringLiteral("customPasswordField"));
        column->addWidget(m_field);
        auto* buttons = new QHBoxLayout();
        buttons->setSpacing(8);
        buttons->addStretch(1);
        QPushButton* cancel =
            detailsDialogButton(QStringLiteral("cancelButton"), loc("cancel"), cs.primary, QColor(), this);
        QPushButton* ok =
            detailsDialogButton(QStringLiteral("confirmButton"), loc("confirm"), cs.onPrimary, cs.primary, this);
        buttons->addWidget(cancel);
        buttons->addWidget(ok);
        column->addLayout(buttons);
        // Cancel closes with an invalid QVariant, which askNewPassword() reads as no answer.
        // confirm() always sends a valid string, even an empty one.
        connect(cancel, &QPushButton::clicked, this, [this] { close(QVariant()); });
        connect(ok, &QPushButton::clicked, this, [this] { confirm(); });
    }

private:
    void confirm() { close(QVariant(m_field->text())); }

    UnifiedQRTextField* m_field = nullptr;
};

// Shows a new password once: masked until the eye is pressed, copyable, and
// closed only by OK (no tap outside, no Escape). The password lives in this
// dialog alone.
class DetailsRevealDialog : public DetailsDialogCard {
public:
    DetailsRevealDialog(QWidget* context, QString password)
        : DetailsDialogCard(context)
        , m_password(std::move(password))
    {
        setObjectName(QStringLiteral("newPasswordRevealDialog"));
        const ColorScheme& cs = ScreenContext::theme(context).colorScheme;
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(24, 22, 24, 18);
        column->setSpacing(12);
        auto* titleRow = new QHBoxLayout();
        titleRow->setSpacing(10);
        auto* glyph = new QLabel(this);
        glyph->setPixmap(MaterialIcon::pixmap(MaterialIcon::vpnKey, cs.primary, 24));
        titleRow->addWidget(glyph);
        QLabel* title =
            detailsLabel(loc("newPasswordTitle"), ResponsiveText::headlineSmall(context, cs.onSurface, 700), this);
        title->setObjectName(QStringLiteral("title"));
        titleRow->addWidget(title, 1);
        column->addLayout(titleRow);
        QLabel* warning =
            detailsLabel(loc("newPasswordWarning"), ResponsiveText::bodyMedium(context, cs.error, 600), this);
        warning->setObjectName(QStringLiteral("warning"));
        column->addWidget(warning);

        auto* box = new DetailsPanel(10, this);
        box->setObjectName(QStringLiteral("passwordBox"));
        box->setColors(atOpacity(cs.primary, 0.08), atOpacity(cs.primary, 0.25));
        auto* boxRow = new QHBoxLayout(box);
        boxRow->setContentsMargins(14, 8, 6, 8);
        boxRow->setSpacing(4);
        m_text = new QLabel(box);
        m_text->setObjectName(QStringLiteral("passwordText"));
        m_text->setTextFormat(Qt::PlainText);
        QFont mono = detailsMonoFont(16);
        mono.setLetterSpacing(QFont::AbsoluteSpacing, 1);
        m_text->setFont(mono);
        QPalette pal = m_text->palette();
        pal.setColor(QPalette::WindowText, cs.onSurface);
        m_text->setPalette(pal);
        boxRow->addWidget(m_text, 1);
        m_toggle = detailsBarButton(box, QStringLiteral("toggleShowButton"));
        m_toggle->setIconSize(QSize(20, 20));
        boxRow->addWidget(m_toggle);
        auto* copy = detailsBarButton(box, QStringLiteral("copyButton"));
        copy->setIconSize(QSize(20, 20));
        copy->setIcon(MaterialIcon::icon(MaterialIcon::contentCopy, cs.primary, 20));
        copy->setToolTip(loc("copy"));
        copy->setAccessibleName(copy->toolTip());
        boxRow->addWidget(copy);
        column->addWidget(box);

        auto* buttons = new QHBoxLayout();
        buttons->addStretch(1);
        QPushButton* ok = detailsDialogButton(QStringLiteral("okButton"), loc("ok"), cs.onPrimary, cs.primary, this);
        buttons->addWidget(ok);
        column->addLayout(buttons);

        // Kept so that refresh() can redraw the eye icon in the primary colour each time it
        // toggles.
        m_eyeColor = cs.primary;
        connect(m_toggle, &QToolButton::clicked, this, [this] {
            m_shown = !m_shown;
            refresh();
        });
        connect(copy, &QToolButton::clicked, this, [this] {
            // Copies the full password whether or not it is currently shown.
            QGuiApplication::clipboard()->setText(m_password);
            CustomSnackBar::showSuccess(this, loc("copied"), loc("copied"));
        });
        connect(ok, &QPushButton::clicked, this, [this] {
            // Overwrites the stored characters with spaces, then clears both the string and the
            // label before the dialog closes.
            m_password.fill(QLatin1Char(' '));
            m_password.clear();
            m_text->clear();
            close(QVariant());
        });
        refresh();
    }

private:
    void refresh()
    {
        // While hidden, the label shows one bullet per UTF-16 unit of the password: an 8-character
        // ASCII password shows eight bullets.
        m_text->setText(m_shown ? m_password : QString(m_password.size(), QChar(0x2022)));
        m_toggle->setIcon(
            MaterialIcon::icon(m_shown ? MaterialIcon::visibilityOff : MaterialIcon::visibility, m_eyeColor, 20));
        // The icon and tooltip name the action the eye performs: "hide" while the password is
        // shown, "show" while it is masked.
        m_toggle->setToolTip(loc(m_shown ? "hidePassword" : "showPassword"));
        m_toggle->setAccessibleName(m_toggle->toolTip());
    }

    QString m_password;
    bool m_shown = false;
    QLabel* m_text = nullptr;
    QToolButton* m_toggle = nullptr;
    QColor m_eyeColor;
};

} // namespace

DevAccountDetailsScreen::DevAccountDetailsScreen(DevAccountModel account, QString orgCode, QString deviceCode,
                                                 QString sessionToken, bool canResetPassword,
                                                 AccountAction onAddBalance, AccountAction onDeductBalance,
                                                 DeleteAction onDelete, std::function<void()> onChanged,
                                                 QWidget* parent)
    : QWidget(parent)
    , m_account(std::move(account))
    , m_orgCode(std::move(orgCode))
    , m_deviceCode(std::move(deviceCode))
    , m_sessionToken(std::move(sessionToken))
    , m_canResetPassword(canResetPassword)
    , m_onAddBalance(std::move(onAddBalance))
    , m_onDeductBalance(std::move(onDeductBalance))
    , m_onDelete(std::move(onDelete))
    , m_onChanged(std::move(onChanged))
{
    setObjectName(QStringLiteral("DevAccountDetailsScreen"));
    setAutoFillBackground(true);
    // buildUi() must run first, because restyle() and rebuild() use the bar, views and layout it
    // creates.
    buildUi();
    new ProviderWatcher(this, [this] { restyle(); });
    restyle();
    // The fetch starts immediately; the coroutine runs until its first await and finishes later by
    // itself.
    load();
}

DevAccountDetailsScreen::~DevAccountDetailsScreen() = default;

std::optional<QString> DevAccountDetailsScreen::token() const
{
    // An empty session token is sent as no token at all.
    if (m_sessionToken.isEmpty())
        return std::nullopt;
    return m_sessionToken;
}

void DevAccountDetailsScreen::buildUi()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_bar = new ScreenTitleBar(this, ScreenTitleBar::BackStyle::round);
    m_bar->row()->setContentsMargins(12, 8, 12, 8);
    // Back removes this page from the enclosing navigator, if there is one.
    connect(m_bar, &ScreenTitleBar::backRequested, this, [this] {
        if (Navigator* nav = Navigator::of(this))
            nav->removePage(this);
    });
    m_bar->titleLabel()->setObjectName(QStringLiteral("detailsTitle"));
    if (m_onAddBalance) {
        m_addButton = detailsBarButton(m_bar, QStringLiteral("addBalanceButton"));
        connect(m_addButton, &QToolButton::clicked, this, [this] {
            // Copies first: the hub's sheet may reload and rebuild its pages.
            const DevAccountModel account = m_account;
            const std::function<void()> changed = m_onChanged;
            m_onAddBalance(account);
            if (changed)
                changed();
        });
        m_bar->addAction(m_addButton);
    }
    if (m_onDeductBalance) {
        m_deductButton = detailsBarButton(m_bar, QStringLiteral("deductBalanceButton"));
        connect(m_deductButton, &QToolButton::clicked, this, [this] {
            // Copies the account and onChanged the same way as the add button, for the deduct
            // callback.
            const DevAccountModel account = m_account;
            const std::function<void()> changed = m_onChanged;
            m_onDeductBalance(account);
            if (changed)
                changed();
        });
        m_bar->addAction(m_deductButton);
    }
    if (m_onDelete) {
        m_deleteButton = detailsBarButton(m_bar, QStringLiteral("deleteAccountButton"));
        // The returned task is not awaited; the coroutine continues by itself and checks whether
        // the page still exists.
        connect(m_deleteButton, &QToolButton::clicked, this, [this] { deleteAccount(); });
        m_bar->addAction(m_deleteButton);
    }
    m_refreshButton = detailsBarButton(m_bar, QStringLiteral("refreshButton"));
    // Refresh starts a new load; the generation check then ignores a load that is already in
    // flight.
    connect(m_refreshButton, &QToolButton::clicked, this, [this] { load(); });
    m_bar->addAction(m_refreshButton);
    column->addWidget(m_bar);

    // F5 reloads, as the refresh button does.
    auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    // Limits F5 to when focus is on this screen or inside it.
    f5->setContext(Qt::WidgetWithChildrenShortcut);
    connect(f5, &QShortcut::activated, this, [this] { load(); });

    m_loadingView = new QWidget(this);
    m_loadingView->setObjectName(QStringLiteral("loadingView"));
    auto* loadingColumn = new QVBoxLayout(m_loadingView);
    m_spinner = new BusySpinner(ScreenContext::theme(this).colorScheme.primary, 36, m_loadingView);
    loadingColumn->addStretch(1);
    loadingColumn->addWidget(m_spinner, 0, Qt::AlignHCenter);
    loadingColumn->addStretch(1);
    column->addWidget(m_loadingView, 1);

    m_failedView = new QWidget(this);
    m_failedView->setObjectName(QStringLiteral("failedView"));
    auto* failedColumn = new QVBoxLayout(m_failedView);
    failedColumn->setContentsMargins(32, 24, 32, 24);
    failedColumn->setSpacing(16);
    failedColumn->addStretch(1);
    m_failedIcon = new QLabel(m_failedView);
    m_failedIcon->setAlignment(Qt::AlignCenter);
    failedColumn->addWidget(m_failedIcon);
    m_failedText = new QLabel(m_failedView);
    m_failedText->setObjectName(QStringLiteral("failedText"));
    m_failedText->setAlignment(Qt::AlignCenter);
    m_failedText->setWordWrap(true);
    failedColumn->addWidget(m_failedText);
    auto* retry = new QPushButton(m_failedView);
    retry->setObjectName(QStringLiteral("tryAgainButton"));
    retry->setCursor(Qt::PointingHandCursor);
    connect(retry, &QPushButton::clicked, this, [this] { load(); });
    // Kept as a member so that restyle() can retranslate and restyle the button.
    m_retryButton = retry;
    failedColumn->addWidget(retry, 0, Qt::AlignHCenter);
    failedColumn->addStretch(1);
    column->addWidget(m_failedView, 1);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("detailsScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // With resizable content and no horizontal scroll bar, the cards take the viewport's width and
    // wrap their text instead of scrolling sideways.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list = new QWidget();
    m_list->setAutoFillBackground(false);
    m_rows = new QVBoxLayout(m_list);
    m_rows->setContentsMargins(16, 12, 16, 24);
    m_rows->setSpacing(14);
    scroll->setWidget(m_list);
    // Neither the list nor the viewport fills its background, so the screen's scaffold colour
    // shows through.
    scroll->viewport()->setAutoFillBackground(false);
    m_scroll = scroll;
    column->addWidget(scroll, 1);
}

void DevAccountDetailsScreen::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Only a language change triggers a restyle. The m_rows check keeps restyle() from running
    // before buildUi() has created the widgets.
    if (event->type() == QEvent::LanguageChange && m_rows)
        restyle();
}

void DevAccountDetailsScreen::restyle()
{
    const ThemeData& theme = ScreenContext::theme(this);
    const ColorScheme& cs = theme.colorScheme;
    QPalette pal = palette();
    pal.setColor(QPalette::Window, theme.scaffoldBackground);
    setPalette(pal);
    m_bar->applyTheme(theme);
    // Texts are set here rather than in buildUi(), so a language change retranslates them.
    m_bar->titleLabel()->setText(loc("accountDetails"));
    ResponsiveText::headlineMedium(this, cs.onSurface, 700).applyTo(m_bar->titleLabel());
    // Skips buttons that were never created because their callback was empty.
    const auto barIcon = [&](QToolButton* button, char32_t icon, const QColor& color, const char* tip) {
        if (!button)
            return;
        button->setIcon(MaterialIcon::icon(icon, color, 24));
        button->setToolTip(loc(tip));
        button->setAccessibleName(button->toolTip());
    };
    // Add is drawn in green; deduct and delete use the theme's error colour.
    barIcon(m_addButton, MaterialIcon::add, QColor(0x2E, 0x7D, 0x32), "addBalance");
    barIcon(m_deductButton, MaterialIcon::remove, cs.error, "deductBalance");
    barIcon(m_deleteButton, MaterialIcon::deleteOutline, cs.error, "deleteAccount");
    barIcon(m_refreshButton, MaterialIcon::refresh, cs.onSurface, "refresh");
    static_cast<BusySpinner*>(m_spinner)->setColor(cs.primary);
    m_failedIcon->setPixmap(MaterialIcon::pixmap(MaterialIcon::error, atOpacity(cs.error, 0.8), 64));
    m_failedText->setText(loc("loadFailedNetwork"));
    ResponsiveText::bodyLarge(this, cs.onSurfaceVariant).applyTo(m_failedText);
    auto* retry = static_cast<QPushButton*>(m_retryButton);
    retry->setText(loc("tryAgain"));
    retry->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 12px;"
                                        " padding: 10px 22px; font-weight: 600; }"
                                        "QPushButton:hover { background: %3; }")
                             .arg(ControlStyle::cssColor(cs.onPrimary), ControlStyle::cssColor(cs.primary),
                                  ControlStyle::cssColor(cs.primary.darker(110))));
    // Ends with a full rebuild, so the cards also pick up the new colours and texts.
    rebuild();
}

void DevAccountDetailsScreen::rebuild()
{
    // Exactly one view is visible: the spinner while a fetch runs, the failed view when a fetch
    // ended without details, and the list when it returned details. For example, m_loading false
    // with an empty m_details shows only the failed view.
    m_loadingView->setVisible(m_loading);
    m_failedView->setVisible(!m_loading && !m_details);
    m_scroll->setVisible(!m_loading && m_details.has_value());

    // Each old card is taken out, hidden and detached at once, so it leaves the screen
    // immediately; the event loop deletes it afterwards.
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        // Items without a widget, such as the trailing stretch, are simply deleted.
        delete item;
    }
    if (m_loading || !m_details)
        return;
    m_rows->addWidget(infoCard());
    m_rows->addWidget(balanceCard());
    m_rows->addWidget(membersCard());
    // The stretch keeps the cards at the top of a tall viewport.
    m_rows->addStretch(1);
}

QWidget* DevAccountDetailsScreen::infoCard()
{
    const ColorScheme& cs = ScreenContext::theme(this).colorScheme;
    auto* body = new QWidget();
    auto* rows = new QVBoxLayout(body);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    // The name row's label is the "orgName" text of the tables.
    rows->addWidget(detailsRow(this, QStringLiteral("row_name"), loc("orgName"), m_account.name, false, false));
    rows->addWidget(detailsRow(this, QStringLiteral("row_code"), loc("accountCode"), m_account.code, true, false));
    rows->addWidget(detailsRow(this, QStringLiteral("row_type"), loc("accountType"),
                               loc(m_account.isDeveloper ? "devAccountType" : "normalAccountType"), false, false));
    // A missing or empty optional field shows the dash.
    const auto shown = [](const std::optional<QString>& text) {
        return text && !text->isEmpty() ? *text : kDetailsDash;
    };
    rows->addWidget(detailsRow(this, QStringLiteral("row_email"), loc("accountEmail"), shown(m_details->recoveryEmail),
                               false, false));
    // Who to call back: the phone and e-mail a direct balance request left.
    rows->addWidget(
        detailsRow(this, QStringLiteral("row_phone"), loc("devContactPhone"), shown(m_details->phone), true, false));
    rows->addWidget(detailsRow(this, QStringLiteral("row_contactEmail"), loc("devContactEmail"),
                               shown(m_details->contactEmail), false, false));
    QWidget* reset = nullptr;
    // The reset link is offered only when the screen was created with reset rights; it sits after
    // the password status.
    if (m_canResetPassword) {
        auto* link = new QPushButton(loc("resetPasswordAction"));
        link->setObjectName(QStringLiteral("resetPasswordLink"));
        link->setCursor(Qt::PointingHandCursor);
        link->setFlat(true);
        link->setIcon(MaterialIcon::icon(MaterialIcon::lockReset, cs.primary, 16));
        link->setIconSize(QSize(16, 16));
        link->setStyleSheet(
            QStringLiteral("QPushButton { color: %1; background: transparent; border: none;"
                           " padding: 2px 6px; font-weight: 600; }"
                           "QPushButton:hover { background: %2; border-radius: 6px; }")
                .arg(ControlStyle::cssColor(cs.primary), ControlStyle::cssColor(atOpacity(cs.primary, 0.08))));
        connect(link, &QPushButton::clicked, this, [this] { resetPassword(); });
        reset = link;
    }
    rows->addWidget(detailsRow(this, QStringLiteral("row_password"), loc("accountPassword"),
                               loc(m_details->hasPassword ? "passwordSet" : "passwordNotSet"), false, false, reset));
    rows->addWidget(detailsRow(this, QStringLiteral("row_created"), loc("accountCreated"),
                               formatDate(m_account.createdAt), false, false));
    // last is true only for this row, so the last-activity row has no bottom gap.
    rows->addWidget(detailsRow(this, QStringLiteral("row_lastActivity"), loc("accountLastActivity"),
                               formatDate(m_details->lastActivity), false, true));
    return detailsSectionCard(this, QStringLiteral("accountInfoCard"), loc("accountInfo"), MaterialIcon::info, body);
}

QWidget* DevAccountDetailsScreen::balanceCard()
{
    auto* body = new QWidget();
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // The balances of the last load; the list record's when the reply had none.
    const qint64 qr = m_details->qrBalance.value_or(m_account.qrBalance);
    const qint64 scans = m_details->scanBalance.value_or(m_account.scanBalance);
    row->addWidget(detailsBalanceBox(this, QStringLiteral("qrBalanceBox"), MaterialIcon::qrCode, loc("qrBalance"),
                                     QString::number(qr)),
                   1);
    row->addWidget(detailsBalanceBox(this, QStringLiteral("scanBalanceBox"), MaterialIcon::qrCodeScanner,
                                     loc("scanBalance"), QString::number(scans)),
                   1);
    // Three equal stretches give the boxes the same width. The third box shows the QR count from
    // the reply, with no fallback to the list record.
    row->addWidget(detailsBalanceBox(this, QStringLiteral("qrCountBox"), MaterialIcon::qrCode2, loc("accountQrCount"),
                                     QString::number(m_details->qrCount)),
                   1);
    return detailsSectionCard(this, QStringLiteral("balanceCard"), loc("walletBalance"),
                              MaterialIcon::accountBalanceWallet, body);
}

QWidget* DevAccountDetailsScreen::membersCard()
{
    const ColorScheme& cs = ScreenContext::theme(this).colorScheme;
    auto* body = new QWidget();
    auto* rows = new QVBoxLayout(body);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    const QList<DevMemberModel>& members = m_details->members;
    // An empty member list shows a centred note instead of rows, and the loop below then adds
    // nothing.
    if (members.isEmpty()) {
        QLabel* empty = detailsLabel(loc("membersEmpty"), ResponsiveText::bodyMedium(this, cs.onSurfaceVariant), body);
        empty->setObjectName(QStringLiteral("membersEmpty"));
        empty->setAlignment(Qt::AlignCenter);
        rows->addWidget(empty);
    }
    for (qsizetype i = 0; i < members.size(); ++i)
        rows->addWidget(detailsMemberRow(this, members.at(i), i + 1 == members.size()));
    // The title includes the count: three members give the "accountMembers" text followed by "
    // (3)".
    const QString title =
        loc("accountMembers") + QStringLiteral(" (") + QString::number(members.size()) + QStringLiteral(")");
    return detailsSectionCard(this, QStringLiteral("membersCard"), title, MaterialIcon::group, body);
}

// ---- Loading --------------------------------------------------------------

QCoro::Task<> DevAccountDetailsScreen::load()
{
    // The QPointer shows whether the screen was destroyed while the request was pending.
    QPointer<DevAccountDetailsScreen> self(this);
    // Each call takes a new generation number. For example, a refresh during an open load makes
    // the generations 1 and 2; the first reply then sees 1 ≠ 2 and is dropped, and only the second
    // reply updates the page.
    const quint64 generation = ++m_loadGeneration;
    m_loading = true;
    // The loading view appears at once and hides any details from an earlier load.
    rebuild();
    QCoro::Task<std::optional<DevAccountDetails>> asking =
        DeveloperService::getAccountDetails(m_orgCode, m_deviceCode, token(), m_account.code);
    std::optional<DevAccountDetails> reply = co_await std::move(asking);
    // A reply overtaken by a newer load is dropped: the newer one decides.
    if (!self || generation != m_loadGeneration)
        co_return;
    // An empty reply leaves m_details empty, and rebuild() then shows the failed view; the
    // previous details are not kept.
    m_details = std::move(reply);
    m_loading = false;
    rebuild();
    // Emitted only for the newest load, only while the screen exists, and only after the page has
    // been rebuilt.
    Q_EMIT loaded();
}

// ---- Actions --------------------------------------------------------------

QCoro::Task<> DevAccountDetailsScreen::deleteAccount()
{
    if (!m_onDelete)
        co_return;
    QPointer<DevAccountDetailsScreen> self(this);
    // The hub's flow may outlive this page: it keeps its own copies.
    const DeleteAction onDelete = m_onDelete;
    const std::function<void()> onChanged = m_onChanged;
    QCoro::Task<> flow = onDelete(m_account);
    co_await std::move(flow);
    // onChanged runs from the local copy even when the page was destroyed during the flow.
    if (onChanged)
        onChanged();
    if (!self)
        co_return;
    // A page that survived the flow closes itself afterwards; the flow's outcome is not checked.
    if (Navigator* nav = Navigator::of(this))
        nav->removePage(this);
}

QCoro::Task<std::optional<QString>> DevAccountDetailsScreen::askNewPassword()
{
    // Without an overlay host there is nowhere to show the dialog, so the request counts as
    // cancelled.
    OverlayHost* host = OverlayHost::of(this);
    if (!host)
        co_return std::nullopt;
    OverlayHost::Options options;
    // A tap outside dismisses the dialog and gives an invalid result, just as Cancel does.
    options.barrierDismissible = true;
    QCoro::Task<QVariant> showing = host->show(new DetailsResetDialog(this), options);
    const QVariant answer = co_await std::move(showing);
    // An invalid answer means the dialog was cancelled; a valid one is the typed text, which may
    // be empty.
    if (!answer.isValid())
        co_return std::nullopt;
    co_return answer.toString();
}

QCoro::Task<> DevAccountDetailsScreen::revealPassword(QString password)
{
    OverlayHost* host = OverlayHost::of(this);
    if (!host)
        co_return;
    OverlayHost::Options options;
    // The reveal dialog cannot be dismissed by tapping outside; only its OK button closes it.
    options.barrierDismissible = false;
    auto* dialog = new DetailsRevealDialog(this, std::move(password));
    QCoro::Task<QVariant> showing = host->show(dialog, options);
    // Waits for the dialog, so resetPassword() finishes only after the dialog has been closed.
    co_await std::move(showing);
}

QCoro::Task<> DevAccountDetailsScreen::resetPassword()
{
    QPointer<DevAccountDetailsScreen> self(this);
    QCoro::Task<std::optional<QString>> asking = askNewPassword();
    const std::optional<QString> typed = co_await std::move(asking);
    // Stops when the page is gone or the dialog was cancelled.
    if (!self || !typed)
        co_return;
    const QString custom = typed->trimmed();
    // The length counts code points, not UTF-16 units, so a character outside the basic plane
    // counts once. For example, "ab" has length 2 and is rejected, "abcd" has length 4 and is
    // sent, and an empty entry has length 0 and passes.
    const qsizetype length = custom.toUcs4().size();
    if (length > 0 && length < 4) {
        CustomSnackBar::showError(this, loc("weakPassword"));
        co_return;
    }
    // An empty entry is sent as nullopt rather than as an empty string.
    const std::optional<QString> sent = custom.isEmpty() ? std::nullopt : std::optional<QString>(custom);
    QCoro::Task<ordered_json> resetting =
        DeveloperService::resetAccountPassword(m_orgCode, m_deviceCode, token(), m_account.code, sent);
    const ordered_json reply = co_await std::move(resetting);
    if (!self)
        co_return;
    // A failed reply shows the console's error text and stops before any reload or reveal.
    if (!ConsoleCall::succeeded(reply)) {
        CustomSnackBar::showError(this, ConsoleReplyText::of(reply));
        co_return;
    }
    // The new password is read from the reply before reloading; the reply is not used again after
    // this.
    QString password = json::string(reply, "new_password");
    // Reloads first, so the details behind the reveal dialog are current when it appears.
    QCoro::Task<> reloading = load();
    co_await std::move(reloading);
    if (!self)
        co_return;
    QCoro::Task<> revealing = revealPassword(std::move(password));
    co_await std::move(revealing);
}

// ---- Texts ----------------------------------------------------------------

QString DevAccountDetailsScreen::formatDate(const std::optional<QString>& text)
{
    if (!text || text->isEmpty())
        return kDetailsDash;
    // Tries ISO format with milliseconds first, then plain ISO. A value that parses neither way is
    // shown as it came; a parsed value is shown in local time as year/month/day, two spaces, then
    // hours and minutes.
    QDateTime at = QDateTime::fromString(*text, Qt::ISODateWithMs);
    if (!at.isValid())
        at = QDateTime::fromString(*text, Qt::ISODate);
    if (!at.isValid())
        return *text;
    return at.toLocalTime().toString(QStringLiteral("yyyy/MM/dd  HH:mm"));
}

QString DevAccountDetailsScreen::roleLabel(const QString& role)
{
    if (role == QLatin1String("admin"))
        return loc("roleAdmin");
    if (role == QLatin1String("both"))
        return loc("roleBoth");
    if (role == QLatin1String("create"))
        return loc("roleCreate");
    // Any role other than admin, both or create, including an empty one, gets the read label.
    return loc("roleRead");
}

QString DevAccountDetailsScreen::shownDeviceCode(const QString& deviceCode)
{
    // Codes of up to 12 characters pass unchanged. A 20-character code shows its first 12
    // characters followed by "...", 15 characters in all.
    if (deviceCode.size() <= 12)
        return deviceCode;
    return deviceCode.left(12) + QStringLiteral("...");
}
