"""Writes the stage-source table of stage_sources.json as a C++ header (lumod) or as an
ECMAScript module (the web UI).

usage: generate_stage_sources.py stage_sources.json --cpp OUT.h | --js OUT.js
"""
import json
import sys

NODE_BITS = {"1d": 1, "matrix": 2, "3d": 4}
KINDS = ("computed", "lutSet", "range", "decoder")


def load(path):
    with open(path, encoding="utf-8") as f:
        sources = json.load(f)["sources"]
    seen = set()
    for s in sources:
        if s.get("kind") not in KINDS:
            raise SystemExit("%s: entry %d: kind must be one of %s" % (path, s["entry"], ", ".join(KINDS)))
        nodes = s["nodes"]
        if not nodes or any(n not in NODE_BITS for n in nodes):
            raise SystemExit("%s: entry %d: unknown node kind in %s" % (path, s["entry"], nodes))
        for n in nodes:
            if (s["entry"], n) in seen:
                raise SystemExit("%s: entry %d named twice for %s" % (path, s["entry"], n))
            seen.add((s["entry"], n))
    return sources


def cpp_string(text):
    return json.dumps(text, ensure_ascii=True)


def write_cpp(sources, out):
    rows = []
    for s in sources:
        bits = " | ".join("k%s" % {"1d": "Lut1D", "matrix": "Matrix", "3d": "Lut3D"}[n] for n in s["nodes"])
        rows.append("    {%d, %s, %s, %s, %s}," % (
            s["entry"], bits, cpp_string(s.get("set", "")), cpp_string(s["text"]),
            "true" if s.get("overlay", True) else "false"))
    out.write("""// Generated from stage_sources.json by generate_stage_sources.py: do not edit.
#pragma once

namespace stagesources {

enum Node : unsigned { kLut1D = 1u, kMatrix = 2u, kLut3D = 4u };

struct Source
{
    int entry;
    unsigned nodes;
    const char* set;  // "BBC", "NBC" or empty
    const char* text;
    bool overlay;     // false: the pipeline text shows a passthrough
};

inline constexpr Source kSources[] = {
%s
};

// The source that entry `entry` names on a node of kind `node`, or nullptr.
inline const Source* find(int entry, Node node)
{
    for (const Source& s : kSources) {
        if (s.entry == entry && (s.nodes & node))
            return &s;
    }
    return nullptr;
}

// The name of a LUT-set entry (of either set), or nullptr.
inline const char* lutSetName(int entry)
{
    const Source* s = find(entry, kLut3D);
    return s && s->set[0] ? s->text : nullptr;
}

} // namespace stagesources
""" % "\n".join(rows))


def write_js(sources, out):
    rows = []
    for s in sources:
        row = {"entry": s["entry"], "kind": s["kind"], "nodes": s["nodes"], "text": s["text"]}
        if s.get("set"):
            row["set"] = s["set"]
        rows.append("    " + json.dumps(row, ensure_ascii=False) + ",")
    out.write("""// Generated from stage_sources.json by generate_stage_sources.py: do not edit.
// Built-in sources of the pipeline stages: entry number, kind ('computed', 'lutSet', 'range',
// 'decoder'), node kinds ('1d', 'matrix', '3d'), the LUT set of a LUT-set entry ('BBC', 'NBC')
// and the name lumod shows.
export const STAGE_SOURCES = [
%s
];
""" % "\n".join(rows))


def main(argv):
    if len(argv) != 3 or argv[1] not in ("--cpp", "--js"):
        raise SystemExit(__doc__)
    sources = load(argv[0])
    with open(argv[2], "w", encoding="utf-8") as out:
        (write_cpp if argv[1] == "--cpp" else write_js)(sources, out)


if __name__ == "__main__":
    main(sys.argv[1:])
