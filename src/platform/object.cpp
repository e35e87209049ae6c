// Scene objects: transforms, hierarchy, activation, copies and destruction.
//
// Index:
//   Transform      local values, cached world matrix and rotation, Euler conversion
//   GameObject     creation, hierarchy, activation, components, named calls
//   Instantiate    template copies
//   Destroy        marking (the sweep is in engine.cpp)
#include <algorithm>
#include <cassert>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

#include "platform/component.h"
#include "platform/engine.h"
#include "platform/engine_local.h"
#include "platform/object.h"

namespace slots {

namespace {

float NormalizeDegrees(float d) {
  d = std::fmod(d, 360.0f);
  if (d < 0) d += 360.0f;
  // Round-off just below a full turn reads as 0, as it does going the other way.
  if (d >= 360.0f - 1e-4f) d = 0;
  return d;
}

glm::quat EulerToQuat(glm::vec3 degrees) {
  glm::vec3 r = glm::radians(degrees);
  return glm::angleAxis(r.y, glm::vec3(0, 1, 0)) * glm::angleAxis(r.x, glm::vec3(1, 0, 0)) *
         glm::angleAxis(r.z, glm::vec3(0, 0, 1));
}

// Inverse of EulerToQuat. With R = Ry(b) Rx(a) Rz(c): R[1][2] = -sin a,
// R[0][2] = sin b cos a, R[2][2] = cos b cos a, R[1][0] = cos a sin c, R[1][1] = cos a cos c
// (row, column). GLM stores columns, so R[row][col] is m[col][row].
glm::vec3 QuatToEuler(glm::quat q) {
  glm::mat3 m = glm::mat3_cast(glm::normalize(q));
  float s = std::clamp(-m[2][1], -1.0f, 1.0f);
  float a = std::asin(s);
  float b, c;
  if (std::abs(s) < 0.9999995f) {
    b = std::atan2(m[2][0], m[2][2]);
    c = std::atan2(m[0][1], m[1][1]);
  } else {  // gimbal lock: put the whole turn into y
    b = std::atan2(-m[0][2], m[0][0]);
    c = 0;
  }
  glm::vec3 d = glm::degrees(glm::vec3(a, b, c));
  return {NormalizeDegrees(d.x), NormalizeDegrees(d.y), NormalizeDegrees(d.z)};
}

glm::mat4 Compose(glm::vec3 p, glm::quat r, glm::vec3 s) {
  glm::mat4 m = glm::mat4_cast(r);
  m[0] *= s.x;
  m[1] *= s.y;
  m[2] *= s.z;
  m[3] = glm::vec4(p, 1.0f);
  return m;
}

float SafeDivide(float a, float b) { return b == 0.0f ? 0.0f : a / b; }

}  // namespace

// --- Transform ----------------------------------------------------------------------------

void Transform::Dirty() {
  // A clean node has clean ancestors, so a dirty node's subtree is already dirty.
  if (worldDirty_) return;
  worldDirty_ = true;
  for (auto& child : owner_->children_) child->transform_.Dirty();
}

void Transform::UpdateWorld() const {
  if (!worldDirty_) return;
  glm::mat4 local = Compose(localPosition_, localRotation_, localScale_);
  GameObject* parent = owner_ ? owner_->ParentPtr() : nullptr;
  if (parent) {
    const Transform& pt = parent->transform_;
    pt.UpdateWorld();
    world_ = pt.world_ * local;
    worldRotation_ = glm::normalize(pt.worldRotation_ * localRotation_);
  } else {
    world_ = local;
    worldRotation_ = localRotation_;
  }
  worldDirty_ = false;
  inverseDirty_ = true;
}

glm::vec3 Transform::localEulerAngles() const { return QuatToEuler(localRotation_); }

void Transform::SetLocalPosition(glm::vec3 p) {
  localPosition_ = p;
  Dirty();
}

void Transform::SetLocalRotation(glm::quat q) {
  localRotation_ = glm::normalize(q);
  Dirty();
}

void Transform::SetLocalEulerAngles(glm::vec3 degrees) { SetLocalRotation(EulerToQuat(degrees)); }

void Transform::SetLocalScale(glm::vec3 s) {
  localScale_ = s;
  Dirty();
}

glm::vec3 Transform::position() const {
  UpdateWorld();
  return glm::vec3(world_[3]);
}

glm::quat Transform::rotation() const {
  UpdateWorld();
  return worldRotation_;
}

glm::vec3 Transform::eulerAngles() const { return QuatToEuler(rotation()); }

glm::vec3 Transform::lossyScale() const {
  UpdateWorld();
  // Undo the world rotation; what is left on the diagonal is the scale along each axis.
  glm::mat3 m = glm::mat3_cast(glm::inverse(worldRotation_)) * glm::mat3(world_);
  return {m[0][0], m[1][1], m[2][2]};
}

void Transform::SetPosition(glm::vec3 world) {
  GameObject* parent = owner_ ? owner_->ParentPtr() : nullptr;
  if (parent) {
    SetLocalPosition(glm::vec3(parent->transform_.worldToLocal() * glm::vec4(world, 1.0f)));
  } else {
    SetLocalPosition(world);
  }
}

void Transform::SetRotation(glm::quat world) {
  GameObject* parent = owner_ ? owner_->ParentPtr() : nullptr;
  if (parent) {
    SetLocalRotation(glm::inverse(parent->transform_.rotation()) * world);
  } else {
    SetLocalRotation(world);
  }
}

void Transform::SetEulerAngles(glm::vec3 worldDegrees) { SetRotation(EulerToQuat(worldDegrees)); }

glm::mat4 Transform::localToWorld() const {
  UpdateWorld();
  return world_;
}

// Kept with the world matrix: a child moved in world space every frame (a float, a flying
// coin) asks its parent for it each time.
glm::mat4 Transform::worldToLocal() const {
  UpdateWorld();
  if (inverseDirty_) {
    worldInverse_ = glm::inverse(world_);
    inverseDirty_ = false;
  }
  return worldInverse_;
}

glm::vec3 Transform::TransformPoint(glm::vec3 local) const {
  UpdateWorld();
  return glm::vec3(world_ * glm::vec4(local, 1.0f));
}

glm::vec3 Transform::InverseTransformPoint(glm::vec3 world) const {
  return glm::vec3(worldToLocal() * glm::vec4(world, 1.0f));
}

// --- GameObject ---------------------------------------------------------------------------

GameObject::GameObject(Token, std::string name, Scene* scene) : name_(std::move(name)), scene_(scene) {
  transform_.owner_ = this;
}

GameObject::~GameObject() {
  // Components can outlive their object only through a shared_ptr someone locked; make
  // sure they read as dead and never reach back into this object.
  for (auto& c : components_) {
    c->owner_ = nullptr;
    c->alive_ = false;
  }
}

ObjectRef GameObject::Create(std::string name, ObjectRef parent) {
  auto& e = detail::CurrentImpl();
  Scene* scene = e.scene.get();
  auto o = std::make_shared<GameObject>(Token{}, std::move(name), scene);
  scene->roots_.push_back(o);
  ObjectRef ref(o);
  if (parent) o->SetParent(parent, true);
  return ref;
}

void GameObject::SetActive(bool active) {
  if (activeSelf_ == active) return;
  activeSelf_ = active;
  if (!alive_ || sweeping_) return;
  auto parent = parent_.lock();
  bool parentActive = parent ? parent->activeInHierarchy_ : true;
  if ((parentActive && active) == activeInHierarchy_) return;
  UpdateActiveInHierarchy(parentActive);
  detail::Access::ReconcileSubtree(*this);
}

void GameObject::UpdateActiveInHierarchy(bool parentActive) {
  activeInHierarchy_ = parentActive && activeSelf_;
  for (auto& child : children_) child->UpdateActiveInHierarchy(activeInHierarchy_);
}

void GameObject::DirtyTransforms() { transform_.Dirty(); }

ObjectRef GameObject::parent() const {
  auto p = parent_.lock();
  return p ? ObjectRef(p) : ObjectRef();
}

void GameObject::SetParent(ObjectRef parentRef, bool keepWorld) {
  if (!alive_) return;
  std::shared_ptr<GameObject> newParent = parentRef.lock();
  for (auto p = newParent; p; p = p->parent_.lock()) {
    if (p.get() == this) {
      assert(!"SetParent would put an object under itself");
      return;
    }
  }
  auto oldParent = parent_.lock();
  if (oldParent == newParent) return;  // both empty: already a root

  glm::vec3 worldPos = transform_.position();
  glm::quat worldRot = transform_.rotation();
  glm::vec3 worldScale = transform_.lossyScale();

  // Take the owning pointer out of the old container.
  std::shared_ptr<GameObject> self = shared_from_this();
  auto& from = oldParent ? oldParent->children_ : scene_->roots_;
  from.erase(std::remove(from.begin(), from.end(), self), from.end());

  if (newParent) {
    newParent->children_.push_back(self);
    detail::Access::MarkFramed(newParent.get());
    parent_ = newParent;
    parentPtr_ = newParent.get();
    if (newParent->scene_ != scene_) {
      // Keep the scene pointer of the whole subtree in step with its new home.
      std::vector<GameObject*> stack{this};
      while (!stack.empty()) {
        GameObject* o = stack.back();
        stack.pop_back();
        o->scene_ = newParent->scene_;
        for (auto& c : o->children_) stack.push_back(c.get());
      }
    }
  } else {
    parent_.reset();
    parentPtr_ = nullptr;
    scene_->roots_.push_back(self);
  }

  transform_.Dirty();
  if (keepWorld) detail::Access::PlaceWorld(transform_, newParent.get(), worldPos, worldRot, worldScale);

  auto& e = detail::CurrentImpl();
  e.liveDirty = true;  // depth-first order changed

  bool parentActive = newParent ? newParent->activeInHierarchy_ : true;
  if ((parentActive && activeSelf_) != activeInHierarchy_ && !sweeping_) {
    UpdateActiveInHierarchy(parentActive);
    detail::Access::ReconcileSubtree(*this);
  }
}

ObjectRef GameObject::GetChild(size_t index) const {
  return index < children_.size() ? ObjectRef(children_[index]) : ObjectRef();
}

ObjectRef GameObject::Find(std::string_view path) const {
  const GameObject* at = this;
  while (at && !path.empty()) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    const GameObject* next = nullptr;
    for (auto& c : at->children_) {
      if (c->alive_ && c->name_ == part) {
        next = c.get();
        break;
      }
    }
    at = next;
  }
  if (!at || at == this) return {};
  return ObjectRef(const_cast<GameObject*>(at)->shared_from_this());
}

size_t GameObject::siblingIndex() const {
  auto parent = parent_.lock();
  const auto& list = parent ? parent->children_ : scene_->roots_;
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].get() == this) return i;
  }
  return 0;
}

std::vector<ObjectRef> GameObject::children() const {
  std::vector<ObjectRef> out;
  out.reserve(children_.size());
  for (auto& c : children_) {
    if (c->alive_) out.emplace_back(c);
  }
  return out;
}

void GameObject::AttachComponent(std::shared_ptr<Component> c) {
  assert(!c->owner_ && "a component belongs to one object");
  c->owner_ = this;
  components_.push_back(c);
  detail::Access::MarkFramed(this);
  if (alive_ && !sweeping_) detail::Access::Reconcile(*c);
}

void GameObject::SendMessage(std::string_view operation, const Arg& arg) {
  // By index: an operation may add components (they get the call too).
  for (size_t i = 0; i < components_.size(); ++i) {
    std::shared_ptr<Component> c = components_[i];
    if (c->IsAlive()) c->Call(operation, arg);
  }
}

void detail::Access::PlaceWorld(Transform& t, GameObject* parent, glm::vec3 position, glm::quat rotation,
                                glm::vec3 scale) {
  if (parent) {
    const Transform& pt = parent->transform_;
    t.localPosition_ = glm::vec3(pt.worldToLocal() * glm::vec4(position, 1.0f));
    t.localRotation_ = glm::normalize(glm::inverse(pt.rotation()) * rotation);
    glm::vec3 ps = pt.lossyScale();
    t.localScale_ = {SafeDivide(scale.x, ps.x), SafeDivide(scale.y, ps.y), SafeDivide(scale.z, ps.z)};
  } else {
    t.localPosition_ = position;
    t.localRotation_ = rotation;
    t.localScale_ = scale;
  }
  t.worldDirty_ = false;  // Dirty() must reach the subtree
  t.Dirty();
}

// --- Instantiate and Destroy --------------------------------------------------------------

void detail::Access::Copy(const GameObject& from, GameObject& to) {
  to.activeSelf_ = from.activeSelf_;
  to.transform_.localPosition_ = from.transform_.localPosition_;
  to.transform_.localRotation_ = from.transform_.localRotation_;
  to.transform_.localScale_ = from.transform_.localScale_;
  // Attached without their hooks: those run once the whole copy is placed.
  for (auto& c : from.components_) {
    if (!c->alive_) continue;
    std::shared_ptr<Component> copy = c->Clone();
    copy->owner_ = &to;
    to.components_.push_back(std::move(copy));
  }
  for (auto& child : from.children_) {
    if (!child->alive_) continue;
    auto o = std::make_shared<GameObject>(GameObject::Token{}, child->name_, to.scene_);
    o->parent_ = to.weak_from_this();
    o->parentPtr_ = &to;
    to.children_.push_back(o);
    Copy(*child, *o);
  }
}

ObjectRef Instantiate(ObjectRef original, ObjectRef parent, bool keepWorld) {
  std::shared_ptr<GameObject> src = original.lock();
  assert(src && "Instantiate of an empty or destroyed object");
  if (!src) return {};
  auto& e = detail::CurrentImpl();

  ++e.buildDepth;
  auto root = std::make_shared<GameObject>(GameObject::Token{}, src->name_, e.scene.get());
  detail::Access::Copy(*src, *root);

  std::shared_ptr<GameObject> p = parent.lock();
  Scene* scene = p ? p->scene_ : e.scene.get();
  if (root->scene_ != scene) {
    std::vector<GameObject*> stack{root.get()};
    while (!stack.empty()) {
      GameObject* o = stack.back();
      stack.pop_back();
      o->scene_ = scene;
      for (auto& c : o->children_) stack.push_back(c.get());
    }
  }
  if (p) {
    root->parent_ = p;
    root->parentPtr_ = p.get();
    p->children_.push_back(root);
    detail::Access::MarkFramed(p.get());
  } else {
    scene->roots_.push_back(root);
  }
  if (keepWorld) {
    const Transform& st = src->transform_;
    detail::Access::PlaceWorld(root->transform_, p.get(), st.position(), st.rotation(), st.lossyScale());
  }
  root->UpdateActiveInHierarchy(p ? p->activeInHierarchy_ : true);
  e.liveDirty = true;
  ObjectRef ref(root);
  // Queue the copy's components in creation order (depth-first), then run their
  // Awake/OnEnable unless an enclosing scene build is still going.
  detail::Access::ReconcileSubtree(*root);
  --e.buildDepth;
  detail::Access::FlushActivations();
  return ref;
}

void Destroy(ObjectRef object, float delay) {
  std::shared_ptr<GameObject> o = object.lock();
  if (!o || o->sweeping_) return;
  auto& e = detail::CurrentImpl();
  if (delay > 0.0f) {
    e.delayedDestroys.push_back({o, e.time + static_cast<double>(delay)});
    return;
  }
  std::vector<GameObject*> stack{o.get()};
  while (!stack.empty()) {
    GameObject* g = stack.back();
    stack.pop_back();
    g->destroyPending_ = true;
    for (auto& c : g->children_) stack.push_back(c.get());
  }
  e.destroyQueue.push_back(o);
}

}  // namespace slots

namespace slots {

void DontDestroyOnLoad(ObjectRef object) {
  std::shared_ptr<GameObject> o = object.lock();
  if (!o || o->sweeping_) return;
  if (o->parent()) o->SetParent({}, true);
  o->survivesLoad_ = true;
}

}  // namespace slots
