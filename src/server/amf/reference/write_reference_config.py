#!/usr/bin/python3
"""Writes the ACES reference configuration that portad ships for OpenColorIO libraries older
than 2.3 (which have no built-in ACES studio configuration).

The configuration is generated from studio-config-v2.1.0_aces-v1.3_ocio-v2.3.json beside this
script: the built-in studio configuration of OpenColorIO 2.3 as facts (names, families,
aliases, categories, encodings, transforms and ACES transform IDs of every entry, in its own
order; roles, displays, views and active lists). Every entry is written in the same order with
the same facts; descriptions are a line of our own followed by the entry's ACES transform IDs
and, where it has them, its "AMF Components" block. Transforms are the table's own, except for
the three builtin styles OpenColorIO 2.1 lacks, which are replaced by exact equivalents built
from 2.1's own transforms (see EQUIVALENTS).

Run with Debian's python3 (PyOpenColorIO, numpy):
    /usr/bin/python3 write_reference_config.py aces_reference_config.ocio
"""
import json
import os
import sys

import numpy as np
import PyOpenColorIO as ocio

TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                     "studio-config-v2.1.0_aces-v1.3_ocio-v2.3.json")

# ---------------------------------------------------------------- transforms

DIRECTIONS = {"forward": ocio.TRANSFORM_DIR_FORWARD, "inverse": ocio.TRANSFORM_DIR_INVERSE}
NEGATIVE_STYLES = {"clamp": ocio.NEGATIVE_CLAMP, "mirror": ocio.NEGATIVE_MIRROR,
                   "pass_thru": ocio.NEGATIVE_PASS_THRU, "linear": ocio.NEGATIVE_LINEAR}


def matrix_product(transform):
    """The 3x3 product of the matrices a transform's processor is made of."""
    proc = ocio.Config.CreateRaw().getProcessor(transform)
    product = np.identity(3)
    for t in proc.createGroupTransform():
        if isinstance(t, ocio.MatrixTransform):
            product = np.array(t.getMatrix()).reshape(4, 4)[:3, :3] @ product
    return product


def matrix_transform(m):
    flat = [0.0] * 16
    for r in range(3):
        for c in range(3):
            flat[r * 4 + c] = float(m[r][c])
    flat[15] = 1.0
    return ocio.MatrixTransform(matrix=flat)


def group_of(*transforms):
    g = ocio.GroupTransform()
    for t in transforms:
        g.appendTransform(t)
    return g


def display_p3():
    """CIE XYZ (D65) to Display P3: the XYZ to P3-D65 matrix of 2.1's gamma 2.6 P3-D65 display
    builtin, followed by the sRGB encoding."""
    xyz_to_p3 = matrix_product(ocio.BuiltinTransform("DISPLAY - CIE-XYZ-D65_to_G2.6-P3-D65"))
    return group_of(matrix_transform(xyz_to_p3),
                    ocio.ExponentWithLinearTransform(gamma=[2.4, 2.4, 2.4, 1.0],
                                                     offset=[0.055, 0.055, 0.055, 0.0],
                                                     direction=ocio.TRANSFORM_DIR_INVERSE))


def camera_curve(camera_style):
    """A camera's log curve alone: 2.1's camera builtin (curve, then gamut to ACES2065-1)
    followed by the inverse of its gamut matrix."""
    camera = ocio.BuiltinTransform(camera_style)
    return group_of(camera, matrix_transform(np.linalg.inv(matrix_product(camera))))


# Builtin styles OpenColorIO 2.1 does not have, and what stands in for them.
EQUIVALENTS = {
    "DISPLAY - CIE-XYZ-D65_to_DisplayP3": display_p3,
    "CURVE - CANON_CLOG2_to_LINEAR": lambda: camera_curve("CANON_CLOG2-CGAMUT_to_ACES2065-1"),
    "CURVE - CANON_CLOG3_to_LINEAR": lambda: camera_curve("CANON_CLOG3-CGAMUT_to_ACES2065-1"),
}


def triple(value, fourth=None):
    return [float(value)] * 3 + ([] if fourth is None else [fourth])


def builtin_transform(spec):
    style = spec["style"]
    return EQUIVALENTS[style]() if style in EQUIVALENTS else ocio.BuiltinTransform(style)


def group_transform(spec):
    g = group_of(*[transform(child) for child in spec.get("children", [])])
    if spec.get("name"):
        g.getFormatMetadata().setName(spec["name"])
    return g


def log_camera_transform(spec):
    t = ocio.LogCameraTransform(linSideBreak=triple(spec["lin_side_break"]))
    t.setBase(float(spec.get("base", 2.0)))
    t.setLogSideSlopeValue(triple(spec.get("log_side_slope", 1.0)))
    t.setLogSideOffsetValue(triple(spec.get("log_side_offset", 0.0)))
    t.setLinSideSlopeValue(triple(spec.get("lin_side_slope", 1.0)))
    t.setLinSideOffsetValue(triple(spec.get("lin_side_offset", 0.0)))
    if "linear_slope" in spec:
        t.setLinearSlopeValue(triple(spec["linear_slope"]))
    return t


def exponent_transform(spec):
    return ocio.ExponentTransform(value=triple(spec["value"], 1.0),
                                  negativeStyle=NEGATIVE_STYLES[spec.get("style", "clamp")])


def exponent_with_linear_transform(spec):
    return ocio.ExponentWithLinearTransform(gamma=triple(spec["gamma"], 1.0),
                                            offset=triple(spec["offset"], 0.0))


def plain_matrix_transform(spec):
    t = ocio.MatrixTransform(matrix=[float(v) for v in spec["matrix"]])
    if "offset" in spec:
        t.setOffset([float(v) for v in spec["offset"]])
    return t


KINDS = {
    "BuiltinTransform": builtin_transform,
    "GroupTransform": group_transform,
    "LogCameraTransform": log_camera_transform,
    "ExponentTransform": exponent_transform,
    "ExponentWithLinearTransform": exponent_with_linear_transform,
    "MatrixTransform": plain_matrix_transform,
}


def transform(spec):
    """The OpenColorIO transform a table entry describes."""
    t = KINDS[spec["kind"]](spec)
    direction = DIRECTIONS[spec.get("direction", "forward")]
    if direction != ocio.TRANSFORM_DIR_FORWARD:
        t.setDirection(direction)
    return t


# ---------------------------------------------------------------- descriptions

def description(first_line, entry):
    """Our own line, then the entry's ACES transform IDs, then its AMF components."""
    lines = [first_line]
    ids = entry.get("ACEStransformID", [])
    components = entry.get("AMF components", [])
    if ids:
        lines += [""] + ["ACEStransformID: " + i for i in ids]
    if components:
        lines += ["", "AMF Components", "--------------"] + ["ACEStransformID: " + i for i in components]
    return "\n".join(lines)


def space_wording(entry):
    name = entry["name"]
    if "to_scene_reference" in entry:
        return "Converts %s to ACES2065-1." % name
    if "from_scene_reference" in entry:
        return "Converts ACES2065-1 to %s." % name
    if "from_display_reference" in entry or "to_display_reference" in entry:
        return "Converts CIE XYZ (D65 white) to %s." % name
    if entry.get("isdata"):
        return "Data passed through unchanged."
    return "%s, a reference space of this configuration." % name


# ---------------------------------------------------------------- entries

# Where a table entry keeps its transforms, and in which direction each is set.
COLOURSPACE_TRANSFORMS = {"to_scene_reference": ocio.COLORSPACE_DIR_TO_REFERENCE,
                          "from_scene_reference": ocio.COLORSPACE_DIR_FROM_REFERENCE,
                          "to_display_reference": ocio.COLORSPACE_DIR_TO_REFERENCE,
                          "from_display_reference": ocio.COLORSPACE_DIR_FROM_REFERENCE}
NAMED_TRANSFORMS = {"transform": ocio.TRANSFORM_DIR_FORWARD,
                    "inverse_transform": ocio.TRANSFORM_DIR_INVERSE}
VIEW_TRANSFORMS = {"from_scene_reference": ocio.VIEWTRANSFORM_DIR_FROM_REFERENCE,
                   "to_scene_reference": ocio.VIEWTRANSFORM_DIR_TO_REFERENCE}
BIT_DEPTHS = {"32f": ocio.BIT_DEPTH_F32, "16f": ocio.BIT_DEPTH_F16}
ALLOCATIONS = {"uniform": ocio.ALLOCATION_UNIFORM, "lg2": ocio.ALLOCATION_LG2}


def set_transforms(item, entry, places):
    for key, direction in places.items():
        if key in entry:
            item.setTransform(transform(entry[key]), direction)


def set_naming(item, entry, first_line):
    """Name, aliases, family, categories, encoding and description: what colour spaces and
    named transforms share."""
    item.setName(entry["name"])
    for alias in entry.get("aliases", []):
        item.addAlias(alias)
    item.setFamily(entry.get("family", ""))
    for category in entry.get("categories", []):
        item.addCategory(category)
    item.setEncoding(entry.get("encoding", ""))
    item.setDescription(description(first_line, entry))


def colour_space(entry, reference):
    cs = ocio.ColorSpace(referenceSpace=reference)
    set_naming(cs, entry, space_wording(entry))
    cs.setEqualityGroup(entry.get("equalitygroup", ""))
    cs.setBitDepth(BIT_DEPTHS[entry.get("bitdepth", "32f")])
    cs.setIsData(bool(entry.get("isdata", False)))
    cs.setAllocation(ALLOCATIONS[entry.get("allocation", "uniform")])
    set_transforms(cs, entry, COLOURSPACE_TRANSFORMS)
    return cs


def named_transform(entry):
    nt = ocio.NamedTransform()
    set_naming(nt, entry, "The %s on its own." % entry["name"].replace(" - Curve", " curve"))
    set_transforms(nt, entry, NAMED_TRANSFORMS)
    return nt


def look(entry):
    return ocio.Look(name=entry["name"], processSpace=entry["process_space"],
                     transform=transform(entry["transform"]),
                     description=description("Look applied in %s." % entry["process_space"], entry))


def view_transform(entry):
    vt = ocio.ViewTransform(ocio.REFERENCE_SPACE_SCENE)
    vt.setName(entry["name"])
    vt.setDescription(description("Output rendering %s, from ACES2065-1 to CIE XYZ (D65 white)."
                                  % entry["name"], entry))
    set_transforms(vt, entry, VIEW_TRANSFORMS)
    return vt


# ---------------------------------------------------------------- configuration

def build(table):
    config = ocio.Config.CreateRaw()
    config.setVersion(2, 1)  # the newest profile Debian's OpenColorIO 2.1 reads
    config.setName("aces-reference-config_ocio-v2.1")
    config.setDescription(
        "ACES reference configuration for OpenColorIO libraries without built-in configurations. "
        "Its entries, names and ACES transform IDs are those of " + table["config"] + ".")
    config.removeDisplayView("sRGB", "Raw")
    config.removeColorSpace("Raw")

    sections = table["sections"]
    for entry in sections["looks"]:
        config.addLook(look(entry))
    for entry in sections["view_transforms"]:
        config.addViewTransform(view_transform(entry))
    for entry in sections["colorspaces"]:
        config.addColorSpace(colour_space(entry, ocio.REFERENCE_SPACE_SCENE))
    for entry in sections["display_colorspaces"]:
        config.addColorSpace(colour_space(entry, ocio.REFERENCE_SPACE_DISPLAY))
    for entry in sections["named_transforms"]:
        config.addNamedTransform(named_transform(entry))
    config.setDefaultViewTransformName(table["default_view_transform"])

    for view in table["shared_views"]:
        config.addSharedView(view["name"], view.get("view_transform", ""),
                             view.get("display_colorspace", view.get("colorspace", "")),
                             view.get("looks", ""), view.get("rule", ""), view.get("description", ""))
    for display, items in table["displays"].items():
        for item in items:
            if isinstance(item, list):
                for shared in item:
                    config.addDisplaySharedView(display, shared)
            else:
                config.addDisplayView(display, item["name"], item.get("view_transform", ""),
                                      item["colorspace"], item.get("looks", ""),
                                      item.get("rule", ""), item.get("description", ""))
    config.setActiveDisplays(", ".join(table["active_displays"]))
    config.setActiveViews(", ".join(table["active_views"]))
    config.setInactiveColorSpaces(", ".join(table["inactive_colorspaces"]))

    config.setRole("default", None)
    for role, space in table["roles"].items():
        config.setRole(role, space)
    rules = ocio.FileRules()
    rules.setDefaultRuleColorSpace(table["roles"]["aces_interchange"])
    config.setFileRules(rules)
    config.validate()
    return config


def main():
    with open(TABLE) as f:
        table = json.load(f)
    text = build(table).serialize()
    if len(sys.argv) > 1:
        with open(sys.argv[1], "w") as out:
            out.write(text)
    else:
        sys.stdout.write(text)


if __name__ == "__main__":
    main()
