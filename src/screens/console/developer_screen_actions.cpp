// The console's operations on its lists: the sort sheet, the balance sheet
// (one account or several through the account picker), deleting an account,
// fulfilling and rejecting requests, the scanned balance request, and the
// pages the console opens.
#include <QCheckBox>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/app_localizations.h"
#include "core/material_icon.h"
#include "core/theme/base_theme.h"
#include "screens/console/contact_settings_page.h"
#include "screens/console/dev_account_details_screen.h"
#include "screens/console/dev_account_dropdown.h"
#include "screens/console/developer_screen.h"
#include "screens/console/qr_request_balance_action.h"
#include "screens/console/qr_request_scanner_screen.h"
#include "services/backend/developer_service.h"
#include "ui/code_text.h"
#include "ui/control_style.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"
#include "ui/screen_context.h"
#include "widgets/common/app_dialogs.h"
#include "widgets/common/custom_snack_bar.h"
#include "widgets/common/unified_qr_text_field.h"

namespace {

// A write counts as done only when the reply is a JSON object whose "success" member is the
// boolean true. A missing member, a string "true", the number 1, or a reply that is not an object
// (an array or null) all read as failure, which sends the caller to errMsg for the snack bar text.
bool devReplySucceeded(const ordered_json& reply)
{
    if (!reply.is_object())
        return false;
    const auto success = reply.find("success");
    return success != reply.end() && success->is_boolean() && success->get<bool>();
}

// Lets digits only through.
QString devDigitsOnly(const QString&, const QString& text)
{
    // Serves as an input formatter of the amount fields. The first argument is ignored and the
    // result is rebuilt from the new text alone, so a paste of "1a2 3" becomes "123". Only the
    // ASCII digits 0 to 9 pass, so other scripts' digits and a minus sign are dropped.
    QString out;
    for (QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            out += c;
    }
    return out;
}

// An amount field's value: empty or unreadable counts as 0.
qint64 devAmount(const QString& text)
{
    bool ok = false;
    // The text is trimmed before parsing. A failed parse, whether from empty text or a value past
    // the qint64 range, gives 0, and so do zero and negative values. For example, "0042" reads as
    // 42 and "" as 0. The submit check treats 0 as an amount that was not given.
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok && value > 0 ? value : 0;
}

// The panel every console dialog and sheet is drawn on.
QFrame* devPanel(QWidget* context, const QString& name, bool sheet)
{
    const ThemeData& theme = ScreenContext::theme(context);
    // The panel is made without a parent and handed to the overlay host's show. With `sheet` true
    // only the top corners are rounded ("20px 20px 0 0"), since a sheet stands on the window's
    // bottom edge; a dialog rounds all four.
    auto* panel = new QFrame();
    panel->setObjectName(name);
    panel->setAttribute(Qt::WA_StyledBackground);
    // The fields' editors stay see-through: a field paints its resting label
    // behind its editor, which a style sheet over the panel would fill.
    panel->setStyleSheet(QStringLiteral("#%1 { background: %2; border-radius: %3; }"
                                        " #%1 QLabel { color: %4; background: transparent; }"
                                        " #%1 QLineEdit { background: transparent; }")
                             .arg(name, ControlStyle::cssColor(theme.canvasColor),
                                  sheet ? QStringLiteral("20px 20px 0 0") : QStringLiteral("20px"),
                                  ControlStyle::cssColor(theme.textColor)));
    // A parentless widget does not take the context's direction, so it is copied here; a
    // right-to-left console then gets mirrored sheets and dialogs too.
    panel->setLayoutDirection(context->layoutDirection());
    return panel;
}

QLabel* devTitle(const QString& text, QWidget* parent)
{
    auto* title = new QLabel(text, parent);
    title->setObjectName(QStringLiteral("devDialogTitle"));
    title->setWordWrap(true);
    // The parent's font is read, so the parent must not be null. The title is 19 px at weight 700
    // on the console's font family.
    title->setFont(ScreenContext::font(parent->font(), 19, 700));
    return title;
}

QPushButton* devButton(const QString& text, const QString& name, const QColor& fill, const QColor& ink, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(42);
    // An invalid fill, as QColor() gives, draws a text-only button in the ink colour (the Cancel
    // look). A valid fill draws a filled, rounded button with the ink as its text.
    if (fill.isValid())
        b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 12px;"
                                        " padding: 0 18px; font-weight: 600; }")
                             .arg(ControlStyle::cssColor(fill), ControlStyle::cssColor(ink)));
    else
        b->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; border: none;"
                                        " padding: 0 14px; font-weight: 600; }")
                             .arg(ControlStyle::cssColor(ink)));
    return b;
}

// Asks the window to place its overlays again once the panel has been
// polished: the overlay host sizes a panel by its size hint, which grows when
// its style and fonts apply and when a line (an error) appears.
void devRelayoutSoon(QWidget* panel)
{
    // The zero-delay shot runs after the current event-loop pass, once polishing has applied the
    // style and fonts. With the panel as context, it is dropped if the panel is destroyed before
    // then.
    QTimer::singleShot(0, panel, [panel] {
        panel->updateGeometry();
        if (QWidget* w = panel->window())
            QCoreApplication::postEvent(w, new QEvent(QEvent::LayoutRequest));
    });
}

// Closes a dialog that asks for one text: Cancel and a red confirm button
// (object names `<name>Cancel` and `<name>Confirm`) under the column, the
// field focused. Completes with the trimmed text, or invalid when cancelled.
QCoro::Task<QVariant> showTextDialog(OverlayHost* host, QFrame* dialog, QVBoxLayout* column, UnifiedQRTextField* field,
                                     const QString& name, const QString& confirmText)
{
    const ThemeData& theme = ScreenContext::theme(dialog);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    QPushButton* cancel = devButton(AppLocalizations::translate(QStringLiteral("cancel")),
                                    name + QStringLiteral("Cancel"), QColor(), theme.textColor, dialog);
    QPushButton* confirm = devButton(confirmText, name + QStringLiteral("Confirm"), theme.colorScheme.error,
                                     theme.colorScheme.onError, dialog);
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    column->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, dialog, [host, dialog] { host->close(dialog); });
    // Confirm closes with the trimmed text. An empty text is still a valid QVariant and so differs
    // from Cancel: reject turns it into no reason, and delete sends it as the typed code.
    QObject::connect(confirm, &QPushButton::clicked, dialog,
                     [host, dialog, field] { host->close(dialog, field->text().trimmed()); });
    // Focus is deferred to the next pass so that it lands after host->show below has put the
    // dialog on screen.
    QTimer::singleShot(0, field, [field] { field->editor()->setFocus(); });
    devRelayoutSoon(dialog);
    // The returned task completes when the host closes the dialog, with whatever value was passed
    // to close.
    return host->show(dialog);
}

// The scrolling middle of a sheet whose head and submit button stay put. It
// asks for its content's whole height, so the sheet keeps its natural size
// while the window has room; when it has not, the body gives way down to a
// few lines and scrolls, and its content is never squeezed (a squeezed field
// would lose its floating label).
class DevSheetBody : public QScrollArea {
public:
    // The body never asks for less than 120 px, nor for more than its content needs as a minimum.
    // Content 80 px tall gives a minimum of 80 with no scrolling; content 500 px tall gives 120
    // and scrolls.
    static constexpr int kMinHeight = 120;

    explicit DevSheetBody(QWidget* parent)
        : QScrollArea(parent)
    {
        setObjectName(QStringLiteral("devSheetBody"));
        setFrameShape(QFrame::NoFrame);
        // A resizable widget follows the viewport's width, so the fields stretch across the sheet.
        // The horizontal bar is off, so width is never scrolled.
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        viewport()->setAutoFillBackground(false);
        auto* content = new QWidget();
        content->setObjectName(QStringLiteral("devSheetBodyContent"));
        // Grows, never shrinks below its size hint: the area scrolls instead.
        content->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
        m_column = new QVBoxLayout(content);
        m_column->setContentsMargins(0, 0, 0, 0);
        m_column->setSpacing(12);
        setWidget(content);
        // The sheet shows through (setWidget makes the content fill itself).
        content->setAutoFillBackground(false);
    }

    QVBoxLayout* column() const { return m_column; }

    QSize sizeHint() const override
    {
        const QSize content = widget()->sizeHint();
        // The width includes the vertical bar's width, so the content keeps its width when the bar
        // appears. The height is the content's full height, so a sheet that fits opens unscrolled.
        return {content.width() + verticalScrollBar()->sizeHint().width(), content.height()};
    }
    QSize minimumSizeHint() const override
    {
        const QSize content = widget()->minimumSizeHint();
        return {content.width() + verticalScrollBar()->sizeHint().width(),
                std::min(kMinHeight, widget()->sizeHint().height())};
    }

protected:
    // QScrollArea installs this filter on its content in setWidget. The request is posted rather
    // than handled at once, so the content finishes its own layout first and sizeHint then reads
    // the new height.
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // The content is about to lay itself out anew (the account picker
        // opened or closed): once it has, the body follows (below).
        if (watched == widget() && e->type() == QEvent::LayoutRequest)
            QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
        return QScrollArea::eventFilter(watched, e);
    }
    bool event(QEvent* e) override
    {
        // The scroll area fits its content to the new size; the sheet takes
        // the body's new size hint, and the window places the sheet again.
        if (e->type() == QEvent::LayoutRequest) {
            // updateGeometry makes the sheet's layout read the body's new hints. The window-level
            // request then places the sheet again. The `w != this` test keeps a body that is its
            // own window from posting to itself on every pass.
            updateGeometry();
            if (QWidget* w = window(); w && w != this)
                QCoreApplication::postEvent(w, new QEvent(QEvent::LayoutRequest));
        }
        return QScrollArea::event(e);
    }

private:
    // Owned by the content widget, which holds it as its layout.
    QVBoxLayout* m_column;
};

OverlayHost::Options devSheetOptions()
{
    OverlayHost::Options options;
    // Sheets stand at the bottom centre. The 16 px top margin keeps a tall sheet from reaching the
    // window's top edge.
    options.alignment = Qt::AlignBottom | Qt::AlignHCenter;
    options.margins = QMargins(0, 16, 0, 0);
    return options;
}

} // namespace

// ---- Sort sheet ----

QCoro::Task<> DeveloperScreen::showSortSheet()
{
    // Without an overlay host no sheet opens and nothing changes. The QPointer guards the use of
    // the screen after the await.
    OverlayHost* host = OverlayHost::of(this);
    if (!host)
        co_return;
    QPointer<DeveloperScreen> self(this);
    QFrame* sheet = devPanel(this, QStringLiteral("devSortSheet"), true);
    sheet->setMinimumWidth(360);
    sheet->setMaximumWidth(560);
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(20, 12, 20, 20);
    column->setSpacing(4);
    auto* handle = new QFrame(sheet);
    handle->setFixedSize(40, 4);
    handle->setStyleSheet(QStringLiteral("background: rgba(128,128,128,0.5); border-radius: 2px;"));
    column->addWidget(handle, 0, Qt::AlignHCenter);
    column->addWidget(devTitle(loc("sortBy"), sheet));

    QList<QToolButton*> rows;
    // Every row is drawn again after a tap: the sheet stays open.
    auto redraw = std::make_shared<std::function<void()>>();
    for (DevSortField field : DevSort::fields()) {
        auto* row = new QToolButton(sheet);
        row->setObjectName(QStringLiteral("devSortRow_%1").arg(int(field)));
        row->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        row->setMinimumHeight(46);
        row->setCursor(Qt::PointingHandCursor);
        row->setIconSize(QSize(22, 22));
        // A tap applies pickSortField at once, so the list's order changes while the sheet stays
        // open. The handler's context is the sheet, so it goes with it.
        connect(row, &QToolButton::clicked, sheet, [this, field, redraw] {
            pickSortField(field);
            (*redraw)();
        });
        column->addWidget(row);
        rows << row;
    }
    *redraw = [this, rows, sheet] {
        const ThemeData& theme = ScreenContext::theme(this);
        for (int i = 0; i < rows.size(); ++i) {
            // rows[i] belongs to DevSort::fields().at(i) because the rows were appended in that
            // same order above. This holds as long as fields() returns the same order on every
            // call.
            const DevSortField field = DevSort::fields().at(i);
            const bool current = field == m_sortField;
            const DevSort::FieldInfo info = DevSort::fieldInfo(field, current, m_sortAscending);
            QToolButton* row = rows[i];
            QString text = loc(info.labelKey);
            // Only the current field shows a direction: two spaces and ↑ when ascending, ↓ when
            // descending. After a tap on the current field the arrow flips.
            if (current)
                text += m_sortAscending ? QStringLiteral("  ↑") : QStringLiteral("  ↓");
            row->setText(text);
            row->setProperty("current", current);
            const QColor ink = current ? theme.colorScheme.primary : theme.textColor;
            row->setIcon(MaterialIcon::icon(info.icon, ink, 22));
            // Only the current row is tinted, with the primary colour at 12 % opacity. The other
            // rows stay transparent at weight 400.
            QColor fill = theme.colorScheme.primary;
            fill.setAlphaF(0.12f);
            row->setStyleSheet(QStringLiteral("QToolButton { text-align: left; color: %1; background: %2; border: none;"
                                              " border-radius: 10px; padding: 0 12px; font-weight: %3; }")
                                   .arg(ControlStyle::cssColor(ink),
                                        current ? ControlStyle::cssColor(fill) : QStringLiteral("transparent"),
                                        current ? QStringLiteral("700") : QStringLiteral("400")));
        }
        sheet->update();
    };
    (*redraw)();
    devRelayoutSoon(sheet);
    // The sheet's close value is ignored, since each tap has already been applied to the screen.
    QCoro::Task<QVariant> shown = host->show(sheet, devSheetOptions());
    co_await std::move(shown);
    if (!self)
        co_return;
}

// ---- Balance sheet ----

QCoro::Task<bool> DeveloperScreen::showAddBalanceSheet(std::optional<DevAccountModel> account)
{
    // An empty start means no prefilled amounts, the kind "gift" and no notes.
    QCoro::Task<bool> sheet = showBalanceSheet(true, std::move(account), BalanceSheetStart{});
    co_return co_await std::move(sheet);
}

QCoro::Task<bool> DeveloperScreen::showDeductBalanceSheet(std::optional<DevAccountModel> account)
{
    QCoro::Task<bool> sheet = showBalanceSheet(false, std::move(account), BalanceSheetStart{});
    co_return co_await std::move(sheet);
}

QCoro::Task<bool> DeveloperScreen::showBalanceSheet(bool add, std::optional<DevAccountModel> account,
                                                    BalanceSheetStart start)
{
    OverlayHost* host = OverlayHost::of(this);
    // Without an overlay host the sheet cannot show, so the task completes with false and no call
    // is made.
    if (!host)
        co_return false;
    QPointer<DeveloperScreen> self(this);
    const ThemeData& theme = ScreenContext::theme(this);
    QFrame* sheet = devPanel(this, QStringLiteral("devBalanceSheet"), true);
    sheet->setMinimumWidth(420);
    sheet->setMaximumWidth(600);
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(20, 12, 20, 20);
    column->setSpacing(12);
    auto* handle = new QFrame(sheet);
    handle->setFixedSize(40, 4);
    handle->setStyleSheet(QStringLiteral("background: rgba(128,128,128,0.5); border-radius: 2px;"));
    column->addWidget(handle, 0, Qt::AlignHCenter);
    column->addWidget(devTitle(loc(add ? "addBalanceTo" : "deductBalance"), sheet));
    // Handle and title above, error and submit below stay; the fields between scroll.
    auto* body = new DevSheetBody(sheet);
    QWidget* fields = body->widget();
    // With stretch 1 the body takes the spare height and is the only part that gives way. Handle,
    // title, error and submit keep their sizes.
    column->addWidget(body, 1);
    QVBoxLayout* fieldColumn = body->column();

    // Shared by the picker's handler and the submit handler. With a fixed account it holds just
    // that code and no picker is made. Otherwise it starts empty and follows the picker's choice,
    // drawn from the currently loaded (possibly searched) account list.
    auto selection = std::make_shared<QStringList>();
    if (account) {
        selection->append(account->code);
        // The account's code in the code face, the name as typed by its owner.
        auto* target = new QLabel(account->name.toHtmlEscaped() + QStringLiteral("  ")
                                      + CodeText::html(QStringLiteral("(%1)").arg(account->code)),
                                  fields);
        // The label is rich text, so the owner's name is HTML-escaped first: a name containing
        // "<b>" shows as typed, while the code keeps its CodeText markup.
        target->setTextFormat(Qt::RichText);
        target->setObjectName(QStringLiteral("devBalanceTarget"));
        QColor fill = theme.colorScheme.primary;
        fill.setAlphaF(0.1f);
        target->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 10px; padding: 10px 12px;"
                                             " font-weight: 600; }")
                                  .arg(ControlStyle::cssColor(fill)));
        fieldColumn->addWidget(target);
    } else {
        auto* picker = new DevAccountDropdown(m_accounts, *selection, fields);
        connect(picker, &DevAccountDropdown::selectionChanged, sheet,
                [selection](const QStringList& codes) { *selection = codes; });
        fieldColumn->addWidget(picker);
    }

    // The lambda captures by reference and is used only while the sheet is built. An initial value
    // below 1 leaves the field empty, so the hint shows instead of "0"; start.qr = 250 shows
    // "250".
    auto amountField = [&](const char* key, char32_t icon, const QString& name, std::optional<qint64> initial) {
        UnifiedQRTextField::Options o;
        o.label = loc(key);
        o.hint = loc(key);
        o.icon = icon;
        o.keyboardType = Qt::ImhDigitsOnly;
        // ImhDigitsOnly only steers a virtual keyboard. The formatter is what keeps pasted or
        // typed letters out.
        o.inputFormatters = {devDigitsOnly};
        auto* field = new UnifiedQRTextField(o, fields);
        field->setObjectName(name);
        if (initial && *initial >= 1)
            field->setText(QString::number(*initial));
        return field;
    };
    auto* amounts = new QHBoxLayout();
    amounts->setSpacing(10);
    UnifiedQRTextField* qr = amountField("qrAmount", MaterialIcon::qrCode, QStringLiteral("devQrAmount"), start.qr);
    UnifiedQRTextField* scan =
        amountField("scanAmount", MaterialIcon::qrCodeScanner, QStringLiteral("devScanAmount"), start.scan);
    amounts->addWidget(qr, 1);
    amounts->addWidget(scan, 1);
    fieldColumn->addLayout(amounts);

    // The default is "gift". A scanned request passes "request", which preselects that button. In
    // deduct mode no choice is drawn and the kind is never sent, since deductBalance takes none.
    auto kind = std::make_shared<QString>(start.kind.value_or(QStringLiteral("gift")));
    if (add) {
        auto* kindLabel = new QLabel(loc("balanceKindLabel"), fields);
        kindLabel->setFont(ScreenContext::font(font(), 13, 600));
        fieldColumn->addWidget(kindLabel);
        auto* choice = new QHBoxLayout();
        choice->setSpacing(0);
        auto* gift = new QToolButton(fields);
        gift->setObjectName(QStringLiteral("devKindGift"));
        auto* request = new QToolButton(fields);
        request->setObjectName(QStringLiteral("devKindRequest"));
        auto* explain = new QLabel(fields);
        explain->setObjectName(QStringLiteral("devKindExplain"));
        explain->setWordWrap(true);
        // Shared the same way as the sort sheet's redraw, because both click handlers call it
        // before and after its assignment.
        auto paint = std::make_shared<std::function<void()>>();
        for (QToolButton* part : {gift, request}) {
            part->setCheckable(true);
            part->setCursor(Qt::PointingHandCursor);
            part->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            part->setMinimumHeight(38);
            choice->addWidget(part, 1);
        }
        gift->setText(loc("balanceKindGiftShort"));
        request->setText(loc("balanceKindRequestShort"));
        *paint = [gift, request, explain, kind, theme] {
            // Both buttons are checkable, and a click toggles the one tapped, so a tap on the
            // chosen button would uncheck it. Each paint sets both states from `kind`, so exactly
            // one stays checked. Any value other than "gift" checks request.
            const bool isGift = *kind == QLatin1String("gift");
            gift->setChecked(isGift);
            request->setChecked(!isGift);
            for (QToolButton* part : {gift, request}) {
                const bool on = part->isChecked();
                part->setStyleSheet(
                    QStringLiteral("QToolButton { background: %1; color: %2; border: 1px solid %3; padding: 6px;"
                                   " font-weight: %4; }")
                        .arg(on ? ControlStyle::cssColor(theme.colorScheme.primaryContainer)
                                : QStringLiteral("transparent"),
                             ControlStyle::cssColor(on ? theme.colorScheme.onPrimaryContainer : theme.textColor),
                             ControlStyle::cssColor(theme.colorScheme.primary),
                             on ? QStringLiteral("700") : QStringLiteral("400")));
            }
            explain->setText(loc(isGift ? "balanceKindGift" : "balanceKindRequest"));
        };
        connect(gift, &QToolButton::clicked, sheet, [kind, paint] {
            *kind = QStringLiteral("gift");
            (*paint)();
        });
        connect(request, &QToolButton::clicked, sheet, [kind, paint] {
            *kind = QStringLiteral("request");
            (*paint)();
        });
        (*paint)();
        fieldColumn->addLayout(choice);
        fieldColumn->addWidget(explain);
    }

    UnifiedQRTextField::Options notesOptions;
    notesOptions.label = loc("notesOptional");
    notesOptions.hint = loc("notesOptional");
    notesOptions.icon = MaterialIcon::notes;
    auto* notes = new UnifiedQRTextField(notesOptions, fields);
    notes->setObjectName(QStringLiteral("devBalanceNotes"));
    if (start.notes)
        notes->setText(*start.notes);
    fieldColumn->addWidget(notes);

    // The error sits on the sheet outside the scrolling body, so it stays in view while the fields
    // are scrolled.
    auto* error = new QLabel(sheet);
    error->setObjectName(QStringLiteral("devBalanceError"));
    error->setStyleSheet(
        QStringLiteral("QLabel { color: %1; font-weight: 600; }").arg(ControlStyle::cssColor(theme.colorScheme.error)));
    error->hide();
    column->addWidget(error);

    // Adding uses the filled primary button; deducting uses the error colours to set the two
    // apart.
    const QColor submitFill = add ? ControlStyle::filledButtonFill(theme) : theme.colorScheme.error;
    const QColor submitInk = add ? theme.colorScheme.onPrimary : theme.colorScheme.onError;
    QPushButton* submit = devButton(loc(add ? "addBalance" : "deductBalance"), QStringLiteral("devBalanceSubmit"),
                                    submitFill, submitInk, sheet);
    column->addWidget(submit);

    struct Submitted {
        QStringList targets;
        qint64 qr = 0;
        qint64 scan = 0;
        QString notes;
        QString kind;
    };
    // Stays empty when the sheet closes any way other than a valid submit, so a dismissed sheet
    // completes with false below.
    auto submitted = std::make_shared<std::optional<Submitted>>();
    // The lambda copies the widget pointers and shared pointers. A submit needs at least one
    // account and one positive amount. For example, qr "0" with scan "" is refused and the sheet
    // stays open with the error, while qr "5" with scan "" passes with scan 0.
    connect(submit, &QPushButton::clicked, sheet, [=] {
        Submitted s;
        s.qr = devAmount(qr->text());
        s.scan = devAmount(scan->text());
        s.targets = *selection;
        s.notes = notes->text().trimmed();
        s.kind = *kind;
        if (s.targets.isEmpty() || (s.qr == 0 && s.scan == 0)) {
            error->setText(loc("fieldRequired"));
            error->show();
            devRelayoutSoon(sheet); // the sheet grows by the error line
            return;
        }
        *submitted = s;
        // The close value itself is not read; `submitted` carries what was entered.
        host->close(sheet, true);
    });

    devRelayoutSoon(sheet);
    QCoro::Task<QVariant> shown = host->show(sheet, devSheetOptions());
    co_await std::move(shown);
    // The screen may have closed while the sheet was shown, so nothing is sent then.
    if (!self || !*submitted)
        co_return false;

    // The calls of one submit run one after the other; each failure reports on its own.
    const Submitted s = **submitted;
    const QString org = orgCode();
    const QString device = deviceCode();
    const QString token = sessionToken();
    bool anyDone = false;
    // Each target is its own call, one after the other. With three accounts where one call fails,
    // two succeed, one error snack bar shows, then the success message and a reload follow. If all
    // three fail, three errors show and the task completes with false.
    for (const QString& target : s.targets) {
        // Amounts below 1 and empty notes are sent as absent, so a submit with only a scan amount
        // omits the qr amount entirely.
        const std::optional<qint64> qrValue = s.qr >= 1 ? std::optional<qint64>(s.qr) : std::nullopt;
        const std::optional<qint64> scanValue = s.scan >= 1 ? std::optional<qint64>(s.scan) : std::nullopt;
        const std::optional<QString> noteValue = s.notes.isEmpty() ? std::nullopt : std::optional<QString>(s.notes);
        ordered_json reply;
        if (add) {
            const DeveloperService::BalanceKind bk = s.kind == QLatin1String("request")
                ? DeveloperService::BalanceKind::request
                : DeveloperService::BalanceKind::gift;
            QCoro::Task<ordered_json> call =
                DeveloperService::addBalance(org, device, token, target, qrValue, scanValue, noteValue, bk);
            reply = co_await std::move(call);
        } else {
            QCoro::Task<ordered_json> call =
                DeveloperService::deductBalance(org, device, token, target, qrValue, scanValue, noteValue);
            reply = co_await std::move(call);
        }
        // The loop goes on even when the screen has closed meanwhile; only the error snack bar
        // needs the screen.
        if (devReplySucceeded(reply))
            anyDone = true;
        else if (self)
            CustomSnackBar::showError(self, errMsg(reply));
    }
    // Completes with true when at least one target succeeded, even if others failed, so a details
    // page reloads its figures.
    if (!self || !anyDone)
        co_return anyDone;
    CustomSnackBar::showSuccess(self, loc(add ? "balanceAdded" : "deductBalance"));
    self->reloadAccounts();
    co_return true;
}

// ---- Delete ----

QCoro::Task<> DeveloperScreen::deleteAccount(DevAccountModel account)
{
    QPointer<DeveloperScreen> self(this);
    QCoro::Task<bool> first = AppDialogs::showConfirm(this, loc("deleteAccount"), loc("deleteAccountConfirm"),
                                                      loc("deleteAccount"), loc("cancel"), true);
    const bool sure = co_await std::move(first);
    if (!self || !sure)
        co_return;
    OverlayHost* host = OverlayHost::of(this);
    // Without an overlay host the flow ends after the confirmation and nothing is deleted.
    if (!host)
        co_return;

    QFrame* dialog = devPanel(this, QStringLiteral("devDeleteCodeDialog"), false);
    dialog->setMinimumWidth(380);
    dialog->setMaximumWidth(480);
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(22, 20, 22, 14);
    column->setSpacing(12);
    column->addWidget(devTitle(loc("deleteAccount"), dialog));
    // The name, then the code to type in the code face.
    auto* whoRow = new QHBoxLayout();
    whoRow->setSpacing(6);
    auto* who = new QLabel(account.name, dialog);
    who->setObjectName(QStringLiteral("devDeleteWho"));
    // Plain text, so a name chosen by the owner is never read as markup.
    who->setTextFormat(Qt::PlainText);
    who->setWordWrap(true);
    who->setFont(ScreenContext::font(font(), 14, 700));
    whoRow->addWidget(who, 1);
    auto* whoCode = new QLabel(QStringLiteral("(") + account.code + QStringLiteral(")"), dialog);
    whoCode->setObjectName(QStringLiteral("devDeleteWhoCode"));
    whoCode->setTextFormat(Qt::PlainText);
    // The code can be selected with the mouse so it can be copied into the field below.
    whoCode->setTextInteractionFlags(Qt::TextSelectableByMouse);
    whoCode->setFont(CodeText::font(ScreenContext::font(font(), 14, 700)));
    whoRow->addWidget(whoCode, 0);
    column->addLayout(whoRow);
    auto* ask = new QLabel(loc("deleteAccountEnterCode"), dialog);
    ask->setWordWrap(true);
    column->addWidget(ask);
    UnifiedQRTextField::Options o;
    // The field's label and hint show the expected code itself.
    o.label = account.code;
    o.hint = account.code;
    o.autofocus = true;
    auto* field = new UnifiedQRTextField(o, dialog);
    field->setObjectName(QStringLiteral("devDeleteCodeField"));
    // What is typed reads in the code face too, letter for letter against the code above.
    CodeText::apply(field->lineEdit());
    column->addWidget(field);
    QCoro::Task<QVariant> shown =
        showTextDialog(host, dialog, column, field, QStringLiteral("devDelete"), loc("confirm"));
    const QVariant typed = co_await std::move(shown);
    if (!self || !typed.isValid())
        co_return;

    QCoro::Task<ordered_json> call =
        DeveloperService::deleteAccount(orgCode(), deviceCode(), sessionToken(), account.code, typed.toString());
    const ordered_json reply = co_await std::move(call);
    if (!self)
        co_return;
    if (devReplySucceeded(reply)) {
        // The row disappears at once, before the reload; the reload then brings the list in line
        // with the server.
        removeAccountLocally(account.code);
        CustomSnackBar::showSuccess(this, loc("deleteAccountSuccess"));
        reloadAccounts();
        co_return;
    }
    // "code_mismatch" and "cannot_delete_developer" read as their own sentences.
    CustomSnackBar::showError(this, errMsg(reply));
}

// ---- Requests ----

QCoro::Task<> DeveloperScreen::fulfill(PurchaseRequestModel request)
{
    QPointer<DeveloperScreen> self(this);
    // The request is removed up front only under the "pending" filter, where a fulfilled request
    // no longer belongs. Under another filter it stays for the reload to show its new status.
    if (m_statusFilter == QLatin1String("pending"))
        removeRequestLocally(request.id);
    QCoro::Task<ordered_json> call =
        DeveloperService::fulfillRequest(orgCode(), deviceCode(), sessionToken(), request.id);
    const ordered_json reply = co_await std::move(call);
    if (!self)
        co_return;
    if (devReplySucceeded(reply)) {
        CustomSnackBar::showSuccess(this, loc("requestFulfilled"));
        // The request's account holds more now, and the list may have moved on.
        reloadRequests();
        reloadAccounts();
        co_return;
    }
    // On failure the request comes back at the front of the list, which may not be its old
    // position.
    restoreRequest(request);
    CustomSnackBar::showError(this, errMsg(reply));
}

QCoro::Task<> DeveloperScreen::reject(PurchaseRequestModel request)
{
    OverlayHost* host = OverlayHost::of(this);
    // Without an overlay host no reason can be asked, and nothing is sent.
    if (!host)
        co_return;
    QPointer<DeveloperScreen> self(this);
    QFrame* dialog = devPanel(this, QStringLiteral("devRejectDialog"), false);
    dialog->setMinimumWidth(380);
    dialog->setMaximumWidth(480);
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(22, 20, 22, 14);
    column->setSpacing(12);
    column->addWidget(devTitle(loc("rejectRequest"), dialog));
    UnifiedQRTextField::Options o;
    o.label = loc("rejectionReasonHint");
    o.hint = loc("rejectionReasonHint");
    o.icon = MaterialIcon::chatBubbleOutline;
    o.autofocus = true;
    auto* reason = new UnifiedQRTextField(o, dialog);
    reason->setObjectName(QStringLiteral("devRejectReason"));
    column->addWidget(reason);
    QCoro::Task<QVariant> shown =
        showTextDialog(host, dialog, column, reason, QStringLiteral("devReject"), loc("rejectRequest"));
    const QVariant answer = co_await std::move(shown);
    if (!self || !answer.isValid())
        co_return;

    // Removal waits until the reason dialog is confirmed, so a cancelled dialog leaves the list
    // untouched.
    if (m_statusFilter == QLatin1String("pending"))
        removeRequestLocally(request.id);
    const QString text = answer.toString();
    // An empty reason (the field's text, trimmed) is sent as absent rather than as "".
    const std::optional<QString> why = text.isEmpty() ? std::nullopt : std::optional<QString>(text);
    QCoro::Task<ordered_json> call =
        DeveloperService::rejectRequest(orgCode(), deviceCode(), sessionToken(), request.id, why);
    const ordered_json reply = co_await std::move(call);
    if (!self)
        co_return;
    if (devReplySucceeded(reply)) {
        CustomSnackBar::showSuccess(this, loc("requestRejected"));
        reloadRequests();
        co_return;
    }
    restoreRequest(request);
    CustomSnackBar::showError(this, errMsg(reply));
}

void DeveloperScreen::restoreRequest(const PurchaseRequestModel& request)
{
    // When a reload has already listed the request again, or it was never removed because the
    // filter was not "pending", nothing is added, so no row appears twice.
    for (const PurchaseRequestModel& r : std::as_const(m_requests)) {
        if (r.id == request.id)
            return;
    }
    m_requests.prepend(request);
    refreshSections();
}

// ---- Scanned balance request ----

QCoro::Task<> DeveloperScreen::addBalanceFromRequest(QString accountCode, qint64 qrAmount, qint64 scanAmount,
                                                     QString note)
{
    // Without the balance right nothing happens, not even the switch to the accounts section.
    if (!canBalance())
        co_return;
    QPointer<DeveloperScreen> self(this);
    // The section changes first, so the sheet opens over the account list.
    showSection(DevSection::accounts);
    std::optional<DevAccountModel> account;
    // An exact code match among the loaded rows avoids a backend call.
    for (const DevAccountModel& a : std::as_const(m_accounts)) {
        if (a.code == accountCode) {
            account = a;
            break;
        }
    }
    if (!account) {
        // The list may be empty or narrowed by a search: ask for the account by
        // its code and take the exact match.
        QCoro::Task<DeveloperService::AccountsResult> lookup =
            DeveloperService::listAccountsChecked(orgCode(), deviceCode(), sessionToken(), accountCode);
        const DeveloperService::AccountsResult found = co_await std::move(lookup);
        if (!self)
            co_return;
        for (const DevAccountModel& a : found.rows) {
            if (a.code == accountCode) {
                account = a;
                break;
            }
        }
        // When the list is empty and no load is running, a load is started but not awaited, so the
        // section fills behind the sheet.
        if (m_accounts.isEmpty() && !m_accountsLoading)
            loadAccounts();
    }
    if (!account) {
        CustomSnackBar::showError(this, loc("qrRequestNotFound"));
        co_return;
    }
    // The scanned amounts prefill the sheet, with the kind set to "request". An amount of 0 leaves
    // its field empty, since the sheet shows only values of 1 or more.
    BalanceSheetStart start;
    start.qr = qrAmount;
    start.scan = scanAmount;
    start.kind = QStringLiteral("request");
    start.notes = note;
    QCoro::Task<bool> sheet = showBalanceSheet(true, *account, start);
    // The result is not needed here, since the sheet already reloads the accounts after a
    // successful call.
    co_await std::move(sheet);
}

// ---- Pages the console opens ----

namespace {

// The details page's delete action: the console's delete flow while the console is still open.
QCoro::Task<> devDetailsDelete(QPointer<DeveloperScreen> console, DevAccountModel account)
{
    // The details page can outlive the console. Once the console is gone its delete action does
    // nothing.
    if (!console)
        co_return;
    QCoro::Task<> flow = console->deleteAccount(std::move(account));
    co_await std::move(flow);
}

// A balance sheet opened from the details page: once a call of it has
// succeeded, the page (while still shown) reads the account's figures again.
QCoro::Task<> devDetailsBalance(QCoro::Task<bool> sheet, std::shared_ptr<QPointer<DevAccountDetailsScreen>> page)
{
    // `changed` is true when at least one call of the sheet succeeded. The page pointer is read
    // only after the sheet closes, once it has been set and while the page still exists.
    const bool changed = co_await std::move(sheet);
    if (changed && *page)
        (*page)->load();
}

} // namespace

QCoro::Task<> DeveloperScreen::openAccountDetails(DevAccountModel account)
{
    Navigator* nav = Navigator::of(this);
    if (!nav)
        co_return;
    QPointer<DeveloperScreen> self(this);
    // The page is made after the actions that refer to it, so they share this pointer, which is
    // filled in once the page exists.
    auto shownPage = std::make_shared<QPointer<DevAccountDetailsScreen>>();
    DevAccountDetailsScreen::AccountAction onAdd;
    DevAccountDetailsScreen::AccountAction onDeduct;
    DevAccountDetailsScreen::DeleteAction onDelete;
    // Without the balance right the add and deduct actions stay empty functions when handed to the
    // page.
    if (canBalance()) {
        onAdd = [self, shownPage](const DevAccountModel& a) {
            if (self)
                devDetailsBalance(self->showAddBalanceSheet(a), shownPage);
        };
        onDeduct = [self, shownPage](const DevAccountModel& a) {
            if (self)
                devDetailsBalance(self->showDeductBalanceSheet(a), shownPage);
        };
    }
    // Developer accounts get no delete action from here, whatever the operator's rights.
    if (canDelete() && !account.isDeveloper)
        onDelete = [self](DevAccountModel a) { return devDetailsDelete(self, std::move(a)); };
    // The server resets a developer account's password only for an administrator.
    const bool canReset = canDelete() && (!account.isDeveloper || isAdmin());
    auto* page = new DevAccountDetailsScreen(account, orgCode(), deviceCode(), sessionToken(), canReset, onAdd,
                                             onDeduct, onDelete, [self] {
                                                 if (self)
                                                     self->reloadAccounts();
                                             });
    *shownPage = page;
    QCoro::Task<QVariant> shown = nav->push(page);
    co_await std::move(shown);
}

bool DeveloperScreen::offersScanner() const { return true; }

QCoro::Task<> DeveloperScreen::openScanner()
{
    Navigator* nav = Navigator::of(this);
    if (!nav)
        co_return;
    QPointer<DeveloperScreen> self(this);
    QCoro::Task<QVariant> shown =
        nav->push(new QrRequestScannerScreen(orgCode(), deviceCode(), sessionToken(), canBalance()));
    const QVariant result = co_await std::move(shown);
    // Only a QrRequestBalanceAction close result goes on to the balance sheet. A plain back or any
    // other value ends here.
    if (!self || result.userType() != qMetaTypeId<QrRequestBalanceAction>())
        co_return;
    const QrRequestBalanceAction action = result.value<QrRequestBalanceAction>();
    QCoro::Task<> applying = addBalanceFromRequest(action.accountCode, action.qrAmount, action.scanAmount, action.note);
    co_await std::move(applying);
}

void DeveloperScreen::showContactSettings()
{
    // Without the contact right nothing opens. The global qualifier calls the free function from
    // contact_settings_page.h rather than this member, which would otherwise call itself.
    if (!canContact())
        return;
    ::showContactSettings(this, orgCode(), deviceCode(), sessionToken());
}
