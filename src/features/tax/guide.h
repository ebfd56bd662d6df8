#pragma once
// The filled-in guide of the eTax Mobile screens for one declaration: every box with its figure,
// who types it and who only compares, the app's steps in order and the notes.
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "features/tax/config.h"
#include "features/tax/etax.h"

namespace brimvex::tax {

struct EtaxField {
  std::string code;  // "[11]"; "" for the unnumbered box
  std::string label;
  std::string row;  // the form line, "" when none
  int64_t value = 0;
  std::string text;    // what is chosen in a box that is not money
  bool money = false;
  bool input = false;  // the owner types it; otherwise the app computes it and the owner compares
  std::string help;
};

struct EtaxStep {
  std::string title;
  std::string detail;
};

struct EtaxView {
  EtaxItem item;
  std::vector<EtaxItem> items;
  TaxProfile profile;
  std::string form_name, form_basis, app_choice;
  std::vector<EtaxField> fields;
  std::vector<EtaxStep> steps;
  int64_t vat = 0, pit = 0, pit_cut = 0, tax_due = 0;
  int64_t ytd = 0, bills = 0;
  int64_t threshold = 1'000'000'000;
  bool no_tax = false;
  bool partial = false;  // the period has not ended
  std::vector<std::string> notes;
  std::vector<EtaxSubmission> submissions;
  std::string draft;
};

void to_json(nlohmann::json& j, const EtaxField& f);
void to_json(nlohmann::json& j, const EtaxStep& s);
void to_json(nlohmann::json& j, const EtaxView& v);

// The guide of the key's obligation, or ("") of the most urgent one: the first overdue, else due,
// else open, else the last. Throws a UserError of kind invalid input when there is none.
EtaxView EtaxViewFor(db::Store& s, const std::string& key, base::Time now);

std::vector<EtaxStep> etaxStepsCNKD(const EtaxItem& item, const TaxProfile& profile);
std::vector<EtaxStep> etaxStepsTKN(const EtaxItem& item);
// "2026-03-07" → "07/03/2026"; any other text unchanged.
std::string viDate(const std::string& date);

}  // namespace brimvex::tax
