// The machine's information screen: the INFO button in the main panel and the four pages
// (pays, rules, features, paylines) that the machine's PayTable builds its rows into. Layout
// pixels in the 800 × 480 machine layout.
//
// What it makes under `canvas` (names in quotes): "Paytable", the panel (hidden at first) with
// "Title", "Close", "Previous", "Next" and the pages "PaysPage", "RulesPage", "FeaturesPage",
// "LinesPage", each holding a "Rows" container with its row template ("PayRow", "RuleRow",
// "FeatureRow", "LineRow"); and "Info" under `mainGame`.
#pragma once

#include "core/slot_machine.h"
#include "paytable/pay_table.h"
#include "paytable/paytable_pages.h"
#include "platform/object.h"

namespace slots {

// Fills `table`'s row templates (so its Awake builds the pages) and wires the pages to the
// machine: opening holds its play, closing hands it back, the pays follow its line bet.
Ref<PaytablePages> BuildPaytablePanel(ObjectRef canvas, ObjectRef mainGame, const Ref<SlotMachine>& machine,
                                      PayTable& table);

}  // namespace slots
