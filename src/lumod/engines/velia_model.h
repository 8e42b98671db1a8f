// The Velia conversion model: one process-wide parameter block, derived from the
// configuration, and process(), which converts one narrow-range RGB sample.
#ifndef LUMOD_ENGINES_VELIA_MODEL_H
#define LUMOD_ENGINES_VELIA_MODEL_H

#include "bt2100_math.h"

namespace velia {

// Directions, in the order of the configuration's conversion list.
enum Direction {
    HlgToSdr = 0,
    SdrToHlg = 1,
    HlgCompress = 2,
    PqToSdr = 3,
    SdrToPq = 4,
    PqCompress = 5,
    HlgToPq = 6,
    PqToHlg = 7,
};

struct VeliaParams
{
    int direction = 0;
    int mode = 0; // 0 display light, 1 scene light
    float c2 = 0.0f;
    float k2 = 1.0f;
    float hlgKnee = 1.0f;
    float c1 = 0.0f;
    float k1 = 1.0f;
    int lumaMax = 1;
    int clamping = 2;
    int sdr_style = 0;
    float hlgRef = 75.0f;
    float hlgRefFloat = 0.75f;
    float sdrRef = 100.0f;
    float L_W = 1000.0f;
    bool comp100 = false;
    float scale = 0.0f;
    bool stretch_black = true;

    // Optional stages, never switched on by the system.
    float lookLift = 0.0f;
    float lookGamma = 1.0f;
    float lookExposure = 0.0f;
    float lookSat = 1.0f;
    bool lookInvert = false;
    bool p3LimitedInput = false;
    bool p3LimitedOutput = false;
    bool p3MethodB = false;
    bool constLum = true;
    bool doCompensate = false;
};

// The block of this process. Written only while a configuration is derived.
VeliaParams& veliaParams();
// Back to the start values (for tests and a fresh personality).
void resetVeliaParams();

// Enumeration numbers of the REST model (1-based in list order, 0 = no value).
namespace config {
enum Conversion { ConvHlgToSdr = 1, ConvSdrToHlg, ConvHlgCompress, ConvPqToSdr, ConvSdrToPq,
                  ConvPqCompress, ConvHlgToPq, ConvPqToHlg };
enum Mode { ModeDisplayLight = 1, ModeSceneLight = 2 };
enum Method { MethodLuma = 1, MethodMaxRgb = 2 };
enum SdrEotf { Eotf24 = 1, Eotf22 = 2, EotfPiecewise24 = 3, EotfPiecewise22 = 4 };
enum Clamping { ClampNone = 1, ClampSubBlacks = 2, Clamp7To109 = 3, Clamp5To105 = 4, Clamp0To100 = 5 };
enum Implementation { ImplEngine = 1, ImplRender = 2 };
} // namespace config

// The configuration values the block is derived from (the REST model's fields;
// enumerations by number).
struct VeliaSettings
{
    bool enabled = false;
    bool gammaComp = false;
    int conversion = 0;
    int mode = 0;
    int method = 0;
    int sdrEotf = 0;
    int clamping = 0;
    int implementation = 0;
    double hdrRef = 0.0;
    double sdrRef = 0.0;
    int hdrPeak = 0;
    double preKnee = 0.0;
    double postKnee = 0.0;
    double preAmount = 0.0;
    double postAmount = 0.0;
};

int getCurrentDirection(int conversion);

// Fills the process-wide block from the configuration.
void deriveVeliaParams(const VeliaSettings& settings);

// One sample through the conversion the block selects.
floatTriple process(float R, float G, float B);

// process() as the list of its steps for the block as it stands, with what they need of the
// block worked out once. The steps before the first that mixes the channels act on each channel alone, so a
// cube render runs them once per lattice value (channelPart) and the rest per point
// (mixedPart); run() gives exactly what process() gives.
class ProcessSteps
{
public:
    ProcessSteps();
    float channelPart(float x) const;
    void mixedPart(floatTriple* v, int n) const;
    floatTriple run(float R, float G, float B) const;

private:
    explicit ProcessSteps(const VeliaParams& p);
    enum Step {
        ShadowLift, PqToNits, NitsToHlgAtLW, Stage1Compress, Stage2Expand709, Stage2Expand2020, HlgToScene,
        HlgToSceneLimited, OotfAtPeak, Scale, ToBT709, SignedSqrt, SdrInverse, SignedSquare, SdrForward, ToBT2020,
        SceneToHlg, DisplayToHlgAtPeak, Stage2Compress709, Stage2Compress2020, ShadowComp, Stage1Expand, OotfAtLW,
        NitsToPq, Ire
    };
    static bool mixes(Step s);
    template <typename Fn>
    auto withChannelFunction(Step s, Fn&& fn) const;
    float channelStep(Step s, float x) const;
    void step(Step s, floatTriple* v, int n) const;

    static constexpr int kMaxSteps = 16;
    Step steps[kMaxSteps] = {};
    int count = 0;
    int firstMixing = 0;
    int sdrStyle;
    bool lumaMax;
    float scale;
    float peak;
    float peakGamma;
    float lw;
    float lwGamma;
    float knee1;
    float knee2;
    float headroom1;
    float headroom2;
    ClampRange clamp;
};

} // namespace velia

#endif
