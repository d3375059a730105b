#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

#include "models/qr_template.h"
#include "models/ready_template.h"
#include "screens/templates/template_preview_dialogs.h"

class QLabel;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QToolButton;
class TemplateGridModel;
class TemplateGridView;

// Where the user chooses the design template of a code: their own templates
// and those received from a phone in this run, in a grid; selection,
// preview, readability test, edit, favourites, deleting one or several,
// sharing one as a template file, importing one and the local-network sync.
// A second tab stands for the ready-made templates (a notice on this desktop).
// The chosen template goes to a callback; nothing is returned as a page result.
class QRTemplateSelectionScreen : public QWidget {
    Q_OBJECT
public:
    using MultiSelectCallback = std::function<void(bool active, int count, std::function<void()> deleteAction)>;

    struct Options {
        std::function<void(QRTemplate)> onTemplateSelected;
        bool embedded = true;
        std::function<void()> onFavoritesChanged;
        bool showFavoritesOnly = false;
        std::optional<QString> previewData;
        MultiSelectCallback onMultiSelectChanged;
        std::function<void()> onGoToCreate;
    };

    // The open-file dialog of the import: the chosen file's path, or nothing
    // when cancelled. Unset: a QFileDialog opened with open() and awaited on
    // its signals. Tests stand in for it.
    using FileChooser = std::function<QCoro::Task<std::optional<QString>>(QWidget* parent)>;
    static inline FileChooser fileChooser;
    // Reads the list of a load: the favourites (true) or the stored custom
    // templates (false). Unset: the template store. Tests stand in for it.
    using TemplateReader = std::function<QCoro::Task<QList<QRTemplate>>(bool favorites)>;
    static inline TemplateReader templateReader;

    // The fixed link previews and tests encode when no payload is given.
    static QString sampleLink();

    explicit QRTemplateSelectionScreen(Options options, QWidget* parent = nullptr);
    ~QRTemplateSelectionScreen() override;

    void toggleFavoritesView();
    // Reads the list again (also handed to the editor).
    QCoro::Task<> loadAllTemplates();

    // Actions of the controls, public for the host and tests.
    void onCardTap(int row);
    void onCardLongPress(int row);
    void exitMultiSelect();
    QCoro::Task<> deleteMultiSelected();
    QCoro::Task<> deleteTemplate(QRTemplate t);
    QCoro::Task<> toggleFavorite(QRTemplate t);
    void confirmSelection();
    QCoro::Task<> editSelected();
    QCoro::Task<> shareSelected();
    QCoro::Task<> importTemplate();
    QCoro::Task<> syncTemplates();
    QCoro::Task<> showTemplatePreview();
    QCoro::Task<> testTemplateReadability();
    QCoro::Task<TemplateRender> buildTemplatePreview(QRTemplate t);

    // State, for the host and tests.
    bool isLoading() const { return m_loading; }
    std::optional<QRTemplate> selected() const { return m_selected; }
    bool multiSelectMode() const { return m_multiSelect; }
    QStringList multiSelectedIds() const { return m_marked; }
    QList<QRTemplate> templates() const;
    QList<ReadyTemplate> readyRows() const { return m_readyRows; }
    bool adsSuppressed() const { return m_adsSuppressed; }
    bool favoritesView() const { return m_favoritesView; }
    int currentTab() const;
    void setCurrentTab(int index);

    TemplateGridView* grid() const { return m_grid; }
    TemplateGridModel* gridModel() const { return m_model; }
    QWidget* selectionBar() const { return m_selectionBar; }

Q_SIGNALS:
    // A load finished and its list is on show.
    void loaded();
    // The ads-strip suppression changed (after the frame).
    void adsSuppressionChanged(bool suppressed);
    // An action of the screen finished (share, import, sync, delete, favourite).
    void actionFinished();

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void buildUi();
    void applyStyle();
    void refresh();
    void notifyMultiSelect();
    void toggleMultiSelect(const QString& id);
    void scheduleAdsCheck();
    void applyAdsSuppression();
    QCoro::Task<> loadReadyTemplates();
    std::optional<ReadyTemplate> readyById(const QString& id) const;
    bool isSession(const QString& id) const;
    QCoro::Task<> select(QRTemplate t);

    Options m_options;
    bool m_loading = true;
    std::optional<QRTemplate> m_selected;
    bool m_multiSelect = false;
    QStringList m_marked; // insertion order
    QList<ReadyTemplate> m_readyRows;
    bool m_adsSuppressed = false;
    bool m_adsCheckPending = false;
    bool m_favoritesView = false;
    quint64 m_loadGeneration = 0;

    TemplateGridModel* m_model = nullptr;
    TemplateGridView* m_grid = nullptr;
    QWidget* m_favoritesHeader = nullptr;
    QLabel* m_favoritesTitle = nullptr;
    QLabel* m_favoritesBack = nullptr;
    QLabel* m_favoritesHeart = nullptr;
    QTabBar* m_tabs = nullptr;
    QWidget* m_multiBar = nullptr;
    QToolButton* m_multiClose = nullptr;
    QLabel* m_multiCount = nullptr;
    QToolButton* m_multiDelete = nullptr;
    QStackedWidget* m_pages = nullptr;
    QWidget* m_actionsRow = nullptr;
    QPushButton* m_share = nullptr;
    QPushButton* m_import = nullptr;
    QPushButton* m_sync = nullptr;
    QStackedWidget* m_listStack = nullptr;
    QWidget* m_spinner = nullptr;
    QWidget* m_emptyCustom = nullptr;
    QWidget* m_emptyFavorites = nullptr;
    QWidget* m_readyNotice = nullptr;
    QLabel* m_readyIcon = nullptr;
    QLabel* m_readyTitle = nullptr;
    QLabel* m_readyHint = nullptr;
    QWidget* m_selectionBar = nullptr;
    QPushButton* m_previewButton = nullptr;
    QPushButton* m_testButton = nullptr;
    QPushButton* m_editButton = nullptr;
    QPushButton* m_confirmButton = nullptr;
};
