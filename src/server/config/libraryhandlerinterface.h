// What the configuration store needs of the library handler: rebuilding the library lists it
// publishes, and the start-up preset recall. The library component implements it; the store
// owns the instance and hands it out to the REST service.
#pragma once

#include <QString>

class LibraryHandlerInterface
{
public:
    virtual ~LibraryHandlerInterface() = default;

    // Rebuilds the eight library lists, each through scanAndInsertLibrary.
    virtual void scanLibraries() = 0;
    // Builds a list of `entries` slots from the library folder of the type code and stores it
    // under key with TavoConfig::insertLibrary.
    virtual void scanAndInsertLibrary(QString code, QString key, int entries) = 0;
    // Recalls system preset `index` (1-based); false with a message in error on failure.
    virtual bool loadPreset(int index, QString& error) = 0;
    // Restores the dynamic LUTs saved for running without a start-up preset.
    virtual bool loadDynamicLutsWhenNoPreset(QString& error) = 0;
    // The private folder for work files (upload bodies as they arrive, staged slots).
    virtual QString workFolder() const = 0;
};
