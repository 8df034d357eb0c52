"""Reads an archive of the ZIP or Folder tool with Python's zipfile and checks it
against the tree it came from: names, bytes, modification times (to the two
seconds ZIP records) and, for the Folder tool, the mode bits.

usage: check_tool_archive.py ARCHIVE ROOT [--modes]
ROOT is the folder the entry names are relative to."""

import os
import sys
import time
import zipfile


def main():
    archive, root = sys.argv[1], sys.argv[2]
    modes = "--modes" in sys.argv[3:]
    with zipfile.ZipFile(archive) as z:
        if z.testzip() is not None:
            sys.exit("bad CRC in " + z.testzip())
        names = sorted(info.filename for info in z.infolist())
        files = sorted(
            os.path.relpath(os.path.join(folder, name), root)
            for folder, _, found in os.walk(root, followlinks=True)
            for name in found
        )
        if names != files:
            sys.exit("names differ: %r != %r" % (names, files))
        for info in z.infolist():
            path = os.path.join(root, info.filename)
            if z.read(info) != open(path, "rb").read():
                sys.exit("bytes differ: " + info.filename)
            if modes:
                status = os.stat(path)
                if info.external_attr >> 16 != status.st_mode:
                    sys.exit("mode differs: %s %o" % (info.filename, info.external_attr >> 16))
                recorded = time.mktime(info.date_time + (0, 0, -1))
                if abs(recorded - status.st_mtime) >= 2:
                    sys.exit("time differs: %s" % info.filename)


main()
