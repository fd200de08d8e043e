#pragma once

#include <QString>

#include <exception>
#include <string>

// Failures travel as exceptions. `Exception` carries the message the user is shown unchanged
// when nobody catches it; `EAbort` ends an operation silently (the one-window-per-caption rule,
// a cancelled dialog, a script constructor that has done its work).
class Exception : public std::exception {
 public:
  explicit Exception(QString message)
      : message_(std::move(message)), utf8_(message_.toStdString()) {}
  const QString& Message() const noexcept { return message_; }
  const char* what() const noexcept override { return utf8_.c_str(); }
  // The operation ended because the user stopped it (Esc, a stop button) and nothing else went
  // wrong: what the user asked for, which needs no message where nobody caught it.
  virtual bool StoppedByUser() const noexcept { return false; }

 private:
  QString message_;
  std::string utf8_;
};

// A list, grid or page position that does not exist. Its text is the one users of the program
// have always seen for it.
class EListError : public Exception {
 public:
  explicit EListError(int index)
      : Exception(QStringLiteral("リストのインデックスが範囲を超えています (%1)").arg(index)) {}
};

class EAbort : public std::exception {
 public:
  const char* what() const noexcept override { return "Operation aborted"; }
};

// Ends the current operation silently.
[[noreturn]] inline void Abort() {
  throw EAbort();
}
