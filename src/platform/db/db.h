#pragma once

// The data-access layer over libpq.
//
//   TFDConnection  one server connection: Params ("Server", "Port", "Database", "User_Name",
//                  "Password", "ApplicationName", "LoginTimeout", "CharacterSet"), Open/Close,
//                  explicit transactions (StartTransaction/Commit/Rollback, BEGIN or SAVEPOINT
//                  by the server's transaction status), AbortJob (any thread), Notices.
//   TFDQuery       SQL text with ":name" parameters (Params, ParamByName; values are sent as
//                  text of unknown type, so a parameter whose type the statement does not
//                  determine needs a cast, ":x::text"), Open/ExecSQL/RowsAffected,
//                  CommandKind, editing of one-table results with a usable key.
//
// A text goes to the server as one statement through the extended query protocol, which
// refuses a second statement in it: everything the program composes. Only a script the user
// runs as typed (TFDConnection::ExecScript, TFDQuery::ResourceOptions.UserScript without
// parameters) goes through the simple protocol and may hold several statements. Every
// connection reads string literals with standard_conforming_strings on.
//   TDataSet       navigation, bookmarks, fields, Edit/Insert/Post/Cancel/Delete, events.
//   TField         one column of the current record: AsString, AsInteger, Value, ...
//   TDataSource, TDataLink  notifications to data-aware controls.
//
// Server errors arrive as EFDDBEngineException ("ERROR: <primary message>", SQLSTATE,
// detail, hint, position); the layer's own errors as EDatabaseError; a refused log-on as
// EFDLogonError (logonfailure.h), which says in Japanese what happened.
#include "conninfo.h"
#include "dataset.h"
#include "datasource.h"
#include "fdconnection.h"
#include "fderrors.h"
#include "fdfield.h"
#include "fdparams.h"
#include "fdquery.h"
#include "fdtypes.h"
#include "logonfailure.h"
