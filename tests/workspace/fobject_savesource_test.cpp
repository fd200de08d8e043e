// Scripts kept before and after a change: folders per schema and kind, numbering, header,
// encoding, names that are no paths, the name table and the save dialog.
#include "workspace/fobject.h"

#include "platform/db/dbtest.h"
#include "platform/exceptions.h"
#include "platform/formatsettings.h"
#include "platform/ui/textfile.h"
#include "services/qosub_globals.h"
#include "services/qosub_options.h"
#include "services/qosub_tooloptions.h"
#include "support/filemodes.h"
#include "support/fulldisk.h"
#include "support/pgtest.h"
#include "support/prompts.h"
#include "support/tempenv.h"
#include "workspace/ddltest.h"
#include "workspace/fmain.h"
#include "workspace/neighbours.h"
#include "workspace/scripthead.h"
#include "workspace/testwindows.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QRegularExpression>

#include <memory>
#include <optional>

namespace {

class KeptScripts : public ::testing::Test {
 protected:
  void SetUp() override {
    unit.emplace();
    saved = Neighbours;
    // The script constructors write what they were asked for, so a file shows which object
    // and which table it was made for.
    const auto script = [](const QString& kind) {
      return [kind](TfrmObject*, const QString& schema, const QString& name, QIODevice& stream,
                    const QString& table) {
        stream.write(EncodeText(QString("CREATE %1 %2.%3 ON %4;\n").arg(kind, schema, name, table),
                                TextEncodingOf(AppOption.Encoding), false));
        Abort();
      };
    };
    Neighbours.frmTrigger.GetScript = script("TRIGGER");
    Neighbours.frmPolicy.GetScript = script("POLICY");
    Neighbours.frmTable.GetScript = [](TfrmObject*, const QString& schema, const QString& name,
                                       QIODevice& stream, const QString&, const QString&, bool) {
      stream.write(QString("CREATE TABLE %1.%2 (a int);\n").arg(schema, name).toUtf8());
      Abort();
    };
    Neighbours.frmRole.GetScript = [](TfrmObject*, const QString& name, QIODevice& stream) {
      stream.write(QString("CREATE ROLE %1;\n").arg(name).toUtf8());
      Abort();
    };
    Neighbours.frmSchema.GetScript = [](TfrmObject*, const QString& name, QIODevice& stream) {
      stream.write(QString("CREATE SCHEMA %1;\n").arg(name).toUtf8());
      Abort();
    };
    root = tvxtest::currentEnvironment().root();
    AppOption.SaveBeforeSrcDir = root + "/before/";
    AppOption.SaveAfterSrcDir = root + "/after";  // typed without its closing "/"
    AppOption.Encoding = 2;
  }
  void TearDown() override {
    Neighbours = saved;
    unit.reset();
  }

  // A kept script: the head of a script file, the search path under the script option (every
  // name with its schema here), then what the script constructor wrote.
  static QString kept(const QString& script, TTextEncoding encoding = teUTF8) {
    return JoinLines(ScriptFileHead(encoding)) + JoinLines(ScriptSearchPath(QString())) + script;
  }

  static QString read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : "<missing>";
  }
  // Every file below the temporary root, relative to it.
  QStringList files() const {
    QStringList list;
    // Names that begin with a dot are files of their own too.
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) list << QDir(root).relativeFilePath(it.next());
    list.removeAll("registry.reg");
    list.removeAll("config/QtProject.conf");  // the file dialogs' own state
    list.sort();
    return list;
  }

  std::optional<TqosubUnit> unit;
  TNeighbours saved;
  QString root;
  tvxtest::TTestConnection owner{"db1", "sales", "alice"};
};

TEST_F(KeptScripts, OptionsOffWriteNothing) {
  owner.SaveBeforeSource("public", "orders", ot::Table, -1, "");
  owner.SaveAfterSource("public", "orders", ot::Table, -1, "");
  EXPECT_EQ(files(), QStringList());
  EXPECT_FALSE(QDir(root + "/before").exists());
}

TEST_F(KeptScripts, FoldersPerSchemaAndKind) {
  AppOption.SaveBeforeSrc = true;
  AppOption.SaveAfterSrc = true;
  owner.SaveBeforeSource("public", "orders", ot::Table, -1, "");
  owner.SaveAfterSource("public", "orders", ot::Table, -1, "");
  owner.SaveBeforeSource("public", "trg", ot::Trigger, -1, "orders");
  // Kinds without a keyword go straight into the schema's folder; objects without a schema
  // into the kind's folder.
  owner.SaveBeforeSource("sales", "sales", ot::Schema, -1, "");
  owner.SaveBeforeSource("public", "pol", ot::Policy, -1, "orders");
  owner.SaveBeforeSource("", "tvx_group", ot::Role, -1, "");
  EXPECT_EQ(files(), (QStringList{"after/public/TABLE/orders.SQL", "before/ROLE/tvx_group.SQL",
                                  "before/public/TABLE/orders.SQL", "before/public/TRIGGER/trg.SQL",
                                  "before/public/pol.SQL", "before/sales/sales.SQL"}));
  EXPECT_EQ(read(root + "/before/public/TRIGGER/trg.SQL"),
            kept("CREATE TRIGGER public.trg ON orders;\n"));
  EXPECT_EQ(read(root + "/before/public/pol.SQL"), kept("CREATE POLICY public.pol ON orders;\n"));

  // Without numbering the next save replaces the file.
  AppOption.Encoding = 3;
  owner.SaveBeforeSource("public", "trg", ot::Trigger, -1, "orders2");
  EXPECT_EQ(ReadTextFile(root + "/before/public/TRIGGER/trg.SQL", teUTF16LE),
            kept("CREATE TRIGGER public.trg ON orders2;\n", teUTF16LE));
  QFile f(root + "/before/public/TRIGGER/trg.SQL");
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.read(2), QByteArray("S\0", 2));  // no byte-order mark
}

// A script kept on a full disk: the change is told which file could not be written and why, and
// the script kept before stays as it was.
TEST_F(KeptScripts, AFullDiskKeepsTheEarlierScriptAndNamesTheFile) {
  tvxtest::FullDisk disk;
  SCOPED_TRACE(disk.methodName());
  AppOption.SaveBeforeSrc = true;
  AppOption.SaveBeforeSrcDir = disk.folder() + "/";
  const QString file = disk.path("public/TABLE/orders.SQL");
  const QByteArray earlier = QByteArray("CREATE TABLE public.orders (kept int);\n").repeated(50);
  tvxtest::FullDisk::write(file, earlier);
  disk.Fill();
  try {
    owner.SaveBeforeSource("public", "orders", ot::Table, -1, "");
    ADD_FAILURE() << "the script was reported kept";
  } catch (const Exception& e) {
    EXPECT_TRUE(e.Message().contains(file)) << e.Message().toStdString();
  }
  EXPECT_EQ(tvxtest::FullDisk::read(file), earlier);
  EXPECT_EQ(disk.entries(), QStringList{"public/TABLE/orders.SQL"});
}

// A kept script holds an object's whole definition and is written without being asked for each
// time: it is the user's alone, in the folders the program makes for it, also where an earlier
// run left it readable by others. A folder that was there keeps the modes the user gave it.
TEST_F(KeptScripts, KeptScriptsAreTheUsersAlone) {
  tvxtest::UsualUmask umask;
  using tvxtest::fileMode;
  AppOption.SaveBeforeSrc = true;
  AppOption.SaveAfterSrc = true;
  ASSERT_TRUE(QDir().mkpath(root + "/after"));
  ASSERT_TRUE(tvxtest::setFileMode(root + "/after", 0755));
  owner.SaveBeforeSource("public", "orders", ot::Table, -1, "");
  owner.SaveAfterSource("public", "orders", ot::Table, -1, "");
  for (const char* folder : {"/before", "/before/public", "/before/public/TABLE", "/after/public",
                             "/after/public/TABLE"})
    EXPECT_EQ(fileMode(root + folder), "0700") << folder;
  EXPECT_EQ(fileMode(root + "/after"), "0755");
  const QString kept = root + "/before/public/TABLE/orders.SQL";
  EXPECT_EQ(fileMode(kept), "0600");
  EXPECT_EQ(fileMode(root + "/after/public/TABLE/orders.SQL"), "0600");

  ASSERT_TRUE(tvxtest::setFileMode(kept, 0644));
  owner.SaveBeforeSource("public", "orders", ot::Table, -1, "");
  EXPECT_EQ(fileMode(kept), "0600");
  EXPECT_EQ(read(kept), KeptScripts::kept("CREATE TABLE public.orders (a int);\n"));
}

TEST_F(KeptScripts, NumberingHeaderAndNoEndToTheNumbers) {
  AppOption.SaveAfterSrc = true;
  AppOption.SaveAfterSrcRenum = true;
  AppOption.SaveAfterSrcHead = true;
  FormatSettings.ShortDateFormat = "yyyy-MM-dd";
  FormatSettings.LongTimeFormat = "HH:mm";
  owner.SaveAfterSource("public", "orders", ot::Table, -1, "");
  owner.SaveAfterSource("public", "orders", ot::Table, -1, "");
  const QString folder = root + "/after/public/TABLE/";
  EXPECT_EQ(QDir(folder).entryList(QDir::Files), (QStringList{"orders_00.SQL", "orders_01.SQL"}));
  const QStringList lines = SplitLines(read(folder + "orders_01.SQL"));
  ASSERT_EQ(lines.size(), 10);
  EXPECT_TRUE(QRegularExpression("^-- \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d 変更後ソース$")
                  .match(lines[0])
                  .hasMatch())
      << lines[0].toStdString();
  EXPECT_EQ(JoinLines(lines.mid(1)), kept("CREATE TABLE public.orders (a int);\n"));

  // Past a hundred kept scripts the numbering goes on; no older script is overwritten.
  for (int n = 2; n <= 100; ++n) {
    QFile old(folder + QString("orders_%1.SQL").arg(n, 2, 10, QLatin1Char('0')));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
  }
  owner.SaveAfterSource("public", "orders", ot::Table, -1, "");
  owner.SaveAfterSource("public", "orders", ot::Table, -1, "");
  EXPECT_EQ(read(folder + "orders_100.SQL"), "old");
  EXPECT_TRUE(read(folder + "orders_101.SQL").contains("CREATE TABLE public.orders"));
  EXPECT_TRUE(read(folder + "orders_102.SQL").contains("CREATE TABLE public.orders"));
  EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 103);
}

TEST_F(KeptScripts, NamesNeverLeaveTheFolder) {
  AppOption.SaveBeforeSrc = true;
  AppOption.SaveBeforeSrcRenum = true;
  owner.SaveBeforeSource("..", "..", ot::Table, -1, "");
  owner.SaveBeforeSource("a/../..", "../../x", ot::Table, -1, "");
  owner.SaveBeforeSource(".", "t", ot::Table, -1, "");
  owner.SaveBeforeSource("", "..", ot::Role, -1, "");
  // Names made only of characters a path cannot hold keep a level and a name of their own.
  owner.SaveBeforeSource("/", "//", ot::Table, -1, "");
  EXPECT_EQ(files(), (QStringList{"before/ROLE/___00.SQL", "before/_/TABLE/__00.SQL",
                                  "before/_/TABLE/t_00.SQL", "before/__/TABLE/___00.SQL",
                                  "before/a..../TABLE/....x_00.SQL"}));
  // The script inside still names the object itself.
  EXPECT_EQ(read(root + "/before/__/TABLE/___00.SQL"), kept("CREATE TABLE ..... (a int);\n"));
}

TEST_F(KeptScripts, CancellingTheDialogKeepsNothingAndTheChangeGoesOn) {
  AppOption.SaveBeforeSrc = true;
  AppOption.SaveBeforeSrcDialog = true;
  AppOption.SaveBeforeSrcRenum = true;
  QString title, proposed;
  tvxtest::whenModal([&](QWidget* dialog) {
    auto* fileDialog = qobject_cast<QFileDialog*>(dialog);
    ASSERT_NE(fileDialog, nullptr);
    title = fileDialog->windowTitle();
    proposed = fileDialog->selectedFiles().value(0);
    fileDialog->reject();
  });
  EXPECT_NO_THROW(owner.SaveBeforeSource("public", "orders", ot::Table, -1, ""));
  EXPECT_EQ(title, "変更前ソースの保存");
  EXPECT_EQ(QFileInfo(proposed).fileName(), "orders_00.SQL");
  EXPECT_EQ(files(), QStringList());

  // Accepting saves where the user chose.
  const QString chosen = root + "/elsewhere.sql";
  tvxtest::whenModal([&](QWidget* dialog) {
    auto* fileDialog = qobject_cast<QFileDialog*>(dialog);
    tvxtest::typeFileName(fileDialog, chosen);
  });
  owner.SaveBeforeSource("public", "orders", ot::Table, -1, "");
  EXPECT_EQ(read(chosen), kept("CREATE TABLE public.orders (a int);\n"));
}

TEST_F(KeptScripts, NameTableGivesTheFileNameNotTheScript) {
  tvxtest::requireServer();
  tvxtest::ScratchDatabase db{"tvx_keep"};
  db.session().exec(
      "CREATE SCHEMA meta;"
      "CREATE TABLE meta.\"Names\" (owner text, object_name text, object_type text,"
      " script_name text);"
      "INSERT INTO meta.\"Names\" VALUES ('public', 'orders', 'TABLE', 'ORD_MAIN'),"
      " ('public', 'orders', 'VIEW', 'wrong'), ('other', 'orders', 'TABLE', 'wrong');");
  tvxtest::TDatabaseWindow window(db.name());
  ScriptOption.NameTable = {"otherdb=meta.x",
                            QString::fromStdString(db.name()).toUpper() + "=meta.Names"};
  AppOption.SaveBeforeSrc = true;
  window.SaveBeforeSource("public", "orders", ot::Table, -1, "");
  window.SaveBeforeSource("public", "items", ot::Table, -1, "");
  EXPECT_EQ(files(),
            (QStringList{"before/public/TABLE/ORD_MAIN.SQL", "before/public/TABLE/items.SQL"}));
  EXPECT_EQ(read(root + "/before/public/TABLE/ORD_MAIN.SQL"),
            kept("CREATE TABLE public.orders (a int);\n"));

  // A name table that cannot be read stops the save with the server's message.
  ScriptOption.NameTable = {QString::fromStdString(db.name()) + "=meta.missing"};
  EXPECT_THROW(window.SaveBeforeSource("public", "orders", ot::Table, -1, ""), Exception);
}

}  // namespace
