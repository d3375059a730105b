#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QWidget>

class QPainter;

// The Material icon glyphs the help guides draw, by their code points in the
// "Material Icons" font compiled into the program, and the painting of one
// glyph. Brand glyphs are painted the same way through paintGlyph with
// brandFont().
class HelpIcon {
public:
    HelpIcon() = delete;

    static constexpr char16_t dashboardCustomize = 0xe99b;
    static constexpr char16_t qrCode2 = 0xe00a;
    static constexpr char16_t palette = 0xe40a;
    static constexpr char16_t bookmarkAdded = 0xe599;
    static constexpr char16_t qrCodeScanner = 0xf206;
    static constexpr char16_t cropFree = 0xe3c2;
    static constexpr char16_t history = 0xe889;
    static constexpr char16_t iosShare = 0xe6b8;
    static constexpr char16_t share = 0xe80d;
    static constexpr char16_t settings = 0xe8b8;
    static constexpr char16_t workspacePremium = 0xe7af;
    static constexpr char16_t shield = 0xe9e0;
    static constexpr char16_t visibility = 0xe8f4;
    static constexpr char16_t tune = 0xe429;
    static constexpr char16_t insights = 0xf092;
    static constexpr char16_t accountBalanceWallet = 0xe850;
    static constexpr char16_t group = 0xe7ef;
    static constexpr char16_t devicesOther = 0xe337;
    static constexpr char16_t menuBook = 0xea19;
    static constexpr char16_t apps = 0xe5c3;
    static constexpr char16_t keyboardArrowDown = 0xe313;
    static constexpr char16_t chevronRight = 0xe5cc;
    static constexpr char16_t chevronLeft = 0xe5cb;
    static constexpr char16_t link = 0xe157;
    static constexpr char16_t wifi = 0xe63e;
    static constexpr char16_t contactPage = 0xf22e;
    static constexpr char16_t image = 0xe3f4;
    static constexpr char16_t photoCamera = 0xe412;
    static constexpr char16_t photoLibrary = 0xe413;
    static constexpr char16_t print = 0xe8ad;
    static constexpr char16_t dashboard = 0xe871;
    static constexpr char16_t cloudDone = 0xe2bf;
    static constexpr char16_t person = 0xe7fd;
    static constexpr char16_t syncAlt = 0xea18;
    static constexpr char16_t arrowForward = 0xe5c8;
    static constexpr char16_t arrowBack = 0xe5c4;
    static constexpr char16_t language = 0xe894;

    // The Material icon font at a pixel size.
    static QFont font(double pixelSize);
    // The brand icon font at a pixel size (registered on first use).
    static QFont brandFont(double pixelSize);

    // Draws `glyph` (one glyph's text) of `font` centred in `box` in `color`.
    static void paintGlyph(QPainter& painter, const QRectF& box, const QString& glyph, const QFont& font,
                           const QColor& color);
    // Draws the Material glyph `glyph` `size` pixels large centred in `box`.
    static void paint(QPainter& painter, const QRectF& box, char16_t glyph, double size, const QColor& color);
};

// One Material icon as a widget of size x size pixels; `turns` rotates it
// about its centre (0.5 = half a turn).
class HelpIconView : public QWidget {
    Q_OBJECT
public:
    HelpIconView(char16_t glyph, double size, const QColor& color, QWidget* parent = nullptr);

    char16_t glyph() const { return m_glyph; }
    void setGlyph(char16_t glyph);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    double turns() const { return m_turns; }
    void setTurns(double turns);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    char16_t m_glyph;
    double m_size;
    QColor m_color;
    double m_turns = 0;
};
