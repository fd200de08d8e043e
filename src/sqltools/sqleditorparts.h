#pragma once

// What the windows with an SQL editor of their own (the SQL window and the index adviser) share:
// their connection choice, the main window's status text, code completion on the owner's
// connection and the walk through the SQL history.

#include <QString>

#include <functional>

class QComboBox;
class QWidget;
class TFDQuery;
class TMessageEvent;
class TfrmObject;
class TqoForm;
class TqoMemo;

// The connection text of a connection window in one of the caption modes.
QString ConnectionTextOf(const TfrmObject* Form, int Mode, bool Short);

// Combo lists every connection window of the main window by its text in caption mode 2 (the
// window as its data) and Selected is chosen (no entry when it is not listed). Filling it is no
// choice of the user: the combo's change signals stay silent.
void FillConnectionChoice(QComboBox* Combo, TfrmObject* Selected);
// The answer to a change of the connections: Combo lists them again keeping the one shown, found
// by its window (two connections may show the same text, and a schema change alters the text of
// the one shown). False when it is gone: the window then closes.
bool RefreshConnectionChoice(QComboBox* Combo);

// Text in the main window's message panel, painted at once (empty: the panel is cleared).
void ShowMainStatus(const QString& Text);

// Completion in Editor for the code-assist message, on Owner's connection (its default schema,
// version and mode); nothing without an owner.
void RunOwnerCodeAssist(TqoMemo* Editor, QWidget* Form, TFDQuery* Query, TfrmObject* Owner,
                        const TMessageEvent& Message);

// One step of Log (-1: none, 0: the newest entry) through the SQL history: Older towards older
// entries, stopping at the oldest; else towards the newer ones and past the newest to none. Load
// runs when Log reached an entry, Clear when it went past the newest; Editor's completion list
// closes either way.
void StepSQLHistory(int& Log, bool Older, TqoMemo* Editor, const std::function<void()>& Load,
                    const std::function<void()>& Clear);
// The history window over Parent; true when an entry was chosen, which Log then names.
bool ChooseSQLHistory(TqoForm* Parent, int& Log);
// The text of the history entry Log.
QString SQLHistoryText(int Log);
// Text into Editor as one that is not the user's edit: nothing to record or undo, the caret at
// its start.
void SetUnrecordedText(TqoMemo* Editor, const QString& Text);
