// Placeholder bodies of the card operations that are not built yet. Each answers false or the
// operation's documented fall-back value and touches no hardware. One block per group of
// operations; whoever implements a group deletes its whole block here.
#include "kvx3card.h"

#include "kvx3utils.h"



// DMA transfers
bool CKVX3Card::DMAReadAudio(KVX3AudioSystem, uint32_t*, uint32_t, uint32_t) { return false; }
bool CKVX3Card::DMAWriteAudio(KVX3AudioSystem, const uint32_t*, uint32_t, uint32_t) { return false; }
bool CKVX3Card::DMAReadAnc(uint32_t, KVX3Buffer&, KVX3Buffer&, KVX3Channel) { return false; }
bool CKVX3Card::DMAWriteAnc(uint32_t, KVX3Buffer&, KVX3Buffer&, KVX3Channel) { return false; }
bool CKVX3Card::DMAClearAncRegion(uint16_t, uint16_t, KVX3AncillaryDataRegion, KVX3Channel) { return false; }

// Frame geometry and anc regions
bool CKVX3Card::GetDeviceFrameInfo(uint16_t, KVX3Channel, uint64_t&, uint64_t&) { return false; }
bool CKVX3Card::GetDeviceFrameInfo(uint16_t, KVX3Channel, uint32_t&, bool&, bool&, bool&, bool&, bool&, uint64_t&, uint64_t&) { return false; }
bool CKVX3Card::DeviceAddressToFrameNumber(uint64_t, uint16_t&, KVX3Channel) { return false; }
bool CKVX3Card::GetAncRegionOffsetAndSize(uint32_t&, uint32_t&, KVX3AncillaryDataRegion) { return false; }
bool CKVX3Card::GetAncRegionOffsetFromBottom(uint32_t&, KVX3AncillaryDataRegion) { return false; }

// HDMI output controls

// HDMI HDR metadata

// HDMI input status

// Anc inserter and extractor
bool CKVX3Card::AncSetFrameBufferSize(uint32_t, uint32_t) { return false; }
bool CKVX3Card::AncInsertInit(uint16_t, KVX3Channel, KVX3Standard) { return false; }
bool CKVX3Card::AncExtractInit(uint16_t, KVX3Channel, KVX3Standard) { return false; }
bool CKVX3Card::AncInsertSetComponents(uint16_t, bool, bool, bool, bool) { return false; }
bool CKVX3Card::AncExtractSetComponents(uint16_t, bool, bool, bool, bool) { return false; }
bool CKVX3Card::AncInsertSetEnable(uint16_t, bool) { return false; }
bool CKVX3Card::AncInsertIsEnabled(uint16_t, bool&) { return false; }
bool CKVX3Card::AncExtractSetEnable(uint16_t, bool) { return false; }
bool CKVX3Card::AncExtractIsEnabled(uint16_t, bool&) { return false; }
bool CKVX3Card::AncInsertSetReadParams(uint16_t, uint32_t, uint32_t, KVX3Channel, KVX3Framesize) { return false; }
bool CKVX3Card::AncInsertSetField2ReadParams(uint16_t, uint32_t, uint32_t, KVX3Channel, KVX3Framesize) { return false; }
bool CKVX3Card::AncInsertSetIPParams(uint16_t, uint16_t, uint32_t, uint32_t) { return false; }
bool CKVX3Card::AncInsertGetReadInfo(uint16_t, uint64_t&, uint64_t&) { return false; }
bool CKVX3Card::AncExtractSetWriteParams(uint16_t, uint32_t, KVX3Channel, KVX3Framesize) { return false; }
bool CKVX3Card::AncExtractSetField2WriteParams(uint16_t, uint32_t, KVX3Channel, KVX3Framesize) { return false; }
bool CKVX3Card::AncExtractGetWriteInfo(uint16_t, uint64_t&, uint64_t&, uint64_t&, uint64_t&) { return false; }
bool CKVX3Card::AncExtractSetFilterDIDs(uint16_t, const KVX3DIDSet&) { return false; }
bool CKVX3Card::AncExtractGetFilterDIDs(uint16_t, KVX3DIDSet&) { return false; }
bool CKVX3Card::AncExtractGetField1Size(uint16_t, uint32_t&) { return false; }
bool CKVX3Card::AncExtractGetField2Size(uint16_t, uint32_t&) { return false; }
bool CKVX3Card::AncExtractGetBufferOverrun(uint16_t, bool&, uint16_t) { return false; }
uint32_t CKVX3Card::AncExtractGetMaxNumFilterDIDs() { return 20; }
KVX3DIDSet CKVX3Card::AncExtractGetDefaultDIDs(bool) { return KVX3DIDSet(); }

// Audio system control
bool CKVX3Card::SetNumberAudioChannels(uint32_t, KVX3AudioSystem) { return false; }
bool CKVX3Card::SetNumberAudioChannels(uint32_t, const KVX3AudioSystemSet&) { return false; }
bool CKVX3Card::GetNumberAudioChannels(uint32_t&, KVX3AudioSystem) { return false; }
bool CKVX3Card::SetAudioRate(KVX3AudioRate, KVX3AudioSystem) { return false; }
bool CKVX3Card::GetAudioRate(KVX3AudioRate&, KVX3AudioSystem) { return false; }
bool CKVX3Card::SetAudioBufferSize(KVX3AudioBufferSize, KVX3AudioSystem) { return false; }
bool CKVX3Card::SetAudioBufferSize(KVX3AudioBufferSize, const KVX3AudioSystemSet&) { return false; }
bool CKVX3Card::GetAudioBufferSize(KVX3AudioBufferSize&, KVX3AudioSystem) { return false; }
bool CKVX3Card::SetAudio20BitMode(KVX3AudioSystem, bool) { return false; }
bool CKVX3Card::GetAudio20BitMode(KVX3AudioSystem, bool&) { return false; }
bool CKVX3Card::SetAudioLoopBack(KVX3AudioLoopBack, KVX3AudioSystem) { return false; }
bool CKVX3Card::SetAudioLoopBack(KVX3AudioLoopBack, const KVX3AudioSystemSet&) { return false; }
bool CKVX3Card::GetAudioLoopBack(KVX3AudioLoopBack&, KVX3AudioSystem) { return false; }
bool CKVX3Card::SetAudioAnalogLevel(KVX3AudioLevel, KVX3AudioSystem) { return false; }
bool CKVX3Card::GetAudioAnalogLevel(KVX3AudioLevel&, KVX3AudioSystem) { return false; }
bool CKVX3Card::SetEncodedAudioMode(KVX3EncodedAudioMode, KVX3AudioSystem) { return false; }
bool CKVX3Card::GetEncodedAudioMode(KVX3EncodedAudioMode&, KVX3AudioSystem) { return false; }
bool CKVX3Card::SetEmbeddedAudioClock(KVX3EmbeddedAudioClock, KVX3AudioSystem) { return false; }
bool CKVX3Card::GetEmbeddedAudioClock(KVX3EmbeddedAudioClock&, KVX3AudioSystem) { return false; }
bool CKVX3Card::GetAudioWrapAddress(uint32_t&, KVX3AudioSystem) { return false; }
bool CKVX3Card::GetAudioReadOffset(uint32_t&, KVX3AudioSystem) { return false; }
bool CKVX3Card::GetAudioMemoryOffset(uint32_t, uint32_t&, KVX3AudioSystem, bool) { return false; }
bool CKVX3Card::ReadAudioLastOut(uint32_t&, KVX3AudioSystem) { return false; }
bool CKVX3Card::ReadAudioLastIn(uint32_t&, KVX3AudioSystem) { return false; }
bool CKVX3Card::StartAudioOutput(KVX3AudioSystem, bool) { return false; }
bool CKVX3Card::StopAudioOutput(KVX3AudioSystem) { return false; }
bool CKVX3Card::IsAudioOutputRunning(KVX3AudioSystem, bool&) { return false; }
bool CKVX3Card::SetAudioOutputPause(KVX3AudioSystem, bool) { return false; }
bool CKVX3Card::GetAudioOutputPause(KVX3AudioSystem, bool&) { return false; }
bool CKVX3Card::StartAudioInput(KVX3AudioSystem, bool) { return false; }
bool CKVX3Card::StopAudioInput(KVX3AudioSystem) { return false; }
bool CKVX3Card::IsAudioInputRunning(KVX3AudioSystem, bool&) { return false; }
bool CKVX3Card::SetAudioCaptureEnable(KVX3AudioSystem, bool) { return false; }
bool CKVX3Card::GetAudioCaptureEnable(KVX3AudioSystem, bool&) { return false; }
bool CKVX3Card::SetAudioPlayCaptureModeEnable(KVX3AudioSystem, bool) { return false; }
bool CKVX3Card::GetAudioPlayCaptureModeEnable(KVX3AudioSystem, bool&) { return false; }
bool CKVX3Card::SetAudioInputDelay(KVX3AudioSystem, uint32_t) { return false; }
bool CKVX3Card::GetAudioInputDelay(KVX3AudioSystem, uint32_t&) { return false; }
bool CKVX3Card::SetAudioOutputDelay(KVX3AudioSystem, uint32_t) { return false; }
bool CKVX3Card::GetAudioOutputDelay(KVX3AudioSystem, uint32_t&) { return false; }
bool CKVX3Card::SetAudioPCMControl(KVX3AudioSystem, bool) { return false; }
bool CKVX3Card::GetAudioPCMControl(KVX3AudioSystem, bool&) { return false; }
bool CKVX3Card::SetAudioPCMControl(KVX3AudioSystem, KVX3AudioChannelPair, bool) { return false; }
bool CKVX3Card::SetAudioPCMControl(KVX3AudioSystem, const KVX3AudioChannelPairs&) { return false; }
bool CKVX3Card::GetAudioPCMControl(KVX3AudioSystem, KVX3AudioChannelPair, bool&) { return false; }
bool CKVX3Card::GetAudioPCMControl(KVX3AudioSystem, KVX3AudioChannelPairs&) { return false; }
bool CKVX3Card::IsAudioChannelPairPresent(KVX3AudioSystem, KVX3AudioChannelPair, bool&) { return false; }
bool CKVX3Card::GetDetectedAudioChannelPairs(KVX3AudioSystem, KVX3AudioChannelPairs&) { return false; }
bool CKVX3Card::GetDetectedAESChannelPairs(KVX3AudioChannelPairs&) { return false; }
bool CKVX3Card::SetAudioSystemInputSource(KVX3AudioSystem, KVX3AudioSource, KVX3EmbeddedAudioInput) { return false; }
bool CKVX3Card::GetAudioSystemInputSource(KVX3AudioSystem, KVX3AudioSource&, KVX3EmbeddedAudioInput&) { return false; }
bool CKVX3Card::SetEmbeddedAudioInput(KVX3EmbeddedAudioInput, KVX3AudioSystem) { return false; }
bool CKVX3Card::GetEmbeddedAudioInput(KVX3EmbeddedAudioInput&, KVX3AudioSystem) { return false; }
bool CKVX3Card::SetSDIOutputAudioSystem(KVX3Channel, KVX3AudioSystem) { return false; }
bool CKVX3Card::SetSDIOutputAudioSystem(const KVX3ChannelSet&, KVX3AudioSystem, bool) { return false; }
bool CKVX3Card::GetSDIOutputAudioSystem(KVX3Channel, KVX3AudioSystem&) { return false; }
bool CKVX3Card::SetSDIOutputDS2AudioSystem(KVX3Channel, KVX3AudioSystem) { return false; }
bool CKVX3Card::GetSDIOutputDS2AudioSystem(KVX3Channel, KVX3AudioSystem&) { return false; }
bool CKVX3Card::InputAudioChannelPairHasPCM(KVX3Channel, KVX3AudioChannelPair, bool&) { return false; }
bool CKVX3Card::GetInputAudioChannelPairsWithPCM(KVX3Channel, KVX3AudioChannelPairs&) { return false; }
bool CKVX3Card::GetInputAudioChannelPairsWithoutPCM(KVX3Channel, KVX3AudioChannelPairs&) { return false; }
bool CKVX3Card::GetSuspendHostAudio(bool&) { return false; }
bool CKVX3Card::SetSuspendHostAudio(bool) { return false; }
bool CKVX3Card::GetAESOutputSource(KVX3Audio4ChannelSelect, KVX3AudioSystem&, KVX3Audio4ChannelSelect&) { return false; }
bool CKVX3Card::SetAESOutputSource(KVX3Audio4ChannelSelect, KVX3AudioSystem, KVX3Audio4ChannelSelect) { return false; }
bool CKVX3Card::SetAudioOutputMonitorSource(KVX3AudioChannelPair, KVX3AudioSystem) { return false; }
bool CKVX3Card::GetAudioOutputMonitorSource(KVX3AudioChannelPair&, KVX3AudioSystem&) { return false; }
bool CKVX3Card::GetAudioOutputEmbedderState(KVX3Channel, bool&) { return false; }
bool CKVX3Card::SetAudioOutputEmbedderState(KVX3Channel, const bool&) { return false; }
bool CKVX3Card::GetAudioOutputEraseMode(KVX3AudioSystem, bool&) { return false; }
bool CKVX3Card::SetAudioOutputEraseMode(KVX3AudioSystem, const bool&) { return false; }
bool CKVX3Card::GetAudioOutputAESSyncModeBit(KVX3AudioSystem, bool&) { return false; }
bool CKVX3Card::SetAudioOutputAESSyncModeBit(KVX3AudioSystem, const bool&) { return false; }
bool CKVX3Card::SetAnalogAudioTransmitEnable(KVX3Audio4ChannelSelect, bool) { return false; }
bool CKVX3Card::GetAnalogAudioTransmitEnable(KVX3Audio4ChannelSelect, bool&) { return false; }
bool CKVX3Card::GetRawAudioTimer(uint32_t&, KVX3AudioSystem) { return false; }
bool CKVX3Card::CanDoAudioWaitForVBI() { return false; }
bool CKVX3Card::SetMultiLinkAudioMode(KVX3AudioSystem, bool) { return false; }
bool CKVX3Card::GetMultiLinkAudioMode(KVX3AudioSystem, bool&) { return false; }
bool CKVX3Card::WriteAudioSource(uint32_t, KVX3Channel) { return false; }
bool CKVX3Card::ReadAudioSource(uint32_t&, KVX3Channel) { return false; }
bool CKVX3Card::SetAnalogAudioIOConfiguration(KVX3AnalogAudioIO) { return false; }
bool CKVX3Card::GetAnalogAudioIOConfiguration(KVX3AnalogAudioIO&) { return false; }

// Audio mixer and monitoring
bool CKVX3Card::SetAudioMixerInputAudioSystem(KVX3AudioMixerInput, KVX3AudioSystem) { return false; }
bool CKVX3Card::GetAudioMixerInputAudioSystem(KVX3AudioMixerInput, KVX3AudioSystem&) { return false; }
bool CKVX3Card::SetAudioMixerInputChannelSelect(KVX3AudioMixerInput, KVX3AudioChannelPair) { return false; }
bool CKVX3Card::GetAudioMixerInputChannelSelect(KVX3AudioMixerInput, KVX3AudioChannelPair&) { return false; }
bool CKVX3Card::SetAudioMixerInputGain(KVX3AudioMixerInput, KVX3AudioMixerChannel, uint32_t) { return false; }
bool CKVX3Card::GetAudioMixerInputGain(KVX3AudioMixerInput, KVX3AudioMixerChannel, uint32_t&) { return false; }
bool CKVX3Card::SetAudioMixerOutputGain(uint32_t) { return false; }
bool CKVX3Card::GetAudioMixerOutputGain(uint32_t&) { return false; }
bool CKVX3Card::SetAudioMixerOutputChannelsMute(KVX3AudioChannelsMuted16) { return false; }
bool CKVX3Card::GetAudioMixerOutputChannelsMute(KVX3AudioChannelsMuted16&) { return false; }
bool CKVX3Card::SetAudioMixerInputChannelsMute(KVX3AudioMixerInput, KVX3AudioChannelsMuted16) { return false; }
bool CKVX3Card::GetAudioMixerInputChannelsMute(KVX3AudioMixerInput, KVX3AudioChannelsMuted16&) { return false; }
bool CKVX3Card::SetAudioMixerLevelsSampleCount(uint32_t) { return false; }
bool CKVX3Card::GetAudioMixerLevelsSampleCount(uint32_t&) { return false; }
bool CKVX3Card::SetHeadphoneOutputGain(uint32_t) { return false; }
bool CKVX3Card::GetHeadphoneOutputGain(uint32_t&) { return false; }
bool CKVX3Card::GetAudioMixerInputLevels(KVX3AudioMixerInput, const KVX3AudioChannelPairs&, KVX3AudioLevels&) { return false; }
bool CKVX3Card::GetAudioMixerOutputLevels(const KVX3AudioChannelPairs&, KVX3AudioLevels&) { return false; }

// HDMI audio outputs
bool CKVX3Card::SetHDMIOutAudioRate(KVX3AudioRate) { return false; }
bool CKVX3Card::GetHDMIOutAudioRate(KVX3AudioRate&) { return false; }
bool CKVX3Card::SetHDMIOutAudioFormat(KVX3AudioFormat) { return false; }
bool CKVX3Card::GetHDMIOutAudioFormat(KVX3AudioFormat&) { return false; }
bool CKVX3Card::SetHDMIOutAudioSource2Channel(KVX3AudioChannelPair, KVX3AudioSystem) { return false; }
bool CKVX3Card::GetHDMIOutAudioSource2Channel(KVX3AudioChannelPair&, KVX3AudioSystem&) { return false; }
bool CKVX3Card::SetHDMIOutAudioSource8Channel(KVX3Audio8ChannelSelect, KVX3AudioSystem) { return false; }
bool CKVX3Card::GetHDMIOutAudioSource8Channel(KVX3Audio8ChannelSelect&, KVX3AudioSystem&) { return false; }


// AutoCirculate channel control
bool CKVX3Card::GetFrameStamp(KVX3Crosspoint, uint32_t, FRAME_STAMP_STRUCT*) { return false; }
bool CKVX3Card::GetAutoCirculate(KVX3Crosspoint, AUTOCIRCULATE_STATUS_STRUCT*) { return false; }
bool CKVX3Card::AutoCirculateInitForInput(KVX3Channel, uint16_t, KVX3AudioSystem, uint32_t, uint8_t, uint16_t, uint16_t) { return false; }
bool CKVX3Card::AutoCirculateInitForOutput(KVX3Channel, uint16_t, KVX3AudioSystem, uint32_t, uint8_t, uint16_t, uint16_t) { return false; }
bool CKVX3Card::AutoCirculateStart(KVX3Channel, uint64_t) { return false; }
bool CKVX3Card::AutoCirculateStop(KVX3Channel, bool) { return false; }
bool CKVX3Card::AutoCirculateStop(const KVX3ChannelSet&, bool) { return false; }
bool CKVX3Card::AutoCirculatePause(KVX3Channel, uint16_t) { return false; }
bool CKVX3Card::AutoCirculateResume(KVX3Channel, bool) { return false; }
bool CKVX3Card::AutoCirculateFlush(KVX3Channel, bool) { return false; }
bool CKVX3Card::AutoCirculatePreRoll(KVX3Channel, uint32_t) { return false; }
bool CKVX3Card::AutoCirculateGetStatus(KVX3Channel, AUTOCIRCULATE_STATUS&) { return false; }
bool CKVX3Card::AutoCirculateGetFrameStamp(KVX3Channel, uint32_t, FRAME_STAMP&) { return false; }
bool CKVX3Card::AutoCirculateSetActiveFrame(KVX3Channel, uint32_t) { return false; }
bool CKVX3Card::AutoCirculateTransfer(KVX3Channel, AUTOCIRCULATE_TRANSFER&) { return false; }
bool CKVX3Card::FindUnallocatedFrames(uint16_t, int&, int&, KVX3Channel) { return false; }

// ST 2110 anc conversion
bool CKVX3Card::S2110DeviceAncToXferBuffers(KVX3Channel, AUTOCIRCULATE_TRANSFER&) { return false; }
bool CKVX3Card::S2110DeviceAncToBuffers(KVX3Channel, KVX3Buffer&, KVX3Buffer&) { return false; }
bool CKVX3Card::S2110DeviceAncFromXferBuffers(KVX3Channel, AUTOCIRCULATE_TRANSFER&) { return false; }
bool CKVX3Card::S2110DeviceAncFromBuffers(KVX3Channel, KVX3Buffer&, KVX3Buffer&) { return false; }
