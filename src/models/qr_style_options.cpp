/*
 * Implements the merging copy operations of the style types: each copies the receiver, overwrites
 * only the fields given in Changes, and returns the copy.
 */
#include "models/qr_style_options.h"

QRColors QRColors::copyWith(const Changes& c) const
{
    QRColors out = *this;
    if (c.dark)
        out.dark = *c.dark;
    if (c.light)
        out.light = *c.light;
    if (c.overlay)
        out.overlay = c.overlay;
    if (c.frameColor)
        out.frameColor = c.frameColor;
    if (c.ballColor)
        out.ballColor = c.ballColor;
    if (c.overlayShape)
        out.overlayShape = *c.overlayShape;
    // Clear flags run after the value assignments, so giving frameColor and clearFrameColor
    // together leaves it unset.
    if (c.clearFrameColor)
        out.frameColor.reset();
    if (c.clearBallColor)
        out.ballColor.reset();
    return out;
}

QRSize QRSize::copyWith(const Changes& c) const
{
    QRSize out = *this;
    if (c.scale)
        out.scale = *c.scale;
    if (c.eyeScale)
        out.eyeScale = *c.eyeScale;
    if (c.canvasPadding)
        out.canvasPadding = *c.canvasPadding;
    if (c.overlayScale)
        out.overlayScale = *c.overlayScale;
    // A given shape replaces the current one; otherwise the current value, possibly unset, carries
    // over to the normalisation below.
    out.boxShape = c.boxShape ? c.boxShape : boxShape;
    out.cornerShape = c.cornerShape ? c.cornerShape : cornerShape;
    out.eyeFrameShape = c.eyeFrameShape ? c.eyeFrameShape : eyeFrameShape;
    out.eyeBallShape = c.eyeBallShape ? c.eyeBallShape : eyeBallShape;
    // A copied size always names all four shapes.
    out.boxShape = out.effectiveBoxShape();
    out.cornerShape = out.effectiveCornerShape();
    out.eyeFrameShape = out.effectiveEyeFrameShape();
    out.eyeBallShape = out.effectiveEyeBallShape();
    return out;
}

QRStyleOptions QRStyleOptions::copyWith(const Changes& c) const
{
    QRStyleOptions out = *this;
    if (c.colors)
        out.colors = *c.colors;
    if (c.size)
        out.size = *c.size;
    if (c.centerIconBytes)
        out.centerIconBytes = c.centerIconBytes;
    if (c.centerIconSize)
        out.centerIconSize = *c.centerIconSize;
    if (c.centerIconBg)
        out.centerIconBg = c.centerIconBg;
    if (c.bgCropRect)
        out.bgCropRect = c.bgCropRect;
    // As in QRColors, clearing comes last, so a clear flag beats a new icon, plate colour or crop
    // given in the same call.
    if (c.clearCenterIcon)
        out.centerIconBytes.reset();
    if (c.clearCenterIconBg)
        out.centerIconBg.reset();
    if (c.clearBgCropRect)
        out.bgCropRect.reset();
    return out;
}
