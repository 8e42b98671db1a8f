#!/usr/bin/python3
"""Checks that static libraries form layers that depend only downwards.

Arguments: one NAME=ARCHIVE=LINKS per library, LINKS being the comma-separated libraries that
the library's CMake target links (others than the ones named on the command line are ignored;
a generator expression that wraps one name, such as $<TARGET_NAME_IF_EXISTS:name>, counts as it).
Two checks:
  - the link graph has no cycle: no library links one that links it back;
  - no archive uses a symbol that only a library it does not link (directly or through
    others) defines, e.g. a lower layer calling into the layer above it. Only strong
    definitions count: inline functions and templates are emitted weakly wherever used.
Prints the layers from the bottom up and exits with 0, or prints each fault and exits with 1.
"""
import re
import subprocess
import sys


def symbols(archive, *flags):
    out = subprocess.run(["nm", "--format=posix", *flags, archive],
                         capture_output=True, text=True, check=True).stdout
    result = {}
    member = archive
    for line in out.splitlines():
        if line.endswith(":") and "[" in line:
            member = line[line.index("[") + 1:line.rindex("]")]
            continue
        parts = line.split()
        if len(parts) >= 2:
            result.setdefault(parts[0], (parts[1], member))
    return result


def demangled(symbol):
    return subprocess.run(["c++filt", symbol], capture_output=True, text=True).stdout.strip()


def main(args):
    libs = {}
    for arg in args:
        name, archive, links = arg.split("=", 2)
        links = re.sub(r"\$<[A-Z_]+:([^>]*)>", r"\1", links)
        libs[name] = (archive, [l for l in links.split(",") if l])
    deps = {name: [l for l in links if l in libs] for name, (_, links) in libs.items()}

    faults = []
    order = []
    state = {}

    def visit(name, path):
        if state.get(name) == "done":
            return
        if state.get(name) == "open":
            cycle = path[path.index(name):] + [name]
            faults.append("link cycle: " + " -> ".join(cycle))
            return
        state[name] = "open"
        for dep in deps[name]:
            visit(dep, path + [name])
        state[name] = "done"
        order.append(name)

    for name in libs:
        visit(name, [])

    def below(name, seen=None):
        seen = set() if seen is None else seen
        for dep in deps[name]:
            if dep not in seen:
                seen.add(dep)
                below(dep, seen)
        return seen

    defined = {}
    used = {}
    for name, (archive, _) in libs.items():
        defined[name] = {s: m for s, (t, m) in symbols(archive, "--defined-only", "-g").items()
                         if t in "TDBR"}
        used[name] = {s: m for s, (t, m) in symbols(archive, "-u").items()
                      if s not in defined[name]}

    for name in libs:
        allowed = below(name) | {name}
        for other in libs:
            if other in allowed:
                continue
            uses = sorted(s for s in used[name] if s in defined[other])
            for s in uses[:5]:
                faults.append(f"{name} ({used[name][s]}) uses {demangled(s)} of {other} "
                              f"({defined[other][s]}), which it does not link")
            if len(uses) > 5:
                faults.append(f"  ... and {len(uses) - 5} more symbols of {other}")

    if faults:
        print("\n".join(faults))
        return 1
    for name in order:
        print(f"{name}: links {', '.join(deps[name]) or 'none of these'}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
