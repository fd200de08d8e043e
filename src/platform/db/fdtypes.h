#pragma once

// Enumerations shared by the data-access classes and the data-aware controls.

#include <QByteArray>

// Kind of a field, derived from the column's PostgreSQL type OID and type modifier.
enum TFieldType {
  ftUnknown,          // a type the layer has no special knowledge of; reads as text
  ftString,           // not produced for PostgreSQL text (see the wide kinds); kept for callers
  ftSmallint,         // int2
  ftInteger,          // int4
  ftLargeint,         // int8
  ftLongWord,         // oid, xid, cid: unsigned 32-bit
  ftBoolean,          // bool
  ftSingle,           // float4
  ftFloat,            // float8
  ftCurrency,         // not produced (money keeps the server's locale text as a string)
  ftBCD,              // numeric with at most 14 digits and no fractional digits
  ftFMTBcd,           // any other numeric
  ftDate,             // date
  ftTime,             // time, timetz
  ftDateTime,         // not produced; kept for callers
  ftTimeStamp,        // timestamp without time zone
  ftTimeStampOffset,  // timestamp with time zone
  ftOraInterval,      // interval
  ftBytes,            // not produced; kept for callers
  ftVarBytes,         // not produced; kept for callers
  ftBlob,             // bytea
  ftMemo,             // not produced; kept for callers
  ftWideMemo,         // text, varchar without length, json, jsonb, xml and other long texts
  ftFixedChar,        // not produced; kept for callers
  ftWideString,       // varchar(n), name, and other short texts
  ftFixedWideChar,    // char(n), "char"
  ftGuid,             // uuid
  ftArray,            // any array type
  ftADT,              // not produced; kept for callers
  ftOraBlob,          // not produced; kept for callers
  ftOraClob,          // not produced; kept for callers
};

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

// Notifications a data set sends through its data sources to their data links.
enum TDataEvent {
  deFieldChange,      // info: the TField* that changed
  deRecordChange,     // the current record's values changed as a whole
  deDataSetChange,    // anything may have changed: records, count, order
  deDataSetScroll,    // the current record moved; info: the distance the link's window moved
  deLayoutChange,     // the field list or field attributes changed
  deUpdateRecord,     // controls are asked to store pending edits into the fields
  deUpdateState,      // the data set's state changed (open, close, edit, insert, browse)
  deCheckBrowseMode,  // the data set is about to leave an edit state
  deFocusControl,     // info: TField** of the field that wants the focus
};

enum TAlignment { taLeftJustify, taRightJustify, taCenter };

// How a data set reads the rows of its result: all of them when it opens, or as the records are
// asked for (the first rowset when it opens, further ones as navigation reaches them).
enum TFDFetchMode { fmAll, fmOnDemand };

// How the statement of a query was classified, from its first keyword.
enum TFDPhysCommandKind {
  skUnknown,
  skSelect,  // SELECT, WITH, VALUES, TABLE, SHOW, EXPLAIN, FETCH: returns rows
  skInsert,
  skUpdate,
  skDelete,
  skMerge,
  skCreate,
  skAlter,
  skDrop,
  skStartTransaction,  // BEGIN, START TRANSACTION
  skCommit,            // COMMIT, END
  skRollback,          // ROLLBACK, ABORT
  skSet,               // SET, RESET
  skExecute,           // CALL, DO, EXECUTE
  skClose,             // CLOSE (a cursor)
  skOther,
};

// A bookmark: an opaque byte string that names one record of one opening of a data set.
using TBookmark = QByteArray;
