// The registry of entry points: editors and script constructors by object kind, and what an
// empty slot does.
#include "workspace/neighbours.h"
#include "testwindows.h"

#include <gtest/gtest.h>

#include <QBuffer>

namespace tvxtest {
namespace {

// Every editor and script constructor registered with a recorder. The recorders write a line
// into the stream so that "nothing written" can be seen.
struct Recorded {
  // The slots the tests drive. They are members of a plain struct, so a test can empty one later,
  // as EditorsByKind does with frmSource.
  TNeighbours n;
  // One line per recorder call, from editors and scripts alike and in call order. Clear it before
  // a check that compares the whole list.
  QStringList calls;
  // The one form each Create recorder returns, so a test can tell by its address that OpenEditor
  // handed back what the editor gave it. It has no parent and lives as long as the recorder.
  TTestForm window{nullptr, "editor"};

  // The helpers rec and write hold this, and copies of them end up in the slots. A Recorded must
  // therefore stay where it was built: the slots of a copied or moved one would still write into
  // the calls of the first.
  Recorded() {
    auto rec = [this](const QString& call) {
      calls << call;
      return &window;
    };
    // Logs the call and also writes it to the stream with a line end. ScriptsByKind compares the
    // stream alone, so the line end is part of its expected bytes.
    auto write = [this](QIODevice& stream, const QString& call) {
      calls << call;
      stream.write(call.toUtf8() + "\n");
    };
    // The mode is logged as its integer value. The tests open with omData, which is the 2 in the
    // expected lines, as in "user u 2".
    const auto m = [](TOpenMode mode) { return QString::number(int(mode)); };
    // The editors of users, schemas, roles and tablespaces take no schema, so the "s" given to
    // OpenEditor does not show in their lines.
    n.frmUser.Create = [=](TfrmObject*, const QString& o, TOpenMode md) {
      return rec("user " + o + " " + m(md));
    };
    n.frmSchema.Create = [=](TfrmObject*, const QString& o, TOpenMode md) {
      return rec("schema " + o + " " + m(md));
    };
    n.frmRole.Create = [=](TfrmObject*, const QString& o, TOpenMode md) {
      return rec("role " + o + " " + m(md));
    };
    n.frmTBS.Create = [=](TfrmObject*, const QString& o, TOpenMode md) {
      return rec("tbs " + o + " " + m(md));
    };
    n.frmTable.Create = [=](TfrmObject*, const QString& s, const QString& o, TOpenMode md,
                            int top) {
      // The first arg call fills %1 to %3 in one pass, the second puts the number into %4. With s,
      // t, mode 2 and top 7 this gives "table s t 2 7".
      return rec(QString("table %1 %2 %3 %4").arg(s, o, m(md)).arg(top));
    };
    n.frmView.Create = [=](TfrmObject*, const QString& s, const QString& o, TOpenMode md, int top) {
      return rec(QString("view %1 %2 %3 %4").arg(s, o, m(md)).arg(top));
    };
    n.frmMView.Create = [=](TfrmObject*, const QString& s, const QString& o, TOpenMode md,
                            int top) {
      return rec(QString("mview %1 %2 %3 %4").arg(s, o, m(md)).arg(top));
    };
    n.frmIndex.Create = [=](TfrmObject*, const QString& s, const QString& o, TOpenMode md,
                            const QString& t) {
      // The brackets make an empty table name visible: "index s i 2 []" differs from a line in
      // which the argument was forgotten.
      return rec(QString("index %1 %2 %3 [%4]").arg(s, o, m(md), t));
    };
    n.frmTrigger.Create = [=](TfrmObject*, const QString& s, const QString& o, TOpenMode md,
                              const QString& t) {
      return rec(QString("trigger %1 %2 %3 [%4]").arg(s, o, m(md), t));
    };
    n.frmRule.Create = [=](TfrmObject*, const QString& s, const QString& o, TOpenMode md,
                           const QString& t) {
      return rec(QString("rule %1 %2 %3 [%4]").arg(s, o, m(md), t));
    };
    // This slot has no mode parameter, hence no number in "const s c [tbl]".
    n.frmConst.Create = [=](TfrmObject*, const QString& s, const QString& o, const QString& t) {
      return rec(QString("const %1 %2 [%3]").arg(s, o, t));
    };
    n.frmSource.Create = [=](TfrmObject*, const QString& s, const QString& o, int k, TOpenMode md,
                             int oid) {
      // Each later arg call fills the lowest marker still left, so the order of the chain is the
      // order in the line: kind, mode, oid, as in "source s p 51 2 42".
      return rec(QString("source %1 %2 %3 %4 %5").arg(s, o).arg(k).arg(m(md)).arg(oid));
    };
    n.frmAggregate.Create = [=](TfrmObject*, const QString& s, const QString& o, int k,
                                TOpenMode md, int oid) {
      return rec(QString("aggregate %1 %2 %3 %4 %5").arg(s, o).arg(k).arg(m(md)).arg(oid));
    };
    n.frmSeq.Create = [=](TfrmObject*, const QString& s, const QString& o, TOpenMode md) {
      return rec(QString("seq %1 %2 %3").arg(s, o, m(md)));
    };
    n.frmSynonym.Create = [=](TfrmObject*, const QString& s, const QString& o, TOpenMode md,
                              const QString& ts, const QString& tn, const QString& tk) {
      // The bars keep the three target strings apart even when they are empty, which is how
      // OpenEditor is expected to leave them: "[||]".
      return rec(QString("synonym %1 %2 %3 [%4|%5|%6]").arg(s, o, m(md), ts, tn, tk));
    };

    // These four slots share one type, so a single loop serves them, and the slot's address picks
    // the word to log.
    for (auto* global : {&n.frmUser, &n.frmSchema, &n.frmRole, &n.frmTBS}) {
      const QString name = global == &n.frmUser     ? "user"
                           : global == &n.frmSchema ? "schema"
                           : global == &n.frmRole   ? "role"
                                                    : "tbs";
      // Capturing by value matters here: name belongs to one pass of the loop, while the closure
      // is called long after it.
      global->GetScript = [=](TfrmObject*, const QString& o, QIODevice& st) {
        write(st, name + " " + o);
      };
    }
    n.frmTable.GetScript = [=](TfrmObject*, const QString& s, const QString& o, QIODevice& st,
                               const QString& ns, const QString& no, bool index) {
      // The bool is logged as a number, so a request for the indexes (true) ends the line with 1.
      write(st, QString("table %1 %2 %3 %4 %5").arg(s, o, ns, no).arg(index));
    };
    n.frmView.GetScript = [=](TfrmObject*, const QString& s, const QString& o, QIODevice& st,
                              const QString& ns, const QString& no) {
      write(st, QString("view %1 %2 %3 %4").arg(s, o, ns, no));
    };
    n.frmMView.GetScript = [=](TfrmObject*, const QString& s, const QString& o, QIODevice& st,
                               const QString& ns, const QString& no) {
      write(st, QString("mview %1 %2 %3 %4").arg(s, o, ns, no));
    };
    n.frmIndex.GetScript = [=](TfrmObject*, const QString& s, const QString& o, QIODevice& st) {
      write(st, QString("index %1 %2").arg(s, o));
    };
    n.frmSeq.GetScript = [=](TfrmObject*, const QString& s, const QString& o, QIODevice& st) {
      write(st, QString("seq %1 %2").arg(s, o));
    };
    n.frmSynonym.GetScript = [=](TfrmObject*, const QString& s, const QString& o, QIODevice& st) {
      write(st, QString("synonym %1 %2").arg(s, o));
    };
    // Builds a script recorder for the kinds that belong to a table. The returned closure keeps
    // its own copies of name and write, so it outlives the temporary string passed in.
    auto onTable = [=](const QString& name) {
      return [=](TfrmObject*, const QString& s, const QString& o, QIODevice& st, const QString& t) {
        write(st, QString("%1 %2 %3 [%4]").arg(name, s, o, t));
      };
    };
    n.frmTrigger.GetScript = onTable("trigger");
    n.frmRule.GetScript = onTable("rule");
    n.frmConst.GetScript = onTable("const");
    // Set for scripts alone: no Create is registered for it here, and the tests expect kind 129 to
    // write a script yet open no editor.
    n.frmPolicy.GetScript = onTable("policy");
    // Same idea as onTable, for routines: the kind is logged too, because one slot serves several
    // kinds (51, 52, 53 and 55 all reach frmSource).
    auto routine = [=](const QString& name) {
      return [=](TfrmObject*, const QString& s, const QString& o, int k, QIODevice& st, int oid) {
        write(st, QString("%1 %2 %3 %4 %5").arg(name, s, o).arg(k).arg(oid));
      };
    };
    n.frmSource.GetScript = routine("source");
    n.frmAggregate.GetScript = routine("aggregate");
  }
};

TEST(Neighbours, EditorsByKind) {
  Recorded r;
  const struct {
    int kind;
    const char* name;
    const char* call;  // nullptr: the kind has no editor
  } cases[] = {
      {2, "u", "user u 2"},
      {3, "u", "user u 2"},
      {4, "sc", "schema sc 2"},
      {126, "sc", "schema sc 2"},
      {45, "t", "table s t 2 7"},
      {73, "t.p1", "table s t 2 0"},  // a partition opens its table
      {73, "t", "table s t 2 0"},
      {46, "i", "index s i 2 []"},  // the table name is not passed on
      {74, "i.p.q", "index s i 2 []"},
      {47, "v", "view s v 2 7"},
      {61, "mv", "mview s mv 2 7"},
      {51, "p", "source s p 51 2 42"},
      {52, "f", "source s f 52 2 42"},
      {53, "pk", "source s pk 53 2 -1"},
      {55, "ty", "source s ty 55 2 -1"},
      {57, "tr", "trigger s tr 2 [tbl]"},
      {127, "r", "rule s r 2 [tbl]"},
      {66, "c", "const s c [tbl]"},
      {58, "sq", "seq s sq 2"},
      {60, "sy", "synonym s sy 2 [||]"},
      {68, "ro", "role ro 2"},
      {69, "ts", "tbs ts 2"},
      {128, "a", "aggregate s a 128 2 42"},
      {54, "pb", nullptr},
      {64, "dl", nullptr},
      {129, "po", nullptr},
      {0, "x", nullptr},
      {255, "x", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    r.calls.clear();
    // The same 7 (top), 42 (oid) and "tbl" go in for each kind, and the expected line shows which
    // of them get through. Kind 73 with "t.p1" must arrive as table "t" with top 0, kind 74 with
    // "i.p.q" as index "i" with no table, and kind 53 with oid -1 in place of 42.
    TqoForm* opened = r.n.OpenEditor(nullptr, c.kind, "s", c.name, omData, 7, 42, "tbl");
    // HasEditor has to agree with OpenEditor for the same kind, so both are checked against one
    // row.
    EXPECT_EQ(r.n.HasEditor(c.kind), c.call != nullptr);
    if (c.call) {
      EXPECT_EQ(opened, &r.window);
      // Comparing the whole list also proves that a single editor was called, and once.
      EXPECT_EQ(r.calls, QStringList{c.call});
    } else {
      EXPECT_EQ(opened, nullptr);
      EXPECT_TRUE(r.calls.isEmpty());
    }
  }

  // A kind whose editor is not registered behaves like a kind without an editor.
  TNeighbours empty;
  for (const auto& c : cases) {
    EXPECT_FALSE(empty.HasEditor(c.kind));
    EXPECT_EQ(empty.OpenEditor(nullptr, c.kind, "s", c.name, omData, 7, 42, "tbl"), nullptr);
  }
  // Emptying one slot takes the editor from kind 52 but not from 128: aggregates have a slot of
  // their own, though its signature is the same.
  r.n.frmSource.Create = nullptr;
  EXPECT_FALSE(r.n.HasEditor(52));
  r.calls.clear();
  EXPECT_EQ(r.n.OpenEditor(nullptr, 52, "s", "f", omData, 0, 1, ""), nullptr);
  EXPECT_TRUE(r.calls.isEmpty());
  EXPECT_TRUE(r.n.HasEditor(128));
}

TEST(Neighbours, ScriptsByKind) {
  Recorded r;
  const struct {
    int kind;
    const char* script;  // nullptr: nothing written
  } cases[] = {
      {2, "user o"},
      {3, "user o"},
      {4, "schema o"},
      {126, nullptr},  // the second schema picture has no script
      {45, "table s o ns no 1"},
      {73, nullptr},
      {46, "index s o"},
      {74, nullptr},
      {47, "view s o ns no"},
      {61, "mview s o ns no"},
      {51, "source s o 51 42"},
      {52, "source s o 52 42"},
      {53, "source s o 53 -1"},
      {55, "source s o 55 -1"},
      {54, nullptr},
      {57, "trigger s o [tbl]"},
      {127, "rule s o [tbl]"},
      {66, "const s o [tbl]"},
      {129, "policy s o [tbl]"},  // written, though it has no editor
      {58, "seq s o"},
      {60, "synonym s o"},
      {68, "role o"},
      {69, "tbs o"},
      {128, "aggregate s o 128 42"},
      {64, nullptr},
      {255, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    QBuffer buffer;
    // A QBuffer accepts writes only once it is open; left closed, it would stay empty and the rows
    // without a script would pass for the wrong reason.
    buffer.open(QIODevice::WriteOnly);
    // Again one set of arguments for all kinds. "ns" and "no" are expected back from tables, views
    // and materialized views only, and the final true from tables only.
    r.n.GetScript(nullptr, c.kind, "s", "o", buffer, "ns", "no", 42, "tbl", true);
    // An exact comparison: a second script, or a stray byte for a kind without one, fails the row.
    EXPECT_EQ(buffer.data(), c.script ? QByteArray(c.script) + "\n" : QByteArray());

    QBuffer none;
    none.open(QIODevice::WriteOnly);
    // With no slot filled, the call must return normally and leave the stream untouched, even for
    // kinds that do have a script above.
    TNeighbours().GetScript(nullptr, c.kind, "s", "o", none, "ns", "no", 42, "tbl", true);
    EXPECT_TRUE(none.data().isEmpty());
  }
}

}  // namespace
}  // namespace tvxtest
