// The computed stages: the proc amp on a matrix node and the colour corrector on a 1D node,
// both scaled by the pipeline input's range.
#include "TavoLutDevice.h"

#include "procamp.h"

#include <QDebug>
#include <QElapsedTimer>

namespace {

constexpr int kSmpteNarrow = 3; // OAIRgbRange "SMPTE Narrow"

} // namespace

void TavoLutDevice::doProcAmp(KVX3Channel channel, const OpenAPI::OAIProcAmp& procAmp)
{
    qDebug() << "Channel" << channel;
    // The matrix depends on this range, so setStages() updates pipelineInputConfig first and then
    // sets the matrix nodes up again, even when their own stage is unchanged.
    const bool narrow = pipelineInputConfig.getRgbRange().getValue() == kSmpteNarrow;
    pipeline::ProcAmpValues values;
    values.gain = procAmp.getGain();
    values.black = procAmp.getBlack();
    values.hue = procAmp.getHue();
    values.sat = procAmp.getSat();
    qDebug() << "doProcAmp";
    QElapsedTimer timer;
    // The time logged at the end covers both working out the matrix and handing it to the card.
    timer.start();
    const TavoMatrixContainer matrix = pipeline::procAmpMatrix(values, narrow);
    setMatrixData(channel, &matrix);
    qDebug() << "doProcAmp end time" << timer.elapsed();
}

void TavoLutDevice::doColorCorrector(KVX3Channel channel, const OpenAPI::OAIColorCorrector& corrector)
{
    // The 1D nodes sit on channels 1 to 4; for a higher channel nothing is computed or sent.
    if (channel > KVX3_CHANNEL4)
        return;
    const bool narrow = pipelineInputConfig.getRgbRange().getValue() == kSmpteNarrow;
    pipeline::ColorCorrectorValues values;
    // Index 0 is red, 1 green and 2 blue in all three arrays.
    values.gain[0] = corrector.getGainRed();
    values.gain[1] = corrector.getGainGreen();
    values.gain[2] = corrector.getGainBlue();
    values.black[0] = corrector.getBlackRed();
    values.black[1] = corrector.getBlackGreen();
    values.black[2] = corrector.getBlackBlue();
    values.gamma[0] = corrector.getGammaRed();
    values.gamma[1] = corrector.getGammaGreen();
    values.gamma[2] = corrector.getGammaBlue();
    // These powers are worked out for the log only; values.gamma keeps the numbers as the
    // configuration gives them, and colorCorrectorTable() receives those.
    qDebug() << "color corrector powers" << pipeline::translateUIGamma(values.gamma[0])
             << pipeline::translateUIGamma(values.gamma[1])
             << pipeline::translateUIGamma(values.gamma[2]);
    Tavo1DLUTContainer table;
    pipeline::colorCorrectorTable(values, narrow, table);
    apply1DTable(channel, table);
}
