/*
 * Builds the bottom sheet for editing a QR style's shapes and colours; showShapeBottomSheet shows
 * it through OverlayHost. The sheet keeps its own copy of the style options. Every edit, whether
 * from a shape cell, corner option, slider, background row, halo cell or colour picker, calls
 * push, which stores the new options, refreshes the visible widgets from them and then reports
 * them through the change callback. The main view holds the tab bar, a paged shape grid, the
 * corner selector, the sliders and, on the background tab, colour rows and a halo grid. It is
 * hidden behind a picker view while a colour is chosen, and both are rebuilt from scratch when the
 * theme's palette changes. Several widgets are found again by their object names.
 */
#include "widgets/design/shape_bottom_sheet.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/app_localizations.h"
#include "core/material_icon.h"
#include "ui/control_style.h"
#include "ui/overlay_host.h"
#include "ui/screen_context.h"
#include "widgets/design/mini_color_picker.h"
#include "widgets/design/paged_grid.h"
#include "widgets/design/sheet_cells.h"

using namespace ShapeSheetEdits;

namespace {

constexpr int kSide = 24; // free space left and right of rows, sliders and the corner selector

// One halo option: the overlay shape it sets, its icon, and the localisation key of its label.
struct HaloRecord {
    QROverlayShape shape;
    char32_t icon;
    const char* labelKey;
};

// Halo shapes in the order the sheet offers them (star4 follows star).
const std::array<HaloRecord, 12> kHalos = {{
    {QROverlayShape::none, MaterialIcon::cropSquare, "shapeNone"},
    {QROverlayShape::circle, MaterialIcon::panoramaFishEye, "shapeCircle"},
    {QROverlayShape::diamond, MaterialIcon::diamond, "shapeDiamond"},
    {QROverlayShape::hexagon, MaterialIcon::hexagon, "shapeHex"},
    {QROverlayShape::star, MaterialIcon::starBorder, "shapeStar5"},
    {QROverlayShape::star4, MaterialIcon::autoAwesome, "shapeStar4"},
    {QROverlayShape::rounded, MaterialIcon::roundedCorner, "shapeRounded"},
    {QROverlayShape::heart, MaterialIcon::favoriteBorder, "shapeHeart"},
    {QROverlayShape::shield, MaterialIcon::shield, "shapeShield"},
    {QROverlayShape::octagon, MaterialIcon::report, "shapeOctagon"},
    {QROverlayShape::cloud, MaterialIcon::cloudQueue, "shapeCloud"},
    {QROverlayShape::flower, MaterialIcon::localFlorist, "shapeFlower"},
}};

// One corner option: the corner shape it sets, its icon, and the localisation key of its label.
struct CornerRecord {
    QRCornerShape shape;
    char32_t icon;
    const char* labelKey;
};

// Corner options in the order they are added to the selector row.
const std::array<CornerRecord, 3> kCorners = {{
    {QRCornerShape::square, MaterialIcon::cropSquare, "cornerSquare"},
    {QRCornerShape::rounded, MaterialIcon::roundedCorner, "cornerRounded"},
    {QRCornerShape::circle, MaterialIcon::circle, "cornerCircle"},
}};

// Gives the suffix of a slider row's object name. A value outside the cases gives an empty string.
QString fieldName(SliderField field)
{
    switch (field) {
    case SliderField::scale:
        return QStringLiteral("scale");
    case SliderField::eyeScale:
        return QStringLiteral("eyeScale");
    case SliderField::canvasPadding:
        return QStringLiteral("canvasPadding");
    case SliderField::overlayScale:
        return QStringLiteral("overlayScale");
    }
    return {};
}

// Gives the suffix of a background row's object name. A value outside the cases gives an empty
// string.
QString targetName(BgTarget target)
{
    switch (target) {
    case BgTarget::bg:
        return QStringLiteral("bg");
    case BgTarget::light:
        return QStringLiteral("light");
    case BgTarget::overlay:
        return QStringLiteral("overlay");
    }
    return {};
}

// One option of the corner selector: icon over label, selected in primary.
class CornerOption : public TapCell {
public:
    CornerOption(const ThemeData& theme, const CornerRecord& record, std::function<void()> onTap, QWidget* parent)
        : TapCell(theme, std::move(onTap), parent)
        , m_record(record)
        , m_fade(new CellFade(this, 150, 0))
    {
        // The object name carries the shape name. cornerOption and refresh match options by that
        // name.
        setObjectName(QStringLiteral("corner_") + shapeName(record.shape));
        setFixedHeight(46);
    }
    void setSelected(bool selected)
    {
        m_selected = selected;
        // The fade moves toward 1 when selected and toward 0 otherwise, and paintEvent blends its
        // colours by the fade's current value.
        m_fade->setTarget(selected ? 1 : 0);
        update();
    }
    bool isSelected() const { return m_selected; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ColorScheme& s = m_theme.colorScheme;
        const double t = m_fade->value();
        // Inset by 0.75 so a pen up to 1.5 wide stays inside the widget.
        const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
        // As the fade rises, the border blends from faint onSurfaceVariant to primary and thickens
        // from 1 to 1.5. The fill goes from clear to primary at 10 % opacity.
        p.setPen(QPen(SheetPaint::mix(atOpacity(s.onSurfaceVariant, 0.3), s.primary, t), 1 + 0.5 * t));
        p.setBrush(atOpacity(s.primary, 0.10 * t));
        p.drawRoundedRect(box, 10, 10);
        const QColor ink = SheetPaint::mix(s.onSurfaceVariant, s.primary, t);
        MaterialIcon::paint(p, QRectF(0, 6, width(), 18), m_record.icon, ink, 18);
        p.setFont(SheetPaint::font(10, m_selected ? 700 : 500));
        p.setPen(ink);
        p.drawText(QRectF(2, 26, width() - 4, 16), Qt::AlignCenter, loc(m_record.labelKey));
    }

private:
    CornerRecord m_record;
    CellFade* m_fade;
    bool m_selected = false;
};

// The text colour is set through the palette's WindowText role.
QLabel* textLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
    return label;
}

QWidget* dragHandle(const ThemeData& theme, QWidget* parent)
{
    auto* handle = new QWidget(parent);
    handle->setObjectName(QStringLiteral("dragHandle"));
    // A 36 x 3 bar in onSurfaceVariant at 40 % opacity.
    handle->setFixedSize(36, 3);
    handle->setStyleSheet(QStringLiteral("background: %1; border-radius: 1px;")
                              .arg(ControlStyle::cssColor(atOpacity(theme.colorScheme.onSurfaceVariant, 0.4))));
    return handle;
}

} // namespace

// ---- SheetTabBar -------------------------------------------------------------

SheetTabBar::SheetTabBar(const ThemeData& theme, std::function<void(int)> onTap, QWidget* parent)
    : QWidget(parent)
    , m_theme(theme)
    , m_onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("sheetTabBar"));
    setFixedHeight(40);
    setCursor(Qt::PointingHandCursor);
}

void SheetTabBar::setCurrent(int tab)
{
    m_current = tab;
    update();
}

void SheetTabBar::setDots(QRgb body, QRgb frame, QRgb ball)
{
    m_dots = {body, frame, ball};
    update();
}

QRect SheetTabBar::tabRect(int tab) const
{
    // The tabs get equal slots. In a right-to-left layout, tab i takes the mirrored slot, so with
    // four tabs, tab 0 goes to the last slot. toRect rounds each slot to whole pixels.
    const double w = width() / double(ShapeBottomSheet::kTabCount);
    const int slot = layoutDirection() == Qt::RightToLeft ? ShapeBottomSheet::kTabCount - 1 - tab : tab;
    return QRectF(slot * w, 0, w, height()).toRect();
}

void SheetTabBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& s = m_theme.colorScheme;
    // Indexed by tab number, with one label key and one icon per tab.
    static const char* keys[] = {"body", "frame", "ball", "backgroundTab"};
    static const char32_t icons[] = {MaterialIcon::gridView, MaterialIcon::visibility, MaterialIcon::circle,
                                     MaterialIcon::wallpaper};
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (int i = 0; i < ShapeBottomSheet::kTabCount; ++i) {
        const QRectF r = tabRect(i);
        const bool selected = i == m_current;
        const QColor ink = selected ? s.primary : s.onSurfaceVariant;
        const QFont f = SheetPaint::font(10.5, selected ? 700 : 500);
        const QString label = loc(keys[i]);
        const QFontMetricsF fm(f);
        // Only the first three tabs, body, frame and ball, carry a colour dot.
        const bool dot = i < 3;
        // Label room is the tab width minus the icon (16), the gap (4), the dot with its gap (11)
        // and 4 spare. A 100-wide tab with a dot leaves 65 before the label is elided.
        const double maxLabel = r.width() - 16 - 4 - (dot ? 11 : 0) - 4;
        const QString shown = fm.elidedText(label, Qt::ElideRight, maxLabel);
        const double labelW = fm.horizontalAdvance(shown);
        const double contentW = 16 + 4 + labelW + (dot ? 4 + 7 : 0);
        // The icon, label and dot form one block centred in the tab.
        double x = r.center().x() - contentW / 2;
        const double cy = r.center().y() - 1;
        // Icon, label and dot run in reading order.
        auto place = [&](double w) {
            // x advances left to right. In right-to-left layouts each piece is mirrored about the
            // tab centre: with centre 50, x 20 and width 16, left is 64, so the icon ends up on
            // the right.
            const double left = rtl ? (2 * r.center().x() - x - w) : x;
            x += w;
            return left;
        };
        MaterialIcon::paint(p, QRectF(place(16), cy - 8, 16, 16), icons[i], ink, 16);
        place(4);
        const double labelLeft = place(labelW);
        p.setFont(f);
        p.setPen(ink);
        p.drawText(QRectF(labelLeft, cy - fm.height() / 2, labelW + 1, fm.height()), Qt::AlignCenter, shown);
        if (dot) {
            place(4);
            const double dotLeft = place(7);
            p.setPen(QPen(atOpacity(s.outline, 0.4), 0.5));
            // m_dots holds the body, frame and ball colours last given to setDots.
            p.setBrush(QColor::fromRgba(m_dots[size_t(i)]));
            p.drawEllipse(QRectF(dotLeft, cy - 3.5, 7, 7));
        }
        if (selected) {
            p.setPen(Qt::NoPen);
            p.setBrush(s.primary);
            // The underline spans the content block, which is symmetric about the tab centre, so
            // it needs no mirroring.
            p.drawRoundedRect(QRectF(r.center().x() - contentW / 2, r.bottom() - 2.5, contentW, 3), 1.5, 1.5);
        }
    }
}

void SheetTabBar::mouseReleaseEvent(QMouseEvent* event)
{
    // Only a left-button release picks a tab; a release outside every tab does nothing.
    if (event->button() != Qt::LeftButton)
        return;
    for (int i = 0; i < ShapeBottomSheet::kTabCount; ++i)
        if (tabRect(i).contains(event->position().toPoint()) && m_onTap) {
            m_onTap(i);
            return;
        }
}

// ---- ShapeBottomSheet --------------------------------------------------------

ShapeBottomSheet::ShapeBottomSheet(ShapeType, QRStyleOptions options, bool imageBackground, OnChanged onChanged,
                                   const QWidget* context, QWidget* parent)
    : QWidget(parent)
    , m_theme(ScreenContext::theme(context))
    , m_imageBackground(imageBackground)
    , m_onChanged(std::move(onChanged))
    , m_opts(std::move(options))
{
    setObjectName(QStringLiteral("shapeBottomSheet"));
    setFocusPolicy(Qt::StrongFocus);
    // The sheet takes the context's direction, so the tab bar and rows mirror the same way as the
    // screen that opened it.
    if (context)
        setLayoutDirection(context->layoutDirection());
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    // buildMain must run first, because rebuildMain uses the tab bar, shape grid and corner box
    // that buildMain creates.
    buildMain();
    rebuildMain();
    // A theme switched while the sheet is open restyles it in place.
    new ProviderWatcher(this, [this] { followTheme(); });
}

ShapeBottomSheet::~ShapeBottomSheet() = default;

void ShapeBottomSheet::followTheme()
{
    const ThemeData& now = ScreenContext::theme(this);
    // If the palette is the same, nothing needs rebuilding.
    if (now.palette() == m_theme.palette())
        return;
    m_theme = now;
    // Every part copied the old colours when it was made: the views are made again over the
    // same style, tab and open picker.
    const std::optional<BgTarget> bgTarget = m_bgTarget;
    // Picker state is saved first, because the teardown below clears it and openBgPicker
    // overwrites m_bgRevert with the current colour.
    const bool shapePicker = m_pickerOpen && !bgTarget;
    const QRgb bgRevert = m_bgRevert;
    if (m_pickerView)
        delete m_pickerView.data();
    m_picker = nullptr;
    m_pickerOk = nullptr;
    m_pickerClose = nullptr;
    m_pickerOpen = false;
    m_bgTarget.reset();
    // Deleting the main view at once also destroys its children, so every pointer into it is
    // cleared. m_gridTab = -1 makes rebuildMain fill the new shape grid.
    delete m_main;
    m_bgSection = nullptr;
    m_haloGrid = nullptr;
    m_sliderBox = nullptr;
    m_cornerOptions.clear();
    m_sliders.clear();
    m_bgRows.clear();
    m_gridTab = -1;
    buildMain();
    rebuildMain();
    // The picker that was open is opened again over the rebuilt main view, for the same target or
    // shape part.
    if (bgTarget) {
        openBgPicker(*bgTarget);
        m_bgRevert = bgRevert; // Close still puts back the colour from before the picker opened
    } else if (shapePicker) {
        openShapePicker();
    }
    update();
}

void ShapeBottomSheet::buildMain()
{
    const ColorScheme& s = m_theme.colorScheme;
    m_main = new QWidget(this);
    m_main->setObjectName(QStringLiteral("mainView"));
    auto* col = new QVBoxLayout(m_main);
    // The layout's bottom margin is kept small.
    col->setContentsMargins(0, 8, 0, 10); // the keyboard takes no height on the desktop
    col->setSpacing(0);
    col->addWidget(dragHandle(m_theme, m_main), 0, Qt::AlignHCenter);
    col->addSpacing(4);
    m_tabBar = new SheetTabBar(
        m_theme, [this](int tab) { setCurrentTab(tab); }, m_main);
    col->addWidget(m_tabBar);
    auto* divider = new QFrame(m_main);
    divider->setFixedHeight(1);
    divider->setStyleSheet(
        QStringLiteral("background: %1;").arg(ControlStyle::cssColor(atOpacity(s.outlineVariant, 0.5))));
    col->addWidget(divider);
    col->addSpacing(8);

    m_shapeGrid = new PagedGrid(m_theme, 5, m_main);
    m_shapeGrid->setObjectName(QStringLiteral("shapeGrid"));
    col->addWidget(m_shapeGrid);

    // Corner selector of the frame tab.
    m_cornerBox = new QWidget(m_main);
    m_cornerBox->setObjectName(QStringLiteral("cornerSelector"));
    auto* cornerCol = new QVBoxLayout(m_cornerBox);
    cornerCol->setContentsMargins(kSide, 8, kSide, 0);
    cornerCol->setSpacing(2);
    auto* titleRow = new QHBoxLayout();
    titleRow->setSpacing(5);
    auto* cornerIcon = new QLabel(m_cornerBox);
    cornerIcon->setPixmap(MaterialIcon::pixmap(MaterialIcon::roundedCorner, s.primary, 14));
    titleRow->addWidget(cornerIcon);
    titleRow->addWidget(textLabel(loc("cornerShapeLabel"), SheetPaint::font(11, 600), s.onSurface, m_cornerBox), 1);
    cornerCol->addLayout(titleRow);
    auto* hint = textLabel(loc("cornerShapeHint"), SheetPaint::font(9.5), s.onSurfaceVariant, m_cornerBox);
    hint->setWordWrap(true);
    cornerCol->addWidget(hint);
    cornerCol->addSpacing(4);
    auto* optionRow = new QHBoxLayout();
    optionRow->setSpacing(8);
    for (const CornerRecord& record : kCorners) {
        const QRCornerShape shape = record.shape;
        auto* option = new CornerOption(
            m_theme, record, [this, shape] { push(setCorner(m_opts, shape)); }, m_cornerBox);
        optionRow->addWidget(option, 1);
        m_cornerOptions << option;
    }
    cornerCol->addLayout(optionRow);
    col->addWidget(m_cornerBox);

    col->addSpacing(8);
    auto* sliderHolder = new QVBoxLayout();
    sliderHolder->setContentsMargins(kSide, 0, kSide, 0);
    col->addLayout(sliderHolder);
    // The holder is named so buildSliders can find it each time it replaces the slider box.
    sliderHolder->setObjectName(QStringLiteral("sliderHolder"));
    // Index 0 keeps the main view above any picker view, which buildPickerView appends after it.
    m_column->insertWidget(0, m_main);
}

ShapeBottomSheet::View ShapeBottomSheet::view() const
{
    // An open background picker wins over everything else. The shape picker counts only when not
    // on the background tab.
    if (m_bgTarget)
        return View::bgPicker;
    if (m_pickerOpen && !isBg())
        return View::shapePicker;
    return View::main;
}

ShapeBottomSheet::TabData ShapeBottomSheet::tabData() const
{
    // Tab 1 is the frame and tab 2 the ball; any other tab is the body. The shape counts 10, 14
    // and 21 match the cases each builder handles. A frame or ball without its own colour shows
    // the body's dark colour and reports it as a linked colour.
    const QRColors& c = m_opts.colors;
    switch (m_tab) {
    case 1:
        return {ShapePart::frame,         10,
                c.effectiveFrameColor(),  c.frameColor ? std::nullopt : std::optional<QRgb>(c.dark),
                c.frameColor.has_value(), SliderField::eyeScale};
    case 2:
        return {ShapePart::ball,         14,
                c.effectiveBallColor(),  c.ballColor ? std::nullopt : std::optional<QRgb>(c.dark),
                c.ballColor.has_value(), SliderField::eyeScale};
    default:
        return {ShapePart::body, 21, c.dark, std::nullopt, false, SliderField::scale};
    }
}

void ShapeBottomSheet::setCurrentTab(int tab)
{
    // Out-of-range tabs are clamped. While a picker is open, the tab does not change.
    tab = std::clamp(tab, 0, kTabCount - 1);
    if (tab == m_tab || view() != View::main)
        return;
    m_tab = tab;
    rebuildMain();
}

QWidget* ShapeBottomSheet::cornerOption(QRCornerShape corner) const
{
    // Options are matched by object name; the result is null when no option has that shape.
    for (QWidget* w : m_cornerOptions)
        if (w->objectName() == QStringLiteral("corner_") + shapeName(corner))
            return w;
    return nullptr;
}

SliderRow* ShapeBottomSheet::sliderRow(SliderField field) const
{
    // Only rows visible within the sheet are returned, so a hidden overlay-scale row gives null.
    for (const auto& [f, row] : m_sliders)
        if (f == field && row->isVisibleTo(const_cast<ShapeBottomSheet*>(this)))
            return row;
    return nullptr;
}

BgColorRow* ShapeBottomSheet::bgRow(BgTarget target) const
{
    // Returns null when the background section has no row for that target, including when the
    // section does not exist.
    for (const auto& [t, row] : m_bgRows)
        if (t == target)
            return row;
    return nullptr;
}

void ShapeBottomSheet::push(const QRStyleOptions& style)
{
    // The options are stored and the widgets refreshed first, so the sheet already shows the new
    // state when the caller is told of it.
    m_opts = style;
    refresh();
    if (m_onChanged) {
        // The callback runs from a local copy, so the call does not depend on the member staying
        // intact while it runs.
        const OnChanged report = m_onChanged;
        report(m_opts);
    }
}

void ShapeBottomSheet::rebuildMain()
{
    // The shape grid is refilled only when the tab differs from the one it was last filled for.
    // The background section exists only while the background tab is shown. Sliders are rebuilt on
    // every call.
    m_tabBar->setCurrent(m_tab);
    const bool bg = isBg();
    m_shapeGrid->setVisible(!bg);
    if (!bg && m_gridTab != m_tab) {
        m_gridTab = m_tab;
        buildShapeGridContent();
    }
    m_cornerBox->setVisible(m_tab == 1);
    if (bg && !m_bgSection)
        buildBgSection();
    if (!bg && m_bgSection) {
        // The section is hidden at once and deleted later. Its pointers are cleared so a later
        // visit to the tab builds a fresh one.
        m_bgSection->hide();
        m_bgSection->deleteLater();
        m_bgSection = nullptr;
        m_haloGrid = nullptr;
        m_bgRows.clear();
    }
    buildSliders();
    refresh();
    relayoutInHost();
}

void ShapeBottomSheet::buildShapeGridContent()
{
    const TabData d = tabData();
    // Cell 0 is the colour cell and the rest are shapes 0 to count - 1, so the frame tab gets 11
    // cells. The second function refreshes an existing cell in place.
    m_shapeGrid->setContent(
        1 + d.shapeCount, [this](int index) { return buildShapeCell(index); },
        [this](QWidget* cell, int index) { updateShapeCell(cell, index); });
}

namespace {

QRShapeDrawing previewOf(ShapePart part, int shapeIndex, const QColor& color)
{
    switch (part) {
    case ShapePart::body:
        // Grid previews are drawn at 18 px.
        return QRShapeBuilders::boxShapeDrawing(QRBoxShape(shapeIndex), color, 18);
    case ShapePart::frame:
        return QRShapeBuilders::eyeFrameShapeDrawing(QREyeFrameShape(shapeIndex), color, 18);
    case ShapePart::ball:
        return QRShapeBuilders::eyeBallShapeDrawing(QREyeBallShape(shapeIndex), color, 18);
    }
    // A part outside the cases gives an empty drawing, which paints nothing.
    return {};
}

QString nameOf(ShapePart part, int shapeIndex)
{
    switch (part) {
    case ShapePart::body:
        return shapeName(QRBoxShape(shapeIndex));
    case ShapePart::frame:
        return shapeName(QREyeFrameShape(shapeIndex));
    case ShapePart::ball:
        return shapeName(QREyeBallShape(shapeIndex));
    }
    return {};
}

int selectedIndex(ShapePart part, const QRSize& size)
{
    switch (part) {
    case ShapePart::body:
        return int(size.effectiveBoxShape());
    case ShapePart::frame:
        return int(size.effectiveEyeFrameShape());
    case ShapePart::ball:
        return int(size.effectiveEyeBallShape());
    }
    return 0;
}

} // namespace

QColor ShapeBottomSheet::glyphColor(QRgb tabColor) const
{
    const ColorScheme& s = m_theme.colorScheme;
    // The glyph ink comes from shapeGlyphColor, given the tab colour together with the theme's
    // surface and onSurface colours.
    return QColor::fromRgba(shapeGlyphColor(tabColor, s.surface.rgba(), s.onSurface.rgba()));
}

QWidget* ShapeBottomSheet::buildShapeCell(int index)
{
    const TabData d = tabData();
    const QColor color = QColor::fromRgba(d.color);
    if (index == 0) {
        // The colour cell opens the shape colour picker and shows whether the part's colour is
        // linked to the body.
        auto* cell = new ColorCell(m_theme, color, d.linkedColor.has_value(), [this] { openShapePicker(); });
        cell->setObjectName(QStringLiteral("colorCell"));
        return cell;
    }
    // Grid index 0 is the colour cell, so shape indices are one lower than grid indices.
    const int shapeIndex = index - 1;
    const QString name = nameOf(d.part, shapeIndex);
    auto* cell =
        new ShapeCell(m_theme, previewOf(d.part, shapeIndex, glyphColor(d.color)), loc(shapeKey(name)),
                      selectedIndex(d.part, m_opts.size) == shapeIndex, [this, shapeIndex] { tapShape(shapeIndex); });
    cell->setObjectName(QStringLiteral("shape_") + name);
    return cell;
}

void ShapeBottomSheet::updateShapeCell(QWidget* cell, int index)
{
    const TabData d = tabData();
    const QColor color = QColor::fromRgba(d.color);
    // Cells are told apart by their type; any other widget is left as it is.
    if (auto* c = qobject_cast<ColorCell*>(cell)) {
        c->setColor(color, d.linkedColor.has_value());
    } else if (auto* s = qobject_cast<ShapeCell*>(cell)) {
        s->setPreview(previewOf(d.part, index - 1, glyphColor(d.color)));
        s->setSelected(selectedIndex(d.part, m_opts.size) == index - 1);
    }
}

void ShapeBottomSheet::tapShape(int shapeIndex)
{
    // The index is cast to the current tab's shape enum, so the grid's order must match the enum's
    // values.
    switch (tabData().part) {
    case ShapePart::body:
        push(applyShape(m_opts, QRBoxShape(shapeIndex)));
        break;
    case ShapePart::frame:
        push(applyShape(m_opts, QREyeFrameShape(shapeIndex)));
        break;
    case ShapePart::ball:
        push(applyShape(m_opts, QREyeBallShape(shapeIndex)));
        break;
    }
}

void ShapeBottomSheet::buildBgSection()
{
    // The main view's layout is the QVBoxLayout that buildMain made.
    auto* col = static_cast<QVBoxLayout*>(m_main->layout());
    m_bgSection = new QWidget(m_main);
    m_bgSection->setObjectName(QStringLiteral("backgroundSection"));
    auto* section = new QVBoxLayout(m_bgSection);
    section->setContentsMargins(0, 0, 0, 0);
    section->setSpacing(8);
    auto* rows = new QHBoxLayout();
    rows->setContentsMargins(kSide, 0, kSide, 0);
    rows->setSpacing(6);
    auto addRow = [&](BgTarget target, const QString& label, char32_t icon, std::function<void()> onClear) {
        auto* row = new BgColorRow(
            m_theme, label, icon, [this, target] { openBgPicker(target); }, std::move(onClear), m_bgSection);
        row->setObjectName(QStringLiteral("bgRow_") + targetName(target));
        rows->addWidget(row, 1);
        m_bgRows.append({target, row});
    };
    // With an image background there are two rows, overlay and light. Otherwise there is one
    // background row, whose clear action clears the light colour.
    if (m_imageBackground) {
        addRow(BgTarget::overlay, loc("overlayLabel"), MaterialIcon::cropFree, [this] { push(clearOverlay(m_opts)); });
        addRow(BgTarget::light, loc("qrLightLabel"), MaterialIcon::palette, [this] { push(clearLight(m_opts)); });
    } else {
        addRow(BgTarget::bg, loc("backgroundLabel"), MaterialIcon::palette, [this] { push(clearLight(m_opts)); });
    }
    section->addLayout(rows);

    // A grid of its own, on its first page each time the tab is entered.
    m_haloGrid = new PagedGrid(m_theme, 4, m_bgSection);
    m_haloGrid->setObjectName(QStringLiteral("haloGrid"));
    m_haloGrid->setContent(
        int(kHalos.size()),
        [this](int index) -> QWidget* {
            const HaloRecord& h = kHalos[size_t(index)];
            const QROverlayShape shape = h.shape;
            // A halo cell is selected when its shape equals the current overlay shape. The second
            // function below updates that flag on refresh.
            auto* cell = new OverlayShapeCell(m_theme, h.icon, loc(h.labelKey), m_opts.colors.overlayShape == shape,
                                              [this, shape] { push(setHalo(m_opts, shape)); });
            cell->setObjectName(QStringLiteral("halo_") + shapeName(shape));
            return cell;
        },
        [this](QWidget* cell, int index) {
            if (auto* c = qobject_cast<OverlayShapeCell*>(cell))
                c->setSelected(m_opts.colors.overlayShape == kHalos[size_t(index)].shape);
        });
    section->addWidget(m_haloGrid);
    // Between the tab bar's divider block and the corner selector.
    col->insertWidget(col->indexOf(m_shapeGrid) + 1, m_bgSection);
}

void ShapeBottomSheet::buildSliders()
{
    // The old slider box is hidden at once and deleted later, and the list is cleared before new
    // rows are added.
    if (m_sliderBox) {
        m_sliderBox->hide();
        m_sliderBox->deleteLater();
    }
    m_sliders.clear();
    m_sliderBox = new QFrame(m_main);
    m_sliderBox->setObjectName(QStringLiteral("sliderContainer"));
    const ColorScheme& s = m_theme.colorScheme;
    m_sliderBox->setStyleSheet(QStringLiteral("QFrame#sliderContainer { border: 1px solid %1; border-radius: 10px;"
                                              " background: %2; }")
                                   .arg(ControlStyle::cssColor(atOpacity(s.outlineVariant, 0.5)),
                                        ControlStyle::cssColor(atOpacity(s.surfaceContainerLow, 0.6))));
    auto* col = new QVBoxLayout(m_sliderBox);
    col->setContentsMargins(10, 4, 10, 4);
    col->setSpacing(4);
    auto addSlider = [&](SliderField field, char32_t icon, const char* key) {
        const SliderSpec spec = sliderSpec(field);
        // Each slider step is turned back into a value by the field's spec when it changes, and
        // the value is pushed.
        auto* row = new SliderRow(
            m_theme, icon, loc(key), spec.divisions,
            [this, field](int step) { push(setSliderField(m_opts, field, sliderSpec(field).valueAt(step))); },
            m_sliderBox);
        row->setObjectName(QStringLiteral("slider_") + fieldName(field));
        col->addWidget(row);
        m_sliders.append({field, row});
    };
    // The background tab gets padding and overlay scale, the body tab gets size, and the frame and
    // ball tabs share eye scale.
    if (isBg()) {
        addSlider(SliderField::canvasPadding, MaterialIcon::photoSizeSelectLarge, "qrPaddingLabel");
        addSlider(SliderField::overlayScale, MaterialIcon::cropFree, "overlayScaleLabel");
    } else if (tabData().slider == SliderField::scale) {
        addSlider(SliderField::scale, MaterialIcon::cropSquare, "sizeLabel");
    } else {
        addSlider(SliderField::eyeScale, MaterialIcon::visibility, "eyeLabel");
    }
    // Found by the name buildMain gave it.
    auto* holder = m_main->layout()->findChild<QVBoxLayout*>(QStringLiteral("sliderHolder"));
    holder->addWidget(m_sliderBox);
}

void ShapeBottomSheet::refresh()
{
    const QRColors& c = m_opts.colors;
    // The tab dots follow the current colours on every refresh.
    m_tabBar->setDots(c.dark, c.effectiveFrameColor(), c.effectiveBallColor());
    if (!isBg()) {
        m_shapeGrid->refreshCells();
    } else {
        for (const auto& [target, row] : m_bgRows) {
            const QRgb color = bgColor(m_opts, target);
            // The overlay row counts as set when an overlay colour exists. The light row counts as
            // set for any value other than 0xFFFFFFFF.
            const bool set = target == BgTarget::overlay ? c.overlay.has_value() : c.light != 0xFFFFFFFFu;
            row->setColor(QColor::fromRgba(color), set);
        }
        if (m_haloGrid)
            m_haloGrid->refreshCells();
    }
    // The option whose name matches the effective corner shape is selected, and all others are
    // cleared.
    for (QWidget* w : std::as_const(m_cornerOptions))
        static_cast<CornerOption*>(w)->setSelected(
            w->objectName() == QStringLiteral("corner_") + shapeName(m_opts.size.effectiveCornerShape()));
    bool layoutChanged = false;
    for (const auto& [field, row] : m_sliders) {
        const SliderSpec spec = sliderSpec(field);
        row->setState(spec.stepOf(sliderShownValue(m_opts, field)), sliderValueText(m_opts, field));
        // The overlay-scale row is shown only while a halo shape other than none is chosen.
        // Showing or hiding it changes the sheet's height, so the host lays out again only then.
        if (field == SliderField::overlayScale) {
            const bool shown = c.overlayShape != QROverlayShape::none;
            if (row->isVisibleTo(m_sliderBox) != shown || row->isHidden() == shown) {
                row->setVisible(shown);
                layoutChanged = true;
            }
        }
    }
    if (layoutChanged)
        relayoutInHost();
}

void ShapeBottomSheet::openShapePicker()
{
    // The background tab has no shape colour picker.
    if (isBg())
        return;
    m_pickerOpen = true;
    const TabData d = tabData();
    const ShapePart part = d.part;
    buildPickerView(
        loc("colorPickerTitle"), d.color, [this, part](QRgb color) { push(applyShapeColor(m_opts, part, color)); },
        [this, part] {
            // OK gives the part the colour shown now, even unchanged: it stops following the body.
            push(applyShapeColor(m_opts, part, tabData().color));
            m_pickerOpen = false;
            closePickerView();
        },
        [this] {
            // Close keeps the colours pushed while picking. Nothing is put back, unlike the
            // background picker.
            m_pickerOpen = false;
            closePickerView();
        },
        d.linkedColor.has_value() && d.canUnlink);
}

void ShapeBottomSheet::openBgPicker(BgTarget target)
{
    // Recorded before any live change, so Close can push it back.
    m_bgRevert = bgColor(m_opts, target);
    m_bgTarget = target;
    buildPickerView(
        loc(bgPickerLabelKey(target)), bgColor(m_opts, target),
        [this, target](QRgb color) { push(bgLive(m_opts, target, color)); },
        [this, target] {
            // OK pushes the colour shown now once more, then leaves the picker.
            push(bgLive(m_opts, target, bgColor(m_opts, target)));
            m_bgTarget.reset();
            closePickerView();
        },
        [this, target] {
            // Puts back the colour from before opening; an unset margin colour comes back transparent.
            push(bgLive(m_opts, target, m_bgRevert));
            m_bgTarget.reset();
            closePickerView();
        },
        false);
}

void ShapeBottomSheet::buildPickerView(const QString& title, QRgb start, std::function<void(QRgb)> onColor,
                                       std::function<void()> onOk, std::function<void()> onClose, bool showUnlink)
{
    const ColorScheme& s = m_theme.colorScheme;
    auto* view = new QWidget(this);
    view->setObjectName(QStringLiteral("pickerView"));
    // Fixed height, which heightForWidth also reports while the picker is open.
    view->setFixedHeight(kPickerViewHeight);
    auto* col = new QVBoxLayout(view);
    col->setContentsMargins(8, 8, 8, 10); // the picker keeps 8 px of its own at its sides
    col->setSpacing(0);
    col->addWidget(dragHandle(m_theme, view), 0, Qt::AlignHCenter);
    col->addSpacing(4);

    auto* header = new QWidget(view);
    header->setFixedHeight(40);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(6);
    auto* close = new QToolButton(header);
    close->setObjectName(QStringLiteral("pickerClose"));
    close->setIcon(MaterialIcon::icon(MaterialIcon::close, s.onSurfaceVariant, 20));
    close->setIconSize(QSize(20, 20));
    close->setAutoRaise(true);
    close->setToolTip(loc("close"));
    row->addWidget(close);
    row->addWidget(textLabel(title, SheetPaint::font(14, 700), s.onSurface, header));
    row->addStretch(1);
    if (showUnlink) {
        auto* unlink = new QToolButton(header);
        unlink->setObjectName(QStringLiteral("pickerUnlink"));
        unlink->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        unlink->setIcon(MaterialIcon::icon(MaterialIcon::linkOff, s.primary, 14));
        unlink->setText(loc("body"));
        unlink->setAutoRaise(true);
        const ShapePart part = tabData().part;
        connect(unlink, &QToolButton::clicked, this, [this, part] { push(unlinkColor(m_opts, part)); });
        row->addWidget(unlink);
    }
    auto* ok = new QPushButton(loc("ok"), header);
    ok->setObjectName(QStringLiteral("pickerOk"));
    ok->setCursor(Qt::PointingHandCursor);
    ok->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 14px;"
                                     " padding: 6px 18px; font-weight: 600; }"
                                     "QPushButton:hover { background: %3; }")
                          .arg(ControlStyle::cssColor(s.secondaryContainer),
                               ControlStyle::cssColor(s.onSecondaryContainer),
                               ControlStyle::cssColor(s.secondaryContainer.darker(106))));
    row->addWidget(ok);
    col->addWidget(header);

    // The picker reports each change through onColor, so edits apply live while it is open.
    m_picker = new MiniColorPicker(m_theme, start, std::move(onColor), view);
    col->addWidget(m_picker, 1);

    // Each lambda holds its own copy of the callback it calls.
    connect(ok, &QPushButton::clicked, this, [onOk] { onOk(); });
    connect(close, &QToolButton::clicked, this, [onClose] { onClose(); });
    m_pickerOk = ok;
    m_pickerClose = close;

    // The main view is hidden, not deleted, so closing the picker can simply show it again.
    m_main->hide();
    m_column->addWidget(view);
    m_pickerView = view;
    view->show();
    relayoutInHost();
}

void ShapeBottomSheet::closePickerView()
{
    // Deleted later, since the OK and Close handlers of buttons inside this view call this method.
    if (m_pickerView) {
        m_pickerView->hide();
        m_pickerView->deleteLater();
    }
    m_pickerView = nullptr;
    m_picker = nullptr;
    m_pickerOk = nullptr;
    m_pickerClose = nullptr;
    m_main->show();
    // Resyncs the main view with the options. Focus then returns to the sheet so Escape reaches
    // keyPressEvent.
    refresh();
    relayoutInHost();
    setFocus();
}

void ShapeBottomSheet::relayoutInHost()
{
    // Makes the sheet's own layout parent ask for its new size hint.
    updateGeometry();
    // The overlay host places its overlays again when the window asks for a new layout.
    if (QWidget* win = window(); win && win != this)
        QCoreApplication::postEvent(win, new QEvent(QEvent::LayoutRequest));
}

// Full width, with the height the content needs at that width.
QSize ShapeBottomSheet::sizeHint() const { return {kMaxWidth, heightForWidth(kMaxWidth)}; }

int ShapeBottomSheet::heightForWidth(int width) const
{
    // While a picker is open, the height is the picker view's fixed height.
    if (m_pickerView)
        return kPickerViewHeight;
    QLayout* col = m_main->layout();
    // Activating first makes the totals reflect children just shown, hidden or added.
    col->activate();
    return col->hasHeightForWidth() ? col->totalHeightForWidth(width) : col->totalSizeHint().height();
}

void ShapeBottomSheet::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    QPainterPath path;
    const double radius = 20;
    // Only the top corners are rounded, with radius 20. The sides run one pixel past the bottom,
    // so the outline's bottom edge falls outside the widget and only the sides and top show a
    // line.
    path.moveTo(r.left(), r.bottom() + 1);
    path.lineTo(r.left(), r.top() + radius);
    path.arcTo(QRectF(r.left(), r.top(), 2 * radius, 2 * radius), 180, -90);
    path.lineTo(r.right() - radius, r.top());
    path.arcTo(QRectF(r.right() - 2 * radius, r.top(), 2 * radius, 2 * radius), 90, -90);
    path.lineTo(r.right(), r.bottom() + 1);
    path.closeSubpath();
    p.fillPath(path, m_theme.colorScheme.surface);
    p.setPen(QPen(atOpacity(m_theme.colorScheme.shadow, 0.12), 1));
    p.drawPath(path);
}

void ShapeBottomSheet::keyPressEvent(QKeyEvent* event)
{
    // Escape asks the overlay host to close the sheet. With no host, the key is still consumed.
    if (event->key() == Qt::Key_Escape) {
        if (OverlayHost* host = OverlayHost::of(this))
            host->close(this);
        return;
    }
    QWidget::keyPressEvent(event);
}

QCoro::Task<> showShapeBottomSheet(QWidget* context, ShapeType type, QRStyleOptions options, bool imageBackground,
                                   ShapeBottomSheet::OnChanged onChanged)
{
    OverlayHost* host = OverlayHost::of(context);
    // Without an overlay host, no sheet is made.
    if (!host)
        co_return;
    // The sheet is made without a parent and handed to the host to show.
    auto* sheet = new ShapeBottomSheet(type, std::move(options), imageBackground, std::move(onChanged), context);
    OverlayHost::Options o;
    o.alignment = Qt::AlignBottom | Qt::AlignHCenter;
    o.margins = QMargins(0, 0, 0, 0);
    o.barrierColor = QColor(0, 0, 0, 89); // black at 35 %
    QCoro::Task<QVariant> shown = host->show(sheet, o);
    // The coroutine finishes when the host's show task does, and its QVariant result is dropped.
    co_await std::move(shown);
}
