// Screenshots of the creator in the main window, light, dark and Arabic: the data step, the
// design step before and after a picture, the templates step, the code position page and the
// template editor with its name dialog.
//   lumora_creator --shots <output folder>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <cstdio>
#include <functional>

#include "app/my_app.h"
#include "platform/platform_image_picker.h"
#include "qr/render/image_codec.h"
#include "screens/create/qr_creator_screen.h"
#include "screens/create/smart_qr_position_screen.h"
#include "screens/templates/qr_template_selection_screen.h"
#include "services/stores/qr_template_service.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"
#include "ui/page_routes.h"
#include "ui/template_edit_request.h"


#include "support/shot_session.h"

namespace lumora_tool_creator {

namespace {

using shot::pump;
using shot::waitUntil;

// Paints a 900×600 picture: a vertical sky gradient over the whole image, a sun disc of radius 80
// centred at (700, 150), and two overlapping hill ellipses that run past the left, right and
// bottom edges. It returns the picture as PNG bytes, which serve both as the picked background
// file and as the thumbnail of both saved templates.
QByteArray landscape()
{
    QImage image(900, 600, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, 600);
    sky.setColorAt(0, QColor(0xB3, 0xE5, 0xFC));
    sky.setColorAt(1, QColor(0xFF, 0xEC, 0xB3));
    p.fillRect(image.rect(), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFF, 0xCA, 0x28));
    p.drawEllipse(QPointF(700, 150), 80, 80);
    p.setBrush(QColor(0x81, 0xC7, 0x84));
    p.drawEllipse(QRectF(-150, 380, 700, 400));
    p.setBrush(QColor(0x66, 0xBB, 0x6A));
    p.drawEllipse(QRectF(380, 420, 700, 360));
    // The painter is ended before the image is moved into the codec, so no painting is still
    // active on it.
    p.end();
    return ImageCodec::encodePng(std::move(image));
}

// Returns null when the navigator's top page is not a QRCreatorScreen, and the callers turn that
// into exit code 1.
QRCreatorScreen* topCreator(MyApp& window) { return qobject_cast<QRCreatorScreen*>(window.navigator()->top()); }

int writeShots(const QString& out)
{
    QDir().mkpath(out);
    const shot::DataFolder data(false);
    const QString picturePath = data.path() + QStringLiteral("/landscape.png");
    {
        // The picture is written into the data folder so that the file chooser below has a real
        // file to hand back.
        QFile f(picturePath);
        f.open(QIODevice::WriteOnly);
        f.write(landscape());
    }
    // Every image pick now returns the landscape path at once, with no dialog.
    // pickImage(DesignImageSource::gallery) further down relies on this.
    PlatformImagePicker::setFileChooser(
        [picturePath](QWidget*) -> QCoro::Task<std::optional<QString>> { co_return picturePath; });
    QRStyleOptions navy;
    navy.colors = navy.colors.copyWith({.dark = 0xFF1A237E, .overlayShape = QROverlayShape::circle});
    // Both templates are stored before any window opens, so the templates step has entries to
    // list. The editor below opens whichever one comes last from getTemplates.
    QCoro::waitFor(QRTemplateService::saveTemplate(QStringLiteral("Navy"), QStringLiteral("Deep blue"), navy, true,
                                                   0.5, 0.5, 0.25, landscape()));
    QCoro::waitFor(QRTemplateService::saveTemplate(QStringLiteral("Plain"), QString(), QRStyleOptions(), false, 0.7,
                                                   0.6, 0.3, landscape()));

    // Each look builds its own window, and presetLook runs before that window is constructed.
    for (const shot::Look& v : shot::kWindowLooks) {
        shot::presetLook(v);
        auto window = std::make_unique<MyApp>(MyAppValues{});
        window->resize(760, 960);
        window->show();
        pump(300);
        // If out is "shots" and the look is named "dark", the prefix is "shots/dark_", and
        // grab("step1") writes "shots/dark_step1.png".
        const QString prefix = out + QLatin1Char('/') + QLatin1String(v.name) + QLatin1Char('_');
        const auto grab = [&](const char* what) { shot::saveGrab(window.get(), prefix + QLatin1String(what) + ".png"); };

        window->navigator()->pushRoute(PageRoutes::creator);
        pump(400);
        QRCreatorScreen* c = topCreator(*window);
        // Leaves the whole run, not just this look, when the creator route did not put a creator
        // on top.
        if (!c)
            return 1;
        grab("step0");
        c->onPayloadConfirmed(QStringLiteral("url"), QStringLiteral("https://lumora.app/menu"));
        // The grab waits for a preview with no render in progress, so it shows the finished design
        // rather than one being redrawn.
        waitUntil([&] { return c->state().designPreview && !c->state().isRendering; });
        pump(500);
        grab("step1");
        c->pickImage(DesignImageSource::gallery);
        // This wait also needs bgBytes, so the grab shows the picked picture and not the earlier
        // plain preview.
        waitUntil([&] { return c->state().bgBytes && c->state().designPreview && !c->state().isRendering; });
        pump(500);
        grab("step1_picture");

        c->setState([](QRCreatorState& s) { s.step = 2; });
        // The list is tested for null because the templates step may not have built it yet when
        // the wait starts.
        waitUntil([&] {
            auto* list = qobject_cast<QRTemplateSelectionScreen*>(c->templateList());
            return list && !list->isLoading();
        });
        pump(800);
        grab("step2");

        // Goes back to step 1 before the position page opens. designPreview is dereferenced here
        // and was set by the earlier waits.
        c->setState([](QRCreatorState& s) { s.step = 1; });
        pump(200);
        c->openPositionScreen(*c->state().designPreview);
        pump(500);
        grab("position");
        // pop removes the position page and popToRoot removes the creator, so the editor route
        // starts from the root page.
        window->navigator()->pop();
        pump(200);
        window->navigator()->popToRoot();
        pump(300);

        const QList<QRTemplate> stored = QCoro::waitFor(QRTemplateService::getTemplates());
        const QRTemplate& tpl = stored.last();
        window->navigator()->pushRoute(PageRoutes::templateEditor,
                                       QVariant::fromValue(TemplateEditRequest{tpl, false, {}}));
        pump(200);
        // The template editor route also puts a QRCreatorScreen on top, so the same cast and null
        // check apply.
        QRCreatorScreen* editor = topCreator(*window);
        if (!editor)
            return 1;
        waitUntil([&] { return editor->state().designPreview && !editor->state().isRendering; });
        pump(600);
        grab("editor");
        // Opens the name dialog that is grabbed as editor_dialog. closeAll removes it before the
        // window is destroyed.
        editor->saveEditTemplate();
        pump(500);
        grab("editor_dialog");
        window->overlays()->closeAll();
        pump(200);
        // Destroying the window at the end of each look means the next look starts from a new
        // window.
        window.reset();
        pump(100);
    }
    return 0;
}

} // namespace

// Needs "--shots" followed by a folder, and ignores any later arguments. Otherwise it prints the
// usage and returns 2. useOffscreen runs before QApplication is built, because that is when Qt
// picks its platform plugin.
int run(int argc, char** argv)
{
    if (argc < 3 || QString::fromLocal8Bit(argv[1]) != QStringLiteral("--shots")) {
        std::fprintf(stderr, "usage: lumora_creator --shots <output folder>\n");
        return 2;
    }
    shot::useOffscreen(false);
    QApplication app(argc, argv);
    return writeShots(QString::fromLocal8Bit(argv[2]));
}

} // namespace lumora_tool_creator
