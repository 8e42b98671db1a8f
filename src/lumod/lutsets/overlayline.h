// One line of the personalities' overlay text: "< ", the label padded to the overlay's label
// width, the value padded to its data width, " >" and a line feed; longer texts are not cut.
#pragma once

#include <QString>

namespace lutsets {

QString overlayLine(const QString& label, const QString& value);

} // namespace lutsets
