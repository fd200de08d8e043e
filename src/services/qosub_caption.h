#pragma once

#include "platform/db/conninfo.h"

#include <QString>

// The connection and object identity from which window captions and connection texts are built.
struct TRecParam {
  QString strServer;
  QString strDB;
  QString strSchema;
  QString strPort;
  QString strUserNm;
  QString strPassword;  // carried along, never shown
  QString strObjNm;
  QString strParamNm;  // argument list of a function or procedure
  QString strTblNm;    // table of a table-bound object
};

TRecParam MakeRecParam(const QString& Server, const QString& DB, const QString& Schema,
                       const QString& Port, const QString& UserNm, const QString& Password,
                       const QString& ObjNm, const QString& ParamNm, const QString& TblNm);

// The connection text in one of eight forms (0 to 7), each ending in
// " @ " database "/" server ":" port; any other mode gives the empty text. Names are used as
// given. With Short a text longer than 12 characters keeps its first 10 and gets "…".
QString FormatWindowCaption(const TRecParam& Param, int Mode, bool Short);

// Text when it holds at most Limit characters, else its first Keep characters and "…". A
// character outside the basic plane (two UTF-16 units, such as 𠮷 in a name) counts as one and
// is never split.
QString ShortenText(const QString& Text, int Limit, int Keep);

// How TLS protects a session, to follow a connection window's caption, with the mode it was
// made with and how far that verified the server:
// " [SSL暗号化: TLSv1.3 TLS_AES_256_GCM_SHA384 256ビット、sslmode=require: サーバーは未検証]";
// empty for a session without TLS.
QString EncryptionCaption(const fd::TSessionEncryption& Encryption);
