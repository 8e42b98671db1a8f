#!/usr/bin/env python3
"""Generates the REST model classes and the OpenAPI components from schema.json.

Every object model and every enumeration shares one anatomy; this script holds
it once, as code templates, and fills in the per-class facts of the schema.

    generate_models.py SCHEMA OUTDIR          write the sources and openapi.json
    generate_models.py SCHEMA OUTDIR --list   print the files it would write
"""

import json
import os
import re
import sys

SCALARS = {
    # schema type: (C++ type, initial value or None for default construction)
    'bool': ('bool', 'false'),
    'int': ('int', '0'),
    'double': ('double', '0.0'),
    'QString': ('QString', None),
    'QByteArray': ('QByteArray', None),
    'QDateTime': ('QDateTime', None),
    'QList<double>': ('QList<double>', None),
    'QList<QString>': ('QList<QString>', None),
}


def flag_stem(key):
    """JSON key to snake case: "boardID" -> board_id, "lut1d_1" -> lut1d_1."""
    s = re.sub(r'([a-z0-9])([A-Z])', r'\1_\2', key)
    s = re.sub(r'([A-Z]+)([A-Z][a-z])', r'\1_\2', s)
    return s.lower()


def suffix(stem):
    return ''.join(p[:1].upper() + p[1:] for p in stem.split('_'))


def lower_first(s):
    return s[:1].lower() + s[1:]


def enumerator(text):
    text = re.sub(r'([a-z])([A-Z])', r'\1_\2', text)
    ident = re.sub(r'[^A-Za-z0-9]+', '_', text).strip('_').upper()
    if not ident or ident[0].isdigit():
        ident = 'V_' + ident
    return ident


def cpp_string(text):
    return json.dumps(text)


class Schema:
    def __init__(self, path):
        with open(path, encoding='utf-8') as f:
            data = json.load(f)
        self.data = data
        self.classes = data['classes']
        self.by_name = {c['name']: c for c in self.classes}
        for c in self.classes:
            if c['kind'] == 'enum':
                for v in c['values']:
                    if not v.isascii():
                        raise SystemExit('enumeration strings must be ASCII: %r' % v)
                names = [enumerator(v) for v in c['values']]
                seen = {}
                c['enumerators'] = []
                for n in names:
                    seen[n] = seen.get(n, 0) + 1
                    c['enumerators'].append(n if seen[n] == 1 else '%s_%d' % (n, seen[n]))
            else:
                for p in c['properties']:
                    t = p['type']
                    if t not in SCALARS and t not in self.by_name:
                        raise SystemExit('%s.%s: unknown type %s' % (c['name'], p['key'], t))
                    p['stem'] = flag_stem(p['key'])
                    p['suffix'] = suffix(p['stem'])
                    p['member'] = 'm_' + p['stem']
                    if t in SCALARS:
                        p['cpp'], p['init'] = SCALARS[t]
                        p['kind'] = 'scalar'
                    else:
                        p['cpp'], p['init'] = 'OAI' + t, None
                        p['kind'] = self.by_name[t]['kind']
                    p['getter'] = ('is' if t == 'bool' else 'get') + p['suffix']
                    p['setter'] = 'set' + p['suffix']
                    p['bounded'] = 'min' in p
                    p['lengthBounded'] = 'maxLength' in p


def header_object(schema, c):
    name = 'OAI' + c['name']
    deps = sorted({'OAI' + p['type'] for p in c['properties'] if p['kind'] != 'scalar'})
    out = header_begin(c, ('QByteArray', 'QDateTime', 'QJsonObject', 'QList', 'QMetaType', 'QString'),
                       ['OAIFieldIO.h', 'OAIObject.h'] + ['%s.h' % d for d in deps])
    out.append('class %s : public OAIObject {' % name)
    out.append('public:')
    out.append('    %s();' % name)
    out.append('    explicit %s(QString json);' % name)
    out.append('    ~%s() override;' % name)
    out.append('')
    out.append('    QJsonObject asJsonObject() const override;')
    out.append('    QString asJson() const override;')
    out.append('    void fromJson(QString jsonString) override;')
    out.append('    void fromJsonObject(QJsonObject json) override;')
    out.append('    bool isSet() const override;')
    out.append('    bool isValid() const override;')
    out.append('    virtual bool applyMinMaxConstraints();')
    out.append('    void initializeModel();')
    for p in c['properties']:
        t, m, s = p['cpp'], p['member'], p['stem']
        out.append('')
        out.append('    %s %s() const { return %s; }' % (t, p['getter'], m))
        if p['bounded']:
            lo, hi = fmt_num(p, p['min']), fmt_num(p, p['max'])
            out.append('    void %s(const %s &value) { %s = detail::clampTo<%s>(value, %s, %s); %s_isSet = true; }'
                       % (p['setter'], t, m, t, lo, hi, m))
        elif p['lengthBounded']:
            out.append('    void %s(const %s &value) { %s = detail::cutTo(value, %d); %s_isSet = true; }'
                       % (p['setter'], t, m, p['maxLength'], m))
        else:
            out.append('    void %s(const %s &value) { %s = value; %s_isSet = true; }' % (p['setter'], t, m, m))
        out.append('    bool is_%s_Set() const { return %s_isSet; }' % (s, m))
        out.append('    bool is_%s_Valid() const { return %s_isValid; }' % (s, m))
        if p['bounded']:
            out.append('    %s %sMin() const { return %s; }' % (t, lower_first(p['suffix']), fmt_num(p, p['min'])))
            out.append('    %s %sMax() const { return %s; }' % (t, lower_first(p['suffix']), fmt_num(p, p['max'])))
        elif p['lengthBounded']:
            out.append('    int %sMin() const { return %d; }' % (lower_first(p['suffix']), p['minLength']))
            out.append('    int %sMax() const { return %d; }' % (lower_first(p['suffix']), p['maxLength']))
    out.append('')
    out.append('private:')
    for p in c['properties']:
        init = (' = %s' % p['init']) if p['init'] else ''
        out.append('    %s %s%s;' % (p['cpp'], p['member'], init))
        out.append('    bool %s_isSet = false;' % p['member'])
        out.append('    bool %s_isValid = false;' % p['member'])
    out += header_end(name)
    return '\n'.join(out) + '\n'


def header_begin(c, system_includes, local_includes):
    """Generated-file banner, include guard and includes of a class header."""
    out = ['// Generated from model/schema.json by model/generator/generate_models.py.',
           '#ifndef OAI_%s_H' % c['name'].upper(), '#define OAI_%s_H' % c['name'].upper(), '']
    out += ['#include <%s>' % inc for inc in system_includes]
    out.append('')
    out += ['#include "%s"' % inc for inc in local_includes]
    out += ['', 'namespace OpenAPI {', '']
    return out


def header_end(name):
    """Closes the class and the namespace and declares the Qt meta-type."""
    return ['};', '', '} // namespace OpenAPI', '', 'Q_DECLARE_METATYPE(OpenAPI::%s)' % name, '', '#endif']


def fmt_num(p, v):
    if p['cpp'] == 'double':
        return repr(float(v))
    return str(int(v))


def constructors(name):
    """Default constructor, constructor from JSON text and destructor."""
    return ['%s::%s() { initializeModel(); }' % (name, name), '',
            '%s::%s(QString json)' % (name, name), '{', '    initializeModel();',
            '    fromJson(json);', '}', '',
            '%s::~%s() = default;' % (name, name), '']


def source_object(schema, c):
    name = 'OAI' + c['name']
    props = c['properties']
    out = []
    out.append('// Generated from model/schema.json by model/generator/generate_models.py.')
    out.append('#include "%s.h"' % name)
    out.append('')
    out.append('#include <QJsonDocument>')
    out.append('')
    out.append('namespace OpenAPI {')
    out.append('')
    out += constructors(name)
    out.append('void %s::initializeModel()' % name)
    out.append('{')
    for p in props:
        out.append('    %s_isSet = false;' % p['member'])
        out.append('    %s_isValid = false;' % p['member'])
    out.append('}')
    out.append('')
    out.append('void %s::fromJson(QString jsonString)' % name)
    out.append('{')
    out.append('    fromJsonObject(QJsonDocument::fromJson(jsonString.toUtf8()).object());')
    out.append('}')
    out.append('')
    out.append('void %s::fromJsonObject(QJsonObject json)' % name)
    out.append('{')
    for p in props:
        out.append('    detail::readField(json, QLatin1String(%s), %s, %s_isSet, %s_isValid);'
                   % (cpp_string(p['key']), p['member'], p['member'], p['member']))
    out.append('    applyMinMaxConstraints();')
    out.append('}')
    out.append('')
    out.append('QString %s::asJson() const' % name)
    out.append('{')
    out.append('    return QString::fromUtf8(QJsonDocument(asJsonObject()).toJson(QJsonDocument::Indented));')
    out.append('}')
    out.append('')
    out.append('QJsonObject %s::asJsonObject() const' % name)
    out.append('{')
    out.append('    QJsonObject obj;')
    for p in props:
        out.append('    detail::writeField(obj, QLatin1String(%s), %s, %s_isSet);'
                   % (cpp_string(p['key']), p['member'], p['member']))
    out.append('    return obj;')
    out.append('}')
    out.append('')
    out.append('bool %s::isSet() const' % name)
    out.append('{')
    if props:
        conds = ['detail::counts(%s, %s_isSet)' % (p['member'], p['member']) for p in props]
        out.append('    return ' + '\n        || '.join(conds) + ';')
    else:
        out.append('    return false;')
    out.append('}')
    out.append('')
    out.append('bool %s::isValid() const { return true; }' % name)
    out.append('')
    out.append('bool %s::applyMinMaxConstraints()' % name)
    out.append('{')
    out.append('    bool changed = false;')
    for p in props:
        m = p['member']
        if p['bounded']:
            lo, hi = fmt_num(p, p['min']), fmt_num(p, p['max'])
            out.append('    if (%s_isSet && (%s < %s || %s > %s)) {' % (m, m, lo, m, hi))
            out.append('        %s(%s);' % (p['setter'], m))
            out.append('        changed = true;')
            out.append('    }')
        elif p['lengthBounded']:
            out.append('    if (%s_isSet && %s.size() > %d) {' % (m, m, p['maxLength']))
            out.append('        %s(%s);' % (p['setter'], m))
            out.append('        changed = true;')
            out.append('    }')
    out.append('    return changed;')
    out.append('}')
    out.append('')
    out.append('} // namespace OpenAPI')
    return '\n'.join(out) + '\n'


def header_enum(schema, c):
    name = 'OAI' + c['name']
    etype = 'e' + name
    out = header_begin(c, ('QJsonValue', 'QMetaType', 'QString'), ['OAIEnum.h'])
    out.append('class %s : public OAIEnum {' % name)
    out.append('public:')
    out.append('    // 0 is no value; 1, 2, ... follow the order of the schema strings.')
    out.append('    enum %s : int {' % etype)
    out.append('        INVALID_VALUE_OPENAPI_GENERATED = 0,')
    for e, v in zip(c['enumerators'], c['values']):
        out.append('        %s, // %s' % (e, cpp_string(v)))
    out.append('    };')
    out.append('    static constexpr int valueCount = %d;' % len(c['values']))
    out.append('')
    out.append('    %s();' % name)
    out.append('    explicit %s(QString json);' % name)
    out.append('    ~%s() override;' % name)
    out.append('')
    out.append('    QJsonValue asJsonValue() const override;')
    out.append('    QString asJson() const override;')
    out.append('    void fromJson(QString jsonString) override;')
    out.append('    void fromJsonValue(QJsonValue json) override;')
    out.append('    bool isSet() const override { return m_value_isSet; }')
    out.append('    bool isValid() const override { return m_value_isValid; }')
    out.append('    virtual bool applyMinMaxConstraints() { return false; }')
    out.append('    void initializeModel();')
    out.append('')
    out.append('    %s getValue() const { return m_value; }' % etype)
    out.append('    void setValue(const %s &value) { m_value = value; m_value_isSet = true; }' % etype)
    out.append('')
    out.append('private:')
    out.append('    %s m_value = INVALID_VALUE_OPENAPI_GENERATED;' % etype)
    out.append('    bool m_value_isSet = false;')
    out.append('    bool m_value_isValid = false;')
    out += header_end(name)
    return '\n'.join(out) + '\n'


def source_enum(schema, c):
    name = 'OAI' + c['name']
    etype = 'e' + name
    out = []
    out.append('// Generated from model/schema.json by model/generator/generate_models.py.')
    out.append('#include "%s.h"' % name)
    out.append('')
    out.append('#include "OAIFieldIO.h"')
    out.append('')
    out.append('namespace OpenAPI {')
    out.append('')
    out.append('namespace {')
    out.append('const char *const k%sNames[] = {' % c['name'])
    for v in c['values']:
        out.append('    %s,' % cpp_string(v))
    out.append('};')
    out.append('} // namespace')
    out.append('')
    out += constructors(name)
    out.append('void %s::initializeModel()' % name)
    out.append('{')
    out.append('    m_value = INVALID_VALUE_OPENAPI_GENERATED;')
    out.append('    m_value_isSet = false;')
    out.append('    m_value_isValid = false;')
    out.append('}')
    out.append('')
    out.append('void %s::fromJson(QString jsonString)' % name)
    out.append('{')
    out.append('    const int n = detail::enumMatch(k%sNames, valueCount, jsonString);' % c['name'])
    out.append('    if (n == 0)')
    out.append('        return;')
    out.append('    m_value = static_cast<%s>(n);' % etype)
    out.append('    m_value_isSet = true;')
    out.append('    m_value_isValid = true;')
    out.append('}')
    out.append('')
    out.append('void %s::fromJsonValue(QJsonValue json)' % name)
    out.append('{')
    out.append('    fromJson(json.isString() ? json.toString() : QString());')
    out.append('    applyMinMaxConstraints();')
    out.append('}')
    out.append('')
    out.append('QString %s::asJson() const' % name)
    out.append('{')
    out.append('    return detail::enumText(k%sNames, valueCount, static_cast<int>(m_value));' % c['name'])
    out.append('}')
    out.append('')
    out.append('QJsonValue %s::asJsonValue() const { return QJsonValue(asJson()); }' % name)
    out.append('')
    out.append('} // namespace OpenAPI')
    return '\n'.join(out) + '\n'


def openapi_property(p):
    t = p['type']
    if t == 'bool':
        s = {'type': 'boolean'}
    elif t == 'int':
        s = {'type': 'integer', 'format': 'int32'}
    elif t == 'double':
        s = {'type': 'number', 'format': 'double'}
    elif t == 'QString':
        s = {'type': 'string'}
    elif t == 'QByteArray':
        s = {'type': 'string', 'format': 'byte'}
    elif t == 'QDateTime':
        s = {'type': 'string', 'format': 'date-time'}
    elif t == 'QList<double>':
        s = {'type': 'array', 'items': {'type': 'number', 'format': 'double'}}
    elif t == 'QList<QString>':
        s = {'type': 'array', 'items': {'type': 'string'}}
    else:
        return {'$ref': '#/components/schemas/' + t}
    if 'min' in p:
        s['minimum'] = p['min']
        s['maximum'] = p['max']
    if 'maxLength' in p:
        s['minLength'] = p['minLength']
        s['maxLength'] = p['maxLength']
    if 'default' in p:
        s['default'] = p['default']
    if p.get('description'):
        s['description'] = p['description']
    return s


def openapi_document(schema):
    schemas = {}
    for c in schema.classes:
        if c['kind'] == 'enum':
            s = {'type': 'string', 'enum': list(c['values'])}
            if 'default' in c:
                s['default'] = c['default']
        else:
            s = {'type': 'object',
                 'properties': {p['key']: openapi_property(p) for p in c['properties']}}
        schemas[c['name']] = s
    for n, s in schema.data.get('extraSchemas', {}).items():
        schemas[n] = s
    return {
        'openapi': '3.0.1',
        'info': {'title': schema.data['title'], 'version': schema.data['version']},
        'servers': [{'url': '/v2'}],
        'paths': {},
        'components': {'schemas': schemas},
    }


def fuzz_dictionary(schema):
    """libFuzzer dictionary: every JSON key and enumeration string."""
    words = set()
    for c in schema.classes:
        if c['kind'] == 'enum':
            words.update(json.dumps(v) for v in c['values'])
        else:
            words.update(json.dumps(p['key']) for p in c['properties'])
    return ''.join('%s\n' % json.dumps(w) for w in sorted(words))


def binary_keys_header(schema):
    """JSON keys whose values are Base64 bytes: the only texts allowed to be long."""
    keys = sorted({p['key'] for c in schema.classes if c['kind'] != 'enum'
                   for p in c['properties'] if p['type'] == 'QByteArray'})
    lines = ['// Generated from schema.json: JSON keys that carry Base64 bytes.',
             '#ifndef OAI_BINARYKEYS_H', '#define OAI_BINARYKEYS_H', '',
             'namespace OpenAPI {', '',
             'inline constexpr const char *kBinaryPropertyKeys[] = {%s};'
             % ', '.join(cpp_string(k) for k in keys), '',
             '} // namespace OpenAPI', '', '#endif', '']
    return '\n'.join(lines)


def outputs(schema):
    files = ['include/OAIBinaryKeys.h']
    for c in schema.classes:
        files.append('include/OAI%s.h' % c['name'])
        files.append('src/OAI%s.cpp' % c['name'])
    files.append('openapi.json')
    files.append('model.dict')
    return files


def write_file(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'w', encoding='utf-8') as f:
        f.write(text)


def main(argv):
    if len(argv) < 3:
        sys.exit(__doc__)
    schema = Schema(argv[1])
    outdir = argv[2]
    if '--list' in argv[3:]:
        print(';'.join(os.path.join(outdir, f) for f in outputs(schema)))
        return
    for c in schema.classes:
        if c['kind'] == 'enum':
            h, s = header_enum(schema, c), source_enum(schema, c)
        else:
            h, s = header_object(schema, c), source_object(schema, c)
        write_file(os.path.join(outdir, 'include', 'OAI%s.h' % c['name']), h)
        write_file(os.path.join(outdir, 'src', 'OAI%s.cpp' % c['name']), s)
    write_file(os.path.join(outdir, 'include', 'OAIBinaryKeys.h'), binary_keys_header(schema))
    write_file(os.path.join(outdir, 'model.dict'), fuzz_dictionary(schema))
    write_file(os.path.join(outdir, 'openapi.json'),
                     json.dumps(openapi_document(schema), indent=2, ensure_ascii=False) + '\n')


if __name__ == '__main__':
    main(sys.argv)
