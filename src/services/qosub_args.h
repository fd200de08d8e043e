#pragma once

// Stored-routine arguments, the derived tables that present EnterpriseDB packages like an
// ordinary catalog, and the reload broadcast to the connection windows.

#include <QList>
#include <QString>

class TFDQuery;

// One argument of a function, procedure or aggregate.
struct TFuncArgument {
  quint32 intOid = 0;       // the argument type's oid
  QString strMode;          // "i" in, "o" out, "b" in-out, "v" variadic, "t" table column
  QString strArgName;       // may be empty
  bool blnOrder = false;    // an aggregated argument of an ordered-set aggregate (after ORDER BY)
  QString strSchema;        // schema of the type
  QString strTypeNaOri;     // the type's catalog name (typname)
  QString strTypeNaCon;     // the type as format_type writes it
  QString strTypeNaConLen;  // filled by the windows that need it
  int intLength = 0;        // likewise
};

// The arguments of one routine, in argument order.
using FncArgArray = QList<TFuncArgument>;

// Reads the arguments of the pg_proc row Oid (a function, procedure or aggregate) into Args,
// through Query, whose SQL is replaced and which is closed on return. Catalog errors propagate;
// the result is always true.
bool GetFunctionArguments(quint32 Oid, TFDQuery* Query, FncArgArray& Args, int ServerVersion);

// The statement that reads the argument arrays of one pg_proc row (parameter :OID).
QString GetFunctionArgumentsSQL(int ServerVersion);

// The statement that reads schema, name and format_type text of Count argument types
// (parameters :OID0 to :OID<Count-1>), one row per argument in argument order; the column ArgNo
// tells which argument a row belongs to.
QString GetArgumentTypesSQL(int Count);

// The argument types joined by ",". Mode selects the arguments: 0 in, 1 out, 2 in-out,
// 3 variadic, 4 table, 5 in, in-out and variadic (the list that identifies the routine),
// 6 every mode. A type outside pg_catalog
// and OmitSchema is written with its schema. The aggregated arguments of an ordered-set
// aggregate follow " ORDER BY ".
void FormatArgumentList(const FncArgArray& Args, int Mode, const QString& OmitSchema, QString& Text,
                        bool UseLowerName);
// The same under the name-case option of AppOption.
void FormatArgumentList(const FncArgArray& Args, int Mode, const QString& OmitSchema,
                        QString& Text);

// A parenthesised derived table of the EnterpriseDB packages (columns oid, pkgname,
// pkgnamespace, pkgowner, pkgheadsrc, pkgbodysrc, pkgproperties, pkgacl); the caller appends
// its alias.
QString GetPackageCatalogSQL(int ServerVersion);

// A parenthesised derived table of package variables ('V') and package functions ('F') and
// procedures ('P'), ending in " ) AS " for the caller's alias. The version changes nothing.
QString GetPackageElementSQL(int ServerVersion);

// Tells every connection window to re-read its object list: WM_RELOAD is sent synchronously to
// each sub-window of the main window's document area that is a connection window (a TfrmObject
// or one derived from it), front-most first. Nothing happens without such windows.
void BroadcastReload();

// True when the character at Index (1-based) of S takes more than one byte in the system's
// encoding, that is, when the first byte of its encoding is a lead byte.
bool IsMultiByteChar(const QString& S, int Index);
