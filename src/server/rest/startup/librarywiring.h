// How portad's start-up brings in the library component: the library handler that the
// configuration store creates and owns, and the library actions and upload reader that the
// REST handler calls. Without the library component in the build the store has no library
// handler and the operations that need one answer an error.
#pragma once

#include "tavoconfig.h"

#include <memory>

class LibraryActionsInterface;
class UploadReaderInterface;

namespace portad {

TavoConfig::LibraryHandlerFactory libraryHandlerFactory();
// The library actions of the store's library handler; null without one.
std::unique_ptr<LibraryActionsInterface> libraryActions(TavoConfig* store);
std::unique_ptr<UploadReaderInterface> uploadReader(TavoConfig* store);

} // namespace portad
