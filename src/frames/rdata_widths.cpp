// The result-data frame: the column widths of the table editor's data page, kept per table in
// the work folder (the file the table's remembered conditions live in as well), and the width
// limit of the other results.
#include "frames/rdata.h"

#include "controls/qodbgrid.h"
#include "platform/db/db.h"
#include "platform/ui/textfile.h"
#include "services/qosub_files.h"
#include "services/qosub_options.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QMap>

#include <optional>

namespace {

const QString kVertical = QStringLiteral("COLWIDTH_V");
const QString kHorizontal = QStringLiteral("COLWIDTH_H");
const QString kAll = QStringLiteral("(ALL)");

// An INI-style file as its lines, so that writing two sections leaves every other section, key
// and comment of the file as it was.
class TWidthFile {
 public:
  explicit TWidthFile(const QString& Path) : path_(Path) {
    if (!QFileInfo::exists(Path)) return;
    try {
      lines_ = SplitLines(ReadTextFile(Path, GetFileEncoding()));
    } catch (const std::exception&) {
      // A file that cannot be read has no widths; writing replaces it.
    }
  }

  // The width under Key in Section; 0 when it is missing or no positive number.
  int Width(const QString& Section, const QString& Key) const {
    const auto [first, last] = Body(Section);
    for (qsizetype i = first; i >= 0 && i < last; ++i) {
      const qsizetype eq = lines_[i].indexOf(u'=');
      if (eq < 0 || lines_[i].left(eq).trimmed() != Key) continue;
      bool ok = false;
      const int width = lines_[i].mid(eq + 1).trimmed().toInt(&ok);
      return ok && width > 0 ? width : 0;
    }
    return 0;
  }

  // Writes each value under its key in Section: an existing key takes the new value in its
  // place, a new key goes to the end of the section. Other keys stay.
  void SetValues(const QString& Section, const QList<QPair<QString, int>>& Values) {
    auto [first, last] = Body(Section);
    if (first < 0) {
      lines_ << u'[' + Section + u']';
      first = last = lines_.size();
    }
    for (const auto& [key, width] : Values) {
      const QString line = key + u'=' + QString::number(width);
      bool found = false;
      for (qsizetype i = first; i < last && !found; ++i) {
        const qsizetype eq = lines_[i].indexOf(u'=');
        if (eq >= 0 && lines_[i].left(eq).trimmed() == key) {
          lines_[i] = line;
          found = true;
        }
      }
      if (!found) lines_.insert(last++, line);
    }
  }

  // Private as everything in the work folder: the file may be the one that keeps the table's
  // conditions.
  void Write() const {
    WriteTextFile(path_, JoinLines(lines_), GetFileEncoding(), true, TFileAccess::Private);
  }

 private:
  static std::optional<QString> SectionName(const QString& Line) {
    const QString t = Line.trimmed();
    if (t.size() < 2 || !t.startsWith(u'[') || !t.endsWith(u']')) return std::nullopt;
    return t.mid(1, t.size() - 2).trimmed();
  }

  // The lines [first, last) of the section's body; first = -1 when there is no such section.
  std::pair<qsizetype, qsizetype> Body(const QString& Section) const {
    qsizetype first = -1;
    for (qsizetype i = 0; i < lines_.size(); ++i) {
      const std::optional<QString> name = SectionName(lines_[i]);
      if (!name) continue;
      if (first >= 0) return {first, i};
      if (name->compare(Section, Qt::CaseInsensitive) == 0) first = i + 1;
    }
    return {first, first >= 0 ? lines_.size() : -1};
  }

  QString path_;
  QStringList lines_;
};

}  // namespace

bool TfraData::UsesWidthFile() const {
  return OwnerKind() == TDataOwnerKind::Table && !FTableName.isEmpty();
}

QString TfraData::WidthFileName() const {
  return AppOption.TempDir + SanitizeFileName(FTableName) + QStringLiteral(".ini");
}

void TfraData::LoadColumnWidths() {
  if (!grdData1->DataSource() || grdData1->Columns()->Count() >= 100) return;
  TDBGridColumns* columns = grdData1->Columns();
  const int limit = QFontMetrics(grdData1->font())
                        .horizontalAdvance(QString(std::max(0, AppOption.DataColWidthV), u'A'));
  columns->BeginUpdate();
  try {
    if (UsesWidthFile()) {
      try {
        MakeWorkFolder();
      } catch (const std::exception&) {
        // Reading needs no folder.
      }
      const TWidthFile file(WidthFileName());
      for (int i = columns->Count() - 1; i >= 0; --i) {
        TColumn* column = columns->Items(i);
        const int stored = file.Width(kVertical, column->Title()->Caption());
        column->SetWidth(stored > 0 ? stored : std::min(column->Width(), limit));
      }
      const int all = file.Width(kHorizontal, kAll);
      if (grdData2->DataSource() && all > 0) grdData2->SetDefaultColWidth(all);
    } else {
      for (int i = columns->Count() - 1; i >= 0; --i) {
        TColumn* column = columns->Items(i);
        column->SetWidth(std::min(column->Width(), limit));
      }
    }
  } catch (...) {
    columns->EndUpdate();
    throw;
  }
  columns->EndUpdate();
}

void TfraData::qryDataBeforeClose(TDataSet*) {
  if (!qryData->Active() || !UsesWidthFile() || !grdData1->DataSource() ||
      grdData1->Columns()->Count() >= 100)
    return;
  QList<QPair<QString, int>> widths;
  for (int i = 0; i < grdData1->Columns()->Count(); ++i) {
    const TColumn* column = grdData1->Columns()->Items(i);
    widths.append({column->Title()->Caption(), column->Width()});
  }
  // Widths are a convenience: a file that cannot be written must not keep the result open.
  try {
    MakeWorkFolder();
    TWidthFile file(WidthFileName());
    file.SetValues(kVertical, widths);
    file.SetValues(kHorizontal, {{kAll, grdData2->DefaultColWidth()}});
    file.Write();
  } catch (const std::exception&) {
  }
}
