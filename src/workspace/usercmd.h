#pragma once

// The definition files of the data folder that the main window and the connection windows turn
// into menus: user commands "USERCMD/<name>.cmd" and report definitions "xlsdef/<name>.def",
// XML documents with the root "QODOC". The file name without its extension is the menu caption.

#include <QDomElement>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

QString UserCommandFolder();  // data folder + "USERCMD/"
QString ReportFolder();       // data folder + "xlsdef/"

// The names of the files "*<Extension>" of Folder (ordinary files, hidden ones left out), without
// folder and extension, sorted with letter case ignored in the locale's order. The extension's
// letter case does not matter. A missing folder has none.
QStringList DefinitionNames(const QString& Folder, const QString& Extension);

// The file of Name in Folder: Name + Extension, or the one file whose name differs from that only
// in the letter case of the extension.
QString DefinitionFile(const QString& Folder, const QString& Name, const QString& Extension);

// Reads File: nothing when it cannot be read or parsed, when its root is not "QODOC" or when its
// "QODOC-VERSION" is above 2 (MissingVersion stands for a missing or non-numeric one); otherwise
// the first child element named Child of the root, a null element when there is none.
std::optional<QDomElement> ReadDefinition(const QString& File, const QString& Child,
                                          double MissingVersion);

// A Boolean as the files write it: "True" or "False" in any letter case, or a number (0 is
// False); nothing for any other text.
std::optional<bool> BoolOfText(const QString& Text);

// A report of that kind (0 the object list, 1 a workbook per object, 2 a workbook with a sheet per
// object) can be written: the last two need the report writers of the tables and views.
bool ReportAvailable(int Kind);

// An integer attribute; 0 when it is missing or not a whole number.
int IntAttribute(const QDomElement& Element, const QString& Name);

// The menu order of the user commands, each given with its order number "SEQ", sorted by name
// before: an exchange sort by order number, in which each position from the first takes, one
// after another, every later entry whose number is smaller than the one it holds.
QStringList OrderUserCommands(const QList<QPair<QString, int>>& Entries);

// A user command's SQL for one object. The placeholders (letter case ignored): "&NAME" and "&0"
// the caption (the object name), "&OWNER" and "&1" sub item 0 (the schema), "&TYPE" and "&2" sub
// item 1 (the kind keyword), "&n" sub item n - 1 (the longest number that names a sub item, so
// "&12" is not "&1" and a "2"). What a database holds is data, so each value goes in as what it
// is where it stands:
// - in the statement itself a name as a quoted identifier, the kind keyword as it is (a keyword
//   of the list, letters and blanks only; anything else as a literal), any other value as a
//   literal;
// - inside a string literal ('...', E'...'), a quoted identifier or a comment, only the
//   characters the surrounding text can hold (quotes doubled, backslashes escaped, line breaks
//   and comment ends broken up);
// - inside a dollar-quoted body the same by the body's own quotes, and a value that holds the
//   body's closing tag is refused.
// "&RAW:" before a placeholder ("&RAW:NAME", "&RAW:13") puts the value in as it is, for a
// command that needs a list column's SQL text; the value is then read as SQL.
// Every placeholder is read from the command's own text once: a value never brings in another.
// Throws Exception when a value cannot be put where it stands.
QString ExpandUserCommand(const QString& SQL, const QString& Caption, const QStringList& SubItems);
