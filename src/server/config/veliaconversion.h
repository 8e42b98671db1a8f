// BT.2100 transfer functions and the PQ/HLG signal-level conversions used when the Velia
// conversion changes. Pure functions; every single-value function is odd-symmetric.
#pragma once

struct VE_RGBTuple
{
    double red;
    double green;
    double blue;
};

// HLG OETF: scene light (0..1) to signal (0..1), and its inverse.
double ve_oetf_hlg_bt2100(double e);
double ve_oetf_inverse_hlg_bt2100(double v);
// PQ EOTF: signal (0..1) to display light in cd/m2 (0..10000), and its inverse.
double ve_eotf_pq_bt2100(double v);
double ve_eotf_inverse_pq_bt2100(double y);
// HLG EOTF of a colour for a display of the given nominal peak (cd/m2), and its inverse.
VE_RGBTuple ve_eotf_hlg_bt2100(VE_RGBTuple signal, double peak);
VE_RGBTuple ve_eotf_inverse_hlg_bt2100(VE_RGBTuple light, double peak);
// Signal levels in percent for a grey on a 1000 cd/m2 HLG display.
double ve_pq_to_hlg(double level);
double ve_hlg_to_pq(double level);
