#pragma once

#include <QString>

// Facts of the running operating system for the support-information window and for sizing
// dialogs. The program runs on Linux: the version numbers are those of the running kernel
// ("6.1.0" gives major 6, minor 1, build 0) and the product name is the distribution's own
// (for example "Debian GNU/Linux 12 (bookworm)"). Linux has no service packs; they read as 0.

// The major version of OSVersionInfo is 6, or with OrLater 6 or more.
bool IsWindowsVersion6(bool OrLater);

// The running system calls itself a server edition: its product name holds the word "Server"
// (as the server editions of Windows and of some Linux distributions do).
bool IsServerOS();

// The product name of the running system; Default when it cannot be learnt.
QString GetWindowsName(const QString& Default);

// One fact for the support window, by Kind:
//   0 "64ビット" or "32ビット" (the running kernel's word size)   5 the system family ("Linux")
//   1 build number                                               6 service pack major "." minor
//   2 major version                                              7 service pack major
//   3 minor version                                              8 service pack minor
//   4 GetWindowsName with the default "Unknown"                  9 major "." minor "." build
// Any other Kind, or a version that cannot be read, gives Default.
QString GetOSVersionText(int Kind, const QString& Default);
