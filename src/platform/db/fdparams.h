#pragma once

#include "fdtypes.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

enum TParamType { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };

// One ":name" parameter of a query. Every value is sent as text of unknown type, so the
// server gives it the type its place in the statement needs.
class TFDParam {
 public:
  explicit TFDParam(QString name) : name_(std::move(name)) {}

  const QString& Name() const { return name_; }
  TFieldType DataType = ftUnknown;
  TParamType ParamType = ptInput;
  int Size = 0;

  const QVariant& Value() const { return value_; }
  void SetValue(const QVariant& value) { value_ = value; }
  bool IsNull() const { return !value_.isValid() || value_.isNull(); }
  void Clear() { value_ = QVariant(); }

  QString AsString() const { return IsNull() ? QString() : value_.toString(); }
  void SetAsString(const QString& value);
  qint32 AsInteger() const { return value_.toInt(); }
  void SetAsInteger(qint32 value);
  qint64 AsLargeInt() const { return value_.toLongLong(); }
  void SetAsLargeInt(qint64 value);
  double AsFloat() const { return value_.toDouble(); }
  void SetAsFloat(double value);
  bool AsBoolean() const { return value_.toBool(); }
  void SetAsBoolean(bool value);
  QDateTime AsDateTime() const { return value_.toDateTime(); }
  void SetAsDateTime(const QDateTime& value);

  // The text sent to the server; nullopt for NULL. Booleans go as "true"/"false", dates and
  // times in ISO form, byte arrays as bytea hex text.
  std::optional<QString> BindText() const;

 private:
  QString name_;
  QVariant value_;
};

// The parameters of a query, in order of their first appearance in the statement.
class TFDParams {
 public:
  int Count() const { return int(items_.size()); }
  TFDParam& operator[](int index) { return *items_.at(size_t(index)); }
  const TFDParam& operator[](int index) const { return *items_.at(size_t(index)); }
  TFDParam& Items(int index) { return (*this)[index]; }
  TFDParam* FindParam(const QString& name);    // name without regard to case; nullptr when absent
  TFDParam& ParamByName(const QString& name);  // raises EDatabaseError when absent
  TFDParam& Add(const QString& name);
  void Clear() { items_.clear(); }

  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  std::vector<std::unique_ptr<TFDParam>> items_;
};

// The lines of a query's SQL text. Text() ends every line with a line break.
class TFDSQLStrings {
 public:
  QString Text() const;
  void SetText(const QString& text);
  void Add(const QString& line);
  void Clear();
  int Count() const { return int(lines_.size()); }
  QString Strings(int index) const { return lines_.at(index); }
  const QStringList& Lines() const { return lines_; }

  std::function<void()> OnChange;  // set by the owning query

 private:
  void Changed() {
    if (OnChange) OnChange();
  }
  QStringList lines_;
};
