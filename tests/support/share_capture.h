#pragma once
// Stands in for the share sheet's "Save as…" dialog while it lives: each share
// is saved under the file name the program offers, in a folder of the test's
// own (TestOutputFolder), and the test waits for the end of the share its own
// action started (the file written), never for a file or a toast an earlier
// share left.
//
//   ShareCapture shares;                     // a fixture member, or before the action
//   QTest::mouseClick(pdfButton, Qt::LeftButton);
//   LUMORA_WAIT_UNTIL(shares.finished(1));   // the first share since the capture began is over
//   const QString text = pdf_probe::text(shares.path(0));
//
// finished(n) counts every share that ended since the capture began, whether
// it went through this dialog or not. answerWith() chooses another answer (a
// fixed file, or std::nullopt for a cancelled dialog).

#include <QFileInfo>
#include <QList>
#include <QStringList>
#include <functional>
#include <optional>

#include "platform/share_sheet.h"
#include "support/test_files.h"

class ShareCapture {
public:
    using Answer = std::function<std::optional<QString>(const ShareSheet::DialogRequest&)>;

    ShareCapture()
        : m_base(ShareSheet::sharesEnded())
    {
        ShareSheet::setDialog(
            [this](QWidget*, ShareSheet::DialogRequest request) -> QCoro::Task<std::optional<QString>> {
                m_requests << request;
                const std::optional<QString> chosen =
                    m_answer ? m_answer(request) : std::optional<QString>(offeredPath(request));
                m_paths << chosen.value_or(QString());
                co_return chosen;
            });
    }
    ~ShareCapture() { ShareSheet::setDialog(nullptr); }
    ShareCapture(const ShareCapture&) = delete;
    ShareCapture& operator=(const ShareCapture&) = delete;

    // The folder the shares are saved into, and a path in it.
    QString folder() const { return m_out.path(); }
    QString file(const QString& name) const { return m_out.file(name); }
    // The default answer: the offered file name (or folder) inside folder().
    QString offeredPath(const ShareSheet::DialogRequest& request) const
    {
        if (request.kind == ShareSheet::DialogKind::chooseFolder)
            return m_out.path();
        return m_out.file(QFileInfo(request.startPath).fileName());
    }
    void answerWith(Answer answer) { m_answer = std::move(answer); }

    // How many shares have ended since the capture began; whether `n` have.
    int ended() const { return ShareSheet::sharesEnded() - m_base; }
    bool finished(int n) const { return ended() >= n; }
    ShareSheetResult lastResult() const { return ShareSheet::lastResult(); }

    // What the dialog was asked, and the path it answered (empty when cancelled), in order.
    const QList<ShareSheet::DialogRequest>& requests() const { return m_requests; }
    const QStringList& paths() const { return m_paths; }
    QString path(int i) const { return m_paths.value(i); }
    QString offeredName(int i) const
    {
        return i < m_requests.size() ? QFileInfo(m_requests[i].startPath).fileName() : QString();
    }

private:
    TestOutputFolder m_out;
    int m_base = 0;
    Answer m_answer;
    QList<ShareSheet::DialogRequest> m_requests;
    QStringList m_paths;
};
