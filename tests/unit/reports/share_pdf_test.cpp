// Handing a report to the share stand-in: the proposed name, the saved bytes,
// a dismissed dialog and a share that cannot be shown.
#include <QFile>
#include <QFileInfo>
#include <QWidget>
#include <gtest/gtest.h>

#include "platform/share_sheet.h"
#include "services/pdf/qr_pdf_service.h"
#include "support/temp_data_folder.h"
#include "support/wait_for_task.h"

namespace lumora_test_unit_reports_share_pdf {

// Fixture on a temporary data folder. TearDown clears the injected dialog so no later test calls a
// lambda whose captured references are gone.
class SharePdfTest : public DataFolderTest {
protected:
    void TearDown() override { ShareSheet::setDialog(nullptr); }
};

TEST_F(SharePdfTest, SavesTheBytesUnderTheProposedSafeName)
{
    // The window is shown and activated because the second test expects sharePDF to fail once no
    // window is visible.
    QWidget window;
    window.show();
    window.activateWindow();
    QString offered;
    const QString target = data.root() + QStringLiteral("/saved.pdf");
    // The injected dialog records the proposed start path and answers with a chosen path in place
    // of a user.
    ShareSheet::setDialog([&](QWidget*, ShareSheet::DialogRequest request) -> QCoro::Task<std::optional<QString>> {
        offered = request.startPath;
        co_return target;
    });
    const QByteArray pdf("%PDF-1.4 report bytes");
    // The proposed name contains '/' and ':'. Both become underscores before the name is offered,
    // and the bytes are written unchanged to the chosen path.
    waitForTask(QRPdfService::sharePDF(pdf, QStringLiteral("device_a/b:c_20260301.pdf")));
    EXPECT_EQ(QFileInfo(offered).fileName(), QStringLiteral("device_a_b_c_20260301.pdf"));
    QFile saved(target);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), pdf);
}

TEST_F(SharePdfTest, DismissCompletesAndNoWindowRaises)
{
    QWidget window;
    window.show();
    window.activateWindow();
    // Returning no path is a dismissal, and the task completes without throwing.
    ShareSheet::setDialog(
        [](QWidget*, ShareSheet::DialogRequest) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; });
    EXPECT_NO_THROW(waitForTask(QRPdfService::sharePDF(QByteArray("%PDF"), QStringLiteral("qr_records_1.pdf"))));
    // With the window hidden, the same call throws PdfReportError.
    window.hide();
    EXPECT_THROW(waitForTask(QRPdfService::sharePDF(QByteArray("%PDF"), QStringLiteral("qr_records_1.pdf"))),
                 PdfReportError);
}

} // namespace lumora_test_unit_reports_share_pdf
