#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class QLineEdit;
class QToolButton;

// The text of a search field together with its caret, owned by the screen that
// keeps the query; fields show it and tell it of edits, and it tells its
// listeners of every change.
class SearchTextController : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    QString text() const { return m_text; }
    int cursorPosition() const { return m_cursor; }
    // Sets the text and the caret (clamped to the text; -1 puts it at the end).
    void setText(const QString& text, int cursorPosition = -1);
    void setCursorPosition(int position);
    void clear() { setText(QString()); }

Q_SIGNALS:
    void changed();

private:
    QString m_text;
    int m_cursor = 0;
};

// The search field of the organisation's code list: a filled field with a
// search icon at the start and, at the end, a paste button while it is empty
// and a clear button once it holds text. It shows the owner's controller and
// never deletes it; every change of the controller's value reaches onChanged.
class QRSearchBar : public QWidget {
    Q_OBJECT
public:
    QRSearchBar(SearchTextController* controller, QString hintText, std::function<void(const QString&)> onChanged,
                QWidget* parent = nullptr);

    SearchTextController* controller() const { return m_controller; }
    QLineEdit* lineEdit() const { return m_edit; }
    bool hasText() const { return m_hasText; }
    // The end button on show: the clear button while there is text, else the paste button.
    QToolButton* endButton() const;

    QSize sizeHint() const override { return {320, 48}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void controllerChanged();
    void paste();
    void clearText();
    void refreshStyle();

    QPointer<SearchTextController> m_controller;
    std::function<void(const QString&)> m_onChanged;
    QLineEdit* m_edit;
    QToolButton* m_clear;
    QToolButton* m_paste;
    bool m_hasText = false;
};
