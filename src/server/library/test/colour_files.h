// Small colour files for upload tests, written the way grading tools write them.
#pragma once

#include <QByteArray>

#include <cmath>

namespace colourfiles {

// A 3D cube whose outputs stay inside 0..1 and are far from linear.
inline QByteArray cube3d(int edge, const char* title = "Grade")
{
    QByteArray text = QByteArray("TITLE \"") + title + "\"\n# made for tests\nLUT_3D_SIZE "
        + QByteArray::number(edge) + "\n";
    for (int b = 0; b < edge; ++b)
        for (int g = 0; g < edge; ++g)
            for (int r = 0; r < edge; ++r) {
                const double x = double(r) / (edge - 1), y = double(g) / (edge - 1),
                             z = double(b) / (edge - 1);
                text += QByteArray::number(std::pow(x, 0.8) * 0.9 + 0.05 * z, 'f', 6) + ' '
                    + QByteArray::number(y * y * 0.7 + 0.2 * x, 'f', 6) + ' '
                    + QByteArray::number(std::sqrt(z) * 0.8 + 0.1 * y, 'f', 6) + '\n';
            }
    return text;
}

// A 17-point .3dl of 10-bit codes (blue fastest) whose shaper line holds `shaper`, the same
// value 17 times.
inline QByteArray threeDl17(int shaper)
{
    QByteArray text;
    for (int i = 0; i < 17; ++i)
        text += QByteArray::number(shaper) + (i < 16 ? " " : "\n");
    const auto code = [](int i) { return QByteArray::number((i * 1023 + 8) / 16); };
    for (int r = 0; r < 17; ++r)
        for (int g = 0; g < 17; ++g)
            for (int b = 0; b < 17; ++b)
                text += code(r) + ' ' + code(g) + ' ' + code(b) + '\n';
    return text;
}

inline QByteArray cube1d(int size)
{
    QByteArray text = "TITLE \"Curve\"\nLUT_1D_SIZE " + QByteArray::number(size) + "\n";
    for (int i = 0; i < size; ++i) {
        const double x = double(i) / (size - 1);
        text += QByteArray::number(std::sqrt(x), 'f', 6) + ' ' + QByteArray::number(x * x, 'f', 6)
            + ' ' + QByteArray::number(x, 'f', 6) + '\n';
    }
    return text;
}

} // namespace colourfiles
