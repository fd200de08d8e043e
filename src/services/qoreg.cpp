/*
 * Wraps the throwing typed reads of the base registry class so that a failed read gives the
 * caller's default, with one template doing the catching for every getter.
 */
#include "services/qoreg.h"

namespace {

// The read is passed as a callable so that it runs inside the try block; a value computed by the
// caller would throw before getting here.
template <class T, class Read>
T orDefault(Read read, T def) {
  try {
    return read();
  } catch (...) {
    return def;
  }
}

}  // namespace

bool TqoRegistry::GetBool(const QString& name, bool def) const {
  return orDefault([&] { return ReadBool(name); }, def);
}

int TqoRegistry::GetInteger(const QString& name, int def) const {
  return orDefault([&] { return ReadInteger(name); }, def);
}

double TqoRegistry::GetFloat(const QString& name, double def) const {
  return orDefault([&] { return ReadFloat(name); }, def);
}

double TqoRegistry::GetCurrency(const QString& name, double def) const {
  return orDefault([&] { return ReadCurrency(name); }, def);
}

// GetDate, GetDateTime and GetTime share ReadDateTime, and no date or time part is cut off here.
TDateTime TqoRegistry::GetDate(const QString& name, TDateTime def) const {
  return orDefault([&] { return ReadDateTime(name); }, def);
}

TDateTime TqoRegistry::GetDateTime(const QString& name, TDateTime def) const {
  return orDefault([&] { return ReadDateTime(name); }, def);
}

TDateTime TqoRegistry::GetTime(const QString& name, TDateTime def) const {
  return orDefault([&] { return ReadDateTime(name); }, def);
}

QString TqoRegistry::GetString(const QString& name, const QString& def) const {
  const QString s = orDefault([&] { return ReadString(name); }, QString());
  return s.isEmpty() ? def : s;
}
