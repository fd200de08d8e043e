#include "fderrors.h"

#include "pgcodec.h"

#include <libpq-fe.h>

EFDDBEngineException::EFDDBEngineException(Details d)
    : EDatabaseError((d.lead.isEmpty() ? QString() : d.lead + QStringLiteral("\n\n")) + d.severity +
                     ": " + d.primary),
      d_(std::move(d)) {}

EFDDBEngineException EFDDBEngineException::WithLead(const QString& lead) const {
  Details d = d_;
  d.lead = lead;
  return EFDDBEngineException(std::move(d));
}

namespace fd {

EFDDBEngineException::Details ErrorDetails(const pg_result* res, const PgCodec& codec,
                                           const QString& fallbackMessage) {
  auto field = [&](int code) -> QString {
    if (!res) return QString();
    const char* v = PQresultErrorField(res, code);
    return v ? codec.Decode(v, int(qstrlen(v))) : QString();
  };
  EFDDBEngineException::Details d;
  d.severity = field(PG_DIAG_SEVERITY_NONLOCALIZED);
  if (d.severity.isEmpty()) d.severity = field(PG_DIAG_SEVERITY);
  d.sqlState = field(PG_DIAG_SQLSTATE);
  d.primary = field(PG_DIAG_MESSAGE_PRIMARY);
  d.detail = field(PG_DIAG_MESSAGE_DETAIL);
  d.hint = field(PG_DIAG_MESSAGE_HINT);
  d.position = field(PG_DIAG_STATEMENT_POSITION).toInt();
  if (d.primary.isEmpty()) {
    // libpq's own failures (lost connection, out of memory) carry only a text, formatted
    // "SEVERITY:  message"; keep its severity when it has one.
    QString text = fallbackMessage.trimmed();
    const int colon = text.indexOf(':');
    const QString head = colon > 0 ? text.left(colon) : QString();
    if (head == "FATAL" || head == "ERROR" || head == "PANIC") {
      if (d.severity.isEmpty()) d.severity = head;
      text = text.mid(colon + 1).trimmed();
    }
    d.primary = text.isEmpty() ? QStringLiteral("サーバーとの通信に失敗しました。") : text;
  }
  if (d.severity.isEmpty()) d.severity = "ERROR";
  return d;
}

bool IsMissingCursorError(const QString& message) {
  return (message.contains(QStringLiteral("ERROR: cursor ")) &&
          message.contains(QStringLiteral(" does not exist"))) ||
         (message.contains(QStringLiteral("ERROR: カーソル")) &&
          message.contains(QStringLiteral("は存在しません")));
}

}  // namespace fd
