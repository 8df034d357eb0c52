"""Writes a report as a PDF: pages of Helvetica prose, each with a camera photo
shown 4 x 2.67 inches (the JPEG embedded as it is, photos shared between pages),
a link on each page and an outline entry per chapter.

Usage: pdf-report.py OUTPUT PAGES PHOTO.jpg..."""
import random
import sys
import zlib

WORDS = ("quarter revenue growth region sales margin customer survey result trend "
         "forecast target budget plan review team project milestone risk summary").split()


def jpeg_size(data):
    at = 2
    while at + 9 < len(data):
        marker, length = data[at + 1], int.from_bytes(data[at + 2:at + 4], "big")
        if 0xC0 <= marker <= 0xCF and marker not in (0xC4, 0xC8, 0xCC):
            return int.from_bytes(data[at + 7:at + 9], "big"), int.from_bytes(data[at + 5:at + 7], "big")
        at += 2 + length
    raise ValueError("no frame header")


def main():
    output, pages, photos = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
    rng = random.Random(24)
    objects = []

    def add(body):
        objects.append(body)
        return len(objects)

    def stream(dictionary, data):
        return dictionary[:-2] + f" /Length {len(data)} >>\nstream\n".encode() + data + b"\nendstream"

    catalog = add(None)
    tree = add(None)
    outlines = add(None)
    font = add(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
    pictures = []
    for photo in photos:
        data = open(photo, "rb").read()
        width, height = jpeg_size(data)
        pictures.append(add(stream(f"<< /Type /XObject /Subtype /Image /Width {width} /Height {height} "
                                   f"/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode >>".encode(), data)))
    kids, entries = [], []
    for number in range(1, pages + 1):
        lines = [f"BT /F1 9 Tf 56 800 Td (Quarterly report - page {number}) Tj ET"]
        y = 770
        if number % 4 == 1:
            lines.append(f"BT /F1 18 Tf 56 {y} Td (Chapter {number // 4 + 1}) Tj ET")
            y -= 36
        lines.append(f"q 288 0 0 192 56 {y - 192} cm /Im0 Do Q")
        y -= 210
        while y > 60:
            words = [rng.choice(WORDS) for _ in range(rng.randint(12, 15))]
            lines.append(f"BT /F1 10 Tf 56 {y} Td ({' '.join(words).capitalize()}.) Tj ET")
            y -= 14
        content = add(stream(b"<< /Filter /FlateDecode >>", zlib.compress("\n".join(lines).encode(), 9)))
        link = add(f"<< /Type /Annot /Subtype /Link /Rect [56 795 300 810] /Border [0 0 0] "
                   f"/A << /S /URI /URI (https://example.com/report/{number}) >> >>".encode())
        page = add(f"<< /Type /Page /Parent {tree} 0 R /MediaBox [0 0 595 842] /Contents {content} 0 R "
                   f"/Annots [{link} 0 R] /Resources << /Font << /F1 {font} 0 R >> "
                   f"/XObject << /Im0 {pictures[number % len(pictures)]} 0 R >> >> >>".encode())
        kids.append(page)
        if number % 4 == 1:
            entries.append(add(None))
            objects[entries[-1] - 1] = (page, number // 4 + 1)
    for i, entry in enumerate(entries):
        page, chapter = objects[entry - 1]
        links = (f" /Prev {entries[i - 1]} 0 R" if i else "") + (f" /Next {entries[i + 1]} 0 R" if i + 1 < len(entries) else "")
        objects[entry - 1] = f"<< /Title (Chapter {chapter}) /Parent {outlines} 0 R /Dest [{page} 0 R /Fit]{links} >>".encode()
    objects[catalog - 1] = f"<< /Type /Catalog /Pages {tree} 0 R /Outlines {outlines} 0 R >>".encode()
    objects[tree - 1] = f"<< /Type /Pages /Kids [{' '.join(f'{k} 0 R' for k in kids)}] /Count {len(kids)} >>".encode()
    objects[outlines - 1] = (f"<< /Type /Outlines /First {entries[0]} 0 R /Last {entries[-1]} 0 R "
                             f"/Count {len(entries)} >>").encode()

    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += f"{number} 0 obj\n".encode() + body + b"\nendobj\n"
    xref = len(out)
    out += f"xref\n0 {len(objects) + 1}\n0000000000 65535 f \n".encode()
    out += b"".join(f"{offset:010d} 00000 n \n".encode() for offset in offsets)
    out += f"trailer\n<< /Size {len(objects) + 1} /Root {catalog} 0 R >>\nstartxref\n{xref}\n%%EOF\n".encode()
    open(output, "wb").write(out)


main()
