#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "models/qr_style_options.h"
#include "core/theme/base_theme.h"
#include "widgets/design/shape_sheet_edits.h"

class BgColorRow;
class MiniColorPicker;
class PagedGrid;
class QAbstractButton;
class QFrame;
class QVBoxLayout;
class SheetTabBar;
class SliderRow;

// What the sheet is opened for; both callers open it on the body.
enum class ShapeType {
    body
};

// The bottom sheet in which the user edits a code's whole style: module, eye-frame and
// eye-ball shapes and colours, the eye-corner rounding, the background and margin colours,
// the halo shape and the sizes. It works on its own copy of the style and reports the whole
// new style after every edit, slider steps included; there is no save step and it never
// closes itself.
class ShapeBottomSheet : public QWidget {
    Q_OBJECT
public:
    using OnChanged = std::function<void(const QRStyleOptions&)>;
    enum class View {
        main,
        shapePicker,
        bgPicker
    };
    static constexpr int kMaxWidth = 500;
    static constexpr int kPickerViewHeight = 340;
    static constexpr int kTabCount = 4;
    static constexpr int kBackgroundTab = 3;

    // `context` gives the theme (the window the sheet will be shown in).
    ShapeBottomSheet(ShapeType type, QRStyleOptions options, bool imageBackground, OnChanged onChanged,
                     const QWidget* context = nullptr, QWidget* parent = nullptr);
    ~ShapeBottomSheet() override;

    const QRStyleOptions& style() const { return m_opts; }
    View view() const;
    int currentTab() const { return m_tab; }
    void setCurrentTab(int tab);

    // Parts, for the window's tests and the screenshot tool.
    SheetTabBar* tabBar() const { return m_tabBar; }
    PagedGrid* shapeGrid() const { return m_shapeGrid; }
    PagedGrid* haloGrid() const { return m_haloGrid; }
    QWidget* cornerSelector() const { return m_cornerBox; }
    QWidget* cornerOption(QRCornerShape corner) const;
    SliderRow* sliderRow(ShapeSheetEdits::SliderField field) const;
    BgColorRow* bgRow(ShapeSheetEdits::BgTarget target) const;
    MiniColorPicker* picker() const { return m_picker; }
    QAbstractButton* pickerOkButton() const { return m_pickerOk; }
    QAbstractButton* pickerCloseButton() const { return m_pickerClose; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct TabData {
        ShapeSheetEdits::ShapePart part;
        int shapeCount;
        QRgb color;
        std::optional<QRgb> linkedColor;
        bool canUnlink;
        ShapeSheetEdits::SliderField slider;
    };
    TabData tabData() const;
    bool isBg() const { return m_tab == kBackgroundTab; }

    void push(const QRStyleOptions& style);
    void refresh();
    void buildMain();
    // Takes the theme of the window when it differs from the one the sheet was made in.
    void followTheme();
    void rebuildMain();
    void buildShapeGridContent();
    // The colour shape previews are drawn in for a tab colour (see shapeGlyphColor).
    QColor glyphColor(QRgb tabColor) const;
    QWidget* buildShapeCell(int index);
    void updateShapeCell(QWidget* cell, int index);
    void buildBgSection();
    void buildSliders();
    void tapShape(int shapeIndex);

    void openShapePicker();
    void openBgPicker(ShapeSheetEdits::BgTarget target);
    void buildPickerView(const QString& title, QRgb start, std::function<void(QRgb)> onColor,
                         std::function<void()> onOk, std::function<void()> onClose, bool showUnlink);
    void closePickerView();
    void relayoutInHost();

    ThemeData m_theme;
    bool m_imageBackground;
    OnChanged m_onChanged;
    QRStyleOptions m_opts;
    int m_tab = 0;
    bool m_pickerOpen = false;
    std::optional<ShapeSheetEdits::BgTarget> m_bgTarget;
    QRgb m_bgRevert = 0xFFFFFFFF;

    QVBoxLayout* m_column;
    QWidget* m_main;
    SheetTabBar* m_tabBar;
    PagedGrid* m_shapeGrid;
    QWidget* m_bgSection = nullptr;
    PagedGrid* m_haloGrid = nullptr;
    QWidget* m_cornerBox;
    QList<QWidget*> m_cornerOptions;
    QFrame* m_sliderBox = nullptr;
    QList<QPair<ShapeSheetEdits::SliderField, SliderRow*>> m_sliders;
    QList<QPair<ShapeSheetEdits::BgTarget, BgColorRow*>> m_bgRows;
    int m_gridTab = -1; // the shape tab the shared grid shows

    QPointer<QWidget> m_pickerView;
    MiniColorPicker* m_picker = nullptr;
    QAbstractButton* m_pickerOk = nullptr;
    QAbstractButton* m_pickerClose = nullptr;
};

// The tab bar of the sheet: icon, label and (on the shape tabs) a dot of the part's colour.
class SheetTabBar : public QWidget {
    Q_OBJECT
public:
    SheetTabBar(const ThemeData& theme, std::function<void(int)> onTap, QWidget* parent = nullptr);
    void setCurrent(int tab);
    void setDots(QRgb body, QRgb frame, QRgb ball);
    QRgb dotColor(int tab) const { return m_dots[size_t(tab)]; }
    QRect tabRect(int tab) const;
    QSize sizeHint() const override { return {400, 40}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    ThemeData m_theme;
    std::function<void(int)> m_onTap;
    int m_current = 0;
    std::array<QRgb, 3> m_dots{};
};

// Shows the sheet as a bottom overlay of the window `context` is in, behind a dark barrier;
// a click on the barrier or Escape closes it. Completes when it has closed (at once when
// `context` is in no window that shows overlays).
QCoro::Task<> showShapeBottomSheet(QWidget* context, ShapeType type, QRStyleOptions options, bool imageBackground,
                                   ShapeBottomSheet::OnChanged onChanged);
