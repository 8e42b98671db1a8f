#!/usr/bin/env python3
"""Generates portad's REST layer and the paths of its OpenAPI document from routes.json.

  generate_api.py ROUTES OUT_DIR [--components OPENAPI_JSON] [--list]

Writes into OUT_DIR: the request object (OAIDefaultApiRequest.h/.cpp), the handler base
(OAIDefaultApiHandler.h/.cpp), the router's route tables (OAIApiRoutes.cpp), the declarations
and the store-backed bodies of the program handler's operation slots
(TavoWebServerApiHandlerOperations.inc, TavoWebServerApiHandlerStore.cpp) and, with
--components, openapi.yaml: the given document with the paths, tags and security added.
Python standard library only.
"""
import json
import os
import re
import sys

FILES = [
    "OAIDefaultApiRequest.h", "OAIDefaultApiRequest.cpp",
    "OAIDefaultApiHandler.h", "OAIDefaultApiHandler.cpp",
    "OAIApiRoutes.cpp",
    "TavoWebServerApiHandlerOperations.inc", "TavoWebServerApiHandlerStore.cpp",
]
HEADER = "// Generated from src/server/rest/api/routes.json by generate_api.py; do not edit.\n"


class Op:
    def __init__(self, d):
        self.name = d["op"]
        self.method = d["method"]
        self.path = d["path"]
        self.tag = d["tag"]
        self.summary = d["summary"]
        self.body = d.get("body", "none")
        self.answer = d.get("answer", "none")
        self.index = d.get("index", False)
        self.daemon_key = d.get("daemonKey", False)
        self.store = d.get("store")
        model = d.get("model")
        self.body_model = model if self.body in ("model", "list") else None
        self.answer_model = d.get("answerModel", model) if self.answer in ("model", "list") else None
        default_headers = ["application/json"] if self.method in ("GET", "PUT") else []
        self.headers = d.get("headers", default_headers)
        self.kinds = d.get("kinds", [])
        self.write_time = d.get("writeTime", False)

    def memo(self):
        """GETs of one stored section, by a getter without arguments: answers kept until a
        store changes (TavoConfig::memoAnswer)."""
        return (self.method == "GET" and self.answer == "model" and self.store is not None
                and re.fullmatch(r"\w+\(\)", self.store) is not None)

    # C++ types
    @staticmethod
    def cls(model):
        return "OAI" + model

    def body_type(self):
        if self.body == "list":
            return "QList<%s>" % self.cls(self.body_model)
        return self.cls(self.body_model)

    def answer_type(self):
        if self.answer == "list":
            return "QList<%s>" % self.cls(self.answer_model)
        if self.answer == "text":
            return "QString"
        return self.cls(self.answer_model)

    def signal_params(self, names=True):
        """Arguments of the operation's signal and handler slot."""
        params = []
        if self.index:
            params.append(("qint32", "devIdx"))
        if self.body in ("model", "list"):
            params.append((self.body_type(), "body"))
        elif self.body == "upload":
            params += [("OAIHttpFileElement", "file"), ("QString", "kind"), ("qint32", "entry")]
        elif self.body == "uploadMultiple":
            params += [("QList<OAIHttpFileElement>", "file"), ("QString", "kind"),
                       ("qint32", "entry"), ("QString", "selection")]
        if names:
            return ", ".join("%s %s" % p for p in params)
        return ", ".join(p[0] for p in params)

    def empty_args(self):
        """Arguments that carry nothing: what the request object emits for uploads."""
        if self.body == "upload":
            return "OAIHttpFileElement(), QString(), 0"
        if self.body == "uploadMultiple":
            return "QList<OAIHttpFileElement>(), QString(), 0, QString()"
        return ""

    def request_params(self):
        return "const QString& devIdx" if self.index else ""


def models_used(ops):
    names = set()
    for op in ops:
        for m in (op.body_model, op.answer_model):
            if m:
                names.add(m)
    return sorted(names)


# ---------------------------------------------------------------- request object

def request_header(ops):
    out = [HEADER, "#pragma once\n\n"]
    out.append("#include <QByteArray>\n#include <QIODevice>\n#include <QJsonDocument>\n#include <QList>\n#include <QMap>\n"
               "#include <QMultiMap>\n#include <QNetworkReply>\n#include <QObject>\n"
               "#include <QSharedPointer>\n#include <QString>\n\n")
    out.append('#include "OAIHelpers.h"\n#include "OAIHttpFileElement.h"\n')
    for m in models_used(ops):
        out.append('#include "%s.h"\n' % Op.cls(m))
    out.append('\nnamespace QHttpEngine {\nclass Socket;\n}\n\nnamespace OpenAPI {\n\n'
               'class OAIDefaultApiHandler;\n\n')
    out.append("""// One API request: parses what its operation needs, hands it to the handler's slot of the
// same name and writes the answer. Its QObject parent is the request's socket.
class OAIDefaultApiRequest : public QObject
{
    Q_OBJECT

public:
    OAIDefaultApiRequest(QHttpEngine::Socket* s, QSharedPointer<OAIDefaultApiHandler> handler);
    ~OAIDefaultApiRequest() override;

    QHttpEngine::Socket* getRawSocket();
    QMap<QString, QString> getRequestHeaders() const;
    void setResponseHeaders(const QMultiMap<QString, QString>& headers);

    // Raw answers: the bytes under the socket's own status and headers; closes the socket.
    void sendCustomResponse(const QByteArray& res, QNetworkReply::NetworkError error_type);
    void sendCustomResponse(QIODevice* res, QNetworkReply::NetworkError error_type);
    // A JSON answer already written out (a kept answer), with the response headers.
    void writeJsonBytes(const QByteArray& body);

""")
    out.append("    // Parsers, one per operation.\n")
    for op in ops:
        out.append("    void %sRequest(%s);\n" % (op.name, op.request_params()))
    out.append("\n    // Success writers.\n")
    for op in ops:
        arg = "" if op.answer == "none" else "const %s& res" % op.answer_type()
        out.append("    void %sResponse(%s);\n" % (op.name, arg))
    out.append("\n    // Error writers: a result keeps status 200, no result answers 404 with the text.\n")
    for op in ops:
        lead = "" if op.answer == "none" else "const %s& res, " % op.answer_type()
        out.append("    void %sError(%sQNetworkReply::NetworkError error_type, QString& error_str);\n"
                   % (op.name, lead))
    out.append("\n    // Status-code writers.\n")
    for op in ops:
        out.append("    void %sHttpStatusCode(qint32 statusCode, const QString& reason, "
                   "const QByteArray& body);\n" % op.name)
    out.append("\nsignals:\n")
    for op in ops:
        out.append("    void %s(%s);\n" % (op.name, op.signal_params()))
    out.append("""
private:
    // False when the request was already answered.
    bool setSocketResponseHeaders();
    // Body readers: false when the body was not JSON (already answered 400).
    bool readObjectBody(QJsonObject& object);
    bool readArrayBody(QJsonArray& array);
    // The device index of the path; -1 when the text is not a number.
    static qint32 deviceIndex(const QString& text);
    // Answer writers shared by all operations.
    void writeObject(const QJsonObject& object);
    void writeArray(const QJsonArray& array);
    void writeDocument(const QJsonDocument& document);
    void writeEmpty();
    void writeText(const QString& text);
    void writeErrorText(const QString& text);
    void writeStatus(qint32 statusCode, const QString& reason, const QByteArray& body);

    QMap<QString, QString> requestHeaders;
    QMap<QString, QString> responseHeaders;
    QHttpEngine::Socket* socket;
    QSharedPointer<OAIDefaultApiHandler> handler;
};

} // namespace OpenAPI
""")
    return "".join(out)


def request_source(ops):
    out = [HEADER, '#include "OAIDefaultApiRequest.h"\n\n#include "OAIDefaultApiHandler.h"\n\n'
           "#include <QJsonArray>\n#include <QJsonObject>\n\nnamespace OpenAPI {\n"]
    for op in ops:
        out.append("\nvoid OAIDefaultApiRequest::%sRequest(%s)\n{\n" % (op.name, op.request_params()))
        out.append("    connect(this, &OAIDefaultApiRequest::%s, handler.data(), "
                   "&OAIDefaultApiHandler::%s);\n" % (op.name, op.name))
        args = []
        if op.index:
            out.append("    const qint32 index = deviceIndex(devIdx);\n")
            args.append("index")
        if op.body == "model":
            out.append("    QJsonObject json;\n    if (!readObjectBody(json))\n        return;\n")
            out.append("    %s body;\n    ::OpenAPI::fromJsonValue(body, json);\n" % op.body_type())
            args.append("body")
        elif op.body == "list":
            out.append("    QJsonArray json;\n    if (!readArrayBody(json))\n        return;\n")
            out.append("    %s body;\n    ::OpenAPI::fromJsonValue(body, json);\n" % op.body_type())
            args.append("body")
        elif op.body in ("upload", "uploadMultiple"):
            args.append(op.empty_args())
        out.append("    emit %s(%s);\n}\n" % (op.name, ", ".join(args)))
    for op in ops:
        if op.answer == "none":
            out.append("\nvoid OAIDefaultApiRequest::%sResponse()\n{\n    writeEmpty();\n}\n" % op.name)
            out.append("\nvoid OAIDefaultApiRequest::%sError(QNetworkReply::NetworkError, "
                       "QString& error_str)\n{\n    writeErrorText(error_str);\n}\n" % op.name)
            continue
        t = op.answer_type()
        if op.answer == "model":
            write = "writeObject(::OpenAPI::toJsonValue(res).toObject());"
        elif op.answer == "list":
            write = "writeArray(::OpenAPI::toJsonValue(res).toArray());"
        else:
            write = "writeText(::OpenAPI::toStringValue(res));"
        out.append("\nvoid OAIDefaultApiRequest::%sResponse(const %s& res)\n{\n    %s\n}\n"
                   % (op.name, t, write))
        out.append("\nvoid OAIDefaultApiRequest::%sError(const %s& res, QNetworkReply::NetworkError, "
                   "QString&)\n{\n    %s\n}\n" % (op.name, t, write))
    for op in ops:
        out.append("\nvoid OAIDefaultApiRequest::%sHttpStatusCode(qint32 statusCode, const QString& "
                   "reason, const QByteArray& body)\n{\n    writeStatus(statusCode, reason, body);\n}\n"
                   % op.name)
    out.append("\n} // namespace OpenAPI\n")
    return "".join(out)


# ---------------------------------------------------------------- handler base

def handler_header(ops):
    out = [HEADER, "#pragma once\n\n#include <QList>\n#include <QObject>\n#include <QString>\n\n"
           '#include "OAIHttpFileElement.h"\n']
    for m in models_used(ops):
        out.append('#include "%s.h"\n' % Op.cls(m))
    out.append("""
namespace OpenAPI {

// One virtual slot per operation. This base answers every operation with an empty success
// answer through the request object that sent the call.
class OAIDefaultApiHandler : public QObject
{
    Q_OBJECT

public:
    OAIDefaultApiHandler();
    ~OAIDefaultApiHandler() override;

public slots:
""")
    for op in ops:
        out.append("    virtual void %s(%s);\n" % (op.name, op.signal_params()))
    out.append("};\n\n} // namespace OpenAPI\n")
    return "".join(out)


def handler_source(ops):
    out = [HEADER, '#include "OAIDefaultApiHandler.h"\n\n#include "OAIDefaultApiRequest.h"\n\n'
           "namespace OpenAPI {\n\nOAIDefaultApiHandler::OAIDefaultApiHandler() = default;\n\n"
           "OAIDefaultApiHandler::~OAIDefaultApiHandler() = default;\n"]
    for op in ops:
        params = op.signal_params(names=False)
        out.append("\nvoid OAIDefaultApiHandler::%s(%s)\n{\n" % (op.name, params))
        out.append("    auto* request = qobject_cast<OAIDefaultApiRequest*>(sender());\n"
                   "    if (request)\n")
        value = "" if op.answer == "none" else "%s()" % op.answer_type()
        out.append("        request->%sResponse(%s);\n}\n" % (op.name, value))
    out.append("\n} // namespace OpenAPI\n")
    return "".join(out)


# ---------------------------------------------------------------- router tables

def changes_settings(op):
    """C++ truth value: a write from a user (not a daemon-only status write)."""
    return "true" if op.method != "GET" and not op.daemon_key else "false"


def routes_source(ops):
    out = [HEADER, '#include "OAIApiRouter.h"\n\n#include "OAIDefaultApiRequest.h"\n\n'
           "namespace OpenAPI {\n\nnamespace {\n"]
    kinds = {}
    for op in ops:
        key = tuple(op.headers)
        if key not in kinds:
            name = "kContentTypes%d" % len(kinds)
            kinds[key] = name
            values = ", ".join('"%s"' % h for h in key)
            out.append("const char* const %s[] = {%s%snullptr};\n"
                       % (name, values, ", " if values else ""))
    out.append("} // namespace\n\nconst OAIFixedRoute kOAIFixedRoutes[] = {\n")
    fixed = [op for op in ops if not op.index]
    for op in fixed:
        out.append('    {"%s", "%s", &OAIDefaultApiRequest::%sRequest, %s, %s},\n'
                   % (op.method, op.path, op.name, kinds[tuple(op.headers)], changes_settings(op)))
    out.append("};\nconst int kOAIFixedRouteCount = %d;\n\n" % len(fixed))
    # Templates: the GETs, then the PUTs, each in the order of their paths' last segment.
    templated = [op for op in ops if op.index]
    templated.sort(key=lambda o: (o.method != "GET", o.path.rsplit("/", 1)[1].lower()))
    out.append("const OAIIndexRoute kOAIIndexRoutes[] = {\n")
    for op in templated:
        out.append('    {"%s", "%s", &OAIDefaultApiRequest::%sRequest, %s},\n'
                   % (op.method, op.path, op.name, changes_settings(op)))
    out.append("};\nconst int kOAIIndexRouteCount = %d;\n\n} // namespace OpenAPI\n" % len(templated))
    return "".join(out)


# ---------------------------------------------------------------- program handler

def program_declarations(ops):
    out = [HEADER]
    for op in ops:
        params = re.sub(r"\bOAI", "OpenAPI::OAI", op.signal_params())
        out.append("void %s(%s) override;\n" % (op.name, params))
    return "".join(out)


def program_source(ops):
    out = [HEADER, '#include "TavoWebServerApiHandler.h"\n\n#include "OAIDefaultApiRequest.h"\n'
           '#include "tavoconfig.h"\n\n#include <QJsonDocument>\n\nusing namespace OpenAPI;\n']
    for op in ops:
        if not op.store:
            continue
        out.append("\nvoid TavoWebServerApiHandler::%s(%s)\n{\n" % (op.name, op.signal_params()))
        out.append("    OAIDefaultApiRequest* request = apiRequest();\n    if (!request)\n        return;\n")
        if op.daemon_key:
            out.append("    if (!isRequestFromDaemon(request->getRequestHeaders())) {\n"
                       "        QString text = notPublicText();\n"
                       "        request->%sError(QNetworkReply::AuthenticationRequiredError, text);\n"
                       "        return;\n    }\n" % op.name)
        if op.method == "GET":
            if op.index:
                out.append("    if (!hasNetDevice(devIdx)) {\n"
                           "        request->setResponseHeaders({{\"Content-Type\", \"text/plain\"}});\n"
                           "        request->%sHttpStatusCode(404, QString(), noNetDeviceText().toUtf8());\n"
                           "        return;\n    }\n" % op.name)
            t = op.answer_type()
            if op.write_time:
                out.append("    request->setResponseHeaders(writeTimeHeaders(QStringLiteral(\"%s\")));\n" % op.path)
            if op.memo():
                out.append("    if (store) {\n"
                           "        request->writeJsonBytes(store->memoAnswer(\"%s\", [this]() {\n"
                           "            return QJsonDocument(store->%s.asJsonObject()).toJson();\n"
                           "        }));\n        return;\n    }\n" % (op.name, op.store))
            out.append("    %s result;\n    if (store)\n        result = store->%s;\n" % (t, op.store))
            out.append("    request->%sResponse(result);\n}\n" % op.name)
        else:
            if op.index:
                out.append("    if (store && !store->%s) {\n        QString text = noNetDeviceText();\n"
                           "        request->%sError(QNetworkReply::ContentNotFoundError, text);\n"
                           "        return;\n    }\n" % (op.store, op.name))
            else:
                out.append("    if (store)\n        store->%s;\n" % op.store)
            if op.write_time is True:
                out.append("    noteWritten(QStringLiteral(\"%s\"));\n" % op.path)
            elif op.write_time:
                # Only the writes that carry the field count: other daemons write other fields.
                field = re.sub(r"([A-Z])", lambda m: "_" + m.group(1).lower(), op.write_time)
                out.append("    if (body.is_%s_Set())\n        noteWritten(QStringLiteral(\"%s\"));\n"
                           % (field, op.path))
            out.append("    request->%sResponse();\n}\n" % op.name)
    return "".join(out)


# ---------------------------------------------------------------- OpenAPI document

def schema_ref(model):
    return {"$ref": "#/components/schemas/%s" % model}


def openapi_document(doc, ops, tags):
    doc = dict(doc)
    components = dict(doc.get("components", {}))
    components["securitySchemes"] = {
        "webLogin": {"type": "http", "scheme": "basic",
                     "description": "The web user's login, while login is enabled in the system configuration."},
        "daemonKey": {"type": "apiKey", "in": "header", "name": "X-API-KEY",
                      "description": "The key shared by the appliance's daemons."},
    }
    # The refusals as the daemon sends them: its own texts as plain text, and the HTTP layer's
    # error pages (written out in each operation: the answer validator takes a response's
    # content only from the operation itself).
    page = {"text/html": {"schema": {"type": "string"}}}
    bad_request = {"description": "The body is not a JSON document (of the kind the operation takes); "
                                  "the answer is the HTTP layer's error page.", "content": page}
    unauthorized = {"description": "Login required: no or wrong credentials; the answer is the HTTP "
                                   "layer's error page.",
                    "headers": {"WWW-Authenticate": {"schema": {"type": "string"},
                                                     "description": "Basic realm=\"ORVU Tintora\""}},
                    "content": page}
    not_found = {"description": "The operation was refused or failed: the text is the reason in double "
                                "quotes with a line feed before the closing quote (for example "
                                "\"Not available for public modification\", \"Problems encountered with "
                                "the library control call\", \"No network device with that index\"); "
                                "a path that no route serves is answered with no body.",
                 "content": {"text/plain": {"schema": {"type": "string"}}}}
    too_large = {"description": "The body is larger than the server accepts (PORTAD_MAX_JSON_BODY_BYTES); "
                                "the answer is the HTTP layer's error page.", "content": page}
    cross_origin = {"description": "Refused: a browser sent the request from a page of another origin "
                                   "(its Origin, or else its Referer, is not the Host addressed); the "
                                   "text is \"Error: cross-origin request refused\".",
                    "content": {"text/plain": {"schema": {"type": "string"}}}}
    slow_body = {"description": "The body did not arrive in time (PORTAD_BODY_TIMEOUT_MS, or slower "
                                "than PORTAD_MIN_BODY_BYTES_PER_SECOND); the connection then ends.",
                 "content": page}
    params = {"devIdx": {"name": "devIdx", "in": "path", "required": True,
                         "description": "index of the network device, counted from 0",
                         "schema": {"$ref": "#/components/schemas/DeviceIdx"}}}
    components["parameters"] = params
    doc["components"] = components
    doc["tags"] = tags
    doc["security"] = [{"webLogin": []}, {"daemonKey": []}]
    base = "/v2"
    paths = {}
    for op in ops:
        item = paths.setdefault(op.path[len(base):], {})
        o = {"tags": [op.tag], "summary": op.summary, "operationId": op.name}
        if op.index:
            o["parameters"] = [{"$ref": "#/components/parameters/devIdx"}]
        if op.body in ("model", "list"):
            schema = schema_ref(op.body_model)
            if op.body == "list":
                schema = {"type": "array", "items": schema}
            o["requestBody"] = {"required": True, "content": {"application/json": {"schema": schema}}}
        elif op.body in ("upload", "uploadMultiple"):
            kind = {"type": "string", "enum": op.kinds, "description": "library kind of the upload"}
            props = {"kind": kind,
                     "entry": {"type": "integer", "format": "int32", "description": "library entry"}}
            if op.body == "upload":
                kind["default"] = op.kinds[0]
                kind["description"] = ("library kind of the upload; \"update\" (also when no kind is "
                                       "sent) stores the file as the update package, the entry unused")
                props["file"] = {"type": "string", "format": "binary"}
            else:
                props["file"] = {"type": "array", "items": {"type": "string", "format": "binary"}}
                props["selection"] = {"type": "string", "description": "which of the files to keep"}
            o["requestBody"] = {"required": True, "content": {"multipart/form-data": {
                "schema": {"type": "object", "properties": props}}}}
        responses = {}
        if op.answer in ("model", "list"):
            schema = schema_ref(op.answer_model)
            if op.answer == "list":
                schema = {"type": "array", "items": schema}
            responses["200"] = {"description": "OK", "content": {"application/json": {"schema": schema}}}
            if op.write_time:
                responses["200"]["headers"] = {
                    "Last-Modified": {"schema": {"type": "string"},
                                      "description": "when the processing daemon last wrote the resource (an "
                                                     "HTTP date); absent while it has not written it since "
                                                     "portad started"},
                    "Date": {"schema": {"type": "string"}, "description": "the time of the answer (an HTTP date)"}}
        elif op.answer == "text":
            # As the upload code answers: an empty body on success, "Error: ", the upload's file,
            # kind and entry, and the reason on a refusal (the reason alone is kept in the library
            # control's "errorMsg"; the whole text, with its time, in the status messages).
            responses["200"] = {"description": "The upload was stored; the answer has no body."}
            refusal = {"text/plain": {"schema": {"type": "string", "pattern": "^Error: "}}}
            responses["400"] = {"description": "The upload was refused: the text is \"Error: \", what the upload "
                                               "was as far as the request gave it (\"grade.cube (kind lut_3d, "
                                               "entry 4): \") and the reason, with a line end.", "content": refusal}
            responses["500"] = {"description": "The upload handler is not ready: the text is "
                                               "\"Error: upload handler is not ready\".", "content": refusal}
        else:
            responses["200"] = {"description": "Done (headers only)."}
        if op.body in ("model", "list"):
            responses["400"] = bad_request
        responses["401"] = unauthorized
        if op.method not in ("GET", "HEAD", "OPTIONS"):
            responses["403"] = cross_origin
        responses["404"] = not_found
        if op.body != "none":
            responses["408"] = slow_body
            responses["413"] = too_large
        o["responses"] = responses
        if op.daemon_key:
            o["security"] = [{"daemonKey": []}]
        item[op.method.lower()] = o
    doc["paths"] = paths
    return doc


def yaml_scalar(v):
    if v is True:
        return "true"
    if v is False:
        return "false"
    if v is None:
        return "null"
    if isinstance(v, (int, float)):
        return json.dumps(v)
    return json.dumps(v, ensure_ascii=False)


def to_yaml(value, indent=0):
    """Block-style YAML; strings and keys are double-quoted JSON strings."""
    pad = "  " * indent
    lines = []
    if isinstance(value, dict):
        if not value:
            return pad + "{}\n"
        for k, v in value.items():
            key = json.dumps(str(k))
            if isinstance(v, (dict, list)) and v:
                lines.append("%s%s:\n%s" % (pad, key, to_yaml(v, indent + 1)))
            else:
                empty = "{}" if isinstance(v, dict) else "[]" if isinstance(v, list) else yaml_scalar(v)
                lines.append("%s%s: %s\n" % (pad, key, empty))
    elif isinstance(value, list):
        for v in value:
            if isinstance(v, (dict, list)) and v:
                body = to_yaml(v, indent + 1)
                lines.append("%s- %s" % (pad, body.lstrip()))
            else:
                empty = "{}" if isinstance(v, dict) else "[]" if isinstance(v, list) else yaml_scalar(v)
                lines.append("%s- %s\n" % (pad, empty))
    else:
        lines.append(pad + yaml_scalar(value) + "\n")
    return "".join(lines)


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main(argv):
    args = list(argv[1:])
    components = None
    if "--components" in args:
        i = args.index("--components")
        components = args[i + 1]
        del args[i:i + 2]
    listing = "--list" in args
    args = [a for a in args if a != "--list"]
    if len(args) != 2:
        sys.stderr.write(__doc__)
        return 2
    routes_path, out_dir = args
    if listing:
        print(";".join(os.path.join(out_dir, f) for f in FILES))
        return 0
    with open(routes_path, encoding="utf-8") as f:
        routes = json.load(f)
    ops = [Op(d) for d in routes["operations"]]
    names = [op.name for op in ops]
    if len(set(names)) != len(names):
        sys.stderr.write("duplicate operation names in %s\n" % routes_path)
        return 1
    os.makedirs(out_dir, exist_ok=True)
    outputs = {
        "OAIDefaultApiRequest.h": request_header(ops),
        "OAIDefaultApiRequest.cpp": request_source(ops),
        "OAIDefaultApiHandler.h": handler_header(ops),
        "OAIDefaultApiHandler.cpp": handler_source(ops),
        "OAIApiRoutes.cpp": routes_source(ops),
        "TavoWebServerApiHandlerOperations.inc": program_declarations(ops),
        "TavoWebServerApiHandlerStore.cpp": program_source(ops),
    }
    for name, text in outputs.items():
        write_if_changed(os.path.join(out_dir, name), text)
    if components:
        with open(components, encoding="utf-8") as f:
            doc = json.load(f)
        full = openapi_document(doc, ops, routes["tags"])
        write_if_changed(os.path.join(out_dir, "openapi.yaml"), to_yaml(full))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
