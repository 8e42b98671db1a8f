// The main program of the lumod probes: lumod's command line, signal handling and feature
// manager over the parts a probe gives (stand-ins for what is not built yet).
#pragma once

#include "TavoFeature.h"
#include "lumodsettings.h"
#include "quitsignals.h"

#include <QCoreApplication>
#include <QDebug>

inline int runLumodProbe(QCoreApplication& app, const lumodcore::FeatureParts& parts)
{
    LumodCommandLine commandLine = parseLumodCommandLine(app.arguments(), cardProbe());
    if (commandLine.outcome == LumodCommandLine::Exit)
        return commandLine.exitStatus;
    portad::installSignalHandlers();
    auto* feature = new TavoFeature(commandLine.settings, parts);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &app, [&feature] {
        qInfo() << "lumod shutting down";
        delete feature;
        feature = nullptr;
    });
    qInfo() << "lumod starting up";
    feature->initialize();
    return app.exec();
}
