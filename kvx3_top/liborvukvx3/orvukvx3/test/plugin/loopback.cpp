// Test plug-in "kvx3loopback": its client carries every remote operation as wire bytes over a
// socket pair to its server, which runs in a thread of its own, rebuilds the call, applies it
// to a card opened on the simulated board at the query's index ("?index=N") and answers the
// same way. The plug-in counts what it carried (LoopbackCarried, LoopbackMessages).
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "kvx3card.h"
#include "kvx3nubaccess.h"
#include "kvx3publicinterface.h"
#include "system/orvumemory.h"

using kvx3nub::POPU32;
using kvx3nub::PUSHU32;

namespace {

typedef std::vector<uint8_t> Bytes;

// The code is the first word of each request frame, picks the case in the server's serve and
// indexes gCarried. Numbering starts at 1, so slot 0 of the counters is never raised, and kOpCount
// must stay last because it sizes the array. Callers of LoopbackCarried pass these numbers, so a
// new operation belongs just before kOpCount.
enum Op : uint32_t
{
    kOpRead = 1,
    kOpWrite,
    kOpAutoCirculate,
    kOpWait,
    kOpDma,
    kOpMessage,
    kOpBoolParam,
    kOpNumericParam,
    kOpSupported,
    kOpBitfileInfo,
    kOpBuildInfo,
    kOpReadMulti,
    kOpDriverVersion,
    kOpCount
};

// Shared by all clients in the process. Each client has its own mLock, so two of them may count at
// the same time and the counters must be atomic.
std::atomic<uint64_t> gCarried[kOpCount];
// Guards gMessages, where counting a type for the first time inserts an entry and so changes the
// map itself.
std::mutex gMessagesLock;
std::map<uint32_t, uint64_t> gMessages;

// The value of a query key ("?index=0&failclose=1"), or the empty text.
std::string queryValue(const KVX3Dictionary& params, const std::string& key)
{
    const std::string query = params.valueForKey(kConnectParamQuery);
    const std::string wanted = key + "=";
    // Starts past the leading '?'. With "?index=0&failclose=1" the first '&' is at 8, so the first
    // pair is "index=0" and the next search starts at 9. An empty query never enters the loop.
    size_t start = 1;
    while (start < query.size())
    {
        size_t end = query.find('&', start);
        if (end == std::string::npos)
            end = query.size();
        const std::string pair = query.substr(start, end - start);
        // The comparison includes the '=', so asking for "index" does not match "index2=5". With a
        // repeated key the first value wins.
        if (pair.compare(0, wanted.size(), wanted) == 0)
            return pair.substr(wanted.size());
        start = end + 1;
    }
    return std::string();
}

// Moves all bytes with read or write, however many calls it takes.
template <typename Byte, typename Call> bool transferAll(int fd, Byte* data, size_t bytes, Call call)
{
    // A count of zero makes no call and succeeds, which lets an empty payload through.
    while (bytes)
    {
        const ssize_t n = call(fd, data, bytes);
        // Zero from read means the other end has closed and a negative value is an error. Both end
        // the transfer, possibly after part of the data has moved.
        if (n <= 0)
            return false;
        data += n;
        bytes -= size_t(n);
    }
    return true;
}

bool writeAll(int fd, const uint8_t* data, size_t bytes)
{
    return transferAll(fd, data, bytes, ::write);
}

bool readAll(int fd, uint8_t* data, size_t bytes)
{
    return transferAll(fd, data, bytes, ::read);
}

// Frames: a big-endian length, then the payload.
bool sendFrame(int fd, const Bytes& payload)
{
    Bytes length;
    // The length counts the payload alone, without its own four bytes.
    PUSHU32(uint32_t(payload.size()), length);
    return writeAll(fd, length.data(), 4) && writeAll(fd, payload.data(), payload.size());
}

bool receiveFrame(int fd, Bytes& payload)
{
    uint8_t length[4];
    if (!readAll(fd, length, 4))
        return false;
    // Bytes 00 00 01 04 give 260. Widening to size_t comes before the shift, because a top byte of
    // 128 or more shifted by 24 as an int would run into the sign bit.
    payload.resize((size_t(length[0]) << 24) | (size_t(length[1]) << 16) | (size_t(length[2]) << 8) | length[3]);
    return readAll(fd, payload.data(), payload.size());
}

// Every tagged message begins with its header.
template <typename Message> KVX3_HEADER* headerOf(Message& message)
{
    return reinterpret_cast<KVX3_HEADER*>(&message);
}

// The position moves past the word read, so successive calls with the same position walk through
// the data.
uint32_t pop32(const Bytes& data, size_t& position)
{
    uint32_t value = 0;
    POPU32(value, data, position);
    return value;
}

// A message of a type that has a wire form, rebuilt on the server side.
template <typename Message>
bool applyMessage(CKVX3Card& card, Message& message, const Bytes& request, size_t& position, Bytes& reply)
{
    // A failed decode leaves the reply empty. serveMessage recognises that and answers with a
    // single zero word.
    if (!message.RPCDecode(request, position))
        return false;
    const bool ok = card.KVX3Message(headerOf(message));
    // The status goes ahead of the message because the client's call pops it first. The message
    // follows even when the card refused it, so the caller still gets the fields as the card left
    // them.
    PUSHU32(ok ? 1 : 0, reply);
    return message.RPCEncode(reply) && ok;
}
template <typename Message> bool applyMessage(CKVX3Card& card, const Bytes& request, size_t& position, Bytes& reply)
{
    Message message;
    return applyMessage(card, message, request, position, reply);
}

// The records a command's pointer slots ask for, kept by the server while it serves it.
struct CommandRecords
{
    AUTOCIRCULATE_STATUS_STRUCT status = {};
    FRAME_STAMP_STRUCT stamp = {};
    AUTOCIRCULATE_TASK_STRUCT tasks = {};
    // Each row is 55 words, or 220 bytes. The 64 rows must agree with the maxTasks that
    // serveAutoCirculate sets.
    uint32_t taskEntries[64][55] = {};
    AUTOCIRCULATE_TRANSFER_STRUCT transfer = {};

    // Whatever addresses the transfer record holds at the end are released here, so they must name
    // memory that FreeAligned accepts. Doing it in the destructor also covers the early return
    // after a failed decode.
    ~CommandRecords()
    {
        ORVUMemory::FreeAligned(reinterpret_cast<void*>(transfer.videoBuffer));
        ORVUMemory::FreeAligned(reinterpret_cast<void*>(transfer.audioBuffer));
    }
};

// One server belongs to one client connection. It handles a single request at a time and sends
// exactly one reply frame for each, which is what keeps requests and replies paired without any
// sequence number.
class LoopbackServer : public KVX3RPCServerAPI
{
public:
    explicit LoopbackServer(const KVX3Dictionary& params) : KVX3RPCServerAPI(params) {}

    // Only raises a flag that RunServer looks at between requests; the caller still has to join
    // the thread.
    void Stop() { mTerminate = 1; }

    void RunServer() override
    {
        // The client passes the descriptor as decimal text under "Socket". 0xFFFF stands for a
        // missing key, and then the base class's own loop runs instead.
        const int fd = int(ConfigParams().u16ValueForKey("Socket", 0xFFFF));
        if (fd == 0xFFFF)
            return KVX3RPCServerAPI::RunServer();
        // Without an index in the query the board at index 0 is used.
        const std::string index = queryValue(ConfigParams(), "index");
        CKVX3Card card;
        card.Open(uint16_t(index.empty() ? 0 : std::stoul(index)));
        Bytes request, reply;
        while (!mTerminate.load())
        {
            pollfd p = {fd, POLLIN, 0};
            // The wait ends after at most 100 milliseconds so that the stop flag is checked even
            // when no request comes.
            if (::poll(&p, 1, 100) <= 0)
                continue;
            // Fails once the client has shut the socket down, which ends the thread without
            // waiting for the flag.
            if (!receiveFrame(fd, request))
                break;
            // The same vector serves every request, so it must be emptied here; serveMessage also
            // relies on an empty reply to detect a failed decode.
            reply.clear();
            try
            {
                serve(card, request, reply);
            }
            catch (const std::out_of_range&)
            {
                // Short data: the call is refused.
                reply.clear();
                // Drops anything already written, so the client sees a plain refusal and not a
                // half-built answer.
                PUSHU32(0, reply);
            }
            if (!sendFrame(fd, reply))
                break;
        }
    }

private:
    // Each case pops its arguments in the order in which the matching client method pushes them,
    // and puts a status word first in the reply. A change to either side's order must be made on
    // both.
    void serve(CKVX3Card& card, const Bytes& request, Bytes& reply)
    {
        size_t position = 0;
        const uint32_t op = pop32(request, position);
        switch (op)
        {
        case kOpRead:
        {
            // Each declarator is finished before the next begins, so the words are popped in
            // written order. Written as arguments of one call, the pops would have no fixed order.
            const uint32_t reg = pop32(request, position), mask = pop32(request, position),
                           shift = pop32(request, position);
            uint32_t value = 0;
            PUSHU32(card.ReadRegister(reg, value, mask, shift) ? 1 : 0, reply);
            // The value is sent even after a failed read, because the client's decoder pops it
            // whatever the status says.
            PUSHU32(value, reply);
            return;
        }
        case kOpWrite:
        {
            const uint32_t reg = pop32(request, position), value = pop32(request, position),
                           mask = pop32(request, position), shift = pop32(request, position);
            PUSHU32(card.WriteRegister(reg, value, mask, shift) ? 1 : 0, reply);
            return;
        }
        case kOpWait:
        {
            const uint32_t kind = pop32(request, position), timeout = pop32(request, position);
            PUSHU32(card.WaitForInterrupt(INTERRUPT_ENUMS(kind), timeout) ? 1 : 0, reply);
            return;
        }
        case kOpAutoCirculate:
            return serveAutoCirculate(card, request, position, reply);
        case kOpDma:
            return serveDma(card, request, position, reply);
        case kOpMessage:
            return serveMessage(card, request, position, reply);
        case kOpBoolParam:
        case kOpNumericParam:
        {
            const uint32_t id = pop32(request, position);
            uint32_t value = 0;
            const bool ok = op == kOpBoolParam ? card.GetBoolParam(id, value) : card.GetNumericParam(id, value);
            PUSHU32(ok ? 1 : 0, reply);
            PUSHU32(value, reply);
            return;
        }
        case kOpSupported:
        {
            // The answer is a status that is always 1, then the number of items, then the items;
            // the count tells the client where to stop.
            const KVX3ULWordSet items = card.GetSupportedItems(KVX3EnumsID(pop32(request, position)));
            PUSHU32(1, reply);
            PUSHU32(uint32_t(items.size()), reply);
            for (uint32_t item : items)
                PUSHU32(item, reply);
            return;
        }
        case kOpBitfileInfo:
        {
            BITFILE_INFO_STRUCT info;
            const bool ok = card.DriverGetBitFileInformation(info, KVX3BitFileType(pop32(request, position)));
            PUSHU32(ok ? 1 : 0, reply);
            // The structure travels as raw bytes, so both ends must share its layout. The client's
            // copyRecord accepts it only at exactly the same size.
            KVX3Buffer(&info, sizeof(info)).RPCEncode(reply);
            return;
        }
        case kOpBuildInfo:
        {
            BUILD_INFO_STRUCT info;
            const bool ok = card.DriverGetBuildInformation(info);
            PUSHU32(ok ? 1 : 0, reply);
            KVX3Buffer(&info, sizeof(info)).RPCEncode(reply);
            return;
        }
        case kOpReadMulti:
        {
            const uint32_t count = pop32(request, position);
            // Each register takes four words, 16 bytes, so 40 bytes left allow a count of at most
            // 2. Checking before the vector is made keeps a wrong count from asking for a huge
            // allocation, and dividing avoids the overflow that count * 16 could have in 32 bits.
            if (count > (request.size() - position) / 16)
                throw std::out_of_range("register count beyond the request");
            std::vector<KVX3RegInfo> regs(count);
            for (KVX3RegInfo& r : regs)
            {
                r.registerNumber = pop32(request, position);
                r.registerValue = pop32(request, position);
                r.registerMask = pop32(request, position);
                r.registerShift = pop32(request, position);
            }
            uint32_t failed = 0xFFFFFFFF;
            const bool ok = card.ReadRegisterMulti(count, &failed, regs.data());
            PUSHU32(ok ? 1 : 0, reply);
            // The failed register goes before the values, which follow in request order. The
            // client stores them by position, as no register numbers are sent back.
            PUSHU32(failed, reply);
            for (const KVX3RegInfo& r : regs)
                PUSHU32(r.registerValue, reply);
            return;
        }
        case kOpDriverVersion:
        {
            uint32_t version = 0;
            PUSHU32(card.ReadRegister(kVRegDriverVersion, version) ? 1 : 0, reply);
            PUSHU32(version, reply);
            return;
        }
        default:
            // An unknown operation gets the status word alone. A client decoder that expects more
            // runs out of data, which call turns into false.
            PUSHU32(0, reply);
        }
    }

    void serveAutoCirculate(CKVX3Card& card, const Bytes& request, size_t& position, Bytes& reply)
    {
        // The sender's pointer slots (after 36 bytes of fixed fields) tell which records follow.
        size_t slots = position + 36;
        // Holds the sender's two pointer values. They are tested only for being non-zero and never
        // followed.
        uint64_t sent[2] = {};
        // Reading through slots leaves position alone, so RPCDecode below still starts at the
        // beginning of the record.
        kvx3nub::POPU64(sent[0], request, slots);
        kvx3nub::POPU64(sent[1], request, slots);
        std::unique_ptr<CommandRecords> records(new CommandRecords);
        records->tasks.maxTasks = 64;
        records->tasks.taskArray = reinterpret_cast<uint64_t>(records->taskEntries);
        // Takes the command from the first two bytes, high byte first: 00 08 gives 8. The checked
        // access throws on short data, and RunServer turns that into a refusal.
        const uint32_t command = (uint32_t(request.at(position)) << 8) | request.at(position + 1);
        AUTOCIRCULATE_DATA data(command);
        // Command 4 gets the status record, 8 the transfer record and all others the stamp. It is
        // attached only if the sender's first slot was set, so a command sent without a record is
        // also applied without one.
        void* first = command == 4 ? static_cast<void*>(&records->status)
                      : command == 8 ? static_cast<void*>(&records->transfer)
                                     : static_cast<void*>(&records->stamp);
        if (sent[0])
            data.pvVal1 = reinterpret_cast<uint64_t>(first);
        if (sent[1] && command == 13)
            data.pvVal2 = reinterpret_cast<uint64_t>(&records->tasks);
        if (!data.RPCDecode(request, position))
        {
            PUSHU32(0, reply);
            return;
        }
        const bool ok = card.AutoCirculate(data);
        PUSHU32(ok ? 1 : 0, reply);
        // The driver writes nothing back into a legacy transfer record: its video and audio
        // stay on this side.
        if (command == 8)
            data.pvVal1 = 0;
        // Encoded also after a refusal. The record still holds addresses inside records, which
        // therefore has to live until this point.
        data.RPCEncode(reply);
    }

    void serveDma(CKVX3Card& card, const Bytes& request, size_t& position, Bytes& reply)
    {
        // The nine words stand in the order in which KVX3DMATransferRemote pushes them, ending
        // with the byte count of the host buffer.
        uint32_t words[9];
        for (uint32_t& w : words)
            w = pop32(request, position);
        const uint32_t engine = words[0], isRead = words[1], frame = words[2], offset = words[3],
                       segments = words[4], hostPitch = words[5], cardPitch = words[6], sync = words[7],
                       count = words[8];
        // Segments that lie past the bytes carried would reach outside the server's buffer.
        if (segments > 1 && uint64_t(segments - 1) * hostPitch + count / segments > count)
        {
            // Four segments in 4096 bytes are 1024 bytes each. A pitch of 1024 ends at 3 * 1024 +
            // 1024 = 4096 and passes; a pitch of 2048 ends at 7168 and is refused. The product is
            // taken in 64 bits so that a large pitch cannot wrap round and pass.
            PUSHU32(0, reply);
            return;
        }
        KVX3Buffer host;
        if (isRead)
        {
            // A read carries no data in the request, so the server makes a buffer of the announced
            // size. The throw reaches RunServer, which answers with a zero status.
            if (!host.Allocate(count, true))
                throw std::out_of_range("no memory for the transfer");
        }
        else if (!host.RPCDecode(request, position) || host.GetByteCount() != count)
        {
            // A write's data follows the nine words and must be exactly as long as announced,
            // because count is what the transfer below uses.
            PUSHU32(0, reply);
            return;
        }
        uint32_t* address = static_cast<uint32_t*>(host.GetHostPointer());
        // The segmented form is used only for two or more segments; 0 and 1 both mean one plain
        // block.
        const bool ok = segments > 1 ? card.DmaTransfer(KVX3DMAEngine(engine), isRead != 0, frame, address, offset,
                                                        count, segments, hostPitch, cardPitch, sync != 0)
                                     : card.DmaTransfer(KVX3DMAEngine(engine), isRead != 0, frame, address, offset,
                                                        count, sync != 0);
        PUSHU32(ok ? 1 : 0, reply);
        if (isRead)
            host.RPCEncode(reply);
    }

    void serveMessage(CKVX3Card& card, const Bytes& request, size_t& position, Bytes& reply)
    {
        // The type word that carry and carryTransfer put before the message decides which class
        // decodes the rest.
        const uint32_t type = pop32(request, position);
        bool ok = false;
        switch (type)
        {
        case KVX3_TYPE_GETREGS: ok = applyMessage<KVX3GetRegisters>(card, request, position, reply); break;
        case KVX3_TYPE_SETREGS: ok = applyMessage<KVX3SetRegisters>(card, request, position, reply); break;
        case KVX3_TYPE_BITSTREAM: ok = applyMessage<KVX3Bitstream>(card, request, position, reply); break;
        case KVX3_TYPE_ACSTATUS: ok = applyMessage<AUTOCIRCULATE_STATUS>(card, request, position, reply); break;
        case KVX3_TYPE_ACFRAMESTAMP: ok = applyMessage<FRAME_STAMP>(card, request, position, reply); break;
        case KVX3_TYPE_ACXFER:
        {
            std::unique_ptr<AUTOCIRCULATE_TRANSFER> transfer(new AUTOCIRCULATE_TRANSFER);
            ok = applyMessage(card, *transfer, request, position, reply);
            break;
        }
        case KVX3_TYPE_ACXFERSTATUS:
            ok = applyMessage<AUTOCIRCULATE_TRANSFER_STATUS>(card, request, position, reply);
            break;
        case KVX3_TYPE_BANKGETSET:
        {
            // This type is built from two register descriptions, so it is handled here and not
            // through the template that default-constructs its message. The steps and the reply
            // layout are the same.
            KVX3BankSelGetSetRegs message{KVX3RegInfo(), KVX3RegInfo()};
            if (message.RPCDecode(request, position))
            {
                ok = card.KVX3Message(headerOf(message));
                PUSHU32(ok ? 1 : 0, reply);
                message.RPCEncode(reply);
            }
            break;
        }
        default: break;
        }
        // Nothing was written if the type is unknown or the decode failed. The lone zero status
        // has no message after it, so the client leaves the caller's message as it was.
        if (reply.empty())
            PUSHU32(0, reply);
        (void)ok;
    }
};

// Owns both ends of the socket pair, the server object and its thread. The remote methods only
// pack arguments and unpack answers; the exchange itself, its locking and its error handling are
// all in call.
class LoopbackClient : public KVX3RPCClientAPI
{
public:
    explicit LoopbackClient(const KVX3Dictionary& params) : KVX3RPCClientAPI(params) {}

    // The thread must be joined before its member is destroyed, since destroying a joinable
    // std::thread ends the program.
    ~LoopbackClient() override
    {
        if (IsConnected())
            KVX3CloseRemote();
    }

    std::string Name() const override { return "loopback:" + HostName(); }
    std::string Description() const override { return "loopback to the simulated board"; }
    // The descriptor doubles as the connection state, with -1 for closed.
    bool IsConnected() const override { return mSocket >= 0; }

    bool KVX3OpenRemote() override
    {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0)
            return false;
        // Affects only what KVX3CloseRemote returns; the connection is taken down all the same.
        mFailClose = queryValue(ConnectParams(), "failclose") == "1";
        KVX3Dictionary config = ConnectParams();
        // The server gets a copy of the connection parameters with its end of the pair added, so
        // it can read the query's index itself.
        config["Socket"] = std::to_string(pair[1]);
        mServer.reset(new LoopbackServer(config));
        mServerSocket = pair[1];
        mSocket = pair[0];
        LoopbackServer* server = mServer.get();
        // The thread works on a plain pointer, so mServer may be reset only after the join.
        mThread = std::thread([server] { server->RunServer(); });
        return true;
    }

    // Closing sets the server's stop request and waits for it.
    bool KVX3CloseRemote() override
    {
        if (IsConnected())
        {
            // The flag is set first; the shutdown that follows then wakes a server waiting in poll
            // or read, so the join need not wait out the poll time.
            mServer->Stop();
            ::shutdown(mSocket, SHUT_RDWR);
            // The join comes before the descriptors are closed and the server is destroyed,
            // because the thread uses both until it returns. A number closed too early could be
            // given to another file while still in use.
            mThread.join();
            ::close(mSocket);
            ::close(mServerSocket);
            // Marks the client closed, so a second close skips this block and the destructor does
            // nothing more.
            mSocket = mServerSocket = -1;
            mServer.reset();
        }
        KVX3RPCClientAPI::KVX3CloseRemote();
        // With "failclose=1" in the query a close that did all its work still reports failure.
        return !mFailClose;
    }

    bool KVX3ReadRegisterRemote(uint32_t reg, uint32_t& value, uint32_t mask, uint32_t shift) override
    {
        Bytes request;
        for (uint32_t w : {reg, mask, shift})
            PUSHU32(w, request);
        // The value is stored whenever the reply contains one, even if the status says the read
        // failed.
        return call(kOpRead, request, [&](const Bytes& r, size_t& p) { value = pop32(r, p); });
    }

    bool KVX3WriteRegisterRemote(uint32_t reg, uint32_t value, uint32_t mask, uint32_t shift) override
    {
        Bytes request;
        for (uint32_t w : {reg, value, mask, shift})
            PUSHU32(w, request);
        return call(kOpWrite, request);
    }

    bool KVX3AutoCirculateRemote(AUTOCIRCULATE_DATA& data) override
    {
        Bytes request;
        data.RPCEncode(request);
        // The answer is decoded into the same record that was sent, so the caller's data is
        // updated in place.
        return call(kOpAutoCirculate, request, [&](const Bytes& r, size_t& p) { data.RPCDecode(r, p); });
    }

    bool KVX3WaitForInterruptRemote(INTERRUPT_ENUMS kind, uint32_t timeout) override
    {
        Bytes request;
        PUSHU32(uint32_t(kind), request);
        PUSHU32(timeout, request);
        return call(kOpWait, request);
    }

    bool KVX3DMATransferRemote(KVX3DMAEngine engine, bool isRead, uint32_t frameNumber, KVX3Buffer& host,
                               uint32_t cardOffsetBytes, uint32_t numSegments, uint32_t segmentHostPitch,
                               uint32_t segmentCardPitch, bool synchronous) override
    {
        Bytes request;
        // The order must match the words array in serveDma, with the byte count last.
        for (uint32_t w : {uint32_t(engine), uint32_t(isRead), frameNumber, cardOffsetBytes, numSegments,
                           segmentHostPitch, segmentCardPitch, uint32_t(synchronous), host.GetByteCount()})
            PUSHU32(w, request);
        if (!isRead)
            host.RPCEncode(request);
        return call(kOpDma, request, [&](const Bytes& r, size_t& p) {
            if (!isRead)
                return;
            // Decoded into a separate buffer and then copied, so that the data lands in the memory
            // the caller supplied. If the size differs from the caller's, the host buffer stays as
            // it was.
            KVX3Buffer read;
            if (read.RPCDecode(r, p) && read.GetByteCount() == host.GetByteCount())
                host.CopyFrom(read, 0, 0, read.GetByteCount());
        });
    }

    bool KVX3MessageRemote(KVX3_HEADER* message) override
    {
        if (!message)
            return false;
        // The header's type decides the cast, so it must match the real class of the message. A
        // type with no case is refused here, without being sent or counted.
        switch (message->fType)
        {
        case KVX3_TYPE_GETREGS: return carry(*reinterpret_cast<KVX3GetRegisters*>(message));
        case KVX3_TYPE_SETREGS: return carry(*reinterpret_cast<KVX3SetRegisters*>(message));
        case KVX3_TYPE_BANKGETSET: return carry(*reinterpret_cast<KVX3BankSelGetSetRegs*>(message));
        case KVX3_TYPE_BITSTREAM: return carry(*reinterpret_cast<KVX3Bitstream*>(message));
        case KVX3_TYPE_ACSTATUS: return carry(*reinterpret_cast<AUTOCIRCULATE_STATUS*>(message));
        case KVX3_TYPE_ACFRAMESTAMP: return carry(*reinterpret_cast<FRAME_STAMP*>(message));
        case KVX3_TYPE_ACXFER: return carryTransfer(*reinterpret_cast<AUTOCIRCULATE_TRANSFER*>(message));
        case KVX3_TYPE_ACXFERSTATUS: return carry(*reinterpret_cast<AUTOCIRCULATE_TRANSFER_STATUS*>(message));
        default: return false;  // no wire form
        }
    }

    bool KVX3GetBoolParamRemote(uint32_t paramID, uint32_t& value) override
    {
        return paramCall(kOpBoolParam, paramID, value);
    }

    bool KVX3GetNumericParamRemote(uint32_t paramID, uint32_t& value) override
    {
        return paramCall(kOpNumericParam, paramID, value);
    }

    bool KVX3GetSupportedRemote(uint32_t enumsID, std::set<uint32_t>& out) override
    {
        out.clear();
        Bytes request;
        PUSHU32(enumsID, request);
        return call(kOpSupported, request, [&](const Bytes& r, size_t& p) {
            // The count sent by the server drives the loop, so an empty set reads nothing more. If
            // the data ends early, pop32 throws and call returns false.
            for (uint32_t n = pop32(r, p); n; --n)
                out.insert(pop32(r, p));
        });
    }

    bool KVX3DriverGetBitFileInformationRemote(BITFILE_INFO_STRUCT& info, KVX3BitFileType type) override
    {
        Bytes request;
        PUSHU32(uint32_t(type), request);
        return call(kOpBitfileInfo, request, [&](const Bytes& r, size_t& p) { copyRecord(r, p, info); });
    }

    bool KVX3DriverGetBuildInformationRemote(BUILD_INFO_STRUCT& info) override
    {
        return call(kOpBuildInfo, Bytes(), [&](const Bytes& r, size_t& p) { copyRecord(r, p, info); });
    }

    bool KVX3ReadRegisterMultiRemote(uint32_t numRegs, uint32_t& failedRegNum, KVX3RegInfo* regs) override
    {
        // A null array is refused before the loops below index into it.
        if (!regs)
            return false;
        Bytes request;
        PUSHU32(numRegs, request);
        for (uint32_t i = 0; i < numRegs; ++i)
            for (uint32_t w : {regs[i].registerNumber, regs[i].registerValue, regs[i].registerMask, regs[i].registerShift})
                PUSHU32(w, request);
        return call(kOpReadMulti, request, [&](const Bytes& r, size_t& p) {
            failedRegNum = pop32(r, p);
            // Only the values are written back; register number, mask and shift keep what the
            // caller put there.
            for (uint32_t i = 0; i < numRegs; ++i)
                regs[i].registerValue = pop32(r, p);
        });
    }

    bool KVX3GetDriverVersionRemote(uint32_t& version) override
    {
        return call(kOpDriverVersion, Bytes(), [&](const Bytes& r, size_t& p) { version = pop32(r, p); });
    }

private:
    template <typename Record> static void copyRecord(const Bytes& r, size_t& p, Record& record)
    {
        KVX3Buffer bytes;
        // The size check keeps the copy within the record. On a mismatch the record keeps its
        // former content.
        if (bytes.RPCDecode(r, p) && bytes.GetByteCount() == sizeof(Record))
            std::memcpy(&record, bytes.GetHostPointer(), sizeof(Record));
    }

    bool paramCall(Op op, uint32_t paramID, uint32_t& value)
    {
        Bytes request;
        PUSHU32(paramID, request);
        // Cleared first, so the caller finds 0 if the exchange fails before a value arrives.
        value = 0;
        return call(op, request, [&](const Bytes& r, size_t& p) { value = pop32(r, p); });
    }

    template <typename Message> bool carry(Message& message)
    {
        Bytes request;
        PUSHU32(headerOf(message)->fType, request);
        if (!message.RPCEncode(request))
            return false;
        {
            // The lock covers only the counting and is released before the exchange. A message is
            // counted before it is sent, while gCarried rises only after a reply, so a broken
            // connection can leave the two apart.
            std::lock_guard<std::mutex> guard(gMessagesLock);
            ++gMessages[headerOf(message)->fType];
        }
        return call(kOpMessage, request, [&](const Bytes& r, size_t& p) {
            // True only if something follows the status word; a bare refusal leaves the message
            // untouched.
            if (p < r.size())
                message.RPCDecode(r, p);
        });
    }

    // A transfer's answer comes back into the caller's own buffers: decoding into the record
    // itself would replace them with copies of its own.
    bool carryTransfer(AUTOCIRCULATE_TRANSFER& transfer)
    {
        Bytes request;
        PUSHU32(KVX3_TYPE_ACXFER, request);
        if (!transfer.RPCEncode(request))
            return false;
        {
            std::lock_guard<std::mutex> guard(gMessagesLock);
            ++gMessages[KVX3_TYPE_ACXFER];
        }
        return call(kOpMessage, request, [&](const Bytes& r, size_t& p) {
            if (p >= r.size())
                return;
            // The answer gets a record of its own, whose buffers are released with it once their
            // bytes have been copied out.
            std::unique_ptr<AUTOCIRCULATE_TRANSFER> answer(new AUTOCIRCULATE_TRANSFER);
            if (!answer->RPCDecode(r, p))
                return;
            const std::pair<KVX3Buffer*, const KVX3Buffer*> buffers[] = {
                {&transfer.acVideoBuffer, &answer->acVideoBuffer},
                {&transfer.acAudioBuffer, &answer->acAudioBuffer},
                {&transfer.acANCBuffer, &answer->acANCBuffer},
                {&transfer.acANCField2Buffer, &answer->acANCField2Buffer},
                {&transfer.acOutputTimeCodes, &answer->acOutputTimeCodes},
            };
            // A buffer the caller left null is skipped, and so is one whose size differs in the
            // answer, so no copy runs past the caller's memory.
            for (const auto& b : buffers)
                if (!b.first->IsNULL() && b.first->GetByteCount() == b.second->GetByteCount())
                    std::memcpy(b.first->GetHostPointer(), b.second->GetHostPointer(), b.first->GetByteCount());
            transfer.acTransferStatus = answer->acTransferStatus;
            transfer.acCrosspoint = answer->acCrosspoint;
        });
    }

    // The default template argument is needed because a default function argument takes no part in
    // deduction. The empty lambda converts to that function pointer, so an operation that returns
    // only a status passes no decoder.
    template <typename Decode = void (*)(const Bytes&, size_t&)>
    bool call(Op op, const Bytes& request, Decode decode = [](const Bytes&, size_t&) {})
    {
        if (!IsConnected())
            return false;
        // Held from sending until the reply has been decoded. Otherwise two threads could mix
        // their frames or take each other's reply.
        std::lock_guard<std::mutex> guard(mLock);
        Bytes frame;
        frame.reserve(4 + request.size());
        PUSHU32(op, frame);
        frame.insert(frame.end(), request.begin(), request.end());
        Bytes reply;
        if (!sendFrame(mSocket, frame) || !receiveFrame(mSocket, reply))
            return false;
        // Counts every exchange that brought back a reply, refusals included. A failed send or
        // receive does not count.
        ++gCarried[op];
        try
        {
            size_t position = 0;
            const bool ok = pop32(reply, position) != 0;
            // Runs whatever the status is. A refusal that is only the zero word makes a decoder
            // that pops a value throw, and the result is false either way.
            decode(reply, position);
            return ok;
        }
        catch (const std::out_of_range&)
        {
            return false;
        }
    }

    int mSocket = -1;
    int mServerSocket = -1;
    bool mFailClose = false;
    std::unique_ptr<LoopbackServer> mServer;
    std::thread mThread;
    std::mutex mLock;
};

}  // namespace

extern "C" {

// Only the host "localhost" is served.
KVX3RPCClientAPI* CreateClient(void*, const KVX3Dictionary& params, uint32_t version)
{
    // The top byte of the version must be 17, so 0x11000000 passes whatever its lower 24 bits are.
    if (version >> 24 != 17 || params.valueForKey(kConnectParamHost) != "localhost")
        return nullptr;
    // The client is not connected yet; the pair and the thread are made in KVX3OpenRemote. The
    // caller receives a plain pointer and with it the ownership.
    return new LoopbackClient(params);
}

KVX3RPCServerAPI* CreateServer(void*, const KVX3Dictionary& params, uint32_t version)
{
    if (version >> 24 != 17)
        return nullptr;
    // Without a "Socket" entry in its parameters the server's RunServer falls back to the base
    // class.
    return new LoopbackServer(params);
}

// How many calls of an operation (1-13) crossed the wire, and how many messages of a type.
uint64_t LoopbackCarried(uint32_t op)
{
    // The bound keeps the index inside the array. Numbers from 14 up give 0, and so does 0, which
    // no operation uses.
    return op < kOpCount ? gCarried[op].load() : 0;
}

uint64_t LoopbackMessages(uint32_t type)
{
    std::lock_guard<std::mutex> guard(gMessagesLock);
    // Looks the type up without inserting it, so asking about a type never carried adds no entry.
    const auto it = gMessages.find(type);
    return it == gMessages.end() ? 0 : it->second;
}

}  // extern "C"
