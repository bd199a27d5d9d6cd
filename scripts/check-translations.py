#!/usr/bin/env python3
"""Checks that a translation file is complete for the sources: lupdate reads the sources
into a copy of the file, and the copy may hold no unfinished entry (a text without its
translation) and no vanished or obsolete one (a translation whose text is gone). The
committed file is never written.

usage: check-translations.py LUPDATE TS_FILE SOURCE_DIR FOLDER... [-- LUPDATE_OPTION...]
"""
import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET


def main(argv):
    if len(argv) < 4:
        print(__doc__, file=sys.stderr)
        return 2
    lupdate, ts_file, source_dir = argv[0], argv[1], argv[2]
    rest = argv[3:]
    options = []
    if "--" in rest:
        options = rest[rest.index("--") + 1 :]
        rest = rest[: rest.index("--")]
    folders = [os.path.join(source_dir, folder) for folder in rest]
    with tempfile.TemporaryDirectory() as work:
        copy = os.path.join(work, os.path.basename(ts_file))
        shutil.copyfile(ts_file, copy)
        run = subprocess.run([lupdate, *options, *folders, "-ts", copy],
                             capture_output=True, text=True)
        if run.returncode != 0:
            print(run.stdout + run.stderr, file=sys.stderr)
            print(f"FAILED: lupdate exited with {run.returncode}")
            return 1
        faults = []
        for context in ET.parse(copy).getroot().iter("context"):
            name = context.findtext("name")
            for message in context.iter("message"):
                kind = message.find("translation").get("type")
                if kind in ("unfinished", "vanished", "obsolete"):
                    source = "".join(message.find("source").itertext())
                    faults.append(f"{kind}: {name}: {source!r}")
    if faults:
        print(f"FAILED: {os.path.basename(ts_file)} is not up to date with the sources "
              "(cmake --build build --target update_translations, then translate):")
        for fault in faults:
            print("  " + fault)
        return 1
    print(f"{os.path.basename(ts_file)}: every text translated, none left over")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
