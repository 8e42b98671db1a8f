// From the records of an AMF document to an OpenColorIO configuration: the input colour space,
// the display and view of the output transform, the looks, and the role naming the clip's
// colour space. ACES transform IDs are looked up in the descriptions of the reference
// configuration's colour spaces, view transforms and looks.
#include "amfparser_impl.h"
#include "referenceconfig.h"

#include <algorithm>
#include <regex>
#include <stdexcept>

namespace OCIO_NAMESPACE
{

namespace {

const char* const kAces = "ACES2065-1";
// The views added below name this look, so whatever it runs is part of the picture they show.
// processLookTransforms leaves it out when it gathers the unapplied looks; otherwise the look
// would end up inside its own chain.
const char* const kLookTransform = "ACES Look Transform";
// Context variable without its dollar sign; the look transform reads it as "$SHOT_LOOKS", so the
// two spellings must change together.
const char* const kShotLooks = "SHOT_LOOKS";

// Camera log colour spaces of the reference configuration and their linear twins.
struct CameraTwin
{
    const char* log;
    const char* linear;
};
// Both columns must be spelled exactly as the reference configuration names the spaces. Two log
// spaces may share a twin: CanonLog2 and CanonLog3 both lead to "Linear CinemaGamut D55".
constexpr CameraTwin CAMERA_MAPPING[] = {
    {"ARRI LogC3 (EI800)", "Linear ARRI Wide Gamut 3"},
    {"ARRI LogC4", "Linear ARRI Wide Gamut 4"},
    {"BMDFilm WideGamut Gen5", "Linear BMD WideGamut Gen5"},
    {"CanonLog2 CinemaGamut D55", "Linear CinemaGamut D55"},
    {"CanonLog3 CinemaGamut D55", "Linear CinemaGamut D55"},
    {"V-Log V-Gamut", "Linear V-Gamut"},
    {"Log3G10 REDWideGamutRGB", "Linear REDWideGamutRGB"},
    {"S-Log3 S-Gamut3", "Linear S-Gamut3"},
    {"S-Log3 S-Gamut3.Cine", "Linear S-Gamut3.Cine"},
    {"S-Log3 Venice S-Gamut3", "Linear Venice S-Gamut3"},
    {"S-Log3 Venice S-Gamut3.Cine", "Linear Venice S-Gamut3.Cine"},
};

// The comparison is exact, case included. Null means that the space has no twin, and the caller
// then adds only the space itself.
const char* linearTwin(const std::string& name)
{
    for (const CameraTwin& twin : CAMERA_MAPPING)
        if (name == twin.log)
            return twin.linear;
    return nullptr;
}

// Plain substring test, so an ACES transform ID is found anywhere in a longer description. A null
// description counts as no match.
bool contains(const char* description, const std::string& text)
{
    return description && std::string(description).find(text) != std::string::npos;
}

// Configuration version the built configuration declares: 2.3, or the newest this library
// can write.
constexpr unsigned kConfigMinor = OCIO_VERSION_HEX >= 0x02030000 ? 3 : ((OCIO_VERSION_HEX >> 16) & 0xff);

// Gives a colour space without a transform; the caller sets one, in the direction it needs, and
// adds the space to the configuration itself.
ColorSpaceRcPtr amfColorSpace(const std::string& name, const std::string& clip)
{
    ColorSpaceRcPtr cs = ColorSpace::Create();
    cs->setName(name.c_str());
    cs->setFamily(("AMF/" + clip).c_str());
    cs->addCategory("file-io");
    return cs;
}

} // namespace

AMFParser::AMFParser() = default;

AMFParser::~AMFParser()
{
    // The implementation is made on the first buildConfig call, so this may be null, which delete
    // accepts.
    delete m_impl;
}

// One parser can read several documents in turn: the implementation is kept between calls, and
// parse() starts by resetting it.
ConstConfigRcPtr AMFParser::buildConfig(std::shared_ptr<AMFInfo> info, const char* path,
                                        const AMFReadLimits& limits)
{
    if (!m_impl)
        m_impl = new Impl();
    return m_impl->parse(std::move(info), path, limits);
}

ConstConfigRcPtr CreateFromAMF(std::shared_ptr<AMFInfo> info, const char* path,
                               const AMFReadLimits& limits)
{
    AMFParser parser;
    return parser.buildConfig(std::move(info), path, limits);
}

// The order matters. The reference configuration is loaded before anything is copied from it, the
// document is read before its records are processed, and the output transform is processed after
// the input because both may set the active display and view.
ConstConfigRcPtr AMFParser::Impl::parse(std::shared_ptr<AMFInfo> info, const char* path,
                                        const AMFReadLimits& readLimits)
{
    reset();
    if (!info)
        throw Exception("No AMF result record given.");
    openDocument(path, readLimits);
    // Taken over only after the document has opened; the later steps write their results straight
    // into the caller's record.
    amfInfo = std::move(info);

    loadACESRefConfig();
    initAMFConfig();
    readDocument();
    processClipId();
    processInputTransform();
    processOutputTransform();
    processLookTransforms();

    // Displays and views are looked up among the active ones, so index 0 gives the pair set active
    // last, which is the output transform's when there is one. A null name is stored as an empty
    // string.
    const char* display = amfConfig->getDisplay(0);
    amfInfo->displayName = display ? display : "";
    const char* view = amfConfig->getView(amfInfo->displayName.c_str(), 0);
    amfInfo->viewName = view ? view : "";
    // The clip's colour space must be settled before addClipRole(), which points the role at it.
    determineClipColorSpace();
    addClipRole();
    addViewTransformForValidation();
    // Validation comes last because the steps above link looks, views and roles by name, and the
    // names must resolve only once all of them are in place. It throws on a broken link, so the
    // caller gets no half-built configuration.
    amfConfig->validate();
    return amfConfig;
}

void AMFParser::Impl::loadACESRefConfig()
{
    refConfig = amf::referenceConfig();
    if (!refConfig)
        throwMessage("Unable to load the ACES reference configuration.");
}

void AMFParser::Impl::initAMFConfig()
{
    amfConfig = Config::CreateRaw()->createEditableCopy();
    amfConfig->setVersion(2, kConfigMinor);
    // The raw configuration comes with its own sRGB display, Raw view and Raw space. They go
    // first, so that the reference configuration's Raw can take the name and no foreign display
    // takes index 0.
    amfConfig->removeDisplayView("sRGB", "Raw");
    amfConfig->removeColorSpace("Raw");

    ConstColorSpaceRcPtr aces = refConfig->getColorSpace(kAces);
    // ACES2065-1 is required, since the looks and the conversions built later start or end there.
    // The spaces in the loop below are added only if the reference configuration has them.
    if (!aces)
        throwMessage("Reference config is missing ACES color space.");
    amfConfig->addColorSpace(aces);
    for (const char* name : {"ACEScg", "ACEScct", "CIE-XYZ-D65", "Raw"})
        if (ConstColorSpaceRcPtr cs = refConfig->getColorSpace(name))
            amfConfig->addColorSpace(cs);

    // A null colour space removes the role, which in the raw configuration points at the Raw space
    // just taken out.
    amfConfig->setRole("default", nullptr);
    amfConfig->setRole("scene_linear", "ACEScg");
    amfConfig->setRole("aces_interchange", kAces);
    amfConfig->setRole("cie_xyz_d65_interchange", "CIE-XYZ-D65");
    amfConfig->setRole("color_timing", "ACEScct");
    amfConfig->setRole("compositing_log", "ACEScct");

    FileRulesRcPtr rules = FileRules::Create();
    // A file that matches no other rule is read as ACES2065-1.
    rules->setDefaultRuleColorSpace(kAces);
    amfConfig->setFileRules(rules);

    // The source is a variable resolved when a processor is built, so the views can be given their
    // looks before it is known whether the document has unapplied ones.
    ColorSpaceTransformRcPtr shotLooks = ColorSpaceTransform::Create();
    shotLooks->setSrc("$SHOT_LOOKS");
    shotLooks->setDst(kAces);
    shotLooks->setDirection(TRANSFORM_DIR_FORWARD);
    shotLooks->setDataBypass(true);
    LookRcPtr look = Look::Create();
    look->setName(kLookTransform);
    look->setProcessSpace(kAces);
    look->setDescription("");
    look->setTransform(shotLooks);
    amfConfig->addLook(look);

    // With this default the look converts ACES2065-1 to itself and changes nothing.
    // processLookTransforms overrides the value when there are looks still to apply.
    amfConfig->addEnvironmentVar(kShotLooks, kAces);
    // getPath() edits its argument in place, so it gets a copy and amfPath stays as it was.
    std::string searchPath = amfPath;
    getPath(searchPath);
    amfConfig->addSearchPath(searchPath.c_str());
}

// ------------------------------------------------------------------ searches

ConstColorSpaceRcPtr AMFParser::Impl::searchColorSpaces(const std::string& text) const
{
    // Takes in scene-referred and display-referred spaces, active or not. The count and the name
    // lookup must use the same two filters, or the index would point into another list. The first
    // match in the configuration's order wins.
    const int n = refConfig->getNumColorSpaces(SEARCH_REFERENCE_SPACE_ALL, COLORSPACE_ALL);
    for (int i = 0; i < n; ++i) {
        const char* name = refConfig->getColorSpaceNameByIndex(SEARCH_REFERENCE_SPACE_ALL, COLORSPACE_ALL, i);
        ConstColorSpaceRcPtr cs = refConfig->getColorSpace(name);
        if (cs && contains(cs->getDescription(), text))
            return cs;
    }
    return nullptr;
}

// Searches view transforms by description, as the colour space search does.
// processOutputTransformId looks one ID up in both and needs a hit in each.
ConstViewTransformRcPtr AMFParser::Impl::searchViewTransforms(const std::string& text) const
{
    for (int i = 0; i < refConfig->getNumViewTransforms(); ++i) {
        ConstViewTransformRcPtr vt = refConfig->getViewTransform(refConfig->getViewTransformNameByIndex(i));
        if (vt && contains(vt->getDescription(), text))
            return vt;
    }
    return nullptr;
}

// Hands out an editable copy because the caller renames the look; the look in the reference
// configuration stays as it is.
LookRcPtr AMFParser::Impl::searchLookTransforms(const std::string& text) const
{
    for (int i = 0; i < refConfig->getNumLooks(); ++i) {
        ConstLookRcPtr look = refConfig->getLook(refConfig->getLookNameByIndex(i));
        if (look && contains(look->getDescription(), text))
            return look->createEditableCopy();
    }
    return nullptr;
}

// Gives the name as the built configuration holds it, for instance when the lookup went through an
// alias. A name it does not know comes back unchanged, so call this after the space has been
// added.
std::string AMFParser::Impl::addedColorSpaceName(const std::string& name) const
{
    ConstColorSpaceRcPtr cs = amfConfig->getColorSpace(name.c_str());
    return cs ? cs->getName() : name;
}

FileTransformRcPtr AMFParser::Impl::fileTransform(const std::string& src) const
{
    checkLutPath(src);
    FileTransformRcPtr file = FileTransform::Create();
    file->setSrc(src.c_str());
    // Empty by default; a look that picks one correction out of a collection sets its ID on the
    // returned transform.
    file->setCCCId("");
    file->setInterpolation(INTERP_BEST);
    file->setDirection(TRANSFORM_DIR_FORWARD);
    return file;
}

// ------------------------------------------------------------------ input and output

void AMFParser::Impl::processInputTransform()
{
    // There is no early exit, so when several direct elements are usable the last one names the
    // input colour space.
    for (const AMFEntry& entry : inputTransform.directElements) {
        if (amfNameEquals(entry.first, "aces:transformId")) {
            // An unknown ID is passed over here. If nothing else names the input space, the check
            // at the end of this method stops the read.
            ConstColorSpaceRcPtr cs = searchColorSpaces(entry.second);
            if (!cs)
                continue;
            amfConfig->addColorSpace(cs);
            amfInfo->inputColorSpaceName = addedColorSpaceName(cs->getName());
            // The linear twin comes along with a camera log space: an input of "ARRI LogC4" also
            // brings in "Linear ARRI Wide Gamut 4", provided the reference configuration has it.
            if (const char* twin = linearTwin(cs->getName()))
                if (ConstColorSpaceRcPtr linear = refConfig->getColorSpace(twin))
                    amfConfig->addColorSpace(linear);
        } else if (amfNameEquals(entry.first, "aces:file")) {
            FileTransformRcPtr file = fileTransform(entry.second);
            const std::string name = "AMF Input Transform -- " + clipName;
            ColorSpaceRcPtr cs = amfColorSpace(name, clipName);
            // The file is taken to lead from the clip's encoding to the reference space, so it is
            // set in that direction without being inverted.
            cs->setTransform(file, COLORSPACE_DIR_TO_REFERENCE);
            amfConfig->addColorSpace(cs);
            amfInfo->inputColorSpaceName = addedColorSpaceName(name);
        }
    }

    const std::vector<AMFEntry>& sub = inputTransform.subElements;
    // contentStart() gives an index past the end when the element is absent, and then the loop
    // does not run.
    for (std::size_t i = inputTransform.contentStart("aces:inverseOutputDeviceTransform"); i < sub.size(); ++i) {
        if (amfNameEquals(sub[i].first, "aces:transformId")) {
            processOutputTransformId(sub[i].second, TRANSFORM_DIR_INVERSE);
        } else if (amfNameEquals(sub[i].first, "aces:file")) {
            FileTransformRcPtr file = fileTransform(sub[i].second);
            // The view's colour space needs the way from the reference space to the display, which
            // is this file inverted. Taking the clip to ACES2065-1 undoes that and so runs the
            // file forward.
            file->setDirection(TRANSFORM_DIR_INVERSE);
            GroupTransformRcPtr group = GroupTransform::Create();
            group->appendTransform(file);
            const std::string name = "AMF Input Transform LUT -- " + clipName;
            addFileDisplayView(inputTransform, name, group);
            amfInfo->inputColorSpaceName = addedColorSpaceName(name);
        }
    }

    // A record with no attributes and no elements means that the clip is already ACES2065-1. A
    // record that has content but yields no colour space is an error instead.
    if (inputTransform.attributes.empty() && inputTransform.directElements.empty()
        && inputTransform.subElements.empty()) {
        amfInfo->inputColorSpaceName = addedColorSpaceName(kAces);
    } else if (amfInfo->inputColorSpaceName.empty()) {
        throwMessage("Input transform not found.");
    }
}

void AMFParser::Impl::processOutputTransformId(const std::string& id, TransformDirection direction)
{
    // An output transform needs two parts that carry the same ID: the display's colour space and
    // the view transform leading to it.
    ConstColorSpaceRcPtr cs = searchColorSpaces(id);
    ConstViewTransformRcPtr vt = searchViewTransforms(id);
    // An output transform the reference configuration lacks would leave the configuration
    // without a display; say which one it is. (An inverse one as the input transform is
    // reported as an input transform not found.)
    if ((!cs || !vt) && direction == TRANSFORM_DIR_FORWARD)
        throw Exception(("The output transform " + id.substr(0, 160)
                         + " is not supported: the ACES reference configuration has no such transform")
                            .c_str());
    if (!cs || !vt)
        return;
    amfConfig->addColorSpace(cs);
    amfConfig->addViewTransform(vt);
    const std::string view = vt->getName();
    // OCIO_VIEW_USE_DISPLAY_NAME makes the shared view use the colour space named like the display
    // it is shown on. That is why the display below must take its name from the colour space.
    amfConfig->addSharedView(view.c_str(), view.c_str(), OCIO_VIEW_USE_DISPLAY_NAME, kLookTransform, "", "");

    const std::string display = cs->getName();
    // The same transform can come up twice, inverted as the input and again as the output. Shared
    // and display-defined views are both searched, so that the view is attached to the display
    // once.
    bool known = false;
    for (ViewType type : {VIEW_SHARED, VIEW_DISPLAY_DEFINED}) {
        for (int i = 0; i < amfConfig->getNumViews(type, display.c_str()); ++i) {
            const char* existing = amfConfig->getView(type, display.c_str(), i);
            if (existing && amfNameEquals(existing, view.c_str()))
                known = true;
        }
    }
    if (!known)
        amfConfig->addDisplaySharedView(display.c_str(), view.c_str());

    // A forward transform ends here with its display and view active. An inverse one leaves the
    // active pair alone and goes on to build an input colour space.
    if (direction == TRANSFORM_DIR_FORWARD) {
        amfConfig->setActiveDisplays(display.c_str());
        amfConfig->setActiveViews(view.c_str());
        return;
    }
    // The transform is described from ACES2065-1 to the display and then inverted, so the clip
    // runs from display to ACES2065-1.
    DisplayViewTransformRcPtr dvt = DisplayViewTransform::Create();
    dvt->setSrc(kAces);
    dvt->setDisplay(display.c_str());
    dvt->setView(view.c_str());
    dvt->setDirection(TRANSFORM_DIR_INVERSE);
    // The view carries the look that holds the shot's unapplied looks; without the bypass, reading
    // the clip would undo looks it does not contain.
    dvt->setLooksBypass(true);
    const std::string name = "AMF Input Transform -- " + clipName;
    ColorSpaceRcPtr input = amfColorSpace(name, clipName);
    input->setTransform(dvt, COLORSPACE_DIR_TO_REFERENCE);
    amfConfig->addColorSpace(input);
    amfInfo->inputColorSpaceName = addedColorSpaceName(name);
}

// A display view whose colour space is a file (a LUT given in place of an output transform).
void AMFParser::Impl::addFileDisplayView(const AMFOutputTransform& record,
                                         const std::string& colorSpaceName,
                                         ConstTransformRcPtr fromReference)
{
    ColorSpaceRcPtr cs = amfColorSpace(colorSpaceName, clipName);
    cs->setTransform(fromReference, COLORSPACE_DIR_FROM_REFERENCE);
    std::string display;
    getFileDescription(record, display);
    const std::string& view = colorSpaceName;
    // The view and its colour space share one name. The link is by name only, so the space may be
    // added further down.
    amfConfig->addDisplayView(display.c_str(), view.c_str(), colorSpaceName.c_str(), kLookTransform);
    // Inactive spaces are left out of the usual listings but still resolve by name, which is all
    // the view needs.
    addInactiveCS(colorSpaceName);
    // This replaces the active pair set before, so an output transform takes over from a display
    // view made for the input.
    amfConfig->setActiveDisplays(display.c_str());
    amfConfig->setActiveViews(view.c_str());
    amfConfig->addColorSpace(cs);
}

void AMFParser::Impl::processOutputTransform()
{
    const std::string name = "AMF Output Transform LUT -- " + clipName;
    // The first direct transform ID or file settles the output and returns. The nested elements
    // below are looked at only when there is no direct one, and there a later entry takes over the
    // active display and view.
    for (const AMFEntry& entry : outputTransform.directElements) {
        if (amfNameEquals(entry.first, "aces:transformId")) {
            processOutputTransformId(entry.second, TRANSFORM_DIR_FORWARD);
            return;
        }
        if (amfNameEquals(entry.first, "aces:file")) {
            addFileDisplayView(outputTransform, name, fileTransform(entry.second));
            return;
        }
    }
    const std::vector<AMFEntry>& sub = outputTransform.subElements;
    for (std::size_t i = outputTransform.contentStart("aces:outputDeviceTransform"); i < sub.size(); ++i) {
        if (amfNameEquals(sub[i].first, "aces:transformId")) {
            processOutputTransformId(sub[i].second, TRANSFORM_DIR_FORWARD);
        } else if (amfNameEquals(sub[i].first, "aces:file")) {
            GroupTransformRcPtr group = GroupTransform::Create();
            group->appendTransform(fileTransform(sub[i].second));
            addFileDisplayView(outputTransform, name, group);
        }
    }
}

// ------------------------------------------------------------------ looks

void AMFParser::Impl::processLookTransforms()
{
    amfInfo->numLooksApplied = 0;
    amfInfo->numLooksToApply = 0;
    // Counts the records, not the looks made from them, so the numbers follow the document: if the
    // second of three yields no look, the names are "AMF Look 1" and "AMF Look 3".
    int n = 0;
    for (const std::shared_ptr<AMFTransform>& record : lookTransforms)
        if (processLookTransform(*record, ++n))
            ++amfInfo->numLooksApplied;

    GroupTransformRcPtr group = GroupTransform::Create();
    // Looks already in the clip are told apart by the "(Applied)" that processLookTransform puts
    // in their name, so that text must stay the same in both places. The others are chained in the
    // order they were added.
    for (int i = 0; i < amfConfig->getNumLooks(); ++i) {
        const std::string look = amfConfig->getLookNameByIndex(i);
        if (look.find("(Applied)") != std::string::npos || amfNameEquals(look, kLookTransform))
            continue;
        LookTransformRcPtr transform = LookTransform::Create();
        // Source and destination are both ACES2065-1, so each step hands the next one the space it
        // expects.
        transform->setSrc(kAces);
        transform->setDst(kAces);
        transform->setLooks(look.c_str());
        transform->setSkipColorSpaceConversion(false);
        transform->setDirection(TRANSFORM_DIR_FORWARD);
        group->appendTransform(transform);
    }
    amfInfo->numLooksToApply = group->getNumTransforms();
    // With nothing to apply, SHOT_LOOKS keeps its default and the view's look does nothing.
    if (group->getNumTransforms() == 0)
        return;
    const std::string name = "AMF Unapplied Look Transforms -- " + clipName;
    NamedTransformRcPtr unapplied = NamedTransform::Create();
    unapplied->setName(name.c_str());
    unapplied->clearAliases();
    unapplied->setFamily(("AMF/" + clipName).c_str());
    unapplied->setDescription("");
    unapplied->setTransform(group, TRANSFORM_DIR_FORWARD);
    unapplied->clearCategories();
    amfConfig->addNamedTransform(unapplied);
    // Replaces the ACES2065-1 default, so the look of the views now starts from this named
    // transform and thereby runs the unapplied looks.
    amfConfig->addEnvironmentVar(kShotLooks, name.c_str());
#if OCIO_VERSION_HEX < 0x02030000
    // Before 2.3 a colour-space transform cannot name a named transform, so the view's look
    // runs the unapplied looks itself.
    LookRcPtr look = amfConfig->getLook(kLookTransform)->createEditableCopy();
    // addLook() replaces the look of the same name, so views that already refer to it pick up the
    // new transform.
    look->setTransform(group);
    amfConfig->addLook(look);
#endif
}

namespace {

// The saturation of an ASC CDL look, which the AMF gives in a SatNode beside the SOP node; a
// look without one, or with a text that is not one number, ends the read with a message saying so.
double cdlSaturation(const std::string& text, const std::string& look)
{
    // Blank text counts as missing. Unlike slope, offset and power, saturation has no fallback
    // value here.
    if (text.find_first_not_of(" \t\r\n") == std::string::npos)
        throw Exception((look + ": the ASC CDL has no saturation (a cdl:SatNode holding cdl:Saturation)").c_str());
    double value = 0.0;
    std::string why;
    // The message quotes at most 32 characters, so a long text in the document cannot swell it.
    if (!AMFParser::Impl::extractFloats(text, 1, &value, why))
        throw Exception((look + ": the ASC CDL saturation '" + text.substr(0, 32) + "' is not a number").c_str());
    return value;
}

// Slope, offset or power of an ASC CDL look: three numbers, or, when the element is not there,
// the value that leaves the picture alone (def). Anything else ends the read: a value read
// partly would grade with numbers the document does not hold.
void cdlTriple(const std::string& text, const char* what, double def, const std::string& look, double values[3])
{
    // A missing power, for example, becomes 1 1 1 and a missing offset 0 0 0, while a text with
    // only two numbers throws.
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) {
        std::fill(values, values + 3, def);
        return;
    }
    std::string why;
    if (!AMFParser::Impl::extractFloats(text, 3, values, why))
        throw Exception((look + ": the ASC CDL " + what + " '" + text.substr(0, 32) + "' is not three numbers: " + why)
                            .c_str());
}

} // namespace

// Tries a look ID or a file first and an ASC CDL after that. True means that a look was added and
// is already in the clip; false stands both for a look still to apply and for a record that gave
// none.
bool AMFParser::Impl::processLookTransform(const AMFTransform& record, int n)
{
    const bool applied = !mustApply(record);
    const std::string name = "AMF Look " + std::to_string(n) + (applied ? " (Applied)" : "") + " -- " + clipName;

    for (const AMFEntry& entry : record.subElements) {
        if (amfNameEquals(entry.first, "aces:transformId")) {
            // An ID the reference configuration lacks does not end the search: the next elements,
            // and then the CDL values, still get their turn.
            if (LookRcPtr look = searchLookTransforms(entry.second)) {
                look->setName(name.c_str());
                amfConfig->addLook(look);
                return applied;
            }
        } else if (amfNameEquals(entry.first, "aces:file")) {
            std::string description;
            std::string cccId;
            getFileDescription(record, description);
            getCCCId(record, cccId);
            // A description "grade" with the ID "cc01" becomes "grade (cc01)", which tells apart
            // looks taken from the same collection file.
            if (!cccId.empty())
                description += " (" + cccId + ")";
            FileTransformRcPtr file = fileTransform(entry.second);
            file->setCCCId(cccId.c_str());
            LookRcPtr look = Look::Create();
            look->setName(name.c_str());
            look->setProcessSpace(kAces);
            look->setTransform(file);
            look->setDescription(description.c_str());
            amfConfig->addLook(look);
            return applied;
        }
    }

    // An ASC CDL: slope, offset and power from a SOP node on, saturation from a SAT node on.
    const std::vector<AMFEntry>& sub = record.subElements;
    std::string slope, offset, power, saturation;
    bool marked = false;
    // Both spellings of the node are tried. Values are collected from the node's content to the
    // end of the record, so a later Slope, Offset or Power replaces an earlier one.
    for (const char* node : {"cdl:SOPNode", "cdl:ASC_SOP"}) {
        const std::size_t start = record.contentStart(node);
        for (std::size_t i = start; i < sub.size(); ++i) {
            if (amfNameEquals(sub[i].first, "cdl:Slope"))
                slope = sub[i].second;
            else if (amfNameEquals(sub[i].first, "cdl:Offset"))
                offset = sub[i].second;
            else if (amfNameEquals(sub[i].first, "cdl:Power"))
                power = sub[i].second;
        }
        // A start equal to the size still counts: the node was there but nothing follows it. Such
        // a CDL falls back on neutral slope, offset and power instead of being taken for no CDL.
        marked = marked || start <= sub.size();
    }
    for (const char* node : {"cdl:SatNode", "cdl:ASC_SAT"}) {
        const std::size_t start = record.contentStart(node);
        for (std::size_t i = start; i < sub.size(); ++i)
            if (amfNameEquals(sub[i].first, "cdl:Saturation"))
                saturation = sub[i].second;
        marked = marked || start <= sub.size();
    }
    // Neither node was found, so the record holds no look of a kind read here. Nothing is added,
    // though its number stays used.
    if (!marked)
        return false;

    CDLTransformRcPtr cdl = CDLTransform::Create();
    // One buffer serves all three calls: cdlTriple either fills the three values or throws, so
    // none are left over from the call before.
    double values[3] = {0.0, 0.0, 0.0};
    cdlTriple(slope, "slope", 1.0, name, values);
    cdl->setSlope(values);
    cdlTriple(offset, "offset", 0.0, name, values);
    cdl->setOffset(values);
    cdlTriple(power, "power", 1.0, name, values);
    cdl->setPower(values);
    cdl->setSat(cdlSaturation(saturation, name));

    TransformRcPtr to = loadCdlWsTransform(record, true);
    TransformRcPtr from = loadCdlWsTransform(record, false);
    GroupTransformRcPtr group = GroupTransform::Create();
    // Inverts a copy, because the original also stands in the group in its own direction.
    const auto inverted = [](const TransformRcPtr& t) {
        TransformRcPtr copy = t->createEditableCopy();
        copy->setDirection(TRANSFORM_DIR_INVERSE);
        return copy;
    };
    // The CDL values hold in its working space, so the picture is taken there and back around it.
    // When one way is missing, the inverse of the other stands in: with only a transform from
    // ACES2065-1 to ACEScct, the way back is that one inverted. With neither, the CDL works
    // directly on ACES2065-1.
    if (to && from) {
        group->appendTransform(to);
        group->appendTransform(cdl);
        group->appendTransform(from);
    } else if (to) {
        group->appendTransform(to);
        group->appendTransform(cdl);
        group->appendTransform(inverted(to));
    } else if (from) {
        group->appendTransform(inverted(from));
        group->appendTransform(cdl);
        group->appendTransform(from);
    } else {
        group->appendTransform(cdl);
    }
    LookRcPtr look = Look::Create();
    look->setName(name.c_str());
    look->setProcessSpace(kAces);
    look->setTransform(group);
    look->setDescription("ASC CDL");
    amfConfig->addLook(look);
    return applied;
}

// Returns null when the record has no working-space element or names no transform for this side;
// the caller then falls back on the other side's.
TransformRcPtr AMFParser::Impl::loadCdlWsTransform(const AMFTransform& record, bool toWorkingSpace)
{
    const std::vector<AMFEntry>& sub = record.subElements;
    const char* side = toWorkingSpace ? "aces:toCdlWorkingSpace" : "aces:fromCdlWorkingSpace";
    TransformRcPtr result;
    // Every element of that side opened after the working-space element starts a search, from
    // its content on, for the transform it names; a later one replaces an earlier one.
    auto opening = record.openings.begin();
    // Each opening pairs an element's name with the index in subElements where its content starts.
    // Those before the working-space element are passed over.
    while (opening != record.openings.end() && !amfNameEquals(opening->first, "aces:cdlWorkingSpace"))
        ++opening;
    std::size_t searchFrom = 0; // entries before it belong to a transform already taken
    for (; opening != record.openings.end(); ++opening) {
        // If the transform just taken was entry 5, searchFrom is 6, and another opening of this
        // side that starts at 5 or earlier is skipped, so one entry is not used twice.
        if (!amfNameEquals(opening->first, side) || opening->second < searchFrom)
            continue;
        std::size_t j = opening->second;
        while (j < sub.size() && !amfNameEquals(sub[j].first, "aces:transformId")
               && !amfNameEquals(sub[j].first, "aces:file"))
            ++j;
        // No transform follows, so later openings cannot find one either; a result found earlier
        // stands.
        if (j >= sub.size())
            break;
        if (amfNameEquals(sub[j].first, "aces:transformId")) {
            ConstColorSpaceRcPtr cs = searchColorSpaces(sub[j].second);
            // Ends the read, unlike an unknown ID among the direct input elements: a CDL run in
            // the wrong space would give a different grade.
            if (!cs)
                throwMessage("CDL working space transform not found: " + sub[j].second);
            amfConfig->addColorSpace(cs);
            ColorSpaceTransformRcPtr csc = ColorSpaceTransform::Create();
            // Both sides find the working space by its ID; only the direction differs, out of
            // ACES2065-1 for the first and back into it for the second.
            csc->setSrc(toWorkingSpace ? kAces : cs->getName());
            csc->setDst(toWorkingSpace ? cs->getName() : kAces);
            csc->setDirection(TRANSFORM_DIR_FORWARD);
            result = csc;
        } else {
            result = fileTransform(sub[j].second);
        }
        searchFrom = j + 1;
    }
    return result;
}

// ------------------------------------------------------------------ clip colour space

void AMFParser::Impl::determineClipColorSpace()
{
    // The transforms already in the clip decide. With the output transform applied, the clip is in
    // the display's space; for a transform found by ID, display and colour space have the same
    // name.
    if (!mustApply(outputTransform)) {
        const char* display = amfConfig->getDisplay(0);
        amfInfo->clipColorSpaceName = display ? display : "";
    } else if (!mustApply(inputTransform)) {
        // The input transform is already in the clip, so its pixels are ACES2065-1. This replaces
        // the camera space that processInputTransform noted, which would otherwise be converted a
        // second time.
        amfInfo->inputColorSpaceName = addedColorSpaceName(kAces);
        amfInfo->clipColorSpaceName = amfInfo->inputColorSpaceName;
    } else {
        amfInfo->clipColorSpaceName = amfInfo->inputColorSpaceName;
    }
}

// The configuration holds a display-referred colour space (CIE-XYZ-D65), which the library
// accepts only beside a view transform; output transforms given by file add none, so the
// reference configuration's default view transform is copied in.
void AMFParser::Impl::addViewTransformForValidation()
{
    if (amfConfig->getNumViewTransforms() > 0 || refConfig->getNumViewTransforms() == 0)
        return;
    const char* name = refConfig->getDefaultViewTransformName();
    // The default may be unset; index 0 then exists, because an empty list has returned above.
    ConstViewTransformRcPtr vt = refConfig->getViewTransform(name && *name ? name : refConfig->getViewTransformNameByIndex(0));
    if (vt)
        amfConfig->addViewTransform(vt);
}

void AMFParser::Impl::addInactiveCS(const std::string& name)
{
    // Setting the list replaces it as a whole, so the names already in it are put back in front of
    // the new one.
    const std::string inactive = std::string(amfConfig->getInactiveColorSpaces()) + ", " + name;
    amfConfig->setInactiveColorSpaces(inactive.c_str());
}

void AMFParser::Impl::addClipRole()
{
    static const std::regex kNotIdentifier("[^0-9a-zA-Z_]");
    // Characters other than ASCII letters, digits and underscores are dropped, so "A001_C002.mov"
    // gives "amf_clip_A001_C002mov".
    const std::string role = "amf_clip_" + std::regex_replace(clipName, kNotIdentifier, "");
    amfConfig->setRole(role.c_str(), amfInfo->clipColorSpaceName.c_str());
    // The configuration keeps role names in lower case, so the identifier is read back from it and
    // not taken from the text built above.
    for (int i = 0; i < amfConfig->getNumRoles(); ++i) {
        const char* existing = amfConfig->getRoleName(i);
        if (existing && amfNameEquals(existing, role.c_str())) {
            amfInfo->clipIdentifier = existing;
            break;
        }
    }
}

} // namespace OCIO_NAMESPACE
