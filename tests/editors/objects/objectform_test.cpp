// The frame the object editors share, seen through editors of both families on the test server:
// the revert question leaves the commands as the object read back allows them, and a script
// that cannot be written whole is no script written.
#include "editors/objects/fschema.h"
#include "programs_fixture.h"

#include "controls/qostdctl.h"

#include <QBuffer>

using namespace tvxtest;

namespace {

// A stream that takes at most Room bytes in all, as a full disk does.
class TShortDevice : public QIODevice {
 public:
  explicit TShortDevice(qint64 Room) : room_(Room) { open(QIODevice::WriteOnly); }
  QByteArray written;

 protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char* data, qint64 size) override {
    const qint64 taken = qMin(size, room_ - qint64(written.size()));
    if (taken <= 0) return -1;
    written.append(data, taken);
    return taken;
  }

 private:
  qint64 room_;
};

class ObjectFormTwins : public ProgramsTest {
 protected:
  void SetUp() override {
    ProgramsTest::SetUp();
    if (HasFailure()) return;
    sql("CREATE SCHEMA twin_s; CREATE SEQUENCE public.twin_q CACHE 5");
  }
};

TEST_F(ObjectFormTwins, RevertLeavesTheCommandsAsTheObjectReadBackAllows) {
  struct Case {
    const char* editor;
    std::function<TqoObjectForm*()> open;
    std::function<void(TqoObjectForm*)> modify;
  };
  const Case cases[] = {
      {"schema", [&] { return TfrmSchema::Create(window, "twin_s", omDefine); },
       [](TqoObjectForm* form) { static_cast<TfrmSchema*>(form)->chkUsage->click(); }},
      {"sequence", [&] { return openSeq("twin_q"); },
       [](TqoObjectForm* form) { static_cast<TfrmSeq*>(form)->txtCache->setText("20"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.editor);
    QPointer<TqoObjectForm> form = c.open();
    ASSERT_FALSE(form.isNull());
    ASSERT_NE(form->ActivePage(), form->tabSource);
    EXPECT_FALSE(form->actCompile->isEnabled());
    c.modify(form);
    ASSERT_TRUE(form->Modified());
    EXPECT_TRUE(form->actCompile->isEnabled());

    // No keeps the edits and the command; Yes reads the object again, with nothing to compile.
    ScriptedPrompts prompts;
    prompts.answer(IDNO).answer(IDYES);
    form->actRefresh->trigger();
    EXPECT_TRUE(form->Modified());
    EXPECT_TRUE(form->actCompile->isEnabled());
    form->actRefresh->trigger();
    ASSERT_EQ(prompts.count(), 2);
    EXPECT_EQ(prompts.asked()[1].Text, "全ての変更を取り消しますか？");
    EXPECT_FALSE(form->Modified());
    EXPECT_FALSE(form->actCompile->isEnabled());
    EXPECT_TRUE(form->actDelete->isEnabled());
    form->Close();
  }
}

TEST_F(ObjectFormTwins, AScriptTheStreamCannotTakeWholeIsAFailure) {
  const struct {
    const char* editor;
    int kind;
    QString schema;
    QString name;
  } cases[] = {
      {"schema", ot::Schema, "", "twin_s"},
      {"sequence", ot::Sequence, "public", "twin_q"},
      {"tablespace", ot::Tablespace, "", "pg_default"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.editor);
    QBuffer whole;
    whole.open(QIODevice::WriteOnly);
    ASSERT_TRUE(
        window->OutputScript(c.kind, c.schema, c.name, whole, QString(), QString(), -1, QString()));
    ASSERT_GT(whole.data().size(), 8);

    // The same script into a file (the text-file encoding, not the memory stream's), then into
    // one with room for half of it, as on a full disk.
    QByteArray text;
    {
      TShortDevice room(1 << 20);
      ASSERT_TRUE(window->OutputScript(c.kind, c.schema, c.name, room, QString(), QString(), -1,
                                       QString()));
      text = room.written;
    }
    TShortDevice half(text.size() / 2);
    EXPECT_FALSE(
        window->OutputScript(c.kind, c.schema, c.name, half, QString(), QString(), -1, QString()));
    EXPECT_EQ(half.written, text.left(text.size() / 2));
  }
}

}  // namespace
