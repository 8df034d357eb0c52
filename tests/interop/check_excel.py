"""A workbook written by openpyxl goes through `compactra-cli excel`; the result is
read back by openpyxl and by LibreOffice, and both must see the table the tool shows.

usage: check_excel.py COMPACTRA_CLI SCRATCH_FOLDER
"""
import csv
import datetime
import json
import os
import shutil
import subprocess
import sys
import zipfile

import openpyxl
from openpyxl.utils.datetime import CALENDAR_MAC_1904

cli, scratch = sys.argv[1], sys.argv[2]
shutil.rmtree(scratch, ignore_errors=True)
os.makedirs(scratch)


def run(workbook_path):
    result = subprocess.run([cli, "excel", "--json", "-o", scratch, workbook_path], capture_output=True, text=True)
    return json.loads(result.stdout.splitlines()[0])


def expect(condition, message):
    if not condition:
        print("FAIL:", message)
        sys.exit(1)


# Three sheets, the first one hidden: only it is read.
book = openpyxl.Workbook()
first = book.active
first.title = "Data"
first.sheet_state = "hidden"
book.create_sheet("Second")["A1"] = "not read"
book.create_sheet("Third")["A1"] = "not read either"
first["C1"] = "  heading  "          # data from column C, trimmed
first["D1"] = "x"
first["C2"] = "    "                 # a spaces-only row: dropped
first["C3"] = "a\nb"                 # two lines: two rows
first["D3"] = "x"
first["C4"] = "=SUM(C5:C6)"
first["D4"] = 42
first["E4"] = 3.5
first["C5"] = datetime.datetime(2024, 1, 31)
first["C5"].number_format = "yyyy-mm-dd"
first["D5"] = 0.5
first["D5"].number_format = "h:mm:ss"
first["E5"] = True
first["F5"] = False
first["C6"] = "#N/A"                 # an error value
first["D6"] = "x"
source = os.path.join(scratch, "edge cases.xlsx")
book.save(source)

expected = [
    ["", "", "heading", "x", "", ""],
    ["", "", "a", "x", "", ""],
    ["", "", "b", "", "", ""],
    ["", "", "SUM(C5:C6)", "42", "3.5", ""],
    ["", "", "2024-01-31T00:00:00.000Z", "12:00:00", "true", "false"],
    ["", "", "#N/A", "x", "", ""],
]

line = run(source)
expect(line["outcome"] == "compressed", line)
output = line["output"]

written = openpyxl.load_workbook(output)
expect(written.sheetnames == ["Sheet1"], written.sheetnames)
rows = [[cell for cell in row] for row in written["Sheet1"].iter_rows()]
expect(all(cell.data_type == "s" for row in rows for cell in row), "a cell that is not text")
seen = [[cell.value if cell.value is not None else "" for cell in row] for row in rows]
expect(seen == expected, f"openpyxl reads {seen}")

with zipfile.ZipFile(output) as package:
    expect(package.testzip() is None, "a damaged entry")
    shared = package.read("xl/sharedStrings.xml").decode()
    texts = {text for row in expected for text in row}
    expect(shared.count("<si>") == len(texts), f"{shared.count('<si>')} shared texts for {len(texts)} distinct ones")
    expect(all(info.compress_type == zipfile.ZIP_DEFLATED for info in package.infolist()), "a part not deflated")

# A 1904 workbook counts its dates from its own epoch.
book = openpyxl.Workbook()
book.epoch = CALENDAR_MAC_1904
book.active["A1"] = datetime.datetime(2024, 1, 31, 18, 0)
book.active["A1"].number_format = "yyyy-mm-dd hh:mm"
mac = os.path.join(scratch, "mac.xlsx")
book.save(mac)
line = run(mac)
seen = openpyxl.load_workbook(line["output"]).active["A1"].value
expect(seen == "2024-01-31T18:00:00.000Z", f"1904 workbook gives {seen}")

# LibreOffice opens our workbook and sees the same cells.
soffice = shutil.which("soffice") or shutil.which("libreoffice")
if soffice:
    profile = os.path.join(scratch, "profile")
    subprocess.run([soffice, f"-env:UserInstallation=file://{profile}", "--headless", "--convert-to", "csv",
                    "--outdir", scratch, output], check=True, capture_output=True, timeout=300,
                   env=dict(os.environ, HOME=scratch))
    converted = os.path.join(scratch, os.path.splitext(os.path.basename(output))[0] + ".csv")
    with open(converted, newline="", encoding="utf-8") as file:
        cells = list(csv.reader(file))
    expect(cells == expected, f"LibreOffice reads {cells}")
else:
    print("LibreOffice is not installed: its reading was not checked")

shutil.rmtree(scratch)
print("ok")
