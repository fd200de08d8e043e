// The text side of the program source editor: the CREATE text read from the catalogs, the
// signature of a text, the skeleton of a new object and the text following the name fields.
#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "editors/objects/fsource.h"
#include "platform/db/fdquery.h"
#include "platform/ui/textfile.h"
#include "services/qosub_args.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_objtype.h"
#include "services/qosub_quote.h"
#include "workspace/fobject.h"
#include "workspace/waitcursor.h"

namespace {

// Produces the statements and texts the source editor works with and loads an existing object into
// it. GetSourceCreate is the way in for loading: routines and types go through their fact readers
// and text builders, while packages are read through qrySource, whose statement InitQueries must
// have set before. At the end it keeps the signature of the loaded text in L_sPreSignature;
// getSignature applies the same function to the current lines, so the two can be compared. The
// free functions take what they need as arguments, and the two rename functions change the list
// they are given.
const QString kCrLf = QStringLiteral("\r\n");

// Changes a to z alone, by the fixed distance of 32 ('a' is 97, 'A' is 65). Other characters stay
// as they are and the length is kept, where toUpper would turn one ß into SS.
QString AsciiUpper(const QString& S) {
  QString out = S;
  for (QChar& c : out)
    if (c >= u'a' && c <= u'z') c = QChar(c.unicode() - 32);
  return out;
}

bool IsRoutine(int Kind) {
  return Kind == ot::Procedure || Kind == ot::Function;
}

// The line is a package's CREATE line: it holds CREATE, REPLACE, PACKAGE and the name.
bool IsPackageCreateLine(const QString& Line, const QString& UpperName) {
  // UpperName must come in upper case already, since only the line is converted. The words are
  // looked for anywhere in the line and in any order, but all four must be in this one line.
  const QString upper = Line.toUpper();
  return upper.contains(QLatin1String("CREATE")) && upper.contains(QLatin1String("REPLACE")) &&
         upper.contains(QLatin1String("PACKAGE")) && upper.contains(UpperName);
}

}  // namespace

// ---- Statements ----

QString SourceQuerySQL(int Kind, int ServerVersion) {
  // The parameters differ by kind: a routine is found by :OID, a package or a type by :SCHEMA and
  // :OBJNAME. Whoever opens the query must bind the matching ones. Other kinds give an empty text.
  if (IsRoutine(Kind)) {
    QString sql;
    // The separator goes before its piece, so a "," here closes the column written by the call
    // before.
    const auto add = [&sql](const char* separator, const QString& piece) {
      sql += QLatin1String(separator) + piece;
    };
    add(" ", QStringLiteral("SELECT  p.oid"));
    add(",", QStringLiteral("        pg_catalog.pg_get_functiondef(p.oid)"));
    // proallargtypes is null when a routine has input arguments only; proargtypes then holds the
    // complete list. Either way the result is one type oid per line, joined by CR LF.
    add(",", QStringLiteral("        CASE"));
    add(" ", QStringLiteral("          WHEN p.proallargtypes IS NULL"));
    add(" ", QStringLiteral("            THEN  pg_catalog.array_to_string(p.proargtypes, '") +
                 kCrLf + QStringLiteral("')"));
    add(" ", QStringLiteral("          ELSE    pg_catalog.array_to_string(p.proallargtypes, '") +
                 kCrLf + QStringLiteral("')"));
    // This piece brings its own comma, which is why the next column is added with a blank.
    add(" ", QStringLiteral("        END AS AryType,"));
    add(" ", QStringLiteral("        l.lanname"));
    add(" ", QStringLiteral("FROM    pg_catalog.pg_proc p"));
    add(" ", QStringLiteral("LEFT OUTER JOIN pg_catalog.pg_language l ON prolang = l.oid"));
    add(" ", QStringLiteral("WHERE   p.oid = :OID"));
    add(" ", QStringLiteral("ORDER"));
    add(" ", QStringLiteral("BY      p.proname"));
    return sql;
  }
  // The package source must stay the first column, because ReadPackage takes it by position; the
  // body and the oid are read by name.
  if (Kind == ot::Package)
    return QStringLiteral(" SELECT pac.pkgheadsrc , pac.pkgbodysrc , pac.oid FROM ") +
           GetPackageCatalogSQL(ServerVersion) + QStringLiteral(" pac") +
           QStringLiteral(" LEFT JOIN pg_catalog.pg_namespace nsp ON pac.pkgnamespace = nsp.oid") +
           QStringLiteral(" LEFT JOIN pg_catalog.pg_roles rol ON pac.pkgowner = rol.oid") +
           QStringLiteral(" WHERE 0 = 0") + QStringLiteral(" AND nsp.nspname = :SCHEMA") +
           QStringLiteral(" AND pac.pkgname = :OBJNAME");
  // The condition on the kinds is the same as kTypeKinds in the facts reader. A change to one has
  // to be made in the other, or the two would accept different types.
  if (Kind == ot::Type)
    return QStringLiteral(
        "SELECT T.typtype FROM   pg_catalog.pg_type T LEFT JOIN pg_catalog.pg_namespace N ON "
        "T.typnamespace = N.oid"
        "                 LEFT JOIN pg_catalog.pg_class C ON T.typrelid = c.oid WHERE  (C.relkind "
        "= 'c' OR "
        "T.typtype = 'e' OR T.typtype = 'r' OR T.typtype = 'p' OR ( T.typtype = 'b' AND "
        "T.typcategory NOT IN('A','B','C','D','E','G','I','N','P','R','S','T','V','X') )) AND   "
        "N.nspname = :SCHEMA AND   T.typname = :OBJNAME");
  return QString();
}

// ---- Pure text routines ----

QString ProgramSignature(const QStringList& Lines, int Kind) {
  // Returns the upper-cased text between the CREATE keyword and the AS or IS that opens the body.
  // The first loop finds the keyword, the second the end. With the keyword FUNCTION, the lines
  // "create function f(a int)", "returns int" and "as $$" give "F(AINT) RETURNS INT". Without a
  // CREATE or an end mark the result is empty.
  const QString keyword = ObjectTypeToName(Kind);
  const QString withReplace = QStringLiteral("CREATEORREPLACE") + keyword;
  const QString plain = QStringLiteral("CREATE") + keyword;
  QString text;
  qsizetype start = -1;
  qsizetype i = 0;
  for (; i < Lines.size() && start < 0; ++i) {
    text += AsciiUpper(Lines[i]);
    // Blanks are removed from everything collected so far, so CREATE, OR REPLACE and the keyword
    // are found however they are spaced or spread over lines. U+3000 is the full-width blank of
    // Japanese text. The header line loses its inner blanks with this, so respacing it does not
    // change the signature.
    text.remove(u' ');
    text.remove(u'\u3000');
    text.remove(u'\t');
    if (const qsizetype at = text.indexOf(withReplace); at >= 0)
      start = at + withReplace.size();
    else if (const qsizetype at2 = text.indexOf(plain); at2 >= 0)
      start = at2 + plain.size();
  }
  if (start < 0) return QString();
  // The blanks of the header line are gone, but the end marks need one after AS or IS. This one
  // lets a mark at the end of that line count: "create package p is" becomes "CREATEPACKAGEPIS ",
  // and the signature is "P" as soon as the loop below runs.
  text += u' ';
  static const QString kMarkers[] = {QStringLiteral("AS "),      QStringLiteral("IS "),
                                     QStringLiteral("AS\u3000"), QStringLiteral("IS\u3000"),
                                     QStringLiteral("AS\t"),     QStringLiteral("IS\t")};
  // Continues with the line after the header, this time with blanks kept. Lines are joined without
  // a break, and the marks are tested after each one, so the first line that completes a mark ends
  // the search.
  for (; i < Lines.size(); ++i) {
    text += AsciiUpper(Lines[i]);
    for (const QString& marker : kMarkers)
      if (const qsizetype at = text.indexOf(marker, start); at >= 0)
        return text.mid(start, at - start);
  }
  return QString();
}

QStringList ProgramSkeleton(int Kind, const QString& QualifiedName) {
  // Shared end of the function and procedure skeletons. The PL/pgSQL form is live and the other
  // languages are commented out, since a routine can have only one AS clause; switching the
  // language means moving the comment signs.
  const QStringList languages = {QStringLiteral("-- 手続き言語の指定が【PL/pgSQL】の場合"),
                                 QStringLiteral("AS $$"),
                                 QStringLiteral("BEGIN"),
                                 QStringLiteral("  NULL;"),
                                 QStringLiteral("END ;"),
                                 QStringLiteral("$$ LANGUAGE plpgsql;"),
                                 QString(),
                                 QStringLiteral("-- 手続き言語の指定が【SQL】の場合"),
                                 QStringLiteral("--AS '"),
                                 QStringLiteral("--  NULL;"),
                                 QStringLiteral("--' LANGUAGE SQL;"),
                                 QString(),
                                 QStringLiteral("-- 手続き言語の指定が【internal】の場合"),
                                 QStringLiteral("--AS ''"),
                                 QStringLiteral("--LANGUAGE internal STRICT;"),
                                 QString(),
                                 QStringLiteral("-- 手続き言語の指定が【C】の場合"),
                                 QStringLiteral("--AS '', ''"),
                                 QStringLiteral("--LANGUAGE C STRICT;"),
                                 QString()};
  switch (Kind) {
    case ot::Function:
      return QStringList{QStringLiteral("CREATE FUNCTION ") + QualifiedName +
                             QStringLiteral("() /* (引数, 引数...) */"),
                         QStringLiteral("RETURNS -- 戻り値のデータ型")} +
             languages;
    case ot::Procedure:
      return QStringList{QStringLiteral("CREATE PROCEDURE ") + QualifiedName +
                         QStringLiteral("() /* (引数, 引数...) */")} +
             languages;
    // The name stands twice here, once for the package and once for its body, which is why
    // FollowNameRename has a special case for packages.
    case ot::Package:
      return {
          QStringLiteral("CREATE PACKAGE ") + QualifiedName,
          QStringLiteral("IS"),
          QStringLiteral("  /* グローバル変数宣言 */"),
          QStringLiteral("  -- 変数名 データ型;"),
          QStringLiteral("  "),
          QStringLiteral("  /* プロシージャ、ファンクション宣言 */"),
          QStringLiteral("  -- PROCEDURE 名前(引数 データ型, 引数 データ型...);"),
          QStringLiteral("  -- FUNCTION  名前(引数 データ型, 引数 データ型...) RETURN データ型;"),
          QStringLiteral("  "),
          QStringLiteral("END ;"),
          QString(),
          QStringLiteral("CREATE PACKAGE BODY ") + QualifiedName,
          QStringLiteral("IS"),
          QStringLiteral("  "),
          QStringLiteral("  /* プロシージャ、ファンクション実装 */"),
          QStringLiteral("  -- PROCEDURE 名前(引数 データ型, 引数 データ型...)"),
          QStringLiteral("  -- IS"),
          QStringLiteral("  -- BEGIN"),
          QStringLiteral("  --   NULL;"),
          QStringLiteral("  -- END;"),
          QStringLiteral("  "),
          QStringLiteral("  -- FUNCTION  名前(引数 データ型, 引数 データ型...) RETURN データ型"),
          QStringLiteral("  -- IS"),
          QStringLiteral("  -- BEGIN"),
          QStringLiteral("  --   NULL;"),
          QStringLiteral("  -- END;"),
          QStringLiteral("  "),
          QStringLiteral("  "),
          QStringLiteral("END ;"),
          QString()};
    // Shows the forms of CREATE TYPE one below the other, with the square brackets of the syntax
    // description. It is a pattern to cut down to one form, not a statement that runs as it
    // stands.
    case ot::Type:
      return {QStringLiteral("CREATE TYPE ") + QualifiedName,
              QStringLiteral("-- 複合型の場合"),
              QStringLiteral("AS ("),
              QStringLiteral("    [ attribute_name data_type [ COLLATE collation ] [, ... ] ]"),
              QStringLiteral(")"),
              QStringLiteral("-- 列挙型の場合"),
              QStringLiteral("AS ENUM ("),
              QStringLiteral("    [ 'label' [, ... ] ]"),
              QStringLiteral(")"),
              QStringLiteral("-- 範囲型の場合(Ver9.2から使用可)"),
              QStringLiteral("AS RANGE ("),
              QStringLiteral("    SUBTYPE = subtype"),
              QStringLiteral("    [ , SUBTYPE_OPCLASS = subtype_operator_class ]"),
              QStringLiteral("    [ , COLLATION = collation ]"),
              QStringLiteral("    [ , CANONICAL = canonical_function ]"),
              QStringLiteral("    [ , SUBTYPE_DIFF = subtype_diff_function ]"),
              QStringLiteral(")"),
              QStringLiteral("-- 基本型の場合"),
              QStringLiteral("("),
              QStringLiteral("    INPUT = input_function,"),
              QStringLiteral("    OUTPUT = output_function"),
              QStringLiteral("    [ , RECEIVE = receive_function ]"),
              QStringLiteral("    [ , SEND = send_function ]"),
              QStringLiteral("    [ , TYPMOD_IN = type_modifier_input_function ]"),
              QStringLiteral("    [ , TYPMOD_OUT = type_modifier_output_function ]"),
              QStringLiteral("    [ , ANALYZE = analyze_function ]"),
              QStringLiteral("    [ , INTERNALLENGTH = { internallength | VARIABLE } ]"),
              QStringLiteral("    [ , PASSEDBYVALUE ]"),
              QStringLiteral("    [ , ALIGNMENT = alignment ]"),
              QStringLiteral("    [ , STORAGE = storage ]"),
              QStringLiteral("    [ , LIKE = like_type ]"),
              QStringLiteral("    [ , CATEGORY = category ]"),
              QStringLiteral("    [ , PREFERRED = preferred ]"),
              QStringLiteral("    [ , DEFAULT = default ]"),
              QStringLiteral("    [ , ELEMENT = element ]"),
              QStringLiteral("    [ , DELIMITER = delimiter ]"),
              QStringLiteral("    [ , COLLATABLE = collatable ]"),
              QStringLiteral(")"),
              QStringLiteral("-- シェル型の場合"),
              QStringLiteral("CREATE TYPE name")};
    default:
      return {};
  }
}

// Replaces the name in the header and leaves the rest of the text alone. With ServerName "app.f"
// and Name "b.f", "CREATE OR REPLACE FUNCTION app.f(a integer)" becomes "CREATE OR REPLACE
// FUNCTION b.f(a integer)", while an app.f inside the body stays. A definition that does not begin
// exactly as expected is returned unchanged.
QString RenameRoutineDefinition(const QString& Definition, bool Procedure,
                                const QString& ServerName, const QString& Name) {
  const QString head = (Procedure ? QStringLiteral("CREATE OR REPLACE PROCEDURE ")
                                  : QStringLiteral("CREATE OR REPLACE FUNCTION "));
  // The bracket belongs to the comparison so that the name must end there: "app.f" does not match
  // a definition of "app.f2".
  const QString written = head + ServerName + u'(';
  if (ServerName.isEmpty() || !Definition.startsWith(written)) return Definition;
  // One less than the matched length, so the opening bracket is taken over from the definition.
  return head + Name + Definition.mid(written.size() - 1);
}

// Joins the two stored sources into one script and puts the given Head and Body in place of their
// CREATE lines. Just the first matching line of each part is replaced; a part without one stays as
// stored. The semicolon after the body is left to the caller.
QStringList PackageLines(const QString& HeadSource, const QString& BodySource, const QString& Name,
                         const QString& Head, const QString& Body) {
  const QString upperName = Name.toUpper();
  QStringList lines = SplitLines(HeadSource);
  for (QString& line : lines)
    if (IsPackageCreateLine(line, upperName)) {
      line = Head;
      break;
    }
  // Remembers where the body part begins. The second search must start here: Head holds the same
  // words as the line it replaced, so a search from the top would find it again and overwrite it
  // with Body.
  const qsizetype bodyFrom = lines.size();
  lines << QStringLiteral(";") << QString();
  lines << SplitLines(BodySource);
  for (qsizetype i = bodyFrom; i < lines.size(); ++i)
    if (IsPackageCreateLine(lines[i], upperName)) {
      lines[i] = Body;
      break;
    }
  return lines;
}

// Lines the types up in a column: "id" is filled up to 30 characters, so its type starts after 4 +
// 30 = 34. leftJustified does not shorten, so a name of 30 or more gets no filling and needs the
// extra blank. The length counts the quotes, if there are any.
QString CompositeAttributeLine(const QString& QuotedName, const QString& Type, bool Last) {
  // A long name keeps one blank before its type: run together they would make another name.
  return QStringLiteral("    ") + QuotedName.leftJustified(30) +
         (QuotedName.size() >= 30 ? QStringLiteral(" ") : QString()) + Type +
         (Last ? QString() : QStringLiteral(","));
}

// Gives the options without the brackets around them, which TypeText adds. INPUT and OUTPUT are
// required by CREATE TYPE and are written unconditionally; INPUT opens the list, and the following
// lines bring their own comma, so optional ones can be left out freely.
QStringList BaseTypeOptionLines(const TBaseTypeInfo& Info) {
  QStringList lines;
  lines << QStringLiteral("    INPUT = ") + Info.Input;
  lines << QStringLiteral("  , OUTPUT = ") + Info.Output;
  if (!Info.Receive.isEmpty()) lines << QStringLiteral("  , RECEIVE = ") + Info.Receive;
  if (!Info.Send.isEmpty()) lines << QStringLiteral("  , SEND = ") + Info.Send;
  if (!Info.TypmodIn.isEmpty()) lines << QStringLiteral("  , TYPMOD_IN = ") + Info.TypmodIn;
  if (!Info.TypmodOut.isEmpty()) lines << QStringLiteral("  , TYPMOD_OUT = ") + Info.TypmodOut;
  if (!Info.Analyze.isEmpty()) lines << QStringLiteral("  , ANALYZE = ") + Info.Analyze;
  // The catalog value is written as a number, so a type of variable length, whose typlen is -1,
  // gives INTERNALLENGTH = -1.
  lines << QStringLiteral("  , INTERNALLENGTH = ") + QString::number(Info.Length);
  if (Info.ByValue) lines << QStringLiteral("  , PASSEDBYVALUE");
  // The catalog stores a one-letter code, while CREATE TYPE wants a word: "d" becomes double. A
  // code not in the table leaves the clause out, and the server then applies its default. The
  // storage codes below are handled the same way.
  static const QHash<QString, QString> kAlign = {
      {"c", "char"}, {"s", "int2"}, {"i", "int4"}, {"d", "double"}};
  if (kAlign.contains(Info.Align)) lines << QStringLiteral("  , ALIGNMENT = ") + kAlign[Info.Align];
  static const QHash<QString, QString> kStorage = {
      {"p", "plain"}, {"e", "external"}, {"m", "main"}, {"x", "extended"}};
  if (kStorage.contains(Info.Storage))
    lines << QStringLiteral("  , STORAGE = ") + kStorage[Info.Storage];
  lines << QStringLiteral("  , CATEGORY = ") + QuoteLiteral(Info.Category);
  lines << (Info.Preferred ? QStringLiteral("  , PREFERRED = TRUE")
                           : QStringLiteral("  , PREFERRED = FALSE"));
  // The flag decides, not the text, so that an empty default is still written as ''.
  if (Info.HasDefault) lines << QStringLiteral("  , DEFAULT = ") + QuoteLiteral(Info.Default);
  if (Info.HasElement) lines << QStringLiteral("  , ELEMENT = ") + Info.Element;
  lines << QStringLiteral("  , DELIMITER = ") + QuoteLiteral(Info.Delimiter);
  if (Info.Collatable) lines << QStringLiteral("  , COLLATABLE = TRUE");
  return lines;
}

// Changes one place only, in the first line that holds the old schema with its dot; later
// mentions, as in a routine's body, stay as written. The dot keeps "app" from matching a word like
// "application". If no line holds it, the list stays unchanged and the result is false.
bool FollowSchemaRename(QStringList& Lines, const QString& OldQuoted, const QString& NewQuoted) {
  const QString old = OldQuoted + u'.';
  for (QString& line : Lines)
    if (line.contains(old)) return ReplaceFirstNoCase(line, old, NewQuoted + u'.');
  return false;
}

// Looks for the name with a dot before it, so it follows qualified names and passes over a bare
// word that happens to be equal. Without a match nothing is changed and the result is false.
bool FollowNameRename(QStringList& Lines, const QString& OldQuoted, const QString& NewQuoted,
                      bool Package) {
  const QString old = u'.' + OldQuoted;
  const QString with = u'.' + NewQuoted;
  for (qsizetype i = 0; i < Lines.size(); ++i) {
    if (!Lines[i].contains(old)) continue;
    ReplaceFirstNoCase(Lines[i], old, with);
    // The body of a package names it once more below its head.
    if (Package)
      for (qsizetype j = i + 1; j < Lines.size(); ++j)
        if (Lines[j].contains(old)) {
          ReplaceFirstNoCase(Lines[j], old, with);
          break;
        }
    return true;
  }
  return false;
}

// ---- Reading the object ----

void TfrmSource::InitQueries() {
  // The query is closed before its text is replaced. The text depends on the object kind and the
  // server version, so this has to run again if either changes, and before GetSourceCreate reads a
  // package.
  qrySource->Close();
  qrySource->SQL.SetText(SourceQuerySQL(ObjType(), ServerVersion()));
}

QString TfrmSource::getSignature() const {
  return ProgramSignature(SourceLines(), ObjType());
}

void TfrmSource::GetSourceCreate(QStringList& Lines) {
  // Does the closing work on every way out: the early return for a new object, an exception from a
  // read, and the normal end. Text just loaded is not an edit by the user, so the modified mark is
  // cleared.
  struct TEnd {
    TfrmSource* form;
    ~TEnd() {
      // A destructor may run while another exception is on its way, and one leaving it would end
      // the program. A failure to close is therefore swallowed.
      try {
        form->qrySource->Close();
      } catch (...) {
      }
      form->SetModified(false);
    }
  } end{this};
  if (IsNew()) return;
  const TWaitCursor wait;
  // Reports an object that is no longer there; the message appears only when the editor is being
  // shown. Abort has to leave by an exception, because the code after each call goes on to use the
  // first fact or row.
  const auto notFound = [this] {
    if (SourceMode == smShow)
      ShowMessageBox(QStringLiteral("定義情報を読み込めませんでした。"), MB_ICONERROR);
    Abort();
  };
  const TObjectTextOptions options = TextOptionsOf(this);
  if (IsRoutine(ObjType())) {
    // L_intOID is a signed integer, so the cast is needed to get back an oid above 2147483647.
    const QList<TRoutineFacts> facts = ReadRoutineFacts(Connection(), {quint32(L_intOID)});
    if (facts.isEmpty()) notFound();
    const TRoutineFacts& routine = facts.front();
    L_bPLPGSQL =
        routine.Language == QLatin1String("plpgsql") || routine.Language == QLatin1String("edbspl");
    Lines << RoutineText(routine, options);
    // The window names the routine by its argument types (caption, privileges, delete).
    if (SourceMode == smShow) {
      FncArgArray args;
      GetFunctionArguments(quint32(L_intOID), qryFunction, args, ServerVersion());
      FormatArgumentList(args, 5, DefaultSchema(), L_strTypLst, UseLowerName());
    }
  } else if (ObjType() == ot::Type) {
    // The support functions are read for smText alone, which spares the other modes an extra
    // statement; TypeText writes them only into a script.
    const QList<TTypeFacts> facts =
        ReadTypeFacts(Connection(), {SchemaText()}, {NameText()}, SourceMode == smText);
    if (facts.isEmpty()) notFound();
    L_strDataType = facts.front().Kind;
    FOwner = facts.front().Owner;
    Lines << TypeText(facts.front(), options);
  } else if (ObjType() == ot::Package) {
    // Relies on the package statement set by InitQueries, which has the two parameters bound here.
    // It is closed first in case an earlier read left it open.
    qrySource->Close();
    qrySource->ParamByName(QStringLiteral("SCHEMA")).SetAsString(SchemaText());
    qrySource->ParamByName(QStringLiteral("OBJNAME")).SetAsString(NameText());
    qrySource->Open();
    if (qrySource->IsEmpty()) notFound();
    for (; !qrySource->Eof(); qrySource->Next()) ReadPackage(Lines);
    // Ends the package body; the semicolon between head and body comes from PackageLines.
    Lines << QStringLiteral(";");
  }
  // Taken from the finished text and not from the catalogs, so it follows the same rules as
  // getSignature and an untouched text gives an equal signature.
  L_sPreSignature = ProgramSignature(Lines, ObjType());
}

void TfrmSource::ReadPackage(QStringList& Lines) {
  // The oid is kept in a signed integer: 3000000000 is stored as -1294967296. The cast to quint32
  // used elsewhere turns it back into the same oid.
  L_intOID = int(qrySource->FieldByName(QStringLiteral("oid"))->AsLargeInt());
  L_bPLPGSQL = true;
  const QString prefix =
      GetSchemaPrefix(SchemaText(), DefaultSchema()) + QuoteObjectName(NameText(), UseLowerName());
  // Both CREATE lines are rebuilt, so their quoting and schema follow the current settings and not
  // the stored text. The plain name is passed along as well, since it is what PackageLines
  // searches for in the source. Field 0 is the package source, as ordered in SourceQuerySQL.
  Lines << PackageLines(
      qrySource->Fields()[0]->AsString(),
      qrySource->FieldByName(QStringLiteral("pkgbodysrc"))->AsString(), NameText(),
      QStringLiteral("CREATE OR REPLACE PACKAGE ") + prefix + QStringLiteral(" IS"),
      QStringLiteral("CREATE OR REPLACE PACKAGE BODY ") + prefix + QStringLiteral(" IS"));
}

// ---- The name fields ----

void TfrmSource::txtNameExit(QObject* Sender) {
  // Supplies the two steps that depend on the object kind: making a skeleton for a name, and
  // carrying a changed schema or name into existing lines. The results of the rename functions are
  // ignored, so a text that no longer holds the old name simply stays as the user left it.
  FollowNameField(
      Sender, [this](const QString& name) { return ProgramSkeleton(ObjType(), name); },
      [this](QStringList& lines, bool schema, const QString& old, const QString& with) {
        if (schema)
          FollowSchemaRename(lines, old, with);
        else
          FollowNameRename(lines, old, with, ObjType() == ot::Package);
      });
}
