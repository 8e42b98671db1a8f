// The remote wire form against vectors that Python's struct packs from the byte tables: each
// vector decodes into the record's fields, and the same record encodes to the same bytes.
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#include "kvx3publicinterface.h"
#include "pythonpeer.h"
#include "system/orvumemory.h"

namespace {

typedef std::vector<uint8_t> Bytes;

const std::map<std::string, Bytes>& vectors()
{
    // The script runs once, on first use, and its result is shared by all tests. If Python fails,
    // the failure is recorded in whichever test asked first, and later tests see missing names.
    static const std::map<std::string, Bytes> kVectors = [] {
        std::map<std::string, Bytes> out;
        bool ok = false;
        const std::string script = std::string("exec(open('") + ORVUKVX3_TEST_DIR + "/wire/wirevectors.py').read())\n";
        std::istringstream lines(pythonpeer::run(script, "", ok));
        EXPECT_TRUE(ok);
        std::string name, hex;
        // Each line of output is a name and a run of hex digits, so a vector with no bytes at all
        // could not be read this way. A repeated name would replace the earlier bytes.
        while (lines >> name >> hex)
        {
            Bytes bytes;
            // Two digits make one byte; the i + 1 test keeps the loop from reading past an odd
            // last digit.
            for (size_t i = 0; i + 1 < hex.size(); i += 2)
                bytes.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
            out[name] = bytes;
        }
        return out;
    }();
    return kVectors;
}

// An unknown name is reported and answered with a static empty vector, so the returned reference
// stays valid and the test can go on to its own checks.
const Bytes& vec(const std::string& name)
{
    static const Bytes kNone;
    const auto it = vectors().find(name);
    EXPECT_NE(it, vectors().end()) << name;
    return it == vectors().end() ? kNone : it->second;
}

// A vector with a big-endian u64 at `offset` replaced (sender addresses differ per run).
Bytes withAddress(Bytes bytes, size_t offset, uint64_t address)
{
    // The most significant byte goes first: the shift is 56 for i = 0 and 0 for i = 7. The vector
    // is taken by value, so the shared copy is not touched, and it must reach at least eight bytes
    // past the offset.
    for (size_t i = 0; i < 8; ++i)
        bytes[offset + i] = uint8_t(address >> (8 * (7 - i)));
    return bytes;
}

template <typename Record> Bytes encoded(const Record& record)
{
    // Encoding starts from an empty vector, so the result holds this record alone. It is returned
    // even after a failure, and the comparison then shows how far it got.
    Bytes out;
    EXPECT_TRUE(record.RPCEncode(out));
    return out;
}

template <typename Record> void decodeWhole(Record& record, const Bytes& data)
{
    size_t position = 0;
    EXPECT_TRUE(record.RPCDecode(data, position));
    // A true result is not enough: the position must stand at the end of the data. A decoder that
    // skipped a trailing field would otherwise go unnoticed.
    EXPECT_EQ(position, data.size());
}

// The argument slots every command vector carries: 1 to 6, flags 1 and 8 set.
void fillArguments(AUTOCIRCULATE_DATA& command)
{
    // The order of this list ties each slot to its number, so two slots swapped in the codec
    // change the bytes. Of the flags, the first and the eighth are set here.
    int32_t* values[] = {&command.lVal1, &command.lVal2, &command.lVal3, &command.lVal4, &command.lVal5, &command.lVal6};
    for (int32_t i = 0; i < 6; ++i)
        *values[i] = i + 1;
    command.bVal1 = 1;
    command.bVal8 = 1;
}

uint32_t word(const KVX3Buffer& buffer, size_t index)
{
    // Reads in the host's byte order and checks no bounds; the buffer has to hold at least index +
    // 1 words.
    return static_cast<const uint32_t*>(buffer.GetHostPointer())[index];
}

}  // namespace

TEST(WireCodec, PrimitivesHeaderAndBuffer)
{
    Bytes out;
    // The two halves differ, so both the byte order and the order of the 32-bit halves are fixed:
    // 1 must end the first four bytes and 2 the second four.
    kvx3nub::PUSHU64(0x0000000100000002ull, out);
    EXPECT_EQ(out, (Bytes{0, 0, 0, 1, 0, 0, 0, 2}));
    size_t position = 0;
    uint64_t value = 0;
    kvx3nub::POPU64(value, out, position);
    EXPECT_EQ(value, 0x0000000100000002ull);
    EXPECT_EQ(position, 8u);

    KVX3_HEADER header(KVX3_TYPE_GETREGS, 128);
    EXPECT_EQ(encoded(header), vec("header"));
    // The target starts with zeros in both arguments, so the checked values must come from the
    // vector.
    KVX3_HEADER decoded(0, 0);
    decodeWhole(decoded, vec("header"));
    EXPECT_EQ(decoded.fType, KVX3_TYPE_GETREGS);
    EXPECT_EQ(decoded.fSizeInBytes, 128u);

    // An empty buffer allocates its own memory while decoding, and it must be page-aligned even
    // for four bytes.
    KVX3Buffer buffer;
    decodeWhole(buffer, vec("buffer"));
    ASSERT_EQ(buffer.GetByteCount(), 4u);
    EXPECT_TRUE(buffer.IsAllocatedBySDK());
    EXPECT_TRUE(buffer.IsPageAligned());
    EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.GetHostPointer()) % KVX3Buffer::DefaultPageSize(), 0u);
    EXPECT_EQ(static_cast<const uint8_t*>(buffer.GetHostPointer())[0], 0xDE);
    EXPECT_EQ(encoded(buffer), vec("buffer"));
    // An empty buffer still sends its two leading words, both zero, and no data after them.
    EXPECT_EQ(encoded(KVX3Buffer()), (Bytes{0, 0, 0, 0, 0, 0, 0, 0}));

    // An enumeration written as u16 keeps its low 16 bits only.
    AutoCircVidProcInfo vidProc;
    // 0x12345 does not fit in 16 bits; the leading 1 is lost and 23 45 goes out. The total of 18
    // bytes shows that the mode did not take four.
    vidProc.mode = 0x12345;
    const Bytes vidProcBytes = encoded(vidProc);
    ASSERT_EQ(vidProcBytes.size(), 18u);
    EXPECT_EQ(vidProcBytes[0], 0x23);
    EXPECT_EQ(vidProcBytes[1], 0x45);
}

TEST(WireCodec, ShortAndForgedDataAreRefused)
{
    // A header cut after 30 bytes ends decoding with out_of_range.
    const Bytes cut(vec("header").begin(), vec("header").begin() + 30);
    KVX3_HEADER header(0, 0);
    size_t position = 0;
    EXPECT_THROW(header.RPCDecode(cut, position), std::out_of_range);

    // A count beyond the remaining data: false at once, just past the two words, nothing allocated.
    const Bytes forged = {0xFF, 0xFF, 0xFF, 0xF0, 0, 0, 0, 0, 1, 2, 3};
    KVX3Buffer buffer;
    // The claimed count is 0xFFFFFFF0, but three bytes follow the two words. The count must be
    // compared with what remains before any allocation, or forged data could ask for almost 4 GB.
    position = 0;
    EXPECT_FALSE(buffer.RPCDecode(forged, position));
    EXPECT_EQ(position, 8u);
    EXPECT_TRUE(buffer.IsNULL());

    // The legacy transfer record checks its video bytes before allocating them.
    AUTOCIRCULATE_TRANSFER_STRUCT transfer = {};
    // After the first two bytes comes the video size, again 0xFFFFFFF0, with two bytes left. The
    // zero pointer afterwards shows that no block was attached to the record.
    const Bytes forgedVideo = {0, 1, 0xFF, 0xFF, 0xFF, 0xF0, 1, 2};
    position = 0;
    EXPECT_FALSE(transfer.RPCDecode(forgedVideo, position));
    EXPECT_EQ(transfer.videoBuffer, 0u);

    // A message cut inside its trailer.
    const Bytes& regR = vec("regRanswer");
    KVX3GetRegisters message;
    position = 0;
    // Three bytes are missing at the end, so the registers are complete and the trailer is not.
    // Running out of data inside a fixed field throws, while a count that cannot be met returns
    // false.
    EXPECT_THROW(message.RPCDecode(Bytes(regR.begin(), regR.end() - 3), position), std::out_of_range);
}

TEST(WireCodec, RegisterMessages)
{
    KVX3GetRegisters request(KVX3RegNumSet{1, 2});
    EXPECT_EQ(encoded(request), vec("regR"));
    // Encoding leaves the message in host order for any later local use.
    EXPECT_EQ(word(request.mInRegisters, 0), 1u);
    EXPECT_EQ(word(request.mInRegisters, 1), 2u);

    KVX3GetRegisters answer;
    decodeWhole(answer, vec("regRanswer"));
    KVX3RegisterValueMap values;
    // Reading the map from the decoded message also shows that its register numbers and values are
    // back in host order.
    ASSERT_TRUE(answer.GetRegisterValues(values));
    EXPECT_EQ(values, (KVX3RegisterValueMap{{1, 0x11}, {2, 0x22}}));

    KVX3SetRegisters writes(KVX3RegisterWrites{KVX3RegInfo(7, 0x55, 0xFF, 0), KVX3RegInfo(9, 1)});
    EXPECT_EQ(encoded(writes), vec("regW"));
    KVX3SetRegisters failed;
    decodeWhole(failed, vec("regWanswer"));
    KVX3RegisterWrites bad;
    // The size is asserted before the element is read. Of the two writes sent, 7 and 9, the answer
    // names 9 as the one that failed.
    ASSERT_TRUE(failed.GetFailedRegisterWrites(bad));
    ASSERT_EQ(bad.size(), 1u);
    EXPECT_EQ(bad[0].registerNumber, 9u);

    // The first entry selects the bank by writing 3 to register 100; the second is the access
    // itself, with mask 0xFF00 and shift 8. The last argument makes it a write.
    KVX3BankSelGetSetRegs bank(KVX3RegInfo(100, 3), KVX3RegInfo(101, 0xABCD, 0xFF00, 8), true);
    EXPECT_EQ(encoded(bank), vec("bnkS"));
    // Braces are needed here: with parentheses, the two empty RegInfo arguments would make this
    // line a function declaration.
    KVX3BankSelGetSetRegs back{KVX3RegInfo(), KVX3RegInfo()};
    decodeWhole(back, vec("bnkS"));
    EXPECT_EQ(back.mIsWriting, 1u);
    // GetRegInfo returns the second entry, the register accessed, not the bank selection.
    EXPECT_EQ(back.GetRegInfo(), KVX3RegInfo(101, 0xABCD, 0xFF00, 8));
}

TEST(WireCodec, StatusFrameStampAndBitstream)
{
    AUTOCIRCULATE_STATUS status(2);
    // The members get mostly different values, so two fields written in the wrong order change the
    // bytes and do not cancel out.
    status.acState = 5;
    status.acStartFrame = 1;
    status.acEndFrame = 7;
    status.acActiveFrame = 3;
    status.acRDTSCStartTime = 0x1111;
    status.acAudioClockStartTime = 0x2222;
    status.acRDTSCCurrentTime = 0x3333;
    status.acAudioClockCurrentTime = 0x4444;
    status.acFramesProcessed = 10;
    status.acFramesDropped = 1;
    status.acBufferLevel = 4;
    status.acOptionFlags = 0x80;
    status.acAudioSystem = 3;
    EXPECT_EQ(encoded(status), vec("stat"));
    AUTOCIRCULATE_STATUS statusBack;
    decodeWhole(statusBack, vec("stat"));
    EXPECT_EQ(statusBack.acEndFrame, 7);
    EXPECT_EQ(statusBack.acAudioClockCurrentTime, 0x4444u);
    EXPECT_EQ(statusBack.acAudioSystem, 3u);

    FRAME_STAMP stamp;
    // The negative time checks that the sign survives, and the clock value 0x123456789 needs more
    // than 32 bits, so its upper half has to travel too.
    stamp.acFrameTime = -5;
    stamp.acRequestedFrame = 9;
    stamp.acAudioClockTimeStamp = 0x123456789ull;
    // Walks seven consecutive 32-bit members from the expected address on. This relies on their
    // order and on no gap between them; index 3 is the start address and index 4 the stop address,
    // hence the 14 and 15 checked below.
    uint32_t* audioWords = &stamp.acAudioExpectedAddress;
    for (uint32_t i = 0; i < 7; ++i)
        audioWords[i] = 11 + i;
    // Room for two timecodes of three 32-bit words, 2 x 12 bytes. It has to exist before the
    // timecodes are set by index.
    ASSERT_TRUE(stamp.acTimeCodes.Allocate(24));
    stamp.SetInputTimecode(0, KVX3_RP188(1, 2, 3));
    stamp.SetInputTimecode(1, KVX3_RP188(4, 5, 6));
    stamp.acCurrentTime = 40;
    stamp.acCurrentFrame = 41;
    stamp.acCurrentFrameTime = 42;
    stamp.acAudioClockCurrentTime = 43;
    uint32_t* currentWords = &stamp.acCurrentAudioExpectedAddress;
    for (uint32_t i = 0; i < 5; ++i)
        currentWords[i] = 44 + i;
    stamp.acCurrentUserCookie = 0xC00C1E;
    stamp.acFrame = 49;
    stamp.acRP188 = KVX3_RP188(0x10, 0x20, 0x30);
    EXPECT_EQ(encoded(stamp), vec("stmp"));
    FRAME_STAMP stampBack;
    decodeWhole(stampBack, vec("stmp"));
    EXPECT_EQ(stampBack.acFrameTime, -5);
    EXPECT_EQ(stampBack.acAudioOutStartAddress, 14u);
    EXPECT_EQ(stampBack.acAudioOutStopAddress, 15u);
    KVX3_RP188 second;
    ASSERT_TRUE(stampBack.GetInputTimeCode(second, 1));
    EXPECT_EQ(second, KVX3_RP188(4, 5, 6));
    EXPECT_EQ(stampBack.acCurrentUserCookie, 0xC00C1Eu);
    EXPECT_EQ(stampBack.acRP188, KVX3_RP188(0x10, 0x20, 0x30));

    // All 32 status registers travel, no reserved words (184 + n bytes).
    const uint8_t bits[3] = {1, 2, 3};
    // The flags argument, 32, comes back in mFlags. The last register is 0x100 + 31 = 0x11F, so a
    // decoder that stopped early would miss it.
    KVX3Bitstream bitstream(bits, 3, 32);
    for (uint32_t i = 0; i < 32; ++i)
        bitstream.mRegisters[i] = 0x100 + i;
    EXPECT_EQ(encoded(bitstream), vec("btst"));
    EXPECT_EQ(vec("btst").size(), 184u + 3u);
    KVX3Bitstream bitstreamBack;
    decodeWhole(bitstreamBack, vec("btst"));
    EXPECT_EQ(bitstreamBack.mFlags, 32u);
    EXPECT_EQ(bitstreamBack.mRegisters[31], 0x11Fu);
    EXPECT_EQ(bitstreamBack.mTrailer.fTrailerTag, KVX3_TRAILER_TAG);
}

TEST(WireCodec, CommandRecordsWithTheirNestedRecords)
{
    // Command 4 and its status record.
    AUTOCIRCULATE_STATUS_STRUCT legacy = {3, 4, 0, 9, 2, 100, 200, 300, 400, 5, 6, 7, 1, 0, 1, 0, 1, 0, 1};
    AUTOCIRCULATE_DATA status(4, 2);
    fillArguments(status);
    status.pvVal1 = reinterpret_cast<uint64_t>(&legacy);
    // The sender's address is on the wire at byte 36 and changes from run to run, so it is patched
    // into the expected bytes.
    EXPECT_EQ(encoded(status), withAddress(vec("ac4"), 36, status.pvVal1));
    AUTOCIRCULATE_STATUS_STRUCT legacyBack = {};
    AUTOCIRCULATE_DATA statusBack(0);
    // The receiver supplies the record to fill before decoding. The address in the data belongs to
    // the sender's memory and must not replace this one.
    statusBack.pvVal1 = reinterpret_cast<uint64_t>(&legacyBack);
    decodeWhole(statusBack, vec("ac4"));
    EXPECT_EQ(statusBack.pvVal1, reinterpret_cast<uint64_t>(&legacyBack));  // own pointer kept
    EXPECT_EQ(statusBack.lVal6, 6);
    EXPECT_EQ(legacyBack.endFrame, 9);
    EXPECT_EQ(legacyBack.audioClockCurrentTime, 400u);
    EXPECT_EQ(legacyBack.bWithCustomAncData, 1);
    // A null first slot: 68 bytes and nothing more.
    status.pvVal1 = 0;
    EXPECT_EQ(encoded(status), vec("ac4null"));
    AUTOCIRCULATE_DATA empty(0);
    // With no nested record in the data there is nothing to fill, so decoding succeeds without a
    // pointer of its own.
    decodeWhole(empty, vec("ac4null"));
    // Without a record of its own to fill, the receiver reads the part past and answers false.
    AUTOCIRCULATE_DATA orphan(0);
    size_t position = 0;
    EXPECT_FALSE(orphan.RPCDecode(vec("ac4"), position));
    // The position still moves to the end, so whatever follows this command in a stream would be
    // read from the right place.
    EXPECT_EQ(position, vec("ac4").size());

    // Command 13: frame stamp and a task list of types 1, 3 and 7.
    FRAME_STAMP_STRUCT stamp = {1, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, {22, 23, 24},
                                25, 26, 27, 28, 29, 30, 31, 32};
    // An entry is a type word and up to 54 words of content: 55 words, the 220 bytes given in the
    // list below. Type 1 is given the values 10 to 13, type 3 the values 100 to 153.
    uint32_t tasks[3][55] = {};
    tasks[0][0] = 1;
    for (uint32_t w = 0; w < 4; ++w)
        tasks[0][1 + w] = 10 + w;
    tasks[1][0] = 3;
    for (uint32_t w = 0; w < 54; ++w)
        tasks[1][1 + w] = 100 + w;
    tasks[2][0] = 7;
    tasks[2][1] = 0xDEAD;  // not on the wire for type 7
    AUTOCIRCULATE_TASK_STRUCT list = {1, 220, 3, 3, reinterpret_cast<uint64_t>(tasks), {}};
    AUTOCIRCULATE_DATA frame(13, 1);
    fillArguments(frame);
    frame.pvVal1 = reinterpret_cast<uint64_t>(&stamp);
    frame.pvVal2 = reinterpret_cast<uint64_t>(&list);
    Bytes expected = withAddress(vec("ac13"), 36, frame.pvVal1);
    expected = withAddress(expected, 44, frame.pvVal2);
    // The list's own array address sits after the 68 bytes of the command, the 114 of the frame
    // stamp and four 32-bit words of the list, at byte 198.
    expected = withAddress(expected, 68 + 114 + 16, list.taskArray);
    EXPECT_EQ(encoded(frame), expected);

    FRAME_STAMP_STRUCT stampBack = {};
    uint32_t tasksBack[3][55] = {};
    // The fourth member is the capacity and has to be set by the receiver; the number of tasks
    // starts at zero and is filled from the data.
    AUTOCIRCULATE_TASK_STRUCT listBack = {0, 0, 0, 3, reinterpret_cast<uint64_t>(tasksBack), {}};
    AUTOCIRCULATE_DATA frameBack(0);
    frameBack.pvVal1 = reinterpret_cast<uint64_t>(&stampBack);
    frameBack.pvVal2 = reinterpret_cast<uint64_t>(&listBack);
    decodeWhole(frameBack, vec("ac13"));
    EXPECT_EQ(stampBack.currentRP188.High, 24u);
    EXPECT_EQ(stampBack.currenthUser, 32u);
    EXPECT_EQ(listBack.numTasks, 3u);
    EXPECT_EQ(listBack.taskArray, reinterpret_cast<uint64_t>(tasksBack));
    EXPECT_EQ(tasksBack[0][4], 13u);
    EXPECT_EQ(tasksBack[1][54], 153u);
    EXPECT_EQ(tasksBack[2][0], 7u);
    // The second word of the type 7 entry stays zero because the sender's 0xDEAD was not sent.
    EXPECT_EQ(tasksBack[2][1], 0u);

    // A receiver array of two entries takes two; the third is read past and reported.
    uint32_t small[2][55] = {};
    AUTOCIRCULATE_TASK_STRUCT smallList = {0, 0, 0, 2, reinterpret_cast<uint64_t>(small), {}};
    // The command is used again with its frame stamp pointer still in place, which works because
    // decoding keeps the receiver's own pointers.
    frameBack.pvVal2 = reinterpret_cast<uint64_t>(&smallList);
    position = 0;
    EXPECT_FALSE(frameBack.RPCDecode(vec("ac13"), position));
    EXPECT_EQ(position, vec("ac13").size());
    EXPECT_EQ(small[1][0], 3u);
}

TEST(WireCodec, LegacyTransferCarriesVideoAndAudioBytes)
{
    uint8_t video[6] = {1, 2, 3, 4, 5, 6};
    uint8_t audio[4] = {9, 8, 7, 6};
    AUTOCIRCULATE_TRANSFER_STRUCT transfer = {};
    transfer.channelSpec = 1;
    transfer.videoBuffer = reinterpret_cast<uint64_t>(video);
    transfer.videoBufferSize = 6;
    transfer.videoDmaOffset = 64;
    transfer.audioBuffer = reinterpret_cast<uint64_t>(audio);
    transfer.audioBufferSize = 4;
    transfer.audioStartSample = 1;
    transfer.audioNumChannels = 16;
    transfer.frameRepeatCount = 2;
    transfer.rp188 = {0xA, 0xB, 0xC};
    transfer.desiredFrame = 5;
    transfer.hUser = 6;
    transfer.transferFlags = 7;
    transfer.bDisableExtraAudioInfo = 1;
    transfer.frameBufferFormat = 9;
    transfer.frameBufferOrientation = 1;
    for (uint32_t i = 0; i < 7; ++i)
    {
        transfer.vidProcInfo[i] = 1 + i;
        transfer.customAncInfo[i] = 20 + i;
    }
    transfer.videoNumSegments = 2;
    AUTOCIRCULATE_DATA command(8, 1);
    fillArguments(command);
    command.pvVal1 = reinterpret_cast<uint64_t>(&transfer);
    // Only the address at byte 36 is patched. The video and audio pointers also differ from run to
    // run, so a match shows that their contents are sent and not their addresses.
    EXPECT_EQ(encoded(command), withAddress(vec("ac8"), 36, command.pvVal1));

    // A receiver without blocks gets page-aligned blocks of its own.
    AUTOCIRCULATE_TRANSFER_STRUCT back = {};
    AUTOCIRCULATE_DATA commandBack(0);
    commandBack.pvVal1 = reinterpret_cast<uint64_t>(&back);
    decodeWhole(commandBack, vec("ac8"));
    // The pointer is asserted before its bytes are read. The size is set from the data, 6, as the
    // receiver gave none.
    ASSERT_NE(back.videoBuffer, 0u);
    EXPECT_EQ(back.videoBuffer % KVX3Buffer::DefaultPageSize(), 0u);
    EXPECT_EQ(back.videoBufferSize, 6u);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(back.videoBuffer)[5], 6);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(back.audioBuffer)[0], 9);
    EXPECT_EQ(back.rp188.Low, 0xBu);
    EXPECT_EQ(back.frameBufferOrientation, 1u);
    EXPECT_EQ(back.vidProcInfo[6], 7u);
    EXPECT_EQ(back.customAncInfo[6], 26u);
    EXPECT_EQ(back.videoNumSegments, 2u);
    // The blocks that decoding allocated now belong to the receiver, who must release them with
    // the matching aligned free.
    ORVUMemory::FreeAligned(reinterpret_cast<void*>(back.videoBuffer));
    ORVUMemory::FreeAligned(reinterpret_cast<void*>(back.audioBuffer));

    // A receiver with blocks of its own gets as many bytes as they hold.
    uint8_t ownVideo[4] = {};
    uint8_t ownAudio[4] = {};
    AUTOCIRCULATE_TRANSFER_STRUCT into = {};
    // The sizes tell the decoder how much it may write. Of six video bytes the first four are
    // stored, so the last one is 4; the audio fits exactly and ends in 6.
    into.videoBuffer = reinterpret_cast<uint64_t>(ownVideo);
    into.videoBufferSize = 4;
    into.audioBuffer = reinterpret_cast<uint64_t>(ownAudio);
    into.audioBufferSize = 4;
    commandBack.pvVal1 = reinterpret_cast<uint64_t>(&into);
    // Here cutting the data short counts as success, with everything read, unlike the task list
    // above, where a missing entry gives false.
    decodeWhole(commandBack, vec("ac8"));
    EXPECT_EQ(ownVideo[3], 4);
    EXPECT_EQ(ownAudio[3], 6);
    // The receiver's block stays in use, so there is nothing to free on this path.
    EXPECT_EQ(into.videoBuffer, reinterpret_cast<uint64_t>(ownVideo));
}
