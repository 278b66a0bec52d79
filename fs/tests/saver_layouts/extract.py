#!/usr/bin/env python3
"""Compiles the layout structures for one target and writes each constant's
bytes as one line "name hex", read from the object file with nm -S and
objcopy -O binary: nothing for the target is run."""
import os
import subprocess
import sys
import tempfile


def main():
    cc, out, source, flags = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
    prefix = cc[: -len("gcc")]
    with tempfile.TemporaryDirectory() as tmp:
        obj = os.path.join(tmp, "layouts.o")
        data = os.path.join(tmp, "rodata.bin")
        subprocess.run([cc, "-c", "-O0", "-fno-common", *flags, "-o", obj, source], check=True)
        subprocess.run([prefix + "objcopy", "-O", "binary", "--only-section=.rodata", obj, data], check=True)
        listing = subprocess.run([prefix + "nm", "-S", "--defined-only", obj], check=True,
                                 capture_output=True, text=True).stdout
        with open(data, "rb") as f:
            rodata = f.read()
    lines = []
    for line in listing.splitlines():
        parts = line.split()
        if len(parts) != 4 or not parts[3].startswith("s_"):
            continue
        if parts[2] not in "rR":
            sys.exit("%s is not in .rodata: %s" % (parts[3], line))
        offset, size = int(parts[0], 16), int(parts[1], 16)
        lines.append("%s %s\n" % (parts[3][2:], rodata[offset:offset + size].hex()))
    with open(out, "w") as f:
        f.writelines(sorted(lines))


if __name__ == "__main__":
    main()
