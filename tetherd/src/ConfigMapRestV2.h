// The numbered parameters of the USB protocol mapped onto the web server daemon's REST
// resources: which resource and field holds each, how it is read and how it is written.
#pragma once

#include "DaemonRestClient.h"

#include <QString>
#include <string>
#include <unordered_map>

class ConfigMapRestV2 {
public:
    struct paramData {
        std::string name;
        bool isInt;
        bool isString;
    };

    explicit ConfigMapRestV2(DaemonRestClient client);
    virtual ~ConfigMapRestV2();

    bool paramExists(unsigned id) const;
    unsigned getParamIDFromName(const std::string &name) const;
    std::string getParamNameFromID(unsigned id) const;
    bool isParamIntType(unsigned id) const;
    bool isParamStringType(unsigned id) const;
    bool isParamWritable(unsigned id) const;

    QString getString(int device, unsigned id);
    int getInt(int device, unsigned id);
    // False for a read-only or unknown parameter (no request) and for a write portad refused.
    bool set(int device, unsigned id, const QString &text);
    bool set(int device, unsigned id, int value);

    bool get(const QString &path, QString &body) { return _client.get(path, body); }
    bool put(const QString &path, const QString &json) { return _client.put(path, json); }

private:
    void initParamMap();

    DaemonRestClient _client;
    std::unordered_map<unsigned, paramData> _params;
};
