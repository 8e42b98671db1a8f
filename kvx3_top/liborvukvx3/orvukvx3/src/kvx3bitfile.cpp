// Bitfile reader: header of the first 512 bytes, flags of the design string, byte streams.
#include "kvx3bitfile.h"

#include <algorithm>
#include <sstream>
#include <sys/stat.h>

#include "kvx3firmwaretext.h"
#include "orvudebug.h"

namespace {

// Open reads exactly this many bytes for the parser, so a shorter file fails as a read error.
constexpr uint32_t kBitfileHeaderBytes = 512;

// Makes `out` hold at least `size` bytes: an empty or owning buffer is (re)allocated, a
// borrowing one must already be large enough. Answers the failure text, empty on success.
std::string ensureCapacity(KVX3Buffer& out, size_t size, const char* allocUnit, const char* borrowUnit)
{
    // A buffer that is already large enough is left as it is and may be longer than the data.
    // Callers must therefore use the returned stream length, not the buffer's size.
    if (out.GetByteCount() >= size)
        return std::string();
    std::ostringstream message;
    if (out.IsNULL() || out.IsAllocatedBySDK())
    {
        // Allocate takes a 32-bit size. Without the range test a larger request would be cut down
        // by the cast and could appear to succeed with too little room.
        if (size <= 0xFFFFFFFFu && out.Allocate(uint32_t(size)))
            return std::string();
        message << "Buffer reallocation failed, requested size = " << size << allocUnit;
    }
    else
        message << "Provided buffer size " << out.GetByteCount() << " < " << size << borrowUnit;
    return message.str();
}

}  // namespace

CKVX3Bitfile::CKVX3Bitfile() : mFileLength(0), mReady(false) {}

CKVX3Bitfile::~CKVX3Bitfile() { Close(); }

bool CKVX3Bitfile::Open(const std::string& path)
{
    // Drops the earlier file, header and error first, so one object can open several bitfiles in
    // turn.
    Close();
    struct stat info = {};
    // A failed stat gives length 0 and no message of its own; the open that follows reports an
    // unusable path. The length is kept to check program bounds and to size whole-file reads.
    mFileLength = ::stat(path.c_str(), &info) == 0 ? uint64_t(info.st_size) : 0;
    std::ostringstream message;
    mFile.open(path, std::ios::in | std::ios::binary);
    // Each step runs only if the one before it succeeded, and the first failure writes the
    // message. The header is parsed only after all 512 bytes have arrived.
    if (!mFile.is_open())
        message << "Unable to open bitfile '" << path << "'";
    else if (!mHeaderBuffer.Allocate(kBitfileHeaderBytes))
        message << "Unable to allocate " << kBitfileHeaderBytes << "-byte header buffer";
    else if (!mFile.read(static_cast<char*>(mHeaderBuffer.GetHostPointer()), kBitfileHeaderBytes) ||
             mFile.gcount() != std::streamsize(kBitfileHeaderBytes))
        message << "Read failure in bitfile '" << path << "'";
    else
        mReady = mHeader.ParseHeader(mHeaderBuffer, message) && message.str().empty();
    // A message outweighs the parser's result: the object is ready only if parsing succeeded and
    // left no text.
    if (!message.str().empty())
        mReady = false;
    SetLastError(message.str(), false);
    return mReady;
}

void CKVX3Bitfile::Close()
{
    if (mFile.is_open())
        mFile.close();
    // Clears end-of-file and failure flags left by earlier reads, so they don't carry over to the
    // next file.
    mFile.clear();
    mHeaderBuffer.Deallocate();
    mHeader.Clear();
    mLastError.clear();
    mReady = false;
}

std::string CKVX3Bitfile::ParseHeaderFromBuffer(const uint8_t* bytes, size_t byteCount)
{
    // The buffer's length is 32 bits wide, so a larger count is capped at 0xFFFFFFFF instead of
    // wrapping to a small one.
    const KVX3Buffer borrowed(bytes, uint32_t(std::min<size_t>(byteCount, 0xFFFFFFFFu)));
    return ParseHeaderFromBuffer(borrowed);
}

std::string CKVX3Bitfile::ParseHeaderFromBuffer(const KVX3Buffer& buffer)
{
    // Closes a file that was open, so after a successful parse the header getters work but there
    // is no file to read from: GetProgramByteStream then fails at its seek. The returned text is
    // empty when the parser reported nothing.
    Close();
    std::ostringstream message;
    mReady = mHeader.ParseHeader(buffer, message) && message.str().empty();
    SetLastError(message.str(), false);
    return mLastError;
}

// The getters that return references expose the header's own strings, whose contents change with
// the next Open, Close or parse. Copy them to keep them longer.
const std::string& CKVX3Bitfile::GetDate() const { return mHeader.mDate; }
const std::string& CKVX3Bitfile::GetTime() const { return mHeader.mTime; }
std::string CKVX3Bitfile::GetDesignName() const { return mHeader.DesignName(); }
const std::string& CKVX3Bitfile::GetPartName() const { return mHeader.mPartName; }
const std::string& CKVX3Bitfile::GetLastError() const { return mLastError; }
// This flag and the three below are plain substring searches of the raw design string. They are
// case-sensitive and accept no spaces around the equals sign; an absent entry reads as false.
bool CKVX3Bitfile::IsTandem() const { return mHeader.mRawDesign.find("TANDEM=TRUE") != std::string::npos; }
bool CKVX3Bitfile::IsPartial() const { return mHeader.mRawDesign.find("PARTIAL=TRUE") != std::string::npos; }
bool CKVX3Bitfile::IsClear() const { return mHeader.mRawDesign.find("CLEAR=TRUE") != std::string::npos; }
bool CKVX3Bitfile::IsCompress() const { return mHeader.mRawDesign.find("COMPRESS=TRUE") != std::string::npos; }
uint32_t CKVX3Bitfile::GetDesignID() const { return mHeader.mDesignID; }
uint32_t CKVX3Bitfile::GetDesignVersion() const { return mHeader.mDesignVersion; }
uint32_t CKVX3Bitfile::GetBitfileID() const { return mHeader.mBitfileID; }
uint32_t CKVX3Bitfile::GetBitfileVersion() const { return mHeader.mBitfileVersion; }
uint32_t CKVX3Bitfile::GetUserID() const { return mHeader.mUserID; }

KVX3DeviceID CKVX3Bitfile::GetDeviceID() const
{
    // A user ID of zero or all ones means the numeric IDs aren't used, and the device is looked up
    // by design name instead. Otherwise the design and bitfile IDs determine it.
    if (mHeader.mUserID != 0 && mHeader.mUserID != 0xFFFFFFFF)
        return ConvertToDeviceID(mHeader.mDesignID, mHeader.mBitfileID);
    return CDesignNameToIDMapMaker::DesignNameToID(mHeader.DesignName());
}

size_t CKVX3Bitfile::GetProgramStreamLength() const { return mReady ? mHeader.mProgSizeBytes : 0; }

size_t CKVX3Bitfile::GetFileStreamLength() const { return mReady ? size_t(mFileLength) : 0; }

// Checks state, file bounds and buffer capacity in that order before it seeks and reads. Zero is
// returned on each failure, with the reason in GetLastError. A failed read may already have
// overwritten part of the buffer.
size_t CKVX3Bitfile::GetProgramByteStream(KVX3Buffer& out)
{
    if (!mHeader.mValid)
    {
        SetLastError("No header info", false);
        return 0;
    }
    if (!mReady)
    {
        SetLastError("File not open/ready", false);
        return 0;
    }
    const uint32_t size = mHeader.mProgSizeBytes;
    const uint32_t offset = mHeader.mProgOffsetBytes;
    const std::string sizeText = kvx3fw::hex(size, 8) + " (" + std::to_string(size) + ") bytes";
    // A corrupt size must not make us allocate: a program running past the file's end is refused
    // before the buffer is touched.
    if (mFile.is_open() && uint64_t(offset) + size > mFileLength)
    {
        SetLastError("Unexpected EOF reading prog " + sizeText, false);
        return 0;
    }
    const std::string capacity = ensureCapacity(out, size, " prog bytes", " prog bytes");
    if (!capacity.empty())
    {
        SetLastError(capacity, false);
        return 0;
    }
    // A read that hit the end leaves the stream in a failed state, in which seekg would fail too.
    // Clearing first lets the streams be fetched repeatedly and in either order.
    mFile.clear();
    if (!mFile.is_open() || !mFile.seekg(std::streamoff(offset), std::ios::beg))
    {
        SetLastError("Seek failed to offset " + kvx3fw::hex(offset, 8) + " (" + std::to_string(offset) + ")",
                     false);
        return 0;
    }
    mFile.read(static_cast<char*>(out.GetHostPointer()), std::streamsize(size));
    // The byte count is what decides success. The end-of-file flag then only picks the wording,
    // telling a file that ended early from a device error.
    if (mFile.gcount() != std::streamsize(size))
    {
        SetLastError((mFile.eof() ? "Unexpected EOF reading prog " : "I/O error reading prog ") + sizeText,
                     false);
        return 0;
    }
    return size;
}

size_t CKVX3Bitfile::GetFileByteStream(KVX3Buffer& out)
{
    // The length is the one taken at Open. It is zero for an object that isn't ready, so that case
    // is reported as a zero length.
    const size_t length = GetFileStreamLength();
    if (!length)
    {
        SetLastError("fileStreamLength is zero", false);
        return 0;
    }
    if (!mReady)
    {
        SetLastError("File not open/ready", false);
        return 0;
    }
    const std::string capacity = ensureCapacity(out, length, " bytes", "");
    if (!capacity.empty())
    {
        SetLastError(capacity, false);
        return 0;
    }
    mFile.clear();
    if (!mFile.is_open() || !mFile.seekg(0, std::ios::beg))
    {
        SetLastError("Seek failed to offset 0", false);
        return 0;
    }
    // Reads from the very start, header included. If the file has shrunk since it was opened, the
    // count falls short and the call fails instead of returning a partial stream.
    mFile.read(static_cast<char*>(out.GetHostPointer()), std::streamsize(length));
    if (mFile.gcount() != std::streamsize(length))
    {
        const std::string sizeText = kvx3fw::hex(length, 8) + " (" + std::to_string(length) + ") bytes";
        SetLastError((mFile.eof() ? "Unexpected EOF reading " : "I/O error reading ") + sizeText, false);
        return 0;
    }
    return length;
}

void CKVX3Bitfile::SetLastError(const std::string& text, bool append)
{
    // Empty text means success and clears the stored error, even when append is set. Nothing is
    // reported in that case.
    if (text.empty())
    {
        mLastError.clear();
        return;
    }
    // Reports carry this function's own line number, so it is the text that identifies the failing
    // step.
    ORVUDebug::Report(ORVU_DebugUnit_Firmware, ORVU_DebugSeverity_Error, __FILE__, __LINE__, text);
    // The newline separates entries only when there is earlier text, so an appended first error
    // doesn't begin with a blank line.
    if (append && !mLastError.empty())
        mLastError += "\n";
    mLastError = append ? mLastError + text : text;
}
