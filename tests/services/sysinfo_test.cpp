// Facts of the running system, checked against what the kernel and the distribution say.
#include "services/qosub_globals.h"
#include "services/qosub_sysinfo.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

#include <sys/utsname.h>

namespace {

// Compares the reported system facts with values read independently: the kernel's release and
// machine from uname(), and the distribution's name from the PRETTY_NAME line of os-release, where
// /usr/lib is tried if /etc gives no such line. The last test sets the major version in the global
// OSVersionInfo itself, so its result does not depend on the machine.
QString osReleasePrettyName() {
  for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) continue;
    for (const QByteArray& line : f.readAll().split('\n'))
      if (line.startsWith("PRETTY_NAME="))
        return QString::fromUtf8(line.mid(12)).remove(u'"').remove(u'\'');
  }
  return {};
}

}  // namespace

TEST(SystemFacts, VersionTextsOfTheRunningSystem) {
  utsname u{};
  ASSERT_EQ(::uname(&u), 0);
  // The third number is optional: "6.8.0-45-generic" gives 6, 8 and 0, and a release of just "6.8"
  // gets build "0" below.
  const auto m = QRegularExpression(R"(^(\d+)\.(\d+)(?:\.(\d+))?)").match(QString(u.release));
  ASSERT_TRUE(m.hasMatch()) << u.release;
  const QString major = m.captured(1);
  const QString minor = m.captured(2);
  const QString build = m.captured(3).isEmpty() ? "0" : QString::number(m.captured(3).toInt());
  const QString machine(u.machine);
  const QString bits = machine.contains("64") || machine == "s390x" ? "64ビット" : "32ビット";
  const QString name = osReleasePrettyName();
  ASSERT_FALSE(name.isEmpty());

  // The position in this array is the kind passed to GetOSVersionText, so the order matters.
  const QString expected[] = {bits,    build, major, minor, name,
                              "Linux", "0.0", "0",   "0",   major + "." + minor + "." + build};
  for (int kind = 0; kind <= 9; ++kind)
    EXPECT_EQ(GetOSVersionText(kind, "既定").toStdString(), expected[kind].toStdString()) << kind;
  for (int kind : {-1, 10, 12})
    EXPECT_EQ(GetOSVersionText(kind, "既定").toStdString(), "既定") << kind;
  EXPECT_EQ(GetWindowsName("既定").toStdString(), name.toStdString());
  EXPECT_EQ(IsServerOS(), name.contains("Server"));
}

TEST(SystemFacts, MajorVersionSix) {
  const TOSVersionInfo saved = OSVersionInfo;
  struct Case {
    int major;
    bool exactly;
    bool orLater;
  };
  for (const Case& c : {Case{5, false, false}, Case{6, true, true}, Case{10, false, true}}) {
    OSVersionInfo.MajorVersion = c.major;
    EXPECT_EQ(IsWindowsVersion6(false), c.exactly) << c.major;
    EXPECT_EQ(IsWindowsVersion6(true), c.orLater) << c.major;
  }
  // The global is shared with the other tests of the process. EXPECT failures do not leave the
  // test, so this line is reached even then.
  OSVersionInfo = saved;
}
