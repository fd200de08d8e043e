#pragma once

// Answers the script output options dialog of a script command the way a test chooses.

#include "datatools/fsoption.h"
#include "support/prompts.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QCheckBox>

#include <functional>
#include <utility>

namespace tvxtest {

// Ticks Box or clears it, by a click as the user would (its handlers run).
inline void SetChecked(QCheckBox* Box, bool On) {
  if (Box->isChecked() != On) Box->click();
}

// When the next modal dialog comes up: the script output options, set by Choose, then OK. Any
// other dialog fails the test and is closed.
inline void WhenScriptOptions(std::function<void(TfrmScriptOption& Options)> Choose) {
  whenModal([Choose = std::move(Choose)](QWidget* dialog) {
    auto* options = qobject_cast<TfrmScriptOption*>(dialog);
    if (!options) {
      ADD_FAILURE() << "the script output options did not come up";
      dialog->close();
      return;
    }
    Choose(*options);
    options->btnOk->click();
  });
}

}  // namespace tvxtest
