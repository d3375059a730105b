#pragma once

#include <QList>
#include <QWidget>

class DeveloperScreen;
class DevRequestCard;
class QAbstractButton;
class QStackedWidget;
class QVBoxLayout;

// The console's requests section: the three status chips (pending, fulfilled,
// rejected) and the request cards of the current filter. It keeps no state of
// its own: refresh() draws what the console holds. Without the balance right
// it shows no requests and its buttons do nothing.
class DevRequestsTab : public QWidget {
    Q_OBJECT
public:
    explicit DevRequestsTab(DeveloperScreen* console, QWidget* parent = nullptr);

    void refresh();
    QList<DevRequestCard*> cards() const;
    // The filter chips, in order ("devFilter_pending", "devFilter_fulfilled", "devFilter_rejected").
    const QList<QAbstractButton*>& chips() const { return m_chips; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void build();

    DeveloperScreen* m_console;
    QList<QAbstractButton*> m_chips;
    QStackedWidget* m_body = nullptr;
    QWidget* m_progress = nullptr;
    QWidget* m_failed = nullptr;
    QWidget* m_empty = nullptr;
    QWidget* m_listPage = nullptr;
    QWidget* m_listBody = nullptr;
    QVBoxLayout* m_rows = nullptr;
};
