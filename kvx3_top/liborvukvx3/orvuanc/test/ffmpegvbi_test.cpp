// ffmpeg's VBI readers on our analog lines: readvitc on VITC, readeia608 on line 21.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstdio>
#include <fstream>

#include "ancillarydata_cea608.h"
#include "ancillarydata_timecode.h"

#include "peer_tools.h"

namespace {

using ancpeer::peer;
using ancpeer::readFile;
using ancpeer::run;

// A 720x486 grey frame, black but for our 720 samples on the given rows; ffmpeg's filter output.
std::string filterFrame(const QTemporaryDir& dir, const uint8_t* line, std::initializer_list<int> rows,
                        const std::string& filter)
{
    // 16 is black in 8-bit video range, so a row that gets no samples below holds nothing a reader
    // could take for a waveform.
    std::vector<uint8_t> frame(720 * 486, 16);
    // Reads 720 bytes from line, so the payload must already be generated and at least that long.
    for (int row : rows)
        std::copy_n(line, 720, frame.begin() + row * 720);
    const std::string path = dir.filePath("frame.gray").toStdString();
    // The stream is a temporary: it is closed, and so flushed, at the end of this statement,
    // before ffmpeg opens the file.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(frame.data()), long(frame.size()));
    // Raw video has no header, so the format and size given here must match the frame above. The
    // metadata goes to stdout and errors join it through 2>&1, so a failed run shows up in the
    // returned text.
    return run("ffmpeg -hide_banner -loglevel error -f rawvideo -pix_fmt gray -s 720x486 -i " + path + " -vf " + filter +
               ",metadata=mode=print:file=- -f null - 2>&1");
}

} // namespace

TEST(AncFfmpegVbi, ReadvitcReadsOurVitcLine)
{
    QTemporaryDir dir;
    ORVUAncillaryData_Timecode_VITC vitc;
    vitc.SetTime(ORVUAncillaryData_Timecode_Format(4), 12, 34, 56, 7);
    vitc.SetVITCDataType(ORVUAncillaryData_Timecode_VITC_Type_Timecode);
    ASSERT_EQ(vitc.GeneratePayloadData(), ORVU_STATUS_SUCCESS);
    const std::string out = filterFrame(dir, vitc.GetPayloadData(), {10, 11}, "readvitc=scan_max=20");
    EXPECT_NE(out.find("lavfi.readvitc.tc_str=12:34:56:07"), std::string::npos) << out;
}

TEST(AncFfmpegVbi, Readeia608ReadsOurLine21)
{
    QTemporaryDir dir;
    ORVUAncillaryData_Cea608_Line21 line;
    // 'A' is 0x41 and 'B' is 0x42. Both have two bits set, so odd parity sets bit 7 and ffmpeg
    // reports 0xC1C2.
    line.SetCEA608Characters('A', 'B');
    ASSERT_EQ(line.GeneratePayloadData(), ORVU_STATUS_SUCCESS);
    const std::string out = filterFrame(dir, line.GetPayloadData(), {10, 11}, "readeia608=scan_min=0:scan_max=20");
    EXPECT_NE(out.find("lavfi.readeia608.0.cc=0xC1C2"), std::string::npos) << out;
}
