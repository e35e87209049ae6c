/*
 * Checks the UI widgets and the helpers around them: button, toggle and input field events, colour
 * markup, ellipsis fitting, line points, clip boxes, and rect and canvas queries. Tests on the
 * shared fixture add components to an object, change them through fields or setters, and compare
 * return values, getters and what the listeners recorded. Those listeners capture test locals by
 * reference, so events must be raised while the test body is still running. The rich text and
 * colour tests call free functions and run without an engine.
 */
#include "platform/widgets.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/engine.h"

namespace slots {
namespace {

// Each test gets its own engine and one object to put components on, so nothing carries over from
// one test to the next.
class WidgetsTest : public ::testing::Test {
 protected:
  // Declared before obj because members are constructed in order and destroyed in reverse: the
  // engine exists before the object is created and outlives the fixture's reference to it.
  Engine engine;
  ObjectRef obj = GameObject::Create("widget");
};

// --- Button ----------------------------------------------------------------------------------

TEST_F(WidgetsTest, ButtonClickRunsOnlyWhenInteractableAndActive) {
  struct Case {
    bool interactable, enabled, active, clicks;
  };
  // Each failing row switches off exactly one of the three conditions, which shows that any one of
  // them blocks the click by itself. The last column is both the expected return value and whether
  // the listener runs.
  const Case cases[] = {
      {true, true, true, true},
      {false, true, true, false},
      {true, false, true, false},
      {true, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.interactable << c.enabled << c.active);
    ObjectRef o = GameObject::Create("button");
    Ref<Button> b = o->AddComponent<Button>();
    int clicks = 0;
    b->onClick.AddListener([&] { ++clicks; });
    b->interactable = c.interactable;
    b->SetEnabled(c.enabled);
    o->SetActive(c.active);
    EXPECT_EQ(b->Click(), c.clicks);
    EXPECT_EQ(clicks, c.clicks ? 1 : 0);
  }
}

TEST_F(WidgetsTest, PressAndReleaseIgnoreInteractableButNotActive) {
  Ref<Button> b = obj->AddComponent<Button>();
  std::vector<bool> presses;  // what a hold gesture receives
  b->onPress.AddListener([&] { presses.push_back(true); });
  b->onRelease.AddListener([&] { presses.push_back(false); });
  b->interactable = false;
  EXPECT_TRUE(b->Press());
  EXPECT_TRUE(b->pressed());
  EXPECT_TRUE(b->Release());
  EXPECT_FALSE(b->pressed());
  EXPECT_EQ(presses, (std::vector<bool>{true, false}));

  // Deactivating the object in mid-press clears the pressed state without raising onRelease. The
  // log had two entries and this press adds the third; the Release that follows returns false and
  // adds nothing, so the size stays 3.
  b->Press();
  obj->SetActive(false);
  EXPECT_FALSE(b->pressed());
  EXPECT_FALSE(b->Release());
  EXPECT_EQ(presses.size(), 3u);
}

TEST_F(WidgetsTest, ListenersChangedDuringAnEventApplyFromTheNextOne) {
  Ref<Button> b = obj->AddComponent<Button>();
  std::vector<std::string> log;
  // The listener empties and refills the list it is being called from. The running Click still
  // reaches "second", and only the next Click sees the new list, which then holds just the
  // replacement.
  b->onClick.AddListener([&] {
    log.push_back("first");
    b->onClick.RemoveAllListeners();
    b->onClick.AddListener([&] { log.push_back("replacement"); });
  });
  int second = b->onClick.AddListener([&] { log.push_back("second"); });
  (void)second;
  b->Click();
  EXPECT_EQ(log, (std::vector<std::string>{"first", "second"}));
  b->Click();
  EXPECT_EQ(log, (std::vector<std::string>{"first", "second", "replacement"}));

  Event<int> e;
  int sum = 0;
  int id = e.AddListener([&](int v) { sum += v; });
  e.AddListener([&](int v) { sum += 10 * v; });
  // The id returned by AddListener removes that one listener. With 2 as the argument the remaining
  // one adds 20; had the first stayed, the sum would be 22.
  e.RemoveListener(id);
  e.Invoke(2);
  EXPECT_EQ(sum, 20);
}

TEST_F(WidgetsTest, CopiedButtonKeepsItsListeners) {
  Ref<Button> b = obj->AddComponent<Button>();
  int clicks = 0;
  b->onClick.AddListener([&] { ++clicks; });
  // The copy starts with the same listeners but holds a list of its own. Both lambdas refer to the
  // one counter, so the copy's click gives 1; after its list is emptied only the original's click
  // counts, giving 2.
  ObjectRef copy = Instantiate(obj);
  Ref<Button> cb = copy->GetComponent<Button>();
  ASSERT_TRUE(cb);
  cb->Click();
  EXPECT_EQ(clicks, 1);
  cb->onClick.RemoveAllListeners();
  cb->Click();
  b->Click();
  EXPECT_EQ(clicks, 2);
}

// --- Toggle, InputField ----------------------------------------------------------------------

TEST_F(WidgetsTest, ToggleReportsOnlyChanges) {
  Ref<Toggle> t = obj->AddComponent<Toggle>();
  std::vector<bool> seen;
  t->onValueChanged.AddListener([&](bool on) { seen.push_back(on); });
  // A new toggle is off, so setting it to off raises no event. The single entry expected below
  // comes from Click, which turns it on.
  t->SetIsOn(false);  // no change
  t->Click();
  t->SetIsOn(true);  // no change
  // This does change the value, yet onValueChanged stays silent. The blocked Click afterwards must
  // leave it off.
  t->SetIsOnWithoutNotify(false);
  t->interactable = false;
  EXPECT_FALSE(t->Click());
  EXPECT_EQ(seen, (std::vector<bool>{true}));
  EXPECT_FALSE(t->isOn());
}

TEST_F(WidgetsTest, InputFieldCutsToItsCharacterLimit) {
  Ref<InputField> f = obj->AddComponent<InputField>();
  // The limit counts characters, not bytes, so a multi-byte character is neither split nor counted
  // twice.
  f->characterLimit = 5;
  std::vector<std::string> ended;
  f->onEndEdit.AddListener([&](const std::string& s) { ended.push_back(s); });
  f->SetText("PLAYER ONE");
  EXPECT_EQ(f->text(), "PLAYE");
  f->SetText("h\xC3\xA9llo world");  // "héllo": five characters, six bytes
  EXPECT_EQ(f->text(), "h\xC3\xA9llo");
  EXPECT_TRUE(f->EndEdit());
  // A field that is not interactable refuses EndEdit and raises no onEndEdit, so the list keeps
  // its single entry.
  f->interactable = false;
  EXPECT_FALSE(f->EndEdit());
  EXPECT_EQ(ended, (std::vector<std::string>{"h\xC3\xA9llo"}));
}

// --- rich text ---------------------------------------------------------------------------------

TEST(RichText, SplitsColourRuns) {
  const Color base = colors::white;
  struct Case {
    std::string text;
    std::vector<std::pair<std::string, Color>> runs;
    std::string plain;
  };
  // The rows fix the markup rules. Tags nest, and a closing tag returns to the enclosing colour,
  // so "d" is red again. Tag names and colour names ignore case, quotes around the value are
  // optional, #abc doubles each digit, and the last two of eight digits are alpha (80 hex is 128).
  // A tag with an unknown colour stays as text together with its closing tag, as does a stray
  // closing tag. An unclosed tag runs to the end, and an empty run is dropped.
  const Case cases[] = {
      {"<color=yellow>JACKPOT:</color> 1,250,000",
       {{"JACKPOT:", colors::yellow}, {" 1,250,000", base}},
       "JACKPOT: 1,250,000"},
      {"plain", {{"plain", base}}, "plain"},
      {"a<color=#FF0000>b<color=\"#00ff0080\">c</color>d</color>e",
       {{"a", base}, {"b", Color(1, 0, 0, 1)}, {"c", Color32(0, 255, 0, 128)}, {"d", Color(1, 0, 0, 1)}, {"e", base}},
       "abcde"},
      {"<color=nosuch>x</color>", {{"<color=nosuch>x</color>", base}}, "<color=nosuch>x</color>"},
      {"left </color> over", {{"left </color> over", base}}, "left </color> over"},
      {"<color=red>open to the end", {{"open to the end", Color(1, 0, 0, 1)}}, "open to the end"},
      {"<COLOR=Red>x</Color>", {{"x", Color(1, 0, 0, 1)}}, "x"},
      {"<color=#abc>x</color>", {{"x", Color32(0xaa, 0xbb, 0xcc)}}, "x"},
      {"<color=yellow></color>", {}, ""},
      {"1 < 2 <b>", {{"1 < 2 <b>", base}}, "1 < 2 <b>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<TextRun> runs = SplitRichText(c.text, base);
    ASSERT_EQ(runs.size(), c.runs.size());
    for (size_t i = 0; i < runs.size(); ++i) {
      EXPECT_EQ(runs[i].text, c.runs[i].first);
      EXPECT_EQ(runs[i].color, c.runs[i].second);
    }
    EXPECT_EQ(StripRichText(c.text), c.plain);
  }
}

// A text too wide for its column is cut between characters and ends in the ellipsis; one that
// fits is kept whole. Widths here: 10 a character, the ellipsis counted as one.
TEST(RichText, FitWithEllipsisCutsBetweenCharacters) {
  const auto measure = [](const std::string& text) {
    int chars = 0;
    // UTF-8 continuation bytes have 10 as their top two bits; skipping them counts characters. The
    // ellipsis takes three bytes but counts once.
    for (unsigned char c : text) chars += (c & 0xC0) != 0x80;
    return 10 * chars;
  };
  const Color red(1, 0, 0, 1);
  struct Case {
    std::vector<TextRun> runs;
    int width;
    std::vector<std::pair<std::string, Color>> fitted;
  };
  // The ellipsis has to fit inside the width too. At 99 the ten characters need 100, so eight are
  // kept and the ellipsis brings the result to 90. It takes the colour of the last run kept: at 30
  // nothing of "cdef" fits and it joins the red "ab". A line break becomes a space. At 10 only the
  // ellipsis remains, and at 9 not even that, so the result has no runs.
  const Case cases[] = {
      {{{"FAKE ADMIN", colors::white}}, 100, {{"FAKE ADMIN", colors::white}}},  // exactly fits
      {{{"FAKE ADMIN", colors::white}}, 99, {{"FAKE ADM\u2026", colors::white}}},
      {{{"12345678901234567890", colors::white}}, 60, {{"12345\u2026", colors::white}}},
      {{{"\u00e9\u00e9\u00e9\u00e9", colors::white}},
       30,
       {{"\u00e9\u00e9\u2026", colors::white}}},  // never half of one
      {{{"two\nlines", colors::white}}, 200, {{"two lines", colors::white}}},
      {{{"ab", red}, {"cdef", colors::white}}, 40, {{"ab", red}, {"c\u2026", colors::white}}},
      {{{"ab", red}, {"cdef", colors::white}}, 30, {{"ab\u2026", red}}},
      {{{"abc", colors::white}}, 10, {{"\u2026", colors::white}}},
      {{{"abc", colors::white}}, 9, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.runs.front().text + " in " + std::to_string(c.width));
    const std::vector<TextRun> fitted = FitWithEllipsis(c.runs, c.width, measure);
    ASSERT_EQ(fitted.size(), c.fitted.size());
    for (size_t i = 0; i < fitted.size(); ++i) {
      EXPECT_EQ(fitted[i].text, c.fitted[i].first);
      EXPECT_EQ(fitted[i].color, c.fitted[i].second);
    }
  }
}

TEST_F(WidgetsTest, TextPlainTextAndRuns) {
  Ref<Text> t = obj->AddComponent<Text>();
  t->text = "<color=yellow>JACKPOT:</color> 0";
  t->color = colors::black;
  EXPECT_EQ(t->plainText(), "JACKPOT: 0");
  ASSERT_EQ(t->runs().size(), 2u);
  EXPECT_EQ(t->runs()[1].color, colors::black);
  // With markup off, the tags count as ordinary text and plainText returns the string untouched.
  t->richText = false;
  EXPECT_EQ(t->plainText(), t->text);
}

TEST(Colors, ParseColor) {
  Color c;
  EXPECT_TRUE(ParseColor("#FFEB04", c));
  EXPECT_EQ(c, Color32(255, 235, 4, 255));
  // Five digits, digits that are not hexadecimal and empty text are all refused through the return
  // value.
  EXPECT_FALSE(ParseColor("#12345", c));
  EXPECT_FALSE(ParseColor("#GG0000", c));
  EXPECT_FALSE(ParseColor("", c));
}

// --- lines and layout ------------------------------------------------------------------------

TEST_F(WidgetsTest, LineRendererPoints) {
  Ref<LineRenderer> line = obj->AddComponent<LineRenderer>();
  EXPECT_EQ(line->positionCount(), 2);
  line->SetPosition(0, {1, 2, 3});
  line->SetPosition(1, {4, 5, 6});
  EXPECT_EQ(line->GetPosition(1), glm::vec3(4, 5, 6));
  // A point added by growing the line starts at the origin.
  line->SetPositionCount(3);
  EXPECT_EQ(line->GetPosition(2), glm::vec3(0));
}

// Counts the size messages sent to its object. Messages arrive by name through Call, and returning
// false reports any other name as not handled.
struct SizeWatcher : ComponentOf<SizeWatcher> {
  int changes = 0;
  bool Call(std::string_view op, const Arg&) override {
    if (op != "OnRectTransformDimensionsChange") return false;
    ++changes;
    return true;
  }
};

// --- ClipBox ------------------------------------------------------------------------------------

void ExpectBox(const std::optional<WorldBox>& got, glm::vec3 min, glm::vec3 max) {
  // A fatal assertion, since reading min and max from an empty optional would be undefined. It
  // leaves only this helper; the calling test goes on.
  ASSERT_TRUE(got.has_value());
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(got->min[i], min[i], 1e-4f) << "min " << i;
    EXPECT_NEAR(got->max[i], max[i], 1e-4f) << "max " << i;
  }
}

TEST_F(WidgetsTest, ClipBoxesFollowTheirObjectAndNestedOnesIntersect) {
  // A window on a moved and scaled holder, as the reels have theirs.
  ObjectRef holder = GameObject::Create("holder");
  holder->transform().SetLocalPosition({10.0f, 0.0f, 0.0f});
  holder->transform().SetLocalScale(glm::vec3(2.0f));
  Ref<ClipBox> window = holder->AddComponent<ClipBox>();
  window->min = {-1.0f, -1.0f, 0.0f};
  window->max = {1.0f, 1.0f, 3.0f};
  ObjectRef column = GameObject::Create("column", holder);
  column->transform().SetLocalPosition({0.5f, 0.0f, 0.0f});
  column->transform().SetLocalScale(glm::vec3(1.0f));  // made keeping unit world scale
  ObjectRef cell = GameObject::Create("cell", column);
  cell->transform().SetLocalPosition({0.0f, 0.0f, 9.0f});  // far outside: the box does not care

  EXPECT_FALSE(WorldClipOf(*obj).has_value()) << "an object under no box is not clipped";
  // Position 10 and scale 2 turn x from -1..1 into 8..12 and z from 0..3 into 0..6. The box clips
  // its own object as well as everything below it.
  ExpectBox(WorldClipOf(*holder), {8, -2, 0}, {12, 2, 6});
  ExpectBox(WorldClipOf(*cell), {8, -2, 0}, {12, 2, 6});

  // A box of the column's own: the two intersect.
  Ref<ClipBox> own = column->AddComponent<ClipBox>();
  own->min = {-2.0f, -2.0f, 1.0f};
  own->max = {0.0f, 2.0f, 2.0f};
  // The column sits at world x 10 + 2 * 0.5 = 11, so its own box spans x 7..11, y -4..4 and z
  // 2..4. Cutting that with the window leaves x 8..11 and y -2..2.
  ExpectBox(WorldClipOf(*cell), {8, -2, 2}, {11, 2, 4});

  // Turned a quarter about Y: the world box holds the turned corners.
  column->transform().SetLocalEulerAngles({0.0f, 90.0f, 0.0f});
  // The quarter turn maps local z 1..2 onto world x, giving 11 + 2..4 = 13..15, and local x -2..0
  // onto world z 0..4.
  ExpectBox(own->BoundsThrough(column->transform().localToWorld()), {13, -4, 0}, {15, 4, 4});

  // A switched-off box clips nothing; boxes that miss each other leave nothing.
  own->SetEnabled(false);
  ExpectBox(WorldClipOf(*cell), {8, -2, 0}, {12, 2, 6});
  own->SetEnabled(true);
  column->transform().SetLocalEulerAngles({0.0f, 0.0f, 0.0f});
  own->min = {5.0f, -1.0f, 0.0f};
  own->max = {6.0f, 1.0f, 1.0f};
  // The box now spans x 21..23, beyond the window's 12. The result must be a present but empty
  // box, because no value would mean not clipped at all.
  ASSERT_TRUE(WorldClipOf(*cell).has_value());
  EXPECT_TRUE(WorldClipOf(*cell)->empty());
}

TEST_F(WidgetsTest, RectTransformSizeChangeIsAnnounced) {
  Ref<RectTransform> rt = obj->AddComponent<RectTransform>();
  Ref<SizeWatcher> w = obj->AddComponent<SizeWatcher>();
  rt->SetSizeDelta({801, 480});
  // Setting the same size again sends no message, hence one change for two calls.
  rt->SetSizeDelta({801, 480});
  EXPECT_EQ(w->changes, 1);
  rt->pivot = {0, 1};
  // The rect is x, y, width, height relative to the pivot. With the pivot at the top left, the
  // lower edge lies 480 below it.
  EXPECT_EQ(rt->rect(), glm::vec4(0, -480, 801, 480));
  obj->transform().SetLocalPosition({0, 0, 5});
  // The anchored position covers x and y only; the depth set just before must survive.
  rt->SetAnchoredPosition({-20, 30});
  EXPECT_EQ(rt->anchoredPosition(), glm::vec2(-20, 30));
  EXPECT_EQ(obj->transform().localPosition().z, 5.0f);
}

TEST_F(WidgetsTest, CanvasOfFindsTheNearestCanvasAbove) {
  ObjectRef ui = GameObject::Create("ui");
  Ref<Canvas> canvas = ui->AddComponent<Canvas>();
  ObjectRef panel = GameObject::Create("panel", ui);
  ObjectRef label = GameObject::Create("label", panel);
  EXPECT_EQ(Canvas::Of(*label), canvas);
  // The search begins at the object itself, so a canvas finds its own component.
  EXPECT_EQ(Canvas::Of(*ui), canvas);
  EXPECT_FALSE(Canvas::Of(*obj));
}

}  // namespace
}  // namespace slots
