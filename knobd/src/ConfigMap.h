// knobd's eleven parameters on the web server daemon's REST resources: what the panel shows is
// read from them, what the panel does is written to them. Every call makes its own request, so
// the main, button and LED threads share one map without a lock.
#pragma once

#include "DaemonRestClient.h"

#include <QList>
#include <QObject>
#include <QString>

class QTimer;

class ConfigMap : public QObject {
    Q_OBJECT
public:
    enum ParamId {
        PipelineBypassButton = 0,
        PipelineBypassUser = 1,
        DieTempAlarm = 2,
        Safeboot = 3,
        Identify = 4,
        FactoryReset = 5,
        ShutdownTime = 6,
        FanSpeed = 7,
        DieTemp = 8,
        BoardRevision = 9,
        ResetTime = 10,
    };
    Q_ENUM(ParamId)

    struct Watch {
        ParamId id;
        QString text; // always empty
        int last = 0;
    };

    ConfigMap(DaemonRestClient client, QObject *parent = nullptr);
    ~ConfigMap() override;

    // GETs the parameter's resource. False, with value 0 and no request, for a parameter that
    // is not read; value 0 also when the resource lacks the field.
    bool getInt(ParamId id, int &value);
    // PUT an object that holds only the parameter's field; false without a request for a
    // parameter that is not written with this type.
    bool set(ParamId id, int value);
    bool set(ParamId id, bool value);

    void watchForChange(ParamId id);

    bool get(const QString &path, QString &body) { return _client.get(path, body); }
    bool put(const QString &path, const QString &json) { return _client.put(path, json); }

    // The mapping itself, without a request.
    static const char *resource(ParamId id);
    // Fills value from a resource body; false when the parameter is not read.
    static bool readField(ParamId id, const QString &body, int &value);
    // The JSON body that writes value; empty when the parameter is not written with that type.
    static QString intBody(ParamId id, int value);
    static QString boolBody(ParamId id, bool value);

signals:
    void paramChanged(ConfigMap::ParamId id, QString text, uint value);

public slots:
    void checkWatches();

private:
    DaemonRestClient _client;
    QTimer *_watchTimer;
    QList<Watch> _watches;
};
