// CKVX3Card: the device object of one video I/O board. Every register, DMA and capability
// operation of the processing daemon goes through one.
//
// The virtual table holds the driver interface's operations, then those of the Linux binding,
// then the card's own in the order declared here. Later work fills bodies in; it never reorders
// or removes members, since derived classes and callers depend on the slot order.
#ifndef KVX3CARD_H
#define KVX3CARD_H

#include "kvx3autocirculate.h"
#include "kvx3buffer.h"
#include "kvx3cardtypes.h"
#include "kvx3driverenums.h"
#include "kvx3enums.h"
#include "kvx3hevc.h"
#include "kvx3linuxdriverinterface.h"
#include "kvx3messages.h"
#include "kvx3publicinterface.h"
#include "kvx3statusrecords.h"
#include "kvx3utilshdr.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

// Declared ahead because the view below stores a reference to the card, while the card in turn
// holds the view by value and so needs the view's full definition first.
class CKVX3Card;

// A view of the card's features; holds a reference to its card and nothing else.
class CKVX3CardFeatures
{
public:
    // Explicit, so a card never turns into a view unasked. The reference can't be null or be moved
    // to another card later, and the view must not outlive the card it was built with.
    explicit CKVX3CardFeatures(CKVX3Card& card) : mCard(card) {}
    // A const view still hands out a card that can be modified, because constness of the view does
    // not reach through its reference.
    CKVX3Card& card() const { return mCard; }

private:
    // A reference member removes the implicit copy assignment, here and therefore in CKVX3Card,
    // which contains a view. A copied view keeps pointing at the card of the view it was copied
    // from.
    CKVX3Card& mCard;
};

// The open flag, board ID, frame-buffer size and frame count live in the base classes; the card
// itself adds only its feature view. Where a method returns bool and also fills a reference or
// pointer argument, test the return value before using what was filled in. Default arguments of
// virtual methods are taken from the static type at the call, so an override has to repeat the
// same defaults or calls through a base pointer will differ.
class CKVX3Card : public CKVX3LinuxDriverInterface
{
public:
    // The empty buffer constant of the card's interface: borrows nothing.
    static const KVX3Buffer NULL_POINTER;

    // Builds a closed card without touching a device. It has to be opened before register-based
    // calls can give anything but their failure values.
    CKVX3Card();
    // Opens the device as part of construction, so creating one has side effects. The constructor
    // is not explicit and the host name has a default, so a plain integer can convert to a card:
    // passing 0 where a const card reference is expected would open device 0 for a temporary.
    CKVX3Card(uint16_t deviceIndex, const std::string& hostName = std::string());
    // Marked override, so it compiles only as long as the base destructor is virtual. That is what
    // lets a card be deleted through a base pointer and still be closed.
    ~CKVX3Card() override;

    // The base's frame-buffer size and count stay visible beside the card's channel forms.
    using CKVX3DriverInterface::GetFrameBufferSize;

    // Static, so a number obtained elsewhere can be formatted without a card. An empty result is
    // what GetSerialNumberString() treats as an invalid number.
    static std::string SerialNum64ToString(uint64_t serialNumber);

    // ---- Construction and identity
    virtual std::string GetDisplayName();
    // GetDisplayName() builds on this through the virtual call, so overriding the model name
    // changes the display name too.
    virtual std::string GetModelName();
    virtual uint32_t GetDeviceVersion();
    virtual std::string GetDeviceVersionString();
    virtual std::string GetDriverVersionString();
    virtual bool GetDriverVersionComponents(uint16_t& major, uint16_t& minor, uint16_t& point, uint16_t& build);
    // Put together from GetSerialNumberHigh() and GetSerialNumberLow(), which are virtual
    // themselves; overriding those two is enough to change the number and its text.
    virtual uint64_t GetSerialNumber();
    virtual bool GetSerialNumberString(std::string& serialText);
    virtual bool GetPCIDeviceID(uint32_t& pciDeviceID);
    virtual KVX3BreakoutType GetBreakoutHardware();
    // Returns the card's own member, so the reference is valid for as long as the card lives and
    // must not be kept beyond it.
    virtual CKVX3CardFeatures& features();

    // ---- Capability wrappers
    virtual bool DeviceCanDoFormat(KVX3FrameRate rate, KVX3FrameGeometry geometry, KVX3Standard standard);
    virtual bool DeviceCanDo3GOut(uint16_t index);
    virtual bool DeviceCanDoLTCEmbeddedN(uint16_t index);
    // The forms without arguments ask about the model alone. The overloads further down add
    // geometry and format, and that lookup is the one the opening constructor uses to fill in size
    // and count. Use the longer forms when the answer has to fit a particular raster.
    virtual uint32_t DeviceGetFrameBufferSize();
    virtual uint32_t DeviceGetNumberFrameBuffers();
    virtual uint32_t DeviceGetAudioFrameBuffer();
    virtual uint32_t DeviceGetAudioFrameBuffer2();
    virtual uint32_t DeviceGetFrameBufferSize(KVX3FrameGeometry geometry, KVX3FrameBufferFormat format);
    virtual uint32_t DeviceGetNumberFrameBuffers(KVX3FrameGeometry geometry, KVX3FrameBufferFormat format);
    virtual uint32_t DeviceGetAudioFrameBuffer(KVX3FrameGeometry geometry, KVX3FrameBufferFormat format);
    virtual uint32_t DeviceGetAudioFrameBuffer2(KVX3FrameGeometry geometry, KVX3FrameBufferFormat format);
    virtual bool DeviceCanDoVideoFormat(KVX3VideoFormat format);
    virtual bool DeviceCanDoFrameBufferFormat(KVX3FrameBufferFormat format);
    virtual bool DeviceCanDoWidget(KVX3WidgetID widget);
    virtual bool DeviceCanDoConversionMode(KVX3ConversionMode mode);
    virtual bool DeviceCanDoDSKMode(KVX3DSKMode mode);
    virtual bool DeviceCanDoInputSource(KVX3InputSource source);
    virtual bool DeviceCanDoAudioMixer();
    virtual bool DeviceCanDoHDMIQuadRasterConversion();
    virtual bool DeviceIsPartnerEdition();
    // Reduces a count to yes or no: any nonzero number of microphone inputs answers true.
    virtual bool DeviceHasMicInput();

    // ---- Video format programming
    virtual bool SetVideoFormat(KVX3VideoFormat format, bool keepTiming = false, bool keepVancSettings = false, KVX3Channel channel = KVX3_CHANNEL1);
    // Here the channel set comes first, while the single-channel form takes its channel last,
    // after two flags. To name a channel there, both flags must be written out; a channel
    // enumerator placed second would convert to bool if the enum is unscoped, and channel 1 would
    // be programmed. A derived class that overrides one of the two overloads hides the other
    // unless it adds a using declaration.
    virtual bool SetVideoFormat(const KVX3ChannelSet& channels, KVX3VideoFormat format, bool keepTiming = false);
    // The result comes first and the channel last, so that the channel can be defaulted. The frame
    // store getters further down use the opposite order.
    virtual bool GetVideoFormat(KVX3VideoFormat& format, KVX3Channel channel = KVX3_CHANNEL1);
    virtual bool GetSupportedVideoFormats(std::set<KVX3VideoFormat>& formats);
    // Static, so it needs no open device. The two overloads are told apart by the second argument:
    // a KVX3Standard picks this one, while a plain integer can't convert to that enum and picks
    // the other. The flag in third place is is3G here but progressive in the other overload, so
    // moving a call from one to the other changes its meaning without a compile error.
    static KVX3VideoFormat GetKVX3VideoFormat(KVX3FrameRate rate, KVX3Standard standard, bool is3G = false, uint8_t inputScanGeometry = 0, bool progressivePicture = false, bool squares = false);
    static KVX3VideoFormat GetKVX3VideoFormat(KVX3FrameRate rate, uint8_t inputScanGeometry, bool progressive, bool is3G = false, bool progressivePicture = false);
    virtual KVX3VideoFormat GetAnalogInputVideoFormat();
    virtual bool CopyVideoFormat(KVX3Channel source, KVX3Channel first, KVX3Channel last);
    virtual bool SetStandard(KVX3Standard standard, KVX3Channel channel = KVX3_CHANNEL1);
    virtual bool GetStandard(KVX3Standard& standard, KVX3Channel channel = KVX3_CHANNEL1);
    // The flag sits between geometry and channel, so naming a channel means writing keepTiming out
    // as well.
    virtual bool SetFrameGeometry(KVX3FrameGeometry geometry, bool keepTiming = false, KVX3Channel channel = KVX3_CHANNEL1);
    virtual bool GetFrameGeometry(KVX3FrameGeometry& geometry, KVX3Channel channel = KVX3_CHANNEL1);
    virtual bool SetFrameRate(KVX3FrameRate rate, KVX3Channel channel = KVX3_CHANNEL1);
    virtual bool GetFrameRate(KVX3FrameRate& rate, KVX3Channel channel = KVX3_CHANNEL1);
    virtual bool SetSmpte372(uint32_t value, KVX3Channel channel = KVX3_CHANNEL1);
    // The value is a uint32_t although the neighbouring switches use bool. A bool variable can't
    // bind to this reference, so the caller must declare the matching type.
    virtual bool GetSmpte372(uint32_t& value, KVX3Channel channel = KVX3_CHANNEL1);
    // Takes no channel, unlike the switches around it, so a caller can't give two channels
    // different values through this pair.
    virtual bool SetProgressivePicture(uint32_t value);
    virtual bool GetProgressivePicture(uint32_t& value);
    // Quad, quad-quad, squares and TSI are separate switches with a getter each. The longer
    // GetDeviceFrameInfo() overload returns all of them in one call, which is the shorter way to
    // learn how a channel's frames are laid out.
    virtual bool SetQuadFrameEnable(bool enable, KVX3Channel channel = KVX3_CHANNEL1);
    virtual bool GetQuadFrameEnable(bool& enabled, KVX3Channel channel = KVX3_CHANNEL1);
    virtual bool SetQuadQuadFrameEnable(bool enable, KVX3Channel channel = KVX3_CHANNEL1);
    virtual bool GetQuadQuadFrameEnable(bool& enabled, KVX3Channel channel = KVX3_CHANNEL1);
    virtual bool SetQuadQuadSquaresEnable(bool enable, KVX3Channel channel = KVX3_CHANNEL1);
    virtual bool GetQuadQuadSquaresEnable(bool& enabled, KVX3Channel channel = KVX3_CHANNEL1);
    virtual bool Set4kSquaresEnable(bool enable, KVX3Channel channel = KVX3_CHANNEL1);
    virtual bool Get4kSquaresEnable(bool& enabled, KVX3Channel channel = KVX3_CHANNEL1);
    virtual bool SetTsiFrameEnable(bool enable, KVX3Channel channel = KVX3_CHANNEL1);
    virtual bool GetTsiFrameEnable(bool& enabled, KVX3Channel channel = KVX3_CHANNEL1);
    // A status with no setter beside it. The return value tells whether the status could be read,
    // and failed carries the status itself.
    virtual bool GetTsiMuxSyncFail(bool& failed, KVX3Channel channel = KVX3_CHANNEL1);
    virtual bool SetMultiFormatMode(bool enable);
    virtual bool GetMultiFormatMode(bool& enabled);
    // Answers directly in the return value, which leaves no room to tell a no from a failed read.
    // GetMultiFormatMode() keeps the two apart.
    virtual bool IsMultiFormatActive();
    virtual bool GetFrameInfo(KVX3Channel channel, KVX3FrameGeometry& geometry, KVX3FrameBufferFormat& format);
    // Two separate bools: the return value reports success, isProgressive holds the answer.
    // Testing only the return value would take an interlaced standard for a progressive one.
    virtual bool IsProgressiveStandard(bool& isProgressive, KVX3Channel channel = KVX3_CHANNEL1);
    virtual bool IsSDStandard(bool& isStandardDef, KVX3Channel channel = KVX3_CHANNEL1);
    // Offsets are signed, unlike most register values in this class. Output spigots count from 0,
    // as IS_OUTPUT_SPIGOT_INVALID() checks them, so the default means the first output.
    virtual bool SetVideoHOffset(int hOffset, uint16_t outputSpigot = 0);
    virtual bool GetVideoHOffset(int& hOffset, uint16_t outputSpigot = 0);
    virtual bool SetVideoVOffset(int vOffset, uint16_t outputSpigot = 0);
    virtual bool GetVideoVOffset(int& vOffset, uint16_t outputSpigot = 0);
    // Six results of the same type, ordered nominal, minimum, maximum, first horizontal and then
    // vertical. The compiler can't notice two swapped arguments.
    virtual bool GetNominalMinMaxHV(int& nominalH, int& minH, int& maxH, int& nominalV, int& minV, int& maxV);
    virtual bool ReadOutputTimingControl(uint32_t& value, uint16_t outputSpigot = 0);
    virtual bool WriteOutputTimingControl(uint32_t value, uint16_t outputSpigot = 0);
    virtual bool SetEveryFrameServices(KVX3EveryFrameTaskMode mode);
    virtual bool GetEveryFrameServices(KVX3EveryFrameTaskMode& mode);
    virtual bool SetDefaultVideoOutMode(uint32_t mode);
    virtual bool GetDefaultVideoOutMode(uint32_t& mode);

    // ---- Frame stores and channels
    virtual bool SetMode(KVX3Channel channel, KVX3Mode mode, bool isRetail = false);
    // The set form has no isRetail parameter, so that flag can only be passed one channel at a
    // time.
    virtual bool SetMode(const KVX3ChannelSet& channels, KVX3Mode mode);
    virtual bool GetMode(KVX3Channel channel, KVX3Mode& mode);
    // The three colour arguments have defaults, so a call that leaves them out still passes SDR,
    // Rec.709 and YCbCr. Code that works with HDR or RGB has to spell them out whenever it changes
    // the format.
    virtual bool SetFrameBufferFormat(KVX3Channel channel, KVX3FrameBufferFormat format, bool isRetail = false, KVX3VPIDTransferCharacteristics transfer = KVX3_VPID_TC_SDR_TV, KVX3VPIDColorimetry colorimetry = KVX3_VPID_Color_Rec709, KVX3VPIDLuminance luminance = KVX3_VPID_Luminance_YCbCr);
    virtual bool SetFrameBufferFormat(const KVX3ChannelSet& channels, KVX3FrameBufferFormat format, bool isRetail = false, KVX3VPIDTransferCharacteristics transfer = KVX3_VPID_TC_SDR_TV, KVX3VPIDColorimetry colorimetry = KVX3_VPID_Color_Rec709, KVX3VPIDLuminance luminance = KVX3_VPID_Luminance_YCbCr);
    virtual bool GetFrameBufferFormat(KVX3Channel channel, KVX3FrameBufferFormat& format);
    virtual bool GetLargestFrameBufferFormatInUse(KVX3FrameBufferFormat& format);
    // The form without a channel is what the opening constructor uses to write back the size it
    // read from channel 1. The overload below takes the channel first.
    virtual bool SetFrameBufferSize(KVX3Framesize size);
    virtual bool SetFrameBufferSize(KVX3Channel channel, KVX3Framesize size);
    // Shares its name with a base method. A declaration here would normally hide the base's
    // version, which the using line near the top of the class brings back.
    virtual bool GetFrameBufferSize(KVX3Channel channel, KVX3Framesize& size);
    // Returns through pointers, so the caller passes the addresses of two variables of its own.
    virtual bool GetFBSizeAndCountFromHW(uint32_t* size, uint32_t* count);
    // Decides the path taken on opening: true makes the constructor carry over channel 1's size,
    // false makes it look size and count up for the model.
    virtual bool IsBufferSizeSetBySW();
    // The two overloads have the same number of arguments and differ in what changes. This one
    // compares two geometries under one format, the next one compares two formats under one
    // geometry; the type of the third argument chooses.
    virtual bool IsBufferSizeChangeRequired(KVX3Channel channel, KVX3FrameGeometry currentGeometry, KVX3FrameGeometry newGeometry, KVX3FrameBufferFormat format);
    virtual bool IsBufferSizeChangeRequired(KVX3Channel channel, KVX3FrameGeometry geometry, KVX3FrameBufferFormat currentFormat, KVX3FrameBufferFormat newFormat);
    virtual bool EnableChannel(KVX3Channel channel);
    virtual bool DisableChannel(KVX3Channel channel);
    // The flag asks for all channels outside the set to be disabled and is off by default.
    // DisableChannels() has no such option.
    virtual bool EnableChannels(const KVX3ChannelSet& channels, bool disableOthers = false);
    virtual bool DisableChannels(const KVX3ChannelSet& channels);
    virtual bool IsChannelEnabled(KVX3Channel channel, bool& enabled);
    virtual bool GetEnabledChannels(KVX3ChannelSet& channels);
    virtual bool GetDisabledChannels(KVX3ChannelSet& channels);
    virtual bool HasMultiRasterWidget();
    virtual bool IsMultiRasterWidgetChannel(KVX3Channel channel);
    // This name is overloaded again in the audio section with an audio system as second argument.
    // Only that overload has a default, so a call with just a channel pair goes there and never
    // here. For the getter, the type of the second variable decides.
    virtual bool SetAudioOutputMonitorSource(KVX3AudioChannelPair pair, KVX3Channel channel);
    virtual bool GetAudioOutputMonitorSource(KVX3AudioChannelPair& pair, KVX3Channel& channel);
    // The two register halves of the serial number. Each returns 0 when its read fails, so a
    // combined number with one half zero may be the result of a failed read.
    virtual uint32_t GetSerialNumberLow();
    virtual uint32_t GetSerialNumberHigh();
    // Implemented as the negation of IS_CHANNEL_INVALID() through the virtual call, so a derived
    // class that changes the range needs to override only that one. The check covers the number
    // range 0 to 7 and does not ask whether the model has that many channels.
    virtual bool IS_CHANNEL_VALID(KVX3Channel channel) const;
    virtual bool IS_CHANNEL_INVALID(KVX3Channel channel) const;
    // Judged by the board ID, not by a register, so the test costs no device access. Unlike the
    // input check it allows one spigot outside the counted range, the monitor output at 4.
    virtual bool IS_OUTPUT_SPIGOT_INVALID(uint16_t spigot) const;
    virtual bool IS_INPUT_SPIGOT_INVALID(uint16_t spigot) const;
    virtual bool SetMultiRasterBypassEnable(bool enable);
    virtual bool GetMultiRasterBypassEnable(bool& enabled);
    virtual bool SetOutputFrame(KVX3Channel channel, uint32_t frame);
    virtual bool SetInputFrame(KVX3Channel channel, uint32_t frame);
    // The wait is requested by default, so a caller that can't afford to block has to pass false
    // explicitly.
    virtual bool SetPCIAccessFrame(KVX3Channel channel, uint32_t frame, bool waitForVertical = true);
    virtual bool GetOutputFrame(KVX3Channel channel, uint32_t& frame);
    virtual bool GetInputFrame(KVX3Channel channel, uint32_t& frame);
    virtual bool GetPCIAccessFrame(KVX3Channel channel, uint32_t& frame);
    // The argument order depends on the overload: the set form starts with the channels, while the
    // single-channel forms below start with the flag and end with the channel.
    virtual bool SetEnableVANCData(const KVX3ChannelSet& channels, bool vancEnable, bool tallerVanc = false);
    // Three forms share this name. With a mode and a channel the short form is used, with a set in
    // front the set form, and giving a standard also requires a geometry, because neither has a
    // default in this one.
    virtual bool SetVANCMode(KVX3VANCMode mode, KVX3Standard standard, KVX3FrameGeometry geometry, KVX3Channel channel = KVX3_CHANNEL1);
    virtual bool FlipFlopPage(KVX3Channel channel);
    virtual bool SetVANCMode(KVX3VANCMode mode, KVX3Channel channel = KVX3_CHANNEL1);
    virtual bool SetVANCMode(const KVX3ChannelSet& channels, KVX3VANCMode mode);
    virtual bool GetVANCMode(KVX3VANCMode& mode, KVX3Channel channel = KVX3_CHANNEL1);
    virtual bool SetEnableVANCData(bool vancEnable, bool wideVanc = false, KVX3Channel channel = KVX3_CHANNEL1);
    // The second flag has no default here, since required arguments follow it. In the shorter
    // overload it may be left out.
    virtual bool SetEnableVANCData(bool vancEnable, bool wideVanc, KVX3Standard standard, KVX3FrameGeometry geometry, KVX3Channel channel = KVX3_CHANNEL1);
    virtual bool SetVANCShiftMode(KVX3Channel channel, KVX3VANCDataShiftMode mode);
    virtual bool SetVANCShiftMode(const KVX3ChannelSet& channels, KVX3VANCDataShiftMode mode);
    virtual bool GetVANCShiftMode(KVX3Channel channel, KVX3VANCDataShiftMode& mode);
    virtual bool SetVideoLimiting(KVX3VideoLimiting limiting);
    virtual bool GetVideoLimiting(KVX3VideoLimiting& limiting);
    // This pair and the one below differ only in the case of one letter. To C++ they are unrelated
    // methods with their own table slots, so overriding one pair leaves the other untouched.
    virtual bool SetRegisterWriteMode(KVX3RegisterWriteMode mode, KVX3Channel channel = KVX3_CHANNEL1);
    virtual bool GetRegisterWriteMode(KVX3RegisterWriteMode& mode, KVX3Channel channel = KVX3_CHANNEL1);
    virtual bool SetRegisterWritemode(KVX3RegisterWriteMode mode, KVX3Channel channel = KVX3_CHANNEL1);
    virtual bool GetRegisterWritemode(KVX3RegisterWriteMode& mode, KVX3Channel channel = KVX3_CHANNEL1);
    virtual bool SetFrameBufferQuarterSizeMode(KVX3Channel channel, bool quarterSize);
    virtual bool GetFrameBufferQuarterSizeMode(KVX3Channel channel, bool& quarterSize);
    // Quality, PsF encoding and orientation travel as raw 32-bit values, while the quarter-size
    // and pulldown switches on either side are bools. The getters need variables of exactly these
    // types.
    virtual bool SetFrameBufferQuality(KVX3Channel channel, uint32_t quality);
    virtual bool GetFrameBufferQuality(KVX3Channel channel, uint32_t& quality);
    virtual bool SetEncodeAsPSF(KVX3Channel channel, uint32_t encodeAsPsf);
    virtual bool GetEncodeAsPSF(KVX3Channel channel, uint32_t& encodeAsPsf);
    virtual bool SetFrameBufferOrientation(KVX3Channel channel, uint32_t orientation);
    virtual bool GetFrameBufferOrientation(KVX3Channel channel, uint32_t& orientation);
    virtual bool SetPulldownMode(KVX3Channel channel, bool enable);
    virtual bool GetPulldownMode(KVX3Channel channel, bool& enabled);
    virtual bool HasCanConnectROM();
    virtual bool ReadLineCount(uint32_t& lineCount);
    virtual bool ReadFlashProgramControl(uint32_t& value);
    virtual bool IsXilinxProgrammed();

    // ---- SDI inputs and outputs
    virtual bool SetSDIOutputStandard(uint16_t spigot, KVX3Standard standard);
    // The set form addresses outputs by channel, the single form by a 16-bit spigot number. Both
    // put the destination before the standard.
    virtual bool SetSDIOutputStandard(const KVX3ChannelSet& channels, KVX3Standard standard);
    virtual bool GetSDIOutputStandard(uint16_t spigot, KVX3Standard& standard);
    virtual bool SetSDIOut2Kx1080Enable(KVX3Channel channel, bool enable);
    virtual bool GetSDIOut2Kx1080Enable(KVX3Channel channel, bool& enabled);
    // 3G, 3Gb, 6G and 12G each have an enable of their own. Finding out how an output is set
    // therefore takes one getter for each, and a change of link rate has to consider the flags of
    // the old rate too.
    virtual bool SetSDIOut3GEnable(KVX3Channel channel, bool enable);
    virtual bool GetSDIOut3GEnable(KVX3Channel channel, bool& enabled);
    virtual bool SetSDIOut3GbEnable(KVX3Channel channel, bool enable);
    virtual bool GetSDIOut3GbEnable(KVX3Channel channel, bool& enabled);
    virtual bool SetSDIOut6GEnable(KVX3Channel channel, bool enable);
    virtual bool GetSDIOut6GEnable(KVX3Channel channel, bool& enabled);
    virtual bool SetSDIOut12GEnable(KVX3Channel channel, bool enable);
    virtual bool GetSDIOut12GEnable(KVX3Channel channel, bool& enabled);
    virtual bool SetSDITransmitEnable(KVX3Channel channel, bool enable);
    virtual bool SetSDITransmitEnable(const KVX3ChannelSet& channels, bool enable);
    virtual bool GetSDITransmitEnable(KVX3Channel channel, bool& enabled);
    virtual bool SetSDIOutLevelAtoLevelBConversion(uint16_t spigot, bool enable);
    virtual bool GetSDIOutLevelAtoLevelBConversion(uint16_t spigot, bool& enabled);
    // The set is typed as channels although its elements name spigots. The same holds for the set
    // forms of the other two level conversions.
    virtual bool SetSDIOutLevelAtoLevelBConversion(const KVX3ChannelSet& spigots, bool enable);
    virtual bool SetSDIOutRGBLevelAConversion(uint16_t spigot, bool enable);
    virtual bool GetSDIOutRGBLevelAConversion(uint16_t spigot, bool& enabled);
    virtual bool SetSDIOutRGBLevelAConversion(const KVX3ChannelSet& spigots, bool enable);
    virtual bool SetSDIInLevelBtoLevelAConversion(uint16_t spigot, bool enable);
    virtual bool GetSDIInLevelBtoLevelAConversion(uint16_t spigot, bool& enabled);
    virtual bool SetSDIInLevelBtoLevelAConversion(const KVX3ChannelSet& spigots, bool enable);
    // The output is part of the method name here, so there is no spigot argument to loop over. The
    // getters return through a pointer, unlike most getters in this section.
    virtual bool SetSDI1OutHTiming(uint32_t value);
    virtual bool GetSDI1OutHTiming(uint32_t* value);
    virtual bool SetSDI2OutHTiming(uint32_t value);
    virtual bool GetSDI2OutHTiming(uint32_t* value);
    virtual bool SetDualLinkOutputEnable(bool enable);
    virtual bool GetDualLinkOutputEnable(bool& enabled);
    virtual bool SetDualLinkInputEnable(bool enable);
    virtual bool GetDualLinkInputEnable(bool& enabled);
    // The 4K converter and PsF switches take no channel. Their getters carry the word Enable after
    // Get, which matters when searching for the counterpart of a setter.
    virtual bool Enable4KDCRGBMode(bool enable);
    virtual bool GetEnable4KDCRGBMode(bool& enabled);
    virtual bool Enable4KDCYCC444Mode(bool enable);
    virtual bool GetEnable4KDCYCC444Mode(bool& enabled);
    virtual bool Enable4KDCPSFInMode(bool enable);
    virtual bool GetEnable4KDCPSFInMode(bool& enabled);
    virtual bool Enable4KPSFOutMode(bool enable);
    virtual bool GetEnable4KPSFOutMode(bool& enabled);
    // The answer is the return value itself, as it is for the rate and the geometry below. There
    // is no separate success flag, so a false here doesn't say whether the read worked.
    virtual bool GetSDIInputIsProgressive(KVX3Channel channel);
    virtual KVX3FrameRate GetSDIInputRate(KVX3Channel channel);
    virtual KVX3FrameGeometry GetSDIInputGeometry(KVX3Channel channel);
    // The result comes first and the channel second, with no default, so the input must always be
    // named.
    virtual bool GetSDIInput3GPresent(bool& present, KVX3Channel channel);
    virtual bool GetSDIInput3GbPresent(bool& present, KVX3Channel channel);
    virtual bool GetSDIInput6GPresent(bool& present, KVX3Channel channel);
    virtual bool GetSDIInput12GPresent(bool& present, KVX3Channel channel);
    // Returns the format directly. The flag defaults to false, so callers that want a progressive
    // picture taken into account must pass true, here as well as in GetInputVideoFormat().
    virtual KVX3VideoFormat GetSDIInputVideoFormat(KVX3Channel channel, bool progressivePicture = false);
    // Takes an input source where its neighbours take a channel, so one call can serve code that
    // does not know in advance which kind of input was selected.
    virtual KVX3VideoFormat GetInputVideoFormat(KVX3InputSource source, bool progressivePicture = false);
    virtual KVX3VideoFormat GetHDMIInputVideoFormat(KVX3Channel channel = KVX3_CHANNEL1);
    virtual KVX3VideoFormat GetAnalogCompositeInputVideoFormat();
    virtual KVX3VideoFormat GetReferenceVideoFormat();
    virtual bool SetInputVideoSelect(uint32_t select);
    virtual bool GetInputVideoSelect(uint32_t& select);
    virtual bool SetSecondaryVideoFormat(KVX3VideoFormat format);
    virtual bool GetSecondaryVideoFormat(KVX3VideoFormat& format);
    // The return value of this and of GetSDILock() is the signal state, not the success of the
    // call. The two read in opposite senses: true is bad news from the first and good news from
    // the second.
    virtual bool GetSDITRSError(KVX3Channel channel);
    virtual bool GetSDILock(KVX3Channel channel);
    virtual uint32_t GetSDIUnlockCount(KVX3Channel channel);
    virtual uint32_t GetCRCErrorCountA(KVX3Channel channel);
    virtual uint32_t GetCRCErrorCountB(KVX3Channel channel);
    virtual bool ReadSDIStatistics(KVX3SDIInStatistics& statistics);
    virtual bool KickSDIWatchdog();
    virtual bool GetSDIWatchdogStatus(uint32_t& state);
    // Relay and watchdog calls name a connector pair, not a single spigot, and the pair is the
    // last argument in getters and setters alike. The timeout and the kick take no pair.
    virtual bool GetSDIRelayPosition(uint32_t& state, uint32_t connectorPair);
    virtual bool GetSDIRelayManualControl(uint32_t& state, uint32_t connectorPair);
    virtual bool SetSDIRelayManualControl(uint32_t state, uint32_t connectorPair);
    virtual bool GetSDIWatchdogEnable(bool& enabled, uint32_t connectorPair);
    virtual bool SetSDIWatchdogEnable(bool enable, uint32_t connectorPair);
    virtual bool GetSDIWatchdogTimeout(uint32_t& value);
    virtual bool SetSDIWatchdogTimeout(uint32_t value);

    // ---- Reference, RP188 and LTC
    virtual bool SetReference(KVX3ReferenceSource source, bool keepFramePulseSelect = false);
    // Reads the main reference. The frame pulse has its own source and its own enable further
    // down, so the complete reference setup consists of three values.
    virtual bool GetReference(KVX3ReferenceSource& source);
    virtual bool EnableFramePulseReference(bool enable);
    virtual bool GetEnableFramePulseReference(bool& enabled);
    virtual bool SetFramePulseReference(KVX3ReferenceSource source);
    virtual bool GetFramePulseReference(KVX3ReferenceSource& source);
    virtual bool SetRP188Mode(KVX3Channel channel, uint32_t mode);
    virtual bool GetRP188Mode(KVX3Channel channel, uint32_t& mode);
    virtual bool SetRP188Data(KVX3Channel channel, const KVX3_RP188& data);
    virtual bool GetRP188Data(KVX3Channel channel, KVX3_RP188& data);
    virtual bool SetRP188SourceFilter(KVX3Channel channel, uint16_t filter);
    virtual bool GetRP188SourceFilter(KVX3Channel channel, uint16_t& filter);
    // Enabling and disabling are two methods without a flag. The current state comes back through
    // the second argument of IsRP188BypassEnabled(), whose return value only reports success.
    virtual bool EnableRP188Bypass(KVX3Channel channel);
    virtual bool DisableRP188Bypass(KVX3Channel channel);
    virtual bool IsRP188BypassEnabled(KVX3Channel channel, bool& enabled);
    virtual bool SetRP188BypassSource(KVX3Channel channel, uint16_t sdiOutput);
    virtual bool GetRP188BypassSource(KVX3Channel channel, uint16_t& sdiOutput);
    // Overloaded on the timecode structure, here and for the output. The reads take a non-const
    // reference, so the variable's type alone picks the overload and no conversion is possible.
    virtual bool ReadAnalogLTCInput(uint16_t ltcInput, KVX3_RP188& timecode);
    virtual bool ReadAnalogLTCInput(uint16_t ltcInput, RP188_STRUCT& timecode);
    virtual bool WriteAnalogLTCOutput(uint16_t ltcOutput, const KVX3_RP188& timecode);
    virtual bool WriteAnalogLTCOutput(uint16_t ltcOutput, const RP188_STRUCT& timecode);
    // Input and output clock channels are set separately, and neither index has a default. The
    // getter for the output stands a few lines further down, after the reference switch.
    virtual bool SetAnalogLTCInClockChannel(uint16_t ltcInput, KVX3Channel channel);
    virtual bool GetAnalogLTCInClockChannel(uint16_t ltcInput, KVX3Channel& channel);
    virtual bool SetAnalogLTCOutClockChannel(uint16_t ltcOutput, KVX3Channel channel);
    virtual bool SetLTCOnReference(bool enable);
    virtual bool GetLTCOnReference(bool& enabled);
    virtual bool GetAnalogLTCOutClockChannel(uint16_t ltcOutput, KVX3Channel& channel);
    virtual bool SetLTCInputEnable(bool enable);
    virtual bool GetLTCInputEnable(bool& enabled);
    // The only input index of this group with a default, so a call without it asks about input 0.
    virtual bool GetLTCInputPresent(bool& present, uint16_t ltcInput = 0);
    virtual bool SetLTCEmbeddedOutEnable(bool enable);
    virtual bool GetLTCEmbeddedOutEnable(bool& enabled);

    // ---- Raster sizes of the running format
    virtual bool GetNumberActiveLines(uint32_t& lines);
    // Two overloads: passing a dimensions variable selects this one, which reports success, and
    // passing just a channel or nothing selects the next, which returns the dimensions by value
    // and has no separate way to report a failure.
    virtual bool GetActiveFrameDimensions(KVX3FrameDimensions& dimensions, KVX3Channel channel = KVX3_CHANNEL1);
    virtual KVX3FrameDimensions GetActiveFrameDimensions(KVX3Channel channel = KVX3_CHANNEL1);

    // ---- Mixer and keyer control
    virtual bool SetMixerVancOutputFromForeground(uint16_t mixer, bool fromForeground);
    virtual bool GetMixerVancOutputFromForeground(uint16_t mixer, bool& fromForeground);
    // Foreground and background have their own input control and matte switch, while mode,
    // coefficient, matte colour and RGB range exist once per mixer.
    virtual bool SetMixerFGInputControl(uint16_t mixer, KVX3MixerKeyerInputControl control);
    virtual bool GetMixerFGInputControl(uint16_t mixer, KVX3MixerKeyerInputControl& control);
    virtual bool SetMixerBGInputControl(uint16_t mixer, KVX3MixerKeyerInputControl control);
    virtual bool GetMixerBGInputControl(uint16_t mixer, KVX3MixerKeyerInputControl& control);
    virtual bool SetMixerMode(uint16_t mixer, KVX3MixerKeyerMode mode);
    virtual bool GetMixerMode(uint16_t mixer, KVX3MixerKeyerMode& mode);
    virtual bool SetMixerCoefficient(uint16_t mixer, uint32_t coefficient);
    virtual bool GetMixerCoefficient(uint16_t mixer, uint32_t& coefficient);
    // A status without a setter: the return value reports the read, inSync the state.
    virtual bool GetMixerSyncStatus(uint16_t mixer, bool& inSync);
    virtual bool GetMixerFGMatteEnabled(uint16_t mixer, bool& enabled);
    virtual bool SetMixerFGMatteEnabled(uint16_t mixer, bool enable);
    virtual bool GetMixerBGMatteEnabled(uint16_t mixer, bool& enabled);
    virtual bool SetMixerBGMatteEnabled(uint16_t mixer, bool enable);
    virtual bool GetMixerMatteColor(uint16_t mixer, YCbCr10BitPixel& color);
    virtual bool SetMixerMatteColor(uint16_t mixer, YCbCr10BitPixel color);
    // Ask this before using the RGB range pair below. As with the other queries the answer is in
    // the second argument, so a true return with supported false is a normal outcome.
    virtual bool MixerHasRGBModeSupport(uint16_t mixer, bool& supported);
    virtual bool SetMixerRGBRange(uint16_t mixer, KVX3MixerRGBRange range);
    virtual bool GetMixerRGBRange(uint16_t mixer, KVX3MixerRGBRange& range);

    // ---- Device status and firmware information
    virtual bool SetAlphaFromInput2Bit(uint32_t value);
    virtual bool GetAlphaFromInput2Bit(uint32_t& value);
    virtual bool SetLEDState(uint32_t value);
    virtual bool GetLEDState(uint32_t& value);
    virtual bool SetForce64(uint32_t value);
    // Returns through a pointer although its setter's neighbours use references;
    // Get64BitAutodetect() does the same.
    virtual bool GetForce64(uint32_t* value);
    virtual bool Get64BitAutodetect(uint32_t* value);
    virtual bool SetVideoDACMode(KVX3VideoDACMode mode);
    virtual bool GetVideoDACMode(KVX3VideoDACMode& mode);
    virtual bool SetAnalogOutHTiming(uint32_t value);
    virtual bool GetAnalogOutHTiming(uint32_t& value);
    virtual bool SetDitherFor8BitInputs(KVX3Channel channel, uint32_t dither);
    virtual bool GetDitherFor8BitInputs(KVX3Channel channel, uint32_t& dither);
    virtual bool GetRunningFirmwareRevision(uint16_t& revision);
    virtual bool GetRunningFirmwareDate(uint16_t& year, uint16_t& month, uint16_t& day);
    virtual bool GetRunningFirmwareTime(uint16_t& hours, uint16_t& minutes, uint16_t& seconds);
    // Overload of the numeric date getter. Two strings select this one and yield date and time
    // together, whereas the numeric forms need one call for the date and another for the time.
    virtual bool GetRunningFirmwareDate(std::string& dateText, std::string& timeText);
    virtual bool GetRunningFirmwareUserID(uint32_t& userID);
    virtual bool GetRunningFirmwarePackageRevision(uint32_t& revision);
    virtual bool GetProgramStatus(SSC_GET_FIRMWARE_PROGRESS_STRUCT* status);
    // The default asks for a reset after programming, so a caller that wants the board to keep
    // running must pass false. To set quiet, reset has to be written out too, as it comes first.
    virtual bool ProgramMainFlash(const std::string& bitfilePath, bool reset = true, bool quiet = false);
    // Celsius unless another scale is named. The scale is an argument of each call, so two callers
    // can use different units without affecting each other.
    virtual bool GetDieTemperature(double& value, KVX3DieTempScale scale = KVX3DieTempScale_Celsius);
    virtual bool GetDieVoltage(double& volts);
    // The default argument is the enum value 0. Only the video processor FPGA gets a real answer,
    // made from the installed bitfile's date and time; for the others the text is "Unavailable".
    virtual std::string GetFPGAVersionString(KVX3XilinxFPGA fpga = KVX3XilinxFPGA(0));
    virtual uint16_t GetPCIFPGAVersion();
    virtual std::string GetPCIFPGAVersionString();
    // On failure the texts are empty and the byte count is 0, so old contents of the caller's
    // variables never survive. GetFPGAVersionString() relies on the return value to choose its
    // fallback.
    virtual bool GetInstalledBitfileInfo(uint32_t& numBytes, std::string& dateText, std::string& timeText);
    // Formats the structure the caller passes in and reads nothing from the device, so it also
    // works on a closed card.
    virtual std::string GetBitfileInfoString(const BITFILE_INFO_STRUCT& info);
    // This and CanWarmBootFPGA() return false for a model that can't answer, with the output false
    // as well. A false output means a real no only when the call itself returned true.
    virtual bool IsFailSafeBitfileLoaded(bool& isFailSafe);
    virtual bool CanWarmBootFPGA(bool& canWarmBoot);
    virtual bool SupportsP2PTransfer();
    virtual bool SupportsP2PTarget();
    virtual bool SetWarmBootFirmwareReload(bool enable);
    // Serial ports are named with the channel type, so KVX3_CHANNEL1 stands for the first port
    // here and has nothing to do with a video channel.
    virtual bool SetRS422Parity(KVX3Channel port, KVX3_RS422_PARITY parity);
    virtual bool GetRS422Parity(KVX3Channel port, KVX3_RS422_PARITY& parity);
    virtual bool SetRS422BaudRate(KVX3Channel port, KVX3_RS422_BAUD_RATE rate);
    virtual bool GetRS422BaudRate(KVX3Channel port, KVX3_RS422_BAUD_RATE& rate);

    // ---- Register access services
    virtual bool WriteRegisters(const KVX3RegisterWrites& writes);
    // The bank selection and the register go down as one call, which spares the caller from
    // sequencing two separate writes. In the read form the second argument is not const, because
    // it also receives the value.
    virtual bool BankSelectWriteRegister(const KVX3RegInfo& bankSelect, const KVX3RegInfo& reg);
    virtual bool BankSelectReadRegister(const KVX3RegInfo& bankSelect, KVX3RegInfo& reg);
    // Length is given in bytes and the pointer is untyped, so the caller alone guarantees that the
    // memory covers byteCount, for writing as well as for reading.
    virtual bool WriteVirtualData(uint32_t tag, const void* data, uint32_t byteCount);
    virtual bool ReadVirtualData(uint32_t tag, void* buffer, uint32_t byteCount);
    // Pair each successful acquire with a release on every way out, early returns included. Abort
    // is a separate method, so code that only wants to end its own use should call release.
    virtual bool AcquireMailBoxLock();
    virtual bool ReleaseMailBoxLock();
    virtual bool AbortMailBoxLock();
    virtual bool GetPossibleConnections(KVX3PossibleConnections& connections);
    // The result is an address, hence the pointer to a pointer. The overload without a channel
    // differs only by that missing argument.
    virtual bool GetBaseAddress(KVX3Channel channel, uint32_t** baseAddress);
    virtual bool GetBaseAddress(uint32_t** baseAddress);
    virtual bool GetRegisterBaseAddress(uint32_t registerNumber, uint32_t** address);
    virtual bool GetQuiro2FlashBaseAddress(uint32_t** address);
    // The raw status reads return the whole register through a pointer and take no mask, so
    // picking out bits is left to the caller.
    virtual bool ReadStatusRegister(uint32_t* value);
    virtual bool ReadStatus2Register(uint32_t* value);
    virtual bool ReadInputStatusRegister(uint32_t* value);
    virtual bool ReadInputStatus2Register(uint32_t* value);
    virtual bool ReadInput56StatusRegister(uint32_t* value);
    virtual bool ReadInput78StatusRegister(uint32_t* value);
    virtual bool Read3GInputStatusRegister(uint32_t* value);
    virtual bool Read3GInputStatus2Register(uint32_t* value);
    virtual bool Read3GInput5678StatusRegister(uint32_t* value);

    // ---- Converters, analog video and proc amp
    virtual bool SetConverterInStandard(KVX3Standard standard);
    virtual bool GetConverterInStandard(KVX3Standard& standard);
    virtual bool SetConverterOutStandard(KVX3Standard standard);
    virtual bool GetConverterOutStandard(KVX3Standard& standard);
    virtual bool SetConverterInRate(KVX3FrameRate rate);
    virtual bool GetConverterInRate(KVX3FrameRate& rate);
    virtual bool SetConverterOutRate(KVX3FrameRate rate);
    virtual bool GetConverterOutRate(KVX3FrameRate& rate);
    virtual bool SetUpConvertMode(KVX3UpConvertMode mode);
    virtual bool GetUpConvertMode(KVX3UpConvertMode& mode);
    virtual bool SetDownConvertMode(KVX3DownConvertMode mode);
    virtual bool GetDownConvertMode(KVX3DownConvertMode& mode);
    virtual bool SetIsoConvertMode(KVX3IsoConvertMode mode);
    virtual bool GetIsoConvertMode(KVX3IsoConvertMode& mode);
    virtual bool SetEnableConverter(bool enable);
    virtual bool GetEnableConverter(bool& enabled);
    virtual bool SetDeinterlaceMode(uint32_t mode);
    virtual bool GetDeinterlaceMode(uint32_t& mode);
    virtual bool SetConverterPulldown(uint32_t value);
    virtual bool GetConverterPulldown(uint32_t& value);
    virtual bool SetUCPassLine21(uint32_t value);
    virtual bool GetUCPassLine21(uint32_t& value);
    virtual bool SetUCAutoLine21(uint32_t value);
    virtual bool GetUCAutoLine21(uint32_t& value);
    virtual bool SetWexelVideoDACStandard(KVX3Standard standard);
    virtual bool GetWexelVideoDACStandard(KVX3Standard& standard);
    // Overloaded at the end of this section with KVX3VideoDACMode. The enum type of the argument
    // picks the method, and a plain integer matches neither, so values have to be cast to the
    // intended enum on purpose.
    virtual bool SetWexelVideoDACMode(KVX3WexelVideoDACMode mode);
    virtual bool GetWexelVideoDACMode(KVX3WexelVideoDACMode& mode);
    virtual bool SetAnalogInputADCMode(KVX3AnalogInputADCMode mode);
    virtual bool GetAnalogInputADCMode(KVX3AnalogInputADCMode& mode);
    // Raw adjustment values without scaling in the interface. The first channel set has Y, Cb and
    // Cr, the second only Cb and Cr, and one offset exists for Y.
    virtual bool WriteProcAmpC1YAdjustment(uint32_t value);
    virtual bool ReadProcAmpC1YAdjustment(uint32_t& value);
    virtual bool WriteProcAmpC1CBAdjustment(uint32_t value);
    virtual bool ReadProcAmpC1CBAdjustment(uint32_t& value);
    virtual bool WriteProcAmpC1CRAdjustment(uint32_t value);
    virtual bool ReadProcAmpC1CRAdjustment(uint32_t& value);
    virtual bool WriteProcAmpC2CBAdjustment(uint32_t value);
    virtual bool ReadProcAmpC2CBAdjustment(uint32_t& value);
    virtual bool WriteProcAmpC2CRAdjustment(uint32_t value);
    virtual bool ReadProcAmpC2CRAdjustment(uint32_t& value);
    virtual bool WriteProcAmpOffsetYAdjustment(uint32_t value);
    virtual bool ReadProcAmpOffsetYAdjustment(uint32_t& value);
    // SD and HD controls are kept apart, each with its own initialized marker. They are not
    // symmetrical: SD has one saturation and a hue, while HD splits saturation into Cb and Cr and
    // has no hue, so code can't simply map one list onto the other.
    virtual bool WriteSDProcAmpControlsInitialized(uint32_t value);
    virtual bool ReadSDProcAmpControlsInitialized(uint32_t& value);
    virtual bool WriteSDBrightnessAdjustment(uint32_t value);
    virtual bool ReadSDBrightnessAdjustment(uint32_t& value);
    virtual bool WriteSDContrastAdjustment(uint32_t value);
    virtual bool ReadSDContrastAdjustment(uint32_t& value);
    virtual bool WriteSDSaturationAdjustment(uint32_t value);
    virtual bool ReadSDSaturationAdjustment(uint32_t& value);
    virtual bool WriteSDHueAdjustment(uint32_t value);
    virtual bool ReadSDHueAdjustment(uint32_t& value);
    virtual bool WriteSDCbOffsetAdjustment(uint32_t value);
    virtual bool ReadSDCbOffsetAdjustment(uint32_t& value);
    virtual bool WriteSDCrOffsetAdjustment(uint32_t value);
    virtual bool ReadSDCrOffsetAdjustment(uint32_t& value);
    virtual bool WriteHDProcAmpControlsInitialized(uint32_t value);
    virtual bool ReadHDProcAmpControlsInitialized(uint32_t& value);
    virtual bool WriteHDBrightnessAdjustment(uint32_t value);
    virtual bool ReadHDBrightnessAdjustment(uint32_t& value);
    virtual bool WriteHDContrastAdjustment(uint32_t value);
    virtual bool ReadHDContrastAdjustment(uint32_t& value);
    virtual bool WriteHDSaturationAdjustmentCb(uint32_t value);
    virtual bool ReadHDSaturationAdjustmentCb(uint32_t& value);
    virtual bool WriteHDSaturationAdjustmentCr(uint32_t value);
    virtual bool ReadHDSaturationAdjustmentCr(uint32_t& value);
    virtual bool WriteHDCbOffsetAdjustment(uint32_t value);
    virtual bool ReadHDCbOffsetAdjustment(uint32_t& value);
    virtual bool WriteHDCrOffsetAdjustment(uint32_t value);
    virtual bool ReadHDCrOffsetAdjustment(uint32_t& value);
    // Besides the output mode there is a general flip mode plus four single flips, for left and
    // right and for horizontal and vertical. Left and right also have their own sources.
    virtual bool SetStereoCompressorOutputMode(KVX3StereoCompressorOutputMode mode);
    virtual bool GetStereoCompressorOutputMode(KVX3StereoCompressorOutputMode& mode);
    virtual bool SetStereoCompressorFlipMode(uint32_t flipMode);
    virtual bool GetStereoCompressorFlipMode(uint32_t& flipMode);
    virtual bool SetStereoCompressorFlipLeftHorz(uint32_t flip);
    virtual bool GetStereoCompressorFlipLeftHorz(uint32_t& flip);
    virtual bool SetStereoCompressorFlipLeftVert(uint32_t flip);
    virtual bool GetStereoCompressorFlipLeftVert(uint32_t& flip);
    virtual bool SetStereoCompressorFlipRightHorz(uint32_t flip);
    virtual bool GetStereoCompressorFlipRightHorz(uint32_t& flip);
    virtual bool SetStereoCompressorFlipRightVert(uint32_t flip);
    virtual bool GetStereoCompressorFlipRightVert(uint32_t& flip);
    virtual bool SetStereoCompressorStandard(KVX3Standard standard);
    virtual bool GetStereoCompressorStandard(KVX3Standard& standard);
    // The source is given as an output crosspoint, the signal that is to feed the compressor, the
    // same type Connect() takes as its second argument.
    virtual bool SetStereoCompressorLeftSource(KVX3OutputCrosspointID source);
    virtual bool GetStereoCompressorLeftSource(KVX3OutputCrosspointID& source);
    virtual bool SetStereoCompressorRightSource(KVX3OutputCrosspointID source);
    virtual bool GetStereoCompressorRightSource(KVX3OutputCrosspointID& source);
    virtual bool SetConversionMode(KVX3ConversionMode mode);
    virtual bool GetConversionMode(KVX3ConversionMode& mode);
    virtual bool SetWexelVideoDACMode(KVX3VideoDACMode mode);
    virtual bool GetWexelVideoDACMode(KVX3VideoDACMode& mode);

    // ---- Vertical events and field waits
    virtual bool SubscribeEvent(INTERRUPT_ENUMS kind);
    // The general form takes the interrupt kind. The methods below take a channel and say output
    // or input in their names, so callers need not find the matching kind themselves.
    virtual bool UnsubscribeEvent(INTERRUPT_ENUMS kind);
    virtual bool SubscribeOutputVerticalEvent(KVX3Channel channel);
    virtual bool SubscribeInputVerticalEvent(KVX3Channel channel);
    virtual bool UnsubscribeOutputVerticalEvent(KVX3Channel channel);
    virtual bool UnsubscribeInputVerticalEvent(KVX3Channel channel);
    // Set forms of the four calls above. Subscribe and unsubscribe with the same set, so that no
    // channel stays subscribed by accident.
    virtual bool SubscribeOutputVerticalEvent(const KVX3ChannelSet& channels);
    virtual bool SubscribeInputVerticalEvent(const KVX3ChannelSet& channels);
    virtual bool UnsubscribeOutputVerticalEvent(const KVX3ChannelSet& channels);
    virtual bool UnsubscribeInputVerticalEvent(const KVX3ChannelSet& channels);
    virtual bool GetOutputVerticalInterruptCount(uint32_t& count, KVX3Channel channel = KVX3_CHANNEL1);
    virtual bool GetInputVerticalInterruptCount(uint32_t& count, KVX3Channel channel = KVX3_CHANNEL1);
    // The event count can also be set, with the two setters below, while the interrupt count has
    // getters only. Code that measures elapsed frames by difference must expect another caller to
    // have changed the event count in between.
    virtual bool GetOutputVerticalEventCount(uint32_t& count, KVX3Channel channel = KVX3_CHANNEL1);
    virtual bool GetInputVerticalEventCount(uint32_t& count, KVX3Channel channel = KVX3_CHANNEL1);
    // The count comes first and the channel last, as in the getters, so a call with one argument
    // sets the count of channel 1.
    virtual bool SetOutputVerticalEventCount(uint32_t count, KVX3Channel channel = KVX3_CHANNEL1);
    virtual bool SetInputVerticalEventCount(uint32_t count, KVX3Channel channel = KVX3_CHANNEL1);
    // Here the channel comes first and the field second, while the field waits below take the
    // field first. The enum types differ, so a swapped pair of arguments fails to compile.
    virtual bool GetOutputFieldID(KVX3Channel channel, KVX3FieldID& field);
    virtual bool GetInputFieldID(KVX3Channel channel, KVX3FieldID& field);
    // Waits for a single interrupt on channel 1 unless told otherwise. A repeat count can't be
    // passed alone: an integer does not convert to the channel enum, so the channel has to be
    // named first.
    virtual bool WaitForOutputVerticalInterrupt(KVX3Channel channel = KVX3_CHANNEL1, uint16_t repeatCount = 1);
    virtual bool WaitForInputVerticalInterrupt(KVX3Channel channel = KVX3_CHANNEL1, uint16_t repeatCount = 1);
    virtual bool WaitForOutputFieldID(KVX3FieldID field, KVX3Channel channel = KVX3_CHANNEL1);
    virtual bool WaitForInputFieldID(KVX3FieldID field, KVX3Channel channel = KVX3_CHANNEL1);

    // ---- Crosspoint routing
    virtual bool GetConnectedOutput(KVX3InputCrosspointID input, KVX3OutputCrosspointID& output);
    // Returns a single input, although one output can feed several. Use GetConnectedInputs() when
    // all destinations matter, for instance before taking a source away. The other direction needs
    // no set form, because an input has one source.
    virtual bool GetConnectedInput(KVX3OutputCrosspointID output, KVX3InputCrosspointID& input);
    virtual bool GetConnectedInputs(KVX3OutputCrosspointID output, KVX3InputXptIDSet& inputs);
    // The destination input comes first and the source output second, against the direction of the
    // signal. Validation is off by default; ask CanConnect() beforehand or pass true when the
    // route is not known to exist on the device.
    virtual bool Connect(KVX3InputCrosspointID input, KVX3OutputCrosspointID output, bool validate = false);
    // The input alone identifies the connection, since an input has one source.
    virtual bool Disconnect(KVX3InputCrosspointID input);
    virtual bool IsConnected(KVX3InputCrosspointID input, bool& isConnected);
    virtual bool IsConnectedTo(KVX3InputCrosspointID input, KVX3OutputCrosspointID output, bool& isConnected);
    // The return value tells whether the question could be answered, allowed holds the answer.
    // Treat a false return as unknown, not as forbidden.
    virtual bool CanConnect(KVX3InputCrosspointID input, KVX3OutputCrosspointID output, bool& allowed);
    // Both forms have the replace flag off by default, so a caller that wants nothing but the new
    // routes left has to pass true. The second form takes a plain connection map in place of a
    // router.
    virtual bool ApplySignalRoute(const CKVX3SignalRouter& router, bool replace = false);
    virtual bool ApplySignalRoute(const KVX3ConnectionMap& connections, bool replace = false);
    virtual bool RemoveConnections(const KVX3ConnectionMap& connections);
    virtual bool ClearRouting();
    virtual bool GetRouting(CKVX3SignalRouter& router);
    virtual bool GetConnections(KVX3ConnectionMap& connections);
    virtual bool GetRoutingForChannel(KVX3Channel channel, CKVX3SignalRouter& router);

    // ---- DMA transfers
    virtual bool DMARead(uint32_t frame, uint32_t* hostBuffer, uint32_t offsetBytes, uint32_t byteCount);
    // Read and write are seen from the host: reading fills the host buffer, writing only looks at
    // it, hence the const. Offsets and lengths are in bytes although the pointer is to 32-bit
    // words, so a buffer of 1024 words needs a byte count of 4096.
    virtual bool DMAWrite(uint32_t frame, const uint32_t* hostBuffer, uint32_t offsetBytes, uint32_t byteCount);
    virtual bool DMAReadFrame(uint32_t frame, uint32_t* hostBuffer, uint32_t byteCount);
    // The overload with a channel exists for reading and for writing. In both the channel is last
    // and has no default, so leaving it out selects the other overload, not channel 1.
    virtual bool DMAReadFrame(uint32_t frame, uint32_t* hostBuffer, uint32_t byteCount, KVX3Channel channel);
    virtual bool DMAWriteFrame(uint32_t frame, const uint32_t* hostBuffer, uint32_t byteCount);
    virtual bool DMAWriteFrame(uint32_t frame, const uint32_t* hostBuffer, uint32_t byteCount, KVX3Channel channel);
    // Takes a total size, a segment count and two pitches, one for the host side and one for the
    // card side. The host buffer must be large enough for the host pitch across all segments, not
    // just for the bytes transferred.
    virtual bool DMAReadSegments(uint32_t frame, uint32_t* hostBuffer, uint32_t offsetBytes, uint32_t totalBytes, uint32_t numSegments, uint32_t segmentHostPitch, uint32_t segmentCardPitch);
    virtual bool DMAWriteSegments(uint32_t frame, const uint32_t* hostBuffer, uint32_t offsetBytes, uint32_t totalBytes, uint32_t numSegments, uint32_t segmentHostPitch, uint32_t segmentCardPitch);
    // Target and transfer are the two roles of a peer-to-peer copy and share the same structure
    // type. SupportsP2PTarget() and SupportsP2PTransfer() answer for each role separately.
    virtual bool DmaP2PTargetFrame(KVX3Channel channel, uint32_t frame, uint32_t frameOffset, AUTOCIRCULATE_P2P_STRUCT* p2pData);
    virtual bool DmaP2PTransferFrame(KVX3DMAEngine engine, uint32_t frame, uint32_t frameOffset, uint32_t transferSize, uint32_t numSegments, uint32_t segmentTargetPitch, uint32_t segmentCardPitch, AUTOCIRCULATE_P2P_STRUCT* p2pData);
    virtual bool DMAReadAudio(KVX3AudioSystem audioSystem, uint32_t* hostBuffer, uint32_t offsetBytes, uint32_t byteCount);
    virtual bool DMAWriteAudio(KVX3AudioSystem audioSystem, const uint32_t* hostBuffer, uint32_t offsetBytes, uint32_t byteCount);
    // One buffer for each field, passed by non-const reference even when writing. The constant
    // NULL_POINTER therefore can't be passed; a caller with no data for a field has to supply an
    // empty buffer variable of its own.
    virtual bool DMAReadAnc(uint32_t frame, KVX3Buffer& ancF1, KVX3Buffer& ancF2, KVX3Channel channel = KVX3_CHANNEL1);
    virtual bool DMAWriteAnc(uint32_t frame, KVX3Buffer& ancF1, KVX3Buffer& ancF2, KVX3Channel channel = KVX3_CHANNEL1);
    virtual bool DMAWriteLUTTable(uint32_t frame, const uint32_t* hostBuffer, uint32_t lutIndex, uint32_t byteCount);
    // Lock and unlock come in two matching forms, with a buffer object or with pointer and byte
    // count. The memory has to stay allocated while it is locked, so unlock before freeing it.
    virtual bool DMABufferLock(const KVX3Buffer& buffer, bool mapIt = false, bool rdmaIt = false);
    virtual bool DMABufferLock(const uint32_t* hostBuffer, uint32_t byteCount, bool mapIt = false, bool rdmaIt = false);
    virtual bool DMABufferUnlock(const KVX3Buffer& buffer);
    virtual bool DMABufferUnlock(const uint32_t* hostBuffer, uint32_t byteCount);
    virtual bool DMABufferUnlockAll();
    // The first flag turns the automatic locking on or off, and the size limit comes last with a
    // default of 0. Setting a limit means writing out mapIt as well.
    virtual bool DMABufferAutoLock(bool enable, bool mapIt = false, uint64_t maxLockSize = 0);
    // Frames are a start and an end number, not a start and a count. Without further arguments the
    // call covers all anc regions and uses channel 1.
    virtual bool DMAClearAncRegion(uint16_t startFrame, uint16_t endFrame, KVX3AncillaryDataRegion region = KVX3_AncRgn_All, KVX3Channel channel = KVX3_CHANNEL1);

    // ---- Frame geometry and anc regions
    virtual bool GetDeviceFrameInfo(uint16_t frame, KVX3Channel channel, uint64_t& address, uint64_t& length);
    // The longer overload also returns the frame size and the layout flags the result is based on.
    // Five bools in a row are easy to mix up: multi-format, quad, quad-quad, squares, TSI.
    virtual bool GetDeviceFrameInfo(uint16_t frame, KVX3Channel channel, uint32_t& frameSize, bool& multiFormat, bool& quad, bool& quadQuad, bool& squares, bool& tsi, uint64_t& address, uint64_t& length);
    // The inverse of GetDeviceFrameInfo(): an address goes in and a frame number comes out. Use
    // the same channel in both directions, as it is an input to both.
    virtual bool DeviceAddressToFrameNumber(uint64_t address, uint16_t& frame, KVX3Channel channel = KVX3_CHANNEL1);
    virtual bool GetAncRegionOffsetAndSize(uint32_t& byteOffset, uint32_t& byteCount, KVX3AncillaryDataRegion region);
    // Yields only an offset measured from the bottom of the frame. Don't mix it with the offset
    // from GetAncRegionOffsetAndSize(), which goes with a size.
    virtual bool GetAncRegionOffsetFromBottom(uint32_t& offset, KVX3AncillaryDataRegion region);

    // ---- LUT table location and load
    virtual bool Set3DLUTTableLocation(uint32_t frame, uint32_t lutIndex = 0);
    // Takes no frame or table index of its own, so set the table location first. The 1D pair works
    // the same way but for one channel.
    virtual bool Load3DLUTTable();
    virtual bool Set1DLUTTableLocation(KVX3Channel channel, uint32_t frame, uint32_t lutIndex = 0);
    virtual bool Load1DLUTTable(KVX3Channel channel);

    // ---- LUT banks and enables
    virtual bool Has12BitLUTSupport();
    virtual bool SetColorCorrectionMode(KVX3Channel channel, KVX3ColorCorrectionMode mode);
    virtual bool GetColorCorrectionMode(KVX3Channel channel, KVX3ColorCorrectionMode& mode);
    virtual bool SetColorCorrectionSaturation(KVX3Channel channel, uint32_t value);
    virtual bool GetColorCorrectionSaturation(KVX3Channel channel, uint32_t& value);
    virtual bool SetLUTControlSelect(KVX3LUTControlSelect select);
    virtual bool GetLUTControlSelect(KVX3LUTControlSelect& select);
    virtual bool Set12BitLUTPlaneSelect(KVX3LUTPlaneSelect plane);
    virtual bool Get12BitLUTPlaneSelect(KVX3LUTPlaneSelect& plane);
    // Output banks are chosen per channel, whereas the host access bank below is set without a
    // channel. Before tables are written, the host access bank decides which one the transfer
    // reaches.
    virtual bool SetLUTV2OutputBank(KVX3Channel channel, uint32_t bank);
    virtual bool GetLUTV2OutputBank(KVX3Channel channel, uint32_t& bank);
    virtual bool SetColorCorrectionOutputBank(KVX3Channel channel, uint32_t bank);
    virtual bool GetColorCorrectionOutputBank(KVX3Channel channel, uint32_t& bank);
    virtual bool SetLUTV2HostAccessBank(KVX3ColorCorrectionHostAccessBank bank);
    // The channel has no default here, but GetColorCorrectionHostAccessBank() defaults it to
    // channel 1. Neither setter takes a channel.
    virtual bool GetLUTV2HostAccessBank(KVX3ColorCorrectionHostAccessBank& bank, KVX3Channel channel);
    virtual bool SetColorCorrectionHostAccessBank(KVX3ColorCorrectionHostAccessBank bank);
    virtual bool GetColorCorrectionHostAccessBank(KVX3ColorCorrectionHostAccessBank& bank, KVX3Channel channel = KVX3_CHANNEL1);
    // The flag comes first and the channel second, without a default, so both must be given.
    virtual bool SetLUTEnable(bool enable, KVX3Channel channel);

    // ---- LUT table transfer and gamma tables
    virtual bool WriteLUTTables(const std::vector<uint16_t>& red, const std::vector<uint16_t>& green, const std::vector<uint16_t>& blue);
    // Tables of 16-bit integers, one for each colour. The methods named Load and Get work on
    // doubles, those named Write and Read on integers; the 12-bit variants repeat each of them.
    // Red, green and blue have the same type, so their order is up to the caller.
    virtual bool Write12BitLUTTables(const std::vector<uint16_t>& red, const std::vector<uint16_t>& green, const std::vector<uint16_t>& blue);
    virtual bool ReadLUTTables(std::vector<uint16_t>& red, std::vector<uint16_t>& green, std::vector<uint16_t>& blue);
    virtual bool Read12BitLUTTables(std::vector<uint16_t>& red, std::vector<uint16_t>& green, std::vector<uint16_t>& blue);
    virtual bool LoadLUTTables(const std::vector<double>& red, const std::vector<double>& green, const std::vector<double>& blue);
    virtual bool Load12BitLUTTables(const std::vector<double>& red, const std::vector<double>& green, const std::vector<double>& blue);
    virtual bool GetLUTTables(std::vector<double>& red, std::vector<double>& green, std::vector<double>& blue);
    virtual bool Get12BitLUTTables(std::vector<double>& red, std::vector<double>& green, std::vector<double>& blue);
    // Combines table, channel and bank in one call. The overloads differ in the element type of
    // the tables, so all three vectors must have the same one.
    virtual bool DownloadLUTToHW(const std::vector<double>& red, const std::vector<double>& green, const std::vector<double>& blue, KVX3Channel channel, int bank);
    virtual bool Download12BitLUTToHW(const std::vector<double>& red, const std::vector<double>& green, const std::vector<double>& blue, KVX3Channel channel, int bank);
    virtual bool DownloadLUTToHW(const std::vector<uint16_t>& red, const std::vector<uint16_t>& green, const std::vector<uint16_t>& blue, KVX3Channel channel, int bank);
    virtual bool Download12BitLUTToHW(const std::vector<uint16_t>& red, const std::vector<uint16_t>& green, const std::vector<uint16_t>& blue, KVX3Channel channel, int bank);
    // A bare pointer carries no length, so the caller has to guarantee that the table is as long
    // as the method expects. The vector overloads carry their size with them.
    virtual bool DownloadLUTToHW(const double* table, KVX3Channel channel, int bank);
    virtual bool LoadLUTTable(const double* table);
    virtual bool GenerateGammaTable(KVX3LutType lutType, int direction, std::vector<double>& table, KVX3LutBitDepth bitDepth);
    // This form gets neither a length nor a bit depth, so the array must already have the right
    // size. The vector forms on either side take the bit depth as an extra argument, and the
    // element type selects between them.
    virtual bool GenerateGammaTable(KVX3LutType lutType, int direction, double* table);
    virtual bool GenerateGammaTable(KVX3LutType lutType, int direction, std::vector<uint16_t>& table, KVX3LutBitDepth bitDepth);

    // ---- Colour-space converter controls
    virtual bool SetColorSpaceMatrixSelect(KVX3ColorSpaceMatrixType type, KVX3Channel channel = KVX3_CHANNEL1);
    virtual bool GetColorSpaceMatrixSelect(KVX3ColorSpaceMatrixType& type, KVX3Channel channel = KVX3_CHANNEL1);
    virtual bool SetColorSpaceRGBBlackRange(KVX3_CSC_RGB_Range range, KVX3Channel channel = KVX3_CHANNEL1);
    virtual bool GetColorSpaceRGBBlackRange(KVX3_CSC_RGB_Range& range, KVX3Channel channel = KVX3_CHANNEL1);
    virtual bool SetColorSpaceUseCustomCoefficient(uint32_t useCustom, KVX3Channel channel = KVX3_CHANNEL1);
    virtual bool GetColorSpaceUseCustomCoefficient(uint32_t& useCustom, KVX3Channel channel = KVX3_CHANNEL1);
    virtual bool SetColorSpaceMakeAlphaFromKey(bool makeAlpha, KVX3Channel channel = KVX3_CHANNEL1);
    // The setter takes a bool but this getter fills a uint32_t, so a variable can't simply be
    // shared between the two.
    virtual bool GetColorSpaceMakeAlphaFromKey(uint32_t& makeAlpha, KVX3Channel channel = KVX3_CHANNEL1);
    virtual bool GetColorSpaceVideoKeySyncFail(bool& syncFail, KVX3Channel channel = KVX3_CHANNEL1);
    virtual bool SetColorSpaceMethod(KVX3ColorSpaceMethod method, KVX3Channel channel = KVX3_CHANNEL1);
    // A KVX3ColorSpaceMethod variable selects this form, which reports success. A channel or an
    // empty argument list selects the next one, which returns the method itself.
    virtual bool GetColorSpaceMethod(KVX3ColorSpaceMethod& method, KVX3Channel channel = KVX3_CHANNEL1);
    virtual KVX3ColorSpaceMethod GetColorSpaceMethod(KVX3Channel channel = KVX3_CHANNEL1);
    virtual bool SetColorSpaceCustomCoefficients(const ColorSpaceConverterCustomCoefficients& coefficients, KVX3Channel channel = KVX3_CHANNEL1);
    virtual bool GetColorSpaceCustomCoefficients(ColorSpaceConverterCustomCoefficients& coefficients, KVX3Channel channel = KVX3_CHANNEL1);
    // Uses the same structure as the form without the suffix, so nothing in the type shows which
    // precision a set of coefficients was made for. Read and write a given set with the same pair
    // of methods.
    virtual bool SetColorSpaceCustomCoefficients12Bit(const ColorSpaceConverterCustomCoefficients& coefficients, KVX3Channel channel = KVX3_CHANNEL1);
    virtual bool GetColorSpaceCustomCoefficients12Bit(ColorSpaceConverterCustomCoefficients& coefficients, KVX3Channel channel = KVX3_CHANNEL1);

    // ---- HDMI output controls
    virtual bool SetHDMIOut3DPresent(bool present);
    virtual bool GetHDMIOut3DPresent(bool& present);
    virtual bool SetHDMIOut3DMode(KVX3HDMIOut3DMode mode);
    virtual bool GetHDMIOut3DMode(KVX3HDMIOut3DMode& mode);
    virtual bool SetHDMIOutVideoStandard(KVX3Standard standard);
    virtual bool GetHDMIOutVideoStandard(KVX3Standard& standard);
    // The only control in this area without a getter, so a caller that needs the state later must
    // remember it.
    virtual bool SetHDMIV2TxBypass(bool bypass);
    virtual bool SetHDMIOutSampleStructure(KVX3HDMISampleStructure structure);
    virtual bool GetHDMIOutSampleStructure(KVX3HDMISampleStructure& structure);
    virtual bool SetHDMIOutVideoFPS(KVX3FrameRate rate);
    virtual bool GetHDMIOutVideoFPS(KVX3FrameRate& rate);
    virtual bool SetHDMIOutRange(KVX3HDMIRange range);
    virtual bool GetHDMIOutRange(KVX3HDMIRange& range);
    // Two colour space settings with different enums stand side by side: this pair and the WEXEL
    // pair below. The downstream getter uses the WEXEL enum.
    virtual bool SetHDMIOutColorSpace(KVX3HDMIColorSpace colorSpace);
    virtual bool GetHDMIOutColorSpace(KVX3HDMIColorSpace& colorSpace);
    virtual bool SetWEXELHDMIOutColorSpace(KVX3WEXELHDMIColorSpace colorSpace);
    virtual bool GetWEXELHDMIOutColorSpace(KVX3WEXELHDMIColorSpace& colorSpace);
    // The downstream getters have no setters. They are separate from GetHDMIOutBitDepth() and
    // GetHDMIOutColorSpace(), so compare them with those when the display shows something other
    // than what was set.
    virtual bool GetHDMIOutDownstreamBitDepth(KVX3HDMIBitDepth& bitDepth);
    virtual bool GetHDMIOutDownstreamColorSpace(KVX3WEXELHDMIColorSpace& colorSpace);
    virtual bool SetHDMIOutProtocol(KVX3HDMIProtocol protocol);
    virtual bool GetHDMIOutProtocol(KVX3HDMIProtocol& protocol);
    virtual bool SetHDMIOutForceConfig(bool force);
    virtual bool GetHDMIOutForceConfig(bool& force);
    virtual bool SetHDMIOutPrefer420(bool prefer420);
    virtual bool GetHDMIOutPrefer420(bool& prefer420);
    virtual bool SetHDMIOutDecimateMode(bool enable);
    virtual bool GetHDMIOutDecimateMode(bool& enabled);
    virtual bool SetHDMIOutTsiIO(bool enable);
    virtual bool GetHDMIOutTsiIO(bool& enabled);
    virtual bool SetHDMIOutLevelBMode(bool enable);
    virtual bool GetHDMIOutLevelBMode(bool& enabled);
    virtual bool SetHDMIV2Mode(KVX3HDMIV2Mode mode);
    virtual bool GetHDMIV2Mode(KVX3HDMIV2Mode& mode);
    // One of the few HDMI output controls with a channel. It defaults to channel 1.
    virtual bool SetHDMIOutAudioChannel34Swap(bool swap, KVX3Channel channel = KVX3_CHANNEL1);
    virtual bool GetHDMIOutAudioChannel34Swap(bool& swapped, KVX3Channel channel = KVX3_CHANNEL1);
    virtual bool EnableHDMIOutUserOverride(bool enable);
    virtual bool GetEnableHDMIOutUserOverride(bool& enabled);
    virtual bool EnableHDMIOutCenterCrop(bool enable);
    virtual bool GetEnableHDMIOutCenterCrop(bool& enabled);
    virtual bool SetHDMIOutBitDepth(KVX3HDMIBitDepth bitDepth);
    virtual bool GetHDMIOutBitDepth(KVX3HDMIBitDepth& bitDepth);
    virtual bool GetHDMIOutStatus(KVX3HDMIOutputStatus& status);

    // ---- HDMI HDR metadata
    virtual bool EnableHDMIHDR(bool enable);
    virtual bool EnableHDMIHDRDolbyVision(bool enable);
    // These three getters return the state directly, so a failed read can't be told from a
    // disabled setting. The other HDR getters below return success and fill a reference.
    virtual bool GetHDMIHDREnabled();
    virtual bool GetHDMIHDRDolbyVisionEnabled();
    virtual bool GetHDMIHDRConstantLuminance();
    // Primaries, white point and light levels are raw 16-bit values, one method for each.
    // SetHDRData() takes the whole group in one structure, which saves a caller from leaving some
    // of them at old values.
    virtual bool SetHDMIHDRGreenPrimaryX(uint16_t value);
    virtual bool GetHDMIHDRGreenPrimaryX(uint16_t& value);
    virtual bool SetHDMIHDRGreenPrimaryY(uint16_t value);
    virtual bool GetHDMIHDRGreenPrimaryY(uint16_t& value);
    virtual bool SetHDMIHDRBluePrimaryX(uint16_t value);
    virtual bool GetHDMIHDRBluePrimaryX(uint16_t& value);
    virtual bool SetHDMIHDRBluePrimaryY(uint16_t value);
    virtual bool GetHDMIHDRBluePrimaryY(uint16_t& value);
    virtual bool SetHDMIHDRRedPrimaryX(uint16_t value);
    virtual bool GetHDMIHDRRedPrimaryX(uint16_t& value);
    virtual bool SetHDMIHDRRedPrimaryY(uint16_t value);
    virtual bool GetHDMIHDRRedPrimaryY(uint16_t& value);
    virtual bool SetHDMIHDRWhitePointX(uint16_t value);
    virtual bool GetHDMIHDRWhitePointX(uint16_t& value);
    virtual bool SetHDMIHDRWhitePointY(uint16_t value);
    virtual bool GetHDMIHDRWhitePointY(uint16_t& value);
    virtual bool SetHDMIHDRMaxMasteringLuminance(uint16_t value);
    virtual bool GetHDMIHDRMaxMasteringLuminance(uint16_t& value);
    virtual bool SetHDMIHDRMinMasteringLuminance(uint16_t value);
    virtual bool GetHDMIHDRMinMasteringLuminance(uint16_t& value);
    virtual bool SetHDMIHDRMaxContentLightLevel(uint16_t value);
    virtual bool GetHDMIHDRMaxContentLightLevel(uint16_t& value);
    virtual bool SetHDMIHDRMaxFrameAverageLightLevel(uint16_t value);
    virtual bool GetHDMIHDRMaxFrameAverageLightLevel(uint16_t& value);
    virtual bool SetHDMIHDRConstantLuminance(bool enable);
    virtual bool SetHDMIHDRElectroOpticalTransferFunction(uint8_t value);
    virtual bool GetHDMIHDRElectroOpticalTransferFunction(uint8_t& value);
    virtual bool SetHDMIHDRStaticMetadataDescriptorID(uint8_t value);
    virtual bool GetHDMIHDRStaticMetadataDescriptorID(uint8_t& value);
    // Overloaded on the structure: register values or floating point. The getters have the same
    // two forms, so a caller can stay in one representation throughout.
    virtual bool SetHDRData(const HDRRegValues& values);
    virtual bool SetHDRData(const HDRFloatValues& values);
    virtual bool GetHDRData(HDRRegValues& values);
    virtual bool GetHDRData(HDRFloatValues& values);
    // The two presets take no arguments, so they can replace individual primaries set before them;
    // make any custom adjustments afterwards.
    virtual bool SetHDMIHDRBT2020();
    virtual bool SetHDMIHDRDCIP3();

    // ---- HDMI input status
    virtual bool GetHDMIInputStatusRegNum(uint32_t& registerNumber, KVX3Channel channel = KVX3_CHANNEL1, bool control = false);
    // The control flag comes after the channel, so asking for the control side means naming the
    // channel as well.
    virtual bool GetHDMIInputStatus(uint32_t& value, KVX3Channel channel = KVX3_CHANNEL1, bool control = false);
    virtual bool GetHDMIInProtocol(KVX3HDMIProtocol& protocol, KVX3Channel channel = KVX3_CHANNEL1);
    virtual bool GetHDMIInIsLocked(bool& isLocked, KVX3Channel channel = KVX3_CHANNEL1);
    virtual bool GetHDMIInputColor(KVX3WEXELHDMIColorSpace& colorSpace, KVX3Channel channel = KVX3_CHANNEL1);
    // Not to be confused with GetHDMIInputRange(): this one has no setter, the other is the getter
    // for SetHDMIInputRange().
    virtual bool GetHDMIInVideoRange(KVX3HDMIRange& range, KVX3Channel channel = KVX3_CHANNEL1);
    virtual bool GetHDMIInBitDepth(KVX3HDMIBitDepth& bitDepth, KVX3Channel channel = KVX3_CHANNEL1);
    virtual bool SetHDMIInBitDepth(KVX3HDMIBitDepth bitDepth, KVX3Channel channel = KVX3_CHANNEL1);
    virtual bool SetHDMIInputRange(KVX3HDMIRange range, KVX3Channel channel = KVX3_CHANNEL1);
    virtual bool GetHDMIInputRange(KVX3HDMIRange& range, KVX3Channel channel = KVX3_CHANNEL1);
    virtual bool SetHDMIInColorSpace(KVX3HDMIColorSpace colorSpace, KVX3Channel channel = KVX3_CHANNEL1);
    virtual bool GetHDMIInColorSpace(KVX3HDMIColorSpace& colorSpace, KVX3Channel channel = KVX3_CHANNEL1);
    virtual bool SetHDMIInAudioSampleRateConverterEnable(bool enable, KVX3Channel channel = KVX3_CHANNEL1);
    virtual bool GetHDMIInAudioSampleRateConverterEnable(bool& enabled, KVX3Channel channel = KVX3_CHANNEL1);
    virtual bool GetHDMIInputAudioChannels(KVX3HDMIAudioChannels& channels, KVX3Channel channel = KVX3_CHANNEL1);
    virtual bool SetHDMIInAudioChannel34Swap(bool swap, KVX3Channel channel = KVX3_CHANNEL1);
    virtual bool GetHDMIInAudioChannel34Swap(bool& swapped, KVX3Channel channel = KVX3_CHANNEL1);
    virtual bool GetHDMIInColorimetry(KVX3HDMIColorimetry& colorimetry, KVX3Channel channel = KVX3_CHANNEL1);
    virtual bool GetHDMIInDolbyVision(bool& isDolbyVision, KVX3Channel channel = KVX3_CHANNEL1);
    // Overloaded like GetHDRData(), with the same two structures, so values read from an input can
    // be passed on to SetHDRData() without conversion.
    virtual bool GetHDMIInDynamicRange(HDRRegValues& values, KVX3Channel channel = KVX3_CHANNEL1);
    virtual bool GetHDMIInDynamicRange(HDRFloatValues& values, KVX3Channel channel = KVX3_CHANNEL1);

    // ---- Anc inserter and extractor
    virtual bool AncSetFrameBufferSize(uint32_t f1Bytes, uint32_t f2Bytes);
    virtual bool AncInsertInit(uint16_t index, KVX3Channel channel = KVX3_CHANNEL_INVALID, KVX3Standard standard = KVX3_STANDARD_INVALID);
    // Channel and standard default to invalid values here and not to channel 1 as elsewhere in
    // this class. That marks them as not given, so a caller wanting a particular channel must name
    // it.
    virtual bool AncExtractInit(uint16_t index, KVX3Channel channel = KVX3_CHANNEL_INVALID, KVX3Standard standard = KVX3_STANDARD_INVALID);
    // Four flags of the same type in the order VANC Y, VANC C, HANC Y, HANC C. The extractor
    // version uses the same order, so one set of flags can serve both.
    virtual bool AncInsertSetComponents(uint16_t index, bool vancY, bool vancC, bool hancY, bool hancC);
    virtual bool AncExtractSetComponents(uint16_t index, bool vancY, bool vancC, bool hancY, bool hancC);
    virtual bool AncInsertSetEnable(uint16_t index, bool enable);
    virtual bool AncInsertIsEnabled(uint16_t index, bool& enabled);
    virtual bool AncExtractSetEnable(uint16_t index, bool enable);
    virtual bool AncExtractIsEnabled(uint16_t index, bool& enabled);
    // The two fields are set up by separate calls, each with a frame and its own byte count. The
    // extractor calls have no byte count.
    virtual bool AncInsertSetReadParams(uint16_t index, uint32_t frame, uint32_t f1Bytes, KVX3Channel channel = KVX3_CHANNEL_INVALID, KVX3Framesize frameSize = KVX3_FRAMESIZE_INVALID);
    virtual bool AncInsertSetField2ReadParams(uint16_t index, uint32_t frame, uint32_t f2Bytes, KVX3Channel channel = KVX3_CHANNEL_INVALID, KVX3Framesize frameSize = KVX3_FRAMESIZE_INVALID);
    virtual bool AncInsertSetIPParams(uint16_t index, uint16_t ipChannel, uint32_t payloadID, uint32_t ssrc);
    virtual bool AncInsertGetReadInfo(uint16_t index, uint64_t& f1Address, uint64_t& f2Address);
    virtual bool AncExtractSetWriteParams(uint16_t index, uint32_t frame, KVX3Channel channel = KVX3_CHANNEL_INVALID, KVX3Framesize frameSize = KVX3_FRAMESIZE_INVALID);
    virtual bool AncExtractSetField2WriteParams(uint16_t index, uint32_t frame, KVX3Channel channel = KVX3_CHANNEL_INVALID, KVX3Framesize frameSize = KVX3_FRAMESIZE_INVALID);
    // Returns a start and an end for each field, while the inserter's counterpart returns only one
    // address for each. All four have the same type, so keep to the order.
    virtual bool AncExtractGetWriteInfo(uint16_t index, uint64_t& f1Start, uint64_t& f1End, uint64_t& f2Start, uint64_t& f2End);
    // AncExtractGetMaxNumFilterDIDs() tells how many entries the filter can hold; check a set
    // against it before passing it in. AncExtractGetDefaultDIDs() provides a ready set to start
    // from.
    virtual bool AncExtractSetFilterDIDs(uint16_t index, const KVX3DIDSet& dids);
    virtual bool AncExtractGetFilterDIDs(uint16_t index, KVX3DIDSet& dids);
    // One size getter for each field. Check the buffer overrun query as well before treating the
    // data as complete.
    virtual bool AncExtractGetField1Size(uint16_t index, uint32_t& bytes);
    virtual bool AncExtractGetField2Size(uint16_t index, uint32_t& bytes);
    virtual bool AncExtractGetBufferOverrun(uint16_t index, bool& overrun, uint16_t which = 0);
    // Static like the default set below, so limits and defaults are available before any card is
    // open.
    static uint32_t AncExtractGetMaxNumFilterDIDs();
    static KVX3DIDSet AncExtractGetDefaultDIDs(bool hd = true);

    // ---- Audio system control
    virtual bool SetNumberAudioChannels(uint32_t count, KVX3AudioSystem audioSystem = KVX3_AUDIOSYSTEM_1);
    // Set forms exist for the channel count, the buffer size and the loopback, among others; they
    // have no default, so a call without a second argument goes to the single form and affects
    // audio system 1.
    virtual bool SetNumberAudioChannels(uint32_t count, const KVX3AudioSystemSet& audioSystems);
    virtual bool GetNumberAudioChannels(uint32_t& count, KVX3AudioSystem audioSystem = KVX3_AUDIOSYSTEM_1);
    virtual bool SetAudioRate(KVX3AudioRate rate, KVX3AudioSystem audioSystem = KVX3_AUDIOSYSTEM_1);
    virtual bool GetAudioRate(KVX3AudioRate& rate, KVX3AudioSystem audioSystem = KVX3_AUDIOSYSTEM_1);
    virtual bool SetAudioBufferSize(KVX3AudioBufferSize size, KVX3AudioSystem audioSystem = KVX3_AUDIOSYSTEM_1);
    virtual bool SetAudioBufferSize(KVX3AudioBufferSize size, const KVX3AudioSystemSet& audioSystems);
    virtual bool GetAudioBufferSize(KVX3AudioBufferSize& size, KVX3AudioSystem audioSystem = KVX3_AUDIOSYSTEM_1);
    // From here on some methods take the audio system first and without a default, while those
    // around them take it last. Look at the order before copying a call.
    virtual bool SetAudio20BitMode(KVX3AudioSystem audioSystem, bool enable);
    virtual bool GetAudio20BitMode(KVX3AudioSystem audioSystem, bool& enabled);
    virtual bool SetAudioLoopBack(KVX3AudioLoopBack value, KVX3AudioSystem audioSystem = KVX3_AUDIOSYSTEM_1);
    virtual bool SetAudioLoopBack(KVX3AudioLoopBack value, const KVX3AudioSystemSet& audioSystems);
    virtual bool GetAudioLoopBack(KVX3AudioLoopBack& value, KVX3AudioSystem audioSystem = KVX3_AUDIOSYSTEM_1);
    virtual bool SetAudioAnalogLevel(KVX3AudioLevel level, KVX3AudioSystem audioSystem = KVX3_AUDIOSYSTEM_1);
    virtual bool GetAudioAnalogLevel(KVX3AudioLevel& level, KVX3AudioSystem audioSystem = KVX3_AUDIOSYSTEM_1);
    virtual bool SetEncodedAudioMode(KVX3EncodedAudioMode mode, KVX3AudioSystem audioSystem = KVX3_AUDIOSYSTEM_1);
    virtual bool GetEncodedAudioMode(KVX3EncodedAudioMode& mode, KVX3AudioSystem audioSystem = KVX3_AUDIOSYSTEM_1);
    virtual bool SetEmbeddedAudioClock(KVX3EmbeddedAudioClock clock, KVX3AudioSystem audioSystem = KVX3_AUDIOSYSTEM_1);
    virtual bool GetEmbeddedAudioClock(KVX3EmbeddedAudioClock& clock, KVX3AudioSystem audioSystem = KVX3_AUDIOSYSTEM_1);
    virtual bool GetAudioWrapAddress(uint32_t& wrapAddress, KVX3AudioSystem audioSystem = KVX3_AUDIOSYSTEM_1);
    virtual bool GetAudioReadOffset(uint32_t& readOffset, KVX3AudioSystem audioSystem = KVX3_AUDIOSYSTEM_1);
    // Turns an offset within an audio buffer into an absolute one. The flag selects the capture
    // buffer and is off by default, so code that handles recorded audio has to pass true.
    virtual bool GetAudioMemoryOffset(uint32_t offsetBytes, uint32_t& absoluteByteOffset, KVX3AudioSystem audioSystem, bool captureBuffer = false);
    virtual bool ReadAudioLastOut(uint32_t& lastOut, KVX3AudioSystem audioSystem = KVX3_AUDIOSYSTEM_1);
    virtual bool ReadAudioLastIn(uint32_t& lastIn, KVX3AudioSystem audioSystem = KVX3_AUDIOSYSTEM_1);
    // Waiting for the vertical interval is off by default. CanDoAudioWaitForVBI() tells whether
    // the device offers it.
    virtual bool StartAudioOutput(KVX3AudioSystem audioSystem, bool waitForVBI = false);
    virtual bool StopAudioOutput(KVX3AudioSystem audioSystem);
    virtual bool IsAudioOutputRunning(KVX3AudioSystem audioSystem, bool& isRunning);
    // Pausing is separate from stopping and from the reset further down, and each has its own
    // query, so a silent output needs more than one getter to explain it.
    virtual bool SetAudioOutputPause(KVX3AudioSystem audioSystem, bool pause);
    virtual bool GetAudioOutputPause(KVX3AudioSystem audioSystem, bool& paused);
    virtual bool StartAudioInput(KVX3AudioSystem audioSystem, bool waitForVBI = false);
    virtual bool StopAudioInput(KVX3AudioSystem audioSystem);
    virtual bool IsAudioInputRunning(KVX3AudioSystem audioSystem, bool& isRunning);
    virtual bool SetAudioCaptureEnable(KVX3AudioSystem audioSystem, bool enable);
    virtual bool GetAudioCaptureEnable(KVX3AudioSystem audioSystem, bool& enabled);
    virtual bool SetAudioPlayCaptureModeEnable(KVX3AudioSystem audioSystem, bool enable);
    virtual bool GetAudioPlayCaptureModeEnable(KVX3AudioSystem audioSystem, bool& enabled);
    virtual bool SetAudioInputDelay(KVX3AudioSystem audioSystem, uint32_t delay);
    virtual bool GetAudioInputDelay(KVX3AudioSystem audioSystem, uint32_t& delay);
    virtual bool SetAudioOutputDelay(KVX3AudioSystem audioSystem, uint32_t delay);
    virtual bool GetAudioOutputDelay(KVX3AudioSystem audioSystem, uint32_t& delay);
    virtual bool SetAudioPCMControl(KVX3AudioSystem audioSystem, bool nonPCM);
    virtual bool GetAudioPCMControl(KVX3AudioSystem audioSystem, bool& nonPCM);
    // The flag says non-PCM, so true marks encoded data and false ordinary audio. There are three
    // forms: the whole audio system, one channel pair, or a set listing the non-PCM pairs.
    virtual bool SetAudioPCMControl(KVX3AudioSystem audioSystem, KVX3AudioChannelPair pair, bool nonPCM);
    virtual bool SetAudioPCMControl(KVX3AudioSystem audioSystem, const KVX3AudioChannelPairs& nonPCMPairs);
    virtual bool GetAudioPCMControl(KVX3AudioSystem audioSystem, KVX3AudioChannelPair pair, bool& nonPCM);
    virtual bool GetAudioPCMControl(KVX3AudioSystem audioSystem, KVX3AudioChannelPairs& nonPCMPairs);
    virtual bool IsAudioChannelPairPresent(KVX3AudioSystem audioSystem, KVX3AudioChannelPair pair, bool& isPresent);
    virtual bool GetDetectedAudioChannelPairs(KVX3AudioSystem audioSystem, KVX3AudioChannelPairs& pairs);
    virtual bool GetDetectedAESChannelPairs(KVX3AudioChannelPairs& pairs);
    // Source and embedded input are set together, which keeps them from disagreeing.
    // SetEmbeddedAudioInput() changes the second one alone.
    virtual bool SetAudioSystemInputSource(KVX3AudioSystem audioSystem, KVX3AudioSource source, KVX3EmbeddedAudioInput embeddedInput);
    virtual bool GetAudioSystemInputSource(KVX3AudioSystem audioSystem, KVX3AudioSource& source, KVX3EmbeddedAudioInput& embeddedInput);
    virtual bool SetEmbeddedAudioInput(KVX3EmbeddedAudioInput input, KVX3AudioSystem audioSystem = KVX3_AUDIOSYSTEM_1);
    virtual bool GetEmbeddedAudioInput(KVX3EmbeddedAudioInput& input, KVX3AudioSystem audioSystem = KVX3_AUDIOSYSTEM_1);
    virtual bool SetSDIOutputAudioSystem(KVX3Channel channel, KVX3AudioSystem audioSystem);
    // The last flag chooses the second data stream in the set form. For a single channel the same
    // choice is made by calling SetSDIOutputDS2AudioSystem() instead.
    virtual bool SetSDIOutputAudioSystem(const KVX3ChannelSet& channels, KVX3AudioSystem audioSystem, bool dataStream2 = false);
    virtual bool GetSDIOutputAudioSystem(KVX3Channel channel, KVX3AudioSystem& audioSystem);
    virtual bool SetSDIOutputDS2AudioSystem(KVX3Channel channel, KVX3AudioSystem audioSystem);
    virtual bool GetSDIOutputDS2AudioSystem(KVX3Channel channel, KVX3AudioSystem& audioSystem);
    virtual bool InputAudioChannelPairHasPCM(KVX3Channel channel, KVX3AudioChannelPair pair, bool& hasPCM);
    // This and the next getter split the pairs of an input into those with PCM and those without.
    // Check the return value first, since an empty set is also a legitimate answer.
    virtual bool GetInputAudioChannelPairsWithPCM(KVX3Channel channel, KVX3AudioChannelPairs& pairs);
    virtual bool GetInputAudioChannelPairsWithoutPCM(KVX3Channel channel, KVX3AudioChannelPairs& pairs);
    virtual bool GetSuspendHostAudio(bool& isSuspended);
    virtual bool SetSuspendHostAudio(bool suspend);
    // The first argument names the outputs being asked about, the last one receives the source
    // feeding them. Both have the same type, so swapping them compiles.
    virtual bool GetAESOutputSource(KVX3Audio4ChannelSelect outputs, KVX3AudioSystem& audioSystem, KVX3Audio4ChannelSelect& source);
    virtual bool SetAESOutputSource(KVX3Audio4ChannelSelect outputs, KVX3AudioSystem audioSystem, KVX3Audio4ChannelSelect source);
    virtual bool SetAudioOutputMonitorSource(KVX3AudioChannelPair pair, KVX3AudioSystem audioSystem = KVX3_AUDIOSYSTEM_1);
    // Selected when the second variable is an audio system. With a channel variable the overload
    // in the frame store section is called.
    virtual bool GetAudioOutputMonitorSource(KVX3AudioChannelPair& pair, KVX3AudioSystem& audioSystem);
    virtual bool GetAudioOutputEmbedderState(KVX3Channel channel, bool& enabled);
    // The flag is a const reference to bool, as in the erase and AES sync setters below. An
    // override must repeat that exact type, otherwise it declares a new method instead.
    virtual bool SetAudioOutputEmbedderState(KVX3Channel channel, const bool& enabled);
    virtual bool GetAudioOutputEraseMode(KVX3AudioSystem audioSystem, bool& eraseEnabled);
    virtual bool SetAudioOutputEraseMode(KVX3AudioSystem audioSystem, const bool& eraseEnabled);
    virtual bool GetAudioOutputAESSyncModeBit(KVX3AudioSystem audioSystem, bool& aesSyncModeBit);
    virtual bool SetAudioOutputAESSyncModeBit(KVX3AudioSystem audioSystem, const bool& aesSyncModeBit);
    virtual bool SetAnalogAudioTransmitEnable(KVX3Audio4ChannelSelect group, bool transmit);
    virtual bool GetAnalogAudioTransmitEnable(KVX3Audio4ChannelSelect group, bool& transmit);
    virtual bool GetRawAudioTimer(uint32_t& value, KVX3AudioSystem audioSystem = KVX3_AUDIOSYSTEM_1);
    virtual bool CanDoAudioWaitForVBI();
    virtual bool SetMultiLinkAudioMode(KVX3AudioSystem audioSystem, bool enable);
    virtual bool GetMultiLinkAudioMode(KVX3AudioSystem audioSystem, bool& enabled);
    virtual bool WriteAudioSource(uint32_t value, KVX3Channel channel = KVX3_CHANNEL1);
    virtual bool ReadAudioSource(uint32_t& value, KVX3Channel channel = KVX3_CHANNEL1);
    virtual bool SetAudioOutputReset(KVX3AudioSystem audioSystem, bool reset);
    virtual bool GetAudioOutputReset(KVX3AudioSystem audioSystem, bool& reset);
    virtual bool SetAudioInputReset(KVX3AudioSystem audioSystem, bool reset);
    virtual bool GetAudioInputReset(KVX3AudioSystem audioSystem, bool& reset);
    virtual bool SetAnalogAudioIOConfiguration(KVX3AnalogAudioIO configuration);
    virtual bool GetAnalogAudioIOConfiguration(KVX3AnalogAudioIO& configuration);
    // Has no default channel, so ReadAudioLastOut() with a single argument goes to the audio
    // system overload above.
    virtual bool ReadAudioLastOut(uint32_t& lastOut, KVX3Channel channel);
    virtual bool ReadAudioLastIn(uint32_t& lastIn, KVX3Channel channel);
    // The value is a non-const reference in this overload, so it needs a uint32_t variable and a
    // literal won't do. The overload below takes it by value and names an audio system.
    virtual bool WriteAudioLastOut(uint32_t& value, KVX3Channel channel);
    virtual bool WriteAudioLastOut(uint32_t value, KVX3AudioSystem audioSystem);

    // ---- Audio mixer and monitoring
    virtual bool SetAudioMixerInputAudioSystem(KVX3AudioMixerInput input, KVX3AudioSystem audioSystem);
    virtual bool GetAudioMixerInputAudioSystem(KVX3AudioMixerInput input, KVX3AudioSystem& audioSystem);
    virtual bool SetAudioMixerInputChannelSelect(KVX3AudioMixerInput input, KVX3AudioChannelPair pair);
    virtual bool GetAudioMixerInputChannelSelect(KVX3AudioMixerInput input, KVX3AudioChannelPair& pair);
    // The gain is a raw 32-bit value for one channel of one mixer input; setting a stereo input
    // evenly therefore takes two calls.
    virtual bool SetAudioMixerInputGain(KVX3AudioMixerInput input, KVX3AudioMixerChannel channel, uint32_t gain);
    virtual bool GetAudioMixerInputGain(KVX3AudioMixerInput input, KVX3AudioMixerChannel channel, uint32_t& gain);
    virtual bool SetAudioMixerOutputGain(uint32_t gain);
    virtual bool GetAudioMixerOutputGain(uint32_t& gain);
    virtual bool SetAudioMixerOutputChannelsMute(KVX3AudioChannelsMuted16 muted);
    // Global control accessors stand between the setter and the getter of the output mute. The
    // getter returns through a pointer.
    virtual bool WriteGlobalControl(uint32_t value);
    virtual bool ReadGlobalControl(uint32_t* value);
    virtual bool GetAudioMixerOutputChannelsMute(KVX3AudioChannelsMuted16& muted);
    virtual bool SetAudioMixerInputChannelsMute(KVX3AudioMixerInput input, KVX3AudioChannelsMuted16 muted);
    virtual bool GetAudioMixerInputChannelsMute(KVX3AudioMixerInput input, KVX3AudioChannelsMuted16& muted);
    virtual bool SetAudioMixerLevelsSampleCount(uint32_t sampleCount);
    virtual bool GetAudioMixerLevelsSampleCount(uint32_t& sampleCount);
    virtual bool SetHeadphoneOutputGain(uint32_t gain);
    virtual bool GetHeadphoneOutputGain(uint32_t& gain);
    // The pairs are the question and the levels the answer, so only the second one is modified.
    // The output variant has the same form without the input argument.
    virtual bool GetAudioMixerInputLevels(KVX3AudioMixerInput input, const KVX3AudioChannelPairs& pairs, KVX3AudioLevels& levels);
    virtual bool GetAudioMixerOutputLevels(const KVX3AudioChannelPairs& pairs, KVX3AudioLevels& levels);

    // ---- HDMI audio outputs
    virtual bool SetHDMIOutAudioChannels(KVX3HDMIAudioChannels channels);
    virtual bool GetHDMIOutAudioChannels(KVX3HDMIAudioChannels& channels);
    virtual bool SetHDMIOutAudioRate(KVX3AudioRate rate);
    virtual bool GetHDMIOutAudioRate(KVX3AudioRate& rate);
    virtual bool SetHDMIOutAudioFormat(KVX3AudioFormat format);
    virtual bool GetHDMIOutAudioFormat(KVX3AudioFormat& format);
    // There are two ways to name the source, by channel pair or by group of eight.
    // SetHDMIOutAudioChannels() sets the channel count, so choose the variant that fits it.
    virtual bool SetHDMIOutAudioSource2Channel(KVX3AudioChannelPair pair, KVX3AudioSystem audioSystem);
    virtual bool GetHDMIOutAudioSource2Channel(KVX3AudioChannelPair& pair, KVX3AudioSystem& audioSystem);
    virtual bool SetHDMIOutAudioSource8Channel(KVX3Audio8ChannelSelect group, KVX3AudioSystem audioSystem);
    virtual bool GetHDMIOutAudioSource8Channel(KVX3Audio8ChannelSelect& group, KVX3AudioSystem& audioSystem);

    // ---- SDI VPID registers
    virtual bool SetSDIOutVPID(uint32_t linkA, uint32_t linkB, uint16_t outputSpigot = 0);
    virtual bool GetSDIOutVPID(uint32_t& linkA, uint32_t& linkB, uint16_t outputSpigot = 0);
    // Reads both links in one call. GetVPIDValidA() and GetVPIDValidB() say whether each of them
    // is valid, and a value should not be decoded without that check.
    virtual bool ReadSDIInVPID(KVX3Channel channel, uint32_t& linkA, uint32_t& linkB);
    virtual bool GetVPIDValidA(KVX3Channel channel);
    virtual bool GetVPIDValidB(KVX3Channel channel);

    // ---- AutoCirculate channel control
    virtual bool GetFrameStamp(KVX3Crosspoint crosspoint, uint32_t frame, FRAME_STAMP_STRUCT* stamp);
    virtual bool GetAutoCirculate(KVX3Crosspoint crosspoint, AUTOCIRCULATE_STATUS_STRUCT* status);
    // Frames can be given as a count or as a start and end; the defaults are a count of 7 with
    // both ends at 0. The audio system defaults to invalid, meaning that none is named, so a
    // caller wanting audio must pass one. The output version has identical parameters.
    virtual bool AutoCirculateInitForInput(KVX3Channel channel, uint16_t frameCount = 7, KVX3AudioSystem audioSystem = KVX3_AUDIOSYSTEM_INVALID, uint32_t optionFlags = 0, uint8_t numChannels = 1, uint16_t startFrame = 0, uint16_t endFrame = 0);
    virtual bool AutoCirculateInitForOutput(KVX3Channel channel, uint16_t frameCount = 7, KVX3AudioSystem audioSystem = KVX3_AUDIOSYSTEM_INVALID, uint32_t optionFlags = 0, uint8_t numChannels = 1, uint16_t startFrame = 0, uint16_t endFrame = 0);
    // Takes only a channel and a time, so everything else about the ring must have been set up by
    // an earlier init call.
    virtual bool AutoCirculateStart(KVX3Channel channel, uint64_t startTime = 0);
    // The abort flag is off by default. The set overload passes one flag for all its channels, so
    // channels that need different treatment have to be stopped separately.
    virtual bool AutoCirculateStop(KVX3Channel channel, bool abort = false);
    virtual bool AutoCirculateStop(const KVX3ChannelSet& channels, bool abort = false);
    virtual bool AutoCirculatePause(KVX3Channel channel, uint16_t frameNumber = 0);
    // Leaves the drop count alone unless asked to clear it, which lets a caller keep counting
    // drops across a pause. AutoCirculateFlush() has the same flag with the same default.
    virtual bool AutoCirculateResume(KVX3Channel channel, bool clearDropCount = false);
    virtual bool AutoCirculateFlush(KVX3Channel channel, bool clearDropCount = false);
    virtual bool AutoCirculatePreRoll(KVX3Channel channel, uint32_t frames);
    // Takes a reference to the AUTOCIRCULATE_STATUS structure, whereas GetAutoCirculate() above
    // takes a crosspoint and a pointer to a different structure.
    virtual bool AutoCirculateGetStatus(KVX3Channel channel, AUTOCIRCULATE_STATUS& status);
    virtual bool AutoCirculateGetFrameStamp(KVX3Channel channel, uint32_t frame, FRAME_STAMP& stamp);
    virtual bool AutoCirculateSetActiveFrame(KVX3Channel channel, uint32_t frame);
    // The transfer object is not const, so treat its contents as possibly changed by the call. It
    // has to stay alive for the whole call, along with any buffers it refers to.
    virtual bool AutoCirculateTransfer(KVX3Channel channel, AUTOCIRCULATE_TRANSFER& transfer);
    // The results are signed, unlike the 16-bit frame numbers of the init calls. Check the return
    // value before converting them to pass them on.
    virtual bool FindUnallocatedFrames(uint16_t frameCount, int& startFrame, int& endFrame, KVX3Channel channel);

    // ---- ST 2110 anc conversion
    virtual bool S2110DeviceAncToXferBuffers(KVX3Channel channel, AUTOCIRCULATE_TRANSFER& transfer);
    // The pairs of methods differ in where the buffers come from: inside a transfer object, or as
    // two separate arguments. All are non-const references, so NULL_POINTER can't be used here
    // either.
    virtual bool S2110DeviceAncToBuffers(KVX3Channel channel, KVX3Buffer& ancF1, KVX3Buffer& ancF2);
    virtual bool S2110DeviceAncFromXferBuffers(KVX3Channel channel, AUTOCIRCULATE_TRANSFER& transfer);
    virtual bool S2110DeviceAncFromBuffers(KVX3Channel channel, KVX3Buffer& ancF1, KVX3Buffer& ancF2);

    // ---- VPID virtual registers
    virtual bool SetVPIDTransferCharacteristics(KVX3VPIDTransferCharacteristics value, KVX3Channel channel);
    // None of the VPID value accessors has a default channel, so it must always be named. Transfer
    // characteristics, colorimetry, luminance and RGB range are separate values, and a change of
    // colour setup usually involves more than one.
    virtual bool GetVPIDTransferCharacteristics(KVX3VPIDTransferCharacteristics& value, KVX3Channel channel);
    virtual bool SetVPIDColorimetry(KVX3VPIDColorimetry value, KVX3Channel channel);
    virtual bool GetVPIDColorimetry(KVX3VPIDColorimetry& value, KVX3Channel channel);
    virtual bool SetVPIDLuminance(KVX3VPIDLuminance value, KVX3Channel channel);
    virtual bool GetVPIDLuminance(KVX3VPIDLuminance& value, KVX3Channel channel);
    virtual bool SetVPIDRGBRange(KVX3VPIDRGBRange value, KVX3Channel channel);
    virtual bool GetVPIDRGBRange(KVX3VPIDRGBRange& value, KVX3Channel channel);
    // The writing counterpart of ReadSDIInVPID(), with the same argument order.
    virtual bool WriteSDIInVPID(KVX3Channel channel, uint32_t linkA, uint32_t linkB);

    // ---- Dynamic devices: partial reconfiguration from the process-wide bitfile catalogue
    virtual bool IsDynamicDevice();
    virtual bool IsDynamicFirmwareLoaded();
    // Compare with GetDeviceID() to see whether a dynamic device differs from its base model.
    virtual KVX3DeviceID GetBaseDeviceID();
    // Returns a vector where GetDynamicDeviceIDs() returns a set. A set holds each ID once and in
    // sorted order, so use that form for membership tests.
    virtual std::vector<KVX3DeviceID> GetDynamicDeviceList();
    virtual std::set<KVX3DeviceID> GetDynamicDeviceIDs();
    virtual bool CanLoadDynamicDevice(KVX3DeviceID deviceID);
    // Ask CanLoadDynamicDevice() first. After a successful load fetch capability answers again,
    // since the wrappers depend on the device ID at the time of the call.
    virtual bool LoadDynamicDevice(KVX3DeviceID deviceID);
    virtual bool AddDynamicBitfile(const std::string& path);
    virtual bool AddDynamicDirectory(const std::string& path);

    // ---- HEVC codec messages
    virtual bool HevcGetDeviceInfo(HevcDeviceInfo* info);
    // With the default mask and shift the whole 32-bit register is written. To change a field,
    // pass both, as giving a mask alone leaves the shift at 0.
    virtual bool HevcWriteRegister(uint32_t address, uint32_t value, uint32_t mask = 0xFFFFFFFF, uint32_t shift = 0);
    virtual bool HevcReadRegister(uint32_t address, uint32_t* value, uint32_t mask = 0xFFFFFFFF, uint32_t shift = 0);
    // This and the messages below take a pointer to a structure of the caller's, which must stay
    // valid until the call returns.
    virtual bool HevcSendCommand(HevcDeviceCommand* command);
    virtual bool HevcVideoTransfer(HevcDeviceTransfer* transfer);
    virtual bool HevcGetStatus(HevcDeviceStatus* status);
    virtual bool HevcDebugInfo(HevcDeviceDebug* debug);

    // ---- Interrupt enables
    virtual bool EnableInterrupt(INTERRUPT_ENUMS type);
    // The channel forms default to channel 1, so an empty argument list is not a request for all
    // channels. Only the input side has a set form, for enabling and for disabling.
    virtual bool EnableOutputInterrupt(KVX3Channel channel = KVX3_CHANNEL1);
    virtual bool EnableInputInterrupt(KVX3Channel channel = KVX3_CHANNEL1);
    virtual bool EnableInputInterrupt(const KVX3ChannelSet& channels);
    virtual bool DisableInterrupt(INTERRUPT_ENUMS type);
    virtual bool DisableOutputInterrupt(KVX3Channel channel = KVX3_CHANNEL1);
    virtual bool DisableInputInterrupt(KVX3Channel channel = KVX3_CHANNEL1);
    virtual bool DisableInputInterrupt(const KVX3ChannelSet& channels);
    // Two separate 32-bit masks, so a test for a given interrupt must look in the right one.
    virtual bool GetCurrentInterruptMasks(uint32_t& mask, uint32_t& mask2);

    // ---- Capability of no capability parameter
    // True on models that keep a device-form monitor copy of each field's anc below its
    // ST 2110 region (and place monitor regions below the field regions).
    virtual bool DeviceHasAncMonitorRegions();

protected:
    // Has no default constructor, so every constructor of the card must initialise it with *this.
    // Being protected, it is reachable for derived classes, while other code goes through
    // features().
    CKVX3CardFeatures mFeatures;
};

#endif // KVX3CARD_H
