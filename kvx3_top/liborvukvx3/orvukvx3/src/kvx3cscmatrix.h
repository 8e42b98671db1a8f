// The 3x3 matrix of a colour-space converter with its input and output offsets, the standard
// presets and the arithmetic that builds custom matrices from them. A plain value: it touches
// no hardware (the enhanced converter turns it into register words).
#ifndef KVX3CSCMATRIX_H
#define KVX3CSCMATRIX_H

#include <cstdint>

// Presets; 0 and 1 are also the basic converter's matrix-select values.
enum KVX3ColorSpaceMatrixType : uint32_t
{
    KVX3_MatrixType_Rec709 = 0,
    KVX3_MatrixType_Rec601 = 1,
    KVX3_MatrixType_Custom = 2,
    KVX3_MatrixType_Identity = 3,
    KVX3_MatrixType_YCbCrToYCbCr = 4,
    KVX3_MatrixType_FullRGBToYCbCr709 = 5,
    KVX3_MatrixType_FullRGBToYCbCr601 = 6,
    KVX3_MatrixType_SmpteRGBToYCbCr709 = 7,
    KVX3_MatrixType_SmpteRGBToYCbCr601 = 8,
    KVX3_MatrixType_YCbCr709ToFullRGB = 9,
    KVX3_MatrixType_YCbCr601ToFullRGB = 10,
    KVX3_MatrixType_YCbCr709ToSmpteRGB = 11,
    KVX3_MatrixType_YCbCr601ToSmpteRGB = 12,
    KVX3_MatrixType_YCbCr601To709 = 13,
    KVX3_MatrixType_YCbCr709To601 = 14,
    KVX3_MatrixType_FullRGBToSmpteRGB = 15,
    KVX3_MatrixType_SmpteRGBToFullRGB = 16,
    KVX3_MatrixType_FullRGBToYCbCr2020 = 17,
    KVX3_MatrixType_SmpteRGBToYCbCr2020 = 18,
    KVX3_MatrixType_YCbCr2020ToFullRGB = 19,
    KVX3_MatrixType_YCbCr2020ToSmpteRGB = 20,
    KVX3_MatrixType_Count = 21
};

// Coefficient index: 3 x row + column; rows are output components, columns input components,
// RGB in the order G, B, R and YCbCr in the order Y, Cb, Cr.
enum KVX3CSCCoeff : uint32_t
{
    KVX3_CSCCoeff0 = 0,
    KVX3_CSCCoeff1,
    KVX3_CSCCoeff2,
    KVX3_CSCCoeff3,
    KVX3_CSCCoeff4,
    KVX3_CSCCoeff5,
    KVX3_CSCCoeff6,
    KVX3_CSCCoeff7,
    KVX3_CSCCoeff8,
    KVX3_CSCCoeffCount
};

// Offsets 0-2 are taken off the input components before the matrix, 3-5 added to the output
// components after it. 2048 is video black and 16384 the chroma midpoint on this scale.
enum KVX3CSCOffset : uint32_t
{
    KVX3_CSCOffsetPre0 = 0,
    KVX3_CSCOffsetPre1,
    KVX3_CSCOffsetPre2,
    KVX3_CSCOffsetPost0,
    KVX3_CSCOffsetPost1,
    KVX3_CSCOffsetPost2,
    KVX3_CSCOffsetCount
};

class CKVX3CSCMatrix
{
public:
    explicit CKVX3CSCMatrix(KVX3ColorSpaceMatrixType type = KVX3_MatrixType_Identity);
    virtual ~CKVX3CSCMatrix();

    // Loads the preset of the type; a type outside the presets gives the identity with zero
    // offsets, and the type is kept as given.
    virtual void InitMatrix(KVX3ColorSpaceMatrixType type);

    // Out-of-range indices read as 0 and are not stored; every setter marks the matrix custom.
    virtual double GetCoefficient(KVX3CSCCoeff index) const;
    virtual void SetCoefficient(KVX3CSCCoeff index, double value);
    virtual int16_t GetOffset(KVX3CSCOffset index) const;
    virtual void SetOffset(KVX3CSCOffset index, int16_t value);

    // this := this x other, and this := other x this.
    virtual void PreMultiply(const CKVX3CSCMatrix& other);
    virtual void PostMultiply(const CKVX3CSCMatrix& other);
    // The diagonal, and a rotation of the two chroma components by the angle.
    virtual void SetGain(double g0, double g1, double g2);
    virtual void SetHueRotate(double degrees);

    // The Add forms saturate at the 16-bit limits.
    virtual void SetPreOffsets(int16_t a, int16_t b, int16_t c);
    virtual void AddPreOffsets(int16_t a, int16_t b, int16_t c);
    virtual void SetPostOffsets(int16_t a, int16_t b, int16_t c);
    virtual void AddPostOffsets(int16_t a, int16_t b, int16_t c);

    // Exact identity of the coefficients (offsets not looked at).
    virtual bool IsUnityMatrix() const;
    // Coefficients and offsets compared exactly; the type is not compared.
    virtual bool operator==(const CKVX3CSCMatrix& other) const;
    virtual bool operator!=(const CKVX3CSCMatrix& other) const;
    // Every coefficient pair within the tolerance (CoeffEqual); offsets not compared.
    virtual bool IsEqual(const CKVX3CSCMatrix& other, double tolerance) const;
    // |a - b| < tolerance.
    virtual bool CoeffEqual(double a, double b, double tolerance) const;

    // The preset last loaded, or custom once changed.
    KVX3ColorSpaceMatrixType GetMatrixType() const { return mType; }

private:
    void ChangeOffsets(uint32_t first, bool add, int16_t a, int16_t b, int16_t c);

    double mCoefficients[KVX3_CSCCoeffCount];
    int16_t mOffsets[KVX3_CSCOffsetCount];
    KVX3ColorSpaceMatrixType mType;
};

#endif // KVX3CSCMATRIX_H
