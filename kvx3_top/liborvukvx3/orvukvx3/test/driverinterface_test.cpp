// Device object base: remote forwarding through a client, capability parameters, bitstream
// requests and their counter, event counters and subscriptions, identity checks.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "driver_fixture.h"
#include "kvx3linuxdriverinterface.h"

namespace {

// A remote device kept in memory: registers in a map, every call counted.
class FakeRemoteClient : public KVX3RPCClientAPI
{
public:
    // Register contents by number. A read of a number not in the map fails, so a test must set
    // each register it expects to be readable.
    std::map<uint32_t, uint32_t> registers;
    // The calls in order of arrival. Comparing the whole list also catches a call that was
    // forwarded by mistake or in the wrong order.
    std::vector<std::string> calls;
    // Serves as both the value and the success of KVX3GetBoolParamRemote, so false means "no
    // answer" as well as "not supported".
    bool answerParams = false;
    bool disconnectResult = true;
    bool messageResult = true;

    std::string Name() const override { return "fake-host"; }
    bool IsConnected() const override { return true; }
    // Applies the mask before the shift: a stored 0x30 read with mask 0xF0 and shift 4 gives 3. On
    // an unknown register the value is left untouched.
    bool KVX3ReadRegisterRemote(uint32_t reg, uint32_t& value, uint32_t mask, uint32_t shift) override
    {
        calls.push_back("read " + std::to_string(reg));
        auto it = registers.find(reg);
        if (it == registers.end())
            return false;
        value = (it->second & mask) >> shift;
        return true;
    }
    bool KVX3WriteRegisterRemote(uint32_t reg, uint32_t value, uint32_t mask, uint32_t shift) override
    {
        calls.push_back("write " + std::to_string(reg));
        // Bits outside the mask keep their value, and a register not yet in the map starts from 0.
        // Writing 3 with mask 0xF0 and shift 4 stores 0x30.
        registers[reg] = (registers[reg] & ~mask) | ((value << shift) & mask);
        return true;
    }
    // Records the size and segment count without moving data, so host buffers keep their contents.
    bool KVX3DMATransferRemote(KVX3DMAEngine, bool, uint32_t, KVX3Buffer& host, uint32_t, uint32_t segments,
                               uint32_t, uint32_t, bool) override
    {
        calls.push_back("dma " + std::to_string(host.GetByteCount()) + " " + std::to_string(segments));
        return true;
    }
    bool KVX3MessageRemote(KVX3_HEADER* message) override
    {
        calls.push_back("message " + KVX3_HEADER::FourCCToString(message->fType));
        // The type must be checked before the cast, since it tells that the header begins a
        // KVX3Bitstream.
        if (message->fType == KVX3_TYPE_BITSTREAM)
        {
            KVX3Bitstream* b = reinterpret_cast<KVX3Bitstream*>(message);
            lastBitstreamFlags = b->mFlags;
            // Each register gets a distinct value, so a test can tell which ones were copied out
            // and in what order.
            for (uint32_t i = 0; i < 32; ++i)
                b->mRegisters[i] = 100 + i;
        }
        // The reply is filled in even when the result is false, so a caller that returns no data
        // on failure must have discarded it itself.
        return messageResult;
    }
    bool KVX3WaitForInterruptRemote(INTERRUPT_ENUMS, uint32_t) override
    {
        calls.push_back("wait");
        return true;
    }
    bool KVX3AutoCirculateRemote(AUTOCIRCULATE_DATA& data) override
    {
        calls.push_back("ac " + std::to_string(data.eCommand));
        return true;
    }
    bool KVX3GetBoolParamRemote(uint32_t, uint32_t& value) override
    {
        value = answerParams ? 1 : 0;
        return answerParams;
    }
    bool KVX3Disconnect() override
    {
        calls.push_back("disconnect");
        return disconnectResult;
    }
    uint32_t lastBitstreamFlags = 0;
};

// The binding with a remote client attached by hand (no plug-in is part of the library).
class RemoteDevice : public CKVX3LinuxDriverInterface
{
public:
    // Puts the object in the state of an open remote device without going through an open call.
    // The client type is a parameter so that a test can supply a subclass; the returned pointer
    // lets the test script the client and inspect its calls.
    template <typename Client = FakeRemoteClient> Client* attach()
    {
        auto* client = new Client;
        // GetDeviceID reads register 50, so it has to agree with _boardID below or a mismatch
        // warning is reported.
        client->registers[50] = DEVICE_ID_TAVO_3DLUT;
        _remoteClient = client;
        _isOpen = true;
        _boardID = DEVICE_ID_TAVO_3DLUT;
        return client;
    }
    // Makes the remembered ID differ from the one in register 50.
    void setBoardID(KVX3DeviceID id) { _boardID = id; }
};

// Gives each test its own debug ring, so the exact report counts below are not disturbed by
// messages from other tests.
class DriverInterfaceTest : public drivertest::DebugRingTest
{
};

}  // namespace

TEST_F(DriverInterfaceTest, RemoteDeviceForwardsToItsClient)
{
    RemoteDevice device;
    FakeRemoteClient* client = device.attach();
    EXPECT_TRUE(device.IsRemote());
    EXPECT_EQ(device.GetHostName(), "fake-host");
    EXPECT_TRUE(device.WriteRegister(7, 3, 0xF0, 4));
    uint32_t value = 0;
    // Reads back through the same mask and shift, so the round trip returns the 3 that was written
    // and not the stored 0x30.
    EXPECT_TRUE(device.ReadRegister(7, value, 0xF0, 4));
    EXPECT_EQ(value, 3u);
    std::vector<uint32_t> host(64);
    EXPECT_TRUE(device.DmaTransfer(KVX3_DMA1, true, 1, host.data(), 0, 256));
    // The segmented transfer of a remote device takes the remote form too.
    EXPECT_TRUE(device.DmaTransfer(KVX3_DMA1, false, 1, host.data(), 0, 256, 4, 64, 128));
    EXPECT_TRUE(device.WaitForInterrupt(eOutput1, 10));
    // Command 1 is forwarded, but command 7 is refused before it reaches the client: the list
    // below has "ac 1" and no "ac 7".
    AUTOCIRCULATE_DATA start(1, 0), preroll(7, 0);
    EXPECT_TRUE(device.AutoCirculate(start));
    EXPECT_FALSE(device.AutoCirculate(preroll));
    // This call and the next fail on a remote device without a client call, which the complete
    // list below confirms.
    EXPECT_FALSE(device.DmaWriteWithOffsets(KVX3_DMA1, 0, host.data(), 0, 0, 4));
    EXPECT_FALSE(device.RestoreHardwareProcampRegisters());
    EXPECT_EQ(client->calls, (std::vector<std::string>{"write 7", "read 7", "dma 256 0", "dma 256 4", "wait", "ac 1"}));

    // Write recording covers remote writes; with skipping the client sees nothing.
    ASSERT_TRUE(device.StartRecordRegisterWrites(true));
    // Drops the earlier calls, so that an empty list afterwards proves the recorded write was not
    // forwarded.
    client->calls.clear();
    EXPECT_TRUE(device.WriteRegister(8, 1));
    EXPECT_TRUE(client->calls.empty());
    EXPECT_EQ(device.GetNumRecordedRegisterWrites(), 1u);
    device.StopRecordRegisterWrites();

    EXPECT_TRUE(device.Close());
    EXPECT_FALSE(device.IsOpen());
    // The device stops being remote once closed, so the client pointer is not used after this
    // point.
    EXPECT_FALSE(device.IsRemote());
    EXPECT_EQ(countReports("Remote closed: Connected to 'fake-host'", ORVU_DebugSeverity_Info), 1u) << allReports();
}

TEST_F(DriverInterfaceTest, RemoteCloseSucceedsWhenDisconnectFails)
{
    RemoteDevice device;
    // The failing disconnect must not keep the device open: the close still returns true and the
    // failure appears as an error report.
    device.attach()->disconnectResult = false;
    EXPECT_TRUE(device.CloseRemote());
    EXPECT_FALSE(device.IsOpen());
    EXPECT_EQ(countReports("Remote close (KVX3Disconnect) failed: ", ORVU_DebugSeverity_Error), 1u);
    // No client is left after the first close, so a second one fails.
    EXPECT_FALSE(device.CloseRemote());
}

TEST_F(DriverInterfaceTest, CapabilityParameters)
{
    RemoteDevice device;
    FakeRemoteClient* client = device.attach();
    // The starting values 1 to 4 show that a failed lookup overwrites the whole structure with all
    // ones and does not leave it alone.
    KVX3RegInfo info(1, 2, 3, 4);
    EXPECT_FALSE(device.GetRegInfoForBoolParam(5, info));
    EXPECT_EQ(info, KVX3RegInfo(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF));
    ASSERT_TRUE(device.GetRegInfoForBoolParam(84, info));
    EXPECT_EQ(info, KVX3RegInfo(267, 0, 0x40000, 18));

    // Register-backed: bit 18 of register 267.
    client->registers[267] = 0x40000;
    EXPECT_TRUE(device.IsSupported(kDeviceCanDoAudioMixer));
    // Sets bit 19 and clears bit 18: the neighbouring bit must not count as support.
    client->registers[267] = 0x80000;
    EXPECT_FALSE(device.IsSupported(kDeviceCanDoAudioMixer));
    EXPECT_EQ(device.GetNumSupported(kDeviceGetNumMicInputs), 1u);

    // A remote "false" falls through to the local table.
    client->answerParams = false;
    EXPECT_FALSE(device.IsSupported(KVX3BoolParamID(26)));
    EXPECT_EQ(device.IsSupported(KVX3BoolParamID(7)), KVX3DeviceCanDo4KVideo(DEVICE_ID_TAVO_3DLUT));
    EXPECT_EQ(device.IsSupported(KVX3BoolParamID(102)), KVX3DeviceGetSPIFlashVersion(DEVICE_ID_TAVO_3DLUT) == 5);
    // The same parameter was unsupported by the local table a few checks earlier, so a true result
    // here can come from the remote answer alone.
    client->answerParams = true;
    EXPECT_TRUE(device.IsSupported(KVX3BoolParamID(26)));

    // Starts at 7 to show that an unknown numeric parameter sets the value to 0 as well as
    // failing.
    uint32_t value = 7;
    EXPECT_FALSE(device.GetNumericParam(2045, value));
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(device.GetNumSupported(KVX3NumericParamID(2038)), KVX3DeviceGetNumVideoInputs(DEVICE_ID_TAVO_3DLUT));
    EXPECT_EQ(device.GetNumSupported(KVX3NumericParamID(2047)),
              uint32_t(KVX3DeviceGetNumAudioSystems(DEVICE_ID_TAVO_3DLUT)));

    EXPECT_TRUE(device.GetSupportedItems(KVX3EnumsID(5)).empty());
    EXPECT_TRUE(device.GetSupportedItems(KVX3EnumsID(12)).count(0));
    EXPECT_EQ(device.GetSupportedItems(KVX3EnumsID(0)).size(), 17u);
    // The set must have one entry for each frame store of the design.
    EXPECT_EQ(device.GetSupportedItems(KVX3EnumsID(10)).size(), KVX3DeviceGetNumFrameStores(DEVICE_ID_TAVO_3DLUT));
    // The routing model's widgets of the 3D-LUT design.
    const KVX3ULWordSet widgets = device.GetSupportedItems(KVX3EnumsID(14));
    EXPECT_EQ(widgets.size(), 20u);
    EXPECT_EQ(widgets.count(KVX3_Wgt3DLUT1), 1u);
}

TEST_F(DriverInterfaceTest, BitstreamRequestsAndTheirCounter)
{
    RemoteDevice device;
    FakeRemoteClient* client = device.attach();
    struct Case
    {
        uint32_t before;
        bool succeeds;
        uint32_t after;
    };
    // The upper 16 bits count attempts and the lower 16 bits successes, so a failure turns
    // 0x00030002 into 0x00040002 and a success into 0x00040003. The halves wrap separately: from
    // 0x0000FFFF a success gives 0x00010000, where a plain addition of 0x00010001 would carry and
    // give 0x00020000.
    for (const Case c : {Case{0x00030002, false, 0x00040002}, Case{0x00030002, true, 0x00040003},
                         Case{0xFFFFFFFF, true, 0x00000000}, Case{0x0000FFFF, true, 0x00010000}})
    {
        client->registers[kVRegDynFirmwareUpdateCounts] = c.before;
        client->messageResult = c.succeeds;
        EXPECT_EQ(device.BitstreamWrite(KVX3Buffer(), true, false), c.succeeds);
        EXPECT_EQ(client->registers[kVRegDynFirmwareUpdateCounts], c.after) << std::hex << c.before;
        // The request reaches the client in the failing case too, so the flags are checked for
        // each case.
        EXPECT_EQ(client->lastBitstreamFlags, 3u);
    }
    client->messageResult = true;
    ASSERT_TRUE(device.BitstreamLoad(true, true));
    // Both arguments are set, which gives two flag bits: 128 + 64 = 192.
    EXPECT_EQ(client->lastBitstreamFlags, 192u);
    ASSERT_TRUE(device.BitstreamReset(false, true));
    EXPECT_EQ(client->lastBitstreamFlags, 16u);
    KVX3ULWordVector words;
    ASSERT_TRUE(device.BitstreamStatus(words));
    // The client fills 32 registers with 100 upwards; the status returns the first six.
    EXPECT_EQ(words, (KVX3ULWordVector{100, 101, 102, 103, 104, 105}));
    EXPECT_EQ(client->lastBitstreamFlags, 32u);
    client->messageResult = false;
    EXPECT_FALSE(device.BitstreamStatus(words));
    // The six words of the previous call must be gone, so a caller cannot mistake them for a new
    // status.
    EXPECT_TRUE(words.empty());
}

TEST_F(DriverInterfaceTest, EventCountersAndSubscriptions)
{
    // The device is never opened and has no client: the counters live in the object itself.
    CKVX3LinuxDriverInterface device;
    uint32_t count = 5;
    // The number 41 is refused, and the count is set to 0 and does not keep the 5.
    EXPECT_FALSE(device.GetInterruptEventCount(INTERRUPT_ENUMS(41), count));
    EXPECT_EQ(count, 0u);
    device.BumpEventCount(INTERRUPT_ENUMS(41));
    EXPECT_TRUE(device.SetInterruptEventCount(eInput1, 7));
    // Starts from the 7 just set, so the count read next is 8.
    device.BumpEventCount(eInput1);
    ASSERT_TRUE(device.GetInterruptEventCount(eInput1, count));
    EXPECT_EQ(count, 8u);
    EXPECT_EQ(device.GetInterruptEvent(INTERRUPT_ENUMS(41)), nullptr);

    // The base form resets on subscribe and reports the count on unsubscribe.
    uint32_t* handle = reinterpret_cast<uint32_t*>(1);
    // The qualified name calls the base class's function directly, even where the Linux class
    // overrides it.
    EXPECT_TRUE(device.CKVX3DriverInterface::ConfigureSubscription(true, eInput1, handle));
    EXPECT_EQ(handle, nullptr);
    ASSERT_TRUE(device.GetInterruptEventCount(eInput1, count));
    EXPECT_EQ(count, 0u);
    device.BumpEventCount(eInput1);
    EXPECT_TRUE(device.CKVX3DriverInterface::ConfigureSubscription(false, eInput1, handle));
    ASSERT_TRUE(device.GetInterruptEventCount(eInput1, count));
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(countReports("Subscribing 'eInput1' (2), event counter reset"), 1u);
    EXPECT_EQ(countReports("Unsubscribing 'eInput1' (2), 1 event(s) received"), 1u);
    EXPECT_FALSE(device.CKVX3DriverInterface::ConfigureSubscription(true, INTERRUPT_ENUMS(41), handle));
}

TEST_F(DriverInterfaceTest, IdentityOnClosedAndMismatchedDevices)
{
    CKVX3LinuxDriverInterface closed;
    EXPECT_EQ(closed.GetDeviceID(), DEVICE_ID_NOTFOUND);
    // Closing a device that was never opened counts as success.
    EXPECT_TRUE(closed.Close());
    EXPECT_TRUE(closed.IsDeviceReady(true));
    EXPECT_EQ(CKVX3DriverInterface::GetLegalSchemeNames(),
              (std::vector<std::string>{"kvx3nub", "kvx3", "kvx3local"}));
    uint32_t failed = 0;
    KVX3RegInfo regs[1];
    EXPECT_FALSE(closed.ReadRegisterMulti(1, nullptr, regs));
    // A count of zero is refused as well, and the failed-register output is set to all ones. The
    // call before it shows that a null output pointer is refused.
    EXPECT_FALSE(closed.ReadRegisterMulti(0, &failed, regs));
    EXPECT_EQ(failed, 0xFFFFFFFFu);
    BITFILE_INFO_STRUCT info;
    BUILD_INFO_STRUCT build;
    // A non-zero byte beforehand proves that the structure is cleared even though the request
    // fails.
    build.bytes[0] = 1;
    EXPECT_FALSE(closed.DriverGetBuildInformation(build));
    EXPECT_EQ(build.bytes[0], 0);
    uint32_t word = 0;
    EXPECT_FALSE(closed.ReadFlashULWord(0, word, 0));
    EXPECT_FALSE(closed.ReadRP188Registers(KVX3_CHANNEL1, nullptr));

    RemoteDevice device;
    device.attach();
    // Register 50 still names the 3D-LUT board. GetDeviceID must return what the register says and
    // report the disagreement once as a warning.
    device.setBoardID(DEVICE_ID_TAVO_VE3);
    EXPECT_EQ(device.GetDeviceID(), DEVICE_ID_TAVO_3DLUT);
    std::ostringstream text;
    // The expected text is built at run time because the report contains the object's address.
    text << "0x" << static_cast<const void*>(&device) << ":  KVX3DeviceID 0x10922400 (TAVO-3DLUT) read from register 50 "
         << "doesn't match _boardID 0x10922403 (TAVO-VE3)";
    EXPECT_EQ(countReports(text.str(), ORVU_DebugSeverity_Warning), 1u) << allReports();
    // A remote device is not given bitfile information.
    EXPECT_FALSE(device.DriverGetBitFileInformation(info));
}

namespace {

// A timecode word that changes on every read never agrees.
struct ChangingTimecodeClient : FakeRemoteClient
{
    // Counts the reads of register 30, which also supplies a different value each time.
    uint32_t tick = 0;
    bool KVX3ReadRegisterRemote(uint32_t reg, uint32_t& value, uint32_t mask, uint32_t shift) override
    {
        // Register 30 bypasses the map, the mask and the call log; other registers behave as in
        // the base client.
        if (reg == 30)
        {
            value = ++tick;
            return true;
        }
        return FakeRemoteClient::KVX3ReadRegisterRemote(reg, value, mask, shift);
    }
};

}  // namespace

TEST_F(DriverInterfaceTest, RP188ReadAgreesOrGivesUp)
{
    RemoteDevice changing;
    ChangingTimecodeClient* c = changing.attach<ChangingTimecodeClient>();
    // The other registers are present and steady, so register 30 is the one reason for the read to
    // fail.
    c->registers[29] = 0x10000;
    c->registers[31] = 5;
    c->registers[kVRegRP188SourceSelect] = 0;
    RP188_STRUCT rp = {0, 0, 0};
    EXPECT_FALSE(changing.ReadRP188Registers(KVX3_CHANNEL1, &rp));
    // The retries must be bounded: with a word that never repeats, an unlimited loop would not
    // end.
    EXPECT_LE(c->tick, 16u);

    RemoteDevice steady;
    FakeRemoteClient* s = steady.attach();
    s->registers[29] = 0x10000;
    s->registers[30] = 0x1234;
    s->registers[31] = 5;
    s->registers[kVRegRP188SourceSelect] = 0;
    // DBB is an input as well as an output: it carries the selector into the call and the value of
    // register 29 out of it. Low and High are filled from registers 30 and 31.
    RP188_STRUCT value = {0, 0, 0};
    ASSERT_TRUE(steady.ReadRP188Registers(KVX3_CHANNEL1, &value));
    EXPECT_EQ(value.DBB, 0x10000u);
    EXPECT_EQ(value.Low, 0x1234u);
    EXPECT_EQ(value.High, 5u);
    value.DBB = 3;  // the caller's selector must be 0 for source 0
    EXPECT_FALSE(steady.ReadRP188Registers(KVX3_CHANNEL1, &value));
}

TEST_F(DriverInterfaceTest, BaseRemoteClientAnswersWithItsDefaults)
{
    KVX3Dictionary params;
    params["Host"] = "h1";
    params["Port"] = "1";
    KVX3RPCClientAPI client(params);
    std::ostringstream printed;
    client.Print(printed);
    EXPECT_EQ(printed.str(), "Disconnected");
    EXPECT_EQ(client.HostName(), "h1");
    EXPECT_FALSE(client.ConnectHasScheme());
    uint32_t version = 0;
    EXPECT_FALSE(client.KVX3GetDriverVersionRemote(version));
    // The failed query sets the version to all ones and does not leave the 0.
    EXPECT_EQ(version, 0xFFFFFFFFu);
    // The list starts with an entry to show that a successful query clears it even when there is
    // nothing to add.
    std::vector<std::string> devices = {"x"};
    EXPECT_TRUE(client.KVX3QueryDevices(devices));
    EXPECT_TRUE(devices.empty());

    KVX3Dictionary port;
    port["Port"] = "7000";
    // With true the new parameters are merged: Port changes from 1 to 7000 and Host stays.
    EXPECT_TRUE(client.SetConnectParams(port, true));
    EXPECT_EQ(countReports("::SetConnectParams: 1 connect param(s) updated, 0 added: Host=h1 Port=7000"), 1u)
        << allReports();
    // With false the whole set is replaced, so both Host and Port are removed before the single
    // new entry goes in.
    EXPECT_TRUE(client.SetConnectParams(port, false));
    EXPECT_EQ(countReports("::SetConnectParams: 2 connect param(s) removed, replaced with Port=7000"), 1u);

    EXPECT_FALSE(client.KVX3Connect());
    // Disconnecting succeeds although the connect failed, and it empties the connection
    // parameters.
    EXPECT_TRUE(client.KVX3Disconnect());
    EXPECT_TRUE(client.ConnectParams().empty());
    EXPECT_EQ(KVX3RPCClientAPI::CreateClient(params), nullptr);

    KVX3Dictionary spaced;
    spaced["Host"] = "h1";
    // The space in the value is what makes the compact form add quotes, without which the entry's
    // end would be unclear.
    spaced["Name"] = "a b";
    std::ostringstream compact;
    spaced.Print(compact, true);
    EXPECT_EQ(compact.str(), "Host=h1 Name='a b'");
}
