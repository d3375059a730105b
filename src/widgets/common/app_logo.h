#pragma once

#include <QLabel>
#include <QPointer>

class ThemeProvider;

// The application's logo for the application bars: the plain or the
// organisation variant, in the colours that suit the current theme.
class AppLogo : public QLabel {
    Q_OBJECT
public:
    explicit AppLogo(int size = 56, bool isPro = false, QWidget* parent = nullptr);

    // The asset name of the image for a variant and theme.
    static QString assetFor(bool isPro, bool dark);
    // The resource the asset is compiled in as.
    static QString resourceFor(const QString& assetName);

    QString assetName() const { return m_asset; }
    bool isPro() const { return m_isPro; }
    int logoHeight() const { return m_size; }

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void follow();
    void refresh();

    int m_size;
    bool m_isPro;
    QString m_asset;
    QPointer<ThemeProvider> m_theme;
};
