// Scene objects: named nodes with ordered children, a transform and components.
//
// Ownership: a scene owns its root objects, an object owns its children and its
// components. Everything else refers to objects through ObjectRef (see handle.h), which
// reads as empty once the object is destroyed. Destroy() marks an object; the engine
// sweeps marked objects at the end of the frame (or after the given delay), calling
// OnDisable/OnDestroy on their components and ending their timed tasks.
//
// Transforms use GLM value types. Rotation is a quaternion; Euler angles are degrees,
// applied in Z, X, Y order like most engines (q = qY * qX * qZ; local = T * R * S), and
// read back in [0, 360). World values are derived from the parent chain on demand and
// cached until something above changes.
#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/handle.h"

namespace slots {

class GameObject;
class Component;
class Scene;
using ObjectRef = Ref<GameObject>;

namespace detail {
struct Access;
}

// One argument of a named call (SendMessage, Invoke). Empty when the call has none.
struct Arg {
  enum class Kind { None, Bool, Int, Float, Text };
  Kind kind = Kind::None;
  bool b = false;
  int i = 0;
  float f = 0;
  std::string s;

  Arg() = default;
  Arg(bool v) : kind(Kind::Bool), b(v) {}
  Arg(int v) : kind(Kind::Int), i(v) {}
  Arg(float v) : kind(Kind::Float), f(v) {}
  Arg(const char* v) : kind(Kind::Text), s(v) {}
  Arg(std::string v) : kind(Kind::Text), s(std::move(v)) {}
};

class Transform {
 public:
  glm::vec3 localPosition() const { return localPosition_; }
  glm::quat localRotation() const { return localRotation_; }
  glm::vec3 localEulerAngles() const;  // degrees
  glm::vec3 localScale() const { return localScale_; }
  void SetLocalPosition(glm::vec3 p);
  void SetLocalRotation(glm::quat q);
  void SetLocalEulerAngles(glm::vec3 degrees);
  void SetLocalScale(glm::vec3 s);

  glm::vec3 position() const;     // world
  glm::quat rotation() const;     // world
  glm::vec3 eulerAngles() const;  // world, degrees
  glm::vec3 lossyScale() const;   // world scale, ignoring shear
  void SetPosition(glm::vec3 world);
  void SetRotation(glm::quat world);
  void SetEulerAngles(glm::vec3 worldDegrees);

  glm::mat4 localToWorld() const;
  glm::mat4 worldToLocal() const;
  glm::vec3 TransformPoint(glm::vec3 local) const;
  glm::vec3 InverseTransformPoint(glm::vec3 world) const;

  GameObject& gameObject() const { return *owner_; }

 private:
  friend class GameObject;
  friend struct detail::Access;
  void Dirty();
  void UpdateWorld() const;
  GameObject* owner_ = nullptr;
  glm::vec3 localPosition_{0.0f};
  glm::quat localRotation_{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 localScale_{1.0f};
  mutable glm::mat4 world_{1.0f};
  mutable glm::quat worldRotation_{1.0f, 0.0f, 0.0f, 0.0f};
  mutable glm::mat4 worldInverse_{1.0f};  // of world_, made when first asked for
  mutable bool worldDirty_ = true;
  mutable bool inverseDirty_ = true;
};

class GameObject : public std::enable_shared_from_this<GameObject> {
 public:
  // A new empty object at the world origin, unrotated, unit scale, active. With a parent
  // it is placed under it (as its last child) keeping that world placement; without one
  // it is a root object of the current scene. The returned Ref is valid until the object
  // is destroyed.
  static ObjectRef Create(std::string name, ObjectRef parent = {});

  ~GameObject();
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;

  const std::string& name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  ObjectRef ref() { return ObjectRef(weak_from_this(), this); }

  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }

  // Active state. activeInHierarchy is true when this object and all its parents are
  // active. Changing it runs OnEnable/OnDisable of the affected components (and Awake of
  // components that have never been active); deactivating ends their timed tasks.
  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  void SetActive(bool active);

  // Hierarchy. SetParent(empty) makes the object a root of its scene; it becomes the last
  // child (or root). keepWorld keeps the world placement (position, rotation, scale;
  // scale axis by axis, so it is approximate under a rotated non-uniform parent scale);
  // otherwise the local values stay. Putting an object under itself or its own
  // descendant is a programmer error (asserts; ignored in release).
  ObjectRef parent() const;
  void SetParent(ObjectRef parent, bool keepWorld = true);
  size_t childCount() const { return children_.size(); }
  ObjectRef GetChild(size_t index) const;       // empty when out of range
  ObjectRef Find(std::string_view path) const;  // direct child by name, "a/b" walks down; empty when missing
  size_t siblingIndex() const;
  std::vector<ObjectRef> children() const;
  // The child itself, for walks that run every frame (no handle is made, nothing counted):
  // nullptr when out of range or already destroyed. Valid until the hierarchy changes.
  GameObject* ChildAt(size_t index) const {
    return index < children_.size() && children_[index]->alive_ ? children_[index].get() : nullptr;
  }

  // Components. AddComponent creates the component on this object; when the object is
  // active (and no scene build is in progress) its Awake and OnEnable run at once.
  template <class T, class... Args>
  Ref<T> AddComponent(Args&&... args);
  template <class T>
  Ref<T> GetComponent() const;
  // This object first, then its children depth-first in hierarchy order.
  template <class T>
  Ref<T> GetComponentInChildren(bool includeInactive = false) const;
  template <class T>
  std::vector<Ref<T>> GetComponentsInChildren(bool includeInactive = false) const;
  const std::vector<std::shared_ptr<Component>>& components() const { return components_; }

  // Named call with an optional argument: every component of this object that has an
  // operation of that name runs it. An object without such an operation ignores it.
  void SendMessage(std::string_view operation, const Arg& arg = {});

  bool IsAlive() const { return alive_; }
  bool IsDestroyPending() const { return destroyPending_; }
  bool survivesLoad() const { return survivesLoad_; }  // see DontDestroyOnLoad
  Scene* scene() const { return scene_; }

 private:
  friend class Scene;
  friend class Engine;
  friend class Transform;
  friend struct detail::Access;
  friend ObjectRef Instantiate(ObjectRef, ObjectRef, bool);
  friend void Destroy(ObjectRef, float);
  friend void DontDestroyOnLoad(ObjectRef);
  struct Token {};

 public:
  GameObject(Token, std::string name, Scene* scene);  // use Create()

 private:
  void AttachComponent(std::shared_ptr<Component> c);
  void UpdateActiveInHierarchy(bool parentActive);
  void DirtyTransforms();
  template <class T>
  void CollectInChildren(std::vector<Ref<T>>& out, bool includeInactive, bool firstOnly) const;

  std::string name_;
  Scene* scene_ = nullptr;
  Transform transform_;
  std::weak_ptr<GameObject> parent_;
  GameObject* parentPtr_ = nullptr;  // parent_'s target, set with it
  // The parent without touching its counts (transforms ask for it on every move); nullptr
  // for a root, or once the parent is gone.
  GameObject* ParentPtr() const { return parent_.expired() ? nullptr : parentPtr_; }
  std::vector<std::shared_ptr<GameObject>> children_;
  std::vector<std::shared_ptr<Component>> components_;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = true;
  bool alive_ = true;
  bool destroyPending_ = false;
  bool sweeping_ = false;      // its OnDisable/OnDestroy are running: no reactivation
  bool survivesLoad_ = false;  // a root kept across scene replacement
  // No component in this subtree will ever want a frame (each has found its Update and
  // LateUpdate empty, which it stays): the per-frame list's rebuild skips the whole subtree.
  // Set by that rebuild; cleared on this object and everything above it when a component or
  // a child is added below (detail::Access::MarkFramed). Set on an object means set on all
  // of its descendants.
  bool frameless_ = false;
};

// A copy of a template object: its components (each copied with its field values through
// Clone) and all its children, recursively, with their names and active states. The
// copy is placed under parent (empty: a root of the current scene) as its last child;
// keepWorld keeps the template's world placement, otherwise its local values are kept.
// References inside component fields (Refs, handles) are copied as they are: they still
// point where the template's point, even into the template itself. Each copied
// component's gameObject() is its copy. Awake/OnEnable of the copy's components run after
// the whole copy exists, when it is active. Copying an empty Ref is a programmer error.
ObjectRef Instantiate(ObjectRef original, ObjectRef parent = {}, bool keepWorld = false);

// Marks the object (and its children) for destruction at the end of this frame (the
// sweep, step 7 of engine.h; called between frames: the next frame's), or at the sweep of
// the first frame at or past delay seconds of game time from now. Until then it works
// as before; then its components get OnDisable and OnDestroy, their tasks and delayed
// calls end and every Ref to it, its children and their components reads empty. An empty
// Ref is ignored.
void Destroy(ObjectRef object, float delay = 0.0f);

// Keeps the object across scene loads: when a scene replaces the current one, the object
// (with its children, components, their tasks and delayed calls) moves into the new scene
// as one of its first roots instead of ending; no hook of its components runs for the move.
// An object under a parent is first made a root (keeping its world placement), since a
// parent that ends would take it along. It ends only by Destroy or with the engine. Tweens
// are not carried: the tween pass ends every tween at a load. An empty Ref is ignored.
void DontDestroyOnLoad(ObjectRef object);

}  // namespace slots

#include "platform/object_inl.h"
