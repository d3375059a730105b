/*
 * Keeps a framed row's switch in step with the theme provider's coloured-background choice and
 * writes each click back to it. ToggleSwitch is a checkable button that paints its own pill track
 * and knob in theme colours. ColoredBackgroundOption puts the switch at the trailing edge in
 * resizeEvent, finds the text column between icon and switch in textRect, and paints the frame,
 * the icon and two elided lines. Every path ends in refresh, which reads the provider again, so
 * the switch shows the provider's value rather than the raw click.
 */
#include "widgets/settings/colored_background_option.h"

#include <QPainter>
#include <QPainterPath>

#include "core/app_localizations.h"
#include "core/material_icon.h"
#include "core/responsive_text.h"
#include "providers/theme_provider.h"
#include "core/theme/color_scheme.h"
#include "ui/screen_context.h"

namespace {
constexpr int kPadding = 12;
constexpr int kIconSize = 24;
constexpr int kSpacing = 12;
} // namespace

ToggleSwitch::ToggleSwitch(QWidget* parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ToggleSwitch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& cs = ScreenContext::theme(this).colorScheme;
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const double radius = track.height() / 2;
    QPainterPath path;
    path.addRoundedRect(track, radius, radius);
    if (isChecked()) {
        p.fillPath(path, cs.primary);
        // Checked: the knob sits 4 px inside the track. At the 52x32 hint the track is 50x30 from
        // (1,1), so d is 22 and the knob spans x 25 to 47, y 5 to 27.
        const double d = track.height() - 8;
        const QRectF knob(track.right() - 4 - d, track.top() + 4, d, d);
        p.setPen(Qt::NoPen);
        p.setBrush(cs.onPrimary);
        p.drawEllipse(knob);
    } else {
        p.fillPath(path, cs.surfaceContainerHighest);
        p.strokePath(path, QPen(cs.outline, 2));
        // Unchecked: a smaller knob 8 px inside the leading end; with the 30 px track d is 14 and
        // the knob starts at (9, 9).
        const double d = track.height() - 16;
        const QRectF knob(track.left() + 8, track.top() + 8, d, d);
        p.setPen(Qt::NoPen);
        p.setBrush(cs.outline);
        p.drawEllipse(knob);
    }
}

ColoredBackgroundOption::ColoredBackgroundOption(QWidget* parent)
    : QWidget(parent)
    , m_switch(new ToggleSwitch(this))
{
    setObjectName(QStringLiteral("ColoredBackgroundOption"));
    m_switch->setObjectName(QStringLiteral("coloredBackgroundSwitch"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The switch shows the provider's value; a click asks for the other one.
    connect(m_switch, &QAbstractButton::clicked, this, [this](bool checked) {
        ThemeProvider* provider = ScreenContext::themeProvider(this);
        // Without a provider nothing is stored, and refresh falls back to true, so the switch
        // shows on again.
        if (!provider) {
            refresh();
            return;
        }
        // checked is the state the click has just toggled to; refresh then sets the switch from
        // what the provider reports.
        provider->setColoredBackground(checked);
        refresh();
    });
    m_watcher = new ProviderWatcher(this, [this] { refresh(); });
    refresh();
}

void ColoredBackgroundOption::refresh()
{
    ThemeProvider* provider = ScreenContext::themeProvider(this);
    m_switch->setChecked(provider ? provider->isColoredBackground() : true);
    m_switch->update();
    update();
}

QRectF ColoredBackgroundOption::textRect() const
{
    // The column starts 48 px from the leading edge (padding, icon, spacing) and ends 76 px from
    // the trailing edge (padding, 52 px switch, spacing); at width 320 that leaves 196 px, and it
    // never goes below 0.
    const double start = kPadding + kIconSize + kSpacing;
    const double end = kPadding + m_switch->sizeHint().width() + kSpacing;
    const QRectF r(start, kPadding, std::max(0.0, width() - start - end), height() - 2 * kPadding);
    // Right-to-left mirrors the column: at width 320, x becomes 320 - 244 = 76.
    if (layoutDirection() == Qt::RightToLeft)
        return QRectF(width() - r.right(), r.top(), r.width(), r.height());
    return r;
}

int ColoredBackgroundOption::heightForWidth(int) const
{
    // The width is ignored. The height is the taller of the two text lines (with 2 px between
    // them) and the switch, plus padding top and bottom: lines totalling 36.4 give 36.4 + 24 =
    // 60.4, rounded up to 61.
    const QFontMetricsF title(ResponsiveText::bodyMedium(this, std::nullopt, 600).font(font(), logicalDpiY()));
    const QFontMetricsF desc(ResponsiveText::bodySmall(this).font(font(), logicalDpiY()));
    const double text = title.height() + 2 + desc.height();
    return int(std::ceil(std::max<double>(text, m_switch->sizeHint().height()) + 2 * kPadding));
}

void ColoredBackgroundOption::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const QSize hint = m_switch->sizeHint();
    // The switch keeps its hint size at the trailing edge, centred vertically: x = 320 - 12 - 52 =
    // 256 at width 320, or 12 in right-to-left.
    const int x = layoutDirection() == Qt::RightToLeft ? kPadding : width() - kPadding - hint.width();
    m_switch->setGeometry(x, (height() - hint.height()) / 2, hint.width(), hint.height());
}

void ColoredBackgroundOption::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& cs = ScreenContext::theme(this).colorScheme;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    QPainterPath frame;
    // Inset by half a pixel so the 1 px stroke lies inside the widget's rect.
    frame.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    p.fillPath(frame, atOpacity(cs.surfaceContainerHighest, 0.3));
    p.strokePath(frame, QPen(atOpacity(cs.outline, 0.3), 1));

    const QRectF icon(rtl ? width() - kPadding - kIconSize : kPadding, (height() - kIconSize) / 2.0, kIconSize,
                      kIconSize);
    MaterialIcon::paint(p, icon, MaterialIcon::palette, cs.primary, kIconSize);

    const QRectF text = textRect();
    const QFont titleFont = ResponsiveText::bodyMedium(this, std::nullopt, 600).font(font(), logicalDpiY());
    const QFont descFont = ResponsiveText::bodySmall(this).font(font(), logicalDpiY());
    const QFontMetricsF tm(titleFont);
    const QFontMetricsF dm(descFont);
    const double total = tm.height() + 2 + dm.height();
    // The two lines are centred as one block within the text column, and each is elided to the
    // column width.
    double y = text.top() + (text.height() - total) / 2;
    // The painter follows the widget's direction: AlignLeft is the leading edge.
    const Qt::Alignment align = Qt::AlignVCenter | Qt::AlignLeft;
    p.setFont(titleFont);
    p.setPen(cs.onSurface);
    p.drawText(
        QRectF(text.left(), y, text.width(), tm.height()), align,
        tm.elidedText(AppLocalizations::translate(QStringLiteral("coloredBackground")), Qt::ElideRight, text.width()));
    y += tm.height() + 2;
    p.setFont(descFont);
    p.setPen(cs.onSurfaceVariant);
    p.drawText(QRectF(text.left(), y, text.width(), dm.height()), align,
               dm.elidedText(AppLocalizations::translate(QStringLiteral("coloredBackgroundDesc")), Qt::ElideRight,
                             text.width()));
}
