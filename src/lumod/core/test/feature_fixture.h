// A feature manager made of stand-ins, a real config monitor pointing at a closed port, and the
// websocket server on a free port.
#pragma once

#include "TavoFeature.h"
#include "standins.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

inline quint16 freeLoopbackPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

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

    quint16 _wsPort = 0;
    std::unique_ptr<TavoFeature> _feature;
};
