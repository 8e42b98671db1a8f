// The body of the test programs that run lumod with some of its parts replaced by stand-ins:
// lumod's command line, signal handling and feature manager, with the build's parts adjusted.
#pragma once

#include "TavoFeature.h"
#include "feature_parts.h"
#include "lumodsettings.h"
#include "quitsignals.h"

#include <QCoreApplication>
#include <QDebug>

#include <functional>

inline int runLumodWithParts(int argc, char* argv[],
                             const std::function<void(lumodcore::FeatureParts&)>& adjust)
{
    QCoreApplication app(argc, argv);
    LumodCommandLine commandLine = parseLumodCommandLine(app.arguments(), cardProbe());
    if (commandLine.outcome == LumodCommandLine::Exit)
        return commandLine.exitStatus;
    portad::installSignalHandlers();

    lumodcore::FeatureParts parts = lumodcore::FeatureParts::ofThisBuild();
    adjust(parts);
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
