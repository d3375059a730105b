#include "platform/share_sheet.h"

#include <QApplication>
#include <QCoroFuture>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QtConcurrent>
#include <exception>

#include "core/app_localizations.h"
#include "core/app_paths.h"
#include "platform/new_file_writer.h"
#include "platform/open_file_dialog.h"

namespace {

ShareSheet::Dialog& shareDialog()
{
    static ShareSheet::Dialog current;
    return current;
}

// Copies the files: to `target` itself for one file, into the folder
// `target` under their own names for several. The first failure's text, or
// an empty text when every copy was written.
QString copyFiles(const QStringList& files, const QString& target)
{
    // Stops at the first failure; files copied before it stay in place.
    for (const QString& source : files) {
        QFile in(source);
        if (!in.open(QIODevice::ReadOnly))
            return QStringLiteral("Cannot read %1: %2").arg(source, in.errorString());
        const QByteArray bytes = in.readAll();
        if (in.error() != QFileDevice::NoError)
            return QStringLiteral("Cannot read %1: %2").arg(source, in.errorString());
        // Example: with one file "a.png" and target "/x/copy.png" the bytes go to "/x/copy.png";
        // with "a.png" and "b.png" and target "/x" each goes into "/x" named after its source.
        const NewFileWriter::Written written = files.size() == 1
            ? NewFileWriter::writeReplacing(target, bytes)
            : NewFileWriter::writeUnique(target, QFileInfo(source).fileName(), bytes);
        if (!written.ok())
            return written.error;
    }
    return QString();
}

// Process-wide tally written only by share(): how many shares ended and the last result.
struct ShareEnds {
    int count = 0;
    ShareSheetResult last;
};

ShareEnds& shareEnds()
{
    static ShareEnds ends;
    return ends;
}

} // namespace

void ShareSheet::setDialog(Dialog dialog) { shareDialog() = std::move(dialog); }

QWidget* ShareSheet::ownerWindow()
{
    if (QWidget* active = QApplication::activeWindow())
        return active;
    const QWidgetList tops = QApplication::topLevelWidgets();
    // Without an active window, the first visible top-level window that is not a popup, tooltip,
    // splash screen or desktop widget is taken.
    for (QWidget* w : tops) {
        if (!w->isVisible() || !w->isWindow())
            continue;
        const Qt::WindowType type = w->windowType();
        if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen || type == Qt::Desktop)
            continue;
        return w;
    }
    return nullptr;
}

QString ShareSheet::startFolder()
{
    for (const QString& folder : {AppPaths::downloadsDir(), AppPaths::userDocumentsDir()})
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            return folder;
    return QDir::homePath();
}

QCoro::Task<std::optional<QString>> ShareSheet::runFileDialog(QWidget* owner, DialogRequest request)
{
    auto* dialog = new QFileDialog(owner);
    dialog->setObjectName(QStringLiteral("shareSheetDialog"));
    if (request.kind == DialogKind::saveFile) {
        dialog->setWindowTitle(AppLocalizations::translate(QStringLiteral("shareSaveAs")));
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        const QFileInfo offered(request.startPath);
        dialog->setDirectory(offered.absolutePath());
        dialog->selectFile(offered.fileName());
        // Example: offered "photo.png", the user types "holiday", and the dialog appends the
        // suffix to give "holiday.png".
        if (!offered.suffix().isEmpty())
            dialog->setDefaultSuffix(offered.suffix());
    } else {
        dialog->setWindowTitle(AppLocalizations::translate(QStringLiteral("shareChooseFolder")));
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly, true);
        dialog->setDirectory(request.startPath);
    }
    // The dialog is a child of owner and can be deleted with it during the wait; the guard tells
    // that case.
    QPointer<QFileDialog> guard(dialog);
    // The end is awaited from before open(), so a dialog that ends at once is still seen.
    QCoro::Task<int> ending = OpenFileDialog::awaitEnd(dialog);
    dialog->open();
    const int result = co_await std::move(ending);
    if (!guard)
        co_return std::nullopt;
    const QStringList chosen = guard->selectedFiles();
    guard->deleteLater();
    if (result != QDialog::Accepted || chosen.isEmpty() || chosen.first().isEmpty())
        co_return std::nullopt;
    co_return chosen.first();
}

QCoro::Task<ShareSheetResult> ShareSheet::share(QStringList files, QString text,
                                                std::function<void(bool waiting)> userWait)
{
    // Counting happens after handOn() ends, whichever status it gives, so sharesEnded() grows by
    // one per finished share.
    QCoro::Task<ShareSheetResult> handing = handOn(std::move(files), std::move(text), std::move(userWait));
    const ShareSheetResult result = co_await std::move(handing);
    ShareEnds& ends = shareEnds();
    ++ends.count;
    ends.last = result;
    co_return result;
}

int ShareSheet::sharesEnded() { return shareEnds().count; }

ShareSheetResult ShareSheet::lastResult() { return shareEnds().last; }

QCoro::Task<ShareSheetResult> ShareSheet::handOn(QStringList files, QString text,
                                                 std::function<void(bool waiting)> userWait)
{
    // A file dialog has nowhere to put a message.
    Q_UNUSED(text);
    try {
        if (files.isEmpty())
            co_return ShareSheetResult{ShareStatus::failed, QStringLiteral("No files to share")};
        QWidget* owner = ownerWindow();
        if (!owner)
            co_return ShareSheetResult{ShareStatus::unavailable, QString()};

        DialogRequest request;
        if (files.size() == 1) {
            request.kind = DialogKind::saveFile;
            // Example: for "/tmp/x/report.pdf" with a Downloads folder, the dialog offers
            // "<Downloads>/report.pdf".
            request.startPath = startFolder() + QLatin1Char('/') + QFileInfo(files.first()).fileName();
        } else {
            request.kind = DialogKind::chooseFolder;
            request.startPath = startFolder();
        }

        if (userWait)
            userWait(true);
        std::optional<QString> target;
        // A copy keeps the callable alive for the whole wait even if setDialog() replaces the
        // installed one meanwhile.
        Dialog stand = shareDialog();
        if (stand) {
            QCoro::Task<std::optional<QString>> asking = stand(owner, request);
            target = co_await std::move(asking);
        } else {
            QCoro::Task<std::optional<QString>> asking = runFileDialog(owner, request);
            target = co_await std::move(asking);
        }
        if (userWait)
            userWait(false);
        if (!target || target->isEmpty())
            co_return ShareSheetResult{ShareStatus::dismissed, QString()};

        const QString destination = *target;
        // Reading and writing run on a QtConcurrent worker thread; the lambda captures files and
        // destination by value for that thread.
        QFuture<QString> copying = QtConcurrent::run([files, destination] { return copyFiles(files, destination); });
        const QString error = co_await copying;
        if (!error.isEmpty()) {
            qDebug() << "Share copy failed:" << error;
            co_return ShareSheetResult{ShareStatus::failed, error};
        }
        co_return ShareSheetResult{ShareStatus::shared, QString()};
    } catch (const std::exception& e) {
        co_return ShareSheetResult{ShareStatus::failed, QString::fromUtf8(e.what())};
    }
}
