// The information pages' builder and row views, on a small hand-made page: rows and their
// texts, pays in credits, hidden rows, feature pictures, payline dots and rebuilding.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "paytable/pay_items.h"
#include "paytable/pay_table.h"
#include "platform/engine.h"

namespace slots {
namespace {

// The width is id + 1, so a test can tell which picture a row shows from its width alone:
// Picture(10) is 11 pixels wide.
Sprite Picture(int id) {
  return Sprite::FromPixels("p" + std::to_string(id), id + 1, 1,
                            std::vector<uint8_t>(static_cast<size_t>(id + 1) * 4, 255));
}

SettingPay Symbol(TyleStyle role, PayRow pays, int picture) {
  SettingPay s;
  s.tyleStyle = role;
  s.tylePay = pays;
  s.sprite = Picture(picture);
  return s;
}

ObjectRef Child(const std::string& name, const ObjectRef& parent) { return GameObject::Create(name, parent); }

// One container per page with its template, as the scene builds them.
class PayTableTest : public ::testing::Test {
 protected:
  // Settings that exist before the build go in through fill. A test that changes them afterwards
  // has to call the matching Create method itself, since the pages are built when the holder
  // wakes.
  void Make(const std::function<void(PayTable&)>& fill) {
    ObjectRef holder = GameObject::Create("Holder");
    holder->SetActive(false);  // filled first, then woken: as a scene build does
    table = holder->AddComponent<PayTable>();
    fill(*table);

    // Each template gets a container of its own because built rows become siblings of their
    // template; Rows relies on that to find them.
    ObjectRef pays = Child("Pays", {});
    ObjectRef payRow = Child("PayRow", pays);
    auto pay = payRow->AddComponent<ItemPay>();
    pay->sprite = Child("Symbol", payRow)->AddComponent<Image>();
    pay->label = Child("Counts", payRow)->AddComponent<Text>();
    pay->value = Child("Times", payRow)->AddComponent<Text>();
    pay->credits = Child("Credits", payRow)->AddComponent<Text>();
    table->itemPay = payRow;

    ObjectRef rules = Child("Rules", {});
    ObjectRef ruleRow = Child("RuleRow", rules);
    auto rule = ruleRow->AddComponent<ItemRule>();
    rule->sprite = Child("Picture", ruleRow)->AddComponent<Image>();
    rule->description = Child("Text", ruleRow)->AddComponent<Text>();
    table->itemRule = ruleRow;

    ObjectRef features = Child("Features", {});
    ObjectRef featureRow = Child("FeatureRow", features);
    auto feature = featureRow->AddComponent<ItemBonus>();
    feature->sprite = Child("Symbol", featureRow)->AddComponent<Image>();
    // 41 pixels wide, a width no symbol in these tests has, so a row that kept the template's
    // picture can be recognised.
    feature->sprite->sprite = Picture(40);  // the template's own picture
    feature->description = Child("Text", featureRow)->AddComponent<Text>();
    table->itemBonus = featureRow;

    ObjectRef lines = Child("Lines", {});
    ObjectRef lineRow = Child("LineRow", lines);
    auto line = lineRow->AddComponent<ItemLine>();
    // The dots sit in their own parent inside the row, so the built dots become siblings of the
    // dot template and not of the row's other parts.
    ObjectRef dots = Child("Dots", lineRow);
    Child("Dot", dots)->AddComponent<Image>();
    line->pointLine = dots->GetChild(0);
    table->itemLine = lineRow;

    holder->SetActive(true);  // Awake: builds every page
  }

  // The built rows of a page (every child of the template's parent but the template).
  template <class View>
  std::vector<Ref<View>> Rows(const ObjectRef& templ, bool activeOnly = false) const {
    std::vector<Ref<View>> out;
    for (const ObjectRef& row : templ->parent()->children()) {
      // Rows replaced by a rebuild stay among the children until the frame ends. Skipping those
      // marked for destruction lets a test count the new rows without stepping the engine.
      if (row == templ || row->IsDestroyPending() || (activeOnly && !row->activeSelf())) continue;
      out.push_back(row->GetComponent<View>());
    }
    return out;
  }

  // Declared before table, so the engine exists before any object is made and is destroyed after
  // the reference is released.
  Engine engine;
  Ref<PayTable> table;
};

TEST_F(PayTableTest, PayRowsListTheCountsThatPayAndTheirMultipliers) {
  struct Case {
    PayRow pays;
    // Index i of a pay row stands for i + 1 symbols, so {0, 0, 5, 20, 100} starts at "3:". Credits
    // are the multiplier times the line bet: 5 x 50,000 = 250,000. Entries of zero or below leave
    // no line in any of the three texts, as the case with -1 shows.
    std::string label, value, credits;
  } cases[] = {
      {{0, 0, 5, 20, 100}, "3:\n4:\n5:\n", "5\n20\n100\n", "250,000\n1,000,000\n5,000,000\n"},
      {{0, 2, 30, 75, 180}, "2:\n3:\n4:\n5:\n", "2\n30\n75\n180\n", "100,000\n1,500,000\n3,750,000\n9,000,000\n"},
      {{-1, 0, 1, 0, 3000}, "3:\n5:\n", "1\n3000\n", "50,000\n150,000,000\n"},
      {{0, 0, 0, 0, 0}, "", "", ""},
  };
  Make([&](PayTable& t) {
    for (size_t i = 0; i < std::size(cases); ++i)
      t.settingPays.push_back(Symbol(TyleStyle::Normal, cases[i].pays, static_cast<int>(i)));
  });
  EXPECT_EQ(PayTable::Instance.get(), table.get());
  // The credits column depends on the bet passed here, so it is filled after the rows are built
  // and can be refreshed without building them again.
  table->ShowCredits(50000);
  const auto rows = Rows<ItemPay>(table->itemPay);
  ASSERT_EQ(rows.size(), std::size(cases));
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i]->label->text, cases[i].label);
    EXPECT_EQ(rows[i]->value->text, cases[i].value);
    EXPECT_EQ(rows[i]->credits->text, cases[i].credits);
    // Case i was given Picture(i), which is i + 1 pixels wide.
    EXPECT_EQ(rows[i]->sprite->sprite.width(), static_cast<int>(i) + 1) << "the row shows its own symbol";
    EXPECT_NE(rows[i]->label->object(), table->itemPay->Find("Counts"))
        << "a row's texts are its own, not the template's";
  }
  EXPECT_FALSE(table->itemPay->activeSelf()) << "the template hides";
  // A symbol that pays nothing leaves no row, and hides again whenever it is enabled.
  EXPECT_TRUE(rows[2]->object()->activeSelf());
  EXPECT_FALSE(rows[3]->object()->activeSelf());
  // Activating the row runs its own check again, so code that switches whole pages on cannot bring
  // an empty row back.
  rows[3]->object()->SetActive(true);
  EXPECT_FALSE(rows[3]->object()->activeSelf());

  // 20 x 100,000,000 still fits a signed 32-bit integer, but 100 x 100,000,000 = 10,000,000,000
  // does not, so this also checks that the product is computed in a wider type.
  table->ShowCredits(100000000);
  EXPECT_EQ(rows[0]->credits->text, "500,000,000\n2,000,000,000\n10,000,000,000\n")
      << "the credits follow the line bet";
}

TEST_F(PayTableTest, RuleAndFeatureRowsShowTheirPicturesAndTexts) {
  // Two symbols share the Bonus role, with widths 3 and 4, to show which one a feature row picks.
  // Wild has one symbol of width 2, and Other has none.
  Make([](PayTable& t) {
    t.settingPays = {Symbol(TyleStyle::Normal, {0, 0, 1, 2, 3}, 0), Symbol(TyleStyle::Wild, {}, 1),
                     Symbol(TyleStyle::Bonus, {}, 2), Symbol(TyleStyle::Bonus, {}, 3)};
    t.settingRules = {{Picture(10), "Lines pay left to right."}, {Picture(11), "Two stars pay."}};
    t.settingBonus = {{TyleStyle::Bonus, "The wheel.", {}},
                      {TyleStyle::Wild, "The cards.", {}},
                      {TyleStyle::Other, "The booster.", {}}};
  });
  const auto rules = Rows<ItemRule>(table->itemRule);
  ASSERT_EQ(rules.size(), 2u);
  EXPECT_EQ(rules[0]->description->text, "Lines pay left to right.");
  EXPECT_EQ(rules[1]->description->text, "Two stars pay.");
  EXPECT_EQ(rules[1]->sprite->sprite.width(), 12);

  const auto features = Rows<ItemBonus>(table->itemBonus);
  ASSERT_EQ(features.size(), 3u);
  EXPECT_EQ(features[0]->sprite->sprite.width(), 3) << "the first symbol with the role";
  EXPECT_EQ(features[1]->sprite->sprite.width(), 2);
  EXPECT_EQ(features[2]->sprite->sprite.width(), 41) << "no symbol has the role: the template's picture stays";
  EXPECT_EQ(features[2]->description->text, "The booster.");
}

TEST_F(PayTableTest, EachPaylineLightsTheRowItCrossesInEveryColumn) {
  Make([](PayTable&) {});
  const auto lines = Rows<ItemLine>(table->itemLine);
  // Nothing was filled in, yet there is a row per payline: this page is built from the fixed
  // payline table, not from the settings.
  ASSERT_EQ(lines.size(), static_cast<size_t>(kPaylineCount));
  for (int32_t p = 0; p < kPaylineCount; ++p) {
    SCOPED_TRACE(p);
    const ObjectRef dots = lines[static_cast<size_t>(p)]->pointLine->parent();
    EXPECT_NE(dots, table->itemLine->Find("Dots"));
    EXPECT_FALSE(lines[static_cast<size_t>(p)]->pointLine->activeSelf());
    std::vector<ObjectRef> built;
    for (const ObjectRef& d : dots->children()) {
      if (d != lines[static_cast<size_t>(p)]->pointLine) built.push_back(d);
    }
    // Three rows of five dots, built row by row, so the dot for a row and column is at row * 5 +
    // column; row 1, column 3 is number 8.
    ASSERT_EQ(built.size(), 15u);
    for (int32_t row = 0; row < 3; ++row) {
      for (int32_t column = 0; column < 5; ++column) {
        // The lit colour may be read from the first line for every payline, since all line rows
        // are copies of one template.
        const bool lit =
            built[static_cast<size_t>(row * 5 + column)]->GetComponent<Image>()->color == lines[0]->colorEnable;
        // The table stores for each column the row that the payline crosses, so one dot per column
        // is lit and the other two are not.
        EXPECT_EQ(lit, PayData::line[p][column] == row) << "row " << row << " column " << column;
      }
    }
  }
  // Payline 4 (0, 1, 2, 1, 0), dot by dot in row order.
  std::string lit;
  // Paylines are numbered from 1 for the player and from 0 here.
  const auto& payline = lines[3];
  for (const ObjectRef& d : payline->pointLine->parent()->children()) {
    if (d == payline->pointLine) continue;
    lit += d->GetComponent<Image>()->color == payline->colorEnable ? 'x' : '.';
  }
  EXPECT_EQ(lit,
            "x...x"
            ".x.x."
            "..x..");
}

TEST_F(PayTableTest, RebuildingAPageReplacesItsRows) {
  Make([](PayTable& t) {
    t.settingPays = {Symbol(TyleStyle::Normal, {0, 0, 1, 2, 3}, 0), Symbol(TyleStyle::Normal, {0, 0, 4, 5, 6}, 1)};
  });
  // Changing the settings alone leaves the built rows as they are; the next CreatePay picks the
  // change up.
  table->settingPays.pop_back();
  table->CreatePay();
  // The second call in the same frame must also replace the row the first one has just made, while
  // the older rows still wait for destruction. Otherwise two live rows would be counted below.
  table->CreatePay();
  const auto rows = Rows<ItemPay>(table->itemPay);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]->value->text, "1\n2\n3\n");
  engine.Step();
  // The two children left are the template and the single row.
  EXPECT_EQ(table->itemPay->parent()->childCount(), 2u) << "the old rows are gone after the frame";
}

// A holder without templates is a plain configuration record.
TEST(PayTableRecord, AHolderWithoutPagesBuildsNothing) {
  Engine engine;
  ObjectRef o = GameObject::Create("Machine");
  auto table = o->AddComponent<PayTable>();
  // With no template set, each of these calls has to return without touching a row, and the record
  // is still reachable through Instance.
  table->CreatePay();
  table->CreateLine();
  table->ShowCredits(1);
  EXPECT_EQ(o->childCount(), 0u);
  EXPECT_EQ(PayTable::Instance.get(), table.get());
}

TEST(GridLayoutTest, PlacesActiveChildrenRowByRowAndSkipsHiddenOnes) {
  Engine engine;
  ObjectRef o = GameObject::Create("Grid");
  auto grid = o->AddComponent<GridLayout>();
  grid->columns = 2;
  grid->cell = {10, 10};
  grid->spacing = {2, 4};
  std::vector<ObjectRef> kids;
  for (int i = 0; i < 4; ++i) kids.push_back(GameObject::Create("c" + std::to_string(i), o));
  // A hidden child takes up no cell, so child 2 moves into the second column of the first row and
  // child 3 starts the second row.
  kids[1]->SetActive(false);
  grid->Arrange();
  // Three visible children make a 2 x 2 grid, 10 + 2 + 10 = 22 wide and 10 + 4 + 10 = 24 high,
  // centred on the parent. Cell centres therefore lie at x = -6 and 6 and at y = 7 and -7.
  EXPECT_EQ(kids[0]->transform().localPosition(), glm::vec3(-6, 7, 0));
  EXPECT_EQ(kids[2]->transform().localPosition(), glm::vec3(6, 7, 0));
  EXPECT_EQ(kids[3]->transform().localPosition(), glm::vec3(-6, -7, 0));
  // Only the vertical order flips: the first row goes to y = -7 and the second to y = 7, while
  // columns still run left to right.
  grid->fromBottom = true;
  grid->Arrange();
  EXPECT_EQ(kids[0]->transform().localPosition(), glm::vec3(-6, -7, 0));
  EXPECT_EQ(kids[3]->transform().localPosition(), glm::vec3(-6, 7, 0));
}

}  // namespace
}  // namespace slots
