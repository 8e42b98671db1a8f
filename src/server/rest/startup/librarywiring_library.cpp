// The library component's classes behind the REST service's interfaces.
#include "librarywiring.h"

#include "OAIDefaultApiRequest.h"
#include "libraryhandler.h"
#include "libraryservices.h"
#include "socket.h"
#include "tavoupload.h"

namespace portad {

namespace {

// Null when there is no store or the store has no library handler. The static cast checks nothing,
// so a store given a handler of another class would break it.
LibraryHandler* handlerOf(TavoConfig* store)
{
    // The store's library handler is always one the factory below made.
    return store ? static_cast<LibraryHandler*>(store->libraryHandler()) : nullptr;
}

class Actions : public LibraryActionsInterface
{
public:
    // The handler must not be null, as the calls below use it unchecked; libraryActions sees to
    // that.
    explicit Actions(LibraryHandler* handler) : m_handler(handler) {}
    bool saveDynamicLuts() override { return m_handler->saveDynamicLuts(); }
    bool setLibraryControl(OpenAPI::OAILibraryControl control) override
    {
        return m_handler->setLibraryControl(control);
    }

private:
    // Borrowed from the store, so this object must not be used after the store is gone.
    LibraryHandler* m_handler;
};

class Uploads : public UploadReaderInterface
{
public:
    // One upload object serves both kinds of upload for as long as this wrapper lives.
    Uploads(TavoConfig* store, LibraryHandler* handler) : m_upload(store, handler) {}
    void uploadFile(OpenAPI::OAIDefaultApiRequest* request) override { m_upload.uploadFile(request); }
    void uploadMultipleFiles(OpenAPI::OAIDefaultApiRequest* request) override
    {
        m_upload.uploadMultipleFiles(request);
    }

private:
    TavoUpload m_upload;
};

} // namespace

TavoConfig::LibraryHandlerFactory libraryHandlerFactory()
{
    return LibraryHandler::factory();
}

std::unique_ptr<LibraryActionsInterface> libraryActions(TavoConfig* store)
{
    LibraryHandler* handler = handlerOf(store);
    // No handler means no object at all, so a caller needs to test only the returned pointer.
    return handler ? std::make_unique<Actions>(handler) : nullptr;
}

std::unique_ptr<UploadReaderInterface> uploadReader(TavoConfig* store)
{
    LibraryHandler* handler = handlerOf(store);
    return handler ? std::make_unique<Uploads>(store, handler) : nullptr;
}

} // namespace portad
