// Latin values (device codes, dates, operating systems, content) on a
// right-to-left page sit at the start side of their rows, beside their labels,
// and move back when the page turns left to right.
#include <QLabel>

#include "gui/orgcodes/org_codes_fixture.h"
#include "screens/org/device_scans_page.h"
#include "screens/org/org_details_sheet.h"
#include "ui/overlay_host.h"

namespace lumora_test_gui_orgscans_polish_rtl_values_test {

namespace {

class PolishRtlValues : public OrgCodesFixture {
protected:
    // The columns of a label's drawn text, as [first, last]; {-1, -1} when nothing shows.
    static std::pair<int, int> inkColumns(QLabel* label)
    {
        const QImage image = label->grab().toImage();
        const QColor ground = image.pixelColor(0, 0);
        int first = -1;
        int last = -1;
        for (int x = 0; x < image.width(); ++x)
            for (int y = 0; y < image.height(); ++y) {
                const QColor c = image.pixelColor(x, y);
                if (std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green())
                        + std::abs(c.blue() - ground.blue()) + std::abs(c.alpha() - ground.alpha())
                    > 90) {
                    if (first < 0)
                        first = x;
                    last = x;
                    break;
                }
            }
        return {first, last};
    }
    // Whether the label's text hugs the start side of the label for `direction`.
    static ::testing::AssertionResult atStart(QLabel* label, Qt::LayoutDirection direction)
    {
        if (!label)
            return ::testing::AssertionFailure() << "no label";
        const auto [first, last] = inkColumns(label);
        if (first < 0)
            return ::testing::AssertionFailure() << label->objectName().toStdString() << ": no text drawn";
        const int leftGap = first;
        const int rightGap = label->width() - 1 - last;
        const bool ok = direction == Qt::RightToLeft ? rightGap < leftGap : leftGap < rightGap;
        if (ok)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
            << label->objectName().toStdString() << " \"" << label->text().toStdString() << "\": gaps left " << leftGap
            << ", right " << rightGap;
    }
    // The labels whose text is narrower than half their width (so a side can be told).
    static QList<QLabel*> wideLabels(const QList<QLabel*>& labels)
    {
        QList<QLabel*> out;
        for (QLabel* l : labels)
            if (l->isVisible() && l->fontMetrics().horizontalAdvance(l->text()) * 2 < l->width())
                out << l;
        return out;
    }
    QList<QLabel*> deviceValues(DeviceScansPage* page)
    {
        QList<QLabel*> out;
        for (const char* name : {"deviceFullCode", "time"})
            out << page->findChildren<QLabel*>(QLatin1String(name));
        for (const char* line : {"scanDeviceCode", "devicePart", "source"})
            for (QWidget* w : page->findChildren<QWidget*>(QLatin1String(line)))
                out << w->findChild<QLabel*>(QStringLiteral("text"));
        return wideLabels(out);
    }
};

TEST_F(PolishRtlValues, DeviceScanValuesSitAtTheStartSide)
{
    ScanLogModel scan;
    scan.deviceCode = QStringLiteral("win_0123456789abcdefg");
    scan.osName = QStringLiteral("Windows 11 \u2014 Lumora 3.2");
    scan.scannedAt = QDateTime::fromString("2026-03-02T10:05:00", Qt::ISODate);
    window->setLayoutDirection(Qt::RightToLeft);
    auto* page = new DeviceScansPage(scan.deviceCode, {scan},
                                     OrgCodeModel::fromJson(row(QStringLiteral("ORG1-0007"), "url", 1)));
    nav->pushAndForget(page);
    // Five values: the full code, the time, the scanning device, the system and the app.
    LUMORA_WAIT_EQ(int(deviceValues(page).size()), 5);
    for (QLabel* value : deviceValues(page))
        EXPECT_TRUE(atStart(value, Qt::RightToLeft));

    window->setLayoutDirection(Qt::LeftToRight);
    LUMORA_WAIT_EQ(int(deviceValues(page).size()), 5);
    LUMORA_WAIT_UNTIL(deviceValues(page).first()->layoutDirection() == Qt::LeftToRight);
    for (QLabel* value : deviceValues(page))
        EXPECT_TRUE(atStart(value, Qt::LeftToRight));
}

TEST_F(PolishRtlValues, CodeContentValuesSitBesideTheirKeys)
{
    ordered_json r = row(QStringLiteral("ORG1-0007"), "url", 1);
    r["data"] = {{"url", "https://shop.example/a"}};
    window->setLayoutDirection(Qt::RightToLeft);
    auto* sheet = new OrgDetailsSheet(OrgCodeModel::fromJson(r), "ORG1", "dev-gui-000111", true,
                                      QStringLiteral("owner-token"), OrgDetailsSheet::Callbacks{}, window.get());
    OverlayHost::Options options;
    options.alignment = Qt::AlignBottom | Qt::AlignHCenter;
    options.fullWidth = true;
    options.margins = QMargins();
    host->showAndForget(sheet, options);
    const auto values = [&] { return wideLabels(sheet->findChildren<QLabel*>(QStringLiteral("contentValue"))); };
    LUMORA_WAIT_EQ(int(values().size()), 1);
    EXPECT_TRUE(atStart(values().first(), Qt::RightToLeft));

    // The sheet is not rebuilt for a new direction: its values follow anyway.
    window->setLayoutDirection(Qt::LeftToRight);
    LUMORA_WAIT_UNTIL(values().first()->layoutDirection() == Qt::LeftToRight);
    EXPECT_TRUE(atStart(values().first(), Qt::LeftToRight));
}

} // namespace

} // namespace lumora_test_gui_orgscans_polish_rtl_values_test
