/*
 * Queues scripted results and hands them out in order, and holds the game's one shared generator;
 * a draw from an empty script prints a message and aborts, with or without asserts compiled in.
 */
#include "base/random.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>

namespace slots {

Random Random::Scripted(std::initializer_list<double> results) {
  Random r;
  r.Script(results);
  return r;
}

void Random::Script(std::initializer_list<double> results) {
  scripted_ = true;
  script_.insert(script_.end(), results.begin(), results.end());
}

double Random::Pop() {
  if (script_.empty()) {
    std::fprintf(stderr, "Random: scripted generator ran out of values\n");
    std::abort();
  }
  const double v = script_.front();
  script_.pop_front();
  return v;
}

Random& Random::Game() {
  static Random game;
  return game;
}

}  // namespace slots
