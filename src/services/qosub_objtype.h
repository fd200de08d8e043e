#pragma once

#include <QString>

// Object-type codes: an integer naming an object kind that is also the index of its picture in
// the main window's image list.
namespace ot {
inline constexpr int User = 2;
inline constexpr int User2 = 3;
inline constexpr int Schema = 4;
inline constexpr int Table = 45;
inline constexpr int Index = 46;
inline constexpr int View = 47;
inline constexpr int JavaSource = 48;
inline constexpr int JavaClass = 49;
inline constexpr int JavaResource = 50;
inline constexpr int Procedure = 51;
inline constexpr int Function = 52;
inline constexpr int Package = 53;
inline constexpr int PackageBody = 54;
inline constexpr int Type = 55;
inline constexpr int TypeBody = 56;
inline constexpr int Trigger = 57;
inline constexpr int Sequence = 58;
inline constexpr int Cluster = 59;
inline constexpr int Synonym = 60;
inline constexpr int MView = 61;
inline constexpr int MViewLog = 62;
inline constexpr int RefreshGroup = 63;
inline constexpr int DBLink = 64;
inline constexpr int Library = 65;
inline constexpr int Constraint = 66;
inline constexpr int Profile = 67;
inline constexpr int Role = 68;
inline constexpr int Tablespace = 69;
inline constexpr int RollbackSegment = 70;
inline constexpr int Directory = 72;
inline constexpr int TablePartition = 73;
inline constexpr int IndexPartition = 74;
inline constexpr int Schema2 = 126;
inline constexpr int Rule = 127;
inline constexpr int Aggregate = 128;
inline constexpr int Policy = 129;
// A domain: the first code after the pictures of every other kind.
inline constexpr int Domain = 130;
inline constexpr int Unknown = 255;
}  // namespace ot

// The page an editor opens on.
enum TOpenMode { omDefine = 0, omSource = 1, omData = 2, omCross = 3, omGrant = 4 };

// Column titles of copied or exported grid text.
enum TTitleMode { tmColumnName = 0, tmComment = 1, tmNone = 2 };

// The upper-case keyword of an object-type code as SQL texts, work-space entries, report
// definitions and user commands write it ("TABLE", "PACKAGE BODY", ...); the empty text for a code
// without a keyword (the schema pictures 4 and 126, the policy 129, anything unknown).
QString ObjectTypeToName(int Code);

// The code of a keyword, letter case ignored; "USER" gives 2. Blanks around the keyword are not
// removed, so " TABLE" is unknown. Any unknown text gives 255 (`ot::Unknown`).
int NameToObjectType(const QString& Name);
