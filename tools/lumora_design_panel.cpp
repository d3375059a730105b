// The design panel in the main window, at the creator's design step: pick a picture,
// compare before and after, edit the style, crop, save as a template and test it.
//   lumora_design_panel [--text <content>]            opens the window
//   lumora_design_panel --shots <output folder>       writes screenshots (light, dark, Arabic)
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdio>

#include "app/my_app.h"
#include "app/startup.h"
#include "platform/platform_image_picker.h"
#include "qr/render/image_codec.h"
#include "screens/create/qr_creator_screen.h"
#include "screens/design/merged_bg_crop_screen.h"
#include "ui/overlay_host.h"
#include "widgets/common/unified_qr_text_field.h"
#include "widgets/design/design_panel_parts.h"
#include "widgets/design/qr_designer_widget.h"
#include "widgets/settings/animated_settings_card.h"
#include "widgets/reader/picker_area.h"
#include <QToolButton>


#include "support/shot_session.h"

namespace lumora_tool_design_panel {

namespace {

using shot::overlayNamed;
using shot::pump;
using shot::waitUntil;

// Sends a left press and then a release straight to the widget, and then pumps. A null widget is
// ignored, so a findChild result that finds nothing can be passed in directly. (-1, -1) stands for
// "the centre", so that exact point can't be clicked.
void click(QWidget* w, QPoint at = QPoint(-1, -1))
{
    if (!w)
        return;
    // For a 200×40 widget, rect() is (0, 0, 200, 40), and its integer centre is (99, 19).
    const QPointF local = at == QPoint(-1, -1) ? QPointF(w->rect().center()) : QPointF(at);
    const QPointF global = w->mapToGlobal(local);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    // The release reports NoButton as the held buttons, because no button is down once it has been
    // released.
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
    pump(250);
}

// A sample picture for the screenshots: a soft landscape of bands and shapes, 3:2.
QByteArray samplePicture()
{
    // At 600×400 the picture has a 3:2 shape; the sun and both hills are laid out inside that
    // frame.
    QImage image(600, 400, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, 400);
    sky.setColorAt(0, QColor(0xBB, 0xDE, 0xFB));
    sky.setColorAt(1, QColor(0xFF, 0xF3, 0xE0));
    p.fillRect(image.rect(), sky);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0xFF, 0xE0, 0x82));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(470, 110), 60, 60);
    p.setBrush(QColor(0xA5, 0xD6, 0xA7));
    p.drawEllipse(QRectF(-100, 260, 500, 260));
    p.setBrush(QColor(0xC5, 0xE1, 0xA5));
    p.drawEllipse(QRectF(250, 280, 500, 240));
    p.end();
    return ImageCodec::encodePng(std::move(image));
}

// The creator at its design step, with the payload confirmed.
QRCreatorScreen* openCreator(MyApp& window, const QString& payload)
{
    // The payload is confirmed at once, so the screen is returned while its first render may still
    // be running. Callers wait for designPreview before they grab.
    auto* creator = new QRCreatorScreen(QRCreatorParams{});
    window.navigator()->pushAndForget(creator);
    creator->onPayloadConfirmed(QStringLiteral("url"), payload);
    return creator;
}

int writeShots(const QString& out)
{
    QDir().mkpath(out);
    const shot::DataFolder data(false);
    const QString picturePath = data.path() + QStringLiteral("/sample.png");
    {
        QFile f(picturePath);
        f.open(QIODevice::WriteOnly);
        f.write(samplePicture());
    }
    // Every picker click below, including the one on panel->picker(), gets the sample file without
    // a dialog.
    PlatformImagePicker::setFileChooser(
        [picturePath](QWidget*) -> QCoro::Task<std::optional<QString>> { co_return picturePath; });

    for (const shot::Look& v : shot::kWindowLooks) {
        shot::presetLook(v);
        auto window = std::make_unique<MyApp>(MyAppValues{});
        window->resize(720, 900);
        window->show();
        pump(300);
        const QString prefix = out + QLatin1Char('/') + QLatin1String(v.name) + QLatin1Char('_');
        const auto grab = [&](const char* what) { shot::saveGrab(window.get(), prefix + QLatin1String(what) + ".png"); };

        QRCreatorScreen* creator = openCreator(*window, QStringLiteral("https://lumora.app/menu"));
        // The idle test is a preview present and no render running. Every later wait reuses it.
        const auto idle = [creator] { return creator->state().designPreview && !creator->state().isRendering; };
        QRDesignerWidget* panel = creator->designer();
        waitUntil(idle);
        pump(300);
        grab("choosing");

        click(panel->picker());
        // Waits for positionBgBytes, so the separate-view grab shows the picked picture.
        waitUntil([&] { return creator->state().positionBgBytes.has_value() && idle(); });
        // The compare split is set directly to 0.55, with no drag.
        creator->setState([](QRCreatorState& s) { s.compareSplit = 0.55; });
        pump(200);
        grab("separate");

        click(panel->mergedToggle());
        waitUntil(idle);
        pump(300);
        grab("merged");

        // The card is clicked at the centre of its headerRect, not at the centre of the whole
        // card, and then the icon section's header is clicked.
        click(panel->settingsCard(), panel->settingsCard()->headerRect().center());
        click(panel->iconSection()->header());
        // The centre icon is set through the designer actions, using the sample picture as the
        // icon, and the wait then holds until the restyled preview has rendered.
        creator->designerActions().onStyleChanged(
            creator->state().style.copyWith({.centerIconBytes = samplePicture(), .centerIconBg = 0xFF2196F3}));
        waitUntil(idle);
        pump(900);
        grab("expanded");

        panel->showShapeSelectionDialog();
        pump(500);
        grab("style_sheet");
        window->overlays()->closeAll();
        pump(200);

        panel->showSaveTemplateDialog();
        pump(300);
        // The name field is filled only when the dialog is found by its object name; the grab
        // happens either way.
        if (QWidget* dialog = overlayNamed(*window, QStringLiteral("saveTemplateDialog")))
            dialog->findChild<UnifiedQRTextField*>(QStringLiteral("templateNameField"))->setText(QStringLiteral("Menu"));
        pump(100);
        grab("save_dialog");
        window->overlays()->closeAll();
        pump(200);

        panel->showQRDesignTipsDialog();
        pump(300);
        grab("tips_dialog");
        window->overlays()->closeAll();
        pump(200);

        panel->showImageOptionsDialog();
        pump(300);
        grab("remove_dialog");
        window->overlays()->closeAll();
        pump(200);

        panel->testTemplateReadability();
        // The report is an overlay found by name, so the wait holds until testResultDialog exists.
        waitUntil([&] { return overlayNamed(*window, QStringLiteral("testResultDialog")) != nullptr; });
        pump(300);
        grab("report");
        if (QWidget* report = overlayNamed(*window, QStringLiteral("testResultDialog")))
            click(report->findChild<QPushButton*>(QStringLiteral("openInReaderButton")));
        pump(300);
        grab("content_sheet");
        window->overlays()->closeAll();
        pump(200);

        // Opens the report for a code that could not be read, so it can be grabbed as
        // report_not_readable.
        panel->showRealTestResult(QStringLiteral("OTHER"), false);
        pump(300);
        grab("report_not_readable");
        window->overlays()->closeAll();
        pump(200);

        click(panel->adjustButton());
        // The crop page is read from the navigator's top page each time. confirm is called only
        // while that top page is still the crop page.
        const auto crop = [&] { return qobject_cast<MergedBgCropScreen*>(window->navigator()->top()); };
        waitUntil([&] { return crop() && crop()->isLoaded(); });
        pump(400);
        grab("crop");
        if (MergedBgCropScreen* page = crop())
            page->confirm();
        pump(200);

        // A code without a background: alone, on its light plate.
        QRCreatorScreen* plain = openCreator(*window, QStringLiteral("https://lumora.app/menu"));
        const auto plainIdle = [plain] { return plain->state().designPreview && !plain->state().isRendering; };
        waitUntil(plainIdle);
        // The wait ends when the light colour's alpha is 0 and the new render has finished.
        click(plain->designer()->picker()->noBackgroundButton());
        waitUntil([&] { return qAlpha(plain->state().style.colors.light) == 0 && plainIdle(); });
        pump(300);
        grab("no_background");

        window->overlays()->closeAll();
        // Overlays are closed before the window is destroyed. The creators go with the window, so
        // the next look starts empty.
        window.reset();
        pump(100);
    }
    return 0;
}

} // namespace

int run(int argc, char** argv)
{
    // The arguments are collected from argv before any QApplication exists, because that choice
    // decides whether the offscreen setup runs first.
    const QStringList args = [&] {
        QStringList list;
        for (int i = 1; i < argc; ++i)
            list << QString::fromLocal8Bit(argv[i]);
        return list;
    }();
    if (args.value(0) == QStringLiteral("--shots")) {
        shot::useOffscreen(false);
        QApplication app(argc, argv);
        // In screenshot mode, a missing folder is reported only after QApplication has been built.
        if (args.size() < 2) {
            std::fprintf(stderr, "usage: lumora_design_panel --shots <output folder>\n");
            return 2;
        }
        return writeShots(args.at(1));
    }
    QApplication app(argc, argv);
    Startup::loadFonts();
    // With the arguments "--text hello", textAt is 0 and the payload is "hello". When "--text" is
    // the last argument, args.value(1) gives an empty payload. When "--text" is absent, the
    // default address is used.
    const qsizetype textAt = args.indexOf(QStringLiteral("--text"));
    MyApp window{MyAppValues{}};
    window.resize(720, 900);
    window.show();
    openCreator(window, textAt >= 0 ? args.value(textAt + 1) : QStringLiteral("https://lumora.app"));
    return app.exec();
}

} // namespace lumora_tool_design_panel
