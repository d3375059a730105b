/*
 * Converts colours between 8-bit sRGB, linear sRGB, CIE XYZ, L* and the CAM16 appearance model,
 * and builds HCT colours on top of them: CAM16 hue and chroma, with L* as tone. Forward conversion
 * runs argb, then linear, then XYZ, then CAM16 under the standard viewing conditions, which are
 * computed once and shared. solveHct goes the other way: it fixes the Y that the asked tone
 * implies and bisects on CAM16 J until the colour reaches that Y. When that colour lies outside
 * sRGB, it bisects again on chroma to keep the largest chroma that fits. Hct stores the solved
 * ARGB and measures hue, chroma and tone again from it.
 */
#include "core/theme/hct.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace color {

namespace {

constexpr double kPi = std::numbers::pi;

// sRGB (linear, 0..100) to XYZ under D65, and back.
constexpr double kSrgbToXyz[3][3] = {
    {0.41233895, 0.35762064, 0.18051042},
    {0.2126, 0.7152, 0.0722},
    {0.01932141, 0.11916382, 0.95034478},
};
constexpr double kXyzToSrgb[3][3] = {
    {3.2413774792388685, -1.5376652402851851, -0.49885366846268053},
    {-0.9691452513005321, 1.8758853451067872, 0.04156585616912061},
    {0.05562093689691305, -0.20395524564742123, 1.0571799111220335},
};
// CAT16: XYZ to the cone-like RGB space of CAM16, and back.
constexpr double kCat16[3][3] = {
    {0.401288, 0.650173, -0.051461},
    {-0.250268, 1.204414, 0.045854},
    {-0.002079, 0.048952, 0.953127},
};
constexpr double kCat16Inverse[3][3] = {
    {1.86206786, -1.01125463, 0.14918677},
    {0.38752654, 0.62144744, -0.00897398},
    {-0.01584150, -0.03412294, 1.04996444},
};
// The XYZ of the D65 white with Y scaled to 100, matching the 0..100 linear range used throughout.
constexpr std::array<double, 3> kWhitePointD65 = {95.047, 100.0, 108.883};

// CIE L* constants.
constexpr double kEpsilon = 216.0 / 24389.0;
constexpr double kKappa = 24389.0 / 27.0;

// Multiplies a row-major 3×3 matrix by the column (a, b, c).
std::array<double, 3> mul(const double m[3][3], double a, double b, double c)
{
    return {m[0][0] * a + m[0][1] * b + m[0][2] * c, m[1][0] * a + m[1][1] * b + m[1][2] * c,
            m[2][0] * a + m[2][1] * b + m[2][2] * c};
}

// The L* curve: a cube root above kEpsilon and a straight line below it, which avoids the cube
// root's infinite slope at 0.
double labF(double t) { return t > kEpsilon ? std::cbrt(t) : (kKappa * t + 16.0) / 116.0; }

// The inverse of labF; it picks its branch by comparing the cube of its input with kEpsilon.
double labInvF(double ft)
{
    const double ft3 = ft * ft * ft;
    return ft3 > kEpsilon ? ft3 : (116.0 * ft - 16.0) / kKappa;
}

// Returns 0 for 0, so a zero cone response stays zero through the CAM16 steps.
double signum(double v) { return v < 0 ? -1.0 : (v > 0 ? 1.0 : 0.0); }

QRgb argbFromLinear(const std::array<double, 3>& rgb)
{
    return qRgb(delinearized(rgb[0]), delinearized(rgb[1]), delinearized(rgb[2]));
}

} // namespace

// Maps an 8-bit channel to linear light on 0..100: 255 gives 100 and 0 gives 0.
double linearized(int component8)
{
    const double normalized = component8 / 255.0;
    const double linear = normalized <= 0.040449936 ? normalized / 12.92 : std::pow((normalized + 0.055) / 1.055, 2.4);
    return linear * 100.0;
}

// Maps linear light on 0..100 back to 8 bits. Values outside the range are clamped to 0 or 255, so
// out-of-gamut inputs never wrap.
int delinearized(double linear)
{
    const double normalized = linear / 100.0;
    const double encoded =
        normalized <= 0.0031308 ? normalized * 12.92 : 1.055 * std::pow(normalized, 1.0 / 2.4) - 0.055;
    return std::clamp(int(std::lround(encoded * 255.0)), 0, 255);
}

std::array<double, 3> xyzFromArgb(QRgb argb)
{
    return mul(kSrgbToXyz, linearized(qRed(argb)), linearized(qGreen(argb)), linearized(qBlue(argb)));
}

QRgb argbFromXyz(double x, double y, double z) { return argbFromLinear(mul(kXyzToSrgb, x, y, z)); }

// Y is on 0..100 like the white point, so it is divided by 100 before the L* curve; Y 100 gives L*
// 100.
double lstarFromY(double y) { return 116.0 * labF(y / 100.0) - 16.0; }

double yFromLstar(double lstar) { return 100.0 * labInvF((lstar + 16.0) / 116.0); }

double lstarFromArgb(QRgb argb) { return lstarFromY(xyzFromArgb(argb)[1]); }

// The Y row of kSrgbToXyz sums to 1, so a grey whose linear channels all equal Y has luminance
// exactly Y. One delinearised value therefore serves all three channels.
QRgb argbFromLstar(double lstar)
{
    const double y = yFromLstar(lstar);
    const int c = delinearized(y);
    return qRgb(c, c, c);
}

double sanitizeDegrees(double degrees)
{
    // fmod keeps the sign of its input, so -30 stays -30 and is then shifted to 330; 720 gives 0.
    degrees = std::fmod(degrees, 360.0);
    return degrees < 0 ? degrees + 360.0 : degrees;
}

ViewingConditions ViewingConditions::make(const std::array<double, 3>& whitePoint, double adaptingLuminance,
                                          double backgroundLstar, double surround, bool discountingIlluminant)
{
    // Keeps the background L* at 0.1 or above so that n below is positive; with n at 0, nbb would
    // divide by zero.
    backgroundLstar = std::max(0.1, backgroundLstar);
    const auto rgbW = mul(kCat16, whitePoint[0], whitePoint[1], whitePoint[2]);
    // Surround 2 gives f = 1.0, the top of the upper interpolation, so c = 0.69.
    const double f = 0.8 + surround / 10.0;
    const double c = f >= 0.9 ? std::lerp(0.59, 0.69, (f - 0.9) * 10.0) : std::lerp(0.525, 0.59, (f - 0.8) * 10.0);
    // The degree of adaptation d is 1 when the illuminant is discounted; otherwise it falls with
    // the adapting luminance. It is clamped to 0..1 either way.
    double d = discountingIlluminant ? 1.0 : f * (1.0 - (1.0 / 3.6) * std::exp((-adaptingLuminance - 42.0) / 92.0));
    d = std::clamp(d, 0.0, 1.0);
    const double nc = f;
    // A per-channel gain that moves the white's cone response toward 100 by the fraction d.
    const std::array<double, 3> rgbD = {d * (100.0 / rgbW[0]) + 1.0 - d, d * (100.0 / rgbW[1]) + 1.0 - d,
                                        d * (100.0 / rgbW[2]) + 1.0 - d};
    const double k = 1.0 / (5.0 * adaptingLuminance + 1.0);
    const double k4 = k * k * k * k;
    const double k4F = 1.0 - k4;
    // The luminance-level factor fl. Its fourth root is stored beside it as flRoot, because Q and
    // M scale by it.
    const double fl = k4 * adaptingLuminance + 0.1 * k4F * k4F * std::cbrt(5.0 * adaptingLuminance);
    const double n = yFromLstar(backgroundLstar) / whitePoint[1];
    const double z = 1.48 + std::sqrt(n);
    const double nbb = 0.725 / std::pow(n, 0.2);
    const double ncb = nbb;
    std::array<double, 3> rgbA{};
    for (int i = 0; i < 3; ++i) {
        const double af = std::pow(fl * rgbD[size_t(i)] * rgbW[size_t(i)] / 100.0, 0.42);
        rgbA[size_t(i)] = 400.0 * af / (af + 27.13);
    }
    // aw is the achromatic response of the white; fromXyz measures J relative to it.
    const double aw = (2.0 * rgbA[0] + rgbA[1] + 0.05 * rgbA[2]) * nbb;
    // The aggregate is filled by position, so this order must match the declared field order of
    // ViewingConditions.
    return ViewingConditions{n, aw, nbb, ncb, c, nc, fl, std::pow(fl, 0.25), z, rgbD};
}

const ViewingConditions& ViewingConditions::standard()
{
    // Computed once on first use and shared by every call that uses the standard conditions.
    static const ViewingConditions vc = make(kWhitePointD65, 200.0 / kPi * yFromLstar(50.0) / 100.0, 50.0, 2.0, false);
    return vc;
}

Cam16 Cam16::fromArgb(QRgb argb, const ViewingConditions& vc)
{
    const auto xyz = xyzFromArgb(argb);
    return fromXyz(xyz[0], xyz[1], xyz[2], vc);
}

Cam16 Cam16::fromXyz(double x, double y, double z, const ViewingConditions& vc)
{
    // The cone responses are scaled by the adaptation gains and compressed. The compression acts
    // on the magnitude and the sign is restored afterwards, so negative responses stay defined.
    const auto rgbC = mul(kCat16, x, y, z);
    std::array<double, 3> rgbA{};
    for (int i = 0; i < 3; ++i) {
        const double dd = vc.rgbD[size_t(i)] * rgbC[size_t(i)];
        const double af = std::pow(vc.fl * std::abs(dd) / 100.0, 0.42);
        rgbA[size_t(i)] = signum(dd) * 400.0 * af / (af + 27.13);
    }
    // a and b are the opponent coordinates whose angle gives the hue; u and p2 feed the chroma and
    // lightness terms.
    const double a = (11.0 * rgbA[0] - 12.0 * rgbA[1] + rgbA[2]) / 11.0;
    const double b = (rgbA[0] + rgbA[1] - 2.0 * rgbA[2]) / 9.0;
    const double u = (20.0 * rgbA[0] + 20.0 * rgbA[1] + 21.0 * rgbA[2]) / 20.0;
    const double p2 = (40.0 * rgbA[0] + 20.0 * rgbA[1] + rgbA[2]) / 20.0;

    const double hue = sanitizeDegrees(std::atan2(b, a) * 180.0 / kPi);
    const double hueRadians = hue * kPi / 180.0;
    const double ac = p2 * vc.nbb;
    // J is the achromatic response relative to the white's aw, raised to c·z, so the white itself
    // gets J 100.
    const double j = 100.0 * std::pow(ac / vc.aw, vc.c * vc.z);
    const double q = 4.0 / vc.c * std::sqrt(j / 100.0) * (vc.aw + 4.0) * vc.flRoot;
    const double huePrime = hue < 20.14 ? hue + 360.0 : hue;
    const double eHue = 0.25 * (std::cos(huePrime * kPi / 180.0 + 2.0) + 3.8);
    const double p1 = 50000.0 / 13.0 * eHue * vc.nc * vc.ncb;
    const double t = p1 * std::hypot(a, b) / (u + 0.305);
    const double alpha = std::pow(t, 0.9) * std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
    const double chroma = alpha * std::sqrt(j / 100.0);
    const double m = chroma * vc.flRoot;
    const double s = 50.0 * std::sqrt(alpha * vc.c / (vc.aw + 4.0));
    // jstar, astar and bstar hold a compressed lightness and a compressed colourfulness in
    // Cartesian form by hue; distance() compares colours through them.
    const double jstar = (1.0 + 100.0 * 0.007) * j / (1.0 + 0.007 * j);
    const double mstar = 1.0 / 0.0228 * std::log1p(0.0228 * m);

    Cam16 cam;
    cam.hue = hue;
    cam.chroma = chroma;
    cam.j = j;
    cam.q = q;
    cam.m = m;
    cam.s = s;
    cam.jstar = jstar;
    cam.astar = mstar * std::cos(hueRadians);
    cam.bstar = mstar * std::sin(hueRadians);
    return cam;
}

// Fills the other attributes from J, chroma and hue without going through XYZ. At J 0, alpha is
// taken as 0 so the saturation term does not divide by zero.
Cam16 Cam16::fromJch(double j, double c, double h, const ViewingConditions& vc)
{
    Cam16 cam;
    cam.j = j;
    cam.chroma = c;
    cam.hue = h;
    cam.q = 4.0 / vc.c * std::sqrt(j / 100.0) * (vc.aw + 4.0) * vc.flRoot;
    cam.m = c * vc.flRoot;
    const double alpha = j > 0 ? c / std::sqrt(j / 100.0) : 0.0;
    cam.s = 50.0 * std::sqrt(alpha * vc.c / (vc.aw + 4.0));
    const double hueRadians = h * kPi / 180.0;
    cam.jstar = (1.0 + 100.0 * 0.007) * j / (1.0 + 0.007 * j);
    const double mstar = 1.0 / 0.0228 * std::log1p(0.0228 * cam.m);
    cam.astar = mstar * std::cos(hueRadians);
    cam.bstar = mstar * std::sin(hueRadians);
    return cam;
}

std::array<double, 3> Cam16::toXyz(const ViewingConditions& vc) const
{
    // Reverses fromXyz: alpha and t recover the chromatic strength, ac recovers the achromatic
    // response from J, and gamma solves for a and b at this hue. A chroma or J of 0 gives alpha 0,
    // a neutral colour.
    const double alpha = (chroma == 0.0 || j == 0.0) ? 0.0 : chroma / std::sqrt(j / 100.0);
    const double t = std::pow(alpha / std::pow(1.64 - std::pow(0.29, vc.n), 0.73), 1.0 / 0.9);
    const double hRad = hue * kPi / 180.0;
    const double eHue = 0.25 * (std::cos(hRad + 2.0) + 3.8);
    const double ac = vc.aw * std::pow(j / 100.0, 1.0 / vc.c / vc.z);
    const double p1 = eHue * (50000.0 / 13.0) * vc.nc * vc.ncb;
    const double p2 = ac / vc.nbb;
    const double hSin = std::sin(hRad);
    const double hCos = std::cos(hRad);
    const double gamma = 23.0 * (p2 + 0.305) * t / (23.0 * p1 + 11.0 * t * hCos + 108.0 * t * hSin);
    const double a = gamma * hCos;
    const double b = gamma * hSin;
    // Turns the achromatic response (p2) and the opponent pair (a, b) back into the three
    // compressed cone responses.
    const std::array<double, 3> rgbA = {(460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0,
                                        (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0,
                                        (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0};
    std::array<double, 3> rgbF{};
    for (int i = 0; i < 3; ++i) {
        const double v = rgbA[size_t(i)];
        // Inverts the compression. A response beyond 400 would give a negative base, which the max
        // turns into 0.
        const double base = std::max(0.0, 27.13 * std::abs(v) / (400.0 - std::abs(v)));
        const double cone = signum(v) * (100.0 / vc.fl) * std::pow(base, 1.0 / 0.42);
        rgbF[size_t(i)] = cone / vc.rgbD[size_t(i)];
    }
    return mul(kCat16Inverse, rgbF[0], rgbF[1], rgbF[2]);
}

QRgb Cam16::toArgb(const ViewingConditions& vc) const
{
    const auto xyz = toXyz(vc);
    return argbFromXyz(xyz[0], xyz[1], xyz[2]);
}

// Euclidean distance in (jstar, astar, bstar), compressed as 1.41·d^0.63; identical colours give
// 0.
double Cam16::distance(const Cam16& other) const
{
    const double dJ = jstar - other.jstar;
    const double dA = astar - other.astar;
    const double dB = bstar - other.bstar;
    const double dEPrime = std::sqrt(dJ * dJ + dA * dA + dB * dB);
    return 1.41 * std::pow(dEPrime, 0.63);
}

namespace {

// The linear sRGB (0..100) of the colour with CAM16 hue and chroma and the
// given luminance Y, found by bisection on J (Y grows with J at a fixed hue
// and chroma); nullopt when no J reaches that Y.
std::optional<std::array<double, 3>> linearRgbForY(double hue, double chroma, double targetY)
{
    const ViewingConditions& vc = ViewingConditions::standard();
    double low = 0.0;
    double high = 100.0;
    std::array<double, 3> xyz{};
    // 48 halvings narrow the 0..100 range of J to about 100/2^48. The loop also stops early once Y
    // matches to within 1e-9.
    for (int i = 0; i < 48; ++i) {
        const double mid = (low + high) / 2.0;
        xyz = Cam16::fromJch(mid, chroma, hue, vc).toXyz(vc);
        // A non-finite Y means this hue and chroma give no usable colour at that J, so the search
        // gives up.
        if (!std::isfinite(xyz[1]))
            return std::nullopt;
        if (xyz[1] < targetY)
            low = mid;
        else
            high = mid;
        if (std::abs(xyz[1] - targetY) < 1e-9)
            break;
    }
    // The tolerance is relative above Y 1 and an absolute 1e-4 below it. A target beyond every
    // reachable J leaves a gap here and is rejected.
    if (std::abs(xyz[1] - targetY) > 1e-4 * std::max(1.0, targetY))
        return std::nullopt;
    return mul(kXyzToSrgb, xyz[0], xyz[1], xyz[2]);
}

bool inGamut(const std::array<double, 3>& linear)
{
    constexpr double eps = 1e-6;
    // Linear channels within a small margin of 0..100 count as inside, so rounding noise at the
    // gamut edge does not reject a colour.
    return std::all_of(linear.begin(), linear.end(), [](double v) { return v >= -eps && v <= 100.0 + eps; });
}

} // namespace

QRgb solveHct(double hue, double chroma, double tone)
{
    // Tones at 0 or 100 become exact black or white for any hue and chroma, and a near-zero chroma
    // becomes the grey of that tone, so none of these needs a search.
    if (tone <= 0.0001)
        return qRgb(0, 0, 0);
    if (tone >= 99.9999)
        return qRgb(255, 255, 255);
    if (chroma < 0.0001)
        return argbFromLstar(tone);
    hue = sanitizeDegrees(hue);
    const double targetY = yFromLstar(tone);

    // The asked chroma is tried first. The chroma search below runs only when that chroma is
    // unreachable or out of gamut.
    if (const auto rgb = linearRgbForY(hue, chroma, targetY); rgb && inGamut(*rgb))
        return argbFromLinear(*rgb);

    // The asked chroma lies outside sRGB at this hue and tone: find the
    // largest one inside by bisection (chroma 0, a grey, always fits).
    double low = 0.0;
    double high = chroma;
    std::optional<std::array<double, 3>> best;
    // Stops after 24 halvings or once the gap falls under 1e-4. best keeps the last in-gamut
    // result, so the colour returned stays within sRGB at this hue and tone.
    for (int i = 0; i < 24 && high - low > 1e-4; ++i) {
        const double mid = (low + high) / 2.0;
        const auto rgb = linearRgbForY(hue, mid, targetY);
        if (rgb && inGamut(*rgb)) {
            low = mid;
            best = rgb;
        } else {
            high = mid;
        }
    }
    // When no tested chroma fitted, the grey of the tone is returned.
    return best ? argbFromLinear(*best) : argbFromLstar(tone);
}

// Alpha is forced to opaque, so any transparency in the input is dropped. Hue and chroma come from
// CAM16 under the standard conditions; tone is the colour's L*.
Hct::Hct(QRgb argb)
    : m_argb(argb | 0xFF000000u)
{
    const Cam16 cam = Cam16::fromArgb(m_argb);
    m_hue = cam.hue;
    m_chroma = cam.chroma;
    m_tone = lstarFromArgb(m_argb);
}

// Solves first and then measures again. Asking for a chroma that sRGB cannot reach at this hue and
// tone therefore yields an Hct holding the smaller chroma that was actually produced.
Hct Hct::from(double hue, double chroma, double tone) { return Hct(solveHct(hue, chroma, tone)); }

Hct Hct::fromArgb(QRgb argb) { return Hct(argb); }

} // namespace color
