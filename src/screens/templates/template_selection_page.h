#pragma once

#include <QWidget>

class QRTemplateSelectionScreen;
class ScreenTitleBar;

// A page holding the template selection with a title bar: the main menu's
// Create card opens it while the creator, which embeds the selection in its
// templates step, is not there yet. Confirm closes it.
class TemplateSelectionPage : public QWidget {
    Q_OBJECT
public:
    explicit TemplateSelectionPage(QWidget* parent = nullptr);

    QRTemplateSelectionScreen* screen() const { return m_screen; }

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyStyle();
    void closePage();

    ScreenTitleBar* m_bar;
    QRTemplateSelectionScreen* m_screen;
};
