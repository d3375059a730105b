// Writes one PNG showing every module, eye-frame, eye-ball, corner, halo and halo-dot
// shape at a glance: the shapes drawn large on their own, rendered codes, and the
// picker previews. Usage: lumora_contact_sheet [output.png]
#include <QCoroTask>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>
#include <functional>
#include <vector>

#include "models/qr_style_options.h"
#include "qr/render/image_codec.h"
#include "qr/render/qr_code_painter.h"
#include "qr/render/qr_generator_service.h"
#include "qr/render/qr_shape_paths.h"
#include "widgets/design/qr_shape_builders.h"

namespace lumora_tool_contact_sheet {

namespace {

// kTile is the default tile side and kLabel the height of the label strip under each tile. Tiles
// per row is kSheetWidth / tileSide, which gives 6 at 250, 10 at 160 and 20 at 80.
constexpr int kTile = 250;
constexpr int kLabel = 18;
constexpr int kSheetWidth = 1600;
const QString kPayload = QStringLiteral("https://example.com/contact-sheet");

// A labelled cell. draw gets the cell already shrunk by 4 px on each side and clipped to the cell.
struct Tile {
    QString label;
    std::function<void(QPainter&, const QRectF&)> draw;
};

struct Section {
    QString title;
    std::vector<Tile> tiles;
    // Each section sets its own tile size; the sheet's row count and height follow from it.
    int tileSide = kTile;
};

// Waits on the generator's coroutines synchronously. When halo is set, the halo shape is applied
// as a second pass on the PNG before decoding.
QImage renderCode(const QRStyleOptions& options, bool halo)
{
    QByteArray png = QCoro::waitFor(QRGeneratorService::generateQRWithBackground(std::nullopt, kPayload, options));
    if (halo)
        png = QCoro::waitFor(QRGeneratorService::applyShapeFromOptions(png, options));
    return ImageCodec::decode(png);
}

// The code is rendered once while the sections are built. Drawing then only scales the captured
// image into a centred square as wide as the cell's shorter side.
Tile codeTile(const QString& label, const QRStyleOptions& options, bool halo = false)
{
    const QImage image = renderCode(options, halo);
    return {label, [image](QPainter& p, const QRectF& r) {
                p.setRenderHint(QPainter::SmoothPixmapTransform, true);
                const double side = std::min(r.width(), r.height());
                p.drawImage(QRectF(r.center().x() - side / 2, r.center().y() - side / 2, side, side), image);
            }};
}

// Builds the path in a centred square box three quarters of the cell's shorter side. The box is
// outlined dashed so the shape's fill can be compared with it.
Tile pathTile(const QString& label, std::function<QPainterPath(const QRectF&)> build)
{
    return {label, [build](QPainter& p, const QRectF& r) {
                const double side = std::min(r.width(), r.height()) * 0.75;
                const QRectF box(r.center().x() - side / 2, r.center().y() - side / 2, side, side);
                p.setPen(QPen(QColor(200, 200, 200), 1, Qt::DashLine));
                p.setBrush(Qt::NoBrush);
                p.drawRect(box);
                p.setPen(Qt::NoPen);
                p.fillPath(build(box), QColor(20, 20, 20));
            }};
}

// The dashed outline shows the drawing's own size, centred like paintCentred places it.
Tile drawingTile(const QString& label, const QRShapeDrawing& drawing)
{
    return {label, [drawing](QPainter& p, const QRectF& r) {
                p.setPen(QPen(QColor(200, 200, 200), 1, Qt::DashLine));
                p.setBrush(Qt::NoBrush);
                const QSizeF s = drawing.size;
                p.drawRect(
                    QRectF(r.center().x() - s.width() / 2, r.center().y() - s.height() / 2, s.width(), s.height()));
                drawing.paintCentred(p, r);
            }};
}

// Default options with only the given size changes applied.
QRStyleOptions withSize(const QRSize::Changes& changes)
{
    QRStyleOptions o;
    o.size = o.size.copyWith(changes);
    return o;
}

std::vector<Section> buildSections()
{
    std::vector<Section> sections;

    Section moduleShapes{QStringLiteral("Module shapes (geometry, cap applied)"), {}, 160};
    for (QRBoxShape s : allShapes<QRBoxShape>())
        moduleShapes.tiles.push_back(pathTile(shapeName(s), [s](const QRectF& box) {
            // The shape's fill cap is limited to 1, so the module is never drawn larger than the
            // box. For example, a cap of 0.8 in a 114 px box gives a 91.2 px module.
            const double f = std::min(1.0, QRModuleFillCaps::capFor(s));
            const double side = box.width() * f;
            const QRectF inner(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
            QPainterPath p = QRShapePaths::bodyModule(s, inner);
            // Shapes with a backing disc get a circle of radius 0.3 of the box width added under
            // the module.
            if (QRShapePaths::moduleHasBackingDisc(s))
                p.addPath(QRShapePaths::circle(box.center(), 0.3 * box.width()));
            return p;
        }));
    sections.push_back(moduleShapes);

    Section modules{QStringLiteral("Codes: module shapes, square eyes"), {}};
    for (QRBoxShape s : allShapes<QRBoxShape>())
        modules.tiles.push_back(codeTile(shapeName(s), withSize({.boxShape = s})));
    sections.push_back(modules);

    Section frames{QStringLiteral("Eye frames (corner square), square modules"), {}, 160};
    for (QREyeFrameShape s : allShapes<QREyeFrameShape>())
        frames.tiles.push_back({shapeName(s), [s](QPainter& p, const QRectF& r) {
                                    // m is one module: the 7-module finder plus one module of
                                    // margin on each side fits nine. In a 160 px tile the inset
                                    // cell is 152 px wide, so m is about 16.9 px.
                                    const double m = r.width() / 9;
                                    QRCodePainter::drawFinderPatternScaled(p, s, QREyeBallShape::square,
                                                                           QRCornerShape::square, Qt::black, Qt::black,
                                                                           r.x() + m, r.y() + m, m, 1.0, Qt::white);
                                }});
    for (QRCornerShape c : allShapes<QRCornerShape>())
        frames.tiles.push_back({QStringLiteral("square+corner ") + shapeName(c), [c](QPainter& p, const QRectF& r) {
                                    const double m = r.width() / 9;
                                    QRCodePainter::drawFinderPatternScaled(
                                        p, QREyeFrameShape::square, QREyeBallShape::square, c, Qt::black, Qt::black,
                                        r.x() + m, r.y() + m, m, 1.0, Qt::white);
                                }});
    sections.push_back(frames);

    Section balls{QStringLiteral("Eye balls (in a square frame)"), {}, 160};
    for (QREyeBallShape s : allShapes<QREyeBallShape>())
        balls.tiles.push_back({shapeName(s), [s](QPainter& p, const QRectF& r) {
                                   const double m = r.width() / 9;
                                   // A grey frame around a black ball makes the ball stand apart.
                                   QRCodePainter::drawFinderPatternScaled(
                                       p, QREyeFrameShape::square, s, QRCornerShape::square, QColor(90, 90, 90),
                                       Qt::black, r.x() + m, r.y() + m, m, 1.0, Qt::white);
                               }});
    sections.push_back(balls);

    Section codeFrames{QStringLiteral("Codes: eye frames"), {}};
    for (QREyeFrameShape s : allShapes<QREyeFrameShape>())
        codeFrames.tiles.push_back(codeTile(shapeName(s), withSize({.eyeFrameShape = s})));
    sections.push_back(codeFrames);

    Section codeBalls{QStringLiteral("Codes: eye balls"), {}};
    for (QREyeBallShape s : allShapes<QREyeBallShape>())
        codeBalls.tiles.push_back(codeTile(shapeName(s), withSize({.eyeBallShape = s})));
    sections.push_back(codeBalls);

    Section dots{QStringLiteral("Halo dots"), {}, 160};
    for (QREyeBallShape s : allShapes<QREyeBallShape>())
        dots.tiles.push_back(pathTile(shapeName(s), [s](const QRectF& box) { return QRShapePaths::haloDot(s, box); }));
    sections.push_back(dots);

    Section halos{QStringLiteral("Halo shapes (dot shape cycles through the ball shapes)"), {}};
    const auto ballShapes = allShapes<QREyeBallShape>();
    int k = 0;
    for (QROverlayShape s : allShapes<QROverlayShape>()) {
        QRStyleOptions o;
        // k cycles through the ball shapes, so each halo shape shows with a different dot shape
        // and the list wraps when it runs out.
        const QREyeBallShape dot = ballShapes[size_t(k++) % ballShapes.size()];
        o.size = o.size.copyWith({.eyeBallShape = dot});
        o.colors = o.colors.copyWith({.dark = 0xFF1A237E, .overlayShape = s});
        halos.tiles.push_back(codeTile(shapeName(s) + QStringLiteral(" / ") + shapeName(dot), o, true));
    }
    {
        QRStyleOptions o;
        o.size = o.size.copyWith({.canvasPadding = 0.12,
                                  .boxShape = QRBoxShape::dots,
                                  .eyeFrameShape = QREyeFrameShape::rounded3,
                                  .eyeBallShape = QREyeBallShape::dots});
        o.colors = o.colors.copyWith({.dark = 0xFF004D40, .overlayShape = QROverlayShape::flower});
        halos.tiles.push_back(codeTile(QStringLiteral("flower, padding 0.12"), o, true));
    }
    sections.push_back(halos);

    Section closeUps{QStringLiteral("Halo close-ups (box size 16, top edge at 1:1)"), {}};
    k = 0;
    for (QROverlayShape s : allShapes<QROverlayShape>()) {
        // Skipped because a close-up of a code without a halo shows nothing of interest.
        if (s == QROverlayShape::none)
            continue;
        QRStyleOptions o;
        const QREyeBallShape dot = ballShapes[size_t(k++) % ballShapes.size()];
        o.size = o.size.copyWith({.eyeBallShape = dot});
        o.size.boxSize = 16;
        o.colors = o.colors.copyWith({.dark = 0xFF1A237E, .overlayShape = s});
        const QImage image = renderCode(o, true);
        closeUps.tiles.push_back(
            {shapeName(s) + QStringLiteral(" / ") + shapeName(dot), [image](QPainter& p, const QRectF& r) {
                 // Copies a cell-sized piece from the top centre of the image at 1:1, with no
                 // scaling, so the halo's edge shows at its true pixel size.
                 const QRectF source(image.width() / 2.0 - r.width() / 2, 0, r.width(), r.height());
                 p.drawImage(r, image, source);
             }});
    }
    sections.push_back(closeUps);

    Section previews{QStringLiteral("Picker previews (48 px): modules, frames, balls"), {}, 80};
    for (QRBoxShape s : allShapes<QRBoxShape>())
        previews.tiles.push_back(drawingTile(shapeName(s), QRShapeBuilders::boxShapeDrawing(s, Qt::black, 48)));
    for (QREyeFrameShape s : allShapes<QREyeFrameShape>())
        previews.tiles.push_back(drawingTile(shapeName(s), QRShapeBuilders::eyeFrameShapeDrawing(s, Qt::black, 48)));
    for (QREyeBallShape s : allShapes<QREyeBallShape>())
        previews.tiles.push_back(drawingTile(shapeName(s), QRShapeBuilders::eyeBallShapeDrawing(s, Qt::black, 48)));
    sections.push_back(previews);

    return sections;
}

} // namespace

int run(int argc, char** argv)
{
    // Runs offscreen unless the caller chose a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("contact_sheet.png");

    const std::vector<Section> sections = buildSections();
    // Measures the sheet up front. Each section takes a 30 px title plus its rows, with rows
    // rounded up: 7 tiles at 6 per row makes 2 rows.
    int height = 0;
    for (const Section& s : sections) {
        const int perRow = kSheetWidth / s.tileSide;
        const int rows = int((s.tiles.size() + size_t(perRow) - 1) / size_t(perRow));
        height += 30 + rows * (s.tileSide + kLabel);
    }
    QImage sheet(kSheetWidth, height, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(245, 245, 240));
    QPainter p(&sheet);
    p.setRenderHint(QPainter::Antialiasing, true);
    QFont font = p.font();
    font.setPixelSize(12);
    int y = 0;
    for (const Section& s : sections) {
        font.setBold(true);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(QRectF(8, y, sheet.width(), 30), Qt::AlignVCenter, s.title);
        y += 30;
        font.setBold(false);
        p.setFont(font);
        const int perRow = kSheetWidth / s.tileSide;
        for (size_t i = 0; i < s.tiles.size(); ++i) {
            const int col = int(i % size_t(perRow));
            const int row = int(i / size_t(perRow));
            const QRectF cell(col * s.tileSide, y + row * (s.tileSide + kLabel), s.tileSide, s.tileSide);
            p.save();
            // The clip stops a tile from painting over its neighbours. save and restore also undo
            // any pen, brush or hint the tile set.
            p.setClipRect(cell);
            s.tiles[i].draw(p, cell.adjusted(4, 4, -4, -4));
            p.restore();
            p.setPen(QColor(60, 60, 60));
            // The label goes into the kLabel strip just below the cell.
            p.drawText(QRectF(cell.x(), cell.bottom(), cell.width(), kLabel), Qt::AlignCenter, s.tiles[i].label);
        }
        const int rows = int((s.tiles.size() + size_t(perRow) - 1) / size_t(perRow));
        y += rows * (s.tileSide + kLabel);
    }
    p.end();
    // Exits with 1 if the image cannot be written, for example when the folder does not exist.
    if (!sheet.save(out)) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(out));
        return 1;
    }
    std::printf("%s (%d x %d)\n", qPrintable(out), sheet.width(), sheet.height());
    return 0;
}

} // namespace lumora_tool_contact_sheet
