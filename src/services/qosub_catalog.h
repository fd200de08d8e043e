#pragma once

// The FROM and WHERE parts of every object list, by object-type code, for a server version and
// the EnterpriseDB flag. Callers write their own select lists and conditions against the fixed
// table aliases of each kind:
//   tables, views, materialized views  TblInf (pg_class), TblNsp, TblSpe (tables), TblRol
//   indexes                            C, N, I, AM, T, C2, N2, D (comment), TblRol
//   procedures, functions, aggregates  Prc (pg_proc), Nms, Typ (return type), Agr, TblRol
//   packages                           pac, Nms, TblRol
//   types                              T (pg_type), N, C (pg_class of a composite type), TblRol
//   domains                            T (pg_type), N, TblRol
//   triggers                           TrgInf, TblInf, RefTblInf, FncInf, Nms, TblShe, VieShe,
//                                      FncNms, TrgCom (comment), TblRol
//   sequences                          C, N, TblRol
//   synonyms                           Syn, Nms, TblRol
//   database links                     Lnk, Rol, Nsp
//   constraints                        ConInf, ConNsp, TblInf, TblNsp, TblRol
//   rules                              r, c, ns, cm (comment), TblRol

#include <QString>

// Both texts are emptied first and stay empty for a code without a catalog. Each piece is
// appended after one blank. A WhereText that is not empty is a whole WHERE clause, so callers go
// on with AND; when it is empty they begin their own with WHERE.
void GetCatalogFromClause(int Code, QString& FromText, QString& WhereText, int ServerVersion,
                          bool IsEDB);

// Appends to WhereText (empty or a whole WHERE clause, as GetCatalogFromClause leaves it) the
// condition that keeps only the user's own objects of the kind Code, as pg_dump tells them: not
// the members of an extension nor what stands on an extension's tables, not the functions the
// server makes itself for a range type (their dependency is internal), not a view's ON SELECT
// rule, which is the view itself. Nothing for a kind without such objects.
void AppendUserObjectCondition(int Code, QString& WhereText, int ServerVersion);
// What the object lists leave out: the functions the server makes for a range type. They keep
// the members of extensions, which a user must be able to open and find, and a view's ON SELECT
// rule, which shows the event SELECT and opens in the rule editor with the view's query.
void AppendListedObjectCondition(int Code, QString& WhereText, int ServerVersion);

// For the object lists, which mark the members of extensions: the join to append after the kind's
// FROM part (empty for a kind without members and before PostgreSQL 9.1) and the select item
// that names the extension of a member (the extension of the table an index, a trigger, a rule
// or a constraint stands on), NULL for the user's own objects. The item is text.
QString ExtensionMemberJoin(int Code, int ServerVersion);
QString ExtensionMemberColumn(int Code, int ServerVersion);
