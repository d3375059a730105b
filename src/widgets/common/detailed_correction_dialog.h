#pragma once

#include <QAbstractButton>
#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <array>
#include <optional>

#include "qr/render/qr_limits.h"

class QLabel;
class QPushButton;
class QVariantAnimation;
class CorrectionLevelButton;

// The modal dialog in which the user picks one of the four error-correction
// levels. Each level button carries a badge telling whether the content fits
// at that level (none for an empty content); the selected level's label and
// explanation open below the buttons. Its title, labels and explanations are
// fixed Arabic texts, shown in every interface language; only the two buttons
// follow the interface language.
class DetailedCorrectionDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 300;
    static constexpr int kDetailsDurationMs = 300;

    DetailedCorrectionDialog(ErrorCorrectionLevel currentLevel, QString content, QWidget* context = nullptr);
    ~DetailedCorrectionDialog() override;

    // Opens the dialog over the context's window and completes with the level
    // chosen by "confirm", or nothing when it was cancelled or closed otherwise
    // (also for a context outside a window with an overlay host).
    static QCoro::Task<std::optional<ErrorCorrectionLevel>> show(QWidget* context, ErrorCorrectionLevel currentLevel,
                                                                 QString content);

    static QString title();
    static QString levelLabel(ErrorCorrectionLevel level);
    static QString levelExplanation(ErrorCorrectionLevel level);

    ErrorCorrectionLevel selectedLevel() const { return m_selected; }
    bool detailsShown() const { return m_detailsShown; }
    // The fit badge of a level: none while the content is empty, else whether it fits.
    std::optional<bool> fitsAt(ErrorCorrectionLevel level) const;

    QAbstractButton* levelButton(ErrorCorrectionLevel level) const;
    QPushButton* confirmButton() const { return m_confirm; }
    QPushButton* cancelButton() const { return m_cancel; }
    QWidget* detailsPanel() const { return m_details; }
    QString detailsLabelText() const;
    QString detailsExplanationText() const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void selectLevel(ErrorCorrectionLevel level);
    void revealDetails();
    void updateDetails();
    void applyDetailsHeight();
    void finish(const QVariant& result);

    QString m_content;
    ErrorCorrectionLevel m_selected;
    bool m_detailsShown = false;
    bool m_revealScheduled = false;
    double m_detailsFactor = 0.0;
    std::array<CorrectionLevelButton*, 4> m_buttons{};
    QWidget* m_details;
    QLabel* m_detailsLetter;
    QLabel* m_detailsLabel;
    QLabel* m_detailsExplanation;
    QPushButton* m_cancel;
    QPushButton* m_confirm;
    QVariantAnimation* m_heightAnimation;
};
