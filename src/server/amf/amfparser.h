// Reader of ACES Metadata Files (AMF): turns the viewing pipeline an AMF describes (input
// transform, looks, output transform) into an OpenColorIO configuration, with every ACES
// transform ID resolved against the ACES reference configuration.
//
// Failures are exceptions derived from std::exception (OpenColorIO's Exception for document
// and configuration errors, std::runtime_error for files the document names).
#pragma once

#include <OpenColorIO/OpenColorIO.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace OCIO_NAMESPACE
{

// What a read found, for the caller's description of the entry.
struct AMFInfo
{
    std::string clipIdentifier;      // name of the clip's role ("amf_clip_" + cleaned clip name)
    std::string clipColorSpaceName;  // colour space the clip's pixels are in
    std::string inputColorSpaceName; // colour space made or chosen for the input transform
    int numLooksApplied = 0;         // looks marked applied that produced a look
    int numLooksToApply = 0;         // looks the viewing pipeline applies (not marked applied)
    std::string displayName;         // first display of the built configuration
    std::string viewName;            // first view of that display
};

// Bounds on what a read accepts.
struct AMFReadLimits
{
    std::size_t maxDocumentBytes = 4 * 1024 * 1024;
    int maxNestingDepth = 64;
    // Folders whose files the document may name; empty means the AMF file's own folder.
    std::vector<std::string> allowedRoots;
};

class AMFParser
{
public:
    AMFParser();
    ~AMFParser();
    AMFParser(const AMFParser&) = delete;
    AMFParser& operator=(const AMFParser&) = delete;

    ConstConfigRcPtr buildConfig(std::shared_ptr<AMFInfo> info, const char* path,
                                 const AMFReadLimits& limits = AMFReadLimits());

    class Impl;

private:
    Impl* m_impl = nullptr;
};

// Reads the AMF file at path into a new configuration and fills info.
ConstConfigRcPtr CreateFromAMF(std::shared_ptr<AMFInfo> info, const char* path,
                               const AMFReadLimits& limits = AMFReadLimits());

} // namespace OCIO_NAMESPACE
