#!/usr/bin/env python3
"""Decodes the chunk writer's seed files with struct alone and checks every
element: the layout is read here independently of the C++ reader."""
import struct
import sys

PAYLOAD = {1: '<B', 2: '<H', 3: '<I', 5: '<f'}


def walk(data, pos, end, out):
    while pos < end:
        tag, elem_end = struct.unpack_from('<HI', data, pos)
        kind = tag >> 12
        valued = kind == 9 or tag & 0x400
        body = pos + (10 if valued else 6)
        assert body <= elem_end <= end, (pos, tag, elem_end)
        if kind == 9:
            (value,) = struct.unpack_from('<I', data, pos + 6)
            children = []
            walk(data, body, elem_end, children)
            out.append((tag, value, children))
        elif kind in PAYLOAD:
            (value,) = struct.unpack_from(PAYLOAD[kind], data, body)
            assert elem_end - body == struct.calcsize(PAYLOAD[kind])
            out.append((tag, value))
        elif kind == 4:
            text = data[body:elem_end]
            assert text.endswith(b'\0')
            out.append((tag, text[:-1].decode()))
        elif kind == 8:
            out.append((tag, struct.unpack_from('<%df' % ((elem_end - body) // 4), data, body)))
        else:
            out.append((tag, data[body:elem_end]))
        pos = elem_end
    assert pos == end


def decode(path):
    data = open(path, 'rb').read()
    out = []
    walk(data, 0, len(data), out)
    return out


def main(folder):
    twelve = bytes(range(1, 13))
    values = [(0x1001, 7), (0x2002, 700), (0x3003, 70000), (0x5004, 0.75), (0x4005, 'spline'),
              (0x7006, twelve), (0xB007, twelve)]
    assert decode(folder + '/values.tio') == values, decode(folder + '/values.tio')
    r20 = struct.unpack('<5f', bytes([1, 2, 3] + [0] * 9) + struct.pack('<2f', 5, 6))
    r24 = struct.unpack('<6f', bytes([1] + [0] * 11 + [2] + [0] * 11))
    inner = [(0x8004, (1.0, 2.0, 3.0, 4.0)), (0x8005, r20), (0x8006, r24),
             (0x8007, tuple(float(i) for i in range(1, 11)))]
    nested = [(0x9801, 1, [(0x4802, 'name'), (0x9002, 2, inner)] + values)]
    assert decode(folder + '/nested.tio') == nested, decode(folder + '/nested.tio')


if __name__ == '__main__':
    main(sys.argv[1])
