// Template members of GameObject (included at the end of object.h).
//
// Component may still be incomplete here (component.h includes object.h), so every use
// of a component goes through an expression that depends on T and is checked where the
// template is used, by which point the caller has included component.h.
#pragma once

#include <type_traits>

namespace slots {

template <class T, class... Args>
Ref<T> GameObject::AddComponent(Args&&... args) {
  static_assert(std::is_base_of_v<Component, T>, "AddComponent needs a Component type");
  auto c = std::make_shared<T>(std::forward<Args>(args)...);
  AttachComponent(c);
  return Ref<T>(c);
}

template <class T>
Ref<T> GameObject::GetComponent() const {
  for (const auto& c : components_) {
    T* p = dynamic_cast<T*>(c.get());
    if (p && p->IsAlive()) return Ref<T>(std::shared_ptr<T>(c, p));
  }
  return {};
}

template <class T>
void GameObject::CollectInChildren(std::vector<Ref<T>>& out, bool includeInactive, bool firstOnly) const {
  if (!alive_ || (!includeInactive && !activeInHierarchy_)) return;
  for (const auto& c : components_) {
    T* p = dynamic_cast<T*>(c.get());
    if (p && p->IsAlive()) {
      out.push_back(Ref<T>(std::shared_ptr<T>(c, p)));
      if (firstOnly) return;
    }
  }
  for (const auto& child : children_) {
    child->CollectInChildren(out, includeInactive, firstOnly);
    if (firstOnly && !out.empty()) return;
  }
}

template <class T>
Ref<T> GameObject::GetComponentInChildren(bool includeInactive) const {
  std::vector<Ref<T>> found;
  CollectInChildren(found, includeInactive, true);
  return found.empty() ? Ref<T>() : found.front();
}

template <class T>
std::vector<Ref<T>> GameObject::GetComponentsInChildren(bool includeInactive) const {
  std::vector<Ref<T>> found;
  CollectInChildren(found, includeInactive, false);
  return found;
}

}  // namespace slots
