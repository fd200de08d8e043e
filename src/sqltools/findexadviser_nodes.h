#pragma once

// What the parts of the index adviser share about the nodes of its two trees.

#include <QString>
#include <QtGlobal>

#include <exception>

class TqoTreeNode;

namespace adviser {

// Values kept on the nodes besides their texts: a table node's schema, table name and whether
// the statement named the schema; a proposal's columns one by one.
// (The tree keeps values of its own in the first user roles.)
inline constexpr int kSchemaRole = Qt::UserRole + 101;
inline constexpr int kTableRole = Qt::UserRole + 102;
inline constexpr int kQualifiedRole = Qt::UserRole + 103;
inline constexpr int kColumnsRole = Qt::UserRole + 104;

// The only child of a table without indexes.
QString NoIndexText();
QString ColCountMessage();

// Unused indexes and the placeholder in red, proposals that exist already in gray.
void PaintNode(TqoTreeNode* Node);

// The key part of an expression index's definition: what follows "USING <method> (", up to the
// end of the definition.
QString IndexKeyText(const QString& Definition);

// The failure says that the transaction had failed before the statement came.
bool IsAbortedTransactionError(const std::exception& e);

}  // namespace adviser
