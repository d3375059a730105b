#pragma once

#include <QWidget>

class QLabel;

// A plain page with a back button and a title, standing in for a screen that
// is not built yet.
class PlaceholderPage : public QWidget {
    Q_OBJECT
public:
    explicit PlaceholderPage(const QString& title, QWidget* parent = nullptr);
    QString title() const;

private:
    QLabel* m_title;
};
