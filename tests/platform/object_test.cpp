// Scene objects: hook order, build mode, destruction and refs, template copies, lookup,
// named calls and transforms.
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>
#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/engine.h"

namespace slots {
namespace {

using Log = std::vector<std::string>;

// Writes every hook into a shared log as "<tag>.<Hook>".
class Recorder : public ComponentOf<Recorder> {
 public:
  Recorder(Log* log, std::string tag) : log_(log), tag_(std::move(tag)) {}
  void Awake() override { Note("Awake"); }
  void OnEnable() override { Note("OnEnable"); }
  void Start() override { Note("Start"); }
  void Update() override { Note("Update"); }
  void LateUpdate() override { Note("LateUpdate"); }
  void OnDisable() override { Note("OnDisable"); }
  void OnDestroy() override { Note("OnDestroy"); }
  // Returns true only for the operation it knows; false tells the caller that the name is not
  // handled here. An integer argument is appended, so Ping with 4 is logged as Ping4, and other
  // kinds add nothing.
  bool Call(std::string_view operation, const Arg& arg) override {
    if (operation != "Ping") return false;
    Note("Ping" + (arg.kind == Arg::Kind::Int ? std::to_string(arg.i) : std::string()));
    return true;
  }

 private:
  void Note(const std::string& what) { log_->push_back(tag_ + "." + what); }
  // Not owned, so the log must outlive the component. Instantiate copies this pointer and the tag
  // along with the component, so a copy writes to the same log under the same tag as its template.
  Log* log_;
  std::string tag_;
};

// Carries one plain value and one reference, enough to show how each is treated when a template is
// copied.
class Plain : public ComponentOf<Plain> {
 public:
  int value = 0;
  ObjectRef target;
};

// A second type without state, used to show that lookup goes by type and that a disabled flag
// survives copying.
class Other : public ComponentOf<Other> {};

// Awake looks for the child's component: a copy must exist in full before Awake runs.
class FindsChildOnAwake : public ComponentOf<FindsChildOnAwake> {
 public:
  void Awake() override { foundChild = static_cast<bool>(gameObject().GetComponentInChildren<Plain>()); }
  bool foundChild = false;
};

class Lifecycle : public ::testing::Test {
 protected:
  Log log;  // outlives the engine: teardown hooks still write to it
  Engine engine;
};

// Awake and OnEnable run inside AddComponent, before it returns. Start waits for the next frame
// and comes before that frame's Update; the second Step shows that it is not repeated.
TEST_F(Lifecycle, OutsideBuildAwakeAndEnableAtOnceStartNextFrame) {
  ObjectRef o = GameObject::Create("o");
  o->AddComponent<Recorder>(&log, "a");
  EXPECT_EQ(log, (Log{"a.Awake", "a.OnEnable"}));
  log.clear();
  engine.Step();
  EXPECT_EQ(log, (Log{"a.Start", "a.Update", "a.LateUpdate"}));
  log.clear();
  engine.Step();
  EXPECT_EQ(log, (Log{"a.Update", "a.LateUpdate"}));
  log.clear();
  Destroy(o);
  engine.Step();  // still updated in the frame of the Destroy, swept at its end
  EXPECT_EQ(log, (Log{"a.Update", "a.LateUpdate", "a.OnDisable", "a.OnDestroy"}));
}

TEST_F(Lifecycle, BuildModeDefersAwakeAndEnableUntilTheSceneExists) {
  engine.BuildScene("s", [&] {
    ObjectRef first = GameObject::Create("first");
    first->AddComponent<Recorder>(&log, "a");
    ObjectRef hidden = GameObject::Create("hidden");
    // Switched off before the component is added, so the recorder on it has no reason to wake with
    // the scene.
    hidden->SetActive(false);
    hidden->AddComponent<Recorder>(&log, "hidden");
    ObjectRef second = GameObject::Create("second", first);
    second->AddComponent<Recorder>(&log, "b");
    auto off = second->AddComponent<Recorder>(&log, "off");
    // The object is active and only the component is off. That is enough to hold back OnEnable and
    // Start, but not Awake.
    off->SetEnabled(false);
    EXPECT_TRUE(log.empty()) << "no hook may run inside the builder";
  });
  // Every Awake (creation order, active objects only) before any OnEnable; the disabled
  // component wakes but is not enabled.
  EXPECT_EQ(log, (Log{"a.Awake", "b.Awake", "off.Awake", "a.OnEnable", "b.OnEnable"}));
  log.clear();
  // Each phase goes through the whole scene before the next one begins: both Starts, then both
  // Updates, then both LateUpdates. A LateUpdate can therefore rely on the Updates of that frame
  // being done.
  engine.Step();
  EXPECT_EQ(log, (Log{"a.Start", "b.Start", "a.Update", "b.Update", "a.LateUpdate", "b.LateUpdate"}));

  log.clear();
  // FindObject also finds inactive objects. Activating this one runs the Awake it missed, followed
  // by OnEnable, inside the call and without waiting for a frame.
  engine.scene().FindObject("hidden")->SetActive(true);
  EXPECT_EQ(log, (Log{"hidden.Awake", "hidden.OnEnable"}));
}

TEST_F(Lifecycle, CopiesMadeByABuilderWakeWithTheRestOfTheScene) {
  engine.BuildScene("s", [&] {
    ObjectRef tmpl = GameObject::Create("template");
    tmpl->SetActive(false);
    tmpl->AddComponent<Recorder>(&log, "t");
    ObjectRef copy = Instantiate(tmpl);
    // The copy takes over the template's inactive state, so it has to be switched on before it can
    // wake.
    copy->SetActive(true);
    GameObject::Create("after")->AddComponent<Recorder>(&log, "after");
    EXPECT_TRUE(log.empty());
  });
  // The single t.Awake comes from the copy, since the template stays inactive. The copy was made
  // before the last object and so wakes ahead of it.
  EXPECT_EQ(log, (Log{"t.Awake", "after.Awake", "t.OnEnable", "after.OnEnable"}));
}

// A component counts as on only if its own flag, its object and the objects above are all on. The
// hooks follow changes of that combined state, not of the single flags.
TEST_F(Lifecycle, ActivationAndEnabledFlagsRunEnableAndDisableOnce) {
  ObjectRef parent = GameObject::Create("parent");
  ObjectRef child = GameObject::Create("child", parent);
  auto c = child->AddComponent<Recorder>(&log, "c");
  // Uses up Start now, so that a repeated one would stand out later.
  engine.Step();
  log.clear();

  // This alone changes the combined state; the two calls that switch off the child and the
  // component find it already off and log nothing.
  parent->SetActive(false);
  EXPECT_FALSE(child->activeInHierarchy());
  EXPECT_TRUE(child->activeSelf());
  child->SetActive(false);  // already inactive in the hierarchy: nothing more
  c->SetEnabled(false);
  EXPECT_EQ(log, (Log{"c.OnDisable"}));
  engine.Step();
  EXPECT_EQ(log, (Log{"c.OnDisable"})) << "no Update while inactive";

  log.clear();
  parent->SetActive(true);  // the child itself is still off
  c->SetEnabled(true);
  EXPECT_TRUE(log.empty());
  // The last of the three switches to come back on, so OnEnable runs here and not at the two
  // before it.
  child->SetActive(true);
  EXPECT_EQ(log, (Log{"c.OnEnable"})) << "Awake and Start run once only";
  log.clear();
  engine.Step();
  EXPECT_EQ(log, (Log{"c.Update", "c.LateUpdate"}));
}

TEST_F(Lifecycle, ReparentingUnderAnInactiveObjectDisables) {
  ObjectRef off = GameObject::Create("off");
  off->SetActive(false);
  ObjectRef o = GameObject::Create("o");
  o->AddComponent<Recorder>(&log, "o");
  log.clear();
  // Moving under an inactive parent changes the combined state just as SetActive would, though the
  // object's own flag stays on.
  o->SetParent(off);
  EXPECT_FALSE(o->activeInHierarchy());
  // An empty ref as parent makes the object a root again.
  o->SetParent({});
  EXPECT_TRUE(o->activeInHierarchy());
  EXPECT_EQ(log, (Log{"o.OnDisable", "o.OnEnable"}));
}

TEST_F(Lifecycle, UpdateFollowsDepthFirstSceneOrder) {
  ObjectRef b = GameObject::Create("b");
  ObjectRef a = GameObject::Create("a");
  b->AddComponent<Recorder>(&log, "b");
  a->AddComponent<Recorder>(&log, "a");
  ObjectRef a1 = GameObject::Create("a1", a);
  a1->AddComponent<Recorder>(&log, "a1");
  engine.Step();
  // Order comes from the place in the tree, with a parent ahead of its children. The Step before
  // this has used up the Starts, so only Update and LateUpdate are logged below.
  a->SetParent(b);  // now b, a, a1
  log.clear();
  engine.Step();
  EXPECT_EQ(log, (Log{"b.Update", "a.Update", "a1.Update", "b.LateUpdate", "a.LateUpdate", "a1.LateUpdate"}));
}

TEST(Destroy, RefsOfTheObjectItsComponentsAndChildrenReadEmptyAfterTheSweep) {
  Engine engine;
  ObjectRef root = GameObject::Create("root");
  ObjectRef child = GameObject::Create("child", root);
  ObjectRef grandchild = GameObject::Create("grandchild", child);
  Ref<Plain> rootPart = root->AddComponent<Plain>();
  Ref<Plain> deepPart = grandchild->AddComponent<Plain>();
  ObjectRef keeper = GameObject::Create("keeper");

  // Destroy only marks the object; the sweep at the end of the frame removes it. Code that runs in
  // between can still use the refs, and descendants already report that they are pending.
  Destroy(root);
  EXPECT_TRUE(root && child && rootPart && deepPart) << "nothing goes before the sweep";
  EXPECT_TRUE(grandchild->IsDestroyPending());
  engine.Step();
  EXPECT_FALSE(root);
  EXPECT_FALSE(child);
  EXPECT_FALSE(grandchild);
  EXPECT_FALSE(rootPart);
  EXPECT_FALSE(deepPart);
  EXPECT_EQ(root.get(), nullptr);
  EXPECT_TRUE(keeper);
  // Only the keeper is left, so the destroyed root has also gone from the scene's list.
  EXPECT_EQ(engine.scene().roots().size(), 1u);
}

// Refs kept after their objects are freed (here with the engine) read empty, converted or not.
TEST(Destroy, RefsThatOutliveTheObjectsMemoryReadEmpty) {
  // Declared outside the inner block so that the refs outlive the engine and everything it owns.
  ObjectRef object;
  Ref<Plain> part;
  {
    Engine engine;
    object = GameObject::Create("o");
    part = object->AddComponent<Plain>();
    const Ref<Component> asComponent = part;
    EXPECT_TRUE(asComponent && asComponent == Ref<Component>(part));
  }
  EXPECT_FALSE(object);
  EXPECT_FALSE(part);
  // Converting a ref whose target is gone must not touch the freed object, and must keep its
  // identity for the comparison below.
  const Ref<Component> converted = part;
  EXPECT_FALSE(converted);
  EXPECT_EQ(part.lock(), nullptr);
  EXPECT_TRUE(converted == Ref<Component>(part)) << "still the same (gone) target";
  // Equality compares which target was meant, not whether it still lives. A ref to a gone object
  // therefore differs from one that was never set, although both read as empty.
  EXPECT_FALSE(converted == Ref<Component>());
}

TEST(Destroy, DestroyingAChildLeavesTheParent) {
  Engine engine;
  ObjectRef parent = GameObject::Create("parent");
  ObjectRef child = GameObject::Create("child", parent);
  Destroy(child);
  engine.Step();
  EXPECT_TRUE(parent);
  // The sweep also takes the child out of its parent's list, so no dead entry remains.
  EXPECT_EQ(parent->childCount(), 0u);
}

TEST(Destroy, AfterADelayOfGameTime) {
  Engine engine;
  ObjectRef o = GameObject::Create("o");
  Destroy(o, 0.5f);
  // The steps 0.25, 0.125 and 0.125 are exact in binary and add up to exactly 0.5, so rounding
  // cannot shift the frame of the removal.
  engine.Step(0.25f);
  EXPECT_TRUE(o);
  engine.Step(0.125f);
  EXPECT_TRUE(o);
  engine.Step(0.125f);  // game time reaches 0.5: swept at the end of this frame
  EXPECT_FALSE(o);
}

TEST(Instantiate, CopiesComponentsChildrenAndActiveStates) {
  Engine engine;
  ObjectRef other = GameObject::Create("other");
  ObjectRef tmpl = GameObject::Create("Template");
  auto part = tmpl->AddComponent<Plain>();
  part->value = 7;
  // Points outside the template, so the copy must refer to this same object and not to a duplicate
  // of it.
  part->target = other;
  tmpl->AddComponent<Other>()->SetEnabled(false);
  ObjectRef shape = GameObject::Create("Shape", tmpl);
  shape->AddComponent<Plain>()->value = 3;
  ObjectRef choice = GameObject::Create("Choice", tmpl);
  // Only this object's own flag is off. The effect below keeps its flag on, and in the copy it
  // must be inactive through its parent.
  choice->SetActive(false);
  GameObject::Create("Effect", choice);

  ObjectRef copy = Instantiate(tmpl);
  ASSERT_TRUE(copy);
  EXPECT_NE(copy, tmpl);
  EXPECT_EQ(copy->name(), "Template");
  auto copied = copy->GetComponent<Plain>();
  ASSERT_TRUE(copied);
  EXPECT_NE(copied, part);
  EXPECT_EQ(copied->value, 7);
  EXPECT_EQ(copied->target, other) << "references are copied as they are";
  // The copied component must belong to the new object and not still point back at the template's.
  EXPECT_EQ(&copied->gameObject(), copy.get());
  EXPECT_FALSE(copy->GetComponent<Other>()->enabled());

  ASSERT_EQ(copy->childCount(), 2u);
  ObjectRef copiedShape = copy->Find("Shape");
  ASSERT_TRUE(copiedShape);
  EXPECT_NE(copiedShape, shape);
  EXPECT_EQ(copiedShape->parent(), copy);
  EXPECT_EQ(copiedShape->GetComponent<Plain>()->value, 3);
  EXPECT_FALSE(copy->Find("Choice")->activeSelf());
  EXPECT_TRUE(copy->Find("Choice/Effect"));
  EXPECT_FALSE(copy->Find("Choice/Effect")->activeInHierarchy());
}

// The flag in both templates is false, so a true value in a copy can only come from the copy's own
// Awake. In the first case that runs at SetActive, in the second inside Instantiate, after the
// children have been copied.
TEST(Instantiate, AwakeRunsWhenTheWholeCopyExists) {
  Engine engine;
  ObjectRef tmpl = GameObject::Create("t");
  tmpl->SetActive(false);  // a template sits inactive in the scene
  tmpl->AddComponent<FindsChildOnAwake>();
  GameObject::Create("child", tmpl)->AddComponent<Plain>();
  ObjectRef copy = Instantiate(tmpl);
  copy->SetActive(true);
  EXPECT_TRUE(copy->GetComponent<FindsChildOnAwake>()->foundChild);

  ObjectRef activeTmpl = GameObject::Create("t2");
  activeTmpl->AddComponent<FindsChildOnAwake>();  // Awake at once: no child yet
  GameObject::Create("child", activeTmpl)->AddComponent<Plain>();
  EXPECT_FALSE(activeTmpl->GetComponent<FindsChildOnAwake>()->foundChild);
  EXPECT_TRUE(Instantiate(activeTmpl)->GetComponent<FindsChildOnAwake>()->foundChild);
}

TEST(Instantiate, PlacementKeepsLocalOrWorldValues) {
  Engine engine;
  ObjectRef holder = GameObject::Create("holder");
  holder->transform().SetLocalPosition({10, 0, 0});
  holder->transform().SetLocalScale({2, 2, 2});
  ObjectRef tmpl = GameObject::Create("t");
  tmpl->transform().SetLocalPosition({1, 2, 3});
  tmpl->transform().SetLocalScale({4, 4, 4});

  // Local values are kept and the holder is applied on top: x is 10 + 2 * 1 = 12, y is 2 * 2 = 4,
  // z is 2 * 3 = 6, and the scale is 2 * 4 = 8.
  ObjectRef local = Instantiate(tmpl, holder, false);
  EXPECT_EQ(local->parent(), holder);
  EXPECT_EQ(local->transform().localPosition(), glm::vec3(1, 2, 3));
  EXPECT_EQ(local->transform().position(), glm::vec3(12, 4, 6));
  EXPECT_EQ(local->transform().lossyScale(), glm::vec3(8, 8, 8));

  // World values are kept, so the local ones are worked back through the holder: x is (1 - 10) / 2
  // = -4.5, y is 2 / 2 = 1 and z is 3 / 2 = 1.5.
  ObjectRef world = Instantiate(tmpl, holder, true);
  EXPECT_EQ(world->transform().position(), glm::vec3(1, 2, 3));
  EXPECT_EQ(world->transform().localPosition(), glm::vec3(-4.5f, 1, 1.5f));
  EXPECT_EQ(world->transform().lossyScale(), glm::vec3(4, 4, 4));

  ObjectRef root = Instantiate(tmpl);
  EXPECT_FALSE(root->parent());
  EXPECT_EQ(root->transform().position(), glm::vec3(1, 2, 3));
}

TEST(Lookup, GetComponentInChildrenSearchesDepthFirstAndSkipsInactive) {
  Engine engine;
  ObjectRef root = GameObject::Create("root");
  ObjectRef a = GameObject::Create("a", root);
  ObjectRef a1 = GameObject::Create("a1", a);
  ObjectRef b = GameObject::Create("b", root);
  auto inA1 = a1->AddComponent<Plain>();
  auto inB = b->AddComponent<Plain>();
  EXPECT_EQ(root->GetComponentInChildren<Plain>(), inA1) << "a's subtree comes before b";
  EXPECT_FALSE(root->GetComponentInChildren<Other>());

  auto onRoot = root->AddComponent<Plain>();
  EXPECT_EQ(root->GetComponentInChildren<Plain>(), onRoot) << "the object itself first";
  // The full visiting order is the object itself, then a with its subtree, then b.
  EXPECT_EQ(root->GetComponentsInChildren<Plain>(), (std::vector<Ref<Plain>>{onRoot, inA1, inB}));

  // Hides a1 as well, although its own flag is still on.
  a->SetActive(false);
  EXPECT_EQ(root->GetComponentsInChildren<Plain>(), (std::vector<Ref<Plain>>{onRoot, inB}));
  EXPECT_EQ(root->GetComponentsInChildren<Plain>(true).size(), 3u);
  // The starting object is held to the same rule: it is inactive, so even a search from it finds
  // nothing unless inactive objects are asked for.
  EXPECT_EQ(a->GetComponentInChildren<Plain>(), Ref<Plain>());
  EXPECT_EQ(a->GetComponentInChildren<Plain>(true), inA1);
}

// Find walks a path one direct child at a time. FindObject looks for the first part anywhere in
// the scene, and a leading slash ties that part to the roots. Failed lookups give an empty ref, as
// does a child index past the end.
TEST(Lookup, FindByNameAndPath) {
  Engine engine;
  ObjectRef machine = GameObject::Create("Machine");
  ObjectRef line = GameObject::Create("Line001", machine);
  ObjectRef tile = GameObject::Create("Tile003", line);
  ObjectRef shape = GameObject::Create("Shape", tile);
  ObjectRef other = GameObject::Create("Other");
  ObjectRef shape2 = GameObject::Create("Shape", other);

  EXPECT_EQ(machine->Find("Line001"), line);
  EXPECT_EQ(machine->Find("Line001/Tile003/Shape"), shape);
  EXPECT_FALSE(machine->Find("Tile003")) << "Find looks at direct children";
  EXPECT_FALSE(machine->Find("Line001/Nope"));
  EXPECT_FALSE(machine->Find(""));
  EXPECT_EQ(machine->GetChild(0), line);
  EXPECT_FALSE(machine->GetChild(1));

  Scene& scene = engine.scene();
  EXPECT_EQ(scene.FindObject("Shape"), shape) << "depth-first: Machine's subtree comes first";
  // The longer path passes over the first Shape, whose parent has another name.
  EXPECT_EQ(scene.FindObject("Other/Shape"), shape2);
  EXPECT_EQ(scene.FindObject("/Machine/Line001"), line);
  // Line001 exists, but not as a root.
  EXPECT_FALSE(scene.FindObject("/Line001"));
  EXPECT_FALSE(scene.FindObject("Missing"));
}

TEST(NamedCalls, ReachTheOperationAndAreIgnoredWhereMissing) {
  Log log;  // outlives the engine: teardown hooks still write to it
  Engine engine;
  ObjectRef o = GameObject::Create("o");
  o->AddComponent<Plain>();
  o->AddComponent<Recorder>(&log, "r");
  log.clear();
  // The first component does not handle the name; the call still reaches the recorder behind it.
  o->SendMessage("Ping", 4);
  o->SendMessage("Missing", true);
  // An object without components ignores the call too.
  GameObject::Create("empty")->SendMessage("Ping");
  EXPECT_EQ(log, (Log{"r.Ping4"}));
}

TEST(TransformTest, WorldValuesFollowTheParentChain) {
  Engine engine;
  ObjectRef parent = GameObject::Create("parent");
  ObjectRef child = GameObject::Create("child", parent);
  child->transform().SetLocalPosition({1, 0, 0});
  parent->transform().SetLocalPosition({0, 5, 0});
  parent->transform().SetLocalEulerAngles({0, 0, 90});
  parent->transform().SetLocalScale({2, 2, 2});
  // Scale, then rotation, then translation: (1, 0, 0) doubles to (2, 0, 0), the quarter turn about
  // z makes it (0, 2, 0), and the parent's offset gives (0, 7, 0).
  glm::vec3 p = child->transform().position();
  EXPECT_NEAR(p.x, 0, 1e-5);
  EXPECT_NEAR(p.y, 7, 1e-5);
  EXPECT_NEAR(child->transform().eulerAngles().z, 90, 1e-3);

  // The cache is invalidated from above.
  parent->transform().SetLocalPosition({0, 0, 0});
  // The position was read before the parent moved, so a stale cached value would still give 7
  // here.
  EXPECT_NEAR(child->transform().position().y, 2, 1e-5);

  child->transform().SetPosition({4, 4, 4});
  EXPECT_NEAR(child->transform().position().x, 4, 1e-5);
  EXPECT_NEAR(child->transform().position().z, 4, 1e-5);
  // Out to world space and back must return the starting point, so the two conversions have to be
  // exact inverses up to rounding.
  glm::vec3 back = child->transform().InverseTransformPoint(child->transform().TransformPoint({1, 2, 3}));
  EXPECT_NEAR(back.y, 2, 1e-5);

  // World moves go through the parent's inverse, which follows the parent (and what is above it).
  ObjectRef grand = GameObject::Create("grand");
  // Keeps the parent's local values, so from here on a move of the new top object shifts the whole
  // chain.
  parent->SetParent(grand, false);
  // Two different offsets, because an inverse cached during the first round would put the child in
  // the wrong place in the second.
  for (const glm::vec3 moved : {glm::vec3(10, 0, 0), glm::vec3(0, -3, 1)}) {
    grand->transform().SetLocalPosition(moved);
    child->transform().SetPosition({4, 4, 4});
    const glm::vec3 at = child->transform().position();
    EXPECT_NEAR(at.x, 4, 1e-4);
    EXPECT_NEAR(at.y, 4, 1e-4);
    EXPECT_NEAR(at.z, 4, 1e-4);
  }
}

TEST(TransformTest, SetParentKeepsWorldOrLocalPlacement) {
  Engine engine;
  ObjectRef base = GameObject::Create("base");
  base->transform().SetLocalPosition({3, 0, 0});
  base->transform().SetLocalEulerAngles({0, 90, 0});
  ObjectRef kept = GameObject::Create("kept");
  kept->transform().SetLocalPosition({1, 1, 1});
  ObjectRef local = GameObject::Create("local");
  local->transform().SetLocalPosition({1, 1, 1});

  // To stay in place under a base turned by 90 degrees, the object needs a new local position and
  // an opposite local turn; the checks below see only the unchanged world values.
  kept->SetParent(base, true);
  local->SetParent(base, false);
  glm::vec3 kp = kept->transform().position();
  EXPECT_NEAR(kp.x, 1, 1e-5);
  EXPECT_NEAR(kp.y, 1, 1e-5);
  EXPECT_NEAR(kp.z, 1, 1e-5);
  EXPECT_NEAR(glm::length(glm::vec3(kept->transform().eulerAngles())), 0, 1e-3);
  EXPECT_EQ(local->transform().localPosition(), glm::vec3(1, 1, 1));
  // The turn about y takes (1, 1, 1) to (1, 1, -1), and the base's offset of 3 makes that (4, 1,
  // -1).
  glm::vec3 lp = local->transform().position();  // turned a quarter about y, then moved
  EXPECT_NEAR(lp.x, 4, 1e-5);
  EXPECT_NEAR(lp.z, -1, 1e-5);

  // A new object under a parent keeps its world origin placement.
  ObjectRef made = GameObject::Create("made", base);
  EXPECT_NEAR(glm::length(made->transform().position()), 0, 1e-5);
  // Children are numbered in the order they were attached: kept is 0, local is 1 and this one is
  // 2.
  EXPECT_EQ(made->siblingIndex(), 2u);
}

TEST(TransformTest, EulerAnglesApplyZThenXThenY) {
  Engine engine;
  // The temporary ref does not own the object. The scene keeps it alive, so this reference stays
  // valid as long as the engine does.
  Transform& t = GameObject::Create("t")->transform();
  struct Case {
    glm::vec3 set;
    glm::vec3 read;
  };
  // Angles read back in the range from 0 up to 360, so -90 returns as 270 and 370 as 10.
  const Case cases[] = {
      {{10, 20, 30}, {10, 20, 30}},
      {{0, 0, -90}, {0, 0, 270}},
      {{0, 370, 0}, {0, 10, 0}},
      {{45, 0, 0}, {45, 0, 0}},
  };
  for (const Case& c : cases) {
    t.SetLocalEulerAngles(c.set);
    glm::vec3 r = t.localEulerAngles();
    EXPECT_NEAR(r.x, c.read.x, 1e-3) << c.set.x << "," << c.set.y << "," << c.set.z;
    EXPECT_NEAR(r.y, c.read.y, 1e-3) << c.set.x << "," << c.set.y << "," << c.set.z;
    EXPECT_NEAR(r.z, c.read.z, 1e-3) << c.set.x << "," << c.set.y << "," << c.set.z;
  }
  // Z first, then X: the y axis turned by z = 90 points along -x, and a turn about x
  // afterwards does not move it.
  t.SetLocalEulerAngles({90, 0, 90});
  // The order decides the result: with X first, the y axis would turn to z, the turn about z would
  // leave it there, and x would be 0 instead of -1.
  glm::vec3 up = t.localRotation() * glm::vec3(0, 1, 0);
  EXPECT_NEAR(up.x, -1, 1e-5);
}

}  // namespace
}  // namespace slots
