// File modes for the tests of who may read what the program writes.
#pragma once

#include <QFile>
#include <QString>

#include <sys/stat.h>

#include <cstdio>
#include <string>

namespace tvxtest {

// The permission bits of a file or folder in octal ("0600"); "missing" when it does not exist.
inline std::string fileMode(const QString& Path) {
  struct stat st {};
  if (::stat(QFile::encodeName(Path).constData(), &st) != 0) return "missing";
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(st.st_mode & 07777));
  return text;
}

// Sets a file's or folder's permission bits as an earlier program might have left them.
inline bool setFileMode(const QString& Path, int Mode) {
  return ::chmod(QFile::encodeName(Path).constData(), static_cast<mode_t>(Mode)) == 0;
}

// The usual umask (022) for its lifetime, whatever the test was started with: files made without
// a mode of their own are then readable by everyone, as on most desktops.
class UsualUmask {
 public:
  UsualUmask() : saved_(::umask(022)) {}
  ~UsualUmask() { ::umask(saved_); }
  UsualUmask(const UsualUmask&) = delete;
  UsualUmask& operator=(const UsualUmask&) = delete;

 private:
  mode_t saved_;
};

}  // namespace tvxtest
