#pragma once

#include <QColor>
#include <QWidget>
#include <functional>

#include "qr/render/qr_limits.h"
#include "core/theme/base_theme.h"

class QLabel;

// How full a code is, as the capacity chip shows it.
enum class QRLimitState {
    fits, // primary colour
    nearLimit, // orange: above 80 % of the capacity
    over, // error colour: the content does not fit
};

// The compression figure of a capacity verdict: nothing when no compression
// was used, else a small chip with a compress icon and the saved percentage.
class CompressionStatusChip : public QWidget {
    Q_OBJECT
public:
    CompressionStatusChip(QRLimitInfo info, std::function<void()> onTap, QWidget* parent = nullptr);

    // The percentage text ("0%" when the ratio is missing); empty when the chip is hidden.
    QString text() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QRLimitInfo m_info;
    std::function<void()> m_onTap;
};

// The compact capacity chip of an input screen: used / available characters
// at the chosen error-correction level, coloured by how full the code is, the
// compression chip when compression was used, and a tappable level badge.
class QRLimitLabel : public QWidget {
    Q_OBJECT
public:
    QRLimitLabel(QRLimitInfo info, std::function<void()> onLevelTap, std::function<void()> onCompressionTap,
                 QWidget* parent = nullptr);

    static QRLimitState stateOf(const QRLimitInfo& info);
    // Text and border colours of a state in a theme.
    static QColor textColorOf(QRLimitState state, const ThemeData& theme);
    static QColor borderColorOf(QRLimitState state, const ThemeData& theme);
    // "L", "M", "Q" or "H".
    static QString levelLetter(ErrorCorrectionLevel level);

    const QRLimitInfo& info() const { return m_info; }
    QRLimitState state() const { return stateOf(m_info); }
    QString countText() const;
    QWidget* levelBadge() const { return m_badge; }
    CompressionStatusChip* compressionChip() const { return m_chip; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void restyle();

    QRLimitInfo m_info;
    std::function<void()> m_onLevelTap;
    QLabel* m_count;
    CompressionStatusChip* m_chip = nullptr;
    QWidget* m_badge;
    QLabel* m_badgeLetter;
    QLabel* m_badgeIcon;
};
