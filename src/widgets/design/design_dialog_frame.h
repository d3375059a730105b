#pragma once

#include <QCoroTask>
#include <QDate>
#include <QVariant>
#include <QWidget>
#include <optional>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

// The card of the designer's dialogs: a rounded surface with an optional header (icon, title
// and a close cross), a content column and a row of actions at the end. It closes itself
// through the overlay host of its window.
class DesignDialogFrame : public QWidget {
    Q_OBJECT
public:
    explicit DesignDialogFrame(QWidget* context, int width = 420, QWidget* parent = nullptr);

    // The header line: icon (0 for none) in `iconColor`, bold title and the close cross.
    void setHeader(char32_t icon, const QColor& iconColor, const QString& title, bool closeButton = true);
    QVBoxLayout* content() const { return m_content; }
    QHBoxLayout* actions() const { return m_actions; }
    QWidget* headerWidget() const { return m_header; }
    QToolButton* closeButton() const { return m_close; }
    // A text button (cancel) and a raised button in `fill` with `text` colour.
    QPushButton* addTextButton(const QString& objectName, const QString& label, const QColor& color);
    QPushButton* addRaisedButton(const QString& objectName, const QString& label, const QColor& fill,
                                 const QColor& textColor);
    void setFill(const QColor& fill) { m_fill = fill; }
    // Closes the overlay with `result`.
    void finish(const QVariant& result = QVariant());

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

    QWidget* m_context;

private:
    int m_width;
    QColor m_fill;
    QVBoxLayout* m_column;
    QWidget* m_header = nullptr;
    QToolButton* m_close = nullptr;
    QVBoxLayout* m_content;
    QHBoxLayout* m_actions;
};

// Shows a dialog frame over the window of `context` (tap outside closes unless told not to).
QCoro::Task<QVariant> showDesignDialog(QWidget* context, QWidget* dialog, bool dismissible = true);

// A calendar in a dialog frame over the window of `context` (Cancel / OK, a double click
// picks), its days limited to first … last and `initial` selected. The chosen day, or none
// when the dialog was dismissed or the day falls outside the limits. `dialogName` and
// `calendarName` name the frame and the calendar.
QCoro::Task<std::optional<QDate>> pickDateInDialog(QWidget* context, const QString& dialogName,
                                                   const QString& calendarName, QDate first, QDate last, QDate initial);
