// One routing configuration of the card's crosspoint matrix: a set of connections, each an
// input crosspoint and the output crosspoint that feeds it. A plain value type that touches no
// hardware; the card reads the select registers into it and applies it (its register form),
// and it has two text forms. Its static queries answer from the routing catalogue and the
// per-model widget tables, and the free functions name the crosspoints of a channel's blocks.
#ifndef KVX3SIGNALROUTER_H
#define KVX3SIGNALROUTER_H

#include "kvx3cardtypes.h"
#include "kvx3enums.h"
#include "kvx3messages.h"

#include <cstdint>
#include <map>
#include <ostream>
#include <set>
#include <string>

typedef KVX3PossibleConnections KVX3ConnectionMultimap;
typedef std::set<KVX3WidgetID> KVX3WidgetIDSet;
typedef std::set<KVX3OutputCrosspointID> KVX3OutputXptIDSet;

// A select-register entry: number, mask, shift and value (value last, unlike KVX3RegInfo).
struct KVX3RoutingEntry
{
    uint32_t registerNum = 0;
    uint32_t mask = 0;
    uint32_t shift = 0;
    uint32_t value = 0;

    KVX3RoutingEntry& operator=(const KVX3RegInfo& info);
};

class CKVX3SignalRouter
{
public:
    // Options of the code printer (PrintCode, ToCodeString).
    struct PrintCodeConfig
    {
        PrintCodeConfig();

        bool withComments;     // header comment, annotations, lines of removed connections
        bool withDeclarations; // the declaration line
        bool routerCalls;      // calls on a router (AddConnection) instead of a card (Connect)
        std::string commentOpen;
        std::string commentClose;
        std::string typePrefix;
        std::string typeSuffix;
        std::string varPrefix;
        std::string varSuffix;
        std::string xptPrefix;
        std::string xptSuffix;
        std::string callPrefix;
        std::string callSuffix;
        std::string deviceVar;
        std::string routerVar;
        std::string lineEnd;
        std::string fieldSeparator;
        KVX3ConnectionMap addedConnections;   // the "new" map of Compare
        KVX3ConnectionMap changedConnections; // the "changed" map of Compare
        KVX3ConnectionMap removedConnections; // the "missing" map of Compare
    };

    CKVX3SignalRouter() = default;
    CKVX3SignalRouter(const CKVX3SignalRouter&) = default;
    CKVX3SignalRouter& operator=(const CKVX3SignalRouter&) = default;
    virtual ~CKVX3SignalRouter();

    // ---- connection set
    // Adds the connection when the input has none (an existing connection is kept); true.
    virtual bool AddConnection(KVX3InputCrosspointID input, KVX3OutputCrosspointID output);
    // Removes the input's connection only when it goes to that output.
    virtual bool RemoveConnection(KVX3InputCrosspointID input, KVX3OutputCrosspointID output);
    virtual bool HasConnection(KVX3InputCrosspointID input, KVX3OutputCrosspointID output) const;
    virtual bool HasInput(KVX3InputCrosspointID input) const;
    // The input's source, KVX3_XptBlack when it has none.
    virtual KVX3OutputCrosspointID GetConnectedOutput(KVX3InputCrosspointID input) const;
    virtual void Reset();
    // From the values of the select registers of these inputs (a black byte adds nothing).
    virtual bool ResetFromRegisters(const KVX3InputXptIDSet& inputs, const KVX3RegisterReads& values);
    virtual bool ResetFrom(const KVX3ConnectionMap& connections);
    virtual uint32_t GetNumberOfConnections() const;
    virtual bool IsEmpty() const;
    virtual KVX3ConnectionMap GetConnections() const;
    // One masked select-register write per connection, in ascending input order.
    virtual bool GetRegisterWrites(KVX3RegisterWrites& outWrites) const;
    // newConnections: ours on inputs the other leaves open; changedConnections: inputs both
    // connect differently, with the other's output; missingConnections: the other's on inputs
    // we leave open. True when all three are empty.
    virtual bool Compare(const CKVX3SignalRouter& other, KVX3ConnectionMap& newConnections,
                         KVX3ConnectionMap& changedConnections,
                         KVX3ConnectionMap& missingConnections) const;
    virtual bool operator==(const CKVX3SignalRouter& other) const;
    virtual bool operator!=(const CKVX3SignalRouter& other) const;
    // One line per connection; compact uses short names and a count line first.
    virtual std::ostream& Print(std::ostream& stream, bool compact = true) const;
    virtual bool PrintCode(std::string& outCode, const PrintCodeConfig& config = PrintCodeConfig()) const;

    // ---- connection maps
    static bool CompareConnections(const KVX3ConnectionMap& first, const KVX3ConnectionMap& second,
                                   KVX3ConnectionMap& secondOnly, KVX3ConnectionMap& firstOnly);

    // ---- register form and route ROM
    static bool GetConnectionsFromRegs(const KVX3InputXptIDSet& inputs,
                                       const KVX3RegisterReads& values,
                                       KVX3ConnectionMap& outConnections);
    // Whole-register reads of the select registers that cover the inputs, each once.
    static bool GetAllRoutingRegInfos(const KVX3InputXptIDSet& inputs,
                                      KVX3RegisterReads& outRegisters);
    // Whole-register reads of the route ROM, registers 3072 to 4095.
    static bool MakeRouteROMRegisters(KVX3RegisterReads& outRegisters);
    // Decodes one route-ROM register: the input it describes and the outputs its bits allow
    // (each bit's value and, where the catalogue knows it, its RGB form value + 0x80).
    static bool GetRouteROMInfoFromReg(uint32_t registerNumber, uint32_t registerValue,
                                       KVX3InputCrosspointID& outInput,
                                       KVX3OutputXptIDSet& outOutputs, bool append = false);
    static bool GetPossibleConnections(const KVX3RegisterReads& values,
                                       KVX3ConnectionMultimap& outPossible);

    // ---- text forms
    static bool ToCodeString(std::string& outCode, const KVX3ConnectionMap& connections,
                             const PrintCodeConfig& config = PrintCodeConfig());
    // Arrow lines ("input <== output") or call lines ("x.Connect (input, output);").
    static bool CreateFromString(const std::string& text, KVX3ConnectionMap& outConnections);
    static bool CreateFromString(const std::string& text, CKVX3SignalRouter& outRouter);

    // ---- catalogue queries (answer their defaults without a catalogue)
    static bool Initialize();
    static bool IsInitialized();
    static bool Deinitialize();

    static bool IsRGBOnlyInputXpt(KVX3InputCrosspointID input);
    static bool IsYUVOnlyInputXpt(KVX3InputCrosspointID input);
    static bool IsKeyInputXpt(KVX3InputCrosspointID input);
    static KVX3Channel WidgetIDToChannel(KVX3WidgetID widget);
    static KVX3WidgetID WidgetIDFromTypeAndChannel(KVX3WidgetType type, KVX3Channel channel);
    static KVX3WidgetType WidgetIDToType(KVX3WidgetID widget);
    static bool IsSDIWidgetType(KVX3WidgetType type);
    static bool IsSDIInputWidgetType(KVX3WidgetType type);
    static bool IsSDIOutputWidgetType(KVX3WidgetType type);
    static bool Is3GSDIWidgetType(KVX3WidgetType type);
    static bool Is12GSDIWidgetType(KVX3WidgetType type);
    static bool IsDualLinkWidgetType(KVX3WidgetType type);
    static bool IsDualLinkInWidgetType(KVX3WidgetType type);
    static bool IsDualLinkOutWidgetType(KVX3WidgetType type);
    static bool IsHDMIWidgetType(KVX3WidgetType type);
    static bool IsHDMIInWidgetType(KVX3WidgetType type);
    static bool IsHDMIOutWidgetType(KVX3WidgetType type);
    static bool GetWidgetInputs(KVX3WidgetID widget, KVX3InputXptIDSet& outInputs);
    static bool GetWidgetOutputs(KVX3WidgetID widget, KVX3OutputXptIDSet& outOutputs);
    // The catalogue's short names and name lookup (KVX3_XptRuntimeCalc without a catalogue).
    static std::string KVX3InputCrosspointIDToString(KVX3InputCrosspointID input);
    static std::string KVX3OutputCrosspointIDToString(KVX3OutputCrosspointID output);
    static KVX3InputCrosspointID StringToKVX3InputCrosspointID(const std::string& name);
    static KVX3OutputCrosspointID StringToKVX3OutputCrosspointID(const std::string& name);
    static bool GetWidgetsForInput(KVX3InputCrosspointID input, KVX3WidgetIDSet& outWidgets);
    static bool GetWidgetsForOutput(KVX3OutputCrosspointID output, KVX3WidgetIDSet& outWidgets);

    // The widgets the model has (DEVICE_ID_NOTFOUND in the two look-ups: any device).
    static bool GetWidgetIDs(KVX3DeviceID device, KVX3WidgetIDSet& outWidgets);
    static bool GetAllWidgetInputs(KVX3DeviceID device, KVX3InputXptIDSet& outInputs);
    static bool GetWidgetForInput(KVX3InputCrosspointID input, KVX3WidgetID& outWidget,
                                  KVX3DeviceID device = DEVICE_ID_NOTFOUND);
    static bool GetWidgetForOutput(KVX3OutputCrosspointID output, KVX3WidgetID& outWidget,
                                   KVX3DeviceID device = DEVICE_ID_NOTFOUND);

private:
    KVX3ConnectionMap mConnections;
};

std::ostream& operator<<(std::ostream& stream, const CKVX3SignalRouter& router);
std::ostream& operator<<(std::ostream& stream, const KVX3OutputXptIDSet& outputs);
std::ostream& operator<<(std::ostream& stream, const KVX3InputXptIDSet& inputs);
std::ostream& operator<<(std::ostream& stream, const KVX3WidgetIDSet& widgets);
std::ostream& operator<<(std::ostream& stream, const KVX3ConnectionMap& connections);

// ---- crosspoints of a channel's blocks (channels above 7 give the invalid answer)
KVX3InputCrosspointID GetFrameBufferInputXptFromChannel(KVX3Channel channel, bool isBInput = false);
KVX3InputCrosspointID GetCSCInputXptFromChannel(KVX3Channel channel, bool isKeyInput = false);
KVX3InputCrosspointID GetLUTInputXptFromChannel(KVX3Channel channel);
KVX3InputCrosspointID GetDLInInputXptFromChannel(KVX3Channel channel, bool isBInput = false);
KVX3InputCrosspointID GetDLOutInputXptFromChannel(KVX3Channel channel);
KVX3InputCrosspointID GetSDIOutputInputXpt(KVX3Channel channel, bool isDS2 = false);
KVX3OutputCrosspointID GetCSCOutputXptFromChannel(KVX3Channel channel, bool isKey = false,
                                                  bool isRGB = false);
KVX3OutputCrosspointID GetLUTOutputXptFromChannel(KVX3Channel channel);
KVX3OutputCrosspointID GetFrameBufferOutputXptFromChannel(KVX3Channel channel, bool isRGB = false,
                                                          bool is425 = false);
KVX3OutputCrosspointID GetSDIInputOutputXptFromChannel(KVX3Channel channel, bool isDS2 = false);
KVX3OutputCrosspointID GetDLOutOutputXptFromChannel(KVX3Channel channel, bool isDS2 = false);
KVX3OutputCrosspointID GetDLInOutputXptFromChannel(KVX3Channel channel);
KVX3OutputCrosspointID GetMixerOutputXptFromChannel(KVX3Channel channel, bool isKey = false);
KVX3InputCrosspointID GetMixerFGInputXpt(KVX3Channel channel, bool isKey = false);
KVX3InputCrosspointID GetMixerBGInputXpt(KVX3Channel channel, bool isKey = false);
KVX3InputCrosspointID GetTSIMuxInputXptFromChannel(KVX3Channel channel, bool isBInput = false);
KVX3OutputCrosspointID GetTSIMuxOutputXptFromChannel(KVX3Channel channel, bool isB = false,
                                                     bool isRGB = false);
KVX3OutputCrosspointID GetInputSourceOutputXpt(KVX3InputSource source, bool isSDIDS2 = false,
                                               bool isHDMIRGB = false, uint16_t hdmiQuadrant = 0);
KVX3InputCrosspointID GetOutputDestInputXpt(KVX3OutputDestination destination,
                                            bool isSDIDS2 = false, uint16_t hdmiQuadrant = 0);

#endif // KVX3SIGNALROUTER_H
