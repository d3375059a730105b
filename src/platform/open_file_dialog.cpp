#include "platform/open_file_dialog.h"

#include <QCoroSignal>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>

#include "core/preferences.h"

namespace {

// Reports the end of a dialog once: its result code, or -1 when the dialog was
// destroyed before it finished. It lives in the awaiting coroutine's frame,
// so the queued resumption of the wait is never dropped with the dialog: a
// wait on the dialog's own signal is lost when the dialog is deleted before
// the queued call is delivered.
class DialogEndWaiter : public QObject {
    Q_OBJECT
public:
    explicit DialogEndWaiter(QDialog* dialog)
    {
        connect(dialog, &QDialog::finished, this, [this](int result) { report(result); });
        connect(dialog, &QObject::destroyed, this, [this] { report(-1); });
    }
Q_SIGNALS:
    void done(int result);

private:
    void report(int result)
    {
        if (m_reported)
            return;
        m_reported = true;
        Q_EMIT done(result);
    }
    bool m_reported = false;
};

} // namespace

QCoro::Task<int> OpenFileDialog::awaitEnd(QDialog* dialog)
{
    if (!dialog)
        co_return -1;
    DialogEndWaiter waiter(dialog);
    QCoro::Task<int> ending = qCoro(&waiter, &DialogEndWaiter::done);
    co_return co_await std::move(ending);
}

QString OpenFileDialog::startFolder()
{
    const QString last = Preferences::instance().getString(QString::fromLatin1(kLastFolderKey)).value_or(QString());
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir())
        return pictures;
    return QDir::homePath();
}

void OpenFileDialog::rememberChoice(const QString& file)
{
    const QString folder = QFileInfo(file).absolutePath();
    if (folder.isEmpty())
        return;
    Preferences::instance().setString(QString::fromLatin1(kLastFolderKey), folder);
}

QCoro::Task<std::optional<QString>> OpenFileDialog::chooseFile(QWidget* parent, Request request)
{
    const QString folder = request.folder.isEmpty() ? startFolder() : request.folder;
    auto* dialog = new QFileDialog(parent ? parent->window() : nullptr, request.title, folder);
    if (!request.objectName.isEmpty())
        dialog->setObjectName(request.objectName);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    if (!request.nameFilter.isEmpty())
        dialog->setNameFilter(request.nameFilter);
    QPointer<QFileDialog> guard(dialog);
    QCoro::Task<int> ending = awaitEnd(dialog);
    dialog->open();
    const int result = co_await std::move(ending);
    if (!guard)
        co_return std::nullopt;
    const QStringList files = guard->selectedFiles();
    guard->deleteLater();
    if (result != QDialog::Accepted || files.isEmpty() || files.first().isEmpty())
        co_return std::nullopt;
    rememberChoice(files.first());
    co_return files.first();
}

#include "open_file_dialog.moc"
