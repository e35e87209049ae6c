// Tween pool and pass.
//
// Records live in fixed blocks (stable addresses: a callback may make new tweens while its own
// record runs). `order_` lists the independent tweens and sequences in the order they were
// made; sequence members are driven by their sequence. Killing only marks a record (its
// generation moves on, so handles read empty); records are reset and their slots reused in
// the sweep after a pass, never while one of their callbacks may still be running.
#include "platform/tween.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <glm/gtc/quaternion.hpp>
#include <limits>

#include "platform/engine.h"

namespace slots::tween {

namespace {

// "At or past" allows for the float steps the clock is summed from.
constexpr double kTimeSlack = 1e-6;

// Kind decides which fields of a record count: the transform kinds use from/to or the quaternions,
// Path kinds use points and lengths, Float and Double use dfrom/dto, and Sequence uses members and
// intervals.
enum class Kind : uint8_t { Move, MoveLocal, Rotate, RotateLocal, Scale, Path, PathLocal, Float, Double, Sequence };
// A record goes Free to Active in New, Active to Dead in MarkDead, and Dead to Free in Sweep. A
// Dead record keeps its fields, so end values and last callbacks can still be taken from it.
enum class State : uint8_t { Free, Active, Dead };

// Names a member tween by slot and generation, as a handle does, so a member that ended or was
// killed is simply not found any more. Several members may share one step; they run side by side.
struct Member {
  uint32_t slot;
  uint32_t generation;
  uint32_t step;
};

struct Record {
  // Never 0, because Find takes 0 as an empty handle. It survives Reset, so old handles to a
  // reused slot do not match the new tween.
  uint32_t generation = 1;
  uint32_t self = 0;  // own slot
  State state = State::Free;
  Kind kind = Kind::Float;
  RotateMode rotateMode = RotateMode::Shortest;
  PathType pathType = PathType::CatmullRom;
  LoopType loopType = LoopType::Restart;
  Ease ease = Ease::Default;
  bool started = false;
  // Set once by Adopt and cleared only by Reset. Pass skips such records, since their sequence
  // updates them; without that they would be updated twice.
  bool inSequence = false;
  float duration = 0;
  float delay = 0;
  int loops = 1;
  int resolution = 10;
  double origin = 0;  // game time the delay counts from

  // Target (moved object) or owner object; owner component.
  std::weak_ptr<GameObject> objectWeak;
  // The raw pointer serves for quick comparison and access, but may be followed only after the
  // weak reference beside it has been checked. Float, Double and Sequence records keep their owner
  // here, not something they move.
  GameObject* object = nullptr;
  std::weak_ptr<Component> componentWeak;
  Component* component = nullptr;

  glm::vec3 from{0.0f}, to{0.0f};
  glm::quat qfrom{1, 0, 0, 0}, qto{1, 0, 0, 0};
  // Held as double for both value kinds, so a Float tween is interpolated in double and narrowed
  // only when its callback is called.
  double dfrom = 0, dto = 0;
  std::function<void(float)> onFloat;
  std::function<void(double)> onDouble;
  std::function<void()> onUpdate;
  std::function<void()> onComplete;

  std::vector<glm::vec3> points;  // path: the start point is put in front when it begins
  std::vector<float> lengths;     // path: arc length at each sample

  // Sequence.
  std::vector<Member> members;
  std::vector<float> intervals;  // per step: the least time it lasts
  uint32_t step = 0;
  double stepStart = 0;
  double stepLength = 0;

  // The expired test has to come first, because the raw pointer may dangle once the object is
  // gone. A record with neither object nor component counts as alive until it ends or is killed.
  bool Alive() const {
    if (object && (objectWeak.expired() || !object->IsAlive())) return false;
    if (component && (componentWeak.expired() || !component->IsAlive())) return false;
    return true;
  }
  // Leaves out the delay. Endless loops give infinity, which no elapsed time reaches, so the end
  // test in Update and the step length in BeginStep need no special case.
  double TotalDuration() const {
    return loops < 0 ? std::numeric_limits<double>::infinity() : double(duration) * loops;
  }
};

// Gives p1 at t = 0 and p2 at t = 1; p0 and p3 only shape the curve. The slope at p1 is (p2 - p0)
// / 2, so neighbouring segments meet without a corner.
glm::vec3 CatmullRom(glm::vec3 p0, glm::vec3 p1, glm::vec3 p2, glm::vec3 p3, float t) {
  float t2 = t * t, t3 = t2 * t;
  return 0.5f * ((2.0f * p1) + (p2 - p0) * t + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * t2 +
                 (3.0f * p1 - p0 - 3.0f * p2 + p3) * t3);
}

// Records in fixed blocks: addresses never move (a callback may make tweens while its own
// record is in use) and neighbouring records share cache lines.
class RecordStore {
 public:
  // Counts the slots handed out so far, not the room in the blocks, and never goes down: ended
  // tweens give their slots back through the pool's free list.
  size_t size() const { return size_; }
  Record& operator[](size_t i) { return (*blocks_[i / kBlock])[i % kBlock]; }
  const Record& operator[](size_t i) const { return (*blocks_[i / kBlock])[i % kBlock]; }
  Record& emplace_back() {
    // A new block is needed exactly when the size is a multiple of 64: slot 63 is the last of
    // block 0, slot 64 opens block 1, and slot 130 is entry 2 of block 2. Growing the vector moves
    // only the pointers to the blocks.
    if (size_ % kBlock == 0) blocks_.push_back(std::make_unique<std::array<Record, kBlock>>());
    return (*this)[size_++];
  }

 private:
  static constexpr size_t kBlock = 64;
  std::vector<std::unique_ptr<std::array<Record, kBlock>>> blocks_;
  size_t size_ = 0;
};

// Owns all records and drives them. Handles reach a record only through Find; New makes records,
// MarkDead ends them, and Sweep alone makes their slots free again.
class Pool {
 public:
  static Pool& Get() {
    static Pool pool;
    return pool;
  }

  // Hooks the pass into the current engine once per engine. The hooks hold a token; when
  // an engine ends and drops its hooks, its token expires, so a later engine (even at the
  // same address) is hooked afresh.
  bool EnsureHooked() {
    if (!Engine::HasCurrent()) return false;
    Engine* engine = &Engine::Current();
    // Done before the search, so that an entry left by an ended engine cannot match a new one at
    // the same address.
    std::erase_if(hooks_, [](const Hooked& h) { return h.token.expired(); });
    for (const Hooked& h : hooks_)
      if (h.engine == engine) return true;
    KillEverything();  // tweens of an engine that is not running any more
    // After this function returns, only the two hook lambdas keep the token alive, while hooks_
    // watches it weakly. Storing a shared_ptr in hooks_ would keep it from ever expiring.
    auto token = std::make_shared<int>(0);
    engine->AddTickHook([token](float dt) { Pool::Get().Pass(dt); });
    engine->AddUnloadHook([token] { Pool::Get().KillEverything(); });
    hooks_.push_back({engine, token});
    return true;
  }

  // The one check that a handle is still good. Slot and generation must both match and the record
  // must be Active, so Dead records are not found even while their last callbacks run.
  Record* Find(uint32_t slot, uint32_t generation) {
    if (generation == 0 || slot >= records_.size()) return nullptr;
    Record& r = records_[slot];
    return (r.state == State::Active && r.generation == generation) ? &r : nullptr;
  }

  // A fresh active record, or null when there is no engine.
  Record* New(Kind kind, uint32_t& slotOut) {
    // Must come before a slot is taken, because hooking a new engine kills every active record. On
    // failure slotOut is left unset, so callers test the returned pointer first.
    if (!EnsureHooked()) return nullptr;
    uint32_t slot;
    if (!free_.empty()) {
      slot = free_.back();
      free_.pop_back();
    } else {
      slot = static_cast<uint32_t>(records_.size());
      records_.emplace_back().self = slot;
    }
    Record& r = records_[slot];
    r.state = State::Active;
    r.kind = kind;
    // The delay counts from the making of the tween, not from its first pass. For a sequence
    // member, BeginStep later replaces this with the start of its step.
    r.origin = Time::timeAsDouble();
    order_.push_back(slot);
    ++active_;
    slotOut = slot;
    return &r;
  }

  // Ends a record now. With complete set, it also applies the end value and runs the callbacks; if
  // the object or owner is gone, it falls through to a plain kill that touches neither. The slot
  // is not freed here but in a later sweep.
  void Kill(Record& r, bool complete) {
    if (r.state != State::Active) return;
    if (complete && r.Alive()) {
      if (r.kind == Kind::Sequence) {
        // Members first, in order, each to its end value; then the sequence itself.
        MarkDead(r);
        // The sequence is already Dead here, so a member's callback that kills it again finds
        // nothing and onComplete runs once. Members that ended earlier are not found and are not
        // completed twice.
        for (size_t i = 0; i < r.members.size(); ++i) {
          Member m = r.members[i];
          if (Record* mr = Find(m.slot, m.generation)) Kill(*mr, true);
        }
        Call(r.onComplete);
        return;
      }
      // A tween still in its delay has no start values yet. They are needed even for a jump to the
      // end: a yoyo with 2 loops ends at its start, and a path needs its start point in front.
      if (!r.started) Start(r);
      MarkDead(r);
      ApplyEnd(r);
      Call(r.onUpdate);
      Call(r.onComplete);
      return;
    }
    MarkDead(r);
    if (r.kind == Kind::Sequence) {
      for (const Member& m : r.members)
        if (Record* mr = Find(m.slot, m.generation)) Kill(*mr, false);
    }
  }

  // Walks the records rather than order_, because sequence members may already have been dropped
  // from order_. No callbacks run. Inside a pass or a callback the sweep is left for later, as a
  // record may still be in use.
  void KillEverything() {
    for (size_t i = 0; i < records_.size(); ++i)
      if (records_[i].state == State::Active) MarkDead(records_[i]);
    if (!inPass_ && calls_ == 0) Sweep();
  }

  // With a component given, only tweens owned by that component match. With just an object, a
  // match is a tween that moves it, is owned by it, or is owned by a live component on it. With
  // neither, nothing is killed.
  int KillMatching(const Owner& who, bool complete) {
    GameObject* obj = who.object.get();
    Component* comp = who.component.get();
    if (!obj && !comp) return 0;
    int killed = 0;
    // Kill may run callbacks that make tweens; only the records present now are looked at.
    size_t n = records_.size();
    for (size_t i = 0; i < n; ++i) {
      Record& r = records_[i];
      if (r.state != State::Active) continue;
      bool ownedByObject = false;
      if (!comp && r.component) {
        std::shared_ptr<Component> owner = r.componentWeak.lock();  // it may be gone already
        ownedByObject = owner && owner->IsAlive() && &owner->gameObject() == obj;
      }
      bool match = comp ? r.component == comp : (r.object == obj || ownedByObject);
      if (!match) continue;
      Kill(r, complete);
      ++killed;
    }
    return killed;
  }

  // Goes in the order of making and kills members through their sequence, so a completing kill
  // finishes them in sequence order.
  int KillAllActive(bool complete) {
    int killed = 0;
    size_t n = order_.size();
    for (size_t i = 0; i < n; ++i) {
      Record& r = records_[order_[i]];
      if (r.state != State::Active || r.inSequence) continue;
      // Counted before Kill, which ends the members as well: a sequence with 3 active members adds
      // 4.
      killed += r.kind == Kind::Sequence ? 1 + ActiveMembers(r) : 1;
      Kill(r, complete);
    }
    return killed;
  }

  int ActiveMembers(const Record& seq) {
    int n = 0;
    for (const Member& m : seq.members)
      if (Find(m.slot, m.generation)) ++n;
    return n;
  }

  int active() const { return active_; }

  // Float, Double and Sequence are left out because their object is an owner, not something being
  // moved. A tween still waiting out its delay counts, and so does a sequence member.
  bool IsTweening(const GameObject* obj) const {
    for (size_t i = 0; i < records_.size(); ++i)
      if (const Record& r = records_[i]; r.state == State::Active && r.kind != Kind::Sequence &&
                                         r.kind != Kind::Float && r.kind != Kind::Double && r.object == obj)
        return true;
    return false;
  }

  // Each entry of intervals is one step, and a member belongs to the last step at that time.
  // Append(a), Join(b), Append(c) gives a and b step 0 and c step 1. A Join on an empty sequence
  // opens the first step.
  void Adopt(Record& seq, Record& member, bool join) {
    if (seq.intervals.empty() || !join) seq.intervals.push_back(0.0f);
    member.inSequence = true;
    orderStale_ = true;
    seq.members.push_back({member.self, member.generation, static_cast<uint32_t>(seq.intervals.size() - 1)});
  }

  void Pass(float /*dt*/) {
    inPass_ = true;
    double now = Time::timeAsDouble();
    size_t n = order_.size();  // tweens made during the pass wait for the next one
    for (size_t i = 0; i < n; ++i) {
      // order_ is indexed afresh each time since a callback may make tweens and reallocate it. The
      // record reference stays good because blocks do not move.
      Record& r = records_[order_[i]];
      if (r.state != State::Active || r.inSequence) continue;
      if (r.kind == Kind::Sequence)
        UpdateSequence(r, now);
      else
        Update(r, now);
    }
    inPass_ = false;
    // If the pass was itself run from inside a callback, records wait for a later sweep.
    if (calls_ == 0) Sweep();
  }

 private:
  // The record must be Active, or active_ would drop twice for one tween. Callers do this before
  // the last callbacks, so handles already read empty there and killing the tween again does
  // nothing.
  void MarkDead(Record& r) {
    r.state = State::Dead;
    // After the largest value the count wraps to 0, which Find rejects, so 0 is skipped.
    if (++r.generation == 0) r.generation = 1;
    --active_;
    dead_.push_back(r.self);
    orderStale_ = true;
  }

  // Frees slots and drops their order_ entries together, with no New in between. If an entry
  // stayed behind, a reused slot would be listed twice and updated twice in each pass.
  void Sweep() {
    if (!dead_.empty()) {
      for (uint32_t slot : dead_) {
        Record& r = records_[slot];
        if (r.state != State::Dead) continue;
        Reset(r);
        free_.push_back(slot);
      }
      dead_.clear();
    }
    // Most passes end no tween: the order is walked only after one ended or joined a sequence.
    if (!orderStale_) return;
    orderStale_ = false;
    std::erase_if(order_, [this](uint32_t slot) {
      const Record& r = records_[slot];
      return r.state != State::Active || r.inSequence;
    });
  }

  // Puts back the defaults that a maker does not always set. Fields not named here, such as from,
  // dfrom, origin or stepStart, are written by New, a maker, Start or BeginStep before they are
  // read.
  static void Reset(Record& r) {
    uint32_t generation = r.generation;
    r.state = State::Free;
    r.started = false;
    r.inSequence = false;
    r.ease = Ease::Default;
    r.loopType = LoopType::Restart;
    r.rotateMode = RotateMode::Shortest;
    r.pathType = PathType::CatmullRom;
    r.duration = r.delay = 0;
    r.loops = 1;
    r.resolution = 10;
    r.objectWeak.reset();
    r.object = nullptr;
    r.componentWeak.reset();
    r.component = nullptr;
    r.onFloat = nullptr;
    r.onDouble = nullptr;
    r.onUpdate = nullptr;
    r.onComplete = nullptr;
    r.points.clear();
    r.lengths.clear();
    r.members.clear();
    r.intervals.clear();
    r.step = 0;
    r.generation = generation;
  }

  template <class T>
  void CallWith(const std::function<void(T)>& fn, T value) {
    if (!fn) return;
    // A count rather than a flag, because callbacks nest: one may kill another tween with complete
    // set and so run that tween's callbacks inside itself.
    ++calls_;
    fn(value);
    --calls_;
  }
  void Call(const std::function<void()>& fn) {
    if (!fn) return;
    ++calls_;
    fn();
    --calls_;
  }

  // Reads the start values from the target, the moment the tween begins.
  void Start(Record& r) {
    r.started = true;
    if (!r.object && r.kind != Kind::Float && r.kind != Kind::Double) return;
    switch (r.kind) {
      case Kind::Move: r.from = r.object->transform().position(); break;
      case Kind::MoveLocal: r.from = r.object->transform().localPosition(); break;
      case Kind::Scale: r.from = r.object->transform().localScale(); break;
      case Kind::Rotate:
      case Kind::RotateLocal: {
        Transform& tf = r.object->transform();
        bool world = r.kind == Kind::Rotate;
        r.from = world ? tf.eulerAngles() : tf.localEulerAngles();
        if (r.rotateMode == RotateMode::Shortest) {
          // The target orientation exactly as the transform builds it from Euler angles.
          r.qfrom = world ? tf.rotation() : tf.localRotation();
          if (world) {
            // Sets the target angles, reads back the resulting rotation and restores the old one,
            // so the object does not visibly jump. qfrom has to be read before this, or the start
            // would be lost.
            tf.SetEulerAngles(r.to);
            r.qto = tf.rotation();
            tf.SetRotation(r.qfrom);
          } else {
            tf.SetLocalEulerAngles(r.to);
            r.qto = tf.localRotation();
            tf.SetLocalRotation(r.qfrom);
          }
        }
        break;
      }
      case Kind::Path:
      case Kind::PathLocal: BuildPath(r); break;
      default: break;
    }
  }

  // Turns the points into a table of arc lengths, so PathPoint can move at even speed whatever the
  // spacing of the points. With n segments and res samples in each, lengths holds n * res + 1
  // entries, the first being 0.
  void BuildPath(Record& r) {
    glm::vec3 start = r.kind == Kind::Path ? r.object->transform().position() : r.object->transform().localPosition();
    r.points.insert(r.points.begin(), start);  // capacity was reserved when it was made
    // Repeated points would make zero-length segments; drop them.
    auto last = std::unique(r.points.begin(), r.points.end(), [](glm::vec3 a, glm::vec3 b) {
      return glm::all(glm::lessThan(glm::abs(a - b), glm::vec3(1e-6f)));
    });
    r.points.erase(last, r.points.end());
    r.lengths.clear();
    r.lengths.push_back(0.0f);
    size_t segments = r.points.size() - 1;
    // A straight segment needs no samples between its ends. PathPoint must use the same value,
    // since it works out the segment from the index in lengths.
    int res = r.pathType == PathType::Linear ? 1 : r.resolution;
    glm::vec3 prev = r.points[0];
    for (size_t s = 0; s < segments; ++s) {
      for (int k = 1; k <= res; ++k) {
        glm::vec3 p = SegmentPoint(r, s, float(k) / float(res));
        r.lengths.push_back(r.lengths.back() + glm::length(p - prev));
        prev = p;
      }
    }
  }

  // Needs at least two points and s below the last index. The ends have no outer neighbour, so one
  // is mirrored: points 0 and 4 give p0 = -4 and p3 = 8, which makes a two-point path a straight
  // line.
  static glm::vec3 SegmentPoint(const Record& r, size_t s, float u) {
    const auto& P = r.points;
    if (r.pathType == PathType::Linear) return glm::mix(P[s], P[s + 1], u);
    size_t last = P.size() - 1;
    glm::vec3 p0 = s == 0 ? 2.0f * P[0] - P[1] : P[s - 1];
    glm::vec3 p3 = s + 1 == last ? 2.0f * P[last] - P[last - 1] : P[s + 2];
    return CatmullRom(p0, P[s], P[s + 1], p3, u);
  }

  // Turns a share of the whole length into a point. If dropping repeated points left only one,
  // that point is returned, and progress outside 0 to 1 is held at the path's ends.
  static glm::vec3 PathPoint(const Record& r, float progress) {
    if (r.points.size() < 2 || r.lengths.back() <= 0.0f) return r.points.back();
    progress = std::clamp(progress, 0.0f, 1.0f);
    float target = progress * r.lengths.back();
    // Finds the first sample beyond the target, so j is the last one at or before it. With lengths
    // 0, 2, 2, 5 and target 2, j is 2, which steps over the empty span.
    auto it = std::upper_bound(r.lengths.begin(), r.lengths.end(), target);
    size_t j = it == r.lengths.begin() ? 0 : size_t(it - r.lengths.begin()) - 1;
    if (j >= r.lengths.size() - 1) return r.points.back();
    int res = r.pathType == PathType::Linear ? 1 : r.resolution;
    float span = r.lengths[j + 1] - r.lengths[j];
    float within = span > 0.0f ? (target - r.lengths[j]) / span : 0.0f;
    // With 10 samples per segment, j = 23 and within = 0.5 give segment 2 and u = (3 + 0.5) / 10 =
    // 0.35.
    size_t seg = j / size_t(res);
    float u = (float(j % size_t(res)) + within) / float(res);
    return SegmentPoint(r, seg, u);
  }

  // Writes the value at eased progress e, where 0 is the start and 1 the target. Start must have
  // run, and Update has checked the object before its pointer is used here.
  void Apply(Record& r, float e) {
    switch (r.kind) {
      case Kind::Move: r.object->transform().SetPosition(glm::mix(r.from, r.to, e)); break;
      case Kind::MoveLocal: r.object->transform().SetLocalPosition(glm::mix(r.from, r.to, e)); break;
      case Kind::Scale: r.object->transform().SetLocalScale(glm::mix(r.from, r.to, e)); break;
      case Kind::Rotate:
      case Kind::RotateLocal: {
        Transform& tf = r.object->transform();
        bool world = r.kind == Kind::Rotate;
        // Shortest turns between two orientations. Otherwise the angles themselves are mixed, so
        // going from 0 to 720 degrees makes two full turns.
        if (r.rotateMode == RotateMode::Shortest) {
          glm::quat q = glm::slerp(r.qfrom, r.qto, e);
          world ? tf.SetRotation(q) : tf.SetLocalRotation(q);
        } else {
          glm::vec3 euler = glm::mix(r.from, r.to, e);
          world ? tf.SetEulerAngles(euler) : tf.SetLocalEulerAngles(euler);
        }
        break;
      }
      case Kind::Path: r.object->transform().SetPosition(PathPoint(r, e)); break;
      case Kind::PathLocal: r.object->transform().SetLocalPosition(PathPoint(r, e)); break;
      case Kind::Float: CallWith(r.onFloat, float(r.dfrom + (r.dto - r.dfrom) * double(e))); break;
      case Kind::Double: CallWith(r.onDouble, r.dfrom + (r.dto - r.dfrom) * double(e)); break;
      case Kind::Sequence: break;
    }
  }

  // Sets the exact end value: the target for a forward ending, the start for a yoyo that
  // ends on a backward loop.
  void ApplyEnd(Record& r) {
    // Yoyo loops alternate, so an even count ends on a backward one: 2 loops end at the start, 3
    // at the target. Endless loops have no last loop and count as forward.
    bool backwards = r.loopType == LoopType::Yoyo && r.loops > 0 && r.loops % 2 == 0;
    if (!r.object && r.kind != Kind::Float && r.kind != Kind::Double) return;
    switch (r.kind) {
      case Kind::Move: r.object->transform().SetPosition(backwards ? r.from : r.to); break;
      case Kind::MoveLocal: r.object->transform().SetLocalPosition(backwards ? r.from : r.to); break;
      case Kind::Scale: r.object->transform().SetLocalScale(backwards ? r.from : r.to); break;
      case Kind::Rotate:
      case Kind::RotateLocal: {
        Transform& tf = r.object->transform();
        bool world = r.kind == Kind::Rotate;
        if (backwards && r.rotateMode == RotateMode::Shortest) {
          world ? tf.SetRotation(r.qfrom) : tf.SetLocalRotation(r.qfrom);
        } else {
          glm::vec3 euler = backwards ? r.from : r.to;
          world ? tf.SetEulerAngles(euler) : tf.SetLocalEulerAngles(euler);
        }
        break;
      }
      case Kind::Path:
      case Kind::PathLocal: {
        glm::vec3 p = backwards ? r.points.front() : r.points.back();
        r.kind == Kind::Path ? r.object->transform().SetPosition(p) : r.object->transform().SetLocalPosition(p);
        break;
      }
      case Kind::Float: CallWith(r.onFloat, float(backwards ? r.dfrom : r.dto)); break;
      case Kind::Double: CallWith(r.onDouble, backwards ? r.dfrom : r.dto); break;
      case Kind::Sequence: break;
    }
  }

  // One pass of a single tween. Returns true while it stays active.
  bool Update(Record& r, double now) {
    if (r.state != State::Active) return false;
    if (!r.Alive()) {
      Kill(r, false);
      return false;
    }
    double begin = r.origin + r.delay;
    if (now + kTimeSlack < begin) return true;
    if (!r.started) Start(r);
    double elapsed = now - begin;
    double total = r.TotalDuration();
    if (elapsed + kTimeSlack >= total) {
      // Marked first, so the callbacks see the tween as ended and cannot complete it again. The
      // fields ApplyEnd and the calls use stay in place until the sweep.
      MarkDead(r);
      ApplyEnd(r);
      Call(r.onUpdate);
      Call(r.onComplete);
      return false;
    }
    double d = r.duration;
    // Stays 1 for an endless tween of zero duration, which then applies its target in each pass
    // and avoids a division by zero.
    float fraction = 1.0f;
    if (r.loops == 1) {
      fraction = float(elapsed / d);  // d > 0: a zero duration has completed above
    } else if (d > 0) {
      // With d = 2 and 2.5 seconds elapsed, loop is 1 and the fraction 0.25; a yoyo runs loop 1
      // backwards and turns that into 0.75.
      double loop = std::floor(elapsed / d);
      fraction = float((elapsed - loop * d) / d);
      if (r.loopType == LoopType::Yoyo && std::fmod(loop, 2.0) == 1.0) fraction = 1.0f - fraction;
    }
    // Apply may call user code that kills this tween, so state and generation are compared
    // afterwards before onUpdate runs.
    uint32_t generation = r.generation;
    Apply(r, EaseValue(r.ease, fraction));
    if (r.state == State::Active && r.generation == generation) Call(r.onUpdate);
    return r.state == State::Active && r.generation == generation;
  }

  // Starts all members of the current step at the given time and fixes the step's length: the
  // longest of its interval and each member's delay plus duration. An interval of 1 beside a 2
  // second tween with 0.5 delay gives 2.5.
  void BeginStep(Record& seq, double at) {
    seq.stepStart = at;
    double length = seq.intervals[seq.step];
    for (const Member& m : seq.members) {
      if (m.step != seq.step) continue;
      Record* mr = Find(m.slot, m.generation);
      if (!mr) continue;
      mr->origin = at;
      length = std::max(length, double(mr->delay) + mr->TotalDuration());
    }
    seq.stepLength = length;
  }

  // Runs the current step's members and moves on through as many steps as the time allows.
  // Callbacks may kill the sequence at several points, so state and generation are checked after
  // each.
  void UpdateSequence(Record& seq, double now) {
    if (!seq.Alive()) {
      Kill(seq, false);
      return;
    }
    uint32_t generation = seq.generation;
    double begin = seq.origin + seq.delay;
    if (now + kTimeSlack < begin) return;
    if (!seq.started) {
      seq.started = true;
      seq.step = 0;
      if (!seq.intervals.empty()) BeginStep(seq, begin);
    }
    uint32_t steps = static_cast<uint32_t>(seq.intervals.size());
    while (seq.step < steps) {
      bool running = false;
      for (size_t i = 0; i < seq.members.size(); ++i) {
        // Copied, because a callback may add a tween to this sequence and reallocate members.
        Member m = seq.members[i];
        if (m.step != seq.step) continue;
        // Update has to run for each member; writing this with || would skip the rest once one was
        // running.
        if (Record* mr = Find(m.slot, m.generation)) running |= Update(*mr, now);
        if (seq.state != State::Active || seq.generation != generation) return;  // killed by a callback
      }
      double end = seq.stepStart + seq.stepLength;
      // A step lasts until its members have ended and its length has passed, so a 1 second tween
      // in a step with a 2 second interval still waits for the full 2.
      if (running || now + kTimeSlack < end) break;
      ++seq.step;
      // The next step begins at the planned end, not at now, so frame times do not add up to a
      // drift. If step 0 ends at 10.00 and the pass comes at 10.03, step 1 is already 0.03 in, and
      // the loop updates it in this same pass.
      if (seq.step < steps) BeginStep(seq, end);
    }
    Call(seq.onUpdate);
    if (seq.state != State::Active || seq.generation != generation) return;
    if (seq.step >= steps) {
      MarkDead(seq);
      Call(seq.onComplete);
    }
  }

  RecordStore records_;
  std::vector<uint32_t> order_;
  std::vector<uint32_t> free_;
  std::vector<uint32_t> dead_;
  bool orderStale_ = false;  // order_ may hold a record that ended or joined a sequence
  int active_ = 0;
  bool inPass_ = false;
  int calls_ = 0;  // callbacks running (records are not reset under them)
  struct Hooked {
    Engine* engine;
    std::weak_ptr<int> token;
  };
  std::vector<Hooked> hooks_;
};

}  // namespace

// Turns records into handles and back. Handles carry only slot and generation, so they can be
// copied freely and keep nothing alive.
struct Access {
  static Tween MakeTween(uint32_t slot, const Record& r) {
    Tween t;
    t.slot_ = slot;
    t.generation_ = r.generation;
    return t;
  }
  static Sequence MakeSequence(uint32_t slot, const Record& r) {
    Sequence s;
    s.slot_ = slot;
    s.generation_ = r.generation;
    return s;
  }
  static Record* Get(const Tween& t) { return Pool::Get().Find(t.slot_, t.generation_); }
  static Record* Get(const Sequence& s) { return Pool::Get().Find(s.slot_, s.generation_); }
};

namespace {

// Passes a null record on, so a maker can wrap New and test the result once.
Record* Target(Record* r, const ObjectRef& target) {
  if (!r) return nullptr;
  r->objectWeak = target.weak();
  r->object = target.get();
  return r;
}

// A component takes precedence over an object. With neither, the record has no owner and runs
// until it ends or is killed.
void SetOwner(Record& r, const Owner& owner) {
  if (Component* c = owner.component.get()) {
    r.componentWeak = owner.component.weak();
    r.component = c;
  } else if (GameObject* o = owner.object.get()) {
    r.objectWeak = owner.object.weak();
    r.object = o;
  }
}

// Empty targets are turned away before New, so no slot is taken for them. A negative duration
// becomes 0, and such a tween reaches its target in the first pass after its delay.
Tween MakeTransformTween(Kind kind, const ObjectRef& target, glm::vec3 to, float duration,
                         RotateMode mode = RotateMode::Shortest) {
  if (!target) return {};
  uint32_t slot;
  Record* r = Target(Pool::Get().New(kind, slot), target);
  if (!r) return {};
  r->to = to;
  r->duration = std::max(duration, 0.0f);
  r->rotateMode = mode;
  return Access::MakeTween(slot, *r);
}

Tween MakePath(Kind kind, const ObjectRef& target, std::vector<glm::vec3> points, float duration, PathType type,
               int resolution) {
  if (!target || points.empty()) return {};
  uint32_t slot;
  Record* r = Target(Pool::Get().New(kind, slot), target);
  if (!r) return {};
  r->duration = std::max(duration, 0.0f);
  r->pathType = type;
  r->resolution = std::max(resolution, 1);
  // Room for the start point and every sample, so beginning the tween allocates nothing.
  r->points = std::move(points);
  r->points.reserve(r->points.size() + 1);
  // With n given points the start point makes n segments, hence n * resolution + 1 samples: 3
  // points at resolution 10 need 31.
  r->lengths.reserve(r->points.size() * size_t(r->resolution) + 1);
  return Access::MakeTween(slot, *r);
}

}  // namespace

// The component must already be held by a shared_ptr, or shared_from_this throws. The const is
// cast away so that const members can also name themselves as owner.
Owner::Owner(const Component& c)
    : component(Ref<Component>(std::const_pointer_cast<Component>(c.shared_from_this()))) {}

// --- Tween -------------------------------------------------------------------------------

bool Tween::IsActive() const { return Access::Get(*this) != nullptr; }

// Like the other setters, does nothing once the tween has ended and still returns the handle, so a
// chain of calls can go on.
Tween Tween::SetEase(Ease ease) const {
  if (Record* r = Access::Get(*this)) r->ease = ease;
  return *this;
}
Tween Tween::SetDelay(float seconds) const {
  if (Record* r = Access::Get(*this)) r->delay = std::max(seconds, 0.0f);
  return *this;
}
Tween Tween::SetLoops(int count, LoopType type) const {
  if (Record* r = Access::Get(*this)) {
    // Any negative count means endless and is stored as -1; 0 becomes 1.
    r->loops = count < 0 ? -1 : std::max(count, 1);
    r->loopType = type;
  }
  return *this;
}
Tween Tween::OnUpdate(std::function<void()> callback) const {
  if (Record* r = Access::Get(*this)) r->onUpdate = std::move(callback);
  return *this;
}
Tween Tween::OnComplete(std::function<void()> callback) const {
  if (Record* r = Access::Get(*this)) r->onComplete = std::move(callback);
  return *this;
}
void Tween::Kill(bool complete) const {
  if (Record* r = Access::Get(*this)) Pool::Get().Kill(*r, complete);
}
// Covers all loops but not the delay: 2 seconds with 3 loops gives 6. Endless gives -1, and an
// ended tween 0.
float Tween::Duration() const {
  Record* r = Access::Get(*this);
  if (!r) return 0;
  return r->loops < 0 ? -1.0f : r->duration * float(r->loops);
}

// --- Sequence ----------------------------------------------------------------------------

bool Sequence::IsActive() const { return Access::Get(*this) != nullptr; }

namespace {
Sequence AddMember(const Sequence& s, const Tween& t, bool join) {
  Record* seq = Access::Get(s);
  Record* member = Access::Get(t);
  // If the sequence has ended, the tween is left as it was and runs on its own.
  if (!seq || !member || member == seq) return s;
  assert(!member->inSequence && "a tween can belong to one sequence only");
  assert(!member->started && "hand a tween to a sequence before it begins");
  // With NDEBUG the asserts are gone, and this test still refuses a tween that already has a
  // sequence, which would otherwise be updated by both.
  if (member->inSequence) return s;
  Pool::Get().Adopt(*seq, *member, join);
  return s;
}
}  // namespace

Sequence Sequence::Append(const Tween& t) const { return AddMember(*this, t, false); }
Sequence Sequence::Join(const Tween& t) const { return AddMember(*this, t, true); }
Sequence Sequence::AppendInterval(float seconds) const {
  // Opens a step of its own with no members. A tween joined right after it starts together with
  // the interval, and the step lasts as long as the longer of the two.
  if (Record* r = Access::Get(*this)) r->intervals.push_back(std::max(seconds, 0.0f));
  return *this;
}
Sequence Sequence::SetDelay(float seconds) const {
  if (Record* r = Access::Get(*this)) r->delay = std::max(seconds, 0.0f);
  return *this;
}
Sequence Sequence::OnUpdate(std::function<void()> callback) const {
  if (Record* r = Access::Get(*this)) r->onUpdate = std::move(callback);
  return *this;
}
Sequence Sequence::OnComplete(std::function<void()> callback) const {
  if (Record* r = Access::Get(*this)) r->onComplete = std::move(callback);
  return *this;
}
void Sequence::Kill(bool complete) const {
  if (Record* r = Access::Get(*this)) Pool::Get().Kill(*r, complete);
}
// Adds up the steps by the same rule as BeginStep, leaving out the sequence's own delay. Members
// that have ended are not found and no longer count, so the result can shrink while the sequence
// runs.
float Sequence::Duration() const {
  Record* r = Access::Get(*this);
  if (!r) return 0;
  double total = 0;
  for (uint32_t step = 0; step < r->intervals.size(); ++step) {
    double length = r->intervals[step];
    for (const Member& m : r->members) {
      if (m.step != step) continue;
      if (Record* mr = Pool::Get().Find(m.slot, m.generation))
        length = std::max(length, double(mr->delay) + mr->TotalDuration());
    }
    total += length;
  }
  return std::isinf(total) ? -1.0f : float(total);
}

// --- makers ------------------------------------------------------------------------------

Tween Move(ObjectRef target, glm::vec3 worldPosition, float duration) {
  return MakeTransformTween(Kind::Move, target, worldPosition, duration);
}
Tween MoveLocal(ObjectRef target, glm::vec3 localPosition, float duration) {
  return MakeTransformTween(Kind::MoveLocal, target, localPosition, duration);
}
Tween Rotate(ObjectRef target, glm::vec3 worldEulerDegrees, float duration, RotateMode mode) {
  return MakeTransformTween(Kind::Rotate, target, worldEulerDegrees, duration, mode);
}
Tween RotateLocal(ObjectRef target, glm::vec3 localEulerDegrees, float duration, RotateMode mode) {
  return MakeTransformTween(Kind::RotateLocal, target, localEulerDegrees, duration, mode);
}
Tween Scale(ObjectRef target, glm::vec3 localScale, float duration) {
  return MakeTransformTween(Kind::Scale, target, localScale, duration);
}
Tween Path(ObjectRef target, std::vector<glm::vec3> worldPoints, float duration, PathType type, int resolution) {
  return MakePath(Kind::Path, target, std::move(worldPoints), duration, type, resolution);
}
Tween PathLocal(ObjectRef target, std::vector<glm::vec3> localPoints, float duration, PathType type, int resolution) {
  return MakePath(Kind::PathLocal, target, std::move(localPoints), duration, type, resolution);
}

// No value is delivered here: onValue is first called in a later pass, once the delay is over, and
// gets exactly `to` at a forward end.
Tween Float(Owner owner, float from, float to, float duration, std::function<void(float)> onValue) {
  uint32_t slot;
  Record* r = Pool::Get().New(Kind::Float, slot);
  if (!r) return {};
  SetOwner(*r, owner);
  r->dfrom = from;
  r->dto = to;
  r->duration = std::max(duration, 0.0f);
  r->onFloat = std::move(onValue);
  return Access::MakeTween(slot, *r);
}

Tween Double(Owner owner, double from, double to, float duration, std::function<void(double)> onValue) {
  uint32_t slot;
  Record* r = Pool::Get().New(Kind::Double, slot);
  if (!r) return {};
  SetOwner(*r, owner);
  r->dfrom = from;
  r->dto = to;
  r->duration = std::max(duration, 0.0f);
  r->onDouble = std::move(onValue);
  return Access::MakeTween(slot, *r);
}

// Runs without a start call. A sequence that still has no steps at its first update completes at
// once, so add its tweens before the next pass.
Sequence NewSequence(Owner owner) {
  uint32_t slot;
  Record* r = Pool::Get().New(Kind::Sequence, slot);
  if (!r) return {};
  SetOwner(*r, owner);
  return Access::MakeSequence(slot, *r);
}

int KillTarget(const Owner& target, bool complete) { return Pool::Get().KillMatching(target, complete); }
int KillAll(bool complete) { return Pool::Get().KillAllActive(complete); }
// Counts every active record, so a sequence with 2 running members adds 3.
int ActiveCount() { return Pool::Get().active(); }
bool IsTweening(const ObjectRef& target) {
  GameObject* obj = target.get();
  return obj && Pool::Get().IsTweening(obj);
}

}  // namespace slots::tween
