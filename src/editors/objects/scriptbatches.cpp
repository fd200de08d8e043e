#include "editors/objects/scriptbatches.h"

#include "editors/objects/faggregate.h"
#include "editors/objects/fdomain.h"
#include "editors/objects/frole_sql.h"
#include "editors/objects/fseq.h"
#include "editors/objects/fsource.h"
#include "editors/objects/objecttext.h"
#include "platform/ui/textfile.h"
#include "services/qosub_objtype.h"
#include "services/qosub_quote.h"
#include "services/qosub_tooloptions.h"
#include "workspace/fobject.h"
#include "workspace/neighbours.h"

#include <QHash>
#include <QSet>

#include <utility>

namespace {

QString Key(const QString& Schema, const QString& Name) {
  return Schema + QChar(0) + Name;
}

bool IsRoutine(int Kind) {
  return Kind == ot::Procedure || Kind == ot::Function || Kind == ot::Aggregate;
}

// The oids of the routine rows, the schemas and names of the others.
struct TNames {
  QList<quint32> Oids;
  QStringList Schemas, Names;
};
TNames NamesOf(const std::vector<TObjectRow>& Rows) {
  TNames names;
  for (const TObjectRow& row : Rows) {
    if (IsRoutine(row.Kind)) {
      if (row.OID != -1) names.Oids << quint32(row.OID);
    } else {
      names.Schemas << row.Schema;
      names.Names << row.Name;
    }
  }
  return names;
}

// Lines into the stream as an editor's script constructor writes them, the empty lines removed
// under the run's option.
void WriteLines(QStringList Lines, const TScriptOption& Options, QIODevice& Stream) {
  DeleteNullLines(Lines, Options.NullLine);
  WriteScriptText(Stream, JoinLines(Lines));
}

class TSourceScripts : public TScriptBatch {
 public:
  TSourceScripts(TfrmObject* Owner, const std::vector<TObjectRow>& Rows,
                 const TScriptOption& Options)
      : run_(Options), options_(ScriptTextOptions(Owner, Options)) {
    const TNames names = NamesOf(Rows);
    for (TRoutineFacts& f : ReadRoutineFacts(Owner, names.Oids)) routines_.insert(f.Oid, f);
    for (TTypeFacts& f : ReadTypeFacts(Owner, names.Schemas, names.Names, true))
      types_.insert(Key(f.Schema, f.Name), f);
  }

  bool Write(const TObjectRow& Row, QIODevice& Stream) override {
    if (Row.Kind == ot::Type) {
      const auto type = types_.constFind(Key(Row.Schema, Row.Name));
      if (type == types_.constEnd()) return false;
      WriteLines(TypeText(*type, options_), run_, Stream);
      return true;
    }
    if (!IsRoutine(Row.Kind) || Row.OID == -1) return false;
    const auto routine = routines_.constFind(quint32(Row.OID));
    if (routine == routines_.constEnd()) return false;
    WriteLines(RoutineText(*routine, options_), run_, Stream);
    return true;
  }

 private:
  TScriptOption run_;  // the options of the run the batch writes for
  TObjectTextOptions options_;
  QHash<quint32, TRoutineFacts> routines_;
  QHash<QString, TTypeFacts> types_;
};

class TAggregateScripts : public TScriptBatch {
 public:
  TAggregateScripts(TfrmObject* Owner, const std::vector<TObjectRow>& Rows,
                    const TScriptOption& Options)
      : run_(Options), options_(ScriptTextOptions(Owner, Options)) {
    for (TAggregateFacts& f : ReadAggregateFacts(Owner, NamesOf(Rows).Oids))
      aggregates_.insert(f.Oid, f);
  }

  bool Write(const TObjectRow& Row, QIODevice& Stream) override {
    if (Row.OID == -1) return false;
    const auto found = aggregates_.constFind(quint32(Row.OID));
    if (found == aggregates_.constEnd()) return false;
    WriteLines(AggregateText(*found, options_), run_, Stream);
    return true;
  }

 private:
  TScriptOption run_;  // the options of the run the batch writes for
  TObjectTextOptions options_;
  QHash<quint32, TAggregateFacts> aggregates_;
};

class TSequenceScripts : public TScriptBatch {
 public:
  TSequenceScripts(TfrmObject* Owner, const std::vector<TObjectRow>& Rows,
                   const TScriptOption& Options)
      : run_(Options), options_(ScriptTextOptions(Owner, Options)) {
    const TNames names = NamesOf(Rows);
    for (TSequenceFacts& f : ReadSequenceFacts(Owner, names.Schemas, names.Names))
      sequences_.insert(Key(f.Schema, f.Name), f);
  }

  bool Write(const TObjectRow& Row, QIODevice& Stream) override {
    const auto found = sequences_.constFind(Key(Row.Schema, Row.Name));
    if (found == sequences_.constEnd()) return false;
    WriteLines(SequenceCreateText(*found, options_), run_, Stream);
    return true;
  }

 private:
  TScriptOption run_;  // the options of the run the batch writes for
  TObjectTextOptions options_;
  QHash<QString, TSequenceFacts> sequences_;
};

class TDomainScripts : public TScriptBatch {
 public:
  TDomainScripts(TfrmObject* Owner, const std::vector<TObjectRow>& Rows,
                 const TScriptOption& Options)
      : run_(Options), options_(ScriptTextOptions(Owner, Options)) {
    const TNames names = NamesOf(Rows);
    for (TDomainFacts& f : ReadDomainFacts(Owner, names.Schemas, names.Names))
      domains_.insert(Key(f.Schema, f.Name), f);
  }

  bool Write(const TObjectRow& Row, QIODevice& Stream) override {
    const auto found = domains_.constFind(Key(Row.Schema, Row.Name));
    if (found == domains_.constEnd()) return false;
    WriteLines(DomainText(*found, options_), run_, Stream);
    return true;
  }

 private:
  TScriptOption run_;  // the options of the run the batch writes for
  TObjectTextOptions options_;
  QHash<QString, TDomainFacts> domains_;
};

bool IsUser(int Kind) {
  return Kind == ot::User || Kind == ot::User2;
}

class TRoleScripts : public TScriptBatch {
 public:
  TRoleScripts(TfrmObject* Owner, const std::vector<TObjectRow>& Rows, const TScriptOption& Options)
      : run_(Options), options_(ScriptTextOptions(Owner, Options)) {
    QStringList names;
    for (const TObjectRow& row : Rows) names << row.Name;
    for (TRoleFacts& f : ReadRoleFacts(Owner, names)) roles_.insert(f.Name, f);
    for (const TObjectRow& row : Rows)
      if (Holds(row)) pending_.insert(row.Name);
  }

  bool Write(const TObjectRow& Row, QIODevice& Stream) override {
    if (!Holds(Row)) return false;
    TRoleValues values = RoleValuesOf(roles_.value(Row.Name));
    // In one file, a membership with a role of the run that is still to come is left to that
    // role's script: written there, after both roles are made. Each side of a membership holds
    // it (a member's own group roles, a role's members and log-in roles), so it comes once.
    if (run_.OneScript) {
      values.Roles.removeIf(
          [this](const TPrivilegeLine& line) { return pending_.contains(line.Name); });
      values.Grants.removeIf([this, &Row](const TRoleGrant& grant) {
        return pending_.contains(grant.Role == Row.Name ? grant.Member : grant.Role);
      });
    }
    pending_.remove(Row.Name);
    WriteLines(RoleCreateText(values, options_.DBVer, options_.IsEDB, options_.UseLowerName), run_,
               Stream);
    return true;
  }

 private:
  // A user row holds a log-in role, a role row a group role, as their editors read them.
  bool Holds(const TObjectRow& Row) const {
    const auto found = roles_.constFind(Row.Name);
    return found != roles_.constEnd() && found->Login == IsUser(Row.Kind);
  }

  TScriptOption run_;  // the options of the run the batch writes for
  TObjectTextOptions options_;
  QHash<QString, TRoleFacts> roles_;
  QSet<QString> pending_;  // the roles of the run not written yet
};

}  // namespace

std::unique_ptr<TScriptBatch> SourceScriptBatch(TfrmObject* Owner,
                                                const std::vector<TObjectRow>& Rows,
                                                const TScriptOption& Options) {
  return std::make_unique<TSourceScripts>(Owner, Rows, Options);
}

std::unique_ptr<TScriptBatch> AggregateScriptBatch(TfrmObject* Owner,
                                                   const std::vector<TObjectRow>& Rows,
                                                   const TScriptOption& Options) {
  return std::make_unique<TAggregateScripts>(Owner, Rows, Options);
}

std::unique_ptr<TScriptBatch> SequenceScriptBatch(TfrmObject* Owner,
                                                  const std::vector<TObjectRow>& Rows,
                                                  const TScriptOption& Options) {
  return std::make_unique<TSequenceScripts>(Owner, Rows, Options);
}

std::unique_ptr<TScriptBatch> DomainScriptBatch(TfrmObject* Owner,
                                                const std::vector<TObjectRow>& Rows,
                                                const TScriptOption& Options) {
  return std::make_unique<TDomainScripts>(Owner, Rows, Options);
}

std::unique_ptr<TScriptBatch> RoleScriptBatch(TfrmObject* Owner,
                                              const std::vector<TObjectRow>& Rows,
                                              const TScriptOption& Options) {
  return std::make_unique<TRoleScripts>(Owner, Rows, Options);
}
