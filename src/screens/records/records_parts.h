#pragma once

#include <QColor>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QToolButton>
#include <QWidget>
#include <functional>

#include "ui/overlay_host.h"

class QLabel;
class QVBoxLayout;
class ScreenTitleBar;
struct ThemeData;

// The small navigation button of the history toolbar: an icon above the first
// word of its label, both in its colour, on a light tint of it with a thin border.
class IconNavBtn : public QWidget {
    Q_OBJECT
public:
    IconNavBtn(char32_t icon, QString labelKey, QColor color, std::function<void()> onTap, QWidget* parent = nullptr);

    void setColor(const QColor& color);
    // The text shown: the label's first word.
    QString shownText() const;
    void tap();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    char32_t m_icon;
    QString m_labelKey;
    QColor m_color;
    std::function<void()> m_onTap;
};

// A centred busy indicator: an arc turning while it is shown.
class BusyIndicator : public QWidget {
    Q_OBJECT
public:
    explicit BusyIndicator(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int m_timer = 0;
    int m_angle = 0;
};

// Brings a list page up to date when it comes back into view after its store
// changed while it was hidden (a page over it recorded a scan or counted one):
// the store's change goes to storeChanged(), and the reload runs when the page
// is shown again and `mayReload` agrees (otherwise at the next reloadIfDue()).
// Changes made while the page is shown are the page's own and already drawn.
class ReloadOnReturn : public QObject {
public:
    ReloadOnReturn(QWidget* page, std::function<bool()> mayReload, std::function<void()> reload);

    void storeChanged();
    // A load that reads the store anew takes the waiting change with it.
    void clear() { m_due = false; }
    // Reloads when a change waits, the page is shown and it may reload.
    void reloadIfDue();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_page;
    std::function<bool()> m_mayReload;
    std::function<void()> m_reload;
    bool m_due = false;
};

namespace RecordsParts {

// An icon button of a screen's bar.
QToolButton* barButton(const QString& objectName, QWidget* parent);
void styleBarButton(QToolButton* button, char32_t icon, const QColor& color, const QString& tooltipKey);

// The title bar of a records page, with the divider under it: back leaves
// the page; then refresh, the `between` buttons in order, delete-all and the
// settings button. The screen connects refresh and delete-all.
struct RecordsBar {
    ScreenTitleBar* bar = nullptr;
    QToolButton* refresh = nullptr;
    QToolButton* deleteAll = nullptr;

    // The title's text and face and the two buttons' icons in the theme.
    void restyle(QWidget* page, const ThemeData& theme, const QString& titleKey) const;
};
RecordsBar addTitleBar(QWidget* page, QVBoxLayout* column, const QString& barName, const QString& titleName,
                       const QList<QToolButton*>& between = {});

// Overlay options of a bottom sheet spanning the window's width.
OverlayHost::Options sheetOptions();

// "yyyy/MM/dd  HH:mm" (two blanks), written with Western digits in every language.
QString cardDate(const QDateTime& time);

// Runs a store change started when a deletion committed; when the file could
// not be written, shows "errorDeleting" over `context` and runs `reload`
// (the store has put the entry back), as long as `context` still exists.
QCoro::Task<> reportFailedDeletion(QWidget* context, QCoro::Task<bool> deletion, std::function<void()> reload);

// The report generating step of a PDF export: the "Generating..." dialog over
// the window while `build` runs, closed when it ends whatever happened to the
// screen meanwhile; then the hand-off under `fileName`. A report that cannot
// be built or written shows "errorGeneratingPDF"; a cancelled "Save as…"
// shows nothing.
QCoro::Task<> exportReport(QWidget* context, std::function<QCoro::Task<QByteArray>()> build, QString fileName);

} // namespace RecordsParts
