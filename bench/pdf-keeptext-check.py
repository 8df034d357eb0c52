"""Compares a keep-text copy with its input through independent readers: poppler's
pdftotext (text identical), qpdf's JSON (pages, link annotations, outline entries)
and pdftoppm at 72 dpi in grey, page by page, by PSNR; a page passes at 30 dB or
more, where re-encoded photos differ from their originals only in fine grain.

Usage: pdf-keeptext-check.py INPUT COPY"""
import json
import math
import subprocess
import sys
import tempfile

THRESHOLD_DB = 30.0


def run(*command):
    return subprocess.run(command, check=True, capture_output=True).stdout


def counts(path):
    data = json.loads(run("qpdf", "--json=2", "--json-key=qpdf", "--json-key=pages", "--json-key=outlines", path))
    objects = data["qpdf"][1]

    def resolve(value):
        while isinstance(value, str) and value.endswith(" R"):
            value = objects.get("obj:" + value, {}).get("value")
        return value

    links = 0
    for page in data["pages"]:
        annots = resolve(resolve(page["object"]).get("/Annots")) or []
        links += sum(1 for a in annots if (resolve(a) or {}).get("/Subtype") == "/Link")

    def walk(items):
        return sum(1 + walk(item["kids"]) for item in items)

    return len(data["pages"]), links, walk(data["outlines"])


def pages_grey(path, folder, prefix):
    run("pdftoppm", "-r", "72", "-gray", path, f"{folder}/{prefix}")
    import glob
    return sorted(glob.glob(f"{folder}/{prefix}*.pgm"))


def read_pgm(path):
    data = open(path, "rb").read()
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    return int(fields[1]), int(fields[2]), data[at + 1:]


def psnr(a, b):
    wa, ha, pa = read_pgm(a)
    wb, hb, pb = read_pgm(b)
    if (wa, ha) != (wb, hb):
        return 0.0
    error = sum((x - y) * (x - y) for x, y in zip(pa, pb)) / len(pa)
    return 99.0 if error == 0 else 10 * math.log10(255 * 255 / error)


def main():
    source, copy = sys.argv[1], sys.argv[2]
    same_text = run("pdftotext", source, "-") == run("pdftotext", copy, "-")
    before, after = counts(source), counts(copy)
    with tempfile.TemporaryDirectory() as folder:
        scores = [psnr(a, b) for a, b in zip(pages_grey(source, folder, "a"), pages_grey(copy, folder, "b"))]
    worst = min(scores) if scores else 0.0
    ok = same_text and before == after and worst >= THRESHOLD_DB
    print(f"text {'identical' if same_text else 'DIFFERS'}, pages/links/outline {before[0]}/{before[1]}/{before[2]} -> "
          f"{after[0]}/{after[1]}/{after[2]}, worst page {worst:.1f} dB (pass at {THRESHOLD_DB:.0f}): "
          f"{'PASS' if ok else 'FAIL'}")


main()
