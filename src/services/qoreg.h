#pragma once

#include "platform/registry/registry.h"

// The registry class of the program: typed reads that never fail. Each returns the caller's
// default when the value is missing, of another kind or unreadable; GetString also when the text
// read is empty, so an empty text can never be read back through it. Writes are the inherited
// ones. The reads act on whatever key the caller opened.
class TqoRegistry : public TRegistry {
 public:
  bool GetBool(const QString& name, bool def) const;
  int GetInteger(const QString& name, int def) const;
  double GetFloat(const QString& name, double def) const;
  double GetCurrency(const QString& name, double def) const;
  TDateTime GetDate(const QString& name, TDateTime def) const;
  TDateTime GetDateTime(const QString& name, TDateTime def) const;
  TDateTime GetTime(const QString& name, TDateTime def) const;
  QString GetString(const QString& name, const QString& def) const;
};
