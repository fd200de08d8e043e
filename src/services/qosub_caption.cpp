#include "services/qosub_caption.h"

TRecParam MakeRecParam(const QString& Server, const QString& DB, const QString& Schema,
                       const QString& Port, const QString& UserNm, const QString& Password,
                       const QString& ObjNm, const QString& ParamNm, const QString& TblNm) {
  return TRecParam{Server, DB, Schema, Port, UserNm, Password, ObjNm, ParamNm, TblNm};
}

QString FormatWindowCaption(const TRecParam& Param, int Mode, bool Short) {
  const QString tail = QStringLiteral(" @ ") + Param.strDB + QLatin1Char('/') + Param.strServer +
                       QLatin1Char(':') + Param.strPort;
  const QChar dot = QLatin1Char('.');
  QString text;
  switch (Mode) {
    case 0:
      text = Param.strUserNm + tail;
      break;
    case 1:
      text = Param.strUserNm + dot + Param.strObjNm + tail;
      break;
    case 2:
      text = Param.strUserNm + tail + QLatin1Char(':') + Param.strSchema;
      break;
    case 3:
      text = Param.strSchema + tail;
      break;
    case 4:
      text = Param.strSchema + dot + Param.strObjNm + tail;
      break;
    case 5:
      text = Param.strSchema + dot + Param.strObjNm;
      if (!Param.strParamNm.isEmpty())
        text += QLatin1Char('(') + Param.strParamNm + QLatin1Char(')');
      text += tail;
      break;
    case 6:
      text = Param.strSchema + dot + Param.strTblNm + dot + Param.strObjNm + tail;
      break;
    case 7:
      text = Param.strObjNm + tail;
      break;
    default:
      return {};
  }
  if (Short && text.length() > 12) text = text.left(10) + QChar(0x2026);
  return text;
}
