#!/usr/bin/python3
"""Writes the ACES reference configuration that portad ships for OpenColorIO libraries older
than 2.3 (which have no built-in ACES studio configuration).

The colour spaces, view transforms and looks carry the names, families, aliases and ACES
transform IDs (in their descriptions) of the ACES studio configuration
"studio-config-v2.1.0_aces-v1.3_ocio-v2.3". They are built from OpenColorIO 2.1's builtin
transforms; what 2.1 has no builtin for (ARRI LogC4, Blackmagic Gen5, the linear camera
gamuts, a few utility spaces) is built from plain log-camera and matrix transforms with the
curves and primaries the camera makers publish.

Run with Debian's python3 (PyOpenColorIO, numpy):
    /usr/bin/python3 write_reference_config.py aces_reference_config.ocio
"""
import sys

import numpy as np
import PyOpenColorIO as ocio

ID = "ACEStransformID: urn:ampas:aces:transformId:v1.5:"
CLF = "CLFtransformID: urn:aswf:ocio:transformId:1.0:"

# ---------------------------------------------------------------- colour maths

CAT02 = np.array([[0.7328, 0.4296, -0.1624], [-0.7036, 1.6975, 0.0061], [0.0030, 0.0136, 0.9834]])
BRADFORD = np.array([[0.8951, 0.2664, -0.1614], [-0.7502, 1.7135, 0.0367],
                     [0.0389, -0.0685, 1.0296]])
D65 = (0.3127, 0.3290)
ACES_WHITE = (0.32168, 0.33767)
AP0 = ((0.7347, 0.2653), (0.0, 1.0), (0.0001, -0.077))


def xy_to_XYZ(xy):
    x, y = xy
    return np.array([x / y, 1.0, (1.0 - x - y) / y])


def rgb_to_xyz(primaries, white):
    """The normalised primary matrix of an RGB space given by xy chromaticities."""
    p = np.array([xy_to_XYZ(c) for c in primaries]).T
    scale = np.linalg.solve(p, xy_to_XYZ(white))
    return p * scale


def adaptation(src_white, dst_white, cone):
    src = cone @ xy_to_XYZ(src_white)
    dst = cone @ xy_to_XYZ(dst_white)
    return np.linalg.inv(cone) @ np.diag(dst / src) @ cone


def to_ap0(primaries, white, cone=CAT02):
    """RGB (with its own white) to ACES2065-1, white adapted with the given cone response."""
    xyz_to_ap0 = np.linalg.inv(rgb_to_xyz(AP0, ACES_WHITE))
    return xyz_to_ap0 @ adaptation(white, ACES_WHITE, cone) @ rgb_to_xyz(primaries, white)


def matrix_of(transform):
    """The 3x3 matrix of a chain of purely linear transforms, read back from its processor."""
    cpu = ocio.Config.CreateRaw().getProcessor(transform).getDefaultCPUProcessor()
    cols = [cpu.applyRGB([1.0 if i == j else 0.0 for i in range(3)]) for j in range(3)]
    return np.array(cols).T


def last_matrix_of(style):
    """The final matrix of a camera builtin (curve followed by the gamut matrix)."""
    proc = ocio.Config.CreateRaw().getProcessor(ocio.BuiltinTransform(style))
    group = proc.createGroupTransform()
    matrices = [t for t in group if isinstance(t, ocio.MatrixTransform)]
    product = np.identity(3)
    for m in matrices:
        product = np.array(m.getMatrix()).reshape(4, 4)[:3, :3] @ product
    return product


def mtx(m):
    m = np.asarray(m, dtype=float)
    flat = [0.0] * 16
    for r in range(3):
        for c in range(3):
            flat[r * 4 + c] = float(m[r][c])
    flat[15] = 1.0
    return ocio.MatrixTransform(matrix=flat)


def group(*transforms):
    g = ocio.GroupTransform()
    for t in transforms:
        g.appendTransform(t)
    return g


def builtin(style):
    return ocio.BuiltinTransform(style)


# ARRI Wide Gamut 4 to ACES2065-1 as ARRI publishes it (CAT02 from D65); the test suite checks
# it against the primaries below.
AWG4_TO_AP0 = [[0.750957362824734131, 0.144422786709757084, 0.104619850465508965],
               [0.000821837079380207, 1.007397584885003194, -0.008219421964383583],
               [-0.000499952143533471, -0.000854177231436971, 1.001354129374970414]]
AWG4_PRIMARIES = ((0.7347, 0.2653), (0.1424, 0.8576), (0.0991, -0.0308))
BMD_GEN5_PRIMARIES = ((0.7177215, 0.3171181), (0.2280410, 0.8615690), (0.1005841, -0.0820452))
BMD_GEN5_WHITE = (0.3127170, 0.3290312)


def logc4_curve():
    """ARRI LogC4 decoding (log to linear) as a log-camera transform."""
    a = (2.0 ** 18 - 16.0) / 117.45
    b = (1023.0 - 95.0) / 1023.0
    c = 95.0 / 1023.0
    s = (7.0 * np.log(2.0) * 2.0 ** (7.0 - 14.0 * c / b)) / (a * b)
    t = (2.0 ** (14.0 * (-c / b) + 6.0) - 64.0) / a
    return ocio.LogCameraTransform(
        base=2.0, logSideSlope=[b / 14.0] * 3, logSideOffset=[c - 6.0 * b / 14.0] * 3,
        linSideSlope=[a] * 3, linSideOffset=[64.0] * 3, linSideBreak=[t] * 3,
        linearSlope=[1.0 / s] * 3, direction=ocio.TRANSFORM_DIR_INVERSE)


def bmd_gen5_curve():
    """Blackmagic Film Generation 5 decoding (log to linear)."""
    A, B, C, D, E = 0.08692876065, 0.005494072432, 0.5300133392, 8.283605932, 0.09246575342
    return ocio.LogCameraTransform(
        base=float(np.e), logSideSlope=[A] * 3, logSideOffset=[C] * 3, linSideSlope=[1.0] * 3,
        linSideOffset=[B] * 3, linSideBreak=[0.005] * 3, linearSlope=[D] * 3,
        direction=ocio.TRANSFORM_DIR_INVERSE)


REC709 = ((0.64, 0.33), (0.30, 0.60), (0.15, 0.06))
REC2020 = ((0.708, 0.292), (0.170, 0.797), (0.131, 0.046))
P3 = ((0.680, 0.320), (0.265, 0.690), (0.150, 0.060))

# ---------------------------------------------------------------- colour spaces

SCENE, DISPLAY = ocio.REFERENCE_SPACE_SCENE, ocio.REFERENCE_SPACE_DISPLAY


def camera(vendor, log_name, log_aliases, lin_name, lin_aliases, ids, clf, curve, to_ap0_m):
    """A camera log space and its linear twin."""
    return [
        dict(name=lin_name, aliases=lin_aliases, family="Input/" + vendor,
             description="Convert %s to ACES2065-1\n\n%s%s" % (lin_name, CLF, clf[1]),
             to_ref=mtx(to_ap0_m), encoding="scene-linear"),
        dict(name=log_name, aliases=log_aliases, family="Input/" + vendor,
             description="Convert %s to ACES2065-1\n\n%s%s%s" % (
                 log_name, CLF, clf[0], "".join("\n" + ID + i for i in ids)),
             to_ref=group(curve, mtx(to_ap0_m)) if not isinstance(curve, str) else builtin(curve),
             encoding="log"),
    ]


def camera_spaces():
    out = []
    out += camera("ARRI", "ARRI LogC3 (EI800)", ["arri_logc3_ei800", "Input - ARRI - V3 LogC (EI800) - Wide Gamut"],
                  "Linear ARRI Wide Gamut 3", ["lin_arri_wide_gamut_3", "Input - ARRI - Linear - ALEXA Wide Gamut", "lin_awg3"],
                  ["IDT.ARRI.Alexa-v3-logC-EI800.a1.v2"],
                  ("ARRI:Input:ARRI_LogC3_EI800_to_ACES2065-1:1.0", "ARRI:Input:Linear_ARRI_Wide_Gamut_3_to_ACES2065-1:1.0"),
                  "ARRI_ALEXA-LOGC-EI800-AWG_to_ACES2065-1",
                  last_matrix_of("ARRI_ALEXA-LOGC-EI800-AWG_to_ACES2065-1"))
    out += camera("ARRI", "ARRI LogC4", ["arri_logc4"],
                  "Linear ARRI Wide Gamut 4", ["lin_arri_wide_gamut_4", "lin_awg4"],
                  ["IDT.ARRI.ARRI-LogC4.a1.v1"],
                  ("ARRI:Input:ARRI_LogC4_to_ACES2065-1:1.0", "ARRI:Input:Linear_ARRI_Wide_Gamut_4_to_ACES2065-1:1.0"),
                  logc4_curve(), AWG4_TO_AP0)
    out += camera("BlackmagicDesign", "BMDFilm WideGamut Gen5", ["bmdfilm_widegamut_gen5"],
                  "Linear BMD WideGamut Gen5", ["lin_bmd_widegamut_gen5"],
                  ["IDT.BlackmagicDesign.BMDFilm_WideGamut_Gen5.a1.v1"],
                  ("BlackmagicDesign:Input:BMDFilm_WideGamut_Gen5_to_ACES2065-1:1.0",
                   "BlackmagicDesign:Input:Linear_BMD_WideGamut_Gen5_to_ACES2065-1:1.0"),
                  bmd_gen5_curve(), to_ap0(BMD_GEN5_PRIMARIES, BMD_GEN5_WHITE))
    canon_lin = last_matrix_of("CANON_CLOG2-CGAMUT_to_ACES2065-1")
    out += camera("Canon", "CanonLog2 CinemaGamut D55", ["canonlog2_cinemagamut_d55", "Input - Canon - Canon-Log2 - Cinema Gamut Daylight"],
                  "Linear CinemaGamut D55", ["lin_cinemagamut_d55", "Input - Canon - Linear - Canon Cinema Gamut Daylight"],
                  ["IDT.Canon.CLog2_CGamut_D55.a1.v1"],
                  ("Canon:Input:CanonLog2_CinemaGamut-D55_to_ACES2065-1:1.0", "Canon:Input:Linear-CinemaGamut-D55_to_ACES2065-1:1.0"),
                  "CANON_CLOG2-CGAMUT_to_ACES2065-1", canon_lin)
    log3 = camera("Canon", "CanonLog3 CinemaGamut D55", ["canonlog3_cinemagamut_d55", "Input - Canon - Canon-Log3 - Cinema Gamut Daylight"],
                  "Linear CinemaGamut D55", [], ["IDT.Canon.CLog3_CGamut_D55.a1.v1"],
                  ("Canon:Input:CanonLog3_CinemaGamut-D55_to_ACES2065-1:1.0", ""),
                  "CANON_CLOG3-CGAMUT_to_ACES2065-1", canon_lin)
    out.append(log3[1])  # the linear twin is shared with Canon Log 2
    out += camera("Panasonic", "V-Log V-Gamut", ["vlog_vgamut", "Input - Panasonic - V-Log - V-Gamut"],
                  "Linear V-Gamut", ["lin_vgamut", "Input - Panasonic - Linear - V-Gamut"],
                  ["IDT.Panasonic.VLog_VGamut.a1.v1"],
                  ("Panasonic:Input:VLog-VGamut_to_ACES2065-1:1.0", "Panasonic:Input:Linear-VGamut_to_ACES2065-1:1.0"),
                  "PANASONIC_VLOG-VGAMUT_to_ACES2065-1", last_matrix_of("PANASONIC_VLOG-VGAMUT_to_ACES2065-1"))
    out += camera("RED", "Log3G10 REDWideGamutRGB", ["log3g10_redwidegamutrgb", "Input - RED - REDLog3G10 - REDWideGamutRGB"],
                  "Linear REDWideGamutRGB", ["lin_redwidegamutrgb", "Input - RED - Linear - REDWideGamutRGB"],
                  ["IDT.RED.Log3G10_REDWideGamutRGB.a1.v1"],
                  ("RED:Input:Log3G10_REDWideGamutRGB_to_ACES2065-1:1.0", "RED:Input:Linear_REDWideGamutRGB_to_ACES2065-1:1.0"),
                  "RED_LOG3G10-RWG_to_ACES2065-1", last_matrix_of("RED_LOG3G10-RWG_to_ACES2065-1"))
    sony = [("S-Log3 S-Gamut3", "slog3_sgamut3", "Linear S-Gamut3", "lin_sgamut3", "SLog3_SGamut3",
             "SONY_SLOG3-SGAMUT3_to_ACES2065-1", "SLog3-SGamut3"),
            ("S-Log3 S-Gamut3.Cine", "slog3_sgamutcine", "Linear S-Gamut3.Cine", "lin_sgamut3cine",
             "SLog3_SGamut3Cine", "SONY_SLOG3-SGAMUT3.CINE_to_ACES2065-1", "SLog3-SGamut3.Cine"),
            ("S-Log3 Venice S-Gamut3", "slog3_venice_sgamut3", "Linear Venice S-Gamut3",
             "lin_venice_sgamut3", "Venice_SLog3_SGamut3", "SONY_SLOG3-SGAMUT3-VENICE_to_ACES2065-1",
             "Venice_SLog3-SGamut3"),
            ("S-Log3 Venice S-Gamut3.Cine", "slog3_venice_sgamut3cine", "Linear Venice S-Gamut3.Cine",
             "lin_venice_sgamut3cine", "Venice_SLog3_SGamut3Cine",
             "SONY_SLOG3-SGAMUT3.CINE-VENICE_to_ACES2065-1", "Venice_SLog3-SGamut3.Cine")]
    for log_name, log_alias, lin_name, lin_alias, idt, style, clf in sony:
        out += camera("Sony", log_name, [log_alias], lin_name, [lin_alias],
                      ["IDT.Sony.%s.a1.v1" % idt],
                      ("Sony:Input:%s_to_ACES2065-1:1.0" % clf, "Sony:Input:Linear_%s_to_ACES2065-1:1.0" % clf.replace("SLog3-", "")),
                      style, last_matrix_of(style))
    return out


def utility_spaces():
    rec709_to_ap0 = to_ap0(REC709, D65, BRADFORD)
    return [
        dict(name="Camera Rec.709", aliases=["camera_rec709", "Utility - Rec.709 - Camera"],
             family="Utility/ITU",
             description="Convert ACES2065-1 to Rec.709 camera OETF Rec.709 primaries, D65 white point\n\n"
                         + CLF + "ITU:Utility:AP0_to_Camera_Rec709:1.0",
             to_ref=group(ocio.ExponentWithLinearTransform(gamma=[1 / 0.45] * 3 + [1.0],
                                                           offset=[0.099] * 3 + [0.0]),
                          mtx(rec709_to_ap0)),
             encoding="sdr-video"),
        dict(name="Linear Rec.709 (sRGB)", aliases=["lin_rec709_srgb", "Utility - Linear - Rec.709", "lin_rec709", "lin_srgb"],
             family="Utility", description="Convert ACES2065-1 to linear Rec.709 primaries, D65 white point\n\n"
                                           + CLF + "OCIO:Utility:AP0_to_Linear_Rec709:1.0",
             to_ref=mtx(rec709_to_ap0), encoding="scene-linear"),
        dict(name="Linear P3-D65", aliases=["lin_p3d65", "Utility - Linear - P3-D65"], family="Utility",
             description="Convert ACES2065-1 to linear P3 primaries, D65 white point\n\n"
                         + CLF + "OCIO:Utility:AP0_to_Linear_P3-D65:1.0",
             to_ref=mtx(to_ap0(P3, D65, BRADFORD)), encoding="scene-linear"),
        dict(name="Linear Rec.2020", aliases=["lin_rec2020", "Utility - Linear - Rec.2020"], family="Utility",
             description="Convert ACES2065-1 to linear Rec.2020 primaries, D65 white point\n\n"
                         + CLF + "OCIO:Utility:AP0_to_Linear_Rec2020:1.0",
             to_ref=mtx(to_ap0(REC2020, D65, BRADFORD)), encoding="scene-linear"),
        dict(name="sRGB - Texture", aliases=["srgb_tx", "Utility - sRGB - Texture", "srgb_texture", "Input - Generic - sRGB - Texture"],
             family="Utility", description="Convert ACES2065-1 to sRGB\n\n" + CLF + "OCIO:Utility:AP0_to_sRGB-Texture:1.0",
             to_ref=group(ocio.ExponentWithLinearTransform(gamma=[2.4] * 3 + [1.0], offset=[0.055] * 3 + [0.0]),
                          mtx(rec709_to_ap0)),
             encoding="sdr-video"),
    ]


def aces_spaces():
    def csc(name, aliases, to_id, from_id, style, clf, encoding):
        return dict(name=name, aliases=aliases, family="ACES",
                    description="Convert %s to ACES2065-1\n\n%s%s\n%s%s\n%s%s" % (
                        name, CLF, clf, ID, to_id, ID, from_id),
                    to_ref=builtin(style), encoding=encoding)
    return [
        dict(name="ACES2065-1", aliases=["aces2065_1", "ACES - ACES2065-1", "lin_ap0"], family="ACES",
             description="The \"Academy Color Encoding System\" reference colorspace.",
             to_ref=None, encoding="scene-linear"),
        csc("ACEScc", ["ACES - ACEScc", "acescc_ap1"], "ACEScsc.Academy.ACEScc_to_ACES.a1.0.3",
            "ACEScsc.Academy.ACES_to_ACEScc.a1.0.3", "ACEScc_to_ACES2065-1",
            "ACES:ACEScc_to_ACES2065-1:1.0", "log"),
        csc("ACEScct", ["ACES - ACEScct", "acescct_ap1"], "ACEScsc.Academy.ACEScct_to_ACES.a1.0.3",
            "ACEScsc.Academy.ACES_to_ACEScct.a1.0.3", "ACEScct_to_ACES2065-1",
            "ACES:ACEScct_to_ACES2065-1:1.0", "log"),
        csc("ACEScg", ["ACES - ACEScg", "lin_ap1"], "ACEScsc.Academy.ACEScg_to_ACES.a1.0.3",
            "ACEScsc.Academy.ACES_to_ACEScg.a1.0.3", "ACEScg_to_ACES2065-1",
            "ACES:ACEScg_to_ACES2065-1:1.0", "scene-linear"),
        csc("ADX10", ["Input - ADX - ADX10"], "ACEScsc.Academy.ADX10_to_ACES.a1.0.3",
            "ACEScsc.Academy.ACES_to_ADX10.a1.0.3", "ADX10_to_ACES2065-1",
            "ACES:ADX10_to_ACES2065-1:1.0", "log"),
        csc("ADX16", ["Input - ADX - ADX16"], "ACEScsc.Academy.ADX16_to_ACES.a1.0.3",
            "ACEScsc.Academy.ACES_to_ADX16.a1.0.3", "ADX16_to_ACES2065-1",
            "ACES:ADX16_to_ACES2065-1:1.0", "log"),
    ]


def odt_ids(*names):
    return "".join("\n%sODT.Academy.%s\n%sInvODT.Academy.%s" % (ID, n, ID, n) for n in names)


def rrtodt_ids(*names):
    return "".join("\n%sRRTODT.Academy.%s\n%sInvRRTODT.Academy.%s" % (ID, n, ID, n) for n in names)


def display_spaces():
    def disp(name, aliases, style, what, ids):
        return dict(name=name, aliases=aliases, family="Display",
                    description="Convert CIE XYZ (D65 white) to %s\n\n%sOCIO:Display:%s:1.0%s" % (
                        what, CLF, style.replace("DISPLAY - ", ""), ids),
                    from_ref=builtin(style), encoding="sdr-video")
    spaces = [
        dict(name="CIE-XYZ-D65", aliases=["cie_xyz_d65"], family="",
             description="The \"CIE XYZ (D65)\" display connection colorspace.",
             from_ref=None, encoding="display-linear"),
        disp("sRGB - Display", ["srgb_display"], "DISPLAY - CIE-XYZ-D65_to_sRGB", "sRGB (piecewise EOTF)",
             odt_ids("RGBmonitor_100nits_dim.a1.0.3", "RGBmonitor_D60sim_100nits_dim.a1.0.3")),
        disp("Rec.1886 Rec.709 - Display", ["rec1886_rec709_display", "Output - Rec.709"],
             "DISPLAY - CIE-XYZ-D65_to_REC.1886-REC.709", "Rec.1886/Rec.709 (HD video)",
             odt_ids("Rec709_100nits_dim.a1.0.3", "Rec709_D60sim_100nits_dim.a1.0.3")),
        disp("Rec.1886 Rec.2020 - Display", ["rec1886_rec2020_display", "Output - Rec.2020"],
             "DISPLAY - CIE-XYZ-D65_to_REC.1886-REC.2020", "Rec.1886/Rec.2020 (UHD video)",
             odt_ids("Rec2020_100nits_dim.a1.0.3", "Rec2020_P3D65limited_100nits_dim.a1.1.0",
                     "Rec2020_Rec709limited_100nits_dim.a1.1.0")),
        disp("Rec.2100-HLG - Display", ["rec2100_hlg_display"],
             "DISPLAY - CIE-XYZ-D65_to_REC.2100-HLG-1000nit", "Rec.2100-HLG, 1000 nit",
             rrtodt_ids("Rec2020_1000nits_15nits_HLG.a1.1.0")),
        disp("Rec.2100-PQ - Display", ["rec2100_pq_display"], "DISPLAY - CIE-XYZ-D65_to_REC.2100-PQ",
             "Rec.2100-PQ", rrtodt_ids("Rec2020_1000nits_15nits_ST2084.a1.1.0",
                                       "Rec2020_2000nits_15nits_ST2084.a1.1.0",
                                       "Rec2020_4000nits_15nits_ST2084.a1.1.0")),
        disp("ST2084-P3-D65 - Display", ["st2084_p3d65_display"], "DISPLAY - CIE-XYZ-D65_to_ST2084-P3-D65",
             "ST-2084 (PQ), P3-D65 primaries",
             rrtodt_ids("P3D65_1000nits_15nits_ST2084.a1.1.0", "P3D65_2000nits_15nits_ST2084.a1.1.0",
                        "P3D65_4000nits_15nits_ST2084.a1.1.0", "P3D65_108nits_7point2nits_ST2084.a1.1.0")),
        disp("P3-D60 - Display", ["p3d60_display"], "DISPLAY - CIE-XYZ-D65_to_G2.6-P3-D60-BFD",
             "Gamma 2.6, P3-D60 (Bradford adaptation)", odt_ids("P3D60_48nits.a1.0.3")),
        disp("P3-D65 - Display", ["p3d65_display"], "DISPLAY - CIE-XYZ-D65_to_G2.6-P3-D65",
             "Gamma 2.6, P3-D65", odt_ids("P3D65_48nits.a1.1.0", "P3D65_D60sim_48nits.a1.1.0")),
        disp("P3-DCI - Display", ["p3_dci_display"], "DISPLAY - CIE-XYZ-D65_to_G2.6-P3-DCI-BFD",
             "Gamma 2.6, P3-DCI (DCI white with Bradford adaptation)",
             odt_ids("P3DCI_48nits.a1.0.3", "P3DCI_D60sim_48nits.a1.0.3", "P3DCI_D65sim_48nits.a1.1.0")),
    ]
    return spaces


VIEW_TRANSFORMS = [
    ("ACES 1.0 - SDR Video", "SDR-VIDEO_1.0", "Component of ACES Output Transforms for SDR D65 video",
     odt_ids("RGBmonitor_100nits_dim.a1.0.3", "Rec709_100nits_dim.a1.0.3", "Rec2020_100nits_dim.a1.0.3")),
    ("ACES 1.1 - SDR Video (P3 lim)", "SDR-VIDEO-P3lim_1.1",
     "Component of ACES Output Transforms for SDR D65 video", odt_ids("Rec2020_P3D65limited_100nits_dim.a1.1.0")),
    ("ACES 1.1 - SDR Video (Rec.709 lim)", "SDR-VIDEO-REC709lim_1.1",
     "Component of ACES Output Transforms for SDR D65 video", odt_ids("Rec2020_Rec709limited_100nits_dim.a1.1.0")),
    ("ACES 1.1 - SDR Video (D60 sim on D65)", "SDR-VIDEO-D60sim-D65_1.0",
     "Component of ACES Output Transforms for SDR D65 video simulating D60 white",
     odt_ids("RGBmonitor_D60sim_100nits_dim.a1.0.3", "Rec709_D60sim_100nits_dim.a1.0.3")),
    ("ACES 1.0 - SDR Cinema", "SDR-CINEMA_1.0", "Component of ACES Output Transforms for SDR cinema",
     odt_ids("P3D60_48nits.a1.0.3", "P3D65_48nits.a1.1.0")),
    ("ACES 1.1 - SDR Cinema (D60 sim on D65)", "SDR-CINEMA-D60sim-D65_1.1",
     "Component of ACES Output Transforms for SDR D65 cinema simulating D60 white",
     odt_ids("P3D65_D60sim_48nits.a1.1.0")),
    ("ACES 1.0 - SDR Cinema (D60 sim on DCI)", "SDR-CINEMA-D60sim-DCI_1.0",
     "Component of ACES Output Transforms for SDR DCI cinema simulating D60 white",
     odt_ids("P3DCI_48nits.a1.0.3", "P3DCI_D60sim_48nits.a1.0.3")),
    ("ACES 1.1 - SDR Cinema (D65 sim on DCI)", "SDR-CINEMA-D65sim-DCI_1.1",
     "Component of ACES Output Transforms for SDR DCI cinema simulating D65 white",
     odt_ids("P3DCI_D65sim_48nits.a1.1.0")),
    ("ACES 1.1 - HDR Video (1000 nits & Rec.2020 lim)", "HDR-VIDEO-1000nit-15nit-REC2020lim_1.1",
     "Component of ACES Output Transforms for 1000 nit HDR D65 video",
     rrtodt_ids("Rec2020_1000nits_15nits_HLG.a1.1.0", "Rec2020_1000nits_15nits_ST2084.a1.1.0")),
    ("ACES 1.1 - HDR Video (2000 nits & Rec.2020 lim)", "HDR-VIDEO-2000nit-15nit-REC2020lim_1.1",
     "Component of ACES Output Transforms for 2000 nit HDR D65 video",
     rrtodt_ids("Rec2020_2000nits_15nits_ST2084.a1.1.0")),
    ("ACES 1.1 - HDR Video (4000 nits & Rec.2020 lim)", "HDR-VIDEO-4000nit-15nit-REC2020lim_1.1",
     "Component of ACES Output Transforms for 4000 nit HDR D65 video",
     rrtodt_ids("Rec2020_4000nits_15nits_ST2084.a1.1.0")),
    ("ACES 1.1 - HDR Video (1000 nits & P3 lim)", "HDR-VIDEO-1000nit-15nit-P3lim_1.1",
     "Component of ACES Output Transforms for 1000 nit HDR D65 video",
     rrtodt_ids("P3D65_1000nits_15nits_ST2084.a1.1.0")),
    ("ACES 1.1 - HDR Video (2000 nits & P3 lim)", "HDR-VIDEO-2000nit-15nit-P3lim_1.1",
     "Component of ACES Output Transforms for 2000 nit HDR D65 video",
     rrtodt_ids("P3D65_2000nits_15nits_ST2084.a1.1.0")),
    ("ACES 1.1 - HDR Video (4000 nits & P3 lim)", "HDR-VIDEO-4000nit-15nit-P3lim_1.1",
     "Component of ACES Output Transforms for 4000 nit HDR D65 video",
     rrtodt_ids("P3D65_4000nits_15nits_ST2084.a1.1.0")),
    ("ACES 1.1 - HDR Cinema (108 nits & P3 lim)", "HDR-CINEMA-108nit-7.2nit-P3lim_1.1",
     "Component of ACES Output Transforms for 108 nit HDR D65 cinema",
     rrtodt_ids("P3D65_108nits_7point2nits_ST2084.a1.1.0")),
]

SDR_VIDEO = ["ACES 1.0 - SDR Video"]
DISPLAYS = [
    ("sRGB - Display", SDR_VIDEO),
    ("Rec.1886 Rec.709 - Display", SDR_VIDEO + ["ACES 1.1 - SDR Video (D60 sim on D65)"]),
    ("Rec.1886 Rec.2020 - Display", SDR_VIDEO + ["ACES 1.1 - SDR Video (P3 lim)", "ACES 1.1 - SDR Video (Rec.709 lim)"]),
    ("Rec.2100-HLG - Display", ["ACES 1.1 - HDR Video (1000 nits & Rec.2020 lim)"]),
    ("Rec.2100-PQ - Display", ["ACES 1.1 - HDR Video (%d nits & Rec.2020 lim)" % n for n in (1000, 2000, 4000)]),
    ("ST2084-P3-D65 - Display", ["ACES 1.1 - HDR Video (%d nits & P3 lim)" % n for n in (1000, 2000, 4000)]
     + ["ACES 1.1 - HDR Cinema (108 nits & P3 lim)"]),
    ("P3-D60 - Display", ["ACES 1.0 - SDR Cinema"]),
    ("P3-D65 - Display", ["ACES 1.0 - SDR Cinema", "ACES 1.1 - SDR Cinema (D60 sim on D65)"]),
    ("P3-DCI - Display", ["ACES 1.0 - SDR Cinema (D60 sim on DCI)", "ACES 1.1 - SDR Cinema (D65 sim on DCI)"]),
]

LOOKS = [
    ("ACES 1.3 Reference Gamut Compression", "ACES-LMT - ACES 1.3 Reference Gamut Compression",
     "LMT (applied in ACES2065-1) to compress scene-referred values from common cameras into the AP1 gamut\n\n"
     + ID + "LMT.Academy.ReferenceGamutCompress.a1.v1.0"),
    ("Blue Light Artifact Fix", "ACES-LMT - BLUE_LIGHT_ARTIFACT_FIX",
     "LMT for desaturating blue hues to reduce clipping artifacts\n\n"
     + ID + "LMT.Academy.BlueLightArtifactFix.a1.1.0"),
]


def make_space(spec, reference):
    cs = ocio.ColorSpace(referenceSpace=reference)
    cs.setName(spec["name"])
    for alias in spec.get("aliases", []):
        cs.addAlias(alias)
    cs.setFamily(spec["family"])
    cs.setDescription(spec["description"])
    cs.setEncoding(spec.get("encoding", ""))
    cs.addCategory("file-io")
    if spec.get("to_ref") is not None:
        cs.setTransform(spec["to_ref"], ocio.COLORSPACE_DIR_TO_REFERENCE)
    if spec.get("from_ref") is not None:
        cs.setTransform(spec["from_ref"], ocio.COLORSPACE_DIR_FROM_REFERENCE)
    if spec.get("data"):
        cs.setIsData(True)
    return cs


def build():
    config = ocio.Config.CreateRaw()
    config.setVersion(2, 1)
    config.setName("aces-reference-config_ocio-v2.1")
    config.setDescription(
        "ACES reference configuration for OpenColorIO libraries without built-in configurations. "
        "Names, families, aliases and ACES transform IDs follow studio-config-v2.1.0_aces-v1.3_ocio-v2.3.")
    config.removeDisplayView("sRGB", "Raw")
    config.removeColorSpace("Raw")
    for spec in aces_spaces() + camera_spaces() + utility_spaces():
        config.addColorSpace(make_space(spec, SCENE))
    config.addColorSpace(make_space(dict(name="Raw", aliases=["Utility - Raw"], family="Utility",
                                         description="The utility \"Raw\" colorspace.", data=True,
                                         encoding=""), SCENE))
    for spec in display_spaces():
        config.addColorSpace(make_space(spec, DISPLAY))
    for name, style, description in LOOKS:
        look = ocio.Look(name=name, processSpace="ACES2065-1", transform=builtin(style),
                         description=description)
        config.addLook(look)
    for name, style, what, ids in VIEW_TRANSFORMS:
        vt = ocio.ViewTransform(ocio.REFERENCE_SPACE_SCENE)
        vt.setName(name)
        vt.setDescription(what + "\n" + ids)
        vt.setTransform(builtin("ACES-OUTPUT - ACES2065-1_to_CIE-XYZ-D65 - " + style),
                        ocio.VIEWTRANSFORM_DIR_FROM_REFERENCE)
        config.addViewTransform(vt)
    vt = ocio.ViewTransform(ocio.REFERENCE_SPACE_SCENE)
    vt.setName("Un-tone-mapped")
    vt.setTransform(builtin("UTILITY - ACES-AP0_to_CIE-XYZ-D65_BFD"), ocio.VIEWTRANSFORM_DIR_FROM_REFERENCE)
    config.addViewTransform(vt)
    config.setDefaultViewTransformName("Un-tone-mapped")

    shared = {v for _, views in DISPLAYS for v in views} | {"Un-tone-mapped"}
    for name, *_ in VIEW_TRANSFORMS + [("Un-tone-mapped",)]:
        if name in shared:
            config.addSharedView(name, name, "<USE_DISPLAY_NAME>", "", "", "")
    config.addSharedView("Raw", "", "Raw", "", "", "")
    for display, views in DISPLAYS:
        for view in views + ["Un-tone-mapped", "Raw"]:
            config.addDisplaySharedView(display, view)
    config.setActiveDisplays(", ".join(d for d, _ in DISPLAYS))
    config.setActiveViews("")

    roles = [("aces_interchange", "ACES2065-1"), ("cie_xyz_d65_interchange", "CIE-XYZ-D65"),
             ("color_timing", "ACEScct"), ("compositing_log", "ACEScct"), ("data", "Raw"),
             ("matte_paint", "sRGB - Texture"), ("scene_linear", "ACEScg"),
             ("texture_paint", "ACEScct"), ("color_picking", "sRGB - Texture")]
    config.setRole("default", None)
    for role, space in roles:
        config.setRole(role, space)
    rules = ocio.FileRules()
    rules.setDefaultRuleColorSpace("ACES2065-1")
    config.setFileRules(rules)
    config.setInactiveColorSpaces("CIE-XYZ-D65")
    config.validate()
    return config


def main():
    config = build()
    text = config.serialize()
    if len(sys.argv) > 1:
        with open(sys.argv[1], "w") as out:
            out.write(text)
    else:
        sys.stdout.write(text)


if __name__ == "__main__":
    main()
