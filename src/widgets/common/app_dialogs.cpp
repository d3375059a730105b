/*
 * Builds the loading and confirmation dialogs as rounded cards shown through the window's
 * OverlayHost. Each loading dialog is recorded in a process-wide list of guarded pointers when
 * shown. currentLoading prunes deleted entries and returns the newest one the context's host still
 * shows, and hideLoading closes only that dialog. showConfirm shows a ConfirmDialog and awaits the
 * overlay's result; the dialog's buttons and Escape close it through its host with true or false,
 * and any result that is not the bool true counts as false.
 */
#include "widgets/common/app_dialogs.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "core/material_icon.h"
#include "core/responsive_text.h"
#include "ui/control_style.h"
#include "ui/overlay_host.h"
#include "ui/screen_context.h"

namespace {

const QColor kDestructive(0xF4, 0x43, 0x36); // red

// Guarded pointers become null when their dialog is deleted, so stale entries can be pruned
// instead of dangling.
QList<QPointer<QWidget>>& openLoadings()
{
    static QList<QPointer<QWidget>> list;
    return list;
}

// A rounded card on a fill colour: the body of both dialogs.
class DialogCard : public QWidget {
public:
    DialogCard(const QColor& fill, qreal radius)
        : m_fill(fill)
        , m_radius(radius)
    {
        // Translucent, so the corners outside the rounded path show what lies beneath.
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), m_radius, m_radius);
        p.fillPath(path, m_fill);
    }

private:
    QColor m_fill;
    qreal m_radius;
};

// An indeterminate circular progress indicator.
class CircularProgress : public QWidget {
public:
    CircularProgress(const QColor& color, int side)
        : m_color(color)
    {
        setObjectName(QStringLiteral("progress"));
        setFixedSize(side, side);
        auto* spin = new QVariantAnimation(this);
        spin->setStartValue(0.0);
        spin->setEndValue(360.0);
        // One full turn every 1333 ms, repeated without end (loop count -1).
        spin->setDuration(1333);
        spin->setLoopCount(-1);
        spin->setEasingCurve(QEasingCurve::Linear);
        connect(spin, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            m_angle = v.toReal();
            update();
        });
        spin->start();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal stroke = 4.0;
        // Inset by half the stroke, so the 4-pixel pen stays inside the widget.
        const QRectF r = QRectF(rect()).adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
        p.setPen(QPen(m_color, stroke, Qt::SolidLine, Qt::RoundCap));
        // Qt arc angles are in sixteenths of a degree; the fixed 270-degree arc is rotated
        // clockwise by the animation angle.
        p.drawArc(r, int(-m_angle * 16), 270 * 16);
    }

private:
    QColor m_color;
    qreal m_angle = 0;
};

class LoadingDialog : public DialogCard {
public:
    LoadingDialog(QWidget* context, const QString& message)
        : DialogCard(ScreenContext::theme(context).colorScheme.surface, 16)
    {
        setObjectName(QStringLiteral("loadingDialog"));
        const ColorScheme& s = ScreenContext::theme(context).colorScheme;
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(24, 20, 24, 20);
        row->setSpacing(20);
        row->addWidget(new CircularProgress(s.primary, 28), 0, Qt::AlignVCenter);
        auto* text = new QLabel(message, this);
        text->setObjectName(QStringLiteral("loadingMessage"));
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        ResponsiveText::bodyMedium(context, s.onSurface).applyTo(text);
        row->addWidget(text, 1);
    }

    // A fixed 320-pixel width, with whatever height the layout needs at that width for the wrapped
    // message.
    QSize sizeHint() const override { return QSize(320, layout()->heightForWidth(320)); }
};

class ConfirmDialog : public DialogCard {
public:
    ConfirmDialog(QWidget* context, const QString& title, const QString& message, const QString& confirmLabel,
                  const QString& cancelLabel, bool destructive)
        : DialogCard(ScreenContext::theme(context).colorScheme.surface, 24)
    {
        setObjectName(QStringLiteral("confirmDialog"));
        // Accepts focus, so keyPressEvent can receive Escape once the card has focus.
        setFocusPolicy(Qt::StrongFocus);
        const ColorScheme& s = ScreenContext::theme(context).colorScheme;
        const QColor accent = destructive ? kDestructive : s.primary;
        m_accent = accent;

        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(24, 24, 24, 20);
        column->setSpacing(0);

        auto* badge = new QLabel(this);
        badge->setObjectName(QStringLiteral("badge"));
        const int badgeSide = 64;
        // Drawn at twice the size with a device pixel ratio of 2, so the 64-pixel badge stays
        // sharp on high-density screens; the 32-pixel icon at (16, 16) sits centred.
        QPixmap pm(QSize(badgeSide, badgeSide) * 2);
        pm.setDevicePixelRatio(2.0);
        pm.fill(Qt::transparent);
        {
            QPainter p(&pm);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(atOpacity(accent, 0.12));
            p.drawEllipse(QRectF(0, 0, badgeSide, badgeSide));
            p.drawPixmap(QPointF(16, 16),
                         MaterialIcon::pixmap(destructive ? MaterialIcon::deleteOutline : MaterialIcon::infoOutline,
                                              accent, 32, 2.0));
        }
        badge->setPixmap(pm);
        badge->setFixedSize(badgeSide, badgeSide);
        column->addWidget(badge, 0, Qt::AlignHCenter);
        column->addSpacing(16);

        auto* titleLabel = new QLabel(title, this);
        titleLabel->setObjectName(QStringLiteral("title"));
        titleLabel->setTextFormat(Qt::PlainText);
        titleLabel->setAlignment(Qt::AlignCenter);
        titleLabel->setWordWrap(true);
        ResponsiveText::headlineSmall(context, s.onSurface, 700).applyTo(titleLabel);
        column->addWidget(titleLabel);
        column->addSpacing(8);

        auto* messageLabel = new QLabel(message, this);
        messageLabel->setObjectName(QStringLiteral("message"));
        messageLabel->setTextFormat(Qt::PlainText);
        messageLabel->setAlignment(Qt::AlignCenter);
        messageLabel->setWordWrap(true);
        // Falls back to onSurface when the scheme has no valid variant colour.
        ResponsiveText::bodyMedium(context, s.onSurfaceVariant.isValid() ? s.onSurfaceVariant : s.onSurface)
            .applyTo(messageLabel);
        column->addWidget(messageLabel);
        column->addSpacing(24);

        auto* buttons = new QHBoxLayout();
        buttons->setSpacing(12);
        auto* cancel = new QPushButton(cancelLabel, this);
        cancel->setObjectName(QStringLiteral("cancelButton"));
        cancel->setCursor(Qt::PointingHandCursor);
        cancel->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: 1px solid %2;"
                                             " border-radius: 12px; padding: 10px 16px; font-weight: 600; }"
                                             "QPushButton:hover { background: %3; }")
                                  .arg(ControlStyle::cssColor(s.onSurface), ControlStyle::cssColor(s.outline),
                                       ControlStyle::cssColor(atOpacity(s.onSurface, 0.06))));
        auto* confirm = new QPushButton(confirmLabel, this);
        confirm->setObjectName(QStringLiteral("confirmButton"));
        confirm->setCursor(Qt::PointingHandCursor);
        confirm->setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; border: none;"
                                              " border-radius: 12px; padding: 11px 16px; font-weight: 600; }"
                                              "QPushButton:hover { background: %2; }")
                                   .arg(ControlStyle::cssColor(accent), ControlStyle::cssColor(accent.darker(110))));
        // Equal stretch makes both buttons share the row's width.
        buttons->addWidget(cancel, 1);
        buttons->addWidget(confirm, 1);
        column->addLayout(buttons);

        // Both buttons end in finish(), which closes the overlay with a bool result.
        connect(cancel, &QPushButton::clicked, this, [this] { finish(false); });
        connect(confirm, &QPushButton::clicked, this, [this] { finish(true); });
    }

    QColor accent() const { return m_accent; }
    QSize sizeHint() const override { return QSize(360, layout()->heightForWidth(360)); }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape) {
            finish(false);
            return;
        }
        DialogCard::keyPressEvent(event);
    }

private:
    void finish(bool result)
    {
        // Does nothing when the dialog is not in an overlay host.
        if (OverlayHost* host = OverlayHost::of(this))
            host->close(this, result);
    }

    QColor m_accent;
};

} // namespace

void AppDialogs::showLoading(QWidget* context, const QString& message)
{
    if (!context)
        return;
    OverlayHost* host = OverlayHost::of(context);
    if (!host)
        return;
    auto* dialog = new LoadingDialog(context, message);
    OverlayHost::Options options;
    options.barrier = true;
    // A barrier tap does not close it, so it stays until closed through the host, as hideLoading
    // does.
    options.barrierDismissible = false;
    // Recorded before it is shown, so currentLoading can find it.
    openLoadings().append(dialog);
    // Shown without waiting for any result.
    host->showAndForget(dialog, options);
}

QWidget* AppDialogs::currentLoading(QWidget* context)
{
    OverlayHost* host = context ? OverlayHost::of(context) : nullptr;
    if (!host)
        return nullptr;
    QList<QPointer<QWidget>>& list = openLoadings();
    // Drops entries whose dialogs were deleted.
    list.removeIf([](const QPointer<QWidget>& w) { return w.isNull(); });
    // Searches newest first, so the last dialog appended that this host still shows wins, and
    // dialogs of other windows are skipped.
    for (qsizetype i = list.size() - 1; i >= 0; --i)
        if (host->isShown(list.at(i)))
            return list.at(i);
    return nullptr;
}

void AppDialogs::hideLoading(QWidget* context)
{
    // Only a loading dialog this class opened is closed: when it is already
    // gone, the pages and other overlays stay as they are.
    if (QWidget* dialog = currentLoading(context)) {
        // Removed from the list before closing, so a second hideLoading moves on to the next older
        // dialog.
        openLoadings().removeAll(QPointer<QWidget>(dialog));
        OverlayHost::of(context)->close(dialog);
    }
}

QCoro::Task<bool> AppDialogs::showConfirm(QWidget* context, QString title, QString message, QString confirmLabel,
                                          QString cancelLabel, bool isDestructive)
{
    QPointer<QWidget> ctx(context);
    // A null context gives false without showing anything.
    if (!ctx)
        co_return false;
    QPointer<OverlayHost> host = OverlayHost::of(ctx);
    if (!host)
        co_return false;
    auto* dialog = new ConfirmDialog(ctx, title, message, confirmLabel, cancelLabel, isDestructive);
    OverlayHost::Options options;
    options.barrier = true;
    options.barrierDismissible = true;
    // Dims the window with black at 54% opacity.
    options.barrierColor = atOpacity(Qt::black, 0.54);
    QCoro::Task<QVariant> shown = host->show(dialog, options);
    // Suspends until the overlay closes and hands back its result.
    const QVariant result = co_await std::move(shown);
    // A result that is not a bool, or is false, gives false.
    co_return result.typeId() == QMetaType::Bool&& result.toBool();
}
