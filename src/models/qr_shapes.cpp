/*
 * Maps each data-module shape to its fill cap; the renderer takes the smaller of this and the
 * style's scale, so scale 0.9 with diamond draws at 0.82.
 */
#include "models/qr_shapes.h"

double QRModuleFillCaps::capFor(QRBoxShape shape)
{
    switch (shape) {
    case QRBoxShape::octagon:
        return 0.88;
    case QRBoxShape::diamond:
    case QRBoxShape::leaf:
    case QRBoxShape::heart:
    case QRBoxShape::teardrop:
    case QRBoxShape::roundedDiamond:
        return 0.82;
    case QRBoxShape::plus:
    case QRBoxShape::vertical:
    case QRBoxShape::horizontal:
        return 0.80;
    case QRBoxShape::smallSquare:
        return 0.78;
    default:
        return 0.85;
    }
}
