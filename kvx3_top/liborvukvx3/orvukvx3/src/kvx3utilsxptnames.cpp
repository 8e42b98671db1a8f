// Texts of the routing matrix's crosspoints, of the widgets and of the widget kinds.
#include "kvx3utilsnames.h"

#include "kvx3utilsenumtext.h"

namespace {

// Turns crosspoint, widget and widget-type values into text by searching tables generated at build
// time. Each table defines a row macro, includes a .def list that expands it once per entry, and
// undefines it again, so new entries belong in the .def file. The four functions differ just in
// their table and pass compact on to the shared lookup.
const KVX3EnumText kInputXptTexts[] = {
#define KVX3_INPUT_XPT(value, name, display) {value, "KVX3_Xpt" #name, display},
#include "kvx3inputcrosspoints.def"
#undef KVX3_INPUT_XPT
    KVX3_ENUM_TEXT(KVX3_INPUT_CROSSPOINT_INVALID, "???")};

const KVX3EnumText kOutputXptTexts[] = {
#define KVX3_OUTPUT_XPT(value, name, display) {value, "KVX3_Xpt" #name, display},
#include "kvx3outputcrosspoints.def"
#undef KVX3_OUTPUT_XPT
};

const KVX3EnumText kWidgetTexts[] = {
#define KVX3_WIDGET(value, name, display) {value, "KVX3_Wgt" #name, display},
#include "kvx3widgets.def"
#undef KVX3_WIDGET
    {KVX3_WgtNone, "???", "???"}};

const KVX3EnumText kWidgetTypeTexts[] = {
#define KVX3_WIDGET_TYPE(value, name, display) {value, "KVX3WidgetType_" #name, display},
#include "kvx3widgettypes.def"
#undef KVX3_WIDGET_TYPE
    {KVX3WidgetType_None, "???", "???"}};

} // namespace

std::string KVX3InputCrosspointIDToString(KVX3InputCrosspointID value, bool compact)
{
    return KVX3EnumTextOf(kInputXptTexts, value, compact);
}

std::string KVX3OutputCrosspointIDToString(KVX3OutputCrosspointID value, bool compact)
{
    return KVX3EnumTextOf(kOutputXptTexts, value, compact);
}

std::string KVX3WidgetIDToString(KVX3WidgetID value, bool compact)
{
    return KVX3EnumTextOf(kWidgetTexts, value, compact);
}

std::string KVX3WidgetTypeToString(KVX3WidgetType value, bool compact)
{
    return KVX3EnumTextOf(kWidgetTypeTexts, value, compact);
}
