// Video input and output configuration.
import { resourceCard } from '../forms.js';

const LABELS = { sdiMode3g: 'SDI 3G mode', rgbRange: 'RGB range', hdmiCrop4k2k: 'HDMI crop 4K/2K', sdiFormat: 'SDI format', hdmiFormat: 'HDMI format',
    sdiDownConvert: 'SDI down-convert', hdmiDownConvert: 'HDMI down-convert', hdmiConnection: 'HDMI connection', hdmiColorSpace: 'HDMI colour space', hdmiBitDepth: 'HDMI bit depth' };

export const view = {
    id: 'io',
    title: 'Inputs & outputs',
    render(doc, root) {
        root.append(
            resourceCard(doc, '/sdiInputConfig', { title: 'SDI input', labels: LABELS }),
            resourceCard(doc, '/outputConfig', { title: 'Output', labels: LABELS }));
    },
};
