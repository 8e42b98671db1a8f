// A simulated board 0 in a folder of the test's own, a LUT personality on it with library and
// extra-data folders and a shared LUT store of its own, and the lines it logs.
#pragma once

#include "TavoFirmware.h"
#include "TavoLutDevice.h"
#include "tavosupport.h"

#include "kvx3sim/kvx3sim.h"

#include <QJsonObject>
#include <QString>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// The device with its protected members in reach and its set-ups counted.
class LutProbe : public TavoLutDevice
{
public:
    using TavoLutDevice::TavoLutDevice;
    using TavoLutDevice::deviceIndex;
    using TavoLutDevice::doColorCorrector;
    using TavoLutDevice::doProcAmp;
    using TavoLutDevice::initialize1DLUT;
    using TavoLutDevice::initialize3DLUT;
    using TavoLutDevice::initializeCSC;
    using TavoLutDevice::lut1DLibrary;
    using TavoLutDevice::lut3DLibrary;
    using TavoLutDevice::luts;
    using TavoLutDevice::matrixLibrary;
    using TavoLutDevice::pipelineInputConfig;
    using TavoLutDevice::set1DLUTData;
    using TavoLutDevice::set3DLUTData;
    using TavoLutDevice::setDynamicMatrixData;
    using TavoLutDevice::setMatrixData;
    using TavoLutDevice::stages;

    void setupDevice(bool force) override
    {
        ++setups;
        if (realSetup) {
            TavoLutDevice::setupDevice(force);
        } else if (frameStore.isEnabled()) {
            // What the set-up adopts for a fixed frame-store format.
            videoFormat = TavoSupport::convertToKVX3(frameStore.getFormat());
        }
    }
    // Identity tables and unity matrices on every node.
    bool identityEverywhere()
    {
        bool ok = initialize3DLUT() && initializeCSC(KVX3_CHANNEL2) && initializeCSC(KVX3_CHANNEL3);
        for (int c = 0; c < 4; ++c)
            ok = initialize1DLUT(static_cast<KVX3Channel>(c)) && ok;
        return ok;
    }

    int setups = 0;
    bool realSetup = false;
};

class LutBoard : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A device on board 0, initialised; started when asked.
    std::unique_ptr<LutProbe> makeDevice(bool startIt = false);
    std::unique_ptr<kvx3sim::Board>& board() { return _board; }

    // Board side: what a LUT unit (0-3 the 1D LUTs, 8 the 3D LUT) applies and its load count.
    Tavo1DLUTContainer latched1D(unsigned unit);
    std::unique_ptr<Tavo3DLUTContainer> latched3D();
    uint32_t loads(unsigned unit) { return _board->LutLoads(unit); }
    std::vector<uint32_t> allLoads();
    // The next DMA to the card fails.
    void failNextDma();

    // The shared store as another process sees it; a marker container written into it first
    // shows whether the device stored since.
    std::unique_ptr<TavoAllLutsContainer> storeContents();
    void markStore();
    bool storeStillMarked();

    // Library and extra-data files.
    std::string libDir() const { return _folder + "/lib"; }
    std::string extraDir() const { return _folder + "/extra-root"; }
    void writeFile(const std::string& path, const void* data, size_t bytes);
    void writeText(const std::string& path, const std::string& text);
    // As portad installs an entry's file: written beside the old one, then renamed over it.
    void installFile(const std::string& path, const void* data, size_t bytes);

    int logged(const QString& text) const;
    static void clearLines();

    std::string _folder;
    std::string _sim;
    QString _shmKey;
    std::unique_ptr<kvx3sim::Board> _board;
    std::unique_ptr<TavoFirmware> _firmware;
};

// Models from JSON text.
OpenAPI::OAIStage stageOf(const QString& json);
OpenAPI::OAIPipelineStages stagesOf(const QString& json);
// Seven stages, each enabled with the given entry (0: identity), none dynamic.
OpenAPI::OAIPipelineStages stagesWithEntries(const int entries[7]);
QList<OpenAPI::OAILibraryEntry> libraryOf(const QStringList& fileNames);

// A 1D table whose entry i holds (i + r, i + g, i + b) wrapped into 12 bits.
Tavo1DLUTContainer shifted1D(int r, int g, int b);
