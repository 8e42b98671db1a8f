// The routing catalogue: the fixed knowledge of the card's crosspoint matrix. For every input
// and output crosspoint its short name and the names it answers to; for every widget its type,
// channel, input crosspoints and output crosspoints; and the classification sets routing code
// asks about. One instance per process, built from constant tables on first use, read-only
// afterwards and handed out through counted references.
#ifndef KVX3ROUTINGEXPERT_H
#define KVX3ROUTINGEXPERT_H

#include "kvx3enums.h"
#include "orvurefptr.h"
#include "system/orvulock.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>

class RoutingExpert
{
public:
    // A new reference to the shared catalogue; builds it first when there is none and create
    // is true. Without a catalogue the reference holds none.
    static ORVURefPtr<RoutingExpert> GetInstance(bool inCreateIfNecessary = true);
    // Lets the holder's reference go; false when there was no catalogue.
    static bool DisposeInstance();
    // Catalogues constructed and not yet destroyed.
    static uint32_t NumInstances();

    ~RoutingExpert();
    RoutingExpert(const RoutingExpert&) = delete;
    RoutingExpert& operator=(const RoutingExpert&) = delete;

    // Short names; the empty string for a crosspoint without one.
    std::string InputXptToString(KVX3InputCrosspointID input) const;
    std::string OutputXptToString(KVX3OutputCrosspointID output) const;
    // Name lookup: blanks at both ends are dropped, letter case does not matter. Unknown names
    // give KVX3_INPUT_CROSSPOINT_INVALID and KVX3_XptBlack.
    KVX3InputCrosspointID StringToInputXpt(const std::string& name) const;
    KVX3OutputCrosspointID StringToOutputXpt(const std::string& name) const;

    KVX3WidgetType WidgetIDToType(KVX3WidgetID widget);
    KVX3Channel WidgetIDToChannel(KVX3WidgetID widget);
    // The lowest widget of that type on that channel, or KVX3_WgtNone.
    KVX3WidgetID WidgetIDFromTypeAndChannel(KVX3WidgetType type, KVX3Channel channel);

    // Each empties the set first; true when something was found.
    bool GetWidgetsForOutput(KVX3OutputCrosspointID output, std::set<KVX3WidgetID>& outWidgets) const;
    bool GetWidgetsForInput(KVX3InputCrosspointID input, std::set<KVX3WidgetID>& outWidgets) const;
    bool GetWidgetInputs(KVX3WidgetID widget, std::set<KVX3InputCrosspointID>& outInputs) const;
    bool GetWidgetOutputs(KVX3WidgetID widget, std::set<KVX3OutputCrosspointID>& outOutputs) const;

    // True when some widget drives the output.
    bool IsOutputXptValid(KVX3OutputCrosspointID output) const;

    bool IsRGBOnlyInputXpt(KVX3InputCrosspointID input) const;
    bool IsYUVOnlyInputXpt(KVX3InputCrosspointID input) const;
    bool IsKeyInputXpt(KVX3InputCrosspointID input) const;

    bool IsSDIWidget(KVX3WidgetType type) const;
    bool Is3GSDIWidget(KVX3WidgetType type) const;
    bool Is12GSDIWidget(KVX3WidgetType type) const;
    bool IsSDIInWidget(KVX3WidgetType type) const;
    bool IsSDIOutWidget(KVX3WidgetType type) const;
    bool IsDualLinkWidget(KVX3WidgetType type) const;
    bool IsDualLinkInWidget(KVX3WidgetType type) const;
    bool IsDualLinkOutWidget(KVX3WidgetType type) const;
    bool IsHDMIWidget(KVX3WidgetType type) const;
    bool IsHDMIInWidget(KVX3WidgetType type) const;
    bool IsHDMIOutWidget(KVX3WidgetType type) const;

private:
    RoutingExpert();

    void InitInputXpt2String();
    void InitOutputXpt2String();
    void InitInputXpt2WidgetIDs();
    void InitOutputXpt2WidgetIDs();
    void InitWidgetIDToChannels();
    void InitWidgetIDToWidgetTypes();

    typedef std::set<KVX3WidgetType> WidgetTypeSet;

    mutable ORVULock mLock;
    std::map<std::string, KVX3InputCrosspointID> mString2InputXpt;
    std::map<KVX3InputCrosspointID, std::string> mInputXpt2String;
    std::multimap<KVX3InputCrosspointID, KVX3WidgetID> mInputXpt2WidgetIDs;
    std::map<std::string, KVX3OutputCrosspointID> mString2OutputXpt;
    std::map<KVX3OutputCrosspointID, std::string> mOutputXpt2String;
    std::multimap<KVX3OutputCrosspointID, KVX3WidgetID> mOutputXpt2WidgetIDs;
    std::multimap<KVX3WidgetID, KVX3OutputCrosspointID> mWidgetID2OutputXpts;
    std::multimap<KVX3WidgetID, KVX3InputCrosspointID> mWidgetID2InputXpts;
    std::multimap<KVX3WidgetID, KVX3Channel> mWidgetID2Channel;
    std::multimap<KVX3WidgetID, KVX3WidgetType> mWidgetID2WidgetType;
    std::set<KVX3InputCrosspointID> mRGBOnlyInputXpts;
    std::set<KVX3InputCrosspointID> mYUVOnlyInputXpts;
    std::set<KVX3InputCrosspointID> mKeyInputXpts;
    WidgetTypeSet mSDIWgtTypes;
    WidgetTypeSet m3GSDIWgtTypes;
    WidgetTypeSet m12GSDIWgtTypes;
    WidgetTypeSet mSDIInWgtTypes;
    WidgetTypeSet mSDIOutWgtTypes;
    WidgetTypeSet mDualLinkWgtTypes;
    WidgetTypeSet mDualLinkInWgtTypes;
    WidgetTypeSet mDualLinkOutWgtTypes;
    WidgetTypeSet mHDMIWgtTypes;
    WidgetTypeSet mHDMIInWgtTypes;
    WidgetTypeSet mHDMIOutWgtTypes;
};

#endif // KVX3ROUTINGEXPERT_H
