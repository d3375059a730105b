/*
 * Builds the rounded card that design dialogs share and shows it through the window's OverlayHost.
 * A DesignDialogFrame stacks an optional header row, a content layout that callers fill, and an
 * action row whose buttons sit at its end. The close button and Escape go through finish, which
 * asks the host to close the card with a result. showDesignDialog awaits that result, and
 * pickDateInDialog builds a calendar card on it that answers a date only when a date within range
 * came back.
 */
#include "widgets/design/design_dialog_frame.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/app_localizations.h"
#include "core/material_icon.h"
#include "core/responsive_text.h"
#include "ui/control_style.h"
#include "ui/overlay_host.h"
#include "ui/screen_context.h"

DesignDialogFrame::DesignDialogFrame(QWidget* context, int width, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_width(width)
{
    setFocusPolicy(Qt::StrongFocus);
    // The fill is read once from the context's theme; a later theme change does not recolour it.
    m_fill = ScreenContext::theme(context).colorScheme.surface;
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(20, 18, 20, 16);
    m_column->setSpacing(0);
    m_content = new QVBoxLayout();
    m_content->setSpacing(0);
    m_column->addLayout(m_content);
    m_column->addSpacing(16);
    m_actions = new QHBoxLayout();
    m_actions->setSpacing(10);
    // The stretch goes in before any button, so added buttons gather at the row's end.
    m_actions->addStretch(1);
    m_column->addLayout(m_actions);
}

void DesignDialogFrame::setHeader(char32_t icon, const QColor& iconColor, const QString& title, bool closeButton)
{
    const ColorScheme& s = ScreenContext::theme(m_context).colorScheme;
    m_header = new QWidget(this);
    m_header->setObjectName(QStringLiteral("dialogHeader"));
    auto* row = new QHBoxLayout(m_header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    if (icon) {
        auto* iconLabel = new QLabel(m_header);
        iconLabel->setPixmap(MaterialIcon::pixmap(icon, iconColor, 24));
        row->addWidget(iconLabel);
    }
    auto* titleLabel = new QLabel(title, m_header);
    titleLabel->setObjectName(QStringLiteral("dialogTitle"));
    titleLabel->setWordWrap(true);
    ResponsiveText::headlineSmall(m_context, s.onSurface, 700).applyTo(titleLabel);
    row->addWidget(titleLabel, 1);
    if (closeButton) {
        m_close = new QToolButton(m_header);
        m_close->setObjectName(QStringLiteral("dialogClose"));
        m_close->setAutoRaise(true);
        m_close->setCursor(Qt::PointingHandCursor);
        m_close->setIcon(MaterialIcon::icon(MaterialIcon::close, s.onSurfaceVariant, 20));
        // The close button finishes with an empty QVariant, the same as Escape.
        connect(m_close, &QToolButton::clicked, this, [this] { finish(); });
        row->addWidget(m_close);
    }
    // The header goes above the content, with 14 px spacing inserted at index 1 between them.
    m_column->insertWidget(0, m_header);
    m_column->insertSpacing(1, 14);
}

QPushButton* DesignDialogFrame::addTextButton(const QString& objectName, const QString& label, const QColor& color)
{
    auto* b = new QPushButton(label, this);
    b->setObjectName(objectName);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none;"
                                    " border-radius: 8px; padding: 10px 14px; font-weight: 600; }"
                                    "QPushButton:hover { background: %2; }")
                         .arg(ControlStyle::cssColor(color), ControlStyle::cssColor(atOpacity(color, 0.08))));
    m_actions->addWidget(b);
    return b;
}

QPushButton* DesignDialogFrame::addRaisedButton(const QString& objectName, const QString& label, const QColor& fill,
                                                const QColor& textColor)
{
    auto* b = new QPushButton(label, this);
    b->setObjectName(objectName);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none;"
                                    " border-radius: 8px; padding: 12px 22px; font-weight: 600; }"
                                    "QPushButton:hover { background: %3; }"
                                    "QPushButton:disabled { background: %4; }")
                         .arg(ControlStyle::cssColor(textColor), ControlStyle::cssColor(fill),
                              ControlStyle::cssColor(fill.darker(110)), ControlStyle::cssColor(atOpacity(fill, 0.5))));
    m_actions->addWidget(b);
    return b;
}

void DesignDialogFrame::finish(const QVariant& result)
{
    // Without an OverlayHost above the frame, finish does nothing.
    if (OverlayHost* host = OverlayHost::of(this))
        host->close(this, result);
}

QSize DesignDialogFrame::sizeHint() const
{
    const int w = m_width;
    // Height is asked for the fixed width, so a wrapping title or content gets the rows it needs.
    return QSize(w, layout()->hasHeightForWidth() ? layout()->heightForWidth(w) : layout()->sizeHint().height());
}

void DesignDialogFrame::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Only the rounded card is filled; the corners outside it stay unpainted.
    path.addRoundedRect(QRectF(rect()), 16, 16);
    p.fillPath(path, m_fill);
}

void DesignDialogFrame::keyPressEvent(QKeyEvent* event)
{
    // Escape closes with an empty result; other keys go to QWidget.
    if (event->key() == Qt::Key_Escape) {
        finish();
        return;
    }
    QWidget::keyPressEvent(event);
}

QCoro::Task<QVariant> showDesignDialog(QWidget* context, QWidget* dialog, bool dismissible)
{
    OverlayHost* host = context ? OverlayHost::of(context) : nullptr;
    // With no host the dialog is deleted here and an empty result returned, so the caller must not
    // use it afterwards.
    if (!host) {
        delete dialog;
        co_return QVariant();
    }
    OverlayHost::Options options;
    options.barrierDismissible = dismissible;
    // The host shows the card; the awaited value is whatever finish or a barrier dismissal passes
    // to close.
    QCoro::Task<QVariant> shown = host->show(dialog, options);
    co_return co_await std::move(shown);
}

QCoro::Task<std::optional<QDate>> pickDateInDialog(QWidget* context, const QString& dialogName,
                                                   const QString& calendarName, QDate first, QDate last, QDate initial)
{
    const ColorScheme& s = ScreenContext::theme(context).colorScheme;
    auto* dialog = new DesignDialogFrame(context, 380);
    dialog->setObjectName(dialogName);
    auto* calendar = new QCalendarWidget(dialog);
    calendar->setObjectName(calendarName);
    // The days take their columns (locale, header) before a date is selected:
    // the calendar keeps its selected cell when the columns move, and would
    // then draw another day selected than the one it returns.
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setGridVisible(false);
    calendar->setLocale(AppLocalizations::localeFor(ScreenContext::language(context)));
    calendar->setLayoutDirection(context->layoutDirection());
    calendar->setDateRange(first, last);
    calendar->setSelectedDate(initial);
    dialog->content()->addWidget(calendar);
    QPushButton* cancel = dialog->addTextButton(QStringLiteral("expiryCancel"), loc("cancel"), s.primary);
    QPushButton* ok = dialog->addRaisedButton(QStringLiteral("expiryOk"), loc("ok"), s.primary, s.onPrimary);
    // Cancel finishes with an empty QVariant, which ends as nullopt below.
    QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog] { dialog->finish(); });
    QObject::connect(ok, &QPushButton::clicked, dialog,
                     [dialog, calendar] { dialog->finish(calendar->selectedDate()); });
    // Activating a day, such as by double-click or Enter, returns it at once without OK.
    QObject::connect(calendar, &QCalendarWidget::activated, dialog, [dialog](QDate date) { dialog->finish(date); });

    QCoro::Task<QVariant> shown = showDesignDialog(context, dialog, true);
    const QVariant picked = co_await std::move(shown);
    // An invalid result covers Cancel, the close paths and a missing host.
    if (!picked.isValid())
        co_return std::nullopt;
    const QDate date = picked.toDate();
    // The result is checked again: a value that is not a valid date, or one outside first..last,
    // gives nullopt.
    if (!date.isValid() || date < first || date > last)
        co_return std::nullopt;
    co_return date;
}
