// Ref<T>: a handle to something the scene can destroy (an object, a component).
//
// A Ref never keeps its target alive. Once the target is destroyed (at the end of the
// frame in which Destroy was called, or when its scene unloads) every Ref to it reads
// as empty: `if (ref)` is false and get() returns nullptr. Dereferencing an empty Ref is
// a programmer error and asserts. Refs are cheap to copy and compare by target.
//
// Reading a Ref is the hottest thing a frame does (every `->`), so it does not lock the
// weak pointer: the target's address is kept beside it, and the target is known to be
// there while the weak pointer has not expired (a plain load of the owners' count, no
// atomic read-modify-write). Scene objects live and die on one thread at a time, the
// engine's owner (Engine::TakeOwnership), which alone reads Refs to them, so nothing can
// free the target between that check and the use, the same guarantee a lock() that is
// dropped at once gave.
#pragma once

#include <cassert>
#include <memory>

namespace slots {

template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  explicit Ref(const std::shared_ptr<T>& p) : ptr_(p), raw_(p.get()) {}
  // For a target that hands out Refs to itself (GameObject::ref): its own weak pointer and
  // address, with no owning pointer made on the way.
  Ref(std::weak_ptr<T> w, T* self) : ptr_(std::move(w)), raw_(self) {}
  template <class U>
  requires std::is_convertible_v<U*, T*> Ref(const Ref<U>& other)
      : ptr_(other.weak()), raw_(other.get()) {}  // a dead target's address is not converted

  T* get() const { return (raw_ && !ptr_.expired() && raw_->IsAlive()) ? raw_ : nullptr; }
  explicit operator bool() const { return get() != nullptr; }
  T* operator->() const {
    T* p = get();
    assert(p && "dereferencing an empty Ref");
    return p;
  }
  T& operator*() const { return *operator->(); }

  void reset() {
    ptr_.reset();
    raw_ = nullptr;
  }
  const std::weak_ptr<T>& weak() const { return ptr_; }
  std::shared_ptr<T> lock() const { return get() ? ptr_.lock() : nullptr; }

  friend bool operator==(const Ref& a, const Ref& b) {
    return !a.ptr_.owner_before(b.ptr_) && !b.ptr_.owner_before(a.ptr_);
  }

 private:
  std::weak_ptr<T> ptr_;
  T* raw_ = nullptr;  // where the target is while ptr_ has not expired
};

}  // namespace slots
