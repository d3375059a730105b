#pragma once

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QSizeF>
#include <QString>

// Small painters and clip paths of the shape previews. A painter draws on a
// canvas of the given size with its origin at the top-left; nothing is clipped,
// so some painters reach slightly past the canvas.

class ShapeFillPainter {
public:
    // `shape` is one of "diamond", "teardrop", "octagon", "pentagon".
    ShapeFillPainter(QColor color, QString shape)
        : color_(color)
        , shape_(std::move(shape))
    {
    }
    void paint(QPainter& painter, QSizeF size) const;

private:
    QColor color_;
    QString shape_;
};

class OutlinePathPainter {
public:
    OutlinePathPainter(QPainterPath path, QColor color, double strokeWidth)
        : path_(std::move(path))
        , color_(color)
        , strokeWidth_(strokeWidth)
    {
    }
    void paint(QPainter& painter, QSizeF size) const;

private:
    QPainterPath path_;
    QColor color_;
    double strokeWidth_;
};

class HeartPainter {
public:
    explicit HeartPainter(QColor color)
        : color_(color)
    {
    }
    void paint(QPainter& painter, QSizeF size) const;

private:
    QColor color_;
};

class CloverPainter {
public:
    explicit CloverPainter(QColor color)
        : color_(color)
    {
    }
    void paint(QPainter& painter, QSizeF size) const;

private:
    QColor color_;
};

class PlusPainter {
public:
    explicit PlusPainter(QColor color)
        : color_(color)
    {
    }
    void paint(QPainter& painter, QSizeF size) const;

private:
    QColor color_;
};

class WavePainter {
public:
    explicit WavePainter(QColor color)
        : color_(color)
    {
    }
    void paint(QPainter& painter, QSizeF size) const;

private:
    QColor color_;
};

class DotClusterPainter {
public:
    DotClusterPainter(QColor color, double side)
        : color_(color)
        , side_(side)
    {
    }
    void paint(QPainter& painter, QSizeF size) const;

private:
    QColor color_;
    double side_;
};

// Clip outlines of a w x h box; they depend on the box alone.
struct QRHexagonClipper {
    static QPainterPath getClip(QSizeF size);
};
struct QRTriangleClipper {
    static QPainterPath getClip(QSizeF size);
};
struct QRLeafClipper {
    static QPainterPath getClip(QSizeF size);
};
struct QRStarClipper {
    static QPainterPath getClip(QSizeF size);
};
