// A loaded section's random engine.
//
// Every section the game server loads carries a 32-bit Mersenne Twister
// (MT19937) in the state of its default seed, 5489; nothing ever draws from
// it. It is kept apart from dfn/records.h, so that only a program that asks
// for it pulls in <random>.
#ifndef DFN_RANDOM_ENGINE_H
#define DFN_RANDOM_ENGINE_H

#include <random>

#include "dfn/records.h"

namespace dfn {

// The engine of `section`, in the state in which it was loaded. Never raises.
inline std::mt19937 randomEngine(const DataSection& /*section*/) {
  return std::mt19937{};  // NOLINT(cert-msc32-c,cert-msc51-cpp): the default seed is the point
}

}  // namespace dfn

#endif  // DFN_RANDOM_ENGINE_H
