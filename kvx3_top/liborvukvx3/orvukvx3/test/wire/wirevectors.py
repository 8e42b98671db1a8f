# Wire vectors of the remote driver-message form, packed with struct from the byte tables:
# big-endian integers, no padding, buffers as count, flags and their bytes. Prints one
# "name hex" line per vector.
import struct

def cc(text):
    return struct.unpack('>I', text.encode())[0]

def header(kind, size):
    return struct.pack('>8I', cc('KVX3'), cc(kind), 0, 0, size, 8, 0, 0)

TRAILER = struct.pack('>2I', 0x04400000, cc('kvx3'))

def buf(data, flags=1):
    return struct.pack('>II', len(data), flags) + data

def words(*values):
    return struct.pack('>%dI' % len(values), *values)

v = {}
v['header'] = header('regR', 128)
v['buffer'] = buf(b'\xde\xad\xbe\xef', 3)
v['regR'] = (header('regR', 128) + words(2) + buf(words(1, 2)) + words(0) + buf(bytes(8)) +
             buf(bytes(8)) + TRAILER)
v['regRanswer'] = (header('regR', 128) + words(2) + buf(words(1, 2)) + words(2) + buf(words(1, 2)) +
                   buf(words(0x11, 0x22)) + TRAILER)
v['regW'] = (header('regW', 104) + words(2) + buf(words(7, 0x55, 0xFF, 0, 9, 1, 0xFFFFFFFF, 0)) +
             words(0) + buf(bytes(4)) + TRAILER)
v['regWanswer'] = (header('regW', 104) + words(2) + buf(words(7, 0x55, 0xFF, 0, 9, 1, 0xFFFFFFFF, 0)) +
                   words(1) + buf(struct.pack('>2H', 1, 0)) + TRAILER)
v['bnkS'] = (header('bnkS', 96) + words(1) + buf(words(100, 3, 0xFFFFFFFF, 0)) +
             buf(words(101, 0xABCD, 0xFF00, 8)) + TRAILER)
v['stat'] = (header('stat', 120) + struct.pack('>HH3I4Q4IH', 2, 5, 1, 7, 3,
             0x1111, 0x2222, 0x3333, 0x4444, 10, 1, 4, 0x80, 3) + TRAILER)
# Input timecodes travel in host order, as stored (x86: little-endian).
timecodes = struct.pack('<6I', 1, 2, 3, 4, 5, 6)
v['stmp'] = (header('stmp', 200) + struct.pack('>qIQ7I', -5, 9, 0x123456789, 11, 12, 13, 14, 15, 16, 17) +
             buf(timecodes) + struct.pack('>qIqQ5IQI3I', 40, 41, 42, 43, 44, 45, 46, 47, 48, 0xC00C1E,
                                          49, 0x10, 0x20, 0x30) + TRAILER)
v['btst'] = (header('btst', 264) + buf(b'\x01\x02\x03', 0) + words(32, 0) +
             words(*[0x100 + i for i in range(32)]) + TRAILER)
legacy_status = struct.pack('>HH3I4Q3I7B', 3, 4, 0, 9, 2, 100, 200, 300, 400, 5, 6, 7, 1, 0, 1, 0, 1, 0, 1)
def command(cmd, crosspoint, pointers, tail):
    return (struct.pack('>HH6I8B4Q', cmd, crosspoint, 1, 2, 3, 4, 5, 6, 1, 0, 0, 0, 0, 0, 0, 1, *pointers) + tail)
v['ac4'] = command(4, 2, (0x7F0000001000, 0, 0, 0), legacy_status)
v['ac4null'] = command(4, 2, (0, 0, 0, 0), b'')
legacy_stamp = struct.pack('>HQIQ7IQI3IQQ6I', 1, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24,
                           25, 26, 27, 28, 29, 30, 31, 32)
tasks = (struct.pack('>4IQ', 1, 220, 3, 3, 0x7F0000002000) + words(1, 10, 11, 12, 13) +
         words(3, *range(100, 154)) + words(7))
v['ac13'] = command(13, 1, (0x7F0000001000, 0x7F0000003000, 0, 0), legacy_stamp + tasks)
video = bytes([1, 2, 3, 4, 5, 6])
audio = bytes([9, 8, 7, 6])
legacy_transfer = (struct.pack('>HI', 1, len(video)) + video + struct.pack('>II', 64, len(audio)) + audio +
                   words(1, 16, 2) + words(0xA, 0xB, 0xC) + words(5, 6, 7) + b'\x01' + struct.pack('>HH', 9, 1) +
                   struct.pack('>5H2I', 1, 2, 3, 4, 5, 6, 7) + words(*range(20, 27)) + struct.pack('>H', 2))
v['ac8'] = command(8, 1, (0x7F0000004000, 0, 0, 0), legacy_transfer)
for name, data in v.items():
    print(name, data.hex())
