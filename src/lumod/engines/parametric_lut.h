// The parametric LUT engine: a folder of pre-computed 3D tables (the LUT set)
// combined per lattice point with 8.24 fixed-point arithmetic into a 3D LUT of
// 16-bit RGB values. Tables are held compressed and decoded on first use.
#ifndef LUMOD_ENGINES_PARAMETRIC_LUT_H
#define LUMOD_ENGINES_PARAMETRIC_LUT_H

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

// 8.24 conversions. Float2Int saturates to [-16, 16) and maps NaN to 0.
int Float2Int(float x);
float Int2Float(int a);
float clampf(float a, float lo, float hi);

// 8.24 product rounded half up; operands clamped to [-16, 16), result saturated.
// Inline: the render calls it dozens of times a point.
inline int mul(int a, int b)
{
    // Both operands within [-8, 8), as nearly all are: no clamp applies and the product fits.
    if (static_cast<uint32_t>(a) + 0x8000000u < 0x10000000u && static_cast<uint32_t>(b) + 0x8000000u < 0x10000000u)
        return static_cast<int>((static_cast<int64_t>(a) * b + (int64_t{1} << 23)) >> 24);
    a = std::clamp(a, -0x10000000, 0x0FFFFFFF);
    b = std::clamp(b, -0x10000000, 0x0FFFFFFF);
    const int64_t product = (static_cast<int64_t>(a) * b + (int64_t{1} << 23)) >> 24;
    return static_cast<int>(std::clamp<int64_t>(product, std::numeric_limits<int>::min(),
                                                std::numeric_limits<int>::max()));
}

// SMPTE ST 2084: cd/m² to signal and back.
float PLcd2pq(float nits);
float PLpq2cd(float signal);

extern const unsigned ParametricLutProgramVersion;

class ParametricLut
{
public:
    enum InputColorSpace {
        Slog3Sgamut3 = 0, Slog3Sgamut3Cine, Slog3BT2020, LogC, LogC4, Vlog, RedLog3G10, CanonLog2,
        CanonLog3, HDR10, HLG, HLG709_Extended, HLG_Extended, BT709, BT709_Extended, P3D65PQ,
        P3DCIGamma26, XYZGamma26, ACEScct, InputColorSpaceCount = 32
    };
    enum OutputColorSpace {
        OutHDR10 = 0, OutHDR10_Clamp100 = 1, OutHDR10_P3_Constrained = 2, OutHLG = 5, OutHLG_Clamp100 = 6,
        OutHLG709_Extended = 7, OutHLG709_Extended_Clamp100 = 8, OutHLG_Extended = 9,
        OutHLG_Extended_Clamp100 = 10, OutSlog3Sgamut3 = 11, OutSlog3BT2020 = 12, OutBT709 = 13,
        OutBT709_Extended = 14, OutLogC = 15, OutLogC4 = 16, OutP3DCIGamma26 = 17, OutXYZGamma26 = 18,
        OutACEScct = 19, OutputColorSpaceCount = 47
    };
    enum Look { LookNone = 0, LookCount = 25 };
    enum ColorSpace { ColorSpaceBT709 = 0, ColorSpaceBT2020 = 1 };

    // One table of the set: the file bytes as read and, after first use, the
    // decoded lattice in 8.24.
    struct lut
    {
        std::unique_ptr<char[]> data;
        int byteCount = 0;
        bool scaled = false;
        std::atomic<int*> table{nullptr};
        std::unique_ptr<int[]> storage;
        // The data did not decode to a whole lattice; the table holds zeros.
        std::atomic<bool> failed{false};
    };

    // Where a file of the set goes.
    enum TableGroup { GroupInput, GroupOutput, GroupTvInput, GroupTvOutput, GroupAdjustment, GroupLook,
                      GroupFurther };
    struct FileEntry
    {
        const char* baseName;
        TableGroup group;
        int index;
        bool scaled;
    };
    // The 142 files in load order.
    static const std::vector<FileEntry>& fileList();

    // Adjustment tables, by index.
    enum Adjustment { SDRSoftness = 0, HdrRange, HdrAmount, Modifier_Bt2408Clamp, ConstrainRec709,
                      ConstrainP3, AdjustmentCount };
    // Further tables, by index.
    enum Further {
        HlgExtendedToPq = 0, PqToHlgExtended, RollUpHigh, RollUpLow, RollDownHigh, RollDownLow,
        TvDownAmbientSurround, TvUpAmbientSurround, TvDownDynamicRange, TvHdrToSdrNorm, TvHdrToSdrRT,
        TvKneeDownHDR, TvKneeDownSDR, TvKneeUpHDR, TvKneeUpSDR, TvSdrToHdrNorm, TvSdrToHdrRT,
        TvHdrUnityRemap, TvSdrUnityRemap, TvUpDynamicRange, TvUpColorfulness, TvDownColorfulness,
        FurtherCount
    };

    ParametricLut(const char* folder, int cubeEdge);
    ~ParametricLut();
    ParametricLut(const ParametricLut&) = delete;
    ParametricLut& operator=(const ParametricLut&) = delete;

    int LoadLut(lut& l, const char* folder, const char* name, int version, bool scaled);
    void SetCompressedLut(lut& l, char* data, int byteCount, bool scaled);
    bool UncompressLut(lut& l, unsigned char* spare, unsigned char* target);
    // The decoded table; decodes on first use. Never null: a table that cannot be
    // decoded reads as zeros and is noted (see consultedFailedTable).
    int* getLut(lut& l);

    int SetColorCorrection(const std::array<float, 24>& values);
    int SetColorCorrectionTv(const std::array<float, 20>& values, int roundtrip);
    int UpdateHDR10Luts();
    unsigned getVersion(int& lutVersion, int& programVersion) const;

    static const char* getColorSpaceString(int space);
    static const char* getOutColorSpaceString(int space);
    static const char* getLookString(int look);

    static float CFLog2Gamma(float v);
    static float CFLog2GammaTV2(float v);
    static float Gamma2CFLog(float g);
    static float Gamma2CFLogTV2(float g);
    static void ColorConv(float& r, float& g, float& b, ColorSpace from, ColorSpace to);
    static void MakeConversionMatrix(ColorSpace from, ColorSpace to, float* m);

    // Rendering (8.24 colours, in place).
    int FunctionLookUp(int a, int offset, const int* table) const;
    int PowLookUp(int x, int e) const;
    void TetrahedralLookUp(int& r, int& g, int& b, const int* table) const;
    void TetrahedralLutLookUp(int& r, int& g, int& b, lut& l);
    bool NoConversion() const;
    void RenderPixel(int& r, int& g, int& b);

    // Input and output tables of the live chain for the configured spaces.
    struct LiveChoice
    {
        int inputIndex;
        int outputIndex;
        bool looks;
    };
    LiveChoice liveTableChoice() const;

    // Cube rendering into out (N^3 points of three 16-bit values, red fastest).
    // Each returns false when a table it consulted was missing or undecodable
    // (its zeros were used), or a render thread failed.
    bool RenderLutRange(unsigned short* out, int N, int first, int last);
    bool RenderLut(unsigned short* out, int N);
    bool RenderLutMulti(unsigned short* out, int N, int part, int parts);

    // Tables, for the personality and tests.
    lut& inputLut(int i) { return inputLuts[i]; }
    lut& outputLut(int i) { return outputLuts[i]; }
    lut& tvInputLut(int i) { return tvInputLuts[i]; }
    lut& tvOutputLut(int i) { return tvOutputLuts[i]; }
    lut& adjustmentLut(int i) { return adjustmentLuts[i]; }
    lut& lookLut(int i) { return lookLuts[i]; }
    lut& furtherLut(int i) { return furtherLuts[i]; }
    lut& tableFor(TableGroup group, int index);
    int cubeEdgeOf() const { return cubeEdge; }
    float codeValue(int code) const { return codeTable[code + 32768]; }
    bool consultedFailedTable() const { return failedTableConsulted.load(); }
    // Test seam: the next `count` first-use decodings fail to take the lock.
    static void failNextDecodeLocks(int count);

    // Parameters (8.24 unless marked).
    int inputSpace = 9;
    int outputSpace = 13;
    int renderMode = 0;
    int lookA = 1;
    int lookB = 2;
    int liftMaster = 0, liftRed = 0, liftGreen = 0, liftBlue = 0;
    int gainMaster, gainRed, gainGreen, gainBlue;
    int liveGammaRed, liveGammaGreen, liveGammaBlue;
    int softness = 0;
    int rangeAmount = 0;
    int ambientAmount = 0;
    int kneeAmount = 0;
    int curveRoll = 0;
    int bt2408Amount = 0;
    int saturation;
    int lutInputScale;
    int lookMix;
    int whiteGainRed, whiteGainGreen, whiteGainBlue;
    int tvGammaRed, tvGammaGreen, tvGammaBlue;
    float peakNits = 1000.0f;
    int peakBlend = 0;
    int peakLowLut = 0;  // index into the output tables
    int peakHighLut = 0;

private:
    // What a render decides once from the parameters rather than at every point.
    struct RenderPlan
    {
        bool identity; // NoConversion()
        LiveChoice choice;
        std::vector<int> lattice; // the 8.24 value of each lattice index
    };
    RenderPlan renderPlan(int N) const;
    // Colours are rendered in batches of up to kBatch, each step over the whole batch.
    struct Rgb
    {
        int v[3];
    };
    static constexpr int kBatch = 64;
    void renderPixels(Rgb* px, int n, const RenderPlan& plan);
    // Points (ir, ig, ib) with ir in [first, last), red fastest as the output lies.
    void renderRow(unsigned short* out, int N, int ig, int ib, int first, int last, const RenderPlan& plan);
    void renderRange(unsigned short* out, int N, int first, int last);
    void renderLive(Rgb* px, int n, const LiveChoice& choice);
    void renderTv(Rgb* px, int n);
    // Batch steps: a lookup in place; a blend away from a lookup (prescaled by lutInputScale
    // or not); a mix of two lookups (TetrahedralLutLookUp's or plain); a 1D function of one of
    // the engine's own tables; a product per component; the saturation.
    void lookUpAll(Rgb* px, int n, lut& l);
    // out[i] = the lookup of in[i] (scaled by lutInputScale first where prescale is set), for
    // n up to kBatch; out may be in.
    void lookUpBatch(const Rgb* in, Rgb* out, int n, lut& l, bool prescale);
    void blendAwayAll(Rgb* px, int n, lut& l, int amount, bool prescale);
    void mixAll(Rgb* px, int n, lut& a, lut& b, int mix, bool scaledLookups);
    void functionAll(Rgb* px, int n, const int* table);
    void scaleAll(Rgb* px, int n, const int* factors);
    void saturateAll(Rgb* px, int n);
    void lookUp(int& r, int& g, int& b, lut& l) { TetrahedralLookUp(r, g, b, getLut(l)); }
    void buildFunctionTables();
    void setWhiteBalance(float exposure, float temperature, float tint);
    const int* zeroTable();

    int cubeEdge;
    int lutVersion = 0;
    lut inputLuts[InputColorSpaceCount];
    lut outputLuts[OutputColorSpaceCount];
    lut tvInputLuts[InputColorSpaceCount];
    lut tvOutputLuts[OutputColorSpaceCount];
    std::vector<int> cfLogToGamma, cfLogToGammaTv, gammaToCfLog, gammaToCfLogTv;
    std::vector<int> powTables; // 129 tables of 65536, table k at k * 65536
    lut adjustmentLuts[AdjustmentCount];
    lut lookLuts[LookCount];
    std::vector<float> codeTable;
    lut furtherLuts[FurtherCount];
    std::vector<unsigned char> readBuffer, decodeBuffer;
    std::mutex decodeLock;
    std::unique_ptr<int[]> zeros;
    std::atomic<bool> failedTableConsulted{false};
};

#endif
