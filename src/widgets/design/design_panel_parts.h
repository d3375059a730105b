#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRgb>
#include <QWidget>
#include <functional>

#include "models/qr_style_options.h"

class QHBoxLayout;
class QLabel;
class QPushButton;
class QToolButton;
class QVariantAnimation;
class QSlider;
class ToggleSwitch;

// The framed button of the design panel that sums up the style (three shape previews and
// four colour dots) and opens the style sheet.
class StyleSummaryButton : public QWidget {
    Q_OBJECT
public:
    explicit StyleSummaryButton(std::function<void()> onTap, QWidget* parent = nullptr);
    void setStyleOptions(const QRStyleOptions& style);
    // The colours of the four dots: dark, frame, ball, light.
    QList<QRgb> dotColors() const;
    QSize sizeHint() const override { return QSize(320, 52); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> m_onTap;
    QRStyleOptions m_style;
};

// The wrapping row of plate colours under the centre icon.
class PlateSwatchRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSwatch = 28;
    static constexpr int kGap = 8;
    explicit PlateSwatchRow(std::function<void(QRgb)> onTap, QWidget* parent = nullptr);
    void setSwatches(QList<QRgb> colors, QRgb selected);
    const QList<QRgb>& swatches() const { return m_colors; }
    // The selected swatch's index, or -1 when the plate colour is none of them.
    int selectedIndex() const;
    QRect swatchRect(int index) const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override { return QSize(300, heightForWidth(300)); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int perRow(int width) const;
    std::function<void(QRgb)> m_onTap;
    QList<QRgb> m_colors;
    QRgb m_selected = 0;
};

// The centre-icon section of the design panel: a header that opens and closes the body
// (thumbnail, add or change button, size slider, plate switch and colours). It reports
// each change through the callbacks; what it shows comes from setStyleOptions.
class CenterIconSection : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void()> onToggle; // header tapped
        std::function<void()> onPick; // add or change the icon
        std::function<void()> onRemove; // clear the icon
        std::function<void(double)> onSize;
        std::function<void(bool)> onPlate; // plate switched on or off
        std::function<void(QRgb)> onPlateColor;
    };
    explicit CenterIconSection(Callbacks callbacks, QWidget* parent = nullptr);
    void setStyleOptions(const QRStyleOptions& style);
    void setExpanded(bool expanded);
    bool isExpanded() const { return m_expanded; }
    // The colours of the parts from the theme of the window (again after a theme switch; the
    // icons that follow the style come with setStyleOptions).
    void applyColors();

    QWidget* header() const { return m_header; }
    QWidget* body() const { return m_body; }
    QToolButton* removeButton() const { return m_remove; }
    QPushButton* pickButton() const { return m_pick; }
    QSlider* sizeSlider() const { return m_size; }
    QString sizeBadgeText() const;
    ToggleSwitch* plateSwitch() const { return m_plate; }
    PlateSwatchRow* swatchRow() const { return m_swatches; }
    double arrowTurns() const { return m_turns; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The open-close arrow at its current turn.
    void paintArrow();

    Callbacks m_cb;
    bool m_expanded = false;
    bool m_hasIcon = false;
    QByteArray m_iconBytes;
    QImage m_icon;
    double m_turns = 0;
    QWidget* m_header;
    QLabel* m_headerIcon;
    QLabel* m_headerTitle;
    QToolButton* m_remove;
    QLabel* m_arrow;
    QWidget* m_body;
    QLabel* m_thumb;
    QPushButton* m_pick;
    QWidget* m_iconControls;
    QLabel* m_sizeIcon;
    QLabel* m_sizeLabel;
    QLabel* m_plateIcon;
    QLabel* m_plateLabel;
    QSlider* m_size;
    QLabel* m_sizeBadge;
    ToggleSwitch* m_plate;
    PlateSwatchRow* m_swatches;
    QVariantAnimation* m_arrowAnimation;
};
