// A feature manager made of stand-ins, a real config monitor pointing at a port the test holds
// (nothing answers there), and the websocket server on another held port.
#pragma once

#include "TavoFeature.h"
#include "held_port.h"
#include "standins.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// Runs the event loop until the condition holds or the bound passes.
inline bool waitUntil(const std::function<bool()>& condition, int boundMs = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > boundMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Names every object after its role, so the recorder tells them apart.
template <class T>
lumodcore::WorkerFactory namedWorker(const char* name)
{
    return [name](const QVariantMap& s) -> QObject* {
        auto* w = new T(s);
        w->setObjectName(name);
        return w;
    };
}

lumodcore::FeatureParts standInParts();

class FeatureFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    // Lets every worker thread handle what was queued to it before now.
    void drainWorkers();

    HeldPort _restHold;
    HeldPort _wsHold;
    quint16 _wsPort = 0;
    std::unique_ptr<TavoFeature> _feature;
};
