#pragma once

// The keyboard macro of the SQL editors: the keys typed into any editor attached to the list
// while a recording runs, replayed on request into one editor. One list is shared by every
// editor (MacroList); the macro lives in memory only.

#include <QString>

#include <memory>
#include <vector>

class QEvent;

// The kinds of a recorded step. A key press carries its character with it, so a step is either
// a key press (with its text) or the text an input method committed.
inline constexpr unsigned WM_IME_CHAR = 0x0286;
inline constexpr unsigned CN_KEYDOWN = 0xBD00;

// One recorded step.
struct TKeyMacroData {
  unsigned Msg = 0;  // WM_IME_CHAR or CN_KEYDOWN
  int CharCode = 0;  // the key (Qt::Key) of a key press
  QString Text;      // the key's characters, or the committed text
  // Repeat count (bits 0-15), keypad key (bit 24), auto-repeat (bit 30).
  int KeyData = 0;
  // The modifier keys when the step was recorded: 0x80 while down, as in a keyboard state.
  quint8 Shift = 0;
  quint8 Ctrl = 0;
  quint8 Alt = 0;
};
using PKeyMacroData = TKeyMacroData*;

enum TqoMacroStatus {
  msNone,       // no macro
  msRecording,  // recording
  msWaiting,    // recorded, ready to run
  msRunning,    // being replayed
};

class TqoMacroList {
 public:
  TqoMacroList() = default;
  virtual ~TqoMacroList();
  TqoMacroList(const TqoMacroList&) = delete;
  TqoMacroList& operator=(const TqoMacroList&) = delete;

  // Records a key press (also one offered as a shortcut first, which is recorded once) or an
  // input-method commit; nullptr for anything else, for an input-method event that commits
  // nothing and for the key press that follows the shortcut offer already recorded.
  virtual PKeyMacroData Add(const QEvent& Message);
  // Frees every step.
  virtual void Clear();

  int Count() const { return int(FList.size()); }
  PKeyMacroData Items(int Index) const { return FList.at(size_t(Index)).get(); }
  TqoMacroStatus Status() const { return FStatus; }

 private:
  friend class TqoMemo;
  PKeyMacroData Append(unsigned Msg);

  std::vector<std::unique_ptr<TKeyMacroData>> FList;
  TqoMacroStatus FStatus = msNone;
  // The key last recorded from its shortcut offer, until its key press arrives.
  struct {
    bool Set = false;
    unsigned long Timestamp = 0;
    int Key = 0;
    int Modifiers = 0;
    QString Text;
  } FOffered;
};

// The one macro list of the program, shared by every editor; ApplyDisplayOptions attaches it.
// It lives as long as the program.
extern TqoMacroList* const MacroList;
