// Dynamic devices on a simulated board with a dynamic design: the IDs it can become from the
// catalogue, the load that switches register 50, and every failure with its text and line.
#include <gtest/gtest.h>

#include "bitfilegen.h"
#include "driver_fixture.h"
#include "kvx3bitfilemanager.h"
#include "kvx3card.h"

namespace {

// Design 3 version 1: running as bitfile 24 (this board's model), a partial image of bitfile 17.
constexpr uint32_t kDesignWord = 0x03010000;
constexpr KVX3DeviceID kBase = KVX3DeviceID(0x10922400);
constexpr KVX3DeviceID kTarget = KVX3DeviceID(0x10922401);

std::string bitfileSpec(const std::string& path, const char* userID, const char* flags, int body)
{
    return bitfilegen::spec(path, "\"design\": " + bitfilegen::quoted(std::string("tavo_3dlut;UserID=") + userID + flags) +
                                      ", \"body\": " + std::to_string(body));
}

// The card whose second bitstream write meets a refused message request.
class RefusingPartialCard : public CKVX3Card
{
public:
    explicit RefusingPartialCard(kvx3sim::Board& board) : mBoard(board) {}
    bool BitstreamWrite(const KVX3Buffer& bitstream, bool first, bool last) override
    {
        if (++mWrites == 2)
            mBoard.FailRequests(255, 1, EIO);
        return CKVX3Card::BitstreamWrite(bitstream, first, last);
    }

private:
    kvx3sim::Board& mBoard;
    int mWrites = 0;
};

class DynamicDeviceTest : public drivertest::SimBoardFixture
{
protected:
    void SetUp() override
    {
        SimBoardFixture::SetUp();
        ORVUDebug::SetDestination(ORVU_DebugUnit_Firmware, 1);
    }

    // The report of LoadDynamicDevice with that text: its line, or -1.
    int32_t lineOf(const std::string& text)
    {
        const uint64_t last = sequence();
        for (uint64_t n = mFirst; n <= last; ++n)
        {
            std::string message, file;
            int32_t line = -1, unit = 0;
            ORVUDebug::GetMessageText(n, message);
            ORVUDebug::GetMessageGroup(n, unit);
            ORVUDebug::GetMessageLineNumber(n, line);
            ORVUDebug::GetMessageFileName(n, file);
            if (unit == ORVU_DebugUnit_Firmware && message == "LoadDynamicDevice: " + text &&
                file.find("kvx3dynamicdevice") != std::string::npos)
                return line;
        }
        return -1;
    }

    bitfilegen::TempDir mDir;
};

}  // namespace

TEST_F(DynamicDeviceTest, LoadSwitchesTheModelAndEachFailureSaysWhere)
{
    // A closed device.
    CKVX3Card closed;
    EXPECT_FALSE(closed.IsDynamicDevice());
    EXPECT_EQ(closed.GetBaseDeviceID(), DEVICE_ID_NOTFOUND);
    EXPECT_TRUE(closed.GetDynamicDeviceIDs().empty());
    EXPECT_FALSE(closed.LoadDynamicDevice(kTarget));
    EXPECT_EQ(lineOf("Device not open"), 148);

    // A static design: word 3 is zero.
    CKVX3Card card;
    ASSERT_TRUE(card.Open(0));
    const std::string name = card.GetDisplayName();
    EXPECT_FALSE(card.IsDynamicDevice());
    EXPECT_TRUE(card.GetDynamicDeviceIDs().empty());
    EXPECT_FALSE(card.LoadDynamicDevice(kTarget));
    EXPECT_EQ(lineOf("Bitstream version is zero for " + name), 162) << allReports();

    // Dynamic, with an empty catalogue: no clear bitstream.
    ASSERT_TRUE(mBoard->SetDynamicDesign(kDesignWord, kBase));
    EXPECT_TRUE(card.IsDynamicDevice());
    EXPECT_FALSE(card.IsDynamicFirmwareLoaded());
    EXPECT_EQ(card.GetBaseDeviceID(), kBase);
    EXPECT_FALSE(card.LoadDynamicDevice(kTarget));
    EXPECT_EQ(lineOf("GetBitStream 'clear' failed for " + name), 192);

    // The clear bitstream alone: no partial one for the target.
    ASSERT_TRUE(bitfilegen::generate({
        bitfileSpec(mDir.file("clear.bit"), "0x03011801", ";CLEAR=TRUE", 1200),
        bitfileSpec(mDir.file("partial.bit"), "0x03011101", ";PARTIAL=TRUE", 1300),
    }));
    ASSERT_TRUE(card.AddDynamicBitfile(mDir.file("clear.bit")));
    EXPECT_TRUE(card.GetDynamicDeviceIDs().empty());
    EXPECT_FALSE(card.LoadDynamicDevice(kTarget));
    EXPECT_EQ(lineOf("GetBitStream 'partial' failed for " + name), 202);

    // The partial bitstream: the board knows its bytes as the target's image.
    ASSERT_TRUE(card.AddDynamicDirectory(mDir.path()));
    EXPECT_EQ(card.GetDynamicDeviceIDs(), (std::set<KVX3DeviceID>{kTarget}));
    EXPECT_EQ(card.GetDynamicDeviceList(), (std::vector<KVX3DeviceID>{kTarget}));
    EXPECT_TRUE(card.CanLoadDynamicDevice(kTarget));
    EXPECT_FALSE(card.CanLoadDynamicDevice(kBase));
    CKVX3BitfileManager own;
    ASSERT_TRUE(own.AddFile(mDir.file("partial.bit")));
    KVX3Buffer partial;
    ASSERT_TRUE(own.GetBitStream(partial, 3, 1, 17, 255, 2));
    ASSERT_TRUE(mBoard->AddPartialImage(partial.GetHostPointer(), partial.GetByteCount(), kTarget));

    // The partial write refused: the clear design stays.
    RefusingPartialCard refusing(*mBoard);
    ASSERT_TRUE(refusing.Open(0));
    EXPECT_FALSE(refusing.LoadDynamicDevice(kTarget));
    EXPECT_EQ(lineOf("BitstreamWrite failed writing 'partial' bitstream for " + name), 209) << allReports();
    EXPECT_EQ(refusing.GetDeviceID(), kBase);
    refusing.Close();

    clearReports();
    ASSERT_TRUE(card.LoadDynamicDevice(kTarget)) << allReports();
    uint32_t boardID = 0;
    ASSERT_TRUE(mBoard->Peek(50, boardID));
    EXPECT_EQ(boardID, uint32_t(kTarget));
    EXPECT_TRUE(card.IsDynamicFirmwareLoaded());
    const std::string notice = name + " dynamically changed to '" + KVX3DeviceIDToString(kTarget, true) + "' (0x10922401)";
    EXPECT_EQ(lineOf(notice), 211) << allReports();
    EXPECT_EQ(countReports(notice, ORVU_DebugSeverity_Notice), 1u);
}
