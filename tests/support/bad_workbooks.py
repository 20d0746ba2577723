#!/usr/bin/python3
"""Writes hostile workbooks for the tests of the workbook reader: small files that inflate to far more than any
real sheet, cells past the grid, texts longer than any cell, a dimension record claiming billions of rows.

Usage: bad_workbooks.py <kind> <file>"""
import struct
import sys
import zipfile

MAIN = 'http://schemas.openxmlformats.org/spreadsheetml/2006/main'
REL = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships'
PKG = 'http://schemas.openxmlformats.org/package/2006/relationships'


def xlsx(path, sheet_chunks, shared_chunks=None, compression=zipfile.ZIP_DEFLATED, level=9):
    """An .xlsx of one sheet "Sheet1"; the sheet's XML (and the shared strings') written chunk by chunk."""
    with zipfile.ZipFile(path, 'w', compression, compresslevel=level) as z:
        z.writestr('[Content_Types].xml', '<?xml version="1.0"?><Types '
                   'xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>')
        z.writestr('_rels/.rels', f'<?xml version="1.0"?><Relationships xmlns="{PKG}"><Relationship Id="rId1" '
                   f'Type="{REL}/officeDocument" Target="xl/workbook.xml"/></Relationships>')
        z.writestr('xl/workbook.xml', f'<?xml version="1.0"?><workbook xmlns="{MAIN}" xmlns:r="{REL}"><sheets>'
                   '<sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets></workbook>')
        rels = f'<Relationship Id="rId1" Type="{REL}/worksheet" Target="worksheets/sheet1.xml"/>'
        if shared_chunks is not None:
            rels += f'<Relationship Id="rId2" Type="{REL}/sharedStrings" Target="sharedStrings.xml"/>'
        z.writestr('xl/_rels/workbook.xml.rels', f'<?xml version="1.0"?><Relationships xmlns="{PKG}">{rels}'
                   '</Relationships>')
        for name, chunks in (('xl/worksheets/sheet1.xml', sheet_chunks), ('xl/sharedStrings.xml', shared_chunks)):
            if chunks is None:
                continue
            with z.open(name, 'w', force_zip64=True) as part:
                for chunk in chunks:
                    part.write(chunk.encode('utf-8') if isinstance(chunk, str) else chunk)


def sheet(*rows):
    yield f'<?xml version="1.0"?><worksheet xmlns="{MAIN}"><sheetData>'
    for row in rows:
        yield from row() if callable(row) else [row]
    yield '</sheetData></worksheet>'


TITLE = '<row r="1"><c r="A1" t="inlineStr"><is><t>名称</t></is></c></row>'
MB = 1 << 20


def repeat(text, times):
    block = text * max(1, MB // len(text))
    per = MB // len(text) or 1
    while times > 0:
        n = min(times, per)
        yield block if n == per else text * n
        times -= n


def blanks():
    # Whitespace between two rows: nothing a reader keeps, unless it gathers it whole.
    yield from repeat(' ', 64 * MB)


def long_value():
    yield '<row r="2"><c r="A2"><v>'
    yield from repeat('1', 8 * MB)
    yield '</v></c></row>'


def long_rich_text():
    # Many short runs of one cell: no run is long, the text they make is.
    yield '<row r="2"><c r="A2" t="inlineStr"><is>'
    yield from repeat('<r><t>' + '文' * 1000 + '</t></r>', 1100)
    yield '</is></c></row>'


def second_cell_every_row(rows, column):
    def walk():
        for r in range(2, rows + 2):
            yield f'<row r="{r}"><c r="A{r}" t="inlineStr"><is><t>{r}</t></is></c><c r="{column}{r}"><v>1</v></c></row>'
    return walk


def xfd_titles(rows):
    """A title row reaching column XFD (A and XFD titled, the columns between blank), one value at XFD on every row."""
    def walk():
        yield ('<row r="1"><c r="A1" t="inlineStr"><is><t>姓名</t></is></c>'
               '<c r="XFD1" t="inlineStr"><is><t>末列</t></is></c></row>')
        for r in range(2, rows + 2):
            yield f'<row r="{r}"><c r="XFD{r}"><v>{r}</v></c></row>'
    return walk


def wide(columns, rows):
    """Titles in every one of `columns` columns and a value in every cell below them."""
    def walk():
        yield '<row r="1">' + ''.join(f'<c t="inlineStr"><is><t>列{c}</t></is></c>' for c in range(1, columns + 1)) \
            + '</row>'
        cells = '<c><v>1</v></c>' * columns
        for r in range(2, rows + 2):
            yield f'<row r="{r}">{cells}</row>'
    return walk


def merged(ranges, rows):
    """`rows` rows under a title, and `ranges` ranges of two rows in column A spread over them."""
    def parts():
        yield f'<?xml version="1.0"?><worksheet xmlns="{MAIN}"><sheetData>' + TITLE
        for r in range(2, rows + 2):
            yield f'<row r="{r}"><c r="A{r}" t="inlineStr"><is><t>客户{r}</t></is></c></row>'
        yield f'</sheetData><mergeCells count="{ranges}">'
        for first in range(0, ranges, 10000):
            yield ''.join(f'<mergeCell ref="A{2 + i % (rows - 1)}:A{3 + i % (rows - 1)}"/>'
                          for i in range(first, min(ranges, first + 10000)))
        yield '</mergeCells></worksheet>'
    return parts()


def deep_shared_string(depth):
    yield f'<?xml version="1.0"?><sst xmlns="{MAIN}"><si><t>'
    yield from repeat('<a>', depth)
    yield from repeat('</a>', depth)
    yield '</t></si></sst>'


def rows_past_the_grid():
    for first in range(2, 1048578, 10000):
        yield ''.join(f'<row r="{r}"><c r="A{r}"><v>{r}</v></c></row>' for r in range(first, min(1048578, first + 10000)))


def rows_then(count, after):
    """`count` rows of a name and a mobile number under their titles, then the text `after`."""
    def walk():
        yield ('<row r="1"><c r="A1" t="inlineStr"><is><t>姓名</t></is></c>'
               '<c r="B1" t="inlineStr"><is><t>手机号码</t></is></c></row>')
        for first in range(2, count + 2, 10000):
            yield ''.join(f'<row r="{r}"><c r="A{r}" t="inlineStr"><is><t>客户{r}</t></is></c>'
                          f'<c r="B{r}"><v>{13900000000 + r}</v></c></row>'
                          for r in range(first, min(count + 2, first + 10000)))
        yield after
    return walk


def sheet_open(*rows):
    """A sheet whose XML stops without its end: what follows the rows is never closed."""
    yield f'<?xml version="1.0"?><worksheet xmlns="{MAIN}"><sheetData>'
    for row in rows:
        yield from row() if callable(row) else [row]


def no_sheet_names(path):
    """An .xls (xlwt) whose sheet records were damaged: freexl opens it and finds no sheet."""
    import xlwt
    book = xlwt.Workbook(encoding='utf-8')
    sheet = book.add_sheet('商品')
    sheet.write(0, 0, '名称')
    sheet.write(1, 0, '圆珠笔')
    book.save(path)
    content = bytearray(open(path, 'rb').read())
    at = content.find(b'\x85\x00')
    while at >= 0 and not (at + 4 <= len(content) and content[at + 2] > 6):
        at = content.find(b'\x85\x00', at + 1)
    if at < 0:
        sys.exit('no BOUNDSHEET record found')
    content[at:at + 2] = b'\x86\x00'  # a record type nobody knows
    open(path, 'wb').write(content)


def dimensioned(*rows):
    yield f'<?xml version="1.0"?><worksheet xmlns="{MAIN}"><dimension ref="A1:A1048577"/><sheetData>'
    for row in rows:
        yield from row() if callable(row) else [row]
    yield '</sheetData></worksheet>'


def shared_flood():
    yield f'<?xml version="1.0"?><sst xmlns="{MAIN}">'
    yield from repeat('<si><t>a</t></si>', (129 * MB) // len('<si><t>a</t></si>') + 1)
    yield '</sst>'


def dimension_claims_billions(path):
    """An .xls (xlwt) of a sheet with cells and an empty one whose dimension record claims 4,026,605,567 rows and
    no column."""
    import xlwt
    book = xlwt.Workbook(encoding='utf-8')
    data = book.add_sheet('Data')
    data.write(0, 0, '名称')
    data.write(1, 0, '圆珠笔')
    book.add_sheet('Empty')
    book.save(path)
    content = bytearray(open(path, 'rb').read())
    records = []
    at = content.find(b'\x00\x02\x0e\x00')
    while at >= 0:
        records.append(at)
        at = content.find(b'\x00\x02\x0e\x00', at + 1)
    if len(records) != 2:
        sys.exit(f'expected two DIMENSION records, found {len(records)}')
    # first row, last row + 1, first column, last column + 1
    struct.pack_into('<IIHH', content, records[1] + 4, 0, 0xF0011FFF, 0, 0)
    open(path, 'wb').write(content)


KINDS = {
    'blank-bomb': lambda p: xlsx(p, sheet(TITLE, blanks, '<row r="2"><c r="A2"><v>1</v></c></row>')),
    'long-value': lambda p: xlsx(p, sheet(TITLE, long_value)),
    'long-rich-text': lambda p: xlsx(p, sheet(TITLE, long_rich_text)),
    'shared-flood': lambda p: xlsx(p, sheet(TITLE), shared_flood()),
    'doctype': lambda p: xlsx(p, ['<?xml version="1.0"?><!DOCTYPE worksheet [<!ENTITY a "aaaaaaaaaa">]>'
                                  f'<worksheet xmlns="{MAIN}"><sheetData>{TITLE}</sheetData></worksheet>']),
    'far-column': lambda p: xlsx(p, sheet(TITLE, '<row r="2"><c r="AAAAAAA2"><v>1</v></c></row>')),
    'past-xfd': lambda p: xlsx(p, sheet(TITLE, '<row r="2"><c r="XFE2"><v>1</v></c></row>')),
    'far-row': lambda p: xlsx(p, sheet(TITLE, '<row r="1048577"><c r="A1048577"><v>1</v></c></row>')),
    'xfd-every-row': lambda p: xlsx(p, sheet(TITLE, second_cell_every_row(500000, 'XFD'))),
    # The same rows with their second cell next to the first: as long to read, nothing far out to lay out.
    'b-every-row': lambda p: xlsx(p, sheet(TITLE, second_cell_every_row(500000, 'B'))),
    'xfd-titles': lambda p: xlsx(p, sheet(xfd_titles(50000))),
    'wide-2000': lambda p: xlsx(p, sheet(wide(2000, 200))),
    'merged-flood': lambda p: xlsx(p, merged(100001, 2000)),
    'merged-many': lambda p: xlsx(p, merged(90000, 20000)),
    'merged-1m': lambda p: xlsx(p, merged(1000000, 2000)),
    'merged-5m': lambda p: xlsx(p, merged(5000000, 20000)),
    'deep-shared-string': lambda p: xlsx(p, sheet('<row r="1"><c r="A1" t="s"><v>0</v></c></row>'),
                                         deep_shared_string(1000000)),
    'rows-past-the-grid': lambda p: xlsx(p, sheet(TITLE, rows_past_the_grid)),
    # The same as Excel writes a sheet: its used range said before the rows.
    'dimension-past-the-grid': lambda p: xlsx(p, dimensioned(TITLE, rows_past_the_grid)),
    'xls-dimension': dimension_claims_billions,
    'broken-sheet': lambda p: xlsx(p, [f'<?xml version="1.0"?><worksheet xmlns="{MAIN}"><sheetData>\n{TITLE}'
                                       '\n<row r="2"><c r="A2"><v>1</v></row></sheetData></worksheet>']),
    # Customers whose sheet has a row past the grid after its first 2,000, and broken XML after that row.
    'far-row-then-broken': lambda p: xlsx(p, sheet_open(rows_then(
        2000, '<row r="1048577"><c r="A1048577"><v>1</v></c></row><row r="1048578"><c><v>1</c></row>'))),
    'rows-20000': lambda p: xlsx(p, sheet(rows_then(20000, ''))),
    # 300,000 customers: a sheet that takes a while to read.
    'rows-300000': lambda p: xlsx(p, sheet(rows_then(300000, '')), level=1),
    # Parts packed with LZMA, which spreadsheet programs do not write and the reader does not unpack.
    'lzma-parts': lambda p: xlsx(p, sheet(rows_then(3, '')), compression=zipfile.ZIP_LZMA, level=None),
    'xls-no-sheets': no_sheet_names,
}

if __name__ == '__main__':
    if len(sys.argv) != 3 or sys.argv[1] not in KINDS:
        sys.exit('usage: bad_workbooks.py {' + ','.join(KINDS) + '} <file>')
    KINDS[sys.argv[1]](sys.argv[2])
