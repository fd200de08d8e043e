#pragma once

#include "fdtypes.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TDataSet;

// The description of one result column, from which a field is made.
struct TFieldDef {
  QString name;           // column name, made unique within the result
  unsigned typeOid = 0;   // the column's type OID (domains resolved to their base type)
  int typeModifier = -1;  // the column's typmod (-1 when none)
  unsigned tableOid = 0;  // PQftable: the table the column comes from, 0 for expressions
  int tableColumn = 0;    // PQftablecol: its attribute number, 0 for expressions
  // For a type the layer does not know by its OID (a domain, an enum, a user array): the
  // base type the catalog gave (0 = none) and the kind to use when even that is unknown.
  unsigned kindOid = 0;
  int kindModifier = -1;
  TFieldType fallbackType = ftUnknown;
};

// One column of a data set's current record. Values are held as the server's text and
// converted only when read.
//
// Text reads: NULL reads as an empty text; a boolean as "True"/"False"; numbers, dates and
// times keep the server's text (ISO dates, "." as the decimal point); bytea reads as one
// character per byte. DisplayText of long-text and binary kinds (ftWideMemo, ftMemo, ftBlob)
// is the type placeholder "(WIDEMEMO)", "(BLOB)" ... (lower case for NULL), as grids expect;
// their AsString is the value itself.
//
// Writing requires the data set to be in edit or insert state and the field to be writable.
class TField {
 public:
  TField(TDataSet* dataSet, int index, const TFieldDef& def);

  TDataSet* DataSet() const { return dataSet_; }
  const QString& FieldName() const { return name_; }
  const QString& FullName() const { return name_; }
  QString DisplayName() const { return displayLabel_.isEmpty() ? name_ : displayLabel_; }
  const QString& DisplayLabel() const { return displayLabel_; }
  void SetDisplayLabel(const QString& label);
  int Index() const { return index_; }
  int FieldNo() const { return index_ + 1; }

  TFieldType DataType() const { return type_; }
  int Size() const { return size_; }  // characters of char(n)/varchar(n); scale of numerics
  int Precision() const { return precision_; }  // digits of numeric(p,s); 0 when unconstrained
  unsigned TypeOid() const { return typeOid_; }
  int TypeModifier() const { return typeModifier_; }
  unsigned TableOid() const { return tableOid_; }
  int TableColumn() const { return tableColumn_; }
  bool IsBlob() const;
  bool IsNumeric() const;

  bool Visible() const { return visible_; }
  void SetVisible(bool value);
  bool ReadOnly() const;
  void SetReadOnly(bool value);
  bool Required() const;
  int DisplayWidth() const { return displayWidth_; }
  void SetDisplayWidth(int value);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment value);
  // The field may be written now: not read-only and its data set can modify.
  bool CanModify() const;

  bool IsNull() const;
  QString AsString() const;
  qint32 AsInteger() const;  // raises when the value does not fit (an OID above 2^31 - 1)
  quint32 AsLongWord() const;
  qint64 AsLargeInt() const;
  double AsFloat() const;
  bool AsBoolean() const;
  QDateTime AsDateTime() const;
  QByteArray AsBytes() const;
  QVariant Value() const;
  QString Text() const;
  QString DisplayText() const;

  // An empty or blank text sets NULL unless the type takes the empty text as a value (the
  // character types, bytea, xml, bit varying, tsvector, string types of extensions).
  void SetAsString(const QString& value);
  void SetAsInteger(qint32 value) { SetAsLargeInt(value); }
  void SetAsLargeInt(qint64 value);
  void SetAsFloat(double value);
  void SetAsBoolean(bool value);
  void SetAsDateTime(const QDateTime& value);
  void SetAsBytes(const QByteArray& value);
  void SetValue(const QVariant& value);
  void SetText(const QString& value);
  void Clear();  // sets NULL

  // Asks the data-aware control showing this field to take the focus.
  void FocusControl();

  // Whether a typed character can belong to a value of this field (numbers take digits,
  // signs, the decimal point and an exponent; other kinds take anything).
  bool IsValidChar(QChar c) const;

  // Text conversion hooks, as the grids use them. OnGetText(field, text, displayText) may
  // change the text read; OnSetText(field, text) replaces the conversion when text is written.
  std::function<void(TField*, QString&, bool)> OnGetText;
  std::function<void(TField*, const QString&)> OnSetText;

  // For the data set: the update facts of the column (set when editing is analysed).
  void SetUpdateFacts(bool writable, bool required) {
    writable_ = writable;
    required_ = required;
  }

 private:
  QString Raw() const;  // the stored text (empty for NULL)
  void Store(const std::optional<QByteArray>& raw);
  void StoreText(const QString& text);
  [[noreturn]] void ConversionError(const QString& value, const QString& what) const;

  TDataSet* dataSet_;
  int index_;
  QString name_;
  QString displayLabel_;
  TFieldType type_ = ftUnknown;
  unsigned typeOid_ = 0;
  int typeModifier_ = -1;
  unsigned tableOid_ = 0;
  int tableColumn_ = 0;
  int size_ = 0;
  int precision_ = 0;
  int displayWidth_ = 10;
  TAlignment alignment_ = taLeftJustify;
  bool visible_ = true;
  bool readOnlySet_ = false;
  bool writable_ = true;
  bool required_ = false;
  bool emptyIsValue_ = false;  // the type takes the empty text as a value (text, bytea ...)
};

// The fields of a data set, in result-column order.
class TFields {
 public:
  int Count() const { return int(fields_.size()); }
  TField* operator[](int index) const { return fields_.at(size_t(index)).get(); }
  TField* Fields(int index) const { return (*this)[index]; }
  TField* FindField(const QString& name) const;  // nullptr when absent; name without regard to case
  TField* FieldByName(const QString& name) const;  // raises EDatabaseError when absent
  int IndexOf(const TField* field) const { return field ? field->Index() : -1; }

  auto begin() const { return fields_.begin(); }
  auto end() const { return fields_.end(); }

 private:
  friend class TDataSet;
  std::vector<std::unique_ptr<TField>> fields_;
};

namespace fd {

// The field kind, size and precision of a column type.
struct TypeFacts {
  TFieldType type = ftUnknown;
  int size = 0;
  int precision = 0;
};
TypeFacts FieldTypeFor(unsigned typeOid, int typeModifier);
// The type's input takes the empty text as a value of its own (the character types, bytea ...);
// for every other type an empty text stands for NULL.
bool HasEmptyValue(unsigned typeOid);

// Hex-encodes bytes as bytea input text ("\x0a1b...") and decodes bytea output text (hex or
// the older escape format).
QByteArray ByteaToText(const QByteArray& bytes);
QByteArray ByteaFromText(const char* data, int length);

}  // namespace fd
