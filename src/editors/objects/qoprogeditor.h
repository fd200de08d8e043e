#pragma once

// What the aggregate, sequence and program source editors share beyond the program form: the
// buttons of the standard commands, the privilege and dependency pages, the page a window opens
// on, the captions of a new and an existing object with the pages only an existing one has, the
// read that ends unmodified, the name checks and the end of a compile, the delete that closes
// the window, the name fields that fill in a skeleton or carry a rename into the text, and the
// end of a script constructor.

#include "editors/objects/qoprogform.h"
#include "workspace/waitcursor.h"

#include <QString>
#include <QStringList>

#include <functional>

class QIODevice;
class QToolButton;
class TfraCross;
class TfraGrant;
class TfrmObject;

class TqoProgramEditor : public TqoProgramForm {
  Q_OBJECT

 public:
  ~TqoProgramEditor() override;

  // ---- Components ----
  QToolButton* btnCompile = nullptr;
  QToolButton* btnDelete = nullptr;
  QToolButton* btnRollback = nullptr;  // bound to actRefresh
  QToolButton* btnExit = nullptr;
  QWidget* tabGrant = nullptr;
  TfraGrant* fraGrant = nullptr;
  QWidget* tabCross = nullptr;
  TfraCross* fraCross = nullptr;

  // Q(schema) "." Q(name) of the fields under the name-case setting: names of the catalogs,
  // except a new object's name, which is quoted as the user typed it (unless Catalog).
  QString QuotedObjectName(bool Catalog = false) const;

  // "削除": asks, drops the object and closes the window.
  void actDeleteExecute() override = 0;

 protected:
  TqoProgramEditor(TfrmObject* AOwner, const QString& SettingsKey);

  // The caption of an editor window of Owner's connection: the keyword of Kind, " - " and the
  // connection text of Schema "." Name, in mode 5 followed by "(" Arguments ")".
  static QString WindowCaption(TfrmObject* Owner, int Kind, const QString& Schema,
                               const QString& Name, const QString& Arguments, int Mode);

  // tolCmd: btnCompile, the buttons AddOwn puts after it, btnDelete, btnRollback and btnExit.
  void CreateCommandBar(const std::function<void()>& AddOwn = {});
  // "権限" with fraGrant and "相関" with fraCross after the pages the window has already.
  void CreateGrantAndCrossPages();

  // The page a window opens on when the open mode names none of the others.
  virtual QWidget* DefaultPage() const { return tabSource; }
  // The end of a class constructor: task button, schema and name into their fields, the page
  // of OpenMode, new or not, the object read and the window shown.
  void ShowObject(const QString& Schema, const QString& ObjectName, TOpenMode OpenMode);

  // Held while ShowDefine reads: the hourglass, and at the end, however the read ends, the
  // window not modified and its commands following.
  class TReadScope {
   public:
    explicit TReadScope(TqoProgramEditor* Form) : form_(Form) {}
    ~TReadScope();
    TReadScope(const TReadScope&) = delete;
    TReadScope& operator=(const TReadScope&) = delete;

   private:
    TWaitCursor wait_;
    TqoProgramEditor* form_;
  };
  // The text of GetSourceCreate into the source editor; the editor stays empty when the read
  // fails.
  void ShowSourceText();
  virtual void GetSourceCreate(QStringList& Lines) = 0;
  // The privilege frame when its page is shown (or always, GrantAlways), the dependency frame
  // when its page is shown. CrossArguments: the argument types that tell overloads apart.
  void ShowPageFrames(int Oid, const QString& TypLst, const QString& DataType,
                      const QString& CrossArguments, bool GrantAlways = false);

  // The window's caption and task caption for a new object (the kind and "新規") or for an
  // existing one (Caption and the name); the name panel only for a new object, the privilege
  // page (when the kind has one: GrantPage) and the dependency page only for an existing one.
  void ShowNewOrExisting(const QString& Caption, bool GrantPage = true);
  // A new object puts the focus on its name, an existing one shown on the source page on its
  // text.
  void FormShow() override;

  // Compile: the pending edit taken over, then the name and the schema must be filled in;
  // otherwise their message, the focus on the field, and false.
  bool CheckNameAndSchema();
  // The editor's text run after Drop (statements end at lines whose trimmed text is ";") in one
  // transaction; false after a failure, which is shown.
  bool RunSourceText(const QStringList& Drop);
  // After a re-creation: Restate (what the dropped object had besides its text: owner and
  // privileges) runs when Found, a catalog query with Params, finds the object again under its
  // name.
  void RestateIfFound(const QStringList& Restate, const QString& Found, const QStringList& Params);
  // The script of an existing object saved before a compile changes it.
  void SaveScriptBefore(int Oid);
  // A compile that ran: "コンパイルは正常に終了しました。", the script saved after, the window
  // not modified and every connection window's list read again.
  void CompileDone(int Oid);

  // "オブジェクトを削除しますか？" (Yes and No, No the default), with the box "CASCADE オプション"
  // when Cascade is given; true on Yes.
  bool AskDelete(bool* Cascade);
  // The object dropped by Statement (hourglass meanwhile), "オブジェクトが削除されました。",
  // not modified, every connection window told when Broadcast, and the window closed.
  void DropAndClose(const QString& Statement, bool Broadcast);

  // The exit of the schema or the name field (Sender): an empty text gets the Skeleton of the
  // quoted schema "." quoted name; otherwise Rename (Schema: the schema field was left) changes
  // the lines that name the old value (quoted) to the new one, and only those are written back.
  using TSkeleton = std::function<QStringList(const QString& QualifiedName)>;
  using TRename = std::function<void(QStringList& Lines, bool Schema, const QString& OldQuoted,
                                     const QString& NewQuoted)>;
  void FollowNameField(QObject* Sender, const TSkeleton& Skeleton, const TRename& Rename);

  // The end of a script constructor: Lines written to Stream, the window not modified, and the
  // silent abort that destroys it.
  [[noreturn]] void EndScript(const QStringList& Lines, QIODevice& Stream);
};
