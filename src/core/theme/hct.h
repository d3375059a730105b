#pragma once

#include <QRgb>
#include <array>

// Colour science for the seed-colour schemes: CAM16 under the standard
// viewing conditions, CIE L* as "tone", and HCT (hue and chroma from CAM16,
// tone from L*), which lets a palette vary tone while hue and chroma stay put.

namespace color {

// sRGB <-> CIE XYZ (D65, Y in 0..100) and L*.
double linearized(int component8); // 0..100
int delinearized(double linear); // 0..255, clamped
std::array<double, 3> xyzFromArgb(QRgb argb);
QRgb argbFromXyz(double x, double y, double z); // channels clamped
double lstarFromArgb(QRgb argb);
double lstarFromY(double y);
double yFromLstar(double lstar);
QRgb argbFromLstar(double lstar); // the grey of that tone

double sanitizeDegrees(double degrees); // into [0, 360)

// The CAM16 viewing conditions; standard() is a D65 white point, an adapting
// luminance of 200/pi * Y(L*=50) / 100, a mid-grey background (L* 50) and an
// average surround.
struct ViewingConditions {
    double n, aw, nbb, ncb, c, nc, fl, flRoot, z;
    std::array<double, 3> rgbD;

    static ViewingConditions make(const std::array<double, 3>& whitePoint, double adaptingLuminance,
                                  double backgroundLstar, double surround, bool discountingIlluminant);
    static const ViewingConditions& standard();
};

// A colour's appearance in CAM16 with its UCS coordinates.
struct Cam16 {
    double hue = 0, chroma = 0, j = 0, q = 0, m = 0, s = 0;
    double jstar = 0, astar = 0, bstar = 0;

    static Cam16 fromArgb(QRgb argb, const ViewingConditions& vc = ViewingConditions::standard());
    static Cam16 fromXyz(double x, double y, double z, const ViewingConditions& vc = ViewingConditions::standard());
    static Cam16 fromJch(double j, double c, double h, const ViewingConditions& vc = ViewingConditions::standard());
    // The XYZ of this appearance (not clipped to any gamut).
    std::array<double, 3> toXyz(const ViewingConditions& vc = ViewingConditions::standard()) const;
    QRgb toArgb(const ViewingConditions& vc = ViewingConditions::standard()) const;
    double distance(const Cam16& other) const; // CAM16-UCS colour difference
};

// Hue (degrees), chroma and tone (L*). Construction from hue, chroma and tone
// picks the sRGB colour with exactly that tone and hue and the largest chroma
// not above the one asked for that sRGB can show.
class Hct {
public:
    static Hct from(double hue, double chroma, double tone);
    static Hct fromArgb(QRgb argb);

    double hue() const { return m_hue; }
    double chroma() const { return m_chroma; }
    double tone() const { return m_tone; }
    QRgb toArgb() const { return m_argb; }

private:
    explicit Hct(QRgb argb);
    double m_hue = 0, m_chroma = 0, m_tone = 0;
    QRgb m_argb = 0xFF000000;
};

// The colour of the given hue, chroma and tone, as Hct::from describes.
QRgb solveHct(double hue, double chroma, double tone);

} // namespace color
