"""The Excel benchmark's workbook and its peer, both with openpyxl.

excel-bench.py make OUT       writes a 150,000-row x 12-column workbook of texts,
                              numbers, dates and formulas (write-only mode)
excel-bench.py peer IN OUT    the Excel tool's job done with openpyxl: the first sheet
                              read in read-only mode, each cell as text, trimmed, split
                              at line feeds, rows without text dropped, and written as
                              texts in write-only mode
"""
import datetime
import random
import sys

import openpyxl
from openpyxl.cell import WriteOnlyCell


def make(path):
    random.seed(5)
    book = openpyxl.Workbook(write_only=True)
    sheet = book.create_sheet("Data")
    start = datetime.datetime(2020, 1, 1)
    for row in range(1, 150_001):
        day = WriteOnlyCell(sheet, start + datetime.timedelta(days=row % 1500))
        day.number_format = "yyyy-mm-dd"
        sheet.append([
            f"customer {random.randint(1, 50_000)}", f" city {row % 97} ", row, round(random.random() * 1000, 2),
            day, random.randint(-500, 500), f"=C{row}*2", "note" if row % 7 else "line one\nline two",
            random.choice(["open", "closed", "pending"]), row % 13 == 0, f"SKU-{row * 7 % 100_003:06d}", "",
        ])
    book.save(path)


def text(value):
    if value is None:
        return ""
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, datetime.datetime):
        return value.strftime("%Y-%m-%dT%H:%M:%S.") + f"{value.microsecond // 1000:03d}Z"
    if isinstance(value, float) and value.is_integer():
        return str(int(value))
    return str(value).lstrip("=")


def peer(source, target):
    rows = []
    width = 0
    for row in openpyxl.load_workbook(source, read_only=True).worksheets[0].iter_rows(values_only=True):
        texts = [text(value) for value in row]
        if not any(t.strip() for t in texts):
            continue
        pieces = [t.split("\n") for t in texts]
        for i in range(max(len(p) for p in pieces)):
            rows.append([p[i].strip() if i < len(p) else "" for p in pieces])
        width = max(width, len(texts))
    book = openpyxl.Workbook(write_only=True)
    sheet = book.create_sheet("Sheet1")
    for row in rows:
        sheet.append(row + [""] * (width - len(row)))
    book.save(target)


if __name__ == "__main__":
    make(sys.argv[2]) if sys.argv[1] == "make" else peer(sys.argv[2], sys.argv[3])
