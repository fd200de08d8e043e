#pragma once

// How the settings sections move between the registry and their records: each section is a
// list of fields, read and written in the list's order with the typed reads that fall back to
// the field's default. Used by the settings sources only.

#include "platform/ui/textfile.h"
#include "services/qosub_globals.h"

#include <functional>
#include <vector>

namespace settings_io {

template <class R>
struct Field {
  QString name;
  std::function<void(const TqoRegistry&, R&)> load;
  std::function<void(TqoRegistry&, const R&)> save;  // empty: read, never written
};

// `access` is a data-member pointer or a callable giving a reference to the field.
template <class R, class A>
Field<R> Bool(const char* name, A access, bool def) {
  const QString n = QString::fromUtf8(name);
  return {n, [=](const TqoRegistry& reg, R& r) { std::invoke(access, r) = reg.GetBool(n, def); },
          [=](TqoRegistry& reg, const R& r) { reg.WriteBool(n, std::invoke(access, r)); }};
}

template <class R, class A>
Field<R> Int(const char* name, A access, int def) {
  const QString n = QString::fromUtf8(name);
  return {n, [=](const TqoRegistry& reg, R& r) { std::invoke(access, r) = reg.GetInteger(n, def); },
          [=](TqoRegistry& reg, const R& r) { reg.WriteInteger(n, std::invoke(access, r)); }};
}

// An enumeration stored by its ordinal; an ordinal outside 0..last gives the default.
template <class R, class E, class A>
Field<R> Enum(const char* name, A access, E def, int last) {
  const QString n = QString::fromUtf8(name);
  return {n,
          [=](const TqoRegistry& reg, R& r) {
            const int v = reg.GetInteger(n, static_cast<int>(def));
            std::invoke(access, r) = v >= 0 && v <= last ? static_cast<E>(v) : def;
          },
          [=](TqoRegistry& reg, const R& r) {
            reg.WriteInteger(n, static_cast<int>(std::invoke(access, r)));
          }};
}

// A text whose default is worked out when it is read (folder defaults).
template <class R, class A>
Field<R> Text(const char* name, A access, std::function<QString()> def) {
  const QString n = QString::fromUtf8(name);
  return {n,
          [=](const TqoRegistry& reg, R& r) { std::invoke(access, r) = reg.GetString(n, def()); },
          [=](TqoRegistry& reg, const R& r) { reg.WriteString(n, std::invoke(access, r)); }};
}

template <class R, class A>
Field<R> Text(const char* name, A access, const QString& def = QString()) {
  return Text<R>(name, access, std::function<QString()>([def] { return def; }));
}

// A line list kept as one text, lines separated by CR LF; reading replaces the whole list.
template <class R, class A>
Field<R> Lines(const char* name, A access) {
  const QString n = QString::fromUtf8(name);
  return {n,
          [=](const TqoRegistry& reg, R& r) {
            std::invoke(access, r) = SplitLines(reg.GetString(n, QString()));
          },
          [=](TqoRegistry& reg, const R& r) {
            reg.WriteString(n, JoinLines(std::invoke(access, r), QStringLiteral("\r\n")));
          }};
}

template <class R, class A>
Field<R> DateTime(const char* name, A access, TDateTime def) {
  const QString n = QString::fromUtf8(name);
  return {n,
          [=](const TqoRegistry& reg, R& r) { std::invoke(access, r) = reg.GetDateTime(n, def); },
          [=](TqoRegistry& reg, const R& r) { reg.WriteDateTime(n, std::invoke(access, r)); }};
}

template <class R>
Field<R> ReadOnly(Field<R> f) {
  f.save = nullptr;
  return f;
}

// One settings key opened (created when missing) on AppRegistry for the object's lifetime. A
// key that cannot be opened reads as defaults; when saving, it is an error. Close() reports a
// failed write; the destructor swallows it (the store retries with its next write).
class Section {
 public:
  Section(const QString& subKey, bool saving);
  ~Section();
  Section(const Section&) = delete;
  Section& operator=(const Section&) = delete;
  TqoRegistry& reg() { return *AppRegistry; }
  void Close();

 private:
  bool saving_;
  bool open_ = false;
};

template <class R>
void LoadFields(const std::vector<Field<R>>& fields, R& record) {
  for (const Field<R>& f : fields) f.load(*AppRegistry, record);
}

template <class R>
void SaveFields(const std::vector<Field<R>>& fields, const R& record) {
  for (const Field<R>& f : fields)
    if (f.save) f.save(*AppRegistry, record);
}

// Reads or writes one whole section.
template <class R>
void LoadSection(const QString& key, const std::vector<Field<R>>& fields, R& record) {
  Section s(key, false);
  LoadFields(fields, record);
  s.Close();
}

template <class R>
void SaveSection(const QString& key, const std::vector<Field<R>>& fields, const R& record) {
  Section s(key, true);
  SaveFields(fields, record);
  s.Close();
}

}  // namespace settings_io
