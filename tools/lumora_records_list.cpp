// Shows the shared list controls over a list of sample entries: the
// filter-and-sort button with its sheet, the search bar and the card list with
// its slide actions, context menu and image view. With --shots it renders them
// offscreen in the light and dark theme and in Arabic, to PNG files for a look
// by eye.
//   lumora_records_list [--count N]
//   lumora_records_list --shots <output folder>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <cstdio>
#include <memory>

#include "app/my_app.h"
#include "core/app_localizations.h"
#include "core/preferences.h"
#include "ui/overlay_host.h"
#include "ui/qr_type_table.h"
#include "ui/screen_context.h"
#include "widgets/reader/qr_thumb.h"
#include "widgets/records/qr_card_list.h"
#include "widgets/records/qr_filter_sort_sheet.h"
#include "widgets/records/qr_search_bar.h"
#include "widgets/records/qr_type_filter_dropdown.h"
#include "widgets/records/qr_view_dialog.h"
#include "widgets/records/toggle_sort_tile.h"


#include "support/shot_session.h"

namespace lumora_tool_records_list {

namespace {

using shot::pump;

// One sample entry: scans and day are the values the sort orders compare, and type picks the
// filter group, label, colour and icon of its card.
struct Sample {
    QString type;
    QString title;
    QString data;
    int scans;
    int day;
};

// Renders the code for the given text 200 by 200 at offset 8 on a 216-pixel white image, so it
// gets an 8-pixel margin on each side, and returns that image as PNG bytes.
QByteArray codePng(const QString& data)
{
    QrThumb thumb(data);
    thumb.resize(200, 200);
    QImage image(216, 216, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    thumb.render(&p, QPoint(8, 8), QRegion(), QWidget::DrawChildren); // the code alone, on white
    p.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// A history-like page: button, search bar and cards, filtered and sorted as an
// owner does it.
class SamplePage : public QWidget {
public:
    // Builds count entries and their images, then the dropdown row, the search row and the card
    // list, and draws once so the list and count are filled before first show. m_selected is a
    // shared set, so the dropdown's config points at the same set redraw() filters with.
    SamplePage(int count, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_selected(std::make_shared<QSet<QString>>())
        , m_search(new SearchTextController(this))
    {
        // types and titles are parallel lists: one index t picks the type and its title.
        const QStringList types{QStringLiteral("url"),     QStringLiteral("wifi"), QStringLiteral("email"),
                                QStringLiteral("contact"), QStringLiteral("text"), QStringLiteral("sms")};
        const QStringList titles{QStringLiteral("https://example.org/menu"),
                                 QStringLiteral("Guest network"),
                                 QStringLiteral("hello@example.org"),
                                 QStringLiteral("Ada Example"),
                                 QStringLiteral("Opening hours and a note that runs on past the card"),
                                 QStringLiteral("+44 20 7946 0000")};
        // Titles repeat after the sixth entry and get " #i" from then on, while data always ends
        // in i, so data stays unique. For i = 7: t = 1, title "Guest network #7", data "Guest
        // network7", scans (49 % 23) + 1 = 4, day 8.
        for (int i = 0; i < count; ++i) {
            const int t = i % int(types.size());
            m_samples << Sample{types[t], titles[t] + (i >= types.size() ? QStringLiteral(" #%1").arg(i) : QString()),
                                titles[t] + QString::number(i), (i * 7) % 23 + 1, i % 28 + 1};
        }
        // Every fourth entry has no image, so its card shows the type tile.
        for (int i = 0; i < m_samples.size(); ++i)
            m_images << (i % 4 == 3 ? QByteArray() : codePng(m_samples[i].data));

        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 12, 0, 0);
        column->setSpacing(10);
        auto* top = new QHBoxLayout();
        top->setContentsMargins(16, 0, 16, 0);
        // config() reads m_samples, so the dropdown has to be built after the samples above.
        m_dropdown = new QRTypeFilterDropdown(config(), this);
        top->addWidget(m_dropdown, 1);
        m_countLabel = new QLabel(this);
        top->addWidget(m_countLabel);
        column->addLayout(top);
        auto* searchRow = new QHBoxLayout();
        searchRow->setContentsMargins(16, 0, 16, 0);
        // Each text change stores the query and redraws the whole list.
        m_bar = new QRSearchBar(
            m_search, loc("searchQRCodes"),
            [this](const QString& t) {
                m_query = t;
                redraw();
            },
            this);
        searchRow->addWidget(m_bar);
        column->addLayout(searchRow);
        m_list = new QRCardList(this);
        column->addWidget(m_list, 1);
        redraw();
    }

    QRTypeFilterDropdown* dropdown() const { return m_dropdown; }
    QRCardList* list() const { return m_list; }

private:
    // Builds a fresh dropdown config from the current samples, order and shared selection.
    // redraw() calls it on every pass, so type list and counts follow deletions.
    QRTypeFilterDropdown::Config config()
    {
        QRTypeFilterDropdown::Config c;
        QStringList present;
        for (const Sample& s : std::as_const(m_samples))
            present << s.type;
        c.types = qrAvailableTypes(present);
        c.selected = m_selected;
        // Counts over all samples rather than the filtered rows, so the numbers in the sheet do
        // not change with the search text.
        c.countFor = [this](const QString& type) {
            int n = 0;
            for (const Sample& s : std::as_const(m_samples))
                n += s.type == type;
            return n;
        };
        c.onChanged = [this] { redraw(); };
        c.sortOrder = m_order;
        // The sheet reports a new order; it is stored first, so the redraw below sorts by it.
        c.onSortChanged = [this](QRSortOrder o) {
            m_order = o;
            redraw();
        };
        // The sort switch in redraw() has no case for a created order; any order it does not name
        // falls to newest day first.
        c.showCreatedSort = false;
        return c;
    }

    // Filters by selected types and query, sorts the remaining indexes, and rebuilds every card
    // with its callbacks. It also pushes a new config to the dropdown first, so its counts match
    // the list.
    void redraw()
    {
        m_dropdown->setConfig(config());
        QList<int> rows;
        for (int i = 0; i < m_samples.size(); ++i) {
            const Sample& s = m_samples[i];
            // An empty selection means every type passes.
            if (!m_selected->isEmpty() && !m_selected->contains(s.type))
                continue;
            // Only the title is searched, case-insensitively; data is not.
            if (!m_query.isEmpty() && !s.title.contains(m_query, Qt::CaseInsensitive))
                continue;
            rows << i;
        }
        // Stable, so entries with equal scans or day keep their sample order.
        std::stable_sort(rows.begin(), rows.end(), [this](int a, int b) {
            const Sample& x = m_samples[a];
            const Sample& y = m_samples[b];
            switch (m_order) {
            case QRSortOrder::lastScanAsc:
                return x.day < y.day;
            case QRSortOrder::scansDesc:
                return x.scans > y.scans;
            case QRSortOrder::scansAsc:
                return x.scans < y.scans;
            default:
                return x.day > y.day;
            }
        });
        QList<QRCard> cards;
        for (int i : rows) {
            const Sample& s = m_samples[i];
            QRCard c;
            // Keys come from data, which is unique per sample, so no two cards share a key.
            c.key = QStringLiteral("group_") + s.data;
            c.imageBytes = m_images[i];
            c.title = s.title;
            c.typeLabel = loc(qrTypeKey(s.type));
            c.typeColor = qrTypeColor(s.type);
            c.typeIcon = qrTypeIcon(s.type);
            // Day and minute are zero-padded to two digits: day 4 and index 3 give "04" and "03";
            // the minute wraps with i % 60.
            c.dateText = QStringLiteral("%1/12/2026 10:%2")
                             .arg(s.day, 2, 10, QLatin1Char('0'))
                             .arg(i % 60, 2, 10, QLatin1Char('0'));
            c.countText = QStringLiteral("×%1").arg(s.scans);
            // Held by value in the lambdas; for every fourth entry it is empty.
            const QByteArray image = m_images[i];
            c.onTap = [this, image] { showQrFullScreen(this, image); };
            c.onView = [this, image] { showQrFullScreen(this, image); };
            c.onDownload = [title = s.title] { std::printf("download: %s\n", qPrintable(title)); };
            // i is the sample index of this redraw; removing from both lists together keeps
            // samples and images aligned, and the redraw rebuilds every card with fresh indexes.
            c.onDelete = [this, i] {
                m_samples.removeAt(i);
                m_images.removeAt(i);
                redraw();
            };
            cards << c;
        }
        // Shows the number of cards after filtering, not the total of samples.
        m_countLabel->setText(QString::number(cards.size()));
        m_list->setCards(cards);
    }

    QList<Sample> m_samples;
    QList<QByteArray> m_images;
    std::shared_ptr<QSet<QString>> m_selected;
    QRSortOrder m_order = QRSortOrder::lastScanDesc;
    QString m_query;
    SearchTextController* m_search;
    QRTypeFilterDropdown* m_dropdown;
    QLabel* m_countLabel;
    QRSearchBar* m_bar;
    QRCardList* m_list;
};

// Simulates a horizontal swipe on one card: press at its centre, ten moves of a tenth of dx each,
// then release at start + dx. For dx = -260 the moves step by -26 to -260. Events go straight to
// the viewport, so they are handled before this returns.
void dragCard(QRCardList* list, int row, int dx)
{
    QWidget* vp = list->viewport();
    const QPoint start = list->cardRect(row).center();
    auto send = [vp](QEvent::Type type, QPoint pos, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(pos), QPointF(vp->mapToGlobal(pos)), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(vp, &e);
    };
    send(QEvent::MouseButtonPress, start, Qt::LeftButton);
    for (int step = 1; step <= 10; ++step)
        send(QEvent::MouseMove, start + QPoint(dx * step / 10, 0), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, start + QPoint(dx, 0), Qt::NoButton);
}

// For each look, builds a new window with 40 entries and saves four grabs: the list, one card
// swiped open, the filter sheet with a type and sort chosen, and the list left after closing the
// overlays. Files are named <out>/<look>_<shot>.png.
int writeShots(const QString& out)
{
    QDir().mkpath(out);
    for (const shot::Look& v : shot::kWindowLooks) {
        // Applied before the window is built, so it is created in that look.
        shot::presetLook(v);
        auto window = std::make_unique<MyApp>(MyAppValues{});
        window->resize(520, 800);
        window->show();
        pump(300);
        auto* page = new SamplePage(40);
        window->navigator()->pushAndForget(page);
        pump(600);
        const QString prefix = out + QLatin1Char('/') + QLatin1String(v.name) + QLatin1Char('_');
        shot::saveGrab(window.get(), prefix + QStringLiteral("list.png"));

        // In right-to-left layout the swipe goes right instead of left, so the same side of the
        // card opens in both directions.
        const bool rtl = window->layoutDirection() == Qt::RightToLeft;
        dragCard(page->list(), 1, rtl ? 260 : -260);
        pump(500);
        shot::saveGrab(window.get(), prefix + QStringLiteral("card_actions.png"));
        page->list()->closeActions(false);

        page->dropdown()->openSheet();
        pump(300);
        if (QRFilterSortSheet* sheet = page->dropdown()->sheet()) {
            // A type and a sort chosen, so the "All" button and an active tile show.
            if (!sheet->typeTiles().isEmpty())
                sheet->typeTiles().first()->click();
            // Reads sortTiles() again on each of the two taps, so the second tap goes to the tile
            // that exists after the first one.
            if (sheet->sortTiles().size() > 1) {
                for (int tap = 0; tap < 2; ++tap) {
                    const std::function<void()> onTap = sheet->sortTiles()[1]->values().onTap;
                    onTap();
                }
            }
            pump(400);
            shot::saveGrab(window.get(), prefix + QStringLiteral("sheet.png"));
        }
        window->overlays()->closeAll();
        pump(200);
        shot::saveGrab(window.get(), prefix + QStringLiteral("filtered.png"));
        // The window is destroyed and events pumped before the next look builds its own.
        window.reset();
        pump(100);
    }
    return 0;
}

} // namespace

int run(int argc, char** argv)
{
    // Shots mode needs both the flag and a folder argument; anything else opens the interactive
    // window.
    const bool shots = argc >= 3 && qstrcmp(argv[1], "--shots") == 0;
    if (shots)
        shot::useOffscreen(false);
    QApplication app(argc, argv);
    const shot::DataFolder data(false);
    if (shots)
        return writeShots(QString::fromLocal8Bit(argv[2]));
    // Interactive mode shows 1000 entries unless --count is given; negative values clamp to 0 and
    // text that is not a number reads as 0.
    int count = 1000;
    if (argc >= 3 && qstrcmp(argv[1], "--count") == 0)
        count = std::max(0, QString::fromLocal8Bit(argv[2]).toInt());
    // Only the interactive path reloads the preferences; the shot path sets its looks itself.
    Preferences::instance().reload();
    auto window = std::make_unique<MyApp>(MyAppValues{});
    window->resize(520, 800);
    window->show();
    window->navigator()->pushAndForget(new SamplePage(count));
    const int rc = QApplication::exec();
    window.reset();
    return rc;
}

} // namespace lumora_tool_records_list
