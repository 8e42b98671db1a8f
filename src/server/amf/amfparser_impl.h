// Inside of the AMF reader: the records the expat callbacks fill while the document is read
// (amfdocument.cpp) and the steps that turn them into a configuration (amfconfig.cpp).
#pragma once

#include "amfparser.h"

#include <expat.h>

#include <cstdint>
#include <exception>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace OCIO_NAMESPACE
{

// Element name as written (prefix and case kept) and its text, trimmed.
using AMFEntry = std::pair<std::string, std::string>;

// Name of an element opened inside a record and the number of subElements recorded before its
// start tag: its content begins there, whatever white space the document has.
using AMFOpening = std::pair<std::string, std::size_t>;

struct AMFTransform
{
    std::vector<AMFEntry> subElements;
    std::vector<AMFEntry> attributes;
    std::vector<AMFOpening> openings;

    void addOpening(const std::string& name) { openings.emplace_back(name, subElements.size()); }
    // Where the content of the first element named `name` begins in subElements; past the end
    // (subElements.size() + 1) when the record has no such element.
    std::size_t contentStart(const char* name) const;
};

// Record of the input or the output transform element.
struct AMFOutputTransform : AMFTransform
{
    std::vector<std::string> elementStack;
    std::vector<AMFEntry> directElements;

    void reset()
    {
        subElements.clear();
        attributes.clear();
        openings.clear();
        elementStack.clear();
        directElements.clear();
    }
};

class AMFParser::Impl
{
public:
    Impl();
    ~Impl();
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    ConstConfigRcPtr parse(std::shared_ptr<AMFInfo> info, const char* path,
                           const AMFReadLimits& limits);
    void reset();
    // First half of parse: resets, opens and reads the document and sets the clip name.
    void readRecords(const char* path, const AMFReadLimits& limits);

    // Queries on a record.
    static bool mustApply(const AMFTransform& transform);
    static void getCCCId(const AMFTransform& transform, std::string& out);
    static void getFileDescription(const AMFTransform& transform, std::string& out);
    static void getPath(std::string& path);
    // Exactly n finite numbers separated by white space (C-locale decimals, exponent allowed)
    // into values; anything else leaves values alone, and why says what is wrong: the first
    // piece that is not a number, or how many numbers the text has.
    static bool extractFloats(const std::string& text, int n, double values[], std::string& why);

    void checkLutPath(const std::string& path) const;
    [[noreturn]] void throwMessage(const std::string& text) const;

    void processClipId();

    // Records of the document, filled by the callbacks.
    std::vector<AMFEntry> clipIdElements;
    AMFOutputTransform inputTransform;
    AMFOutputTransform outputTransform;
    std::vector<std::shared_ptr<AMFTransform>> lookTransforms;
    std::string clipName;

private:
    void openDocument(const char* path, const AMFReadLimits& limits);
    void readDocument();
    // Configuration steps (amfconfig.cpp).
    void loadACESRefConfig();
    void initAMFConfig();
    void processInputTransform();
    void processOutputTransformId(const std::string& id, TransformDirection direction);
    void processOutputTransform();
    void addFileDisplayView(const AMFOutputTransform& record, const std::string& colorSpaceName,
                            ConstTransformRcPtr fromReference);
    void processLookTransforms();
    bool processLookTransform(const AMFTransform& record, int n);
    TransformRcPtr loadCdlWsTransform(const AMFTransform& record, bool toWorkingSpace);
    void determineClipColorSpace();
    void addInactiveCS(const std::string& name);
    void addClipRole();
    void addViewTransformForValidation();
    ConstColorSpaceRcPtr searchColorSpaces(const std::string& text) const;
    ConstViewTransformRcPtr searchViewTransforms(const std::string& text) const;
    LookRcPtr searchLookTransforms(const std::string& text) const;
    std::string addedColorSpaceName(const std::string& name) const;
    FileTransformRcPtr fileTransform(const std::string& src) const;

    // Expat callbacks and the element chain.
    static void XMLCALL StartElementHandler(void* userData, const XML_Char* name,
                                            const XML_Char** attributes);
    static void XMLCALL EndElementHandler(void* userData, const XML_Char* name);
    static void XMLCALL CharacterDataHandler(void* userData, const XML_Char* text, int length);
    static Impl* IsValidElement(void* userData, const XML_Char* name);
    void startElement(const std::string& name, const XML_Char** attributes);
    void endElement(const std::string& name);
    void characterData(const std::string& chunk);
    // Ends the text run being joined: trims it, and drops it when nothing is left.
    void finishText();
    bool HandleClipIdStartElement(const std::string& name);
    bool HandlePipelineStartElement(const std::string& name);
    bool HandleInputTransformStartElement(const std::string& name, const XML_Char** attributes);
    bool HandleOutputTransformStartElement(const std::string& name, const XML_Char** attributes);
    bool HandleLookTransformStartElement(const std::string& name, const XML_Char** attributes);
    bool HandleClipIdEndElement(const std::string& name);
    bool HandlePipelineEndElement(const std::string& name);
    bool HandleInputTransformEndElement(const std::string& name);
    bool HandleOutputTransformEndElement(const std::string& name);
    bool HandleLookTransformEndElement(const std::string& name);
    struct TrackedNames
    {
        const char* self;      // the transform element
        const char* device;    // its (inverse) output device transform, whose text is kept
        const char* rendering; // its (inverse) reference rendering transform, whose text is not
    };
    static const TrackedNames kInputNames;
    static const TrackedNames kOutputNames;
    bool startTracked(AMFOutputTransform& record, bool& inside, const TrackedNames& names,
                      const std::string& name, const XML_Char** attributes);
    bool endTracked(AMFOutputTransform& record, bool& inside, const TrackedNames& names,
                    const std::string& name);
    void parse(const std::string& line, bool isFinal);
    // Runs a callback body; an exception is kept and the parser stopped, since it must not
    // cross expat's C frames.
    template <typename F> void guarded(F&& body);

    XML_Parser xmlParser = nullptr;
    std::string amfPath;
    std::ifstream amfStream;
    std::uint32_t lineNumber = 0;
    ConstConfigRcPtr refConfig;
    ConfigRcPtr amfConfig;
    std::shared_ptr<AMFInfo> amfInfo;
    bool inInputTransform = false;
    bool inOutputTransform = false;
    bool inLookTransform = false;
    bool inClipId = false;
    bool inPipeline = false;
    std::string currentElement;
    std::vector<AMFEntry>* openText = nullptr; // the list whose last entry is still being joined

    AMFReadLimits limits;
    std::vector<std::string> allowedRoots; // canonical folders files may come from
    int depth = 0;
    std::uint64_t bytesFed = 0;
    std::exception_ptr callbackError;
};

// ASCII case-insensitive equality of element and attribute names.
bool amfNameEquals(const std::string& a, const char* b);

} // namespace OCIO_NAMESPACE
