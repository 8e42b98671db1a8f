// CLUTHandler: reading any LUT format OpenColorIO knows.
#include "lut_handler.h"

#include <OpenColorIO/OpenColorIO.h>

#include <QDebug>
#include <QFileInfo>

#include <cmath>

namespace OCIO = OCIO_NAMESPACE;

namespace {

struct TransformTypeName
{
    OCIO::TransformType type;
    const char* name;
};

// A type absent here is logged by its number, so adding a row changes the log and not what the
// reader below handles.
constexpr TransformTypeName kTransformTypeNames[] = {
    {OCIO::TRANSFORM_TYPE_LUT3D, "TRANSFORM_TYPE_LUT3D"},
    {OCIO::TRANSFORM_TYPE_LUT1D, "TRANSFORM_TYPE_LUT1D"},
    {OCIO::TRANSFORM_TYPE_MATRIX, "TRANSFORM_TYPE_MATRIX"},
};

QString transformTypeName(OCIO::TransformType type)
{
    for (const TransformTypeName& row : kTransformTypeNames) {
        if (row.type == type)
            return QLatin1String(row.name);
    }
    return QString::number(static_cast<int>(type));
}

void logMetadata(const OCIO::FormatMetadata& metadata)
{
    const int count = metadata.getNumAttributes();
    qDebug() << "NumAttributes" << count;
    for (int i = 0; i < count; ++i) {
        qDebug() << "Name" << metadata.getAttributeName(i);
        qDebug() << "Value" << metadata.getAttributeValue(i);
    }
}

// Values that are not finite numbers never reach the hardware tables.
struct NonFiniteValue
{
};

// Widens one table entry to double, or throws NonFiniteValue, which readLUTFileWithOCIO catches to
// give up on the whole file. Throwing gets out of the nested table loops at the first NaN or
// infinity.
RGBValues<double> checked(float r, float g, float b)
{
    if (!std::isfinite(r) || !std::isfinite(g) || !std::isfinite(b))
        throw NonFiniteValue{};
    return {r, g, b};
}

// The input domain a scale-and-offset matrix ahead of a table stands for (how OpenColorIO
// gives a file's domain); false for any other matrix.
bool domainOfMatrix(const OCIO::MatrixTransform& matrix, LutDomain& domain)
{
    // OpenColorIO gives the matrix as 4x4 in row order: m[row * 4 + column] is the weight of input
    // column in output row.
    double m[16];
    double offset[4];
    matrix.getMatrix(m);
    matrix.getOffset(offset);
    double ends[2][3];
    for (int row = 0; row < 3; ++row) {
        // The fourth column is tested too, so a matrix that mixes alpha into a colour is turned
        // down; the alpha row itself is not looked at.
        for (int column = 0; column < 4; ++column)
            if (column != row && m[row * 4 + column] != 0.0)
                return false;
        // Diagonal elements lie five apart: 0, 5 and 10. A zero scale has no inverse and would
        // divide by zero below.
        const double scale = m[row * 5];
        if (scale == 0.0)
            return false;
        // Solves scale * x + offset for the results 0 and 1. A scale of 0.5 with an offset of 0.25
        // gives the domain -0.5 to 1.5.
        ends[0][row] = -offset[row] / scale;
        ends[1][row] = (1.0 - offset[row]) / scale;
    }
    domain = {{ends[0][0], ends[0][1], ends[0][2]}, {ends[1][0], ends[1][1], ends[1][2]}};
    // The domain is already overwritten when this is false, so the caller has to reset it.
    return domain.isValid();
}

} // namespace

// Lets OpenColorIO parse the file, then fills the tables in one of two ways: CLF and CTF files are
// sampled through the whole transform into a 3D table, others have their first 3D and first 1D
// table copied entry by entry. OpenColorIO errors and non-finite values arrive as exceptions and
// are turned into errorText and false at the end.
bool CLUTHandler::readLUTFileWithOCIO(QString name)
{
    // Cleared before reading, since the loop below takes a nonzero size to mean that a table of
    // that kind has already been read.
    fileType = LutFileTypeNone;
    infoText.clear();
    typeText = QStringLiteral("Unknown File Type");
    errorText = QStringLiteral("No Error");
    lut3DSize = 0;
    lut1DSize = 0;
    resetInputMappings();

    const QString suffix = QFileInfo(name).suffix();
    qDebug() << OCIO::GetVersion();

    // Sizes go back to 0 because a failure can come midway through a table, when its size is
    // already set.
    auto fail = [this](const QString& reason) {
        fileType = LutFileTypeNone;
        lut3DSize = 0;
        lut1DSize = 0;
        qDebug().noquote() << "OpenColorIO Error: " + reason;
        errorText = reason;
        return false;
    };

    try {
        OCIO::ConstConfigRcPtr config = OCIO::Config::CreateRaw();
        OCIO::FileTransformRcPtr transform = OCIO::FileTransform::Create();
        transform->setSrc(name.toUtf8().constData());
        transform->setInterpolation(OCIO::INTERP_BEST);
        OCIO::ConstProcessorRcPtr processor = config->getProcessor(transform);

        setFileTypeFromExtension(suffix);

        OCIO::GroupTransformRcPtr group = processor->createGroupTransform();
        logMetadata(processor->getFormatMetadata());

        if (fileType != LutFileTypeCTF && fileType != LutFileTypeCLF) {
            LutDomain domain; // of the next table, from the matrix ahead of it
            for (int i = 0; i < group->getNumTransforms(); ++i) {
                OCIO::ConstTransformRcPtr item = group->getTransform(i);
                const OCIO::TransformType type = item->getTransformType();
                qDebug().noquote() << "TransformType = " + transformTypeName(type);
                if (type == OCIO::TRANSFORM_TYPE_MATRIX) {
                    if (!domainOfMatrix(*OCIO::DynamicPtrCast<const OCIO::MatrixTransform>(item), domain))
                        domain = LutDomain();
                    continue;
                }
                // Taking and clearing the domain here ties a matrix to the transform right after
                // it: a matrix followed by some other transform, or by a table that is skipped,
                // has no effect on later tables.
                const LutDomain tableDomain = domain;
                domain = LutDomain();
                if (type == OCIO::TRANSFORM_TYPE_LUT3D) {
                    if (lut3DSize != 0) {
                        qInfo() << "Aleady decoded 1 3DLUT";
                        continue;
                    }
                    auto lut = OCIO::DynamicPtrCast<const OCIO::Lut3DTransform>(item);
                    const int n = static_cast<int>(lut->getGridSize());
                    qDebug() << "LUT3D Size" << n;
                    lut3DSize = n;
                    lut3D.resize(n * n * n);
                    logMetadata(lut->getFormatMetadata());
                    // Red runs fastest: with n = 33, the point r 1, g 2, b 3 goes to 1 + 66 + 3267
                    // = 3334.
                    for (int b = 0; b < n; ++b)
                        for (int g = 0; g < n; ++g)
                            for (int r = 0; r < n; ++r) {
                                float vr, vg, vb;
                                lut->getValue(r, g, b, vr, vg, vb);
                                upload3DLutbyIndex(checked(vr, vg, vb), r + n * g + n * n * b);
                            }
                    lut3DDomain = tableDomain;
                    if (n != kLut3DHardwareEdge)
                        resize3DLut(kLut3DHardwareEdge);
                    errorCode = ErrorNone;
                } else if (type == OCIO::TRANSFORM_TYPE_LUT1D) {
                    if (lut1DSize != 0) {
                        qInfo() << "Alreaded decoded 1 1D LUT";
                        continue;
                    }
                    auto lut = OCIO::DynamicPtrCast<const OCIO::Lut1DTransform>(item);
                    const int length = static_cast<int>(lut->getLength());
                    qDebug() << "LUT1D Size" << length;
                    lut1DSize = length;
                    lut1D.resize(length);
                    for (int k = 0; k < length; ++k) {
                        float vr, vg, vb;
                        lut->getValue(k, vr, vg, vb);
                        upload1DLutbyIndex(checked(vr, vg, vb), k);
                    }
                    lut1DDomain = tableDomain;
                    if (length != kLut1DHardwareEntries)
                        resize1DLut(kLut1DHardwareEntries);
                }
            }
        } else {
            // Common LUT Format and Color Transform Format: sample the whole transform.
            OCIO::ConstCPUProcessorRcPtr cpu =
                processor->getOptimizedCPUProcessor(static_cast<OCIO::OptimizationFlags>(0xFFFFFFFFu));
            const int n = kLut3DHardwareEdge;
            lut3DSize = n;
            lut3D.resize(kLut3DHardwareEntries);
            for (int b = 0; b < n; ++b)
                for (int g = 0; g < n; ++g)
                    for (int r = 0; r < n; ++r) {
                        // A step is 32/1024, so index 16 samples 0.5 and index 32 samples 1.0,
                        // both exact in binary floating point.
                        float rgb[3] = {r * 32.0f / 1024.0f, g * 32.0f / 1024.0f, b * 32.0f / 1024.0f};
                        cpu->applyRGB(rgb);
                        lut3D[r + n * g + n * n * b] = checked(rgb[0], rgb[1], rgb[2]);
                    }
        }
    } catch (const OCIO::Exception& e) {
        return fail(QString::fromUtf8(e.what()));
    } catch (const NonFiniteValue&) {
        return fail(QStringLiteral("LUT holds a value that is not a finite number"));
    }
    // A size still at 0 tells which kind of table the file did not give; a sampled CLF or CTF file
    // sets the 3D size alone.
    return true;
}
