/*
 * Builds one fixed-layout overlay line by left-justifying both texts to widths asked from
 * TavoSupport at each call.
 */
#include "overlayline.h"

#include "tavosupportcard.h"

namespace lutsets {

QString overlayLine(const QString& label, const QString& value)
{
    return QStringLiteral("< ") + label.leftJustified(TavoSupport::getOverlayLabelSize())
           + value.leftJustified(TavoSupport::getOverlayDataSize()) + QStringLiteral(" >\n");
}

} // namespace lutsets
