#pragma once

// The channel sets an `.amb` file holds: the set's FuMa channels in the order W X Y Z R S T
// U V K L M N O P Q with the unused ones left out, the count saying which set it is. File
// names carry these letters too, which is why the takes found by name read them here.

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace wave {

// Every FuMa channel in its order: the third-order set, whole.
inline constexpr std::string_view kFumaLetters = "WXYZRSTUVKLMNOPQ";

// The FuMa set of `channels` channels (3 to 16 where one is defined), its letters in
// order; none for a count no set has.
std::optional<std::string_view> FumaSet(std::size_t channels);
// Every set, smallest first, for saying which counts there are.
std::span<const std::string_view> FumaSets();

}  // namespace wave
