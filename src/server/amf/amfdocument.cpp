// Reading an AMF document: expat fed line by line, the element state machine of the callbacks,
// the clip name, and the small queries and path checks the configuration steps use.
#include "amfparser_impl.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace OCIO_NAMESPACE
{

namespace fs = std::filesystem;

namespace {

// Both names are shared constants because the name tables below need them: the inverse output
// device transform belongs to the input side, the output device transform to the output side.
const char* const kInverseOutputDevice = "aces:inverseOutputDeviceTransform";
const char* const kOutputDevice = "aces:outputDeviceTransform";

// Folds ASCII letters without consulting the locale; other bytes, such as those of a UTF-8
// sequence, pass through unchanged.
char lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

void appendAttributes(AMFTransform& record, const XML_Char** attributes)
{
    // Expat passes names and values alternately in one null-terminated array, hence the step of
    // two; a null array adds nothing.
    for (int i = 0; attributes && attributes[i] && attributes[i + 1]; i += 2)
        record.attributes.emplace_back(attributes[i], attributes[i + 1]);
}

// The result points into the given list, so it must not be used after that list changes. With
// duplicate names the first in document order wins.
const std::string* firstNamed(const std::vector<AMFEntry>& entries, const char* name)
{
    for (const AMFEntry& entry : entries)
        if (amfNameEquals(entry.first, name))
            return &entry.second;
    return nullptr;
}

// Compares whole path components rather than characters: with root /show/amf, the file
// /show/amf2/a.cube differs at the last root component and is rejected, though the strings share a
// prefix. It looks at nothing on disk, so links and ".." must be resolved beforehand.
bool isInside(const fs::path& file, const fs::path& root)
{
    auto f = file.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++f) {
        if (r->empty())
            continue; // trailing separator of the root
        if (f == file.end() || *f != *r)
            return false;
    }
    return true;
}

} // namespace

const AMFParser::Impl::TrackedNames AMFParser::Impl::kInputNames = {
    "aces:inputTransform", kInverseOutputDevice, "aces:inverseReferenceRenderingTransform"};
const AMFParser::Impl::TrackedNames AMFParser::Impl::kOutputNames = {
    "aces:outputTransform", kOutputDevice, "aces:referenceRenderingTransform"};

// Gives the position recorded for the first opening of that name. A name that was not opened
// yields a position beyond the end: with three entries the answer is 4, past the last index 2 and
// the end position 3, so a loop running while the index is below the size does nothing.
std::size_t AMFTransform::contentStart(const char* name) const
{
    for (const AMFOpening& opening : openings)
        if (amfNameEquals(opening.first, name))
            return opening.second;
    return subElements.size() + 1;
}

// Compares the full name including its prefix, ignoring ASCII case. The lengths must match first,
// which also keeps the loop within both strings.
bool amfNameEquals(const std::string& a, const char* b)
{
    const std::size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (std::size_t i = 0; i < n; ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

// A parser created this way does no namespace processing, so names arrive with the prefix written
// in the document, which is why the comparisons spell out "aces:" and "cdl:". Creation can fail
// and give null; readDocument reports that.
AMFParser::Impl::Impl()
    : xmlParser(XML_ParserCreate(nullptr))
{
}

AMFParser::Impl::~Impl()
{
    reset();
    if (xmlParser)
        XML_ParserFree(xmlParser);
}

// Returns the object to its state before a read, including after one that threw halfway with
// flags, stacks and an open text still set. The limits stay until openDocument replaces them.
void AMFParser::Impl::reset()
{
    // A parser that has read a document must be reset before it can read another.
    if (xmlParser)
        XML_ParserReset(xmlParser, nullptr);
    amfPath.clear();
    if (amfStream.is_open())
        amfStream.close();
    lineNumber = 0;
    amfConfig.reset();
    refConfig.reset();
    amfInfo.reset();
    clipIdElements.clear();
    inputTransform.reset();
    outputTransform.reset();
    lookTransforms.clear();
    inInputTransform = inOutputTransform = inLookTransform = inClipId = inPipeline = false;
    currentElement.clear();
    // This points at an entry list inside one of the records cleared above, so it must not survive
    // them.
    openText = nullptr;
    clipName.clear();
    depth = 0;
    bytesFed = 0;
    callbackError = nullptr;
    allowedRoots.clear();
}

// The number is that of the line last handed to expat; it is 0 when the failure comes before the
// first line, as with the size check in openDocument.
void AMFParser::Impl::throwMessage(const std::string& text) const
{
    throw Exception(("Error is: " + text + ". At line (" + std::to_string(lineNumber) + ")").c_str());
}

// ------------------------------------------------------------------ feeding the document

void AMFParser::Impl::openDocument(const char* path, const AMFReadLimits& readLimits)
{
    limits = readLimits;
    amfPath = path ? path : "";
    std::error_code error;
    const std::size_t slash = amfPath.rfind('/');
    // The slash is kept so that a file directly under the root, such as /a.amf, gives the folder
    // "/" and not an empty path.
    const fs::path folder = slash == std::string::npos ? fs::path(".")
                                                       : fs::path(amfPath.substr(0, slash + 1));
    if (limits.allowedRoots.empty())
        allowedRoots.push_back(fs::canonical(folder, error).string());
    // A caller's folder that cannot be resolved is left out without an error. If none resolves,
    // the list stays empty and checkLutPath refuses all files.
    for (const std::string& root : limits.allowedRoots) {
        const fs::path real = fs::canonical(root, error);
        if (!error)
            allowedRoots.push_back(real.string());
    }
    // Rejects an oversized file before reading it. A size that cannot be obtained is no error
    // here, since readDocument applies the limit again to the bytes it feeds.
    const auto size = fs::file_size(amfPath, error);
    if (!error && size > limits.maxDocumentBytes)
        throwMessage("AMF document is larger than " + std::to_string(limits.maxDocumentBytes)
                     + " bytes");
    amfStream.open(amfPath);
}

void AMFParser::Impl::readRecords(const char* path, const AMFReadLimits& readLimits)
{
    // The reset must come first because openDocument appends to the allowed folders. The clip name
    // comes last: it needs the collected clip entries and falls back on the path.
    reset();
    openDocument(path, readLimits);
    readDocument();
    processClipId();
}

void AMFParser::Impl::readDocument()
{
    if (!xmlParser)
        throw Exception("Unable to create the XML parser.");
    // Resetting an expat parser also clears its handlers, so they are set again for each document.
    XML_SetUserData(xmlParser, this);
    XML_SetElementHandler(xmlParser, StartElementHandler, EndElementHandler);
    XML_SetCharacterDataHandler(xmlParser, CharacterDataHandler);

    lineNumber = 0;
    std::string line;
    // A file ending in a newline takes one more round: getline then yields an empty line and
    // reaches the end, and that round carries the final flag.
    while (amfStream.good()) {
        std::getline(amfStream, line);
        line += '\n';
        ++lineNumber;
        bytesFed += line.size();
        // Because a newline is added to each line read, including the last, the count ends one
        // above the file size. With a limit of 10, a file of 10 bytes feeds 11 and must still
        // pass.
        if (bytesFed > limits.maxDocumentBytes + 1)
            throwMessage("AMF document is larger than " + std::to_string(limits.maxDocumentBytes)
                         + " bytes");
        // The state of the stream is asked after getline, so the flag is set on the last piece.
        // Expat needs it to report a document that ends with elements still open.
        parse(line, !amfStream.good());
    }
}

void AMFParser::Impl::parse(const std::string& line, bool isFinal)
{
    const XML_Status status = XML_Parse(xmlParser, line.data(), static_cast<int>(line.size()),
                                        isFinal ? XML_TRUE : XML_FALSE);
    // This must be tested before the status: stopping the parser makes XML_Parse fail too, with a
    // general "aborted" error that would hide the real cause. The stored error is cleared first so
    // that it is not raised twice.
    if (callbackError) {
        const std::exception_ptr error = callbackError;
        callbackError = nullptr;
        std::rethrow_exception(error);
    }
    if (status == XML_STATUS_ERROR)
        throwMessage(std::string("XML parsing error: ")
                     + XML_ErrorString(XML_GetErrorCode(xmlParser)));
}

// Exceptions must not unwind through expat's C frames. The body's exception is stored here, the
// parser is stopped for good, and parse rethrows once XML_Parse has returned.
template <typename F> void AMFParser::Impl::guarded(F&& body)
{
    // Expat may still deliver some callbacks after being stopped; these are ignored so that the
    // first error is the one reported.
    if (callbackError)
        return;
    try {
        body();
    } catch (...) {
        callbackError = std::current_exception();
        XML_StopParser(xmlParser, XML_FALSE);
    }
}

// ------------------------------------------------------------------ callbacks

AMFParser::Impl* AMFParser::Impl::IsValidElement(void* userData, const XML_Char* name)
{
    // Both checks throw, so the handlers call this inside guarded.
    if (!userData)
        throw Exception("Internal AMF parsing error.");
    Impl* self = static_cast<Impl*>(userData);
    if (!name || !*name)
        self->throwMessage("Internal parsing error");
    return self;
}

void XMLCALL AMFParser::Impl::StartElementHandler(void* userData, const XML_Char* name,
                                                  const XML_Char** attributes)
{
    // Null user data cannot be reported through the parser it belongs to.
    if (!userData)
        return;
    Impl* self = static_cast<Impl*>(userData);
    self->guarded([&] {
        // The check has to precede the call below, which builds a std::string from the name; that
        // is undefined for a null pointer.
        IsValidElement(userData, name);
        self->startElement(name, attributes);
    });
}

void XMLCALL AMFParser::Impl::EndElementHandler(void* userData, const XML_Char* name)
{
    if (!userData)
        return;
    Impl* self = static_cast<Impl*>(userData);
    self->guarded([&] {
        IsValidElement(userData, name);
        self->endElement(name);
    });
}

void XMLCALL AMFParser::Impl::CharacterDataHandler(void* userData, const XML_Char* text,
                                                   int length)
{
    if (!userData || length == 0)
        return;
    Impl* self = static_cast<Impl*>(userData);
    self->guarded([&] {
        if (length < 0 || !text || text[0] == '\0')
            self->throwMessage("XML parsing error: attribute illegal");
        // Expat's text is not null-terminated, so the length has to be passed on.
        self->characterData(std::string(text, static_cast<std::size_t>(length)));
    });
}

void AMFParser::Impl::startElement(const std::string& name, const XML_Char** attributes)
{
    // A tag ends the run of text before it, so the entry is completed before any state changes.
    finishText();
    // The root element counts as depth 1, so a limit of 3 accepts three levels and rejects the
    // fourth.
    if (++depth > limits.maxNestingDepth)
        throwMessage("AMF document is nested deeper than "
                     + std::to_string(limits.maxNestingDepth) + " elements");
    // The clip id is handled ahead of the pipeline test because it is wanted wherever it stands in
    // the document.
    if (HandleClipIdStartElement(name))
        return;
    // The result reads the other way round from the other handlers: false means outside the
    // pipeline, where transform elements are ignored, and true lets the element go on to the
    // transform handlers.
    if (!HandlePipelineStartElement(name))
        return;
    if (HandleInputTransformStartElement(name, attributes))
        return;
    if (HandleOutputTransformStartElement(name, attributes))
        return;
    HandleLookTransformStartElement(name, attributes);
}

void AMFParser::Impl::endElement(const std::string& name)
{
    finishText();
    --depth;
    if (HandleClipIdEndElement(name))
        return;
    if (!HandlePipelineEndElement(name))
        return;
    if (HandleInputTransformEndElement(name))
        return;
    if (HandleOutputTransformEndElement(name))
        return;
    HandleLookTransformEndElement(name);
}

bool AMFParser::Impl::HandleClipIdStartElement(const std::string& name)
{
    if (amfNameEquals(name, "aces:clipId")) {
        inClipId = true;
        return true;
    }
    // Inside the clip id any element becomes the current one, which is the name its text will be
    // stored under.
    if (inClipId) {
        currentElement = name;
        return true;
    }
    return false;
}

bool AMFParser::Impl::HandlePipelineStartElement(const std::string& name)
{
    if (amfNameEquals(name, "aces:pipeline")) {
        inPipeline = true;
        return true;
    }
    return inPipeline;
}

// The input and output transform elements are tracked alike: the element itself, and the two
// sub-elements whose names are stacked while they are open.
bool AMFParser::Impl::startTracked(AMFOutputTransform& record, bool& inside, const TrackedNames& names,
                                   const std::string& name, const XML_Char** attributes)
{
    // There is one record per side, so a repeated element adds its attributes to the same record.
    // For an inputTransform holding an inverseOutputDeviceTransform with a transformId, the stack
    // is input, device when the transformId text arrives, and characterData files it under
    // subElements; a transformId directly below inputTransform sees just input and goes to
    // directElements.
    if (amfNameEquals(name, names.self)) {
        inside = true;
        appendAttributes(record, attributes);
        record.elementStack.push_back(name);
        return true;
    }
    if (!inside)
        return false;
    currentElement = name;
    if (amfNameEquals(name, names.device))
        record.addOpening(name);
    // Other sub-elements are not stacked, so their text is attributed to the nearest of the three
    // tracked elements.
    if (amfNameEquals(name, names.device) || amfNameEquals(name, names.rendering))
        record.elementStack.push_back(name);
    return true;
}

bool AMFParser::Impl::endTracked(AMFOutputTransform& record, bool& inside, const TrackedNames& names,
                                 const std::string& name)
{
    const bool self = amfNameEquals(name, names.self);
    if (!self && !inside)
        return false;
    if (self)
        inside = false;
    else
        currentElement.clear();
    // Mirrors the pushes in startTracked name for name; a different set of names here would leave
    // the wrong parent on top for the text that follows.
    if ((self || amfNameEquals(name, names.device) || amfNameEquals(name, names.rendering))
        && !record.elementStack.empty())
        record.elementStack.pop_back();
    return true;
}

bool AMFParser::Impl::HandleInputTransformStartElement(const std::string& name,
                                                       const XML_Char** attributes)
{
    return startTracked(inputTransform, inInputTransform, kInputNames, name, attributes);
}

bool AMFParser::Impl::HandleOutputTransformStartElement(const std::string& name,
                                                        const XML_Char** attributes)
{
    return startTracked(outputTransform, inOutputTransform, kOutputNames, name, attributes);
}

bool AMFParser::Impl::HandleLookTransformStartElement(const std::string& name,
                                                      const XML_Char** attributes)
{
    // Unlike the input and output sides, each look gets a record of its own, kept in document
    // order.
    if (amfNameEquals(name, "aces:lookTransform")) {
        inLookTransform = true;
        lookTransforms.push_back(std::make_shared<AMFTransform>());
        appendAttributes(*lookTransforms.back(), attributes);
        return true;
    }
    if (inLookTransform) {
        currentElement = name;
        // Every sub-element's opening is recorded, not just the device transform's, and no stack
        // is kept: all text of a look ends up in one flat list.
        if (!lookTransforms.empty())
            lookTransforms.back()->addOpening(name);
        return true;
    }
    return false;
}

bool AMFParser::Impl::HandleClipIdEndElement(const std::string& name)
{
    if (amfNameEquals(name, "aces:clipId")) {
        inClipId = false;
        return true;
    }
    if (inClipId) {
        currentElement.clear();
        return true;
    }
    return false;
}

bool AMFParser::Impl::HandlePipelineEndElement(const std::string& name)
{
    // The closing tag itself reports true and so still passes through the transform handlers.
    if (amfNameEquals(name, "aces:pipeline")) {
        inPipeline = false;
        return true;
    }
    return inPipeline;
}

bool AMFParser::Impl::HandleInputTransformEndElement(const std::string& name)
{
    return endTracked(inputTransform, inInputTransform, kInputNames, name);
}

bool AMFParser::Impl::HandleOutputTransformEndElement(const std::string& name)
{
    return endTracked(outputTransform, inOutputTransform, kOutputNames, name);
}

bool AMFParser::Impl::HandleLookTransformEndElement(const std::string& name)
{
    if (amfNameEquals(name, "aces:lookTransform")) {
        inLookTransform = false;
        return true;
    }
    if (inLookTransform) {
        currentElement.clear();
        return true;
    }
    return false;
}

void AMFParser::Impl::characterData(const std::string& chunk)
{
    // The entry list the text of the current element belongs to, if it is kept at all.
    std::vector<AMFEntry>* list = nullptr;
    // Chooses the list from the element on top of the stack, not from the current element, whose
    // name merely labels the entry.
    const auto route = [&](AMFOutputTransform& record, const char* self, const char* device) {
        const std::string parent = record.elementStack.empty() ? std::string()
                                                               : record.elementStack.back();
        if (amfNameEquals(parent, self))
            list = &record.directElements;
        else if (amfNameEquals(parent, device))
            list = &record.subElements;
        // Text under the (inverse) reference rendering transform is not needed.
    };
    // The transforms are tested in the same order as in startElement. Text with no current element
    // finds no list and is dropped.
    if (inInputTransform && !currentElement.empty()) {
        route(inputTransform, kInputNames.self, kInputNames.device);
    } else if (inOutputTransform) {
        if (!currentElement.empty())
            route(outputTransform, kOutputNames.self, kOutputNames.device);
    } else if (inLookTransform) {
        if (!currentElement.empty() && !lookTransforms.empty())
            list = &lookTransforms.back()->subElements;
    } else if (inClipId && !currentElement.empty()) {
        list = &clipIdElements;
    }
    if (!list)
        return;
    // Expat hands one run of text over in pieces (at line breaks, at entities): they are joined
    // until the next tag, so a value written on lines of its own reads as one.
    if (list == openText) {
        // The last entry exists whenever openText is set, since it is set right after an entry is
        // added and cleared by finishText.
        list->back().second += chunk;
        return;
    }
    finishText();
    list->emplace_back(currentElement, chunk);
    // The pointer refers to the list, not to an entry, so growth of the list does not invalidate
    // it. Look records are held through shared pointers, so growth of lookTransforms does not move
    // their lists either.
    openText = list;
}

void AMFParser::Impl::finishText()
{
    if (!openText)
        return;
    // White space around a value, and text that is only white space, mean nothing.
    std::string& text = openText->back().second;
    const char* const blanks = " \t\r\n";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) {
        // The whole entry goes, so the queries treat an element holding just blanks as if it were
        // absent.
        openText->pop_back();
    } else {
        // The tail is cut first, because cutting the front would shift the positions. "\n sRGB \n"
        // becomes "sRGB".
        text.erase(text.find_last_not_of(blanks) + 1);
        text.erase(0, first);
    }
    openText = nullptr;
}

// ------------------------------------------------------------------ clip name and queries

void AMFParser::Impl::processClipId()
{
    // Clip name and uuid rank equally: whichever comes first in the document is taken.
    for (const AMFEntry& entry : clipIdElements) {
        if (amfNameEquals(entry.first, "aces:clipName") || amfNameEquals(entry.first, "aces:uuid")) {
            clipName = entry.second;
            break;
        }
    }
    // Falls back on the file name without its folder and last extension: /show/shot_010.v2.amf
    // gives shot_010.v2. A name such as ".amf" leaves nothing, which the fixed text below covers.
    if (clipName.empty()) {
        const std::size_t slash = amfPath.rfind('/');
        std::string base = slash == std::string::npos ? amfPath : amfPath.substr(slash + 1);
        const std::size_t dot = base.rfind('.');
        if (dot != std::string::npos)
            base.erase(dot);
        clipName = base;
    }
    if (clipName.empty())
        clipName = "AMF Clip Name";
}

// The transform is skipped when its "applied" attribute reads true in any letter case; without the
// attribute, or with another value, it is to be applied.
bool AMFParser::Impl::mustApply(const AMFTransform& transform)
{
    for (const AMFEntry& attribute : transform.attributes)
        if (amfNameEquals(attribute.first, "applied") && amfNameEquals(attribute.second, "true"))
            return false;
    return true;
}

// Without a matching entry the output keeps what the caller put there; getFileDescription behaves
// the same way.
void AMFParser::Impl::getCCCId(const AMFTransform& transform, std::string& out)
{
    if (const std::string* text = firstNamed(transform.subElements, "cdl:ColorCorrectionRef"))
        out = *text;
}

void AMFParser::Impl::getFileDescription(const AMFTransform& transform, std::string& out)
{
    if (const std::string* text = firstNamed(transform.subElements, "aces:description"))
        out = *text;
}

void AMFParser::Impl::getPath(std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos)
        path.erase(slash);
    path += '/';
}

// Succeeds when the text holds exactly n finite numbers separated by blanks. The caller's array,
// which needs room for n values, is written after all checks pass, so a failure leaves it
// untouched and explains itself in why.
bool AMFParser::Impl::extractFloats(const std::string& text, int n, double values[], std::string& why)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    std::vector<double> read;
    const char* p = text.c_str();
    const char* const stop = p + text.size();
    while (p < stop) {
        while (p < stop && blank(*p))
            ++p;
        // Trailing blanks end here; otherwise an empty piece would be reported as a bad number.
        if (p == stop)
            break;
        const char* start = p;
        while (p < stop && !blank(*p))
            ++p;
        // from_chars takes no leading '+', and reads the same in every locale.
        const char* first = start != p && *start == '+' ? start + 1 : start;
        double value = 0.0;
        const auto result = std::from_chars(first, p, value, std::chars_format::general);
        // Just the first 32 characters are quoted, which keeps the message short for a long piece.
        const std::string piece(start, std::min<std::size_t>(p - start, 32));
        // The whole piece must be consumed, so "1,5" fails at the comma. A lone "+" leaves nothing
        // to read, and "+-1" is refused because skipping the plus would otherwise let it through
        // as -1. Range errors pass this test to get their own message, as for 1e999.
        if (result.ptr != p || first == p || (first != start && *first == '-')
            || (result.ec != std::errc() && result.ec != std::errc::result_out_of_range)) {
            why = "'" + piece + "' is not a number";
            return false;
        }
        if (result.ec == std::errc::result_out_of_range) {
            why = "'" + piece + "' is out of range";
            return false;
        }
        // from_chars accepts the words "inf" and "nan" as values, so they have to be turned away
        // here.
        if (!std::isfinite(value)) {
            why = "'" + piece + "' is not a finite number";
            return false;
        }
        read.push_back(value);
    }
    // Too many numbers fail as well as too few; empty text with n of 3 reports "it has 0 numbers".
    if (static_cast<int>(read.size()) != n) {
        why = "it has " + std::to_string(read.size()) + " number" + (read.size() == 1 ? "" : "s");
        return false;
    }
    std::copy(read.begin(), read.end(), values);
    return true;
}

// A file the document names must exist, and must lie inside the folders the read allows (the
// AMF file's own folder unless the caller says otherwise): a document cannot make the reader
// open an arbitrary file of the machine. Relative names resolve against the AMF's folder only.
void AMFParser::Impl::checkLutPath(const std::string& path) const
{
    const std::string missing = "File transform refers to path that does not exist: " + path;
    std::error_code error;
    fs::path candidate(path);
    if (candidate.is_relative()) {
        const std::size_t slash = amfPath.rfind('/');
        const fs::path folder = fs::absolute(slash == std::string::npos ? fs::path(".")
                                                                        : fs::path(amfPath.substr(0, slash + 1)),
                                             error);
        candidate = folder / candidate;
    }
    // Resolves links and ".." so that the folder test sees the real location: from /show/amf, the
    // name ../a.cube becomes /show/a.cube, which is not under /show/amf. It fails for a path that
    // does not exist.
    const fs::path real = fs::canonical(candidate, error);
    // A directory or other non-regular file gets the same message as a missing one.
    if (error || !fs::is_regular_file(real, error))
        throw std::runtime_error(missing);
    // One matching folder is enough; with an empty list the loop does nothing and the path is
    // refused.
    for (const std::string& root : allowedRoots)
        if (isInside(real, fs::path(root)))
            return;
    throw std::runtime_error("File transform refers to path outside the AMF's folder: " + path);
}

} // namespace OCIO_NAMESPACE
