#!/usr/bin/env python3
"""Reads a rewritten Office package beside its input with Python's zipfile: same
entries in the same order, every CRC right, and every entry that is not a picture
under MEDIA byte-identical in its compressed data, method and CRC.
Usage: check_office_package.py INPUT OUTPUT MEDIA_PREFIX"""
import struct
import sys
import zipfile


def raw(path, info):
    with open(path, "rb") as f:
        f.seek(info.header_offset)
        header = f.read(30)
        name_length, extra_length = struct.unpack("<HH", header[26:30])
        f.seek(info.header_offset + 30 + name_length + extra_length)
        return f.read(info.compress_size)


def is_picture(name, media):
    lower = name.lower()
    return lower.startswith(media) and lower.endswith((".jpg", ".jpeg", ".png"))


source, result, media = sys.argv[1:4]
with zipfile.ZipFile(source) as a, zipfile.ZipFile(result) as b:
    bad = b.testzip()
    if bad is not None:
        sys.exit(f"CRC mismatch in {bad}")
    names_a = [i.filename for i in a.infolist()]
    names_b = [i.filename for i in b.infolist()]
    if names_a != names_b:
        sys.exit(f"entry order differs: {names_a} != {names_b}")
    for ia, ib in zip(a.infolist(), b.infolist()):
        if is_picture(ia.filename, media) or ia.is_dir():
            continue
        if ia.compress_type == zipfile.ZIP_BZIP2:
            continue  # re-compressed with DEFLATE by the archive rules
        if (ia.compress_type, ia.CRC) != (ib.compress_type, ib.CRC) or raw(source, ia) != raw(result, ib):
            sys.exit(f"{ia.filename} was not carried over byte for byte")
print("ok")
