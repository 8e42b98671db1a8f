// Overlay, frame store and calibration pattern.
import { resourceCard } from '../forms.js';
import { entryChoice, byId } from '../library.js';

const VPID = { inVpidFormat: 'Input VPID format', inVpidRange: 'Input VPID range', inVpidHdr: 'Input VPID HDR', inVpidBitDepth: 'Input VPID bit depth',
    outVpidFormat: 'Output VPID format', outVpidRange: 'Output VPID range', outVpidHdr: 'Output VPID HDR', outVpidBitDepth: 'Output VPID bit depth' };

export const view = {
    id: 'overlay',
    title: 'Overlay & pattern',
    render(doc, root) {
        root.append(
            resourceCard(doc, '/overlay', { title: 'Overlay', labels: { ...VPID, libraryEntry: 'Overlay image', userTextLine1: 'User text line 1',
                userTextLine2: 'User text line 2', pipelineConfig: 'System lines (name, address, mode)', timeCode: 'Timecode' },
                customs: { libraryEntry: entryChoice(byId('ol')) } }),
            resourceCard(doc, '/frameStore', { title: 'Frame store', labels: { libraryEntry: 'Image' },
                customs: { libraryEntry: entryChoice(byId('im')) } }),
            resourceCard(doc, '/calibrationPattern', { title: 'Calibration pattern',
                labels: { bgColor: 'Background colour', fgColor: 'Foreground colour', fgRect: 'Foreground rectangle', xstart: 'Left edge', ystart: 'Top edge' },
                readOnlyFields: ['stamp'] }));
    },
};
