#include <QAbstractButton>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "app/my_app.h"
#include "core/app_localizations.h"
#include "core/preferences.h"
#include "providers/language_provider.h"
#include "providers/theme_provider.h"
#include "reader_test_support.h"
#include "screens/reader/qr_reader_screen.h"
#include "services/stores/qr_history_service.h"
#include "support/bad_pictures.h"
#include "support/toast_watch.h"
#include "support/wait_for_task.h"
#include "ui/app_context.h"
#include "ui/navigator.h"
#include "widgets/common/custom_snack_bar.h"
#include "widgets/common/wrapping_label.h"
#include "widgets/reader/busy_spinner.h"
#include "widgets/reader/desktop_image_drop_zone.h"
#include "widgets/reader/multi_qr_picker.h"
#include "widgets/reader/qr_result_card.h"
#include "widgets/reader/scan_count_row.h"

namespace lumora_test_gui_readerscreen_reader_outcome_test {

namespace {

QString tr(const char* key) { return AppLocalizations::translate(QString::fromLatin1(key)); }
QString toast() { return CustomSnackBar::currentToastMessage(); }

// The reader over a plain page in a stand-in window.
class ReaderOutcomeTest : public ReaderTest {
protected:
    QRReaderScreen* open(QRReaderScreenOptions options = {})
    {
        host.navigator()->pushAndForget(new QWidget());
        auto* reader = new QRReaderScreen(std::move(options));
        host.navigator()->pushAndForget(reader);
        settle();
        return reader;
    }

    // Reads one code and waits until its result and count are shown.
    static void readCode(QRReaderScreen* reader, const QString& text)
    {
        reader->handleDroppedImage({pngBytes(qrImage(text)), QStringLiteral("code.png")});
        ASSERT_TRUE(waitUntil([&] { return reader->result() && reader->result()->raw == text; }));
        ASSERT_TRUE(waitUntil([&] { return reader->scanCount() > 0; }));
    }

    HostWindow host;
};

struct FailedIntake {
    const char* name;
    std::function<QByteArray()> bytes;
    const char* messageKey;
};

QByteArray blankPng()
{
    QImage blank(200, 200, QImage::Format_RGB32);
    blank.fill(Qt::white);
    return pngBytes(blank);
}

QByteArray corruptPng()
{
    // The PNG signature and a header chunk, then noise.
    QByteArray bytes = pngBytes(qrImage(QStringLiteral("corrupt"))).left(33);
    for (int i = 0; i < 400; ++i)
        bytes.append(char((i * 37 + 11) % 251));
    return bytes;
}

QByteArray truncatedPng()
{
    const QByteArray whole = pngBytes(qrImage(QStringLiteral("https://example.com/truncated")));
    return whole.left(whole.size() / 2);
}

QByteArray textFile() { return QByteArrayLiteral("These are notes, not a picture.\n"); }

// After a result, a new image replaces it at once, whatever comes of the read,
// and each failure says what went wrong: an image without a code is "no code
// found"; bytes that are no picture at all say so.
TEST_F(ReaderOutcomeTest, NewIntakeClearsThePreviousResultAndEachFailureHasItsOwnMessage)
{
    const std::vector<FailedIntake> cases{
        {"image without a code", blankPng, "qrReaderNoQRFound"},
        {"corrupt PNG", corruptPng, "qrReaderImageNotPicture"},
        {"truncated PNG", truncatedPng, "qrReaderImageNotPicture"},
        {"text file", textFile, "qrReaderImageNotPicture"},
    };
    QRReaderScreen* reader = open();
    for (const FailedIntake& c : cases) {
        SCOPED_TRACE(c.name);
        readCode(reader, QStringLiteral("https://example.com/first"));
        CustomSnackBar::dismissCurrent();

        const QByteArray bytes = c.bytes();
        reader->handleDroppedImage({bytes, QStringLiteral("second.png")});
        // The old card is gone as soon as the new image is taken in.
        EXPECT_FALSE(reader->result());
        EXPECT_EQ(reader->scanCount(), 0);
        EXPECT_FALSE(reader->resultPanel()->isVisible());
        ASSERT_TRUE(waitUntil([&] { return !toast().isEmpty() && !reader->isProcessing(); }));
        EXPECT_EQ(toast(), tr(c.messageKey));
        EXPECT_FALSE(reader->result()) << "no card describes an image other than the one shown";
        EXPECT_FALSE(reader->resultPanel()->isVisible());
        EXPECT_EQ(reader->imageBytes(), bytes);
        CustomSnackBar::dismissCurrent();
    }
}

// Each kind of bad picture dropped on the reader says which it is, and none is recorded.
TEST_F(ReaderOutcomeTest, EachKindOfBadPictureGivesItsOwnMessage)
{
    QRReaderScreen* reader = open();
    for (const BadPicture& bad : writeBadPictures(data.root() + QStringLiteral("/bad"))) {
        SCOPED_TRACE(bad.kind);
        CustomSnackBar::dismissCurrent();
        waitForTask(reader->dropZone()->handleDrop({QUrl::fromLocalFile(bad.path)}));
        ASSERT_TRUE(waitUntil([&] { return !toast().isEmpty() && !reader->isProcessing(); }));
        EXPECT_EQ(toast(), bad.message);
        EXPECT_NE(toast(), tr("qrReaderErrorImage"));
        EXPECT_FALSE(reader->result());
    }
    EXPECT_TRUE(waitForTask(QRHistoryService::instance().getAllGroups()).isEmpty());
}

// A file opened by path with several codes whose choice is dismissed ends like
// every dismissed choice, not like a file without a code.
TEST_F(ReaderOutcomeTest, DismissedChoiceOfAFileOpenedByPathSaysNoCodeFound)
{
    const QByteArray png = pngBytes(qrRow({QStringLiteral("one code"), QStringLiteral("another code")}));
    QRReaderScreenOptions options;
    options.sharedImagePath = data.writeDocument(QStringLiteral("shared/two.png"), png);
    open(options);
    ASSERT_TRUE(waitUntil([&] { return host.overlayNamed(QStringLiteral("MultiQrSheet")) != nullptr; }));
    const ToastWatch toasts;
    QTest::mouseClick(
        host.overlayNamed(QStringLiteral("MultiQrSheet"))->findChild<QPushButton*>(QStringLiteral("multiQrCancel")),
        Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return toasts.raised(); }));
    EXPECT_EQ(toasts.message(), tr("qrReaderNoQRFound"));
    EXPECT_TRUE(waitForTask(QRHistoryService::instance().getAllGroups()).isEmpty());
}

// A code's text keeps its own direction on the choice card: drawn in a
// right-to-left page it has the same ink as in a left-to-right page, moved to
// the reading start.
TEST_F(ReaderOutcomeTest, CodeTextsKeepTheirDirectionInARightToLeftPage)
{
    QFont font;
    font.setPixelSize(20);
    const QRectF box(0, 0, 480, 60);
    // How much ink each column of the text holds, from its first inked column.
    const auto profile = [&](const QString& text, Qt::LayoutDirection page, QRect* bounds) {
        QImage image(480, 60, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        p.setLayoutDirection(page); // the painter of a right-to-left widget
        p.setPen(Qt::black);
        drawCodeTextLines(p, box, text, font, page);
        p.end();
        QList<int> columns(image.width(), 0);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 128) {
                    ++columns[x];
                    *bounds = bounds->united(QRect(x, y, 1, 1));
                }
        return columns.mid(bounds->left(), bounds->width());
    };
    // Two drawings hold the same glyphs in the same order when their ink is as
    // wide and their first and last columns hold about as much ink: a sign that
    // a right-to-left paragraph moves to the other end changes both ends.
    const auto similar = [](const QList<int>& a, const QList<int>& b) {
        if (std::abs(a.size() - b.size()) > 3 || a.size() < 12 || b.size() < 12)
            return false;
        const auto ink = [](const QList<int>& p, qsizetype from, qsizetype count) {
            int sum = 0;
            for (qsizetype i = from; i < from + count; ++i)
                sum += p[i];
            return sum;
        };
        const auto close = [](int x, int y) { return std::abs(x - y) * 2 <= std::max(x, y); };
        return close(ink(a, 0, 8), ink(b, 0, 8)) && close(ink(a, a.size() - 8, 8), ink(b, b.size() - 8, 8));
    };
    // Texts whose neutral signs a right-to-left paragraph would move: the
    // closing slash of a link, the plus of a number.
    for (const QString& text : {QStringLiteral("https://example.org/"), QStringLiteral("+15551234567"),
                                QStringLiteral("name@example.com (home)")}) {
        SCOPED_TRACE(text.toStdString());
        QRect ltrBounds;
        QRect rtlBounds;
        const QList<int> ltr = profile(text, Qt::LeftToRight, &ltrBounds);
        const QList<int> rtl = profile(text, Qt::RightToLeft, &rtlBounds);
        EXPECT_TRUE(similar(ltr, rtl)) << "the same glyphs in the same order";
        EXPECT_LT(ltrBounds.left(), 4);
        EXPECT_GT(rtlBounds.right(), int(box.right()) - 5) << "aligned to the right-to-left reading start";
    }
}

// The window as the program builds it, with its providers.
class ReaderInAppTest : public ReaderTest {
protected:
    void TearDown() override
    {
        if (app && app->context()->language())
            waitForTask(app->context()->language()->setLanguage(QStringLiteral("en")));
        app.reset();
        settle();
        ReaderTest::TearDown();
    }

    QRReaderScreen* openReader()
    {
        app = std::make_unique<MyApp>(MyAppValues{});
        app->resize(900, 820);
        app->show();
        settle();
        app->navigator()->pushRoute(QStringLiteral("reader"));
        settle();
        return qobject_cast<QRReaderScreen*>(app->navigator()->top());
    }

    std::unique_ptr<MyApp> app;
};

QHash<QString, QString> table(const QString& code)
{
    QFile file(QStringLiteral(":/i18n/%1.json").arg(code));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    QHash<QString, QString> out;
    for (auto it = object.begin(); it != object.end(); ++it)
        out.insert(it.key(), it.value().toString());
    return out;
}

struct ShownText {
    QWidget* widget;
    QString text;
    bool toolTip;
};

// Every visible text of the reader (tooltips included), with the widget that shows it.
QList<ShownText> visibleTexts(QWidget* page)
{
    QList<ShownText> out;
    for (QWidget* w : page->findChildren<QWidget*>()) {
        if (!w->isVisible())
            continue;
        if (auto* label = qobject_cast<QLabel*>(w); label && !label->text().isEmpty())
            out.append({w, label->text(), false});
        else if (auto* wrapping = qobject_cast<WrappingLabel*>(w); wrapping && !wrapping->text().isEmpty())
            out.append({w, wrapping->text(), false});
        else if (auto* button = qobject_cast<QAbstractButton*>(w); button && !button->text().isEmpty())
            out.append({w, button->text(), false});
        if (!w->toolTip().isEmpty())
            out.append({w, w->toolTip(), true});
    }
    return out;
}

// A change of language with a result on screen reaches every label of the
// reader, the count row included, and the next scan keeps the new language.
TEST_F(ReaderInAppTest, LanguageSwitchReachesEveryLabelWithAResultShown)
{
    QRReaderScreen* reader = openReader();
    ASSERT_NE(reader, nullptr);
    reader->handleResult(QStringLiteral("https://example.com/page"), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return reader->result() && reader->scanCount() > 0; }));
    settle();

    const QHash<QString, QString> en = table(QStringLiteral("en"));
    const QHash<QString, QString> fr = table(QStringLiteral("fr"));
    QHash<QString, QString> keyOfEnglish;
    for (auto it = en.begin(); it != en.end(); ++it)
        keyOfEnglish.insert(it.value(), it.key());
    const QList<ShownText> before = visibleTexts(reader);

    waitForTask(app->context()->language()->setLanguage(QStringLiteral("fr")));
    settle();
    const auto check = [&](const QList<ShownText>& shown) {
        int translated = 0;
        for (const auto& [widget, english, toolTip] : shown) {
            const auto key = keyOfEnglish.find(english);
            if (key == keyOfEnglish.end() || fr.value(*key) == english)
                continue; // a value of the code, or a text the same in both languages
            QString now;
            if (toolTip)
                now = widget->toolTip();
            else if (auto* label = qobject_cast<QLabel*>(widget))
                now = label->text();
            else if (auto* wrapping = qobject_cast<WrappingLabel*>(widget))
                now = wrapping->text();
            else if (auto* button = qobject_cast<QAbstractButton*>(widget))
                now = button->text();
            EXPECT_EQ(now, fr.value(*key))
                << widget->objectName().toStdString() << " still shows \"" << english.toStdString() << "\"";
            ++translated;
        }
        return translated;
    };
    EXPECT_GE(check(before), 5);
    auto* row = reader->scanCountRow();
    EXPECT_EQ(row->findChild<QLabel*>(QStringLiteral("scanCountLabel"))->text(),
              fr.value(QStringLiteral("scanCountLabel")));
    EXPECT_EQ(reader->screenScanButton()->toolTip(), fr.value(QStringLiteral("desktopScreenScan")));

    // A new scan in the new language.
    reader->handleResult(QStringLiteral("https://example.com/other"), std::nullopt);
    ASSERT_TRUE(waitUntil([&] {
        return reader->result() && reader->result()->raw.endsWith(QLatin1String("other")) && reader->scanCount() > 0;
    }));
    settle();
    EXPECT_EQ(row->findChild<QLabel*>(QStringLiteral("scanCountLabel"))->text(),
              fr.value(QStringLiteral("scanCountLabel")));
    const auto* scanned = reader->resultCard()->findChild<QLabel*>(QStringLiteral("scannedText"));
    ASSERT_NE(scanned, nullptr);
    EXPECT_EQ(scanned->text(), fr.value(QStringLiteral("qrReaderScanned")));
}

// Built before it joins the window, the reader still takes the window's theme:
// the blue theme's primary colour, not a default one, on the spinner and the
// count icon.
TEST_F(ReaderInAppTest, ReaderTakesTheThemeOfTheWindowItJoins)
{
    QRReaderScreen* reader = openReader();
    ASSERT_NE(reader, nullptr);
    const QColor primary = app->context()->theme()->themeData().colorScheme.primary;
    const auto* spinner = reader->processingView()->findChild<BusySpinner*>();
    ASSERT_NE(spinner, nullptr);
    EXPECT_EQ(spinner->color(), primary);

    reader->handleResult(QStringLiteral("count me"), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return reader->scanCount() > 0; }));
    settle();
    const QList<QLabel*> labels = reader->scanCountRow()->findChildren<QLabel*>();
    const QLabel* icon = nullptr;
    for (const QLabel* l : labels)
        if (!l->pixmap().isNull())
            icon = l;
    ASSERT_NE(icon, nullptr);
    const QImage eye = icon->pixmap().toImage();
    bool primaryInk = false;
    for (int y = 0; y < eye.height() && !primaryInk; ++y)
        for (int x = 0; x < eye.width() && !primaryInk; ++x) {
            const QColor c = eye.pixelColor(x, y);
            primaryInk = c.alpha() == 255 && c.rgb() == primary.rgb();
        }
    EXPECT_TRUE(primaryInk) << "the eye is drawn in the theme's primary colour";
}

} // namespace

} // namespace lumora_test_gui_readerscreen_reader_outcome_test
