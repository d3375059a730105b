// Renders the help guides and their pictures to PNG files, for looking at
// them: lumora_help_shots OUTPUT_DIR [WIDTH]
//
// Writes, for English and Arabic in the light and the dark theme:
//   guide-<lang>-<theme>.png      the application guide with one topic open
//   proguide-<lang>-<theme>.png   the organisation guide with one topic open
//   pictures-<lang>-<theme>.png   every help picture
// Runs offscreen unless a display platform is chosen; program files go to a
// temporary folder.
#include <QApplication>
#include <QCoroTask>
#include <QPainter>
#include <QScrollArea>
#include <QTextStream>
#include <QVBoxLayout>

#include "core/app_localizations.h"
#include "providers/theme_provider.h"
#include "screens/help/help_guide_screen.h"
#include "screens/help/pro_help_guide_screen.h"
#include "core/theme/base_theme.h"
#include "ui/app_context.h"
#include "widgets/help/help_illustration.h"

#include "support/shot_session.h"

namespace lumora_tool_help_shots {

namespace {

void settle() { shot::drain(5); }

// Grabs a guide at full length (the whole list, not only what fits a window).
QImage grabWholePage(QWidget* root, HelpGuidePage* page, int width)
{
    root->layout()->addWidget(page);
    root->resize(width, 900);
    root->show();
    settle();
    QWidget* list = page->scrollArea()->widget();
    const int listHeight = list->layout()->totalHeightForWidth(width);
    root->resize(width, 58 + listHeight);
    settle();
    return root->grab().toImage();
}

QImage pictureSheet(const ThemeData& theme, bool rtl)
{
    QStringList ids;
    for (const HelpTopic& t : HelpGuideScreen::topics())
        ids << t.id;
    for (const HelpTopic& t : ProHelpGuideScreen::topics())
        ids << t.id;
    ids << QStringLiteral("unknown");
    const int w = 300, h = HelpIllustration::kFrameHeight, columns = 4, gap = 10, label = 16;
    const int rows = int((ids.size() + columns - 1) / columns);
    QImage sheet(QSize(columns * (w + gap) + gap, rows * (h + gap + label) + gap) * 2, QImage::Format_ARGB32);
    sheet.setDevicePixelRatio(2);
    sheet.fill(theme.colorScheme.surface);
    QPainter p(&sheet);
    p.setPen(theme.colorScheme.onSurface);
    for (int i = 0; i < ids.size(); ++i) {
        const int x = gap + (i % columns) * (w + gap);
        const int y = gap + (i / columns) * (h + gap + label);
        p.drawText(QRect(x, y, w, label), Qt::AlignLeft | Qt::AlignVCenter, ids[i]);
        p.drawImage(QPoint(x, y + label), HelpIllustration::render(ids[i], theme, rtl, w, 2));
    }
    return sheet;
}

} // namespace

int run(int argc, char** argv)
{
    shot::useOffscreen();
    QApplication app(argc, argv);
    QTextStream err(stderr);
    if (argc < 2) {
        err << "usage: lumora_help_shots OUTPUT_DIR [WIDTH]\n";
        return 2;
    }
    const QString out = shot::outputFolder(argv[1]);
    const int width = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 720;
    const shot::DataFolder data(false);
    HelpTopicCard::animationMs = 0;

    for (const bool dark : {false, true}) {
        QWidget root;
        auto* rootLayout = new QVBoxLayout(&root);
        rootLayout->setContentsMargins(0, 0, 0, 0);
        auto* theme = new ThemeProvider(&root);
        settle();
        QCoro::waitFor(theme->setDarkMode(dark));
        new AppContext(&root, theme, nullptr, nullptr, nullptr, nullptr, nullptr);
        for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ar")}) {
            AppLocalizations::selectTable(lang);
            const bool rtl = lang == QLatin1String("ar");
            shot::useLanguageDirection(lang);
            const QString suffix = shot::pageSuffix(lang, dark);

            auto* guide = new HelpGuideScreen(&root);
            guide->toggleTopic(QStringLiteral("create"));
            grabWholePage(&root, guide, width).save(out + QStringLiteral("/guide-%1.png").arg(suffix));
            delete guide;

            auto* pro = new ProHelpGuideScreen(&root);
            pro->toggleTopic(QStringLiteral("team"));
            grabWholePage(&root, pro, width).save(out + QStringLiteral("/proguide-%1.png").arg(suffix));
            delete pro;

            pictureSheet(theme->themeData(), rtl).save(out + QStringLiteral("/pictures-%1.png").arg(suffix));
        }
    }
    err << "written to " << out << "\n";
    return 0;
}

} // namespace lumora_tool_help_shots
