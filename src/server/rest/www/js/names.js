// Readable names of the API's enumeration values that are tokens rather than words; the
// other values ("1080i59.94", "SMPTE Full", "HLG to SDR") are shown as they are.
const NAMES = {
    SMPTEFull: 'SMPTE full range', SMPTENarrow: 'SMPTE narrow range', SMPTESDIFull: 'SMPTE SDI full range',
    INPUT: 'Input', OUTPUT: 'Output',
    LUT: 'LUT pipeline', COLORFRONT: 'Colorfront engine', VELIA: 'Velia HDR/SDR conversion', BBC: 'BBC LUT set',
    NBC: 'NBCU LUT set', ACES: 'ACES viewing transform',
    VideoConvertActual: 'Actual size', VideoConvertScale: 'Scaled to fit',
    systemPreset: 'System preset', veliaPreset: 'Velia preset',
    StatusStateGood: 'Good', StatusStateMaybe: 'Warning', StatusStateBad: 'Bad', StatusStateUnknown: 'Unknown',
    DeleteEntry: 'Delete entry', StoreEntry: 'Store entry', RecallEntry: 'Recall entry', SetUserName: 'Set user name',
};

export const enumName = (value) => (Object.hasOwn(NAMES, value) ? NAMES[value] : String(value));

// Field names of the video input and output resources, where the words alone do not read well.
export const VIDEO_LABELS = { sdiMode3g: 'SDI 3G mode', rgbRange: 'RGB range', hdmiCrop4k2k: 'HDMI crop 4K/2K', sdiFormat: 'SDI format', hdmiFormat: 'HDMI format',
    sdiDownConvert: 'SDI down-convert', hdmiDownConvert: 'HDMI down-convert', hdmiConnection: 'HDMI connection', hdmiColorSpace: 'HDMI colour space', hdmiBitDepth: 'HDMI bit depth' };
