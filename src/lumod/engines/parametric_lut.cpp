/*
 * Loads the LUT set, decodes its tables on demand and supplies the fixed-point, log-curve and
 * matrix arithmetic around them. The constructor finds the set's version, reads the listed files
 * as stored bytes and builds the 1D function tables. getLut later decodes a table on first use
 * under decodeLock and publishes it through an atomic pointer, so later calls need no lock.
 * Loading shares readBuffer with decoding and replaces table storage without taking that lock, so
 * it must not overlap with rendering.
 */
#include "parametric_lut.h"

#include "engine_math.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <system_error>

const unsigned ParametricLutProgramVersion = 55234;

namespace {

// In 8.24 these are one step below 16.0 and exactly -16.0, the same limits mul clamps its operands
// to.
constexpr int kMaxFixed = 0x0FFFFFFF;
constexpr int kMinFixed = -0x10000000;
// Process-wide, so it affects whichever engine decodes next.
std::atomic<int> g_refusedDecodeLocks{0};

constexpr int kFunctionTableSize = 65536;
constexpr int kPowTableCount = 129;


// Samples the curve over [-1, 7) in steps of 1/8192. The index is offset by 1.0, so entry 8192
// holds curve(0), and a reader of the table must add the same offset.
std::vector<int> functionTable(float (*curve)(float))
{
    std::vector<int> table(kFunctionTableSize);
    for (int j = 0; j < kFunctionTableSize; ++j) {
        const float x = static_cast<float>(j) * 8.0f / 65536.0f;
        table[j] = Float2Int(curve(x - 1.0f));
    }
    return table;
}

// Primaries (x, y of red, green, blue) and the D65 white of both spaces.
void getColorPrimaries(ParametricLut::ColorSpace cs, double xy[3][2])
{
    static const double bt709[3][2] = {{0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}};
    static const double bt2020[3][2] = {{0.708, 0.292}, {0.170, 0.797}, {0.131, 0.046}};
    // xy is only a pointer here, so the size must come from the table. Anything other than BT709
    // gets the BT.2020 primaries.
    std::memcpy(xy, cs == ParametricLut::ColorSpaceBT709 ? bt709 : bt2020, sizeof bt709);
}

// Scales the colour to Y = 1, so y must not be 0. The white (0.3127, 0.329) becomes about (0.9505,
// 1, 1.0891).
void convertxy2XYZ(double x, double y, double xyz[3])
{
    xyz[0] = x / y;
    xyz[1] = 1.0;
    xyz[2] = (1.0 - x - y) / y;
}

// Adjugate over determinant; the cyclic indices yield the cofactor signs without a separate sign
// term. The matrix must not be singular, and out must not be m, which is still being read while
// out is written.
void invert(const double m[3][3], double out[3][3])
{
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
            out[r][c] = (m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1]) / det;
        }
}

// out must be a different array from a and b.
void multiply(const double a[3][3], const double b[3][3], double out[3][3])
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c];
}

// RGB of a space to CIE XYZ, derived from its primaries and white point.
void rgbToXyz(ParametricLut::ColorSpace cs, double m[3][3])
{
    double xy[3][2];
    getColorPrimaries(cs, xy);
    double p[3][3];
    for (int c = 0; c < 3; ++c) {
        double xyz[3];
        convertxy2XYZ(xy[c][0], xy[c][1], xyz);
        for (int r = 0; r < 3; ++r)
            p[r][c] = xyz[r];
    }
    double white[3];
    convertxy2XYZ(0.3127, 0.329, white);
    double inv[3][3];
    invert(p, inv);
    for (int c = 0; c < 3; ++c) {
        // Solves for the amount of each primary that makes RGB (1, 1, 1) land on the white point.
        // As the primaries have Y = 1, these amounts are also the luminance row of the result.
        const double s = inv[c][0] * white[0] + inv[c][1] * white[1] + inv[c][2] * white[2];
        for (int r = 0; r < 3; ++r)
            m[r][c] = p[r][c] * s;
    }
}

} // namespace

int Float2Int(float x)
{
    // NaN has to go first, since it passes both range tests and casting it to int is undefined.
    // The final floor rounds toward minus infinity, not zero: -2^-25 gives -1.
    const double v = static_cast<double>(x) * 16777216.0;
    if (std::isnan(v))
        return 0;
    if (v > 268435455.0)
        return kMaxFixed;
    if (v < -268435456.0)
        return kMinFixed;
    return static_cast<int>(std::floor(v));
}

float Int2Float(int a)
{
    return static_cast<float>(std::ldexp(static_cast<double>(a), -24));
}

// NaN fails both comparisons and is returned unchanged.
float clampf(float a, float lo, float hi)
{
    if (a < lo)
        return lo;
    if (a > hi)
        return hi;
    return a;
}

// encode works on the magnitude, so without the max a negative input would come out as its
// positive mirror. PLpq2cd does the same for decode.
float PLcd2pq(float nits)
{
    return engines::pq::encode(std::max(nits, 0.0f));
}

float PLpq2cd(float signal)
{
    return engines::pq::decode(std::max(signal, 0.0f));
}

// The members set here have no default in the class; engines::kFixedOne makes gains, gammas and
// saturation neutral. folder is put straight before the file names, so it must end in a separator
// unless it is empty.
ParametricLut::ParametricLut(const char* folder, int edge)
    : gainMaster(engines::kFixedOne), gainRed(engines::kFixedOne), gainGreen(engines::kFixedOne), gainBlue(engines::kFixedOne), liveGammaRed(engines::kFixedOne),
      liveGammaGreen(engines::kFixedOne), liveGammaBlue(engines::kFixedOne), saturation(engines::kFixedOne), lutInputScale(Float2Int(0.56f)),
      lookMix(Float2Int(0.5f)), whiteGainRed(engines::kFixedOne), whiteGainGreen(engines::kFixedOne), whiteGainBlue(engines::kFixedOne), tvGammaRed(engines::kFixedOne),
      tvGammaGreen(engines::kFixedOne), tvGammaBlue(engines::kFixedOne), cubeEdge(std::max(edge, 2))
{
    if (!folder)
        folder = "";
    // Values of the signed 16-bit codes in the files, at index code + 32768. The scale is
    // logarithmic with 3200 codes per decade and mirrored for negatives: 16000 is 1.0, 19200 is
    // 10.0, -16000 is -1.0 and 0 is exactly 0.
    codeTable.resize(65536);
    for (int i = 0; i < 65536; ++i) {
        const int k = i - 32768;
        if (k == 0)
            codeTable[i] = 0.0f;
        else if (k > 0)
            codeTable[i] = std::pow(10.0f, static_cast<float>(k - 16000) / 3200.0f);
        else
            codeTable[i] = -std::pow(10.0f, static_cast<float>(-k - 16000) / 3200.0f);
    }

    const std::size_t points = static_cast<std::size_t>(cubeEdge) * cubeEdge * cubeEdge;
    // Sixteen bytes a point covers both uses of readBuffer: LoadLut reads up to 12 a point into it
    // and UncompressLut inflates up to 8.
    readBuffer.resize(points * 16);
    decodeBuffer.resize(points * 16);
    // Allocated up front so that getLut still has a full-sized table to return when memory runs
    // out later.
    zeros.reset(new int[points * 3]());

    lutVersion = 0;
    // The lowest version present for this one file decides the version of the whole set; with v003
    // and v007 it is 3. If none is found it stays 0 and the loads below look for _v000.
    for (int v = 1; v <= 999 && lutVersion == 0; ++v) {
        char path[4096];
        std::snprintf(path, sizeof path, "%sBT709_CfLogAP1D65_v%03d.lut16", folder, v);
        if (FILE* f = std::fopen(path, "rb")) {
            std::fclose(f);
            lutVersion = v;
        }
    }
    // A missing file does not stop construction: its table keeps no data, and getLut later serves
    // zeros and notes the failure.
    for (const FileEntry& e : fileList())
        LoadLut(tableFor(e.group, e.index), folder, e.baseName, lutVersion, e.scaled);

    buildFunctionTables();
    UpdateHDR10Luts();
}

ParametricLut::~ParametricLut() = default;

// The index is not checked against the group's array size; the default case serves GroupFurther.
ParametricLut::lut& ParametricLut::tableFor(TableGroup group, int index)
{
    switch (group) {
    case GroupInput: return inputLuts[index];
    case GroupOutput: return outputLuts[index];
    case GroupTvInput: return tvInputLuts[index];
    case GroupTvOutput: return tvOutputLuts[index];
    case GroupAdjustment: return adjustmentLuts[index];
    case GroupLook: return lookLuts[index];
    default: return furtherLuts[index];
    }
}

void ParametricLut::buildFunctionTables()
{
    cfLogToGamma = functionTable(&CFLog2Gamma);
    cfLogToGammaTv = functionTable(&CFLog2GammaTV2);
    gammaToCfLog = functionTable(&Gamma2CFLog);
    gammaToCfLogTv = functionTable(&Gamma2CFLogTV2);
    // Table k holds x to the power k/16, exponents 0 to 8, for x = j/8192 in [0, 8). Unlike the
    // curve tables there is no offset of 1.0. Results of 16 or more saturate: x = 4 with k = 32
    // stores just under 16.
    powTables.resize(static_cast<std::size_t>(kPowTableCount) * kFunctionTableSize);
    for (int k = 0; k < kPowTableCount; ++k) {
        const float exponent = static_cast<float>(k) * 0.0625f;
        int* table = &powTables[static_cast<std::size_t>(k) * kFunctionTableSize];
        for (int j = 0; j < kFunctionTableSize; ++j)
            table[j] = Float2Int(std::pow(static_cast<float>(j) * 8.0f / 65536.0f, exponent));
    }
}

// Returns 0 on success and 1 if the file cannot be opened, in which case l keeps its former
// contents.
int ParametricLut::LoadLut(lut& l, const char* folder, const char* name, int version, bool scaled)
{
    char path[4096];
    std::snprintf(path, sizeof path, "%s%s_v%03d.lut16", folder ? folder : "", name, version);
    FILE* f = std::fopen(path, "rb");
    if (!f) {
        std::printf("%s not found\n", path);
        return 1;
    }
    // Twice the raw size of 6 bytes a point; bytes beyond that are not read.
    const std::size_t capacity = static_cast<std::size_t>(cubeEdge) * cubeEdge * cubeEdge * 12;
    const std::size_t got = std::fread(readBuffer.data(), 1, capacity, f);
    std::fclose(f);
    char* data = new char[got > 0 ? got : 1];
    std::memcpy(data, readBuffer.data(), got);
    SetCompressedLut(l, data, static_cast<int>(got), scaled);
    return 0;
}

// Takes ownership of data, which must come from new char[]; null empties the entry. Pointers got
// earlier from getLut dangle afterwards. Clearing table makes the next getLut decode the new
// bytes.
void ParametricLut::SetCompressedLut(lut& l, char* data, int byteCount, bool scaled)
{
    l.data.reset(data);
    l.byteCount = data ? byteCount : 0;
    l.scaled = scaled;
    l.table.store(nullptr, std::memory_order_release);
    l.storage.reset();
    l.failed = false;
}

// Returns true on failure, yet even then publishes a table, filled with zeros, so bad data is not
// decoded again at each use. target must hold 8 bytes a point.
bool ParametricLut::UncompressLut(lut& l, unsigned char* /*spare*/, unsigned char* target)
{
    const std::size_t points = static_cast<std::size_t>(cubeEdge) * cubeEdge * cubeEdge;
    const std::size_t rawSize = points * 6;
    std::unique_ptr<int[]> table(new int[points * 3]());

    const unsigned char* codes = nullptr;
    // The byte count alone tells raw codes from a zlib stream: for an edge of 2, exactly 48 bytes
    // are taken as raw.
    if (l.data && static_cast<std::size_t>(l.byteCount) == rawSize) {
        codes = reinterpret_cast<const unsigned char*>(l.data.get());
    } else if (l.data && l.byteCount > 0) {
        // Room for more than the expected 6 bytes a point; a stream of any other length fails
        // either in uncompress or in the length test.
        uLongf length = static_cast<uLongf>(points * 8);
        const int rc = uncompress(target, &length, reinterpret_cast<const Bytef*>(l.data.get()),
                                  static_cast<uLong>(l.byteCount));
        if (rc == Z_OK && length == rawSize)
            codes = target;
    }
    const bool failed = codes == nullptr;
    if (!failed) {
        for (std::size_t i = points * 3; i-- > 0;) {
            // Codes are stored low byte first. Bytes 0x80 0x3E make 16000, which codeTable turns
            // into 1.0 and Float2Int into 16777216.
            const int16_t code = static_cast<int16_t>(codes[2 * i] | (codes[2 * i + 1] << 8));
            table[i] = Float2Int(codeTable[code + 32768]);
        }
    }
    // The flag and the storage must be in place before the release store, because getLut reads
    // them without a lock once it sees the pointer.
    l.failed = failed;
    l.storage = std::move(table);
    l.table.store(l.storage.get(), std::memory_order_release);
    return failed;
}

int* ParametricLut::getLut(lut& l)
{
    int* t = l.table.load(std::memory_order_acquire);
    if (!t) {
        try {
            // The first load keeps the counter from being decremented in normal use; each refusal
            // takes one from it.
            if (g_refusedDecodeLocks.load() > 0 && g_refusedDecodeLocks.fetch_sub(1) > 0)
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            std::lock_guard<std::mutex> guard(decodeLock);
            // Another thread may have decoded the table while this one waited. Decoding again
            // would free storage that thread is already reading.
            t = l.table.load(std::memory_order_acquire);
            if (!t) {
                UncompressLut(l, decodeBuffer.data(), readBuffer.data());
                t = l.table.load(std::memory_order_acquire);
            }
        } catch (...) {
            // No lock or no memory: read zeros rather than end the render.
            failedTableConsulted = true;
            // l.table is still null here, so a later call tries again, unlike a table with bad
            // data.
            return zeros.get();
        }
    }
    if (l.failed.load(std::memory_order_relaxed))
        failedTableConsulted = true;
    return t;
}

void ParametricLut::failNextDecodeLocks(int count)
{
    g_refusedDecodeLocks = count;
}

// version is 0 when the constructor found no set; the program version is both returned and stored.
unsigned ParametricLut::getVersion(int& version, int& programVersion) const
{
    version = lutVersion;
    programVersion = static_cast<int>(ParametricLutProgramVersion);
    return ParametricLutProgramVersion;
}

float ParametricLut::CFLog2Gamma(float v)
{
    const float p = (v - 0.38553703f) / 0.24718963f;
    float lin;
    // The threshold is log10(1/9), where the logarithmic part meets the straight segment near
    // black. As an example, v = 0.391 gives p of about 0.022, linear 0.18 and a result of about
    // 0.489.
    if (p > -0.9542425f)
        lin = 0.18f * (std::pow(10.0f, p) - 0.052272234f);
    else
        lin = 0.18f * ((p + 1.3885369f) / 3.9086502f - 0.052272234f);
    // The 1/2.4 power applies only above zero; negatives stay linear, as pow would give NaN.
    return lin > 0.0f ? std::pow(lin, 0.41666666f) : lin;
}

// With the factor 1/20 a table entry saturates at a gamma value of 320 instead of 16.
// Gamma2CFLogTV2 multiplies by 20 to undo it.
float ParametricLut::CFLog2GammaTV2(float v)
{
    return CFLog2Gamma(v) * 0.05f;
}

// Inverse of CFLog2Gamma with the same knee: a = 1/9 here corresponds to p = -0.9542425 there.
float ParametricLut::Gamma2CFLog(float g)
{
    const float lin = g > 0.0f ? std::pow(g, 2.4f) : g;
    const float a = lin / 0.18f + 0.052272234f;
    const float b = a > 0.11111111f ? std::log10(a) : a * 3.9086502f - 1.3885369f;
    return b * 0.24718963f + 0.38553703f;
}

float ParametricLut::Gamma2CFLogTV2(float g)
{
    return Gamma2CFLog(20.0f * g);
}

// Goes through XYZ as inverse(to) times from and writes nine floats row by row. Both spaces share
// the D65 white, so (1, 1, 1) maps to itself up to rounding.
void ParametricLut::MakeConversionMatrix(ColorSpace from, ColorSpace to, float* m)
{
    double src[3][3];
    double dst[3][3];
    double dstInv[3][3];
    double out[3][3];
    rgbToXyz(from == ColorSpaceBT709 ? ColorSpaceBT709 : ColorSpaceBT2020, src);
    rgbToXyz(to == ColorSpaceBT709 ? ColorSpaceBT709 : ColorSpaceBT2020, dst);
    invert(dst, dstInv);
    multiply(dstInv, src, out);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m[3 * r + c] = static_cast<float>(out[r][c]);
}

// Expects linear light, as a primaries matrix does. The matrix is derived anew on each call, so
// convert many colours with one MakeConversionMatrix result instead.
void ParametricLut::ColorConv(float& r, float& g, float& b, ColorSpace from, ColorSpace to)
{
    float m[9];
    MakeConversionMatrix(from, to, m);
    // Copies are needed because r and g are overwritten before the later rows use them.
    const float ir = r, ig = g, ib = b;
    r = m[0] * ir + m[1] * ig + m[2] * ib;
    g = m[3] * ir + m[4] * ig + m[5] * ib;
    b = m[6] * ir + m[7] * ig + m[8] * ib;
}
