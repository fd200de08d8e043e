#pragma once

#include "fdfield.h"
#include "fdtypes.h"
#include "pgcodec.h"
#include "pgresult.h"
#include "rowstore.h"

#include <QObject>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class TDataSource;
class TFDConnection;

namespace fd {

// A view of one stored value: the server's text bytes, or NULL.
struct CellView {
  const char* data = nullptr;
  int length = 0;
  bool null = true;
};

// The values of one record held by the data set itself (edited, inserted or re-read rows).
using OwnedRow = std::vector<std::optional<QByteArray>>;

}  // namespace fd

// A set of records with a current record, navigation, bookmarks, editing states and
// notifications to data-aware controls (through TDataSource and TDataLink).
//
// Records are kept compactly: the rows the server returned stay in their PGresult and are
// converted only when a field is read; records that were edited or inserted are held as their
// own rows of server text.
class TDataSet : public QObject {
 public:
  using TDataSetNotifyEvent = std::function<void(TDataSet*)>;

  explicit TDataSet(QObject* parent = nullptr);
  ~TDataSet() override;
  TDataSet(const TDataSet&) = delete;
  TDataSet& operator=(const TDataSet&) = delete;

  // ---- opening ----
  bool Active() const { return state_ != dsInactive; }
  void SetActive(bool value);
  void Open();
  void Close();
  TDataSetState State() const { return state_; }

  // ---- reading the rows ----
  // With fmOnDemand the data set opens with the first RowsetSize rows; moving past the rows read
  // so far reads further ones, Last reads them all. RecordCount counts the rows read so far.
  // Runner, when set, is handed each read of further rows (a function to call, for example on a
  // worker thread that lets the user cancel it); it must not touch the data set meanwhile.
  // RecsMax is the most rows the statement returns (a row limit its owner wrote into it), 0 when
  // unknown: a result that small is read to its end, rather than cut, when the connection is
  // needed for something else.
  // Unidirectional: the work reads the records forward once (a list made from them); the rows
  // read on demand that the current record has passed are released as further rows are read,
  // so that the data set holds about one rowset however long the result. Moving back to a
  // released record raises.
  struct {
    TFDFetchMode Mode = fmAll;
    int RowsetSize = 50;
    int RecsMax = 0;
    bool Unidirectional = false;
    std::function<void(const std::function<void()>&)> Runner;
  } FetchOptions;
  // Every row of the result has been read (always so after an open with fmAll).
  bool FetchedAll() const { return fetchedAll_; }
  void FetchAll();
  // Reads every remaining row as FetchAll does, except that a reading that ends early (the user's
  // Esc, the statement failing on its own) keeps the rows read so far and gives its failure back
  // instead of raising it, as long as the data set can go on (ContinuesAfterReadFailure): for the
  // work that needs the whole result and goes on with what there is, saying so.
  std::exception_ptr FetchRest();
  // True while a change of a record waits for the rest of the result to be read (see Post).
  bool ReadingBeforeChange() const { return readingBeforeChange_; }
  // The connection left this data set's result before its end for another statement's sake
  // (any thread): no further rows come. The data set learns it on its own thread, where its
  // controls are told (AfterReadEnd).
  void ReadingCut();
  // Fired when reading on demand ends (every row read, the result cut, or a failure): the
  // statement is no longer open on the server.
  TDataSetNotifyEvent AfterReadEnd;

  // ---- navigation ----
  bool Eof() const { return eof_; }
  bool Bof() const { return bof_; }
  bool IsEmpty() const { return RecordCount() == 0; }
  int RecordCount() const { return int(count_); }
  // The records whose values the data set holds now: all of them, unless it reads forward only.
  int RecordsHeld() const;
  int RecNo() const { return pos_ + 1; }  // 1-based; 0 when there is no record
  void SetRecNo(int value);
  void First();
  void Last();
  void Next() { MoveBy(1); }
  void Prior() { MoveBy(-1); }
  int MoveBy(int distance);  // returns the distance actually moved

  // ---- bookmarks ----
  TBookmark GetBookmark() const;  // empty when there is no current record
  // The bookmark of the record whose values the fields show now (ReadPosition): the current
  // record, or the buffered record a data link reads (ActiveRecord).
  TBookmark ReadBookmark() const;
  void GotoBookmark(const TBookmark& bookmark);
  bool BookmarkValid(const TBookmark& bookmark) const;
  // Order of two bookmarks in the data set (negative, 0, positive); an empty bookmark sorts first.
  int CompareBookmarks(const TBookmark& a, const TBookmark& b) const;

  // ---- fields ----
  const TFields& Fields() const { return fields_; }
  int FieldCount() const { return fields_.Count(); }
  TField* FieldByName(const QString& name) const { return fields_.FieldByName(name); }
  TField* FindField(const QString& name) const { return fields_.FindField(name); }

  // ---- editing ----
  // A change (Post, Delete) of a result still being read reads the rest of it first (through the
  // Runner: off this thread, with Esc), so that writing the change, which needs the connection,
  // never cuts the user's own result. Esc there stops the reading, not the change.
  void Edit();
  void Insert();
  void Append();
  void Post();
  void Cancel();
  void Delete();
  bool Modified() const { return modified_; }
  virtual bool CanModify() const { return false; }
  // Posts a modified record or cancels an unmodified one when an edit state is open.
  void CheckBrowseMode();
  // Asks the data-aware controls to store their pending edits into the fields.
  void UpdateRecord();

  // ---- controls ----
  void DisableControls();
  void EnableControls();
  bool ControlsDisabled() const { return disableCount_ > 0; }

  // ---- events ----
  TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
  TDataSetNotifyEvent BeforeScroll, AfterScroll;
  TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
  TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
  TDataSetNotifyEvent BeforeDelete, AfterDelete, OnNewRecord;

  // ---- for fields, data sources and data links ----
  fd::CellView CurrentCell(int column) const;
  const PgCodec& RowCodec() const { return *codec_; }
  void SetFieldValue(TField* field, std::optional<QByteArray> raw);
  // Works out which fields can be written (done lazily: it may ask the server).
  virtual void EnsureUpdateInfo() const {}
  // The position whose values the fields show: the current record, unless a data link
  // reads another buffered record (ActiveRecord).
  int ReadPosition() const { return readOverride_ >= 0 ? readOverride_ : pos_; }
  void SetReadPosition(int position);
  int CurrentPosition() const { return pos_; }
  void DataEvent(TDataEvent event, intptr_t info = 0);
  void AttachSource(TDataSource* source);
  void DetachSource(TDataSource* source);
  virtual void ConnectionDestroyed(TFDConnection*) {}
  // The connection rolled back work of its transaction number Transaction (TransactionSerial):
  // called on the thread that ran the rollback.
  virtual void TransactionRolledBack(quint64 /*Transaction*/) {}

 protected:
  enum class ChangeKind { Insert, Update, Delete };
  struct Change {
    ChangeKind kind;
    uint32_t id;                       // the record
    const fd::OwnedRow* values;        // new values (insert, update)
    const std::vector<bool>* changed;  // per field: written since the edit began
  };

  // Runs the statement and hands its rows to SetRows (or leaves the data set without rows).
  virtual void OpenCursor() = 0;
  // Reads up to MaxRows further rows of an on-demand result into Into; true when none remain.
  virtual bool FetchRows(int /*MaxRows*/, fd::RowStore& /*Into*/) { return true; }
  virtual void CloseCursor() {}
  // Writes one change to the server and returns the record as the server now has it (empty
  // for a delete). Raises when the change could not be written.
  virtual fd::OwnedRow ApplyChange(const Change& change);
  // Why CanModify() is false, for the error of an edit attempt.
  virtual QString ReadOnlyReason() const;
  // Whether work may go on after the reading of further rows failed (FetchRest): the rows read
  // stay, and the failure was the statement's own, not the data set's (its connection lost).
  virtual bool ContinuesAfterReadFailure() const { return true; }

  void SetRows(fd::PgResultPtr result, std::shared_ptr<const PgCodec> codec,
               const std::vector<TFieldDef>& defs);
  // The rows of an on-demand result read when it opened; AllRead when there are no more.
  void SetFetchedRows(fd::RowStore rows, bool allRead);
  fd::CellView Cell(uint32_t id, int column) const;
  uint32_t IdAt(int position) const {
    return identity_ ? uint32_t(position) : order_[size_t(position)];
  }
  TFields& MutableFields() { return fields_; }
  const PGresult* Result() const { return result_.get(); }

 private:
  void CheckActive() const;
  void CheckCanModify() const;
  void SetState(TDataSetState value);
  void DoInsert(bool append);
  void ResetStorage();
  void FetchTo(int wanted, bool useRunner = true);
  void ReadRestBeforeChange();
  void ReleasePassed();
  void CheckHeld(int position) const;
  void AppendFetched(fd::RowStore& rows);
  void MaterializeOrder();
  void InsertId(int position, uint32_t id);
  void RemoveAt(int position);
  int PositionOf(uint32_t id) const;
  bool DecodeBookmark(const TBookmark& bookmark, uint32_t* id) const;
  void Fire(const TDataSetNotifyEvent& event) {
    if (event) event(this);
  }

  TDataSetState state_ = dsInactive;
  TFields fields_;
  fd::PgResultPtr result_;
  std::shared_ptr<const PgCodec> codec_ = PgCodec::Utf8();
  uint32_t resultRows_ = 0;
  // Rows read on demand, after the result's rows; one row per record id from resultRows_ on
  // (a record inserted meanwhile takes an empty row, its values are owned_).
  fd::RowStore fetched_;
  bool fetchedAll_ = true;
  bool fetching_ = false;
  bool readingBeforeChange_ = false;
  uint32_t nextId_ = 0;
  size_t count_ = 0;
  bool identity_ = true;         // record at position p is result row p
  std::vector<uint32_t> order_;  // record ids by position (once records were inserted or deleted)
  std::vector<int32_t> positionOf_;  // position by record id, -1 for deleted ones
  std::unordered_map<uint32_t, fd::OwnedRow> owned_;
  uint32_t generation_ = 0;

  int pos_ = -1;
  int readOverride_ = -1;
  bool eof_ = true;
  bool bof_ = true;

  fd::OwnedRow editBuffer_;
  std::vector<bool> changed_;
  bool modified_ = false;

  int disableCount_ = 0;
  TDataSetState disableState_ = dsInactive;
  std::vector<TDataSource*> sources_;
};

// Keeps DataSet's controls from following its moves while the scope lasts, and lets them follow
// again however the scope ends.
class TControlsDisabled {
 public:
  explicit TControlsDisabled(TDataSet* DataSet) : ds_(DataSet) { ds_->DisableControls(); }
  ~TControlsDisabled() { ds_->EnableControls(); }
  TControlsDisabled(const TControlsDisabled&) = delete;
  TControlsDisabled& operator=(const TControlsDisabled&) = delete;

 private:
  TDataSet* ds_;
};
