#pragma once

#include <QString>

#include <exception>
#include <string>

// Failures travel as exceptions. `Exception` carries the message the user is shown unchanged
// when nobody catches it; `EAbort` ends an operation silently (the one-window-per-caption rule,
// a cancelled dialog, a script constructor that has done its work).
class Exception : public std::exception {
public:
  explicit Exception(QString message) : message_(std::move(message)), utf8_(message_.toStdString()) {}
  const QString& Message() const noexcept { return message_; }
  const char* what() const noexcept override { return utf8_.c_str(); }

private:
  QString message_;
  std::string utf8_;
};

class EAbort : public std::exception {
public:
  const char* what() const noexcept override { return "Operation aborted"; }
};

// Ends the current operation silently.
[[noreturn]] inline void Abort() { throw EAbort(); }
