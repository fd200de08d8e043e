#pragma once

// The one way the program writes a file. What a file the program says it wrote holds is what it
// says, and a write that fails never destroys the file that was there before:
//
// - the bytes go to a temporary file in the target's own folder (so that the final rename is
//   one step on one file system), every write checked;
// - Commit flushes what is buffered, syncs the file to the disk, closes it (each checked) and
//   renames it over the target, then syncs the folder;
// - any failure removes the temporary file, leaves the earlier file byte for byte as it was, and
//   throws an Exception naming the file and the system's reason in Japanese;
// - a writer that is destroyed without Commit leaves nothing behind (no file, no open handle).
//
// The writer is a QIODevice, so every routine that writes a script or a text into a stream
// writes into it. Once a write has failed, every later write fails too and Commit reports the
// first failure: callers that do not look at each write's result still cannot report success.
//
//   TFileWriter file(path);
//   file.write(bytes);
//   file.Commit();  // throws with "ファイル …
//   に書き込めません（ディスクの空き容量が足りません）。"
//
// A library that writes a file by its name (the workbook writers) writes TemporaryPath(); the
// commit then syncs and renames what it wrote.

#include "platform/exceptions.h"
#include "platform/ui/textfile.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <exception>
#include <map>
#include <memory>
#include <set>
#include <vector>

class TFileSet;

// The system's reason for an errno value, in Japanese ("ディスクの空き容量が足りません").
QString SystemErrorText(int Error);

class TFileWriter : public QIODevice {
 public:
  // Anew: the file gets only what is written now. Append: the file keeps what it holds and the
  // new bytes follow (the earlier content is copied into the temporary file first, so that a
  // failure still leaves the earlier file whole).
  enum TStart { Anew, Append };

  // Opens the temporary file beside Target; throws Exception when it cannot be made, or when
  // Target is a read-only file (no write permission for anyone, or none for this user). A private
  // file (TFileAccess::Private) is owner-only from its first byte; any other keeps the modes of
  // the file it replaces, or gets those the umask gives a new file.
  explicit TFileWriter(const QString& Target, TFileAccess Access = TFileAccess::Usual,
                       TStart Start = Anew);
  ~TFileWriter() override;
  TFileWriter(const TFileWriter&) = delete;
  TFileWriter& operator=(const TFileWriter&) = delete;

  // The file this writer replaces at Commit (a symbolic link is followed to the file it names).
  const QString& Target() const { return target_; }
  // The temporary file, for a library that writes a file by its name.
  QString TemporaryPath();
  // Bytes the file holds so far (what is buffered included).
  qint64 Size() const { return size_; }
  // Goes back to an earlier Size: what was written after it is dropped. Throws like a write.
  void TruncateTo(qint64 Size);
  // The first failure so far, as the text Commit throws; empty while every write succeeded.
  QString Failure() const;

  // Puts the file in place of the target; throws Exception (the temporary file removed, the
  // target untouched) when any write, the sync, the close or the rename failed.
  void Commit();
  // Writes out what is buffered and closes the temporary file, checked, without syncing it or
  // giving it its name: a set of files commits many at once that way (see TFileSet). Throws
  // like Commit. A sealed writer takes no writes until it is reopened.
  void Seal();
  bool Sealed() const { return sealed_; }
  // Opens the sealed temporary file again, to write on at its end.
  void Reopen();
  // Drops what was written; the target stays as it was. Nothing happens after Commit.
  void Discard();
  bool Committed() const { return committed_; }

  // The set the writer belongs to, when it was opened through one (see TFileSet).
  TFileSet* Set() const { return set_; }

  bool isSequential() const override { return true; }

 protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char* Data, qint64 Length) override;

 private:
  friend class TFileSet;
  bool flushBuffer();
  bool writeAll(const char* Data, qint64 Length);
  void fail(int Error, const QString& What);
  [[noreturn]] void throwFailure();
  void closeQuietly();
  // The steps of a commit of a sealed file: its content to the disk, then its name.
  void SyncTemporary();
  void PutInPlace();

  QString target_;
  QString temp_;
  int fd_ = -1;
  QByteArray buffer_;
  qint64 size_ = 0;
  int error_ = 0;
  QString errorText_;  // the failure's message, complete
  bool committed_ = false;
  bool sealed_ = false;
  bool pathGiven_ = false;  // a library may have written the file by its name
  TFileSet* set_ = nullptr;
};

// Writes Data as the whole file Path (see TFileWriter); throws Exception when it cannot.
void WriteWholeFile(const QString& Path, const QByteArray& Data,
                    TFileAccess Access = TFileAccess::Usual);

// Copies the file From to To (see TFileWriter; To gets the modes of a new file); throws Exception
// naming the file that could not be read or written.
void CopyWholeFile(const QString& From, const QString& To);

// The files one run writes (a script output): each target is opened once and written through one
// writer however often the run comes back to it, so that appending to a file that grows over the
// run never copies it again. Files opened with Keep stay open until the run ends (one file of all
// scripts, the grant and data files every object adds to); the others are closed when the caller
// finishes its step and wait, complete, under their temporary names. A step that fails is taken
// back from every file it wrote into, so no file holds half an object. At the end of the run
// every file goes to the disk at once, then each takes its name, then their folders are synced:
// ten thousand files cost one sync rather than ten thousand, and still no name ever holds a file
// half written.
class TFileSet {
 public:
  TFileSet() = default;
  ~TFileSet();  // discards whatever was not committed
  TFileSet(const TFileSet&) = delete;
  TFileSet& operator=(const TFileSet&) = delete;

  // The set a stream writes for, when the stream is one of its files; nullptr otherwise.
  static TFileSet* Of(QIODevice& Stream);

  // The writer of Path: the one the run has open, or a new one. Anew drops what the run wrote
  // into it so far (the file is written anew, as if created again); a new writer Appends to an
  // existing file unless Anew. Keep makes the file stay open until CommitAll.
  TFileWriter& Open(const QString& Path, bool Anew, bool Keep,
                    TFileAccess Access = TFileAccess::Usual);
  // Whether the run has Path open (so that it exists for the run even before its commit).
  bool IsOpen(const QString& Path) const;

  // A step: BeginStep marks where every open file stands; EndStep commits the files opened
  // without Keep; FailStep takes back what the step wrote (files it opened are discarded, kept
  // files go back to their mark).
  void BeginStep();
  void EndStep();
  void FailStep();

  // Commits every file of the run; throws after trying them all (each failing file keeps its
  // earlier content), naming every file that could not be written.
  void CommitAll();
  // Ends a run that Failure (when set) ended early: every file is put in place as far as the
  // steps written whole, then Failure travels on, its message followed by the failures of the
  // commits (an Exception's); without Failure, as CommitAll.
  void Finish(std::exception_ptr Failure);

 private:
  struct Entry {
    std::unique_ptr<TFileWriter> writer;
    bool keep = false;
    qint64 mark = -1;  // size at the step's start; -1 when opened during the step
  };
  static QString Key(const QString& Path);
  // Lets go of every writer (closed and in place, or discarded) a file at a time: a run of ten
  // thousand files lets the events run meanwhile.
  void ReleaseWriters();
  // The written files that are on the disk; the failures of the others are added to Failures.
  static std::vector<TFileWriter*> SyncWritten(const std::vector<TFileWriter*>& Written,
                                               QStringList& Failures);
  std::map<QString, Entry> files_;
  // The files a step may write: those kept open, and those the current step opened. Only these
  // are marked, sealed or taken back, so that a step costs the same however many files earlier
  // steps left sealed (a file an object writes ten thousand).
  std::set<QString> open_;
};
