/*
 * Answers questions about the running system from QSysInfo, except for the version 6 test, which
 * reads the shared OSVersionInfo. GetOSVersionText is the dispatcher: it settles the kinds that
 * need no version number first, then reads the kernel version once for the remaining ones. Facts
 * that cannot be learnt come back as the caller's default or as a fixed text.
 */
#include "services/qosub_sysinfo.h"

#include "services/qosub_globals.h"

#include <QStringList>
#include <QSysInfo>
#include <QVersionNumber>

#include <optional>

namespace {

struct TRunningVersion {
  int Major;
  int Minor;
  int Build;
};

// Read afresh from the running kernel, as the support window wants the facts of now.
std::optional<TRunningVersion> runningVersion() {
  // Parsing stops at the first part that is not a number: "5.15.0-91-generic" gives 5, 15 and 0.
  // Text without a leading number gives a null version.
  const QVersionNumber v = QVersionNumber::fromString(QSysInfo::kernelVersion());
  if (v.isNull()) return std::nullopt;
  return TRunningVersion{v.majorVersion(), v.minorVersion(), v.microVersion()};
}

// Names such as "x86_64" and "arm64" contain "64"; the two listed are 64-bit architectures whose
// names do not.
bool is64BitArchitecture(const QString& arch) {
  static const QStringList others{QStringLiteral("sparcv9"), QStringLiteral("s390x")};
  return arch.contains(QLatin1String("64")) || others.contains(arch);
}

QString systemFamily() {
#if defined(Q_OS_WIN)
  return QStringLiteral("Windows");
#elif defined(Q_OS_MACOS)
  return QStringLiteral("MacOS");
#elif defined(Q_OS_LINUX)
  return QStringLiteral("Linux");
#else
  return QSysInfo::kernelType();
#endif
}

}  // namespace

bool IsWindowsVersion6(bool OrLater) {
  return OrLater ? OSVersionInfo.MajorVersion >= 6 : OSVersionInfo.MajorVersion == 6;
}

bool IsServerOS() {
  return QSysInfo::prettyProductName().contains(QLatin1String("Server"), Qt::CaseSensitive);
}

QString GetWindowsName(const QString& Default) {
  const QString name = QSysInfo::prettyProductName().trimmed();
  // Qt answers "unknown" when the system tells it nothing.
  if (name.isEmpty() || name == QLatin1String("unknown")) return Default;
  return name;
}

QString GetOSVersionText(int Kind, const QString& Default) {
  switch (Kind) {
    case 0: {
      const QString arch = QSysInfo::currentCpuArchitecture();
      if (arch.isEmpty() || arch == QLatin1String("unknown")) return Default;
      return is64BitArchitecture(arch) ? QStringLiteral("64ビット") : QStringLiteral("32ビット");
    }
    case 4:
      return GetWindowsName(QStringLiteral("Unknown"));
    case 5:
      return systemFamily();
    // These kinds need the kernel version and go on to the second switch. A new version kind must
    // be added to both, or the default below catches it first.
    case 1:
    case 2:
    case 3:
    case 6:
    case 7:
    case 8:
    case 9:
      break;
    default:
      return Default;
  }
  const std::optional<TRunningVersion> v = runningVersion();
  if (!v) return Default;
  switch (Kind) {
    case 1:
      return QString::number(v->Build);
    case 2:
      return QString::number(v->Major);
    case 3:
      return QString::number(v->Minor);
    case 6:
      // A fixed text, yet reached only when the kernel version could be read; otherwise Default
      // was returned above.
      return QStringLiteral("0.0");
    case 7:
    case 8:
      return QStringLiteral("0");
    default:  // 9
      return QStringLiteral("%1.%2.%3").arg(v->Major).arg(v->Minor).arg(v->Build);
  }
}
