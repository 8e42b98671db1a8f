/*
 * Loads a 3x3 coefficient matrix and six offsets from a table of presets, then changes them in
 * place by products, gain, hue rotation and offset edits. InitMatrix replaces the whole state; the
 * other changing methods touch only their own part and mark the type custom, so order matters when
 * they are combined. The two products work on coefficients alone and leave the object's own
 * offsets standing, so a caller that chains conversions sets the offsets itself.
 */
#include "kvx3cscmatrix.h"

#include <cmath>
#include <limits>

namespace {

struct CSCPreset
{
    double coefficients[KVX3_CSCCoeffCount];  // row by row
    int16_t offsets[KVX3_CSCOffsetCount];     // pre 0-2, post 3-5
};

// Serves as the preset for types 0-3, as the fallback for unknown types and as the reference in
// IsUnityMatrix, so a change here reaches all three.
constexpr CSCPreset kCSCIdentity = {{1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0, 0, 0, 0}};

// The presets by type, as the hardware's documentation gives them (not recomputed from the
// standards' luma weights). Types 0-3 are the identity.
constexpr CSCPreset kCSCPresets[KVX3_MatrixType_Count] = {
    kCSCIdentity,
    kCSCIdentity,
    kCSCIdentity,
    kCSCIdentity,
    {{1, 0, 0, 0, 1, 0, 0, 0, 1}, {2048, 16384, 16384, 2048, 16384, 16384}},
    {{0.612427, 0.061829, 0.182068, -0.337585, 0.437927, -0.100342, -0.397766, -0.040161, 0.437927},
     {0, 0, 0, 2048, 16384, 16384}},
    {{0.502655, 0.097626, 0.256042, -0.290131, 0.437927, -0.147797, -0.366699, -0.071228, 0.437927},
     {0, 0, 0, 2048, 16384, 16384}},
    {{0.71521, 0.072205, 0.212585, -0.394226, 0.511414, -0.117188, -0.464508, -0.046906, 0.511414},
     {2048, 2048, 2048, 2048, 16384, 16384}},
    {{0.587006, 0.113983, 0.299011, -0.338837, 0.511414, -0.172577, -0.428253, -0.08316, 0.511414},
     {2048, 2048, 2048, 2048, 16384, 16384}},
    {{1.167786, -0.213898, -0.534515, 1.167786, 2.118591, 0, 1.167786, 0, 1.797974},
     {2048, 16384, 16384, 0, 0, 0}},
    {{1.167786, -0.392944, -0.815399, 1.167786, 2.023163, 0, 1.167786, 0, 1.600708},
     {2048, 16384, 16384, 0, 0, 0}},
    {{1, -0.183167, -0.457642, 1, 1.814148, 0, 1, 0, 1.539673}, {2048, 16384, 16384, 2048, 2048, 2048}},
    {{1, -0.336426, -0.698181, 1, 1.732483, 0, 1, 0, 1.370728}, {2048, 16384, 16384, 2048, 2048, 2048}},
    {{1, -0.11554975, -0.20793764, 0, 1.01863972, 0.11461795, 0, 0.07504945, 1.02532707},
     {0, 0, 0, 0, 0, 0}},
    {{1, 0.09931166, 0.19169955, 0, 0.98985381, -0.11065251, 0, -0.07245296, 0.98339782},
     {0, 0, 0, 0, 0, 0}},
    {{0.856321, 0, 0, 0, 0.856321, 0, 0, 0, 0.856321}, {0, 0, 0, 2048, 2048, 2048}},
    {{1.167786, 0, 0, 0, 1.167786, 0, 0, 0, 1.167786}, {2048, 2048, 2048, 0, 0, 0}},
    {{0.58057, 0.05078, 0.22495, -0.31563, 0.43793, -0.1223, -0.40271, -0.03522, 0.43793},
     {0, 0, 0, 2048, 16384, 16384}},
    {{0.678009, 0.059296, 0.262695, -0.368591, 0.511414, -0.142822, -0.470276, -0.041138, 0.511414},
     {2048, 2048, 2048, 2048, 16384, 16384}},
    {{1.167786, -0.187877, -0.652337, 1.167786, 2.148061, 0, 1.167786, 0, 1.683611},
     {2048, 16384, 16384, 0, 0, 0}},
    {{1, -0.160889, -0.558594, 1, 1.839386, 0, 1, 0, 1.441681}, {2048, 16384, 16384, 2048, 2048, 2048}},
};

// The hue rotation's own value of pi.
constexpr double kCSCHuePi = 3.1415926536;

// Clamps instead of wrapping: 16384 + 16384 = 32768 is one past the limit and gives 32767, where
// plain narrowing would give -32768.
int16_t CSCSaturatingAdd(int16_t a, int16_t b)
{
    // Two 16-bit values cannot overflow 32 bits, so the limits can be tested before narrowing.
    const int32_t sum = int32_t(a) + int32_t(b);
    if (sum > std::numeric_limits<int16_t>::max())
        return std::numeric_limits<int16_t>::max();
    if (sum < std::numeric_limits<int16_t>::min())
        return std::numeric_limits<int16_t>::min();
    return int16_t(sum);
}

}  // namespace

CKVX3CSCMatrix::CKVX3CSCMatrix(KVX3ColorSpaceMatrixType type)
{
    // Not through the virtual slot: a constructor always loads this class's presets.
    CKVX3CSCMatrix::InitMatrix(type);
}

CKVX3CSCMatrix::~CKVX3CSCMatrix() = default;

void CKVX3CSCMatrix::InitMatrix(KVX3ColorSpaceMatrixType type)
{
    // The unsigned comparison keeps the table index within 0-20; type 21, for instance, takes the
    // identity.
    const CSCPreset& preset = uint32_t(type) < uint32_t(KVX3_MatrixType_Count) ? kCSCPresets[type] : kCSCIdentity;
    for (uint32_t i = 0; i < KVX3_CSCCoeffCount; ++i)
        mCoefficients[i] = preset.coefficients[i];
    for (uint32_t i = 0; i < KVX3_CSCOffsetCount; ++i)
        mOffsets[i] = preset.offsets[i];
    // Stored even when the fallback was used, so the type alone does not prove that a preset was
    // found.
    mType = type;
}

double CKVX3CSCMatrix::GetCoefficient(KVX3CSCCoeff index) const
{
    return uint32_t(index) < KVX3_CSCCoeffCount ? mCoefficients[index] : 0.0;
}

void CKVX3CSCMatrix::SetCoefficient(KVX3CSCCoeff index, double value)
{
    if (uint32_t(index) < KVX3_CSCCoeffCount)
        mCoefficients[index] = value;
    // Runs for an out-of-range index too: the coefficients then stay as they were, but the type
    // still turns custom.
    mType = KVX3_MatrixType_Custom;
}

int16_t CKVX3CSCMatrix::GetOffset(KVX3CSCOffset index) const
{
    return uint32_t(index) < KVX3_CSCOffsetCount ? mOffsets[index] : 0;
}

void CKVX3CSCMatrix::SetOffset(KVX3CSCOffset index, int16_t value)
{
    if (uint32_t(index) < KVX3_CSCOffsetCount)
        mOffsets[index] = value;
    mType = KVX3_MatrixType_Custom;
}

// Rows are outputs, so this x other applies `other` to the input first and the present matrix
// second.
void CKVX3CSCMatrix::PreMultiply(const CKVX3CSCMatrix& other)
{
    // Collected apart because each old coefficient is needed for three results; writing in place
    // would spoil later sums. It also lets a matrix be multiplied by itself.
    double product[KVX3_CSCCoeffCount];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
        {
            double sum = 0.0;
            // For r = 1, c = 2 this sums [3]*other[2] + [4]*other[5] + [5]*other[8] into
            // product[5].
            for (int k = 0; k < 3; ++k)
                sum += mCoefficients[3 * r + k] * other.mCoefficients[3 * k + c];
            product[3 * r + c] = sum;
        }
    for (uint32_t i = 0; i < KVX3_CSCCoeffCount; ++i)
        mCoefficients[i] = product[i];
    mType = KVX3_MatrixType_Custom;
}

// Gets other x this by running PreMultiply on a copy of `other`, which stays unchanged. Only
// coefficients are copied back, so the offsets of `other` are dropped with the copy.
void CKVX3CSCMatrix::PostMultiply(const CKVX3CSCMatrix& other)
{
    CKVX3CSCMatrix left(other);
    left.PreMultiply(*this);
    for (uint32_t i = 0; i < KVX3_CSCCoeffCount; ++i)
        mCoefficients[i] = left.mCoefficients[i];
    mType = KVX3_MatrixType_Custom;
}

// Replaces the diagonal and does not scale what is there. Off-diagonal terms stay, so a pure gain
// needs an identity to start from; to scale a preset, build the gain in its own matrix and
// multiply.
void CKVX3CSCMatrix::SetGain(double g0, double g1, double g2)
{
    mCoefficients[0] = g0;
    mCoefficients[4] = g1;
    mCoefficients[8] = g2;
    mType = KVX3_MatrixType_Custom;
}

// Overwrites the lower right 2x2 block and leaves row 0 and column 0 alone. It shares coefficients
// 4 and 8 with SetGain, so the later of the two calls wins there; combine them by multiplying
// separate matrices.
void CKVX3CSCMatrix::SetHueRotate(double degrees)
{
    // 90 degrees gives about 1.5708 radians: the cosines come to nearly 0, [5] to nearly 1 and [7]
    // to nearly -1, so the second output takes the third input and the third takes the negated
    // second.
    const double a = degrees * kCSCHuePi / 180.0;
    mCoefficients[4] = std::cos(a);
    mCoefficients[5] = std::sin(a);
    mCoefficients[7] = -std::sin(a);
    mCoefficients[8] = std::cos(a);
    mType = KVX3_MatrixType_Custom;
}

// Three offsets from `first` on, replaced or (saturating: a sum beyond 16 bits would turn a
// large offset into one of the opposite sign) added to.
void CKVX3CSCMatrix::ChangeOffsets(uint32_t first, bool add, int16_t a, int16_t b, int16_t c)
{
    const int16_t values[3] = {a, b, c};
    // `first` has to be 0 or 3, as the four callers pass it, to keep the three writes inside one
    // half of the array.
    for (uint32_t i = 0; i < 3; ++i)
        mOffsets[first + i] = add ? CSCSaturatingAdd(mOffsets[first + i], values[i]) : values[i];
    mType = KVX3_MatrixType_Custom;
}

void CKVX3CSCMatrix::SetPreOffsets(int16_t a, int16_t b, int16_t c)
{
    ChangeOffsets(KVX3_CSCOffsetPre0, false, a, b, c);
}

void CKVX3CSCMatrix::SetPostOffsets(int16_t a, int16_t b, int16_t c)
{
    ChangeOffsets(KVX3_CSCOffsetPost0, false, a, b, c);
}

void CKVX3CSCMatrix::AddPreOffsets(int16_t a, int16_t b, int16_t c)
{
    ChangeOffsets(KVX3_CSCOffsetPre0, true, a, b, c);
}

void CKVX3CSCMatrix::AddPostOffsets(int16_t a, int16_t b, int16_t c)
{
    ChangeOffsets(KVX3_CSCOffsetPost0, true, a, b, c);
}

// No tolerance is applied: after SetHueRotate(360) the sines are tiny but not zero, so the answer
// is false. IsEqual against an identity suits computed matrices.
bool CKVX3CSCMatrix::IsUnityMatrix() const
{
    for (uint32_t i = 0; i < KVX3_CSCCoeffCount; ++i)
        if (mCoefficients[i] != kCSCIdentity.coefficients[i])
            return false;
    return true;
}

// Matrices loaded with types 0-3 compare equal, as they share their numbers. A NaN coefficient
// makes a matrix unequal even to itself.
bool CKVX3CSCMatrix::operator==(const CKVX3CSCMatrix& other) const
{
    for (uint32_t i = 0; i < KVX3_CSCCoeffCount; ++i)
        if (mCoefficients[i] != other.mCoefficients[i])
            return false;
    for (uint32_t i = 0; i < KVX3_CSCOffsetCount; ++i)
        if (mOffsets[i] != other.mOffsets[i])
            return false;
    return true;
}

bool CKVX3CSCMatrix::operator!=(const CKVX3CSCMatrix& other) const
{
    return !(*this == other);
}

// Each pair goes through the virtual CoeffEqual, so an override of that changes the result here as
// well.
bool CKVX3CSCMatrix::IsEqual(const CKVX3CSCMatrix& other, double tolerance) const
{
    for (uint32_t i = 0; i < KVX3_CSCCoeffCount; ++i)
        if (!CoeffEqual(mCoefficients[i], other.mCoefficients[i], tolerance))
            return false;
    return true;
}

// The comparison is strict: with a tolerance of 0 even identical values fail, so exact matches
// need operator==.
bool CKVX3CSCMatrix::CoeffEqual(double a, double b, double tolerance) const
{
    return std::fabs(a - b) < tolerance;
}
