/*
 * Turns the text libpq gives for a failed connection into a failure kind, and that kind into a
 * Japanese sentence for the user. Classification walks an ordered table of known wordings and
 * takes the first rule that fits, so the order of the table decides the result when a text reports
 * several failures. The exception type at the end joins both steps: its message is the sentence
 * followed by libpq's own text, and it also keeps the kind and the raw text. The functions share
 * no state beyond the constant table, so the same text gives the same answer each time.
 */
#include "logonfailure.h"

#include <QStringList>

#include <initializer_list>

namespace fd {

namespace {

// One wording of a failure: every part must occur in the text.
struct Wording {
  // Substrings rather than a whole message, because names and paths stand between them: role "app"
  // does not exist is found by the piece before the name and the piece after it. The list does not
  // own its elements; they last as long as kRules because they are written directly in its
  // initializer, and a copy of a Wording would still point at them.
  std::initializer_list<const char*> parts;
};

// One kind of failure with its alternative wordings: a single matching wording is enough, while
// inside a wording all parts are needed.
struct Rule {
  LogonFailure failure;
  std::initializer_list<Wording> wordings;
};

// In the order they are tried: a text may carry the failures of several attempts (the
// unencrypted retry of sslmode prefer, several hosts), and the one that tells the user most
// is named. libpq's and the server's wordings, in English and in their Japanese translation.
const Rule kRules[] = {
    {LogonFailure::RootCertMissing,
     {{{"root certificate file", "does not exist"}},
      {{"ルート証明書ファイル", "が存在しません"}},
      {{"could not get home directory to locate root certificate file"}},
      {{"ルート証明書ファイルを特定するための"}},
      {{"could not read root certificate file"}},
      {{"ルート証明書", "を読み取れませんでした"}}}},
    {LogonFailure::ClientCertUnreadable,
     {{{"could not open certificate file"}},
      {{"証明書ファイル", "をオープンできませんでした"}},
      {{"could not read certificate file"}},
      {{"証明書ファイル", "を読み込めませんでした"}},
      {{"could not load private key file"}},
      {{"秘密鍵ファイル", "をロードできませんでした"}},
      {{"private key file", "has group or world access"}},
      {{"秘密鍵ファイル", "アクセスを許可して"}},
      {{"private key file", "is not a regular file"}},
      {{"秘密鍵ファイル", "は通常のファイルではありません"}},
      {{"certificate present, but not private key file"}},
      {{"証明書はありましたが、秘密鍵ファイル"}},
      {{"certificate could not be obtained"}},
      {{"証明書を入手できませんでした"}}}},
    {LogonFailure::HostNameMismatch,
     {{{"server certificate for", "does not match host name"}},
      {{"のサーバー証明書がホスト名", "とマッチしません"}}}},
    {LogonFailure::CertificateRejected, {{{"certificate verify failed"}}}},
    {LogonFailure::ServerWithoutTls,
     {{{"server does not support SSL, but SSL was required"}},
      {{"サーバーはSSLをサポートしていませんが、SSLが要求されました"}}}},
    {LogonFailure::TooManyConnections,
     {{{"too many clients already"}},
      {{"現在クライアント数が多すぎます"}},
      {{"too many connections for"}},
      {{"への接続が多すぎます"}},
      {{"からの接続が多すぎます"}},
      {{"remaining connection slots are reserved"}},
      {{"残りの接続スロットは"}}}},
    {LogonFailure::WrongPassword,
     {{{"password authentication failed"}}, {{"のパスワード認証に失敗しました"}}}},
    {LogonFailure::NoPassword, {{{"no password supplied"}}}},
    {LogonFailure::ClientCertRefused,
     {{{"connection requires a valid client certificate"}},
      {{"この接続には有効なクライアント証明が必要です"}},
      {{"certificate authentication failed"}},
      {{"の証明書認証に失敗しました"}}}},
    {LogonFailure::HbaRefused,
     {{{"no pg_hba.conf entry"}},
      {{"pg_hba.conf", "エントリがありません"}},
      {{"pg_hba.conf rejects connection"}},
      {{"pg_hba.conf の設定で", "拒否しました"}}}},
    {LogonFailure::DatabaseMissing,
     {{{"database \"", "\" does not exist"}}, {{"データベース\"", "\"は存在しません"}}}},
    {LogonFailure::RoleMissing,
     {{{"role \"", "\" does not exist"}}, {{"ロール\"", "\"は存在しません"}}}},
    {LogonFailure::ServiceMissing,
     {{{"definition of service", "not found"}}, {{"サービス定義", "がみつかりません"}}}},
    {LogonFailure::BadConnectionString,
     {{{"missing \"=\" after"}},
      {{"invalid connection option"}},
      {{"接続オプション", "は不正です"}},
      {{"invalid URI"}},
      {{"不正なURI"}},
      {{"unterminated quoted string in connection info string"}},
      {{"閉じていない引用符がありました"}},
      {{"invalid percent-encoded token"}},
      {{"不正なパーセント符号化トークン"}},
      {{"invalid sslmode value"}}}},
    {LogonFailure::ServerNotReady,
     {{{"the database system is starting up"}},
      {{"データベースシステムは起動処理中です"}},
      {{"the database system is shutting down"}},
      {{"データベースシステムはシャットダウンしています"}},
      {{"the database system is in recovery mode"}},
      {{"データベースシステムはリカバリモードです"}},
      {{"the database system is not accepting connections"}},
      {{"the database system is not yet accepting connections"}},
      {{"データベースシステムは", "接続を受け付けていません"}}}},
    {LogonFailure::TimedOut, {{{"timeout expired"}}, {{"タイムアウト期間が過ぎました"}}}},
    {LogonFailure::UnknownHost,
     {{{"could not translate host name"}}, {{"をアドレスに変換できませんでした"}}}},
    {LogonFailure::ServerDown,
     {{{"Connection refused"}},
      {{"接続を拒否されました"}},
      {{"Is the server running"}},
      {{"サーバーはローカルで稼働して"}},
      {{"サーバーはそのホスト上で稼働して"}},
      {{"could not connect to server"}}}},
};

// Parts are looked for independently, anywhere in the text and in any order, so parts that are too
// general could be met by two unrelated messages in one text. The comparison is case-sensitive:
// "Connection refused" does not match "connection refused".
bool matches(const QString& text, const Wording& wording) {
  for (const char* part : wording.parts)
    if (!text.contains(QString::fromUtf8(part))) return false;
  // Also reached for a wording without parts, which would match every text and hide all rules
  // after it.
  return true;
}

}  // namespace

// The table order wins over the position in the text. If one host reports "Connection refused" and
// a later one "timeout expired", the result is TimedOut, because its rule stands before
// ServerDown. A new rule therefore has to be placed by how much it tells the user, with broad
// wordings towards the end.
LogonFailure ClassifyLogonFailure(const QString& LibpqText) {
  for (const Rule& rule : kRules)
    for (const Wording& wording : rule.wordings)
      if (matches(LibpqText, wording)) return rule.failure;
  // An empty text ends here too, since no part in the table is empty.
  return LogonFailure::Unknown;
}

// The first line says what went wrong and the text after the line feed says what to do about it.
// The switch has no default, so a compiler that checks enum switches can point out a kind added
// without a sentence.
QString LogonFailureSentence(LogonFailure Failure) {
  switch (Failure) {
    case LogonFailure::TimedOut:
      return QStringLiteral(
          "タイムアウト時間が過ぎました。\n"
          "サーバーが時間内に応答しませんでした。サーバー名とポート、ネットワークやファイア"
          "ウォールの設定を確かめて下さい。");
    case LogonFailure::ServerDown:
      return QStringLiteral(
          "サーバーに接続できませんでした。指定したサーバーとポートでデータベースが起動して"
          "いないか、接続を受け付けていません。\n"
          "サーバー名とポートを確かめ、サーバーが起動しているか確認して下さい。");
    case LogonFailure::UnknownHost:
      return QStringLiteral(
          "サーバー名をアドレスに変換できませんでした。\n"
          "サーバー名の綴りと、DNS やネットワークの設定を確かめて下さい。");
    case LogonFailure::ServerNotReady:
      return QStringLiteral(
          "サーバーは起動中、停止中またはリカバリ中のため、接続を受け付けていません。\n"
          "しばらく待ってから接続し直して下さい。");
    // One kind covers the server-wide limit, the limits for a role or database and the reserved
    // slots, so the advice names each place where a limit may be set.
    case LogonFailure::TooManyConnections:
      return QStringLiteral(
          "サーバーの接続数が上限に達しているため、接続できませんでした。\n"
          "使っていない接続を閉じるか、しばらく待ってから接続し直して下さい。続くときはサーバー"
          "の管理者に接続数の上限（max_connections、ロールやデータベースの接続数制限）を確認"
          "して下さい。");
    case LogonFailure::WrongPassword:
      return QStringLiteral(
          "ユーザーIDまたはパスワードが正しくないため、接続できませんでした。\n"
          "ユーザーIDとパスワードを確かめて入力し直して下さい。");
    case LogonFailure::NoPassword:
      return QStringLiteral(
          "サーバーがパスワードを求めましたが、パスワードが指定されていません。\n"
          "パスワードを入力して下さい。");
    // The SSL mode is part of the advice because pg_hba.conf lines can depend on whether the
    // connection is encrypted.
    case LogonFailure::HbaRefused:
      return QStringLiteral(
          "サーバーの接続許可の設定（pg_hba.conf）に、この接続（接続元、ユーザー、データベース、"
          "暗号化の有無）を許可する行がありません。\n"
          "サーバーの管理者に許可を依頼するか、ユーザーID、データベースと SSL モードを確かめて"
          "下さい。");
    case LogonFailure::DatabaseMissing:
      return QStringLiteral(
          "指定したデータベースがサーバーにありません。\n"
          "データベース名を確かめて入力し直して下さい。");
    case LogonFailure::RoleMissing:
      return QStringLiteral(
          "指定したユーザーがサーバーにありません。\n"
          "ユーザーIDを確かめて入力し直して下さい。");
    case LogonFailure::ServiceMissing:
      return QStringLiteral(
          "指定した接続サービスの定義が接続サービスファイル（pg_service.conf）にありません。\n"
          "サービス名と、~/.pg_service.conf または PGSERVICEFILE が指すファイルを確かめて"
          "下さい。");
    case LogonFailure::BadConnectionString:
      return QStringLiteral(
          "接続文字列を解釈できません。\n"
          "接続文字列（キーワード=値 の並び、または postgresql:// で始まる URI）の書き方を確かめ"
          "て下さい。");
    // "certificate verify failed" is the only wording for this kind and does not give the cause,
    // so the sentence offers both an unsuitable root certificate and an expired one.
    case LogonFailure::CertificateRejected:
      return QStringLiteral(
          "サーバーの証明書を検証できませんでした。指定したルート証明書はサーバー証明書の発行元"
          "ではないか、証明書の期限が切れています。\n"
          "サーバー証明書を発行した認証局のルート証明書を指定して下さい。");
    case LogonFailure::HostNameMismatch:
      return QStringLiteral(
          "サーバー証明書に記載された名前が接続先のサーバー名と一致しません（SSL モード "
          "verify-full）。\n"
          "証明書に記載された名前で接続するか、サーバーの管理者に証明書を確認して下さい。");
    case LogonFailure::ServerWithoutTls:
      return QStringLiteral(
          "サーバーが SSL/TLS に対応していないため、暗号化した接続ができませんでした（SSL モード "
          "require 以上）。\n"
          "サーバーで SSL を有効にしてもらうか、SSL モードを確かめて下さい。");
    case LogonFailure::RootCertMissing:
      return QStringLiteral(
          "サーバー証明書を検証するためのルート証明書ファイルを読み込めません（SSL モード "
          "verify-ca、verify-full）。\n"
          "ルート証明書ファイルを指定して下さい。");
    // The 0600 hint answers the wordings about a private key file with group or world access,
    // which libpq refuses to use.
    case LogonFailure::ClientCertUnreadable:
      return QStringLiteral(
          "クライアント証明書または秘密鍵のファイルを読み込めませんでした。\n"
          "ファイルの場所と、秘密鍵のファイルが本人だけの読み書きできる権限（0600）になっている"
          "かを確かめて下さい。");
    case LogonFailure::ClientCertRefused:
      return QStringLiteral(
          "サーバーがクライアント証明書による認証を拒否しました。\n"
          "有効なクライアント証明書と秘密鍵を指定し、証明書の名前（CN）がユーザーIDと一致するか"
          "確かめて下さい。");
    // Leaves the switch for the general sentence below, which gives no advice because the cause
    // was not recognised.
    case LogonFailure::Unknown:
      break;
  }
  return QStringLiteral("データベースに接続できませんでした。");
}

}  // namespace fd

// The text is classified twice because the base class is constructed before kind_, so kind_ cannot
// be read while the message is built. Keeping libpq's text after a blank line leaves the details
// visible even when the kind is Unknown.
EFDLogonError::EFDLogonError(const QString& LibpqText)
    : EDatabaseError(fd::LogonFailureSentence(fd::ClassifyLogonFailure(LibpqText)) +
                     QStringLiteral("\n\n") + LibpqText),
      kind_(fd::ClassifyLogonFailure(LibpqText)),
      libpqText_(LibpqText) {}
