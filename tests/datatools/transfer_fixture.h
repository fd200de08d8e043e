// A running main window, a connection window on a database of the test's own, a password file
// of the test's own for the PostgreSQL programs, and folders the server can write.
#pragma once

#include "controls/qocomctrls.h"
#include "datatools/fimp.h"
#include "platform/db/fdconnection.h"
#include "platform/ui/messagebox.h"
#include "services/qosub_files_pgclient.h"
#include "services/qosub_options.h"
#include "support/pgtest.h"
#include "support/prompts.h"
#include "workspace/connection_fixture.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <optional>

namespace tvxtest {

class TransferTest : public ConnectionTest {
 protected:
  void SetUp() override {
    ConnectionTest::SetUp();
    if (HasFailure()) return;
    AppOption.KeepAliveInterval = 0;
    AppOption.UseLowerName = false;
    // The programs get no password from the test's own environment: only what the windows hand
    // them, or the password file of the test, counts.
    for (const char* name : {"PGPASSWORD", "PGPASSFILE"})
      saved_.emplace_back(name, qEnvironmentVariableIsSet(name)
                                    ? std::optional<QByteArray>(qgetenv(name))
                                    : std::nullopt);
    qunsetenv("PGPASSWORD");
    writePasswordFile(true);
  }

  void TearDown() override {
    form_ = nullptr;
    ConnectionTest::TearDown();
    for (const auto& [name, value] : saved_) {
      if (value)
        qputenv(name, *value);
      else
        qunsetenv(name);
    }
  }

  // The password file the programs read: with or without the line of the test server.
  void writePasswordFile(bool withEntry) {
    writePasswordFile(withEntry ? QStringList{user() + ":" + password()} : QStringList());
  }
  // The same with a line per "user:password" of Entries for the test server.
  void writePasswordFile(const QStringList& Entries) {
    const QString path = files_.path() + "/pgpass";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    for (const QString& entry : Entries)
      file.write(QString("%1:%2:*:%3\n").arg(host(), port(), entry).toUtf8());
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    qputenv("PGPASSFILE", path.toLocal8Bit());
  }
  // No password file at all.
  void removePasswordFile() {
    QFile::remove(files_.path() + "/pgpass");
    qputenv("PGPASSFILE", (files_.path() + "/no-pgpass").toLocal8Bit());
  }

  // The connection window on the test's database, connected once per test.
  TfrmObject* connection() {
    if (!form_) form_ = connect(QStringLiteral("public"));
    return form_;
  }

  // A connection window on another database of the same server.
  TfrmObject* connectTo(const ScratchDatabase& other) {
    return new TfrmObject(main.get(), host(), port(), QString::fromStdString(other.name()),
                          QStringLiteral("public"), user(), password());
  }

  // A client folder of the test's own (ends without "/").
  QString clientFolder() const { return files_.path(); }

  // A folder on the server's file system (the same machine here) that the server's system user
  // can read and write; the files it writes there can be read by the test.
  QString serverFolder() {
    const QString dir = files_.path() + "/server";
    QDir().mkpath(dir);
    ::chmod(files_.path().toLocal8Bit().constData(), 0755);
    ::chmod(dir.toLocal8Bit().constData(), 0777);
    return dir;
  }

  // A folder the server may not write into.
  QString lockedFolder() {
    const QString dir = files_.path() + "/locked";
    QDir().mkpath(dir);
    ::chmod(files_.path().toLocal8Bit().constData(), 0755);
    ::chmod(dir.toLocal8Bit().constData(), 0555);
    return dir;
  }

  void exec(const std::string& sql) const { observer().exec(sql); }
  QStringList rows(const ScratchDatabase& database, const std::string& sql) const {
    QStringList out;
    for (const std::string& row : database.session().rows(sql)) out << QString::fromStdString(row);
    return out;
  }
  QStringList rows(const std::string& sql) const { return rows(*db, sql); }

  static QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QByteArray("<cannot read>");
    return file.readAll();
  }

  // Saves a picture of a window, or of the message dialog a prompt shows, when
  // TARVENIX_TEST_SCREENSHOT_DIR names a folder.
  static void shot(QWidget* w, const QString& name) {
    if (const char* dir = std::getenv("TARVENIX_TEST_SCREENSHOT_DIR"))
      w->grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(name + ".png"));
  }
  static void shot(const TPrompt& prompt, const QString& name) {
    if (!std::getenv("TARVENIX_TEST_SCREENSHOT_DIR")) return;
    TMessageDialog dialog(prompt, 0);
    dialog.show();
    QCoreApplication::processEvents();
    shot(&dialog, name);
  }

  // Lets closed windows go away.
  // Why the installed pg_dump and pg_restore cannot serve the test server (a client program
  // refuses a server of a newer major), or the empty text when they can.
  static std::string missingClientProgram() {
    for (const char* program : {"pg_dump", "pg_restore"}) {
      const int version =
          ClientProgramVersion(ProposeClientProgram(program, QString(), serverVersionNum()));
      if (version / 10000 < serverMajor())
        return std::string("no ") + program + " of PostgreSQL " + std::to_string(serverMajor()) +
               " or newer is installed";
    }
    return {};
  }

  // Waits until the run that 実行 started has ended: the window's 実行 can be used again. A run
  // that a check refused, or one that ended before 実行 returned, has ended already.
  static void waitForRunEnd(const QAction* exec) {
    ASSERT_TRUE(QTest::qWaitFor([exec] { return exec->isEnabled(); }, 180000))
        << "the run did not end";
  }

  // Runs 実行 to its end, answering the prompts in turn: the prompts asked, or their texts.
  static QList<TPrompt> runPrompts(TfrmPgProgram* form, const QList<int>& answers) {
    ScriptedPrompts prompts;
    for (const int answer : answers) prompts.answer(answer);
    form->btnExec->trigger();
    waitForRunEnd(form->btnExec);
    return prompts.asked();
  }
  static QStringList runTexts(TfrmPgProgram* form, const QList<int>& answers) {
    QStringList texts;
    for (const TPrompt& prompt : runPrompts(form, answers)) texts << prompt.Text;
    return texts;
  }

  // The restore window for Owner.
  TfrmImp* openRestore(TfrmObject* Owner) {
    TfrmImp::ShowWindow(Owner);
    auto* form = main->FindWindow<TfrmImp>("リストア - " + Owner->ConnectionText(), false);
    EXPECT_NE(form, nullptr);
    return form;
  }
  // "追加" in the restore window with the schema and table typed.
  static void addEntry(TfrmImp* form, const QString& schema, const QString& table = {}) {
    form->cmbSchema->setEditText(schema);
    form->txtFromTable->setText(table);
    form->btnAdd->click();
  }
  // The restore window for Owner, set to restore from the archive File in Mode (0 the whole
  // of it, 1 schemas, 2 tables) the Entries ("schema" or "schema.table").
  TfrmImp* openRestoreOf(TfrmObject* Owner, const QString& File, int Mode,
                         const QStringList& Entries = {}) {
    TfrmImp* form = openRestore(Owner);
    if (!form) return nullptr;
    form->rdoFormat->SetItemIndex(0);
    form->txtImpFile->setText(File);
    form->rdoMode->SetItemIndex(Mode);
    for (const QString& entry : Entries)
      addEntry(form, entry.section('.', 0, 0), entry.section('.', 1));
    return form;
  }

  // A custom-format backup of the test's database, made by the backup program itself.
  QString dumpDatabase(const QString& name = "source.dmp") {
    const QString file = clientFolder() + "/" + name;
    QProcess dump;
    dump.start(ProposeClientProgram("pg_dump", QString(), connection()->DBVer),
               {"-h", host(), "-p", port(), "-U", user(), "-w", "-F", "c", "-f", file,
                "--dbname=" + database()});
    EXPECT_TRUE(dump.waitForFinished(60000));
    EXPECT_EQ(dump.exitCode(), 0) << dump.readAllStandardError().toStdString();
    return file;
  }

  // The sessions of the test's database that a PostgreSQL program opened (by its
  // application_name), and of those the ones waiting for a lock.
  int programSessions(const std::string& program, bool waitingForLock = false,
                      const std::string& database = {}) const {
    return std::stoi(adminSession().scalar(
        "SELECT count(*) FROM pg_catalog.pg_stat_activity WHERE datname = '" +
        (database.empty() ? db->name() : database) + "' AND application_name = '" + program + "'" +
        (waitingForLock ? " AND wait_event_type = 'Lock'" : "")));
  }

  static void settle() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }

 private:
  TfrmObject* form_ = nullptr;
  QTemporaryDir files_;
  std::vector<std::pair<const char*, std::optional<QByteArray>>> saved_;
};

}  // namespace tvxtest
