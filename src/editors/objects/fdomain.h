#pragma once

// The editor window of one domain (object-type code 130): its text as pg_dump writes it (CREATE
// DOMAIN with its named checks, the checks not validated added after it, the comments, the owner
// and the privileges). A compile turns an edited text into ALTER DOMAIN statements for what the
// server can alter (name, schema, default, NOT NULL, checks, comments, owner, privileges) and
// re-creates the domain only when its base type or collation changed, which nothing may use
// then; the statements run through the DDL preview and execution windows in a transaction.

#include "editors/objects/objecttext.h"
#include "editors/objects/qoprogeditor.h"

#include <QList>
#include <QString>
#include <QStringList>

class QIODevice;
class TfrmObject;

namespace objects {

// A check of a domain (or, from PostgreSQL 17, its named NOT NULL) as the catalogs hold it.
struct TDomainCheck {
  QString Name;
  QString Definition;  // "CHECK (...)" as the server writes it, without NOT VALID
  bool Validated = true;
  QString Comment;
};

// What the DDL of one domain is built from.
struct TDomainFacts {
  quint32 Oid = 0;
  QString Schema, Name;
  QString Owner;
  QString BaseType;   // SQL text: qualified outside pg_catalog, with its modifier
  QString Collation;  // SQL text; empty when it is the base type's own
  bool HasDefault = false;
  QString Default;  // SQL text of the expression
  bool NotNull = false;
  // The constraint that holds NOT NULL, from PostgreSQL 17 on; empty before, and then the text
  // writes NOT NULL without a name.
  QString NotNullName;
  QList<TDomainCheck> Checks;  // in the order of their names
  QString Comment;
  // The statements (each followed by a line ";") that give it the privileges it holds beyond
  // the defaults; read for a window only.
  QStringList Privileges;
};

}  // namespace objects
using objects::TDomainCheck;
using objects::TDomainFacts;

// The text of a domain. A window's text is what pg_dump writes of it: CREATE DOMAIN with its
// checks, each check not validated added NOT VALID after it, the comments, the owner and the
// privileges. Script output writes the owner only when the connection's user is not the owner
// (the replaying user owns what it creates), and leaves the privileges to the script option
// that writes them.
QStringList DomainText(const TDomainFacts& Facts, const TObjectTextOptions& Options);

// The domains Names of the schemas Schemas (pairwise) in two statements, whatever their number,
// in the order of the names; a domain that is not found is left out. The privileges are not
// read.
QList<TDomainFacts> ReadDomainFacts(TfrmObject* Owner, const QStringList& Schemas,
                                    const QStringList& Names);

// The text of a new domain named QualifiedName.
QStringList DomainSkeleton(const QString& QualifiedName);

// ---- What a text says, and the statements that turn one text into another ----

namespace objects {

// The statements of a domain's text, as written: each part keeps its SQL text. Names are the
// identifiers as the server takes them (quotes removed, unquoted ones folded to lower case).
struct TDomainDefinition {
  QString Schema, Name;  // the schema is empty when the text names none
  QString BaseType, Collation;
  bool HasDefault = false;
  QString Default;
  bool NotNull = false;
  QString NotNullName;
  // The checks of CREATE DOMAIN and of ALTER DOMAIN ... ADD; an unnamed one has no name.
  QList<TDomainCheck> Checks;
  bool HasComment = false;
  QString Comment;  // the literal as written, or NULL
  // Comments on checks: the check's name and the literal as written.
  QList<QPair<QString, QString>> CheckComments;
  QString Owner;  // the role of ALTER DOMAIN ... OWNER TO as written; empty: none
  // Every other statement (grants, revokes, ...) as written.
  QStringList Others;
};

}  // namespace objects
using objects::TDomainDefinition;

// Reads the statements of Lines. False, with the reason in Error, when they hold no CREATE
// DOMAIN statement or one the reader cannot follow.
bool ParseDomainText(const QStringList& Lines, TDomainDefinition& Definition, QString& Error);

// The base type or the collation differs: ALTER DOMAIN cannot make that change.
bool DomainNeedsRecreate(const TDomainDefinition& Read, const TDomainDefinition& Now);

// The statements (each followed by a line ";") that make the domain of the text Read into the
// one of the text Now without re-creating it: the new name and schema first, then the default,
// NOT NULL, the checks (dropped, renamed, added, validated), the comments, the owner, the
// privileges taken back that Now no longer states, and Now's other statements that Read did not
// hold. DBVer tells whether a named NOT NULL can be added. Empty when nothing differs.
QStringList DomainAlterText(const TDomainDefinition& Read, const TDomainDefinition& Now, int DBVer);

// The statement that takes back a GRANT (or gives back what a REVOKE took), as written with its
// keywords turned; empty for any other statement.
QString InverseGrantStatement(const QString& Statement);

class TfrmDomain : public TqoProgramEditor {
  Q_OBJECT

 public:
  // Opens the editor of a domain of AOwner's connection; an empty ObjectName opens a new one. A
  // window of the same caption comes to the front instead (silent abort).
  static TfrmDomain* Create(TfrmObject* AOwner, const QString& Schema, const QString& ObjectName,
                            TOpenMode OpenMode);
  // Appends the domain's text to Stream and ends with a silent abort.
  static void GetScript(TfrmObject* AOwner, const QString& Schema, const QString& ObjectName,
                        QIODevice& Stream);

  ~TfrmDomain() override;

  void ChangedIsNew() override;
  void Compile(QObject* Sender) override;
  void ShowDefine() override;
  void UpdateActions() override;

  // The text of the domain as read (nothing for a new one). "定義情報を読み込めませんでした。"
  // in a window, then a silent abort, when it is not found.
  void GetSourceCreate(QStringList& Lines) override;

  void actDeleteExecute() override;

  // The domain's oid as read; 0 for a new one.
  quint32 DomainOid() const { return FOid; }

 protected:
  void txtNameExit(QObject* Sender) override;

 private:
  explicit TfrmDomain(TfrmObject* AOwner);
  void CreateComponents();
  // The statements of a compile from the source page; false when the compile stops here (a
  // text that cannot be read, a re-creation refused or not wanted).
  bool SourceStatements(QStringList& Lines, TDomainDefinition& Now);
  // What uses the domain, as the server describes it; empty when nothing does.
  QStringList Dependents() const;

  quint32 FOid = 0;
  QStringList FReadText;  // the text as read
};
