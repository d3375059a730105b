/*
 * Builds the shared skeleton of an organisation page. The usual order is: addColumnWithBar creates
 * the page's column and title bar, closeOnBack wires the bar's back signal, and addScrollingBody
 * adds the scroll area and hands back the body and its rows layout. clearRows empties that layout
 * before each rebuild. applyTheme and startTextsAtLeadingEdge act only on the widgets present when
 * they are called. shareReport runs a report build and share as a coroutine, checking after each
 * suspension that the page still exists before touching it.
 */
#include "screens/org/org_page_frame.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>

#include <QScrollArea>
#include <QVBoxLayout>

#include "core/app_localizations.h"
#include "core/theme/base_theme.h"
#include "screens/org/org_style.h"
#include "services/pdf/qr_pdf_service.h"
#include "ui/navigator.h"
#include "widgets/common/app_dialogs.h"
#include "widgets/common/custom_snack_bar.h"
#include "widgets/common/screen_title_bar.h"

namespace OrgPageFrame {

QVBoxLayout* addColumnWithBar(QWidget* page, ScreenTitleBar*& bar)
{
    // The layout is installed on the page itself, so the page owns it and everything added to it;
    // zero margins let the bar run edge to edge.
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    bar = new ScreenTitleBar(page, ScreenTitleBar::BackStyle::round);
    bar->row()->setContentsMargins(12, 8, 12, 8);
    column->addWidget(bar);
    return column;
}

void closeOnBack(ScreenTitleBar* bar, QWidget* page)
{
    // The page is the connection's context object, so the connection ends with the page; when
    // Navigator::of finds no navigator, going back does nothing.
    QObject::connect(bar, &ScreenTitleBar::backRequested, page, [page] {
        if (Navigator* nav = Navigator::of(page))
            nav->removePage(page);
    });
}

void addScrollingBody(QWidget* page, QVBoxLayout* column, const QMargins& margins, int spacing, QWidget*& body,
                      QVBoxLayout*& rows)
{
    auto* scroll = new QScrollArea(page);
    scroll->setFrameShape(QFrame::NoFrame);
    // A resizable widget keeps the body at the viewport's width, and with the horizontal bar off,
    // wide rows must wrap rather than scroll sideways.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    body = new QWidget();
    body->setAutoFillBackground(false);
    rows = new QVBoxLayout(body);
    rows->setContentsMargins(margins);
    rows->setSpacing(spacing);
    scroll->setWidget(body);
    // Neither the body nor the viewport fills its background, so the Window colour that applyTheme
    // sets on the page shows through.
    scroll->viewport()->setAutoFillBackground(false);
    // Stretch 1 gives the scroll area all the height left below the bar.
    column->addWidget(scroll, 1);
}

void applyTheme(QWidget* page, ScreenTitleBar* bar, const ThemeData& theme)
{
    // Only the Window role of a copy of the current palette is changed, so the page's other
    // palette roles stay as they were.
    QPalette pal = page->palette();
    pal.setColor(QPalette::Window, theme.scaffoldBackground);
    page->setPalette(pal);
    bar->applyTheme(theme);
}

void startTextsAtLeadingEdge(QWidget* root)
{
    for (QLabel* label : root->findChildren<QLabel*>()) {
        const Qt::Alignment align = label->alignment();
        // Only labels whose horizontal bits are exactly AlignLeft and that have no direct child
        // named "startAlignment" go on; the vertical bits are kept, so AlignLeft | AlignTop passes
        // AlignTop.
        if ((align & Qt::AlignHorizontal_Mask) != Qt::AlignLeft
            || label->findChild<QObject*>(QStringLiteral("startAlignment"), Qt::FindDirectChildrenOnly))
            continue;
        OrgStyle::alignToStart(label, align & Qt::AlignVertical_Mask);
    }
}

void clearRows(QVBoxLayout* rows)
{
    // takeAt(0) until it returns null empties the layout of spacers and stretches as well as
    // widgets; each layout item is deleted here.
    while (QLayoutItem* item = rows->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Hiding and unparenting take the widget out of the tree at once, while deleteLater
            // waits for the event loop, so a slot still running inside it can return.
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
}

QWidget* centredSheet(QWidget* sheet)
{
    // The strip has no parent; the caller places it. Equal stretches on both sides centre the
    // sheet at its own width, pinned to the bottom.
    auto* strip = new QWidget();
    strip->setObjectName(sheet->objectName() + QStringLiteral("Strip"));
    strip->setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    row->addWidget(sheet, 0, Qt::AlignBottom);
    row->addStretch(1);
    return strip;
}

QCoro::Task<> shareReport(QWidget* page, std::function<QCoro::Task<QByteArray>()> build, QString fileName)
{
    // The QPointer becomes null if the page is destroyed while the coroutine is suspended; the raw
    // page pointer is used only after checking it.
    QPointer<QWidget> self(page);
    AppDialogs::showLoading(page, loc("generating"));
    bool failed = false;
    QByteArray bytes;
    try {
        // An exception from build() itself or from awaiting its task lands in the same catch.
        QCoro::Task<QByteArray> generate = build();
        bytes = co_await std::move(generate);
    } catch (const std::exception&) {
        failed = true;
    }
    // The page closed during generation: return without touching it.
    if (!self)
        co_return;
    AppDialogs::hideLoading(page);
    if (!failed) {
        try {
            // Sharing is attempted only after a successful build; a failure in either step ends in
            // the same error snack bar.
            QCoro::Task<> share = QRPdfService::sharePDF(bytes, fileName);
            co_await std::move(share);
        } catch (const std::exception&) {
            failed = true;
        }
        if (!self)
            co_return;
    }
    if (failed)
        CustomSnackBar::showError(page, loc("errorGeneratingPDF"));
    else
        CustomSnackBar::showSuccess(page, loc("pdfGenerated"));
}

} // namespace OrgPageFrame
