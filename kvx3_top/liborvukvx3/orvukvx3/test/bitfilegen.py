# Writes FPGA bitfiles from the ".bit" header layout with Python's struct: reads a JSON list of
# specs on stdin, one file per spec. Fields of a spec (all optional except "path"):
#   design, part, date, time   texts; a NUL byte is appended unless "nul" is false
#   keys                       the five field keys, default "abcde"
#   lengths                    {"a": n, ...} overrides of a field's length word
#   size                       program size word (default: the real program length)
#   pad                        bytes of 0xFF padding before the sync pattern
#   body                       program bytes after the sync pattern (pattern 0..255 repeated)
#   truncate                   cut the file to this many bytes
#   sync                       false to leave the sync pattern out
import json
import struct
import sys

PREAMBLE = bytes([0x00, 0x09, 0x0F, 0xF0, 0x0F, 0xF0, 0x0F, 0xF0, 0x0F, 0xF0, 0x00, 0x00, 0x01])
SYNC = bytes([0xFF, 0xFF, 0xFF, 0xFF, 0xAA, 0x99, 0x55, 0x66])


def field(key, text, spec):
    data = text.encode('latin-1')
    if spec.get('nul', True):
        data += b'\0'
    length = spec.get('lengths', {}).get(key, len(data))
    return struct.pack('>cH', key.encode(), length) + data


def bitfile(spec):
    keys = spec.get('keys', 'abcde')
    program = bytes([0xFF]) * spec.get('pad', 0)
    if spec.get('sync', True):
        program += SYNC
    program += bytes(i % 256 for i in range(spec.get('body', 600)))
    out = PREAMBLE
    out += field(keys[0], spec.get('design', 'tavo_3dlut;UserID=0x03001801;Version=1'), spec)
    out += field(keys[1], spec.get('part', 'xczu7ev-ffvc1156-2-e'), spec)
    out += field(keys[2], spec.get('date', '2026/03/14'), spec)
    out += field(keys[3], spec.get('time', '10:20:30'), spec)
    out += struct.pack('>cI', keys[4].encode(), spec.get('size', len(program))) + program
    if 'truncate' in spec:
        out = out[:spec['truncate']]
    return out


for spec in json.load(sys.stdin):
    with open(spec['path'], 'wb') as f:
        f.write(bitfile(spec))
print('ok')
