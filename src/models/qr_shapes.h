#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <vector>

// Shape enumerations of the code style. Templates store a value by its bare
// name ("roundedSquare"), and the renderer dispatches on the value, so both the
// order and the names below are part of the stored format.

enum class QRBoxShape {
    square,
    circle,
    roundedSquare,
    diamond,
    hexagon,
    triangle,
    dots,
    rounded2,
    leaf,
    star,
    heart,
    clover,
    plus,
    wave,
    teardrop,
    vertical,
    horizontal,
    octagon,
    pentagon,
    roundedDiamond,
    smallSquare,
};

enum class QREyeFrameShape {
    square,
    circle,
    roundedSquare,
    rounded2,
    rounded3,
    rounded4,
    diamond,
    hexagon,
    heart,
    shield,
};

enum class QREyeBallShape {
    square,
    circle,
    roundedSquare,
    rounded2,
    rounded3,
    diamond,
    leaf,
    star,
    heart,
    teardrop,
    plus,
    dots,
    vertical,
    horizontal,
};

enum class QROverlayShape {
    none,
    circle,
    diamond,
    hexagon,
    star,
    rounded,
    heart,
    shield,
    octagon,
    star4,
    cloud,
    flower,
};

enum class QRCornerShape {
    square,
    circle,
    rounded
};

// Names of every enumeration, in value order.
template <typename E>
struct QRShapeNames;

template <>
struct QRShapeNames<QRBoxShape> {
    static constexpr const char* typeName = "QRBoxShape";
    static constexpr std::array<const char*, 21> names = {
        "square",   "circle",   "roundedSquare", "diamond", "hexagon",  "triangle",       "dots",
        "rounded2", "leaf",     "star",          "heart",   "clover",   "plus",           "wave",
        "teardrop", "vertical", "horizontal",    "octagon", "pentagon", "roundedDiamond", "smallSquare"};
};
template <>
struct QRShapeNames<QREyeFrameShape> {
    static constexpr const char* typeName = "QREyeFrameShape";
    static constexpr std::array<const char*, 10> names = {"square",   "circle",   "roundedSquare", "rounded2",
                                                          "rounded3", "rounded4", "diamond",       "hexagon",
                                                          "heart",    "shield"};
};
template <>
struct QRShapeNames<QREyeBallShape> {
    static constexpr const char* typeName = "QREyeBallShape";
    static constexpr std::array<const char*, 14> names = {"square",  "circle", "roundedSquare", "rounded2",  "rounded3",
                                                          "diamond", "leaf",   "star",          "heart",     "teardrop",
                                                          "plus",    "dots",   "vertical",      "horizontal"};
};
template <>
struct QRShapeNames<QROverlayShape> {
    static constexpr const char* typeName = "QROverlayShape";
    static constexpr std::array<const char*, 12> names = {"none",  "circle", "diamond", "hexagon", "star",  "rounded",
                                                          "heart", "shield", "octagon", "star4",   "cloud", "flower"};
};
template <>
struct QRShapeNames<QRCornerShape> {
    static constexpr const char* typeName = "QRCornerShape";
    static constexpr std::array<const char*, 3> names = {"square", "circle", "rounded"};
};

// The bare value name, as templates store it ("roundedSquare").
template <typename E>
QString shapeName(E value)
{
    return QString::fromLatin1(QRShapeNames<E>::names.at(static_cast<size_t>(value)));
}

// The text form: enumeration name, a point and the value name ("QRBoxShape.square").
template <typename E>
QString shapeToString(E value)
{
    return QString::fromLatin1(QRShapeNames<E>::typeName) + QLatin1Char('.') + shapeName(value);
}

// The value with exactly this bare name (case-sensitive); nullopt for any other text.
template <typename E>
std::optional<E> shapeFromName(const QString& name)
{
    const auto& names = QRShapeNames<E>::names;
    for (size_t i = 0; i < names.size(); ++i)
        if (name == QLatin1String(names[i]))
            return static_cast<E>(i);
    return std::nullopt;
}

// Every value of the enumeration, in value order.
template <typename E>
std::vector<E> allShapes()
{
    std::vector<E> out;
    for (size_t i = 0; i < QRShapeNames<E>::names.size(); ++i)
        out.push_back(static_cast<E>(i));
    return out;
}

// Largest fill fraction a data module of each shape may use inside its cell.
// The renderer draws a module at the smaller of the style's scale and this cap.
struct QRModuleFillCaps {
    static double capFor(QRBoxShape shape);
};
