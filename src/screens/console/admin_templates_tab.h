#pragma once

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "models/qr_style_options.h"
#include "models/ready_template.h"
#include "services/templates/template_randomizer.h"

class ConsoleGrid;
class ProviderWatcher;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class BusySpinner;

// The console's templates section: every ready-made template row of the
// backend, published or not, as a grid of cards with a live preview. Rows are
// published and unpublished from a card's switch, deleted after a
// confirmation, reordered by a held press and a drag, opened in the detail
// page; one of this device's custom designs can be published as a new row (the
// hub's bar action), and random designs that scan are made and saved.
class AdminTemplatesTab : public QWidget {
    Q_OBJECT
public:
    // How long a press is held before a card starts to drag.
    static inline int dragDelayMs = 220;
    // The list call (the console's "list"); benchmarks feed rows through it.
    using ListSource = std::function<QCoro::Task<std::optional<QList<ReadyTemplate>>>(
        QString deviceCode, QString orgCode, std::optional<QString> sessionToken)>;
    static ListSource listSource;

    AdminTemplatesTab(QString orgCode, QString deviceCode, QString sessionToken,
                      std::function<void(std::function<void()>)> registerPublishAction, QWidget* parent = nullptr);
    ~AdminTemplatesTab() override;

    bool isLoading() const { return m_loading; }
    bool isBusy() const { return m_busy; }
    // Absent until the first answer and after a failed list call.
    const std::optional<QList<ReadyTemplate>>& rows() const { return m_rows; }
    const QHash<QString, QRStyleOptions>& displayStyles() const { return m_displayStyles; }
    ConsoleGrid* grid() const { return m_grid; }
    // The card of a row, or null.
    QWidget* cardOf(const QString& id) const;

    // The display style of a row: its materialised design with the centre icon read.
    static QCoro::Task<QRStyleOptions> displayStyleFor(ReadyTemplate row);

    QCoro::Task<> load();
    QCoro::Task<> togglePublish(QString id, bool published);
    QCoro::Task<> deleteRow(QString id);
    QCoro::Task<> reorder(int from, int to);
    QCoro::Task<> publishFromDevice();
    QCoro::Task<> pickKindThenRandomize();
    QCoro::Task<> randomize(std::optional<QString> kind, bool transparent);
    QCoro::Task<> openDetail(QString id);

    // Called by a card while it is dragged (index -1: the drag ended).
    void dragMoved(int from, const QPoint& globalPos);
    void dragDropped(int from, const QPoint& globalPos);
    // The index whose cell lies under a global point and accepts a drop from `from`; -1 otherwise.
    int dropTargetAt(int from, const QPoint& globalPos) const;
    int hoveredTarget() const { return m_hoverTarget; }

Q_SIGNALS:
    // A load finished and its result is shown.
    void loaded();
    // The rows changed on screen (a toggle, a delete, a move, an appended row).
    void rowsChanged();
    // The order of a move has been written (or given up).
    void orderPersisted();
    // A random design is shown in its preview dialog.
    void randomPreviewShown();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The bytes of a row's materialised centre icon; nothing when it has none or it cannot be read.
    static QCoro::Task<std::optional<QByteArray>> centerIconFor(ReadyTemplate row);
    QCoro::Task<> persistOrder();
    QCoro::Task<> showRandomPreview(RandomTemplateResult result);
    QCoro::Task<> saveRandom(RandomTemplateResult result);
    QWidget* makeCard(int index, const ReadyTemplate& row);
    void rebuild();
    void applyTheme();
    void placeFab();
    void setBusy(bool busy);
    std::optional<QString> token() const;

    QString m_orgCode;
    QString m_deviceCode;
    QString m_sessionToken;
    std::function<void(std::function<void()>)> m_registerPublishAction;

    bool m_loading = true;
    bool m_busy = false;
    std::optional<QList<ReadyTemplate>> m_rows;
    QHash<QString, QRStyleOptions> m_displayStyles;
    int m_loadGeneration = 0;
    int m_hoverTarget = -1;

    QStackedWidget* m_pages = nullptr;
    QWidget* m_loadingPage = nullptr;
    QWidget* m_failedPage = nullptr;
    QLabel* m_failedIcon = nullptr;
    QLabel* m_failedText = nullptr;
    QToolButton* m_retry = nullptr;
    QLabel* m_empty = nullptr;
    QScrollArea* m_scroll = nullptr;
    ConsoleGrid* m_grid = nullptr;
    QToolButton* m_refresh = nullptr;
    QToolButton* m_fab = nullptr;
    BusySpinner* m_fabSpinner = nullptr;
    BusySpinner* m_loadingSpinner = nullptr;
    QLabel* m_dragGhost = nullptr;
    ProviderWatcher* m_watcher = nullptr;
};
