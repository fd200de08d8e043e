#pragma once

#include "fdtypes.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <vector>

class TDataSet;
class TDataLink;
class TField;

// Connects a data set to data-aware controls (their data links).
class TDataSource : public QObject {
 public:
  explicit TDataSource(QObject* parent = nullptr);
  ~TDataSource() override;
  TDataSource(const TDataSource&) = delete;
  TDataSource& operator=(const TDataSource&) = delete;

  TDataSet* DataSet() const { return dataSet_; }
  void SetDataSet(TDataSet* dataSet);
  // A disabled source shows its links an inactive data set.
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value);
  // Typing into a control puts the data set into edit state.
  bool AutoEdit = true;
  TDataSetState State() const;
  // Puts the data set into edit state when AutoEdit allows it and it is browsing.
  void Edit();

  std::function<void(TDataSource*)> OnStateChange;
  std::function<void(TDataSource*, TField*)> OnDataChange;
  std::function<void(TDataSource*)> OnUpdateData;

  // ---- for TDataSet and TDataLink ----
  void DataEvent(TDataEvent event, intptr_t info);
  void AddLink(TDataLink* link);
  void RemoveLink(TDataLink* link);
  void DataSetDestroyed(TDataSet* dataSet);

 private:
  void NotifyState();

  TDataSet* dataSet_ = nullptr;
  bool enabled_ = true;
  TDataSetState lastState_ = dsInactive;
  std::vector<TDataLink*> links_;
};

// The base of every data-aware control's link to its data source. A link sees a window of
// BufferCount records around the current one (FirstRecord .. FirstRecord + RecordCount - 1);
// setting ActiveRecord makes the fields show another record of that window without moving
// the current record (how a grid paints its rows); set it back to the current record's
// index afterwards.
class TDataLink {
 public:
  TDataLink() = default;
  virtual ~TDataLink();
  TDataLink(const TDataLink&) = delete;
  TDataLink& operator=(const TDataLink&) = delete;

  TDataSource* DataSource() const { return source_; }
  void SetDataSource(TDataSource* source);
  TDataSet* DataSet() const;
  bool Active() const { return active_; }
  bool Editing() const { return editing_; }
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool value);

  int ActiveRecord() const;
  void SetActiveRecord(int value);
  int BufferCount() const { return bufferCount_; }
  void SetBufferCount(int value);
  int FirstRecord() const { return first_; }  // 0-based position of the window's first record
  int RecordCount() const;                    // records in the window
  bool Eof() const;
  bool Bof() const;

  // Puts the data set into edit state (unless the link is read-only); true when editing.
  bool Edit();
  // Stores the control's pending edit (calls UpdateData).
  void UpdateRecord();
  int MoveBy(int distance);

  // ---- for TDataSource ----
  void DataEvent(TDataEvent event, intptr_t info);
  void UpdateState();
  void SourceDestroyed();

 protected:
  virtual void ActiveChanged() {}
  virtual void CheckBrowseMode() {}
  virtual void DataSetChanged() { RecordChanged(nullptr); }
  virtual void DataSetScrolled(int distance) { DataSetChanged(); }
  virtual void EditingChanged() {}
  virtual void FocusControl(TField** field) {}
  virtual void LayoutChanged() { DataSetChanged(); }
  virtual void RecordChanged(TField* field) {}
  virtual void UpdateData() {}

 private:
  int UpdateWindow();

  TDataSource* source_ = nullptr;
  bool active_ = false;
  bool editing_ = false;
  bool readOnly_ = false;
  bool updating_ = false;
  int bufferCount_ = 1;
  int first_ = 0;
};
