/*
 * Reads an .xlsx file through a Python script and turns its cells into comparable text.
 * InspectXlsx runs the script and returns the workbook as one JSON object; CellText takes that
 * object together with one of its cells, because a cell holds only a style index and the formats
 * are stored once for the book. Faults in the package's structure are listed inside the result,
 * while a script that fails gives an empty object and an error text.
 */
#include "workbookreader.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>
#include <QTime>

#include <cmath>

namespace tvxtest {

namespace {

// Takes the workbook's path as its argument and writes one JSON object to standard output. It
// follows the relationships from the package root and notes missing targets and content types
// under 'problems' without stopping. Shared strings are already replaced by their text, and
// escapes are undone, so _x000A_ becomes a line feed. Each cell keeps its type in 't', its value
// in 'v', its style index in 's' and its formula in 'f'. An exception, as for a workbook without a
// styles part, ends Python with a non-zero code and a traceback on standard error.
const char* const kScript = R"PY(
import sys, zipfile, json, re, posixpath
import xml.etree.ElementTree as ET
M = 'http://schemas.openxmlformats.org/spreadsheetml/2006/main'
NS = {'m': M}
R = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships'
PR = 'http://schemas.openxmlformats.org/package/2006/relationships'
CT = 'http://schemas.openxmlformats.org/package/2006/content-types'

def unesc(s):
    return re.sub(r'_x([0-9A-Fa-f]{4})_', lambda m: chr(int(m.group(1), 16)), s)

z = zipfile.ZipFile(sys.argv[1])
problems = []
bad = z.testzip()
if bad:
    problems.append('bad zip entry: ' + bad)
names = set(z.namelist())
ct = ET.fromstring(z.read('[Content_Types].xml'))
defaults = {d.get('Extension').lower(): d.get('ContentType') for d in ct.findall('{%s}Default' % CT)}
overrides = {o.get('PartName'): o.get('ContentType') for o in ct.findall('{%s}Override' % CT)}
for n in names:
    if n == '[Content_Types].xml':
        continue
    if '/' + n not in overrides and n.rsplit('.', 1)[-1].lower() not in defaults:
        problems.append('no content type: ' + n)
for p in overrides:
    if p[1:] not in names:
        problems.append('override without part: ' + p)

def rels_of(part):
    d, f = posixpath.split(part)
    rp = posixpath.join(d, '_rels', f + '.rels')
    out = []
    if rp not in names:
        return out
    for r in ET.fromstring(z.read(rp)).findall('{%s}Relationship' % PR):
        t = r.get('Target')
        if r.get('TargetMode') == 'External':
            continue
        tgt = t[1:] if t.startswith('/') else posixpath.normpath(posixpath.join(d, t))
        if tgt not in names:
            problems.append('missing target %s from %s' % (tgt, part))
        out.append((r.get('Id'), r.get('Type').rsplit('/', 1)[-1], tgt))
    return out

# Every part reached from the package's relationships is checked, not only the sheets.
seen = set()
queue = ['']
while queue:
    p = queue.pop()
    if p in seen:
        continue
    seen.add(p)
    for i, ty, t in rels_of(p):
        queue.append(t)

root_rels = rels_of('')
wb_part = [t for i, ty, t in root_rels if ty == 'officeDocument'][0]
wb = ET.fromstring(z.read(wb_part))
wrels = {i: (ty, t) for i, ty, t in rels_of(wb_part)}
ss = []
for ty, t in wrels.values():
    if ty == 'sharedStrings':
        for si in ET.fromstring(z.read(t)).findall('m:si', NS):
            txt = ''.join((x.text or '') for x in si.findall('m:t', NS))
            txt += ''.join((x.text or '') for x in si.findall('m:r/m:t', NS))
            ss.append(unesc(txt))
st = None
for ty, t in wrels.values():
    if ty == 'styles':
        st = ET.fromstring(z.read(t))
out = {'problems': problems, 'sheets': []}
out['xfs'] = [dict(x.attrib) for x in st.findall('m:cellXfs/m:xf', NS)]
out['numFmts'] = {x.get('numFmtId'): x.get('formatCode') for x in st.findall('m:numFmts/m:numFmt', NS)}
out['fonts'] = len(st.findall('m:fonts/m:font', NS))
out['fills'] = len(st.findall('m:fills/m:fill', NS))
out['borders'] = len(st.findall('m:borders/m:border', NS))
view = wb.find('m:bookViews/m:workbookView', NS)
out['activeTab'] = int(view.get('activeTab', '0')) if view is not None else 0
calc = wb.find('m:calcPr', NS)
out['calcPr'] = dict(calc.attrib) if calc is not None else {}
out['names'] = [{'name': n.get('name'), 'localSheetId': n.get('localSheetId'), 'text': n.text}
                for n in wb.findall('m:definedNames/m:definedName', NS)]
for s in wb.findall('m:sheets/m:sheet', NS):
    ty, part = wrels[s.get('{%s}id' % R)]
    sh = ET.fromstring(z.read(part))
    cells = {}
    for c in sh.findall('m:sheetData/m:row/m:c', NS):
        t = c.get('t', 'n')
        v = c.find('m:v', NS)
        f = c.find('m:f', NS)
        val = v.text if v is not None else None
        if t == 's':
            val = ss[int(val)]
        elif t == 'inlineStr':
            val = unesc(''.join(x.text or '' for x in c.iter('{%s}t' % M)))
        elif t in ('str', 'e') and val is not None:
            val = unesc(val)
        cells[c.get('r')] = {'t': t, 'v': val, 's': int(c.get('s', '0')),
                             'f': f.text if f is not None else None}
    rows = {r.get('r'): {'ht': r.get('ht'), 'customHeight': r.get('customHeight')}
            for r in sh.findall('m:sheetData/m:row', NS) if r.get('ht')}
    header = sh.find('m:headerFooter/m:oddHeader', NS)
    out['sheets'].append({
        'name': s.get('name'), 'state': s.get('state', 'visible'), 'cells': cells, 'rows': rows,
        'cols': [dict(c.attrib) for c in sh.findall('m:cols/m:col', NS)],
        'merges': [m.get('ref') for m in sh.findall('m:mergeCells/m:mergeCell', NS)],
        'views': [dict(v.attrib) for v in sh.findall('m:sheetViews/m:sheetView', NS)],
        'selection': [dict(v.attrib) for v in sh.findall('m:sheetViews/m:sheetView/m:selection', NS)],
        'header': header.text if header is not None else None,
        'rels': sorted(ty for i, ty, t in rels_of(part)),
        'conditional': [c.get('sqref') for c in sh.findall('m:conditionalFormatting', NS)],
        'validations': [v.get('sqref') for v in sh.findall('m:dataValidations/m:dataValidation', NS)],
        'dimension': (sh.find('m:dimension', NS).get('ref') if sh.find('m:dimension', NS) is not None else None)})
sys.stdout.buffer.write(json.dumps(out, ensure_ascii=False).encode('utf-8'))
)PY";

}  // namespace

// Gives dates and times one fixed shape whatever the cell's own format, so that tests can compare
// them as text. nullopt means there is no cell or no value, which differs from an empty string.
std::optional<QString> CellText(const QJsonObject& book, const QJsonObject& cell) {
  if (cell.isEmpty()) return std::nullopt;
  const QString t = cell.value("t").toString();
  const QJsonValue v = cell.value("v");
  // The script has put the text in place of a shared string's index, so the three kinds read
  // alike. A string cell without a value counts as empty text, not as missing.
  if (t == "s" || t == "inlineStr" || t == "str") return v.isNull() ? QString() : v.toString();
  if (v.isNull() || v.isUndefined()) return std::nullopt;
  if (t == "b") return v.toString() == "1" ? QStringLiteral("true") : QStringLiteral("false");
  const double number = v.toString().toDouble();
  // The number format: built-in date formats 14 to 22, or a custom code with date or time parts.
  const QJsonObject xf = book.value("xfs").toArray().at(cell.value("s").toInt()).toObject();
  // A style index outside the list gives an empty object and so id 0, which makes the cell a plain
  // number.
  const int id = xf.value("numFmtId").toString().toInt();
  // Empty for a built-in format that the file does not list, which is why the ids are tested as
  // well as the code.
  QString code = book.value("numFmts").toObject().value(QString::number(id)).toString();
  QString literal;
  // Cuts a quoted suffix off the code, so that its letters are not taken for date or time parts.
  // For hh:mm"Z" the quotes stand at 5 and 7: literal becomes Z and code becomes hh:mm. The suffix
  // is put back at the end.
  const qsizetype quote = code.indexOf(u'"');
  if (quote >= 0) {
    literal = code.mid(quote + 1, code.indexOf(u'"', quote + 1) - quote - 1);
    code = code.left(quote);
  }
  // Id 22 is in both tests because it shows a date and a time. In a custom code y and h decide; m
  // could mean months or minutes and is not looked at.
  const bool hasDate = (id >= 14 && id <= 17) || id == 22 || code.contains(u'y');
  const bool hasTime = (id >= 18 && id <= 22) || code.contains(u'h');
  // The shortest form that reads back as the same double, so 0.1 stays "0.1".
  if (!hasDate && !hasTime) return QString::number(number, 'g', QLocale::FloatingPointShortest);
  // The whole part counts days and the fraction is the time of day: 45292.5 is 2024-01-01 at
  // 12:00. The base date below changes at 61, so that 59 gives 1900-02-28 and 61 gives 1900-03-01.
  qint64 days = qint64(std::floor(number));
  qint64 ms = std::llround((number - double(days)) * 86400000.0);
  // Rounding can reach a full day: 1.999999999 gives 86400000 ms, which QTime cannot hold, so it
  // becomes day 2 at midnight.
  if (ms >= 86400000) {
    ++days;
    ms -= 86400000;
  }
  // The 1900 date system counts a 29 February 1900 that never was.
  const QDate date =
      days < 61 ? QDate(1899, 12, 31).addDays(days) : QDate(1899, 12, 30).addDays(days);
  const QString time = QTime::fromMSecsSinceStartOfDay(int(ms)).toString("HH:mm:ss.zzz");
  QString text;
  if (hasDate) text = date.toString("yyyy-MM-dd");
  // Without a date part the days are dropped: 1.5 under a time format gives 12:00:00.000.
  if (hasTime) text += (hasDate ? " " : "") + time;
  return text + literal;
}

// Blocks until the script ends or its time is up. An empty object means failure, with the reason
// in error if the caller passed one. Success does not mean a sound workbook: the caller must still
// look at 'problems'.
QJsonObject InspectXlsx(const QString& path, QString* error) {
  // The system's own Python first: a version manager's wrapper on the path starts slowly.
  QString python =
      QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")});
  if (python.isEmpty()) python = QStandardPaths::findExecutable(QStringLiteral("python3"));
  if (python.isEmpty()) {
    if (error) *error = QStringLiteral("python3 is not installed");
    return {};
  }
  QProcess p;
  // No shell is involved, so a path with spaces needs no quoting; after -c, Python sees it as
  // sys.argv[1].
  p.start(python, {QStringLiteral("-c"), QString::fromUtf8(kScript), path});
  // Waits at most 60 seconds. The result is also false when Python could not be started, so the
  // exit code is read only after a run that finished.
  if (!p.waitForFinished(60000) || p.exitCode() != 0) {
    if (error) *error = QString::fromUtf8(p.readAllStandardError());
    return {};
  }
  QJsonParseError parse{};
  const QJsonDocument doc = QJsonDocument::fromJson(p.readAllStandardOutput(), &parse);
  if (parse.error != QJsonParseError::NoError) {
    if (error) *error = parse.errorString();
    return {};
  }
  return doc.object();
}

}  // namespace tvxtest
