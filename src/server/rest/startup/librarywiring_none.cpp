// Start-up without the library component.
#include "librarywiring.h"

#include "libraryservices.h"

namespace portad {

TavoConfig::LibraryHandlerFactory libraryHandlerFactory()
{
    // An empty factory is how main, unchanged, tells the store that there is no library handler to
    // create.
    return {};
}

std::unique_ptr<LibraryActionsInterface> libraryActions(TavoConfig*)
{
    return nullptr;
}

std::unique_ptr<UploadReaderInterface> uploadReader(TavoConfig*)
{
    return nullptr;
}

} // namespace portad
