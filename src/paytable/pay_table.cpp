// PayTable: registration and the page builders. The rows are copies of each page's template;
// a copy's view still points at the template's widgets (a copy keeps the references it was
// made with), so each is pointed at its own before it is filled.
#include "paytable/pay_table.h"

#include <vector>

#include "paytable/pay_items.h"
#include "platform/engine.h"

namespace slots {

Ref<PayTable> PayTable::Instance;

namespace {

// Child indices from `root` down to `inside`; false when `inside` is not in root's subtree.
bool PathTo(const GameObject& root, const GameObject& inside, std::vector<size_t>& path) {
  path.clear();
  const GameObject* o = &inside;
  while (o != &root) {
    const ObjectRef parent = o->parent();
    if (!parent) return false;
    path.insert(path.begin(), o->siblingIndex());
    o = parent.get();
  }
  return true;
}

ObjectRef Follow(const ObjectRef& root, const std::vector<size_t>& path) {
  ObjectRef o = root;
  for (size_t i : path) {
    if (!o) return {};
    o = o->GetChild(i);
  }
  return o;
}

// The object in `copy` that stands where `inTemplate` stands in `templ`; `inTemplate` itself
// when it lies outside the template.
ObjectRef Counterpart(const ObjectRef& inTemplate, const ObjectRef& templ, const ObjectRef& copy) {
  std::vector<size_t> path;
  if (!inTemplate || !PathTo(*templ, *inTemplate, path)) return inTemplate;
  return Follow(copy, path);
}

template <class T>
Ref<T> Counterpart(const Ref<T>& inTemplate, const ObjectRef& templ, const ObjectRef& copy) {
  if (!inTemplate) return {};
  const ObjectRef o = Counterpart(inTemplate->object(), templ, copy);
  return o ? o->GetComponent<T>() : Ref<T>();
}

void Rebind(ItemPay& v, const ObjectRef& t, const ObjectRef& c) {
  v.sprite = Counterpart(v.sprite, t, c);
  v.label = Counterpart(v.label, t, c);
  v.value = Counterpart(v.value, t, c);
  v.credits = Counterpart(v.credits, t, c);
}
void Rebind(ItemRule& v, const ObjectRef& t, const ObjectRef& c) {
  v.sprite = Counterpart(v.sprite, t, c);
  v.description = Counterpart(v.description, t, c);
}
void Rebind(ItemBonus& v, const ObjectRef& t, const ObjectRef& c) {
  v.sprite = Counterpart(v.sprite, t, c);
  v.description = Counterpart(v.description, t, c);
}
void Rebind(ItemLine& v, const ObjectRef& t, const ObjectRef& c) {
  v.pointLine = Counterpart(v.pointLine, t, c);
  v.number = Counterpart(v.number, t, c);
}

// Removes the built rows beside `templ`, then makes `count` filled copies of it in order and
// hides it. The old rows go at once from the page (hidden now, destroyed at the frame's end).
template <class View>
void Build(const ObjectRef& templ, int32_t count) {
  if (!templ) return;
  const ObjectRef parent = templ->parent();
  if (parent) {
    for (const ObjectRef& child : parent->children()) {
      if (child == templ) continue;
      child->SetActive(false);
      Destroy(child);
    }
  }
  for (int32_t i = 0; i < count; ++i) {
    const ObjectRef copy = Instantiate(templ, parent, false);
    copy->SetName(templ->name() + std::to_string(i));
    if (const Ref<View> view = copy->GetComponent<View>()) {
      Rebind(*view, templ, copy);
      view->UpdateData(i);
    }
    copy->SetActive(true);
  }
  templ->SetActive(false);
}

}  // namespace

void PayTable::Awake() {
  BindInstance(Instance);
  CreateBonus();
  CreateLine();
  CreatePay();
  CreateRule();
}

void PayTable::CreatePay() { Build<ItemPay>(itemPay, static_cast<int32_t>(settingPays.size())); }
void PayTable::CreateRule() { Build<ItemRule>(itemRule, static_cast<int32_t>(settingRules.size())); }
void PayTable::CreateBonus() { Build<ItemBonus>(itemBonus, static_cast<int32_t>(settingBonus.size())); }
void PayTable::CreateLine() { Build<ItemLine>(itemLine, kPaylineCount); }

void PayTable::ShowCredits(double lineBet) {
  if (!itemPay || !itemPay->parent()) return;
  for (const ObjectRef& row : itemPay->parent()->children()) {
    if (row == itemPay || row->IsDestroyPending()) continue;
    if (const Ref<ItemPay> view = row->GetComponent<ItemPay>()) view->ShowCredits(lineBet);
  }
}

}  // namespace slots
