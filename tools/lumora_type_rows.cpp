// Draws the content-type rows of the records lists (icon, colour, name and
// key) in the type order, in a light, a dark and an Arabic right-to-left
// panel, to check the table at a glance. Usage: lumora_type_rows [output.png]
#include <QApplication>
#include <QCoroTask>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <cstdio>

#include "app/startup.h"
#include "core/app_localizations.h"
#include "core/theme/color_scheme.h"
#include "ui/qr_type_table.h"

namespace lumora_tool_type_rows {

namespace {

// Each row is 44 px tall, each panel 420 px wide, and the title header takes 40 px.
constexpr int kRowHeight = 44;
constexpr int kPanelWidth = 420;
constexpr int kHeader = 40;
// The seed from which ColorScheme::fromSeed derives each panel's light or dark scheme.
constexpr QRgb kSeed = 0xFF6750A4;

// One of the three side-by-side panels: the header text, the language whose strings are loaded,
// and the dark flag.
struct Panel {
    QString title;
    QString language;
    bool dark;
};

// A fractional size is truncated, so 14.0 gives 14 px. The weight is cast directly to
// QFont::Weight.
QFont textFont(double pixelSize, int weight)
{
    QFont f(QStringLiteral("Noto Sans"));
    f.setPixelSize(int(pixelSize));
    f.setWeight(QFont::Weight(weight));
    return f;
}

// The glyph fills the box height in the icon's own family. NoFontMerging stops Qt from drawing a
// missing code point from a fallback font, so a gap shows instead.
void drawGlyph(QPainter& p, const IconGlyph& icon, const QRectF& box, const QColor& color)
{
    QFont f(icon.fontFamily);
    f.setPixelSize(int(box.height()));
    f.setStyleStrategy(QFont::NoFontMerging);
    p.setFont(f);
    p.setPen(color);
    p.drawText(box, Qt::AlignCenter, QString::fromUcs4(&icon.codePoint, 1));
}

void drawPanel(QPainter& p, const QRect& area, const Panel& panel)
{
    // Blocks until this panel's language is loaded. AppLocalizations::translate below then answers
    // in it, so panels must be drawn one after another.
    QCoro::waitFor(AppLocalizations::loadLocalizedStrings(panel.language));
    const ColorScheme scheme = ColorScheme::fromSeed(kSeed, panel.dark);
    // Only "ar" switches to right-to-left; any other language draws left-to-right.
    const bool rtl = panel.language == QLatin1String("ar");
    p.setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    p.fillRect(area, scheme.surface);
    p.setPen(scheme.onSurface);
    p.setFont(textFont(16, 700));
    p.drawText(QRect(area.left() + 16, area.top(), area.width() - 32, kHeader), Qt::AlignLeft | Qt::AlignVCenter,
               panel.title);

    const QStringList& order = qrTypeOrder();
    for (int i = 0; i < order.size(); ++i) {
        const QString& key = order[i];
        // Row i starts 40 + 44·i px below the panel top; row 2 starts at 128.
        const QRect row(area.left(), area.top() + kHeader + i * kRowHeight, area.width(), kRowHeight);
        const QColor color = qrTypeColor(key);
        // Leading badge: the icon in its colour on a 12 % tint of it.
        const int badgeX = rtl ? row.right() - 16 - 32 : row.left() + 16;
        // In the right-to-left panel at x 840, row.right() is 1259, so badgeX is 1211 and the 32
        // px badge ends 16 px from the edge.
        const QRectF badge(badgeX, row.top() + 6, 32, 32);
        QColor tint = color;
        tint.setAlphaF(0.12f);
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        p.drawRoundedRect(badge, 8, 8);
        // A 6 px inset on each side leaves a 20×20 box for the glyph inside the 32 px badge.
        drawGlyph(p, qrTypeIcon(key), badge.adjusted(6, 6, -6, -6), color);

        // Reserves 64 px on the badge side (16 margin, 32 badge, 16 gap) and 16 px on the other
        // side.
        const QRect text = rtl ? QRect(row.left() + 16, row.top(), row.width() - 16 - 64, row.height())
                               : QRect(row.left() + 64, row.top(), row.width() - 64 - 16, row.height());
        p.setPen(scheme.onSurface);
        p.setFont(textFont(14, 500));
        // The painter's direction mirrors these: in right-to-left text the
        // name sits on the right, beside the badge.
        const Qt::Alignment lead = Qt::AlignLeft;
        p.drawText(text, lead | Qt::AlignVCenter, AppLocalizations::translate(qrTypeKey(key)));
        p.setPen(scheme.onSurfaceVariant);
        p.setFont(textFont(11, 400));
        // The key and ARGB hex share the name's rectangle but sit at the trailing end. For
        // example, "url  #FF…" is right-aligned in English.
        const Qt::Alignment trail = Qt::AlignRight;
        p.drawText(text, trail | Qt::AlignVCenter,
                   QStringLiteral("%1  %2").arg(key, color.name(QColor::HexArgb).toUpper()));
    }
}

} // namespace

int run(int argc, char** argv)
{
    QApplication app(argc, argv);
    Startup::loadFonts();
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("type_rows.png");
    const Panel panels[] = {
        {QStringLiteral("Light"), QStringLiteral("en"), false},
        {QStringLiteral("Dark"), QStringLiteral("en"), true},
        {QStringLiteral("Arabic"), QStringLiteral("ar"), false},
    };
    // For example, ten types give 40 + 440 + 8 = 488 px, the last 8 px as bottom padding.
    const int height = kHeader + int(qrTypeOrder().size()) * kRowHeight + 8;
    // Three panels side by side make 1260 px.
    QImage image(kPanelWidth * 3, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        // The painter lives in its own block, so painting has ended before the image is saved.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        // The count of 3 matches the panels array.
        for (int i = 0; i < 3; ++i)
            drawPanel(p, QRect(i * kPanelWidth, 0, kPanelWidth, height), panels[i]);
    }
    // The format comes from the file extension; an unwritable path or an unknown extension ends
    // with status 1.
    if (!image.save(out)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(out));
        return 1;
    }
    // On success, prints only the written path.
    std::printf("%s\n", qPrintable(out));
    return 0;
}

} // namespace lumora_tool_type_rows
