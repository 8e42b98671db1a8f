// What the REST service calls of the library component (the library handler that the
// configuration store owns, and the upload reader). The library component implements these;
// while it is absent the operations that need them answer an error.
#pragma once

#include "OAILibraryControl.h"

namespace OpenAPI {
class OAIDefaultApiRequest;
}

class LibraryActionsInterface
{
public:
    virtual ~LibraryActionsInterface() = default;

    // Writes the current dynamic LUTs from the shared LUT store into the saved-LUT file; false
    // when nothing could be saved.
    virtual bool saveDynamicLuts() = 0;
    // Performs the action on the library entry and stores the control (with "errorMsg" filled
    // on failure) as "libraryControl" of the status store; true when the action succeeded.
    virtual bool setLibraryControl(OpenAPI::OAILibraryControl control) = 0;
};

class UploadReaderInterface
{
public:
    virtual ~UploadReaderInterface() = default;

    // Read the multipart body from the request's raw socket, store and check the files, and
    // write the whole answer through the request (status on the socket, then
    // sendCustomResponse).
    virtual void uploadFile(OpenAPI::OAIDefaultApiRequest* request) = 0;
    virtual void uploadMultipleFiles(OpenAPI::OAIDefaultApiRequest* request) = 0;
};
