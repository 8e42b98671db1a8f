// Remote devices end to end: the plug-in loader finds "kvx3loopback" beside a temporary
// firmware folder, and every operation of the opened device crosses the loopback wire to a card
// on the simulated board. The loader's refusals give their exact texts.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include "driver_fixture.h"
#include "kvx3card.h"

namespace {

// Operation numbers passed to the plug-in's LoopbackCarried counter, running from kRead at 1 to
// kBuildInfo at 11. The order matters: an entry inserted in the middle would shift the later ones
// onto other counters.
enum LoopbackOp : uint32_t
{
    kRead = 1,
    kWrite,
    kAutoCirculate,
    kWait,
    kDma,
    kMessage,
    kBoolParam,
    kNumericParam,
    kSupported,
    kBitfileInfo,
    kBuildInfo,
};

// Gives each test a simulated board and a temporary plug-in folder, with ORVU_FIRMWARE_PATH
// pointing at the "firmware" folder inside it. Tests take a counter before an operation and
// compare after it, since the counts live in the loaded library and may already be above 0. They
// then look at the board through mBoard, which does not use the wire.
class RemoteDeviceTest : public drivertest::SimBoardFixture
{
protected:
    void SetUp() override
    {
        // The base set-up comes first because mFolder is needed for the paths below.
        SimBoardFixture::SetUp();
        // Reports of the server unit are wanted too: one loader refusal is looked for in that
        // unit.
        ORVUDebug::SetDestination(ORVU_DebugUnit_RPCServer, 1);
        mPluginFolder = mFolder + "/orvu";
        ASSERT_EQ(::mkdir(mPluginFolder.c_str(), 0755), 0);
        ASSERT_EQ(::mkdir((mPluginFolder + "/firmware").c_str(), 0755), 0);
        // A scheme names its file by what follows "kvx3": "kvx3loopback" leads to loopback.so and
        // "kvx3noentry" to noentry.so, both beside the firmware folder.
        ASSERT_EQ(::symlink(ORVUKVX3_LOOPBACK_PLUGIN, (mPluginFolder + "/loopback.so").c_str()), 0);
        ASSERT_EQ(::symlink(ORVUKVX3_NOENTRY_PLUGIN, (mPluginFolder + "/noentry.so").c_str()), 0);
        ::setenv("ORVU_FIRMWARE_PATH", (mPluginFolder + "/firmware/").c_str(), 1);
    }

    // The variable belongs to the whole process and would otherwise still point at this test's
    // folder in later tests. This also undoes the other path that the refusals test sets.
    void TearDown() override
    {
        ::unsetenv("ORVU_FIRMWARE_PATH");
        SimBoardFixture::TearDown();
    }

    // What the plug-in carried so far, read through its own counters.
    static uint64_t carried(uint32_t op)
    {
        return counter<uint64_t (*)(uint32_t)>("LoopbackCarried")(op);
    }
    // Counts by message type, where carried counts by operation.
    static uint64_t messages(uint32_t type)
    {
        return counter<uint64_t (*)(uint32_t)>("LoopbackMessages")(type);
    }
    template <typename F> static F counter(const char* name)
    {
        // RTLD_NOLOAD gives a handle only if the library is already in the process, so the
        // counters are those of the copy the card is using. It also means that a card or client
        // must have loaded the plug-in first. The dlclose below gives back only the reference
        // taken here.
        void* library = ::dlopen(ORVUKVX3_LOOPBACK_PLUGIN, RTLD_LAZY | RTLD_NOLOAD);
        EXPECT_NE(library, nullptr);
        F function = library ? reinterpret_cast<F>(::dlsym(library, name)) : nullptr;
        if (library)
            ::dlclose(library);
        // If the library or symbol is missing, the caller gets a function that answers 0, so that
        // it does not call a null pointer.
        return function ? function : [](uint32_t) -> uint64_t { return 0; };
    }

    // Runs the control program on this test's folder, with its error output merged into the
    // returned text.
    std::string tool(const std::string& arguments)
    {
        return drivertest::runCommand(KVX3SIM_TOOL " -d '" + mFolder + "' " + arguments + " 2>&1");
    }

    std::string mPluginFolder;
};

}  // namespace

TEST_F(RemoteDeviceTest, PluginExportsBothEntryPoints)
{
    // "nm -D" lists the dynamic symbols, and " T " marks a function defined in the library. The
    // name must follow directly, so a C++ mangled name would not match, and dlsym with the plain
    // name would not find it either.
    const std::string symbols = drivertest::runCommand(std::string("nm -D ") + ORVUKVX3_LOOPBACK_PLUGIN);
    EXPECT_NE(symbols.find(" T CreateClient"), std::string::npos) << symbols;
    EXPECT_NE(symbols.find(" T CreateServer"), std::string::npos) << symbols;
}

TEST_F(RemoteDeviceTest, EveryOperationCrossesTheWire)
{
    CKVX3Card card;
    ASSERT_TRUE(card.Open(std::string("kvx3loopback://localhost?index=0"))) << allReports();
    EXPECT_TRUE(card.IsRemote());
    EXPECT_EQ(card.GetHostName(), "loopback:localhost");
    EXPECT_EQ(countReports("::OpenRemote: Opening device host 'localhost' query '?index=0'...",
                           ORVU_DebugSeverity_Debug), 1u) << allReports();
    EXPECT_EQ(countReports("CreateClient: 'CreateClient' created instance 0x", ORVU_DebugSeverity_Info), 1u);

    const uint64_t reads = carried(kRead);
    EXPECT_EQ(card.GetDeviceID(), KVX3DeviceID(0x10922400));
    // Asking for the device ID costs exactly one register read on the wire.
    EXPECT_EQ(carried(kRead), reads + 1);

    // Register writes and reads reach the board.
    const uint64_t writes = carried(kWrite);
    ASSERT_TRUE(card.WriteRegister(3001, 0xF00D, 0xFFFF, 0));
    EXPECT_EQ(carried(kWrite), writes + 1);
    uint32_t peeked = 0;
    ASSERT_TRUE(mBoard->Peek(3001, peeked));
    EXPECT_EQ(peeked, 0xF00Du);
    ASSERT_TRUE(mBoard->Poke(3000, 0x1234ABCD));
    uint32_t value = 0;
    ASSERT_TRUE(card.ReadRegister(3000, value, 0xFF00, 8));
    // 0x1234ABCD masked with 0xFF00 is 0xAB00, and shifted down by 8 it is 0xAB.
    EXPECT_EQ(value, 0xABu);

    // A register list is one "regR" on the wire.
    ASSERT_TRUE(mBoard->Poke(3002, 77));
    const uint64_t lists = messages(KVX3_TYPE_GETREGS);
    KVX3RegisterReads list = {KVX3RegInfo(3000), KVX3RegInfo(3001), KVX3RegInfo(3002)};
    ASSERT_TRUE(card.ReadRegisters(list));
    EXPECT_EQ(messages(KVX3_TYPE_GETREGS), lists + 1);
    EXPECT_EQ(list[0].registerValue, 0x1234ABCDu);
    EXPECT_EQ(list[1].registerValue, 0xF00Du);
    EXPECT_EQ(list[2].registerValue, 77u);

    // Plain and segmented DMA, checked in the board's memory.
    const uint64_t frameBytes = mBoard->FrameBytes();
    // Multiplying by an odd constant and keeping the low 32 bits gives 1024 different words, so a
    // shifted, repeated or swapped part of a transfer shows up.
    std::vector<uint32_t> pattern(1024);
    for (size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = uint32_t(i * 2654435761u);
    const uint64_t dmas = carried(kDma);
    // Frame 3 at offset 8192 must land at 3 * frameBytes + 8192. Reading the board's memory
    // directly proves the address; writing and reading back over DMA alone could agree on a wrong
    // one.
    ASSERT_TRUE(card.DmaTransfer(KVX3_DMA1, false, 3, pattern.data(), 8192, 4096));
    std::vector<uint32_t> inMemory(1024, 0);
    ASSERT_TRUE(mBoard->ReadMemory(3 * frameBytes + 8192, inMemory.data(), 4096));
    EXPECT_EQ(inMemory, pattern);
    std::vector<uint32_t> back(1024, 0);
    ASSERT_TRUE(card.DmaTransfer(KVX3_DMA1, true, 3, back.data(), 8192, 4096));
    EXPECT_EQ(back, pattern);
    // Four segments of 1 KiB, 4 KiB apart on the card.
    ASSERT_TRUE(card.DmaTransfer(KVX3_DMA1, false, 2, pattern.data(), 0, 4096, 4, 1024, 4096));
    for (uint32_t s = 0; s < 4; ++s)
    {
        std::vector<uint32_t> segment(256, 0);
        ASSERT_TRUE(mBoard->ReadMemory(2 * frameBytes + s * 4096, segment.data(), 1024));
        EXPECT_EQ(segment, std::vector<uint32_t>(pattern.begin() + s * 256, pattern.begin() + (s + 1) * 256));
    }
    // The segmented transfer counts once: it crosses as a whole and is not split into four.
    EXPECT_EQ(carried(kDma), dmas + 3);

    // A wait ends when the control program steps the board's clock.
    const uint64_t waits = carried(kWait);
    // The wait blocks its caller, so it runs on a second thread while this one moves the clock.
    // Its limit of 20000 only matters if no step ends it.
    auto waiting = std::async(std::launch::async, [&card] { return card.WaitForInterrupt(eOutput1, 20000); });
    // Steps again every 20 ms, because a step made before the other thread has begun to wait may
    // not end that wait.
    while (waiting.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
        tool("step 0");
    EXPECT_TRUE(waiting.get());
    EXPECT_EQ(carried(kWait), waits + 1);

    // A parameter the device object does not answer from a register goes to the remote.
    const uint64_t params = carried(kBoolParam);
    uint32_t flag = 0;
    // The answer itself is not checked, only that the question crossed once.
    card.GetBoolParam(0, flag);
    EXPECT_EQ(carried(kBoolParam), params + 1);

    // Bitstream status: a "btst" there and back with the board's six words.
    const uint64_t bitstreams = messages(KVX3_TYPE_BITSTREAM);
    KVX3ULWordVector words;
    ASSERT_TRUE(card.BitstreamStatus(words));
    EXPECT_EQ(messages(KVX3_TYPE_BITSTREAM), bitstreams + 1);
    ASSERT_EQ(words.size(), 6u);
    EXPECT_EQ(words[0], 32u);  // the board's last flags: the status query

    // An auto-circulate status request with its record.
    const uint64_t circulated = carried(kAutoCirculate);
    AUTOCIRCULATE_STATUS_STRUCT status = {};
    status.state = 99;
    AUTOCIRCULATE_DATA request(4, 0);
    // The record is passed as an address in a 64-bit field, so status has to live until the call
    // returns.
    request.pvVal1 = reinterpret_cast<uint64_t>(&status);
    card.AutoCirculate(request);
    EXPECT_EQ(carried(kAutoCirculate), circulated + 1);

    // Closing a remote card goes through CloseRemote, which leaves exactly one report.
    EXPECT_TRUE(card.Close());
    EXPECT_FALSE(card.IsOpen());
    EXPECT_EQ(countReports("::CloseRemote: Remote closed: Connected to 'loopback:localhost'",
                           ORVU_DebugSeverity_Info), 1u) << allReports();
}

TEST_F(RemoteDeviceTest, AutoCirculateTransfersCrossTheWire)
{
    CKVX3Card card;
    ASSERT_TRUE(card.Open(std::string("kvx3loopback://localhost?index=0"))) << allReports();
    const uint64_t frameBytes = mBoard->FrameBytes();

    // Playout: the init and the transfer reach the board's ring; the status comes back.
    const uint64_t commands = carried(kAutoCirculate), transfers = messages(KVX3_TYPE_ACXFER);
    // The ring covers frames 10 to 13, so the first transfer is expected in frame 10 and raises
    // the buffer level to 1.
    ASSERT_TRUE(card.AutoCirculateInitForOutput(KVX3_CHANNEL1, 0, KVX3_AUDIOSYSTEM_INVALID, 0, 1, 10, 13));
    EXPECT_EQ(carried(kAutoCirculate), commands + 1);
    std::vector<uint32_t> video(1024);
    for (size_t i = 0; i < video.size(); ++i)
        video[i] = uint32_t(i * 2654435761u);
    AUTOCIRCULATE_TRANSFER playout(video.data(), 4096);
    ASSERT_TRUE(card.AutoCirculateTransfer(KVX3_CHANNEL1, playout)) << allReports();
    EXPECT_EQ(messages(KVX3_TYPE_ACXFER), transfers + 1);
    EXPECT_EQ(playout.acTransferStatus.acTransferFrame, 10);
    EXPECT_EQ(playout.acTransferStatus.acBufferLevel, 1u);
    // After the round trip the transfer object must still point at the caller's buffer and not at
    // one used on the far side of the wire.
    EXPECT_EQ(playout.acVideoBuffer.GetHostPointer(), video.data());
    std::vector<uint32_t> inMemory(1024, 0);
    ASSERT_TRUE(mBoard->ReadMemory(10 * frameBytes, inMemory.data(), 4096));
    EXPECT_EQ(inMemory, video);

    // Capture: the captured frame lands in the caller's own buffer.
    ASSERT_TRUE(card.SetMode(KVX3ChannelSet{KVX3_CHANNEL2}, KVX3_MODE_CAPTURE));
    ASSERT_TRUE(card.AutoCirculateInitForInput(KVX3_CHANNEL2, 0, KVX3_AUDIOSYSTEM_INVALID, 0, 1, 20, 22));
    ASSERT_TRUE(card.AutoCirculateStart(KVX3_CHANNEL2));
    mBoard->Step(4);
    const std::vector<uint32_t> picture = {9, 8, 7, 6, 5, 4, 3, 2};
    // The known picture is written into frame 20, the first of the ring, after the board has
    // stepped past it. An earlier write could be replaced by the capture itself.
    ASSERT_TRUE(mBoard->WriteMemory(20 * frameBytes, picture.data(), 32));
    std::vector<uint32_t> host(8, 0);
    AUTOCIRCULATE_TRANSFER capture(host.data(), 32);
    ASSERT_TRUE(card.AutoCirculateTransfer(KVX3_CHANNEL2, capture)) << allReports();
    // The eight words match only if the data came back over the wire into the buffer given by the
    // caller.
    EXPECT_EQ(host, picture);
    EXPECT_EQ(capture.acTransferStatus.acTransferFrame, 20);

    // A frame stamp is one "stmp" there and back.
    const uint64_t stamps = messages(KVX3_TYPE_ACFRAMESTAMP);
    FRAME_STAMP stamp;
    ASSERT_TRUE(card.AutoCirculateGetFrameStamp(KVX3_CHANNEL2, 20, stamp));
    EXPECT_EQ(messages(KVX3_TYPE_ACFRAMESTAMP), stamps + 1);
    EXPECT_EQ(stamp.acCurrentFrame, 20u);

    // The legacy transfer command crosses with its record; the board takes transfers only as
    // messages and refuses it. The caller's record keeps its own buffer.
    AUTOCIRCULATE_TRANSFER_STRUCT legacy = {};
    legacy.channelSpec = 0;
    legacy.videoBuffer = reinterpret_cast<uint64_t>(video.data());
    legacy.videoBufferSize = 4096;
    AUTOCIRCULATE_DATA command(8, 0);
    command.pvVal1 = reinterpret_cast<uint64_t>(&legacy);
    const uint64_t before = carried(kAutoCirculate);
    EXPECT_FALSE(card.AutoCirculate(command));
    EXPECT_EQ(carried(kAutoCirculate), before + 1);
    // The address in the record must read the same after the call, even though the command was
    // refused.
    EXPECT_EQ(legacy.videoBuffer, reinterpret_cast<uint64_t>(video.data()));

    EXPECT_TRUE(card.AutoCirculateStop(KVX3ChannelSet{KVX3_CHANNEL1, KVX3_CHANNEL2}, true));
    EXPECT_EQ(mBoard->GetAutoCirculateRing(0).state, 0u);
    EXPECT_EQ(mBoard->GetAutoCirculateRing(3).state, 0u);
    EXPECT_TRUE(card.Close());
}

TEST_F(RemoteDeviceTest, CloseAnswersTrueWhenDisconnectFails)
{
    CKVX3Card card;
    // "failclose=1" travels in the query to the plug-in and makes its disconnect fail. The card
    // still ends up closed and no longer remote, and the caller learns of the failure only from
    // the error report.
    ASSERT_TRUE(card.Open(std::string("kvx3loopback://localhost?index=0&failclose=1"))) << allReports();
    EXPECT_TRUE(card.CloseRemote());
    EXPECT_FALSE(card.IsOpen());
    EXPECT_FALSE(card.IsRemote());
    EXPECT_EQ(countReports("::CloseRemote: Remote close (KVX3Disconnect) failed: ", ORVU_DebugSeverity_Error), 1u);
}

TEST_F(RemoteDeviceTest, LoaderRefusalsGiveTheirTexts)
{
    const std::string folder = mPluginFolder + "/";
    // The parameters given to the loader, with the text and severity of the single report expected
    // for them.
    struct Refusal
    {
        KVX3Dictionary params;
        std::string text;
        int32_t severity;
    };
    // The rows follow the loader's steps: no scheme, a scheme that gives no plug-in name, a file
    // that is not there, a library without CreateClient, and a CreateClient that returns nothing.
    // Texts ending in "': " leave out the reason that follows, as it comes from the system.
    const Refusal refusals[] = {
        {{{"Host", "h1"}}, "GetKVX3PluginFunction: Missing scheme -- params: Host=h1", ORVU_DebugSeverity_Error},
        {{{"Scheme", "kvx3"}}, "GetKVX3PluginFunction: Scheme 'kvx3' results in empty plugin name",
         ORVU_DebugSeverity_Error},
        {{{"Scheme", "abc"}}, "GetKVX3PluginFunction: Scheme 'abc' results in empty plugin name",
         ORVU_DebugSeverity_Error},
        // Only letters and digits name a plug-in: no path outside the plug-in folder.
        {{{"Scheme", "kvx3../x"}}, "GetKVX3PluginFunction: Scheme 'kvx3../x' results in empty plugin name",
         ORVU_DebugSeverity_Error},
        {{{"Scheme", "kvx3missing"}}, "GetKVX3PluginFunction: Unable to open '" + folder + "missing.so': ",
         ORVU_DebugSeverity_Error},
        {{{"Scheme", "kvx3noentry"}},
         "GetKVX3PluginFunction: 'dlsym' failed for 'CreateClient' in '" + folder + "noentry.so': ",
         ORVU_DebugSeverity_Error},
        {{{"Host", "h1"}, {"Scheme", "kvx3loopback"}},
         "CreateClient: 'CreateClient' failed to return KVX3RPCClientAPI instance using: Host=h1 Scheme=kvx3loopback",
         ORVU_DebugSeverity_Error},
    };
    for (const Refusal& r : refusals)
    {
        SCOPED_TRACE(r.text);
        // Without this, reports of earlier rows would be counted in this one.
        clearReports();
        EXPECT_EQ(KVX3RPCClientAPI::CreateClient(r.params), nullptr);
        EXPECT_EQ(countReports(r.text, r.severity), 1u) << allReports();
        // A scheme that names no plug-in looks for no file.
        if (r.text.find("empty plugin name") != std::string::npos)
        {
            EXPECT_EQ(countReports("ORVU firmware path is '"), 0u);
        }
    }
    // The library without the entry point was closed again.
    EXPECT_EQ(::dlopen(ORVUKVX3_NOENTRY_PLUGIN, RTLD_LAZY | RTLD_NOLOAD), nullptr);

    // A firmware path without "firmware/": the one message of the loader in the server unit.
    ::setenv("ORVU_FIRMWARE_PATH", "/data/fw/", 1);
    clearReports();
    EXPECT_EQ(KVX3RPCClientAPI::CreateClient({{"Scheme", "kvx3nub"}}), nullptr);
    bool inServerUnit = false;
    // Looks through the reports by hand because the unit matters here, and the countReports calls
    // above take only text and severity.
    for (const drivertest::Report& report : reports())
        if (report.text == "GetKVX3PluginFunction: '/data/fw/' doesn't end with 'firmware/'")
            inServerUnit = report.unit == ORVU_DebugUnit_RPCServer;
    EXPECT_TRUE(inServerUnit) << allReports();

    // A bad specification for a server loads nothing.
    EXPECT_EQ(KVX3RPCServerAPI::CreateServer(std::string("abc://host")), nullptr);
}

TEST_F(RemoteDeviceTest, ServerBaseRunsUntilStopped)
{
    // The stop flag is already set when RunServer begins, so the loop has to end by itself. The
    // time limit below makes sure it does so promptly.
    struct StoppedServer : KVX3RPCServerAPI
    {
        StoppedServer() { mTerminate = 1; }
    } server;
    // Empty parameters are accepted with true; the warning is the only sign that nothing was
    // given.
    EXPECT_TRUE(server.SetConfigParams(KVX3Dictionary(), false));
    EXPECT_EQ(countReports("SetConfigParams: 0 config param(s) removed, replaced with "), 1u);
    EXPECT_EQ(countReports("SetConfigParams: No config params", ORVU_DebugSeverity_Warning), 1u);
    const auto started = std::chrono::steady_clock::now();
    server.RunServer();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(400));
    EXPECT_EQ(countReports("RunServer: Started"), 1u);
    EXPECT_EQ(countReports("RunServer: Terminated"), 1u);

    KVX3RPCServerAPI* made = KVX3RPCServerAPI::CreateServer(std::string("kvx3loopback://localhost"));
    ASSERT_NE(made, nullptr) << allReports();
    // The host part of the specification becomes the "Host" parameter of the new server.
    EXPECT_EQ(made->ConfigParam("Host"), "localhost");
    std::ostringstream printed;
    made->Print(printed);
    EXPECT_EQ(printed.str(), "Host=localhost Scheme=kvx3loopback");
    // CreateServer hands over a plain pointer, and the caller has to delete it.
    delete made;
}

TEST_F(RemoteDeviceTest, ClientOperationsOutsideTheDeviceObject)
{
    // CreateClient takes a dictionary, so the parser first splits the specification into its
    // parameters. The unique_ptr takes over the returned client.
    KVX3DeviceSpecParser parser("kvx3loopback://localhost?index=0");
    std::unique_ptr<KVX3RPCClientAPI> client(KVX3RPCClientAPI::CreateClient(parser.Results()));
    ASSERT_TRUE(client);
    // Creating a client does not connect it; KVX3Connect is a separate step.
    EXPECT_FALSE(client->IsConnected());
    ASSERT_TRUE(client->KVX3Connect());
    EXPECT_TRUE(client->IsConnected());
    // Connected: the parameters stay as they are.
    EXPECT_FALSE(client->SetConnectParams(KVX3Dictionary{{"Port", "1"}}, true));

    uint32_t version = 0;
    ASSERT_TRUE(client->KVX3GetDriverVersionRemote(version));
    EXPECT_EQ(version, 0x04400000u);

    ASSERT_TRUE(mBoard->Poke(3000, 5));
    ASSERT_TRUE(mBoard->Poke(3001, 6));
    KVX3RegInfo regs[2] = {KVX3RegInfo(3000), KVX3RegInfo(3001)};
    // Starts at 0 so that the 0xFFFFFFFF expected after a complete read must have been written by
    // the call.
    uint32_t failed = 0;
    ASSERT_TRUE(client->KVX3ReadRegisterMultiRemote(2, failed, regs));
    EXPECT_EQ(failed, 0xFFFFFFFFu);
    EXPECT_EQ(regs[0].registerValue, 5u);
    EXPECT_EQ(regs[1].registerValue, 6u);

    std::set<uint32_t> formats;
    EXPECT_TRUE(client->KVX3GetSupportedRemote(KVX3EnumsID(0), formats));
    // A second card opened directly on the same board supplies the expected set, so the remote
    // answer is compared with the local one and not with a fixed list.
    CKVX3Card local;
    ASSERT_TRUE(local.Open(0));
    EXPECT_EQ(formats, local.GetSupportedItems(KVX3EnumsID(0)));

    // The information records cross whole, whatever the board answers.
    const uint64_t bitfiles = carried(kBitfileInfo), builds = carried(kBuildInfo);
    BUILD_INFO_STRUCT build;
    // Both return values are left unchecked; the counters show that each request crossed once.
    client->KVX3DriverGetBuildInformationRemote(build);
    BITFILE_INFO_STRUCT bitfile;
    client->KVX3DriverGetBitFileInformationRemote(bitfile, KVX3_BITFILE_TYPE_INVALID);
    EXPECT_EQ(carried(kBitfileInfo), bitfiles + 1);
    EXPECT_EQ(carried(kBuildInfo), builds + 1);

    EXPECT_TRUE(client->KVX3Disconnect());
    EXPECT_FALSE(client->IsConnected());
    // Disconnecting also drops the connection parameters, and a register read after it fails.
    EXPECT_TRUE(client->ConnectParams().empty());
    uint32_t value = 0;
    EXPECT_FALSE(client->KVX3ReadRegisterRemote(3000, value, 0xFFFFFFFF, 0));
}
