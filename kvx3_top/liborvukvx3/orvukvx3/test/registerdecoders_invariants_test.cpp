// Register decoders: what holds for every bound register and value. Texts are printable
// ASCII lines without an empty or trailing line; bits the register descriptions say are not
// shown never change a text; decoders that ignore the device answer alike for every device;
// registers described as printing alike do.
#include "registerdecoders_fixture.h"

#include <gtest/gtest.h>

#include <random>

namespace decodertest {

// 0, all ones, each single bit and a few seeded random words.
std::vector<uint32_t> Values()
{
    std::vector<uint32_t> values = {0, 0xFFFFFFFF};
    for (uint32_t bit = 0; bit < 32; ++bit)
        values.push_back(1u << bit);
    std::mt19937 random(20261217);
    for (int i = 0; i < 6; ++i)
        values.push_back(uint32_t(random()));
    return values;
}

// The unknown model and one model of each distinct profile of the table.
std::vector<KVX3DeviceID> Devices()
{
    std::vector<KVX3DeviceID> devices = {DEVICE_ID_NOTFOUND};
    const KVX3DeviceID first = Models().front();
    devices.push_back(first);
    const KVX3DeviceID other = ModelWhere(
        [&](KVX3DeviceID id) { return KVX3DeviceGetNumLUTs(id) != KVX3DeviceGetNumLUTs(first); });
    if (other != DEVICE_ID_NOTFOUND)
        devices.push_back(other);
    return devices;
}

TEST(RegisterDecoderInvariants, PrintableLinesWithoutEmptyOnes)
{
    const std::vector<uint32_t> regs = BoundRegisters();
    ASSERT_GT(regs.size(), 3000u);
    for (KVX3DeviceID device : Devices()) {
        for (uint32_t reg : regs) {
            for (uint32_t value : Values()) {
                const std::string text = Show(reg, value, device);
                if (text.empty())
                    continue;
                bool printable = true;
                for (char c : text)
                    printable = printable && (c == '\n' || (c >= 0x20 && c <= 0x7E));
                ASSERT_TRUE(printable) << reg << " " << value << ": " << text;
                ASSERT_NE(text.front(), '\n') << reg << " " << value;
                ASSERT_NE(text.back(), '\n') << reg << " " << value;
                ASSERT_EQ(text.find("\n\n"), std::string::npos) << reg << " " << value;
            }
        }
    }
}

uint32_t BitRange(uint32_t low, uint32_t high)
{
    return uint32_t((uint64_t(2) << high) - (uint64_t(1) << low));
}

struct Unshown
{
    uint32_t reg;
    KVX3DeviceID device;
    uint32_t mask;
};

TEST(RegisterDecoderInvariants, BitsNotShownChangeNothing)
{
    const KVX3DeviceID model = Models().front();
    const KVX3DeviceID sizing = ModelWhere(KVX3DeviceSoftwareCanChangeFrameBufferSize);
    const KVX3DeviceID unknown = DEVICE_ID_NOTFOUND;
    const uint32_t channelControl = (1u << 5) | (1u << 8) | BitRange(13, 15) | BitRange(17, 19) |
                                    BitRange(22, 23) | BitRange(25, 28) | (1u << 30);
    const uint32_t audioControl = BitRange(1, 2) | BitRange(4, 7) | (1u << 10) | (1u << 12) |
                                  (1u << 14) | (1u << 17) | BitRange(21, 22) | BitRange(24, 27) |
                                  BitRange(29, 30);
    const std::vector<Unshown> table = {
        {5, model, channelControl | (1u << 29)},
        {1, unknown, channelControl | (1u << 29)},
        {1, sizing, channelControl},
        {24, model, audioControl},
        {240, model, audioControl | (1u << 13)},
        {25, model, BitRange(4, 15) | (1u << 20) | BitRange(24, 31)},
        {2309, model, BitRange(22, 31)},
        {4096, model,
         BitRange(1, 3) | BitRange(5, 7) | BitRange(9, 11) | BitRange(13, 15) | BitRange(17, 23) |
             BitRange(26, 27) | (1u << 29)},
        {4235, model, BitRange(11, 15) | BitRange(27, 31)},
        {4103, model, BitRange(24, 27) | BitRange(29, 31)},
        {4609, model,
         BitRange(1, 3) | BitRange(5, 7) | BitRange(9, 11) | BitRange(13, 15) | BitRange(18, 19) |
             BitRange(22, 23) | BitRange(25, 27) | BitRange(29, 30)},
        {4612, model, BitRange(10, 15) | BitRange(27, 31)},
        {4114, model, 0xFFFFFFFF},
        {4620, model, 0xFFFFFFFF},
        {10010, model, 0xFFFFFFFF},
        {125, model, BitRange(4, 7) | BitRange(22, 27) | (1u << 31)},
        {126, model, BitRange(15, 23) | BitRange(10, 11) | BitRange(24, 26)},
        {126, unknown, BitRange(15, 23) | BitRange(4, 11)},
        {127, model, BitRange(11, 15) | (1u << 25) | (1u << 27)},
        {336, model, BitRange(1, 5) | BitRange(8, 15)},
        {5952, model, BitRange(4, 23) | BitRange(25, 31)},
        {129, model, BitRange(4, 6) | BitRange(8, 15) | BitRange(20, 23)},
        {10000, model, 1u << 29},
        {9, model, 1u << 31},
        {5123, model, BitRange(0, 8) | BitRange(27, 31)},
        {142, model, (1u << 13) | (1u << 27)},
        {143, model, (1u << 13) | BitRange(27, 30)},
        {144, model, (1u << 13) | BitRange(27, 31)},
        {1536, model, BitRange(0, 5) | BitRange(16, 21)},
        {48, model, BitRange(4, 6) | BitRange(24, 26)},
        {256, unknown, 0xFFFFFFFF},
        {310, unknown, 0xFFFFFFFF},
        {311, unknown, 0xFFFFFFFF},
        {313, unknown, 0xFFFFFFFF},
        {2048, model, 0xFFFFFFFF},
        {2057, model, 0xFFFFFFFF},
        {333, unknown, 0xFFFFFFFF},
        {336, unknown, 0xFFFFFFFF},
    };
    for (const Unshown& row : table) {
        for (uint32_t value : Values()) {
            const std::string text = Show(row.reg, value, row.device);
            for (uint32_t bit = 0; bit < 32; ++bit) {
                if (((row.mask >> bit) & 1u) == 0)
                    continue;
                ASSERT_EQ(Show(row.reg, value ^ (1u << bit), row.device), text)
                    << "register " << row.reg << " value " << value << " bit " << bit;
            }
        }
    }
}

// The decoders whose text depends on the device.
bool ReadsDevice(const RegisterExpert::Decoder& decoder)
{
    const std::type_info& type = typeid(decoder);
    using RE = RegisterExpert;
    return type == typeid(RE::DecodeChannelControlReg) || type == typeid(RE::DecodeSDITransmitCtrl) ||
           type == typeid(RE::DecodeConversionCtrl) || type == typeid(RE::DecodeRelayCtrlStat) ||
           type == typeid(RE::DecodeWatchdogTimeout) || type == typeid(RE::DecodeWatchdogKick) ||
           type == typeid(RE::DecodeStatusReg) || type == typeid(RE::DecodeSDIInputStatusReg) ||
           type == typeid(RE::DecodeHDMIOutputControl) || type == typeid(RE::DecodeHDMIInputStatus) ||
           type == typeid(RE::DecodeHDMIOutHDRPrimary) || type == typeid(RE::DecodeHDMIOutHDRControl) ||
           type == typeid(RE::DecodeLUTV1ControlReg) || type == typeid(RE::DecodeLUTV2ControlReg) ||
           type == typeid(RE::DecodeSDIErrorStatus) || type == typeid(RE::DecodeSDIErrorCount) ||
           type == typeid(RE::DecodeXptGroupReg);
}

TEST(RegisterDecoderInvariants, DeviceBlindDecodersAnswerAlike)
{
    const ORVURefPtr<RegisterExpert> expert = RegisterExpert::GetInstance(true);
    const std::vector<KVX3DeviceID> devices = Devices();
    size_t checked = 0;
    for (uint32_t reg : BoundRegisters()) {
        if (ReadsDevice(*expert->GetDecoder(reg)))
            continue;
        for (uint32_t value : {0u, 0xFFFFFFFFu, 0x5A5AA5A5u}) {
            const std::string text = Show(reg, value, devices[0]);
            for (KVX3DeviceID device : devices)
                ASSERT_EQ(Show(reg, value, device), text) << reg << " " << value;
            ++checked;
        }
    }
    EXPECT_GT(checked, 3000u);
}

TEST(RegisterDecoderInvariants, RegistersThatPrintAlike)
{
    std::vector<std::vector<uint32_t>> groups;
    // The eight channels' extractor and inserter registers at each decoded offset.
    for (uint32_t offset : {0u, 5u, 6u, 7u, 8u, 9u, 11u, 12u, 16u, 17u, 18u, 21u}) {
        std::vector<uint32_t> extract, insert;
        for (uint32_t n = 0; n < 8; ++n)
            extract.push_back(4096 + 64 * n + offset);
        groups.push_back(extract);
    }
    for (uint32_t offset : {0u, 1u, 4u, 5u, 6u, 8u, 11u, 12u, 13u, 14u}) {
        std::vector<uint32_t> insert;
        for (uint32_t n = 0; n < 8; ++n)
            insert.push_back(4608 + 64 * n + offset);
        groups.push_back(insert);
    }
    groups.push_back({129, 130, 169, 170, 337, 475, 476, 477});
    groups.push_back({5952, 5953, 5954, 5955});
    groups.push_back({29, 64, 268, 273, 342, 418, 427, 436});
    groups.push_back({25, 241, 280, 281, 441, 445, 449, 453});
    const KVX3DeviceID model = Models().front();
    for (const std::vector<uint32_t>& group : groups) {
        for (uint32_t value : Values()) {
            const std::string text = Show(group[0], value, model);
            EXPECT_FALSE(text.empty()) << group[0];
            for (uint32_t reg : group)
                ASSERT_EQ(Show(reg, value, model), text) << reg << " " << value;
        }
    }
}

} // namespace decodertest
