// The loader's COPY statements, the checks of a run and the run through the DDL execution
// window.
#include "controls/qocomctrls.h"
#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "datatools/floader.h"
#include "datatools/transfer.h"
#include "platform/db/fderrors.h"
#include "platform/db/fdquery.h"
#include "platform/exceptions.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/radiogroup.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_files.h"
#include "services/qosub_quote.h"
#include "services/qosub_tooloptions.h"
#include "workspace/fddlexec.h"
#include "workspace/fobject.h"
#include "workspace/waitcursor.h"

#include <QComboBox>
#include <QPointer>
#include <QTabWidget>

#include <memory>

namespace {

// A name of the catalog as it stands, always in double quotes; inner quotes are doubled so
// that no name can end the identifier early.
QString QuotedName(const QString& Name) {
  QString text = Name;
  // The name `a"b` comes out as `"a""b"`. Because the result is quoted, the server keeps
  // upper-case letters and blanks as the catalog has them instead of folding the name.
  text.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + text + QLatin1Char('"');
}

// The schema and table parts of an unload file name: characters that would lead the file into
// another folder are left out.
QString FileNamePart(const QString& Name) {
  return SanitizeFileName(Name);
}

// The order of the list items becomes the order of the fields in the data file: items id and Name
// give `"id","Name"`. An empty list would give an empty pair of parentheses in the COPY, so
// CheckUnload and CheckLoad refuse that case first.
QString ColumnList(const TqoListView* List) {
  QStringList names;
  for (int i = 0; i < List->ItemCount(); ++i) names << QuotedName(List->Item(i)->Caption());
  return names.join(QLatin1Char(','));
}

}  // namespace

// Callers supply the schema before the table, in the order the placeholders stand, and read the
// name from field 0. Dropped columns keep their row in pg_attribute and system columns have an
// attnum below 1, hence both filters. The attgenerated condition is added by version because older
// catalogs lack that column and the whole query would fail.
QString TfrmLoader::ColumnSQL(int DBVer, bool Strings) {
  // COPY takes no generated column (12 on), in either direction; of a table's columns a string
  // type (text, varchar, char, name and what is made of them: domains over them, citext) is one
  // for which an empty field can be read as an empty string.
  return QStringLiteral("SELECT A.attname, T.typname ") +
         QStringLiteral(
             "FROM pg_catalog.pg_class C LEFT JOIN pg_catalog.pg_namespace N ON C.relnamespace = "
             "N.oid ") +
         QStringLiteral("LEFT JOIN pg_catalog.pg_attribute A   ON C.oid = A.attrelid ") +
         QStringLiteral("LEFT JOIN pg_catalog.pg_type T        ON A.atttypid = T.oid ") +
         QStringLiteral("WHERE  C.relkind = 'r' ") + QStringLiteral("AND    N.nspname = :SCHEMA ") +
         QStringLiteral("AND    C.relname = :TABLE ") + QStringLiteral("AND    A.attnum > 0 ") +
         QStringLiteral("AND    A.attisdropped = False ") +
         (DBVer >= 120000 ? QStringLiteral("AND    A.attgenerated = '' ") : QString()) +
         (Strings ? QStringLiteral("AND    T.typcategory = 'S' ") : QString()) +
         QStringLiteral("ORDER BY A.attnum");
}

QString TfrmLoader::NormalizeSaveDir(const QString& Text, bool LinuxServer, int DBVer) {
  // back() must not be called on an empty string, so empty text gets a null character, which
  // matches no separator.
  const QChar last = Text.isEmpty() ? QChar() : Text.back();
  QString folder = Text;
  if (LinuxServer) {
    // "/var/out" becomes "/var/out/", while a folder that already ends in "/" is kept, so
    // normalising a stored folder again adds nothing.
    if (last != QLatin1Char('/')) folder = Text.trimmed() + QLatin1Char('/');
  } else if (DBVer > 90099) {
    if (last != QLatin1Char('\\')) folder = Text.trimmed() + QLatin1Char('\\');
  } else if (last != QLatin1Char('\\') && last != QLatin1Char('/')) {
    folder = Text.trimmed() + QLatin1Char('\\');
  }
  // This comes last so that it also turns a backslash appended just above: on a 9.0 Windows server
  // "C:\out" becomes "C:\out\" and then "C:/out/".
  if (DBVer < 90100) folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
  return folder;
}

QStringList TfrmLoader::OptionLines(bool Unload) {
  const TFormatControls c = Controls(Unload);
  // Index 0 adds no format line, which leaves the server at its default, text. CSV with a ";"
  // delimiter and a header gives the lines CSV, DELIMITER ';' and HEADER, with ENCODING after CSV
  // when one is chosen.
  const int format = c.Format->ItemIndex();
  QStringList lines;
  if (format == 1) lines << QStringLiteral("CSV");
  if (format == 2) lines << QStringLiteral("BINARY");
  const QString encoding = c.Encoding->currentText().trimmed();
  // Servers before 9.1 do not know the ENCODING option. With no encoding chosen, the server uses
  // the session's client encoding.
  if (DBVer() > 90099 && !encoding.isEmpty())
    lines << QStringLiteral("ENCODING ") + QuoteLiteral(encoding);
  // A null field writes no option, so the server's own default holds: a tab for text, a comma for
  // CSV. The binary format has no delimiter and the server refuses one there.
  if (!c.Delimiter->IsNull() && format != 2)
    lines << QStringLiteral("DELIMITER ") + QuoteLiteral(c.Delimiter->text());
  if (!c.Null->IsNull()) lines << QStringLiteral("NULL ") + QuoteLiteral(c.Null->text());
  // Server 12 dropped OIDS from COPY, and a query's result (output mode 2) has no row OIDs to
  // write.
  if (c.Oid->isChecked() && DBVer() < 120000 && (!Unload || rdoOutput->ItemIndex() != 2))
    lines << QStringLiteral("OIDS");
  // The server refuses quote, escape and the FORCE options outside CSV. FORCE QUOTE belongs to
  // COPY TO and FORCE NOT NULL to COPY FROM, so each is tied to its direction.
  if (format == 1) {
    if (c.Header->isChecked()) lines << QStringLiteral("HEADER");
    if (!c.Quote->IsNull()) lines << QStringLiteral("QUOTE ") + QuoteLiteral(c.Quote->text());
    if (!c.Escape->IsNull()) lines << QStringLiteral("ESCAPE ") + QuoteLiteral(c.Escape->text());
    if (Unload && chkForceQuote->isChecked()) lines << QStringLiteral("FORCE QUOTE *");
    if (!Unload && chkForceNotNull->isChecked()) {
      // Reading NULL as an empty string is for the columns where an empty string is a value:
      // a number, a date or any other column keeps its NULLs (an empty string would be refused
      // there, and the whole load with it).
      QStringList strings;
      {
        TWaitCursor cursor;
        TFDQuery* query = OwnerForm()->OpenSQL(
            ColumnSQL(DBVer(), true), {cmbSchemaFrom->currentText(), cmbTableFrom->currentText()});
        for (query->First(); !query->Eof(); query->Next())
          strings << query->Fields().Fields(0)->AsString();
        query->Close();
      }
      QStringList columns;
      // FORCE NOT NULL may name only columns that the COPY itself loads, so in column mode the
      // string columns are cut down to the selected ones. With id and name selected and name and
      // memo being strings, just "name" is listed.
      if (rdoInput->ItemIndex() == 1) {
        for (int i = 0; i < lstSelectFrom->ItemCount(); ++i)
          if (strings.contains(lstSelectFrom->Item(i)->Caption()))
            columns << QuotedName(lstSelectFrom->Item(i)->Caption());
      } else {
        for (const QString& name : strings) columns << QuotedName(name);
      }
      // A table without a matching string column gets no option at all, since the keywords without
      // a column list would be a syntax error.
      if (!columns.isEmpty())
        lines << QStringLiteral("FORCE NOT NULL ") + columns.join(QLatin1Char(','));
    }
  }
  return lines;
}

// Each case adds one entry to Files and one to Sources per statement. ExecUnload pairs the two by
// index and uses the count of finished statements to pick the file that was being written, so a
// new case must keep both lists in step.
QStringList TfrmLoader::UnloadStatements(QStringList* Files, QStringList* Sources) {
  const QString folder = txtSaveDir->text();
  const QStringList options = OptionLines(true);
  const auto to = [Files](const QString& File) {
    if (Files) *Files << File;
    return QStringLiteral("TO ") + QuoteLiteral(File);
  };
  // With the folder "/out/", schema public and table item, this gives TO '/out/public.item.dat'
  // and the source "public.item". Sources gets the names as they are, while the file name gets the
  // cleaned parts.
  const auto fileOf = [&folder, &to, Sources](const QString& Schema, const QString& Table) {
    if (Sources) *Sources << Schema + QLatin1Char('.') + Table;
    return to(folder + FileNamePart(Schema) + QLatin1Char('.') + FileNamePart(Table) +
              QStringLiteral(".dat"));
  };
  QStringList lines;
  switch (rdoOutput->ItemIndex()) {
    case 0:
      // What lstSelectTo holds depends on the output mode: here each item is a table, with its
      // schema as caption and its name as first sub-item; in mode 1 the captions are column names.
      for (int i = 0; i < lstSelectTo->ItemCount(); ++i) {
        const TqoListItem* item = lstSelectTo->Item(i);
        lines << QStringLiteral("COPY ") + QuotedName(item->Caption()) + QLatin1Char('.') +
                     QuotedName(item->SubItem(0));
        lines << fileOf(item->Caption(), item->SubItem(0)) << options << QStringLiteral(";");
      }
      break;
    case 1: {
      const QString schema = cmbSchemaTo->currentText();
      const QString table = cmbTableTo->currentText();
      lines << QStringLiteral("COPY ") + QuotedName(schema) + QLatin1Char('.') + QuotedName(table) +
                   QLatin1Char('(') + ColumnList(lstSelectTo) + QLatin1Char(')');
      lines << fileOf(schema, table) << options << QStringLiteral(";");
      break;
    }
    case 2: {
      lines << QStringLiteral("COPY (");
      for (int i = 0; i < txtQuery->Lines().Count(); ++i) lines << txtQuery->Lines()[i];
      // The closing parenthesis has a line of its own, so a "--" comment at the end of the query's
      // last line cannot swallow it.
      lines << QStringLiteral(")");
      // The empty entry keeps Sources aligned with Files and makes ExecUnload word a failure as
      // one of the query's result.
      if (Sources) *Sources << QString();
      lines << to(GetUniqueFileName(folder + QStringLiteral("query.dat")));
      lines << options << QStringLiteral(";");
      break;
    }
    default:
      break;
  }
  return lines;
}

// The result is a single statement, matching the one step and one file that ExecLoad passes along.
// Without a column list the file must supply the table's columns in their order. OptionLines may
// query the database here, for FORCE NOT NULL.
QStringList TfrmLoader::LoadStatements() {
  QString table = QStringLiteral("COPY ") + QuotedName(cmbSchemaFrom->currentText()) +
                  QLatin1Char('.') + QuotedName(cmbTableFrom->currentText());
  if (rdoInput->ItemIndex() == 1)
    table += QLatin1Char('(') + ColumnList(lstSelectFrom) + QLatin1Char(')');
  return QStringList{table, QStringLiteral("FROM ") + QuoteLiteral(DataFilePath())} +
         OptionLines(false) + QStringList{QStringLiteral(";")};
}

// Both the COPY statement and ExecLoad take the path from here, so the file compared before and
// after the load is the one the COPY reads.
QString TfrmLoader::DataFilePath() const {
  QString file = txtDataFile->text();
  if (DBVer() < 90100) file.replace(QLatin1Char('\\'), QLatin1Char('/'));
  return file;
}

void TfrmLoader::Refuse(const QString& Text, QWidget* Page, QWidget* Control) {
  ShowMessageBox(Text, MB_ICONWARNING);
  // The page comes up before the focus moves, because a control on a hidden page cannot hold the
  // focus. A null Control just switches the page.
  pagLoader->setCurrentWidget(Page);
  if (Control) Control->setFocus();
}

bool TfrmLoader::CheckCharacters(bool Unload) {
  const TFormatControls c = Controls(Unload);
  QWidget* page = Unload ? tabUnload : tabLoad;
  // A null field passes, as OptionLines writes no option for it.
  const auto singleByte = [](const TqoStrEdit* Edit) {
    return Edit->IsNull() || transfer::IsSingleByteText(Edit->text());
  };
  if (!singleByte(c.Delimiter)) {
    Refuse(QStringLiteral("列の区切り文字は1バイト文字を入力して下さい。"), page, c.Delimiter);
    return false;
  }
  // Quote and escape reach the statement in CSV alone, so a leftover value in them does not block
  // the other formats.
  if (c.Format->ItemIndex() != 1) return true;
  if (!singleByte(c.Quote)) {
    Refuse(QStringLiteral("引用符用文字は1バイト文字を入力して下さい。"), page, c.Quote);
    return false;
  }
  if (!singleByte(c.Escape)) {
    Refuse(QStringLiteral("引用符の前の文字は1バイト文字を入力して下さい。"), page, c.Escape);
    return false;
  }
  return true;
}

bool TfrmLoader::CheckUnload() {
  if (txtSaveDir->IsNull()) {
    Refuse(QStringLiteral("保存先ディレクトリ名を入力して下さい。"), tabUnload, txtSaveDir);
    return false;
  }
  switch (rdoOutput->ItemIndex()) {
    case 0:
      if (lstSelectTo->ItemCount() == 0) {
        Refuse(QStringLiteral("オブジェクトを選択して下さい。"), tabUnload, lstAllTo);
        return false;
      }
      break;
    case 1:
      if (cmbSchemaTo->IsNull()) {
        Refuse(QStringLiteral("スキーマを選択して下さい。"), tabUnload, cmbSchemaTo);
        return false;
      }
      if (cmbTableTo->IsNull()) {
        Refuse(QStringLiteral("テーブルを選択して下さい。"), tabUnload, cmbTableTo);
        return false;
      }
      if (lstSelectTo->ItemCount() == 0) {
        Refuse(QStringLiteral("カラムを選択して下さい。"), tabUnload, lstAllTo);
        return false;
      }
      break;
    case 2:
      if (txtQuery->Lines().Text().trimmed().isEmpty()) {
        Refuse(QStringLiteral("クエリを入力して下さい。"), tabUnload, txtQuery);
        return false;
      }
      break;
    default:
      break;
  }
  // CheckSaveDir may ask the server, so it runs last, once the tests on the controls have passed.
  return CheckCharacters(true) && CheckSaveDir();
}

// Whether the file exists is not tested here; a missing one makes the COPY fail with SQLSTATE
// 58P01, which CopyFailureReason puts into words.
bool TfrmLoader::CheckLoad() {
  if (txtDataFile->IsNull()) {
    Refuse(QStringLiteral("データファイルを選択して下さい。"), tabLoad, txtDataFile);
    return false;
  }
  if (cmbSchemaFrom->IsNull()) {
    Refuse(QStringLiteral("スキーマを選択して下さい。"), tabLoad, cmbSchemaFrom);
    return false;
  }
  if (cmbTableFrom->IsNull()) {
    Refuse(QStringLiteral("テーブルを選択して下さい。"), tabLoad, cmbTableFrom);
    return false;
  }
  if (rdoInput->ItemIndex() == 1 && lstSelectFrom->ItemCount() == 0) {
    Refuse(QStringLiteral("カラムを選択して下さい。"), tabLoad, lstAllFrom);
    return false;
  }
  return CheckCharacters(false);
}

void TfrmLoader::btnExecClick() {
  if (pagLoader->currentWidget() == tabUnload) {
    if (!CheckUnload()) return;
    // The second button, No, is the default, so pressing Enter by reflex starts nothing. Answering
    // No leaves the folder text and the stored options as they were.
    if (ShowMessageBox(
            QStringLiteral("データベースの内容をファイルに書き込みます。よろしいですか？"),
            MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
      return;
    // The normalised folder has to go back into the edit, because UnloadStatements reads it from
    // there and appends file names directly: without the final separator "/out" would give
    // "/outpublic.item.dat".
    txtSaveDir->setText(
        NormalizeSaveDir(txtSaveDir->text(), OwnerForm()->g_Linux_Ver, OwnerForm()->DBVer));
    // The options are stored before the run, so they are kept even when it fails or is stopped.
    LoadOption.SaveDir = txtSaveDir->text();
    LoadOption.Output = rdoOutput->ItemIndex();
    LoadOption.FormatTo = rdoFormatTo->ItemIndex();
    LoadOption.EncodingTo = cmbEncodingTo->currentText();
    LoadOption.DelimiterTo = txtDelimiterTo->text();
    LoadOption.NullTo = txtNullTo->text();
    LoadOption.OidTo = chkOidTo->isChecked();
    LoadOption.HeaderTo = chkHeaderTo->isChecked();
    LoadOption.ForceQuote = chkForceQuote->isChecked();
    LoadOption.QuoteTo = txtQuoteTo->text();
    LoadOption.EscapeTo = txtEscapeTo->text();
    ExecUnload();
    return;
  }
  if (!CheckLoad()) return;
  if (ShowMessageBox(QStringLiteral("ファイルの内容をデータベースに読み込みます。よろしいですか？"),
                     MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
    return;
  // The path is stored as typed; DataFilePath converts it on each use. ExecLoad reads the
  // controls, not LoadOption.
  LoadOption.DataFile = txtDataFile->text();
  LoadOption.Input = rdoInput->ItemIndex();
  LoadOption.FormatFrom = rdoFormatFrom->ItemIndex();
  LoadOption.EncodingFrom = cmbEncodingFrom->currentText();
  LoadOption.DelimiterFrom = txtDelimiterFrom->text();
  LoadOption.NullFrom = txtNullFrom->text();
  LoadOption.OidFrom = chkOidFrom->isChecked();
  LoadOption.HeaderFrom = chkHeaderFrom->isChecked();
  LoadOption.ForceNotNull = chkForceNotNull->isChecked();
  LoadOption.QuoteFrom = txtQuoteFrom->text();
  LoadOption.EscapeFrom = txtEscapeFrom->text();
  ExecLoad();
}
