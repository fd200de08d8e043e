#include "app/startup.h"

#include "admin/entrypoints.h"
#include "datatools/entrypoints.h"
#include "editors/objects/entrypoints.h"
#include "editors/tables/entrypoints.h"
#include "sqltools/entrypoints.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

void RegisterEntryPoints() {
  // The windows above the workspace library reach it only through these entry points.
  RegisterTableEditors();
  RegisterSqlTools();
  RegisterObjectEditors();
  RegisterDataTools();
  RegisterAdminTools();
}

bool InstallPlatformTranslations() {
  // The program's texts are Japanese on any desktop, so Qt's are Japanese too: a desktop in
  // English would otherwise show an English file dialog in the middle of Japanese windows.
  auto* translator = new QTranslator(QCoreApplication::instance());
  const QLocale japanese(QLocale::Japanese, QLocale::Japan);
  if (!translator->load(japanese, QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  return QCoreApplication::installTranslator(translator);
}
