#pragma once

namespace bellboard {

// The board's pads, indexed 0..53.
constexpr int kPadCount = 54;

} // namespace bellboard
