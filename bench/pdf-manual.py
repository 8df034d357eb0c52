"""Writes a text manual as a PDF: numbered chapters of wrapped Helvetica prose, a
header and a page number on each page, deflated content streams.

Usage: pdf-manual.py OUTPUT PAGES"""
import random
import sys
import zlib

WORDS = ("the device settings network option value connect press select menu screen "
         "before after each when then check power cable port display default reset "
         "restart update firmware manual section figure table note warning caution").split()


def page_text(number, rng):
    lines = [f"BT /F2 9 Tf 56 800 Td (Compactra Appliance - User Manual) Tj ET",
             f"BT /F2 9 Tf 520 30 Td (Page {number}) Tj ET"]
    y = 770
    if number % 12 == 1:
        lines.append(f"BT /F2 18 Tf 56 {y} Td (Chapter {number // 12 + 1}) Tj ET")
        y -= 36
    while y > 60:
        words = [rng.choice(WORDS) for _ in range(rng.randint(12, 15))]
        lines.append(f"BT /F1 10 Tf 56 {y} Td ({' '.join(words).capitalize()}.) Tj ET")
        y -= 14
    return "\n".join(lines).encode()


def main():
    output, pages = sys.argv[1], int(sys.argv[2])
    rng = random.Random(300)
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", None,
               b"<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>",
               b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >>"]
    kids = []
    for number in range(1, pages + 1):
        content = zlib.compress(page_text(number, rng), 9)
        objects.append(b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(content) + content + b"\nendstream")
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] "
                       b"/Resources << /Font << /F1 3 0 R /F2 4 0 R >> >> /Contents %d 0 R >>" % len(objects))
        kids.append(b"%d 0 R" % len(objects))
    objects[1] = b"<< /Type /Pages /Count %d /Kids [" % pages + b" ".join(kids) + b"] >>"
    out = bytearray(b"%PDF-1.4\n")
    offsets = []
    for index, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % index + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    out += b"".join(b"%010d 00000 n \n" % offset for offset in offsets)
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    with open(output, "wb") as file:
        file.write(out)


main()
