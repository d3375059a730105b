// Renders the style sheet offscreen over the main window: each tab and both colour-picker
// views, in the light and dark theme and in Arabic, to PNG files for a look by eye.
//   lumora_style_sheet_shots <output folder>
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <cstdio>

#include "app/my_app.h"
#include "ui/overlay_host.h"
#include "widgets/design/paged_grid.h"
#include "widgets/design/shape_bottom_sheet.h"
#include "widgets/design/sheet_cells.h"


#include "support/shot_session.h"

namespace lumora_tool_style_sheet_shots {

namespace {

using shot::pump;

// Starts from default-constructed options and changes the size (scale 0.85, rounded-square boxes,
// rounded2 eye frames) and the colours (dark, ball colour, circle overlay), so the sheet opens on
// a style that differs from the defaults.
QRStyleOptions sampleStyle()
{
    QRStyleOptions o;
    o.size = o.size.copyWith(
        {.scale = 0.85, .boxShape = QRBoxShape::roundedSquare, .eyeFrameShape = QREyeFrameShape::rounded2});
    o.colors = o.colors.copyWith({.dark = 0xFF1A237E, .ballColor = 0xFFE53935, .overlayShape = QROverlayShape::circle});
    return o;
}

// Maps the widget-local point to global coordinates for the event. It delivers press and release
// synchronously, and the release carries no held buttons. The 300 ms pump lets the click's effects
// paint before the caller grabs.
void click(QWidget* w, QPoint at)
{
    const QPointF global = w->mapToGlobal(QPointF(at));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
    pump(300);
}

} // namespace

int run(int argc, char** argv)
{
    shot::useOffscreen(false);
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: lumora_style_sheet_shots <output folder>\n");
        return 2;
    }
    // mkpath also creates missing parent folders and succeeds when the folder already exists.
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    const shot::DataFolder data(false);

    // Each look gets a fresh window built after presetLook, so the look is in place when the
    // window is constructed.
    for (const shot::Look& v : shot::kWindowLooks) {
        shot::presetLook(v);
        auto window = std::make_unique<MyApp>(MyAppValues{});
        window->resize(760, 820);
        window->show();
        pump(300);
        const QString prefix = out + QLatin1Char('/') + QLatin1String(v.name) + QLatin1Char('_');

        showShapeBottomSheet(window.get(), ShapeType::body, sampleStyle(), true, [](const QRStyleOptions&) {});
        pump(300);
        // The sheet is expected as the first overlay; if nothing opened or something else is
        // there, the cast yields null and the tool ends with status 1.
        auto* sheet = qobject_cast<ShapeBottomSheet*>(window->overlays()->contents().value(0));
        if (!sheet) {
            std::fprintf(stderr, "the sheet did not open\n");
            return 1;
        }
        // Indexed by the tab number, so kTabCount must not exceed these four names.
        const char* tabs[] = {"body", "frame", "ball", "background"};
        for (int t = 0; t < ShapeBottomSheet::kTabCount; ++t) {
            click(sheet->tabBar(), sheet->tabBar()->tabRect(t).center());
            shot::saveGrab(window.get(), prefix + QLatin1String(tabs[t]) + QStringLiteral(".png"));
        }
        // A background colour set, so its row shows the hex text and the clear button.
        click(sheet->bgRow(ShapeSheetEdits::BgTarget::overlay),
              sheet->bgRow(ShapeSheetEdits::BgTarget::overlay)->rect().center());
        // The click on the overlay background row has opened the colour picker; this grab shows
        // it.
        shot::saveGrab(window.get(), prefix + QStringLiteral("picker_background.png"));
        // OK confirms the colour, so the next grab shows the row with a colour set.
        click(sheet->pickerOkButton(), sheet->pickerOkButton()->rect().center());
        shot::saveGrab(window.get(), prefix + QStringLiteral("background_set.png"));

        // The shape-tab picker, opened from the frame tab's linked colour cell.
        click(sheet->tabBar(), sheet->tabBar()->tabRect(1).center());
        // Tab 1 is the frame tab; its first grid cell opens the shape-tab picker.
        click(sheet->shapeGrid()->cell(0), sheet->shapeGrid()->cell(0)->rect().center());
        shot::saveGrab(window.get(), prefix + QStringLiteral("picker_shape.png"));
        click(sheet->pickerCloseButton(), sheet->pickerCloseButton()->rect().center());

        // A narrow window: the grid pages.
        window->resize(300, 820);
        // The wait lets the 300 px layout settle before tab 0 is selected again and grabbed.
        pump(300);
        click(sheet->tabBar(), sheet->tabBar()->tabRect(0).center());
        shot::saveGrab(window.get(), prefix + QStringLiteral("narrow.png"));
        // The second page is grabbed only when the narrow grid actually split into pages.
        if (sheet->shapeGrid()->pageCount() > 1) {
            click(sheet->shapeGrid()->nextArrow(), sheet->shapeGrid()->nextArrow()->rect().center());
            pump(300);
            shot::saveGrab(window.get(), prefix + QStringLiteral("narrow_page2.png"));
        }
        // Overlays are closed and the window destroyed, with pumps between, so deferred deletions
        // run before the next look builds its window.
        window->overlays()->closeAll();
        pump(100);
        window.reset();
        pump(100);
    }
    return 0;
}

} // namespace lumora_tool_style_sheet_shots
