/*
 * Builds three widgets of the design panel: a tappable button that previews the current shapes and
 * colours, a wrapping row of plate colour swatches, and a collapsible section that controls the
 * centre icon. Each one reads a QRStyleOptions only through its setStyleOptions, or setSwatches
 * for the row, and reports user actions only through callbacks given at construction. None of them
 * edits the style, so a change shows only after the owner passes the new style back in. The
 * section contains a swatch row and forwards its taps to its own onPlateColor callback. Every
 * displayed value is derived with DesignPanelMath.
 */
#include "widgets/design/design_panel_parts.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>

#include "core/app_localizations.h"
#include "core/material_icon.h"
#include "core/responsive_text.h"
#include "qr/render/image_codec.h"
#include "ui/control_style.h"
#include "ui/screen_context.h"
#include "widgets/design/design_panel_math.h"
#include "widgets/design/qr_shape_builders.h"
#include "widgets/settings/colored_background_option.h"

namespace {

// Returns a side x side logical-pixel pixmap drawn at twice that resolution, with device pixel
// ratio 2. A null image yields a fully transparent pixmap.
QPixmap roundedThumb(const QImage& image, int side, double radius)
{
    QPixmap out(side * 2, side * 2);
    out.setDevicePixelRatio(2.0);
    out.fill(Qt::transparent);
    if (image.isNull())
        return out;
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, side, side), radius, radius);
    p.setClipPath(clip);
    // Scales the image to cover the doubled square, then crops the centre through the source
    // rectangle. For example, an 80x40 image with side 40 becomes 160x80, and the source starts at
    // x = 40 with an 80x80 size.
    const QImage filled = image.scaled(side * 2, side * 2, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    p.drawImage(QRectF(0, 0, side, side),
                filled, QRectF((filled.width() - side * 2) / 2.0, (filled.height() - side * 2) / 2.0, side * 2, side * 2));
    // Clipping is switched off first so the rounded path does not cut the outline stroke. The
    // outline is offset by half a pixel so its 1 px line falls on whole pixels.
    p.setClipping(false);
    p.setPen(QPen(QColor(0, 0, 0, 40), 1));
    p.drawRoundedRect(QRectF(0.5, 0.5, side - 1, side - 1), radius, radius);
    return out;
}

QString outlinedButtonCss(const QColor& color)
{
    // Argument %1 is the text colour, %2 the border at 60 % opacity, and %3 the hover fill at 8 %.
    return QStringLiteral("QPushButton { color: %1; background: transparent; border: 1px solid %2;"
                          " border-radius: 10px; padding: 8px 12px; font-weight: 600; }"
                          "QPushButton:hover { background: %3; }")
        .arg(ControlStyle::cssColor(color), ControlStyle::cssColor(atOpacity(color, 0.6)),
             ControlStyle::cssColor(atOpacity(color, 0.08)));
}

} // namespace

// ---- StyleSummaryButton -------------------------------------------------------

StyleSummaryButton::StyleSummaryButton(std::function<void()> onTap, QWidget* parent)
    : QWidget(parent)
    , m_onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("styleSheetButton"));
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(52);
}

void StyleSummaryButton::setStyleOptions(const QRStyleOptions& style)
{
    m_style = style;
    update();
}

// Returns four dots in a fixed order: dark, effective frame colour, effective ball colour, then
// light.
QList<QRgb> StyleSummaryButton::dotColors() const
{
    const QRColors& c = m_style.colors;
    return {c.dark, c.effectiveFrameColor(), c.effectiveBallColor(), c.light};
}

void StyleSummaryButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& s = ScreenContext::theme(this).colorScheme;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The half-pixel inset keeps the 1 px frame stroke sharp and fully inside the widget.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(atOpacity(s.primary, 0.35), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(frame, 12, 12);

    // Lays items from the leading side.
    double x = 12;
    const double cy = height() / 2.0;
    const auto place = [&](double w) {
        const double left = rtl ? width() - x - w : x;
        x += w;
        return left;
    };
    const QRColors& c = m_style.colors;
    // Any shape left unset in the style is previewed as a square.
    const QList<QRShapeDrawing> drawings = {
        QRShapeBuilders::boxShapeDrawing(m_style.size.boxShape.value_or(QRBoxShape::square), QColor::fromRgba(c.dark), 20),
        QRShapeBuilders::eyeFrameShapeDrawing(m_style.size.eyeFrameShape.value_or(QREyeFrameShape::square), QColor::fromRgba(c.effectiveFrameColor()), 20),
        QRShapeBuilders::eyeBallShapeDrawing(m_style.size.eyeBallShape.value_or(QREyeBallShape::square), QColor::fromRgba(c.effectiveBallColor()), 20)};
    for (int i = 0; i < drawings.size(); ++i) {
        const double left = place(20);
        drawings[i].paintCentred(p, QRectF(left, cy - 10, 20, 20));
        // The gap is added only between items, not after the last one. The same holds for the dots
        // below.
        if (i < drawings.size() - 1)
            place(4);
    }
    place(12);
    const QList<QRgb> dots = dotColors();
    for (int i = 0; i < dots.size(); ++i) {
        const double left = place(14);
        p.setPen(QPen(QColor(0, 0, 0, 26), 0.5));
        p.setBrush(QColor::fromRgba(dots[i]));
        p.drawEllipse(QRectF(left, cy - 7, 14, 14));
        if (i < dots.size() - 1)
            place(4);
    }
    // Trailing: the title and the tune icon.
    const QFont font = ScreenContext::font(this->font(), 13, 600);
    p.setFont(font);
    const QString title = AppLocalizations::translate(QStringLiteral("qrShapes"));
    const double tw = QFontMetricsF(font).horizontalAdvance(title);
    // The tune icon sits 12 px from the trailing edge, and the title ends 6 px before it. For
    // example, a 300 wide left-to-right widget with a 60 px title starts the text at 300 − 12 − 16
    // − 6 − 60 = 206. In right-to-left layouts the text starts at 34.
    const double iconLeft = rtl ? 12 : width() - 12 - 16;
    const double textLeft = rtl ? 12 + 16 + 6 : width() - 12 - 16 - 6 - tw;
    p.setPen(s.primary);
    p.drawText(QRectF(textLeft, 0, tw + 1, height()), Qt::AlignVCenter, title);
    MaterialIcon::paint(p, QRectF(iconLeft, cy - 8, 16, 16), MaterialIcon::tune, s.primary, 16);
}

void StyleSummaryButton::mouseReleaseEvent(QMouseEvent* event)
{
    // The callback fires only on a left-button release inside the widget, so releasing after
    // dragging off it does nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
}

// ---- PlateSwatchRow -------------------------------------------------------------

PlateSwatchRow::PlateSwatchRow(std::function<void(QRgb)> onTap, QWidget* parent)
    : QWidget(parent)
    , m_onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("plateSwatches"));
    setCursor(Qt::PointingHandCursor);
    // Height-for-width lets the layout ask heightForWidth, since the swatches wrap into more rows
    // as the width shrinks.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void PlateSwatchRow::setSwatches(QList<QRgb> colors, QRgb selected)
{
    m_colors = std::move(colors);
    m_selected = selected;
    // updateGeometry makes the layout query the height again when the number of swatches changes.
    updateGeometry();
    update();
}

int PlateSwatchRow::selectedIndex() const
{
    // Looks up the selected colour by value, so the result is −1 when it is not among the
    // swatches.
    return int(m_colors.indexOf(m_selected));
}

int PlateSwatchRow::perRow(int width) const
{
    // n swatches need n·kSwatch + (n − 1)·kGap, hence width + kGap in the numerator. For example,
    // with a 32 px swatch and an 8 px gap, 200 px fits (200 + 8) / 40 = 5. At least one swatch per
    // row is always allowed.
    return std::max(1, (width + kGap) / (kSwatch + kGap));
}

int PlateSwatchRow::heightForWidth(int width) const
{
    if (m_colors.isEmpty())
        return 0;
    // Rounds the row count up. For example, 11 swatches at 5 per row make 3 rows. The extra 2 px
    // covers the 1 px top offset that swatchRect uses, plus 1 px below.
    const int rows = int((m_colors.size() + perRow(width) - 1) / perRow(width));
    return rows * kSwatch + (rows - 1) * kGap + 2;
}

QRect PlateSwatchRow::swatchRect(int index) const
{
    // Lays swatches out row by row using the current width. The result matches heightForWidth only
    // when the widget received the width that was asked about.
    const int n = perRow(width());
    const int col = index % n;
    const int row = index / n;
    const int x = col * (kSwatch + kGap);
    const int left = layoutDirection() == Qt::RightToLeft ? width() - x - kSwatch : x;
    return QRect(left, 1 + row * (kSwatch + kGap), kSwatch, kSwatch);
}

void PlateSwatchRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& s = ScreenContext::theme(this).colorScheme;
    for (int i = 0; i < m_colors.size(); ++i) {
        // The 1.5 px inset keeps the 3 px selection ring inside the swatch cell.
        const QRectF r = QRectF(swatchRect(i)).adjusted(1.5, 1.5, -1.5, -1.5);
        // Selection compares colour values, so every swatch equal to m_selected gets the ring and
        // check mark.
        const bool selected = m_colors[i] == m_selected;
        p.setBrush(QColor::fromRgba(m_colors[i]));
        if (selected)
            p.setPen(QPen(s.primary, 3));
        else
            p.setPen(QPen(atOpacity(s.outline, 0.4), 1));
        p.drawEllipse(r);
        if (selected)
            MaterialIcon::paint(p, r, MaterialIcon::check, QColor::fromRgba(DesignPanelMath::checkMarkColor(m_colors[i])),
                                14);
    }
}

void PlateSwatchRow::mouseReleaseEvent(QMouseEvent* event)
{
    for (int i = 0; i < m_colors.size(); ++i) {
        // The first swatch under the release point wins. A release in a gap or outside every
        // swatch is ignored.
        if (swatchRect(i).contains(event->position().toPoint())) {
            if (m_onTap)
                m_onTap(m_colors[i]);
            return;
        }
    }
}

// ---- CenterIconSection ------------------------------------------------------------

CenterIconSection::CenterIconSection(Callbacks callbacks, QWidget* parent)
    : QWidget(parent)
    , m_cb(std::move(callbacks))
{
    setObjectName(QStringLiteral("centerIconSection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_header = new QWidget(this);
    m_header->setObjectName(QStringLiteral("centerIconHeader"));
    m_header->setCursor(Qt::PointingHandCursor);
    // Clicks on the header arrive through eventFilter instead of a button, so the whole header
    // strip toggles the section.
    m_header->installEventFilter(this);
    auto* headerRow = new QHBoxLayout(m_header);
    headerRow->setContentsMargins(14, 10, 10, 10);
    headerRow->setSpacing(0);
    m_headerIcon = new QLabel(m_header);
    headerRow->addWidget(m_headerIcon);
    headerRow->addSpacing(8);
    m_headerTitle = new QLabel(AppLocalizations::translate(QStringLiteral("centerIcon")), m_header);
    headerRow->addWidget(m_headerTitle, 1);
    m_remove = new QToolButton(m_header);
    m_remove->setObjectName(QStringLiteral("removeIconButton"));
    m_remove->setToolTip(AppLocalizations::translate(QStringLiteral("removeImage")));
    m_remove->setAutoRaise(true);
    m_remove->setCursor(Qt::PointingHandCursor);
    // Each action only forwards to its callback, and every callback may be left empty.
    connect(m_remove, &QToolButton::clicked, this, [this] {
        if (m_cb.onRemove)
            m_cb.onRemove();
    });
    headerRow->addWidget(m_remove);
    m_arrow = new QLabel(m_header);
    m_arrow->setFixedSize(20, 20);
    headerRow->addWidget(m_arrow);
    column->addWidget(m_header);

    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("centerIconBody"));
    auto* body = new QVBoxLayout(m_body);
    body->setContentsMargins(14, 0, 14, 14);
    body->setSpacing(0);
    auto* pickRow = new QHBoxLayout();
    pickRow->setSpacing(10);
    m_thumb = new QLabel(m_body);
    m_thumb->setFixedSize(40, 40);
    pickRow->addWidget(m_thumb);
    m_pick = new QPushButton(m_body);
    m_pick->setObjectName(QStringLiteral("pickIconButton"));
    m_pick->setCursor(Qt::PointingHandCursor);
    connect(m_pick, &QPushButton::clicked, this, [this] {
        if (m_cb.onPick)
            m_cb.onPick();
    });
    pickRow->addWidget(m_pick, 1);
    body->addLayout(pickRow);

    m_iconControls = new QWidget(m_body);
    auto* controls = new QVBoxLayout(m_iconControls);
    controls->setContentsMargins(0, 10, 0, 0);
    controls->setSpacing(0);
    auto* sizeLine = new QHBoxLayout();
    sizeLine->setSpacing(6);
    m_sizeIcon = new QLabel(m_iconControls);
    sizeLine->addWidget(m_sizeIcon);
    m_sizeLabel = new QLabel(AppLocalizations::translate(QStringLiteral("iconSize")), m_iconControls);
    sizeLine->addWidget(m_sizeLabel, 1);
    m_sizeBadge = new QLabel(m_iconControls);
    m_sizeBadge->setObjectName(QStringLiteral("iconSizeBadge"));
    sizeLine->addWidget(m_sizeBadge);
    controls->addLayout(sizeLine);
    m_size = new QSlider(Qt::Horizontal, m_iconControls);
    m_size->setObjectName(QStringLiteral("iconSizeSlider"));
    m_size->setRange(10, 35); // hundredths: 0.10 .. 0.35 in 25 steps
    m_size->setSingleStep(1);
    m_size->setPageStep(1);
    // The slider works in hundredths, so value 20 reports a size of 0.20.
    connect(m_size, &QSlider::valueChanged, this, [this](int value) {
        if (m_cb.onSize)
            m_cb.onSize(value / 100.0);
    });
    controls->addWidget(m_size);
    controls->addSpacing(6);
    auto* plateLine = new QHBoxLayout();
    plateLine->setSpacing(6);
    m_plateIcon = new QLabel(m_iconControls);
    plateLine->addWidget(m_plateIcon);
    m_plateLabel = new QLabel(AppLocalizations::translate(QStringLiteral("iconBackground")), m_iconControls);
    plateLine->addWidget(m_plateLabel, 1);
    m_plate = new ToggleSwitch(m_iconControls);
    m_plate->setObjectName(QStringLiteral("plateSwitch"));
    m_plate->setFixedSize(44, 27); // the switch at 85 %
    connect(m_plate, &ToggleSwitch::clicked, this, [this](bool on) {
        if (m_cb.onPlate)
            m_cb.onPlate(on);
    });
    plateLine->addWidget(m_plate);
    controls->addLayout(plateLine);
    controls->addSpacing(8);
    // Swatch taps are forwarded as colours. The row itself never changes its selection until
    // setStyleOptions supplies a new one.
    m_swatches = new PlateSwatchRow(
        [this](QRgb c) {
            if (m_cb.onPlateColor)
                m_cb.onPlateColor(c);
        },
        m_iconControls);
    controls->addWidget(m_swatches);
    body->addWidget(m_iconControls);
    column->addWidget(m_body);
    // The body starts hidden, and setExpanded shows or hides it.
    m_body->hide();

    // The 200 ms animation moves m_turns between 0 and 0.5 and redraws the arrow at each step.
    m_arrowAnimation = new QVariantAnimation(this);
    m_arrowAnimation->setDuration(200);
    connect(m_arrowAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_turns = v.toDouble();
        paintArrow();
    });
    // Applies the theme colours once during construction. paintArrow also uses the theme whenever
    // it runs.
    applyColors();
}

void CenterIconSection::paintArrow()
{
    // Reads the theme from the parent when there is one, otherwise from this widget.
    const QColor primary = ScreenContext::theme(parentWidget() ? parentWidget() : this).colorScheme.primary;
    QPixmap pm = MaterialIcon::pixmap(MaterialIcon::keyboardArrowDown, primary, 20);
    QTransform turn;
    // m_turns counts whole turns, so 0.5 rotates the down arrow by 180°, which is its expanded
    // state.
    turn.rotate(m_turns * 360);
    m_arrow->setPixmap(pm.transformed(turn, Qt::SmoothTransformation));
}

void CenterIconSection::applyColors()
{
    const QWidget* context = parentWidget() ? parentWidget() : this;
    const ColorScheme& s = ScreenContext::theme(context).colorScheme;
    ResponsiveText::bodyMedium(context, s.onSurface, 600).applyTo(m_headerTitle);
    m_remove->setIcon(MaterialIcon::icon(MaterialIcon::close, s.error, 16));
    m_pick->setStyleSheet(outlinedButtonCss(s.primary));
    m_sizeIcon->setPixmap(MaterialIcon::pixmap(MaterialIcon::photoSizeSelectLarge, s.primary, 16));
    ResponsiveText::bodySmall(context, s.onSurface, 500).applyTo(m_sizeLabel);
    m_sizeBadge->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 8px;"
                                              " padding: 2px 8px; font-weight: 700; }")
                                   .arg(ControlStyle::cssColor(atOpacity(s.primary, 0.12)),
                                        ControlStyle::cssColor(s.primary)));
    m_size->setStyleSheet(
        QStringLiteral("QSlider::groove:horizontal { height: 4px; background: %1; border-radius: 2px; }"
                       "QSlider::sub-page:horizontal { background: %2; border-radius: 2px; }"
                       "QSlider::handle:horizontal { background: %2; width: 16px; height: 16px;"
                       " margin: -6px 0; border-radius: 8px; }")
            .arg(ControlStyle::cssColor(atOpacity(s.primary, 0.2)), ControlStyle::cssColor(s.primary)));
    m_plateIcon->setPixmap(MaterialIcon::pixmap(MaterialIcon::square, s.primary, 15));
    ResponsiveText::bodySmall(context, s.onSurface, 500).applyTo(m_plateLabel);
    paintArrow();
}

QString CenterIconSection::sizeBadgeText() const
{
    // Returns the badge text that setStyleOptions last set from DesignPanelMath::iconSizeText.
    return m_sizeBadge->text();
}

void CenterIconSection::setStyleOptions(const QRStyleOptions& style)
{
    const ColorScheme& s = ScreenContext::theme(this).colorScheme;
    m_hasIcon = style.centerIconBytes.has_value();
    // Decoded again only when another icon comes (the style changes at every slider step).
    if (m_hasIcon && *style.centerIconBytes != m_iconBytes) {
        m_iconBytes = *style.centerIconBytes;
        m_icon = ImageCodec::tryDecode(m_iconBytes).value_or(QImage());
    }
    const QImage icon = m_hasIcon ? m_icon : QImage();
    if (m_hasIcon)
        m_headerIcon->setPixmap(roundedThumb(icon, 22, 4));
    else
        m_headerIcon->setPixmap(MaterialIcon::pixmap(MaterialIcon::addPhotoAlternate, s.primary, 16));
    m_remove->setVisible(m_hasIcon);
    m_thumb->setVisible(m_hasIcon);
    if (m_hasIcon)
        m_thumb->setPixmap(roundedThumb(icon, 40, 5));
    m_pick->setText(AppLocalizations::translate(m_hasIcon ? QStringLiteral("changeIcon") : QStringLiteral("addIcon")));
    m_pick->setIcon(MaterialIcon::icon(m_hasIcon ? MaterialIcon::swapHoriz : MaterialIcon::addPhotoAlternate, s.primary,
                                       18));
    m_iconControls->setVisible(m_hasIcon);
    m_sizeBadge->setText(DesignPanelMath::iconSizeText(style.centerIconSize));
    // The slider is not repositioned while the user drags it. The signal blocker keeps setValue
    // from echoing a size back through onSize; for example, a size of 0.2 sets the slider to 20.
    if (!m_size->isSliderDown()) {
        const QSignalBlocker quiet(m_size);
        m_size->setValue(int(std::lround(style.centerIconSize * 100)));
    }
    // The switch and the swatch visibility both follow plateOn. The swatches are rebuilt on every
    // call so they track the light and dark colours.
    const bool on = DesignPanelMath::plateOn(style);
    m_plate->setChecked(on);
    m_swatches->setVisible(on);
    m_swatches->setSwatches(DesignPanelMath::plateSwatches(style), DesignPanelMath::plateColor(style));
}

void CenterIconSection::setExpanded(bool expanded)
{
    // Repeating the current state returns early, so no animation restarts.
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    m_body->setVisible(expanded);
    if (expanded) {
        // Fades in over 220 ms.
        auto* fade = new QGraphicsOpacityEffect(m_body);
        m_body->setGraphicsEffect(fade);
        auto* anim = new QVariantAnimation(m_body);
        anim->setDuration(220);
        anim->setStartValue(0.0);
        anim->setEndValue(1.0);
        connect(anim, &QVariantAnimation::valueChanged, fade, [fade](const QVariant& v) { fade->setOpacity(v.toDouble()); });
        connect(anim, &QVariantAnimation::finished, m_body, [this] { m_body->setGraphicsEffect(nullptr); });
        anim->start(QAbstractAnimation::DeleteWhenStopped);
    }
    // The arrow animation restarts from the current m_turns, so reversing mid-turn continues from
    // the arrow's present angle.
    m_arrowAnimation->stop();
    m_arrowAnimation->setStartValue(m_turns);
    m_arrowAnimation->setEndValue(expanded ? 0.5 : 0.0);
    m_arrowAnimation->start();
}

bool CenterIconSection::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_header && event->type() == QEvent::MouseButtonRelease) {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::LeftButton && m_header->rect().contains(me->position().toPoint()) && m_cb.onToggle)
            m_cb.onToggle();
        // Every mouse release on the header is consumed, including releases from other buttons or
        // outside it. All other events pass on to the base class.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void CenterIconSection::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& s = ScreenContext::theme(this).colorScheme;
    p.setPen(QPen(atOpacity(s.outline, 0.3), 1));
    p.setBrush(Qt::NoBrush);
    // Draws the section's rounded outline, inset by half a pixel so the 1 px stroke stays inside
    // the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}
