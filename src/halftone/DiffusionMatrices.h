// The error-diffusion matrices of the methods, as their authors published them: dx along the
// row, dy rows down, weights in 1/divisor. Held here so that the diffusion kernel can build a
// loop of its own for each (DiffusionKernel.cpp) and the method table can name them.
#pragma once

#include "DiffusionKernel.h"

namespace tbd {

inline constexpr SDiffusionMatrix kFloydSteinberg = {16, 4, {{1, 0, 7}, {-1, 1, 3}, {0, 1, 5}, {1, 1, 1}}};
inline constexpr SDiffusionMatrix kAtkinson = {8, 6, {{1, 0, 1}, {2, 0, 1}, {-1, 1, 1}, {0, 1, 1}, {1, 1, 1}, {0, 2, 1}}};
inline constexpr SDiffusionMatrix kJarvis = {48, 12, {{1, 0, 7}, {2, 0, 5}, {-2, 1, 3}, {-1, 1, 5}, {0, 1, 7}, {1, 1, 5},
                                                      {2, 1, 3}, {-2, 2, 1}, {-1, 2, 3}, {0, 2, 5}, {1, 2, 3}, {2, 2, 1}}};
inline constexpr SDiffusionMatrix kStucki = {42, 12, {{1, 0, 8}, {2, 0, 4}, {-2, 1, 2}, {-1, 1, 4}, {0, 1, 8}, {1, 1, 4},
                                                      {2, 1, 2}, {-2, 2, 1}, {-1, 2, 2}, {0, 2, 4}, {1, 2, 2}, {2, 2, 1}}};
inline constexpr SDiffusionMatrix kBurkes = {32, 7, {{1, 0, 8}, {2, 0, 4}, {-2, 1, 2}, {-1, 1, 4}, {0, 1, 8}, {1, 1, 4},
                                                     {2, 1, 2}}};
inline constexpr SDiffusionMatrix kSierra3 = {32, 10, {{1, 0, 5}, {2, 0, 3}, {-2, 1, 2}, {-1, 1, 4}, {0, 1, 5}, {1, 1, 4},
                                                       {2, 1, 2}, {-1, 2, 2}, {0, 2, 3}, {1, 2, 2}}};
inline constexpr SDiffusionMatrix kSierra2 = {16, 7, {{1, 0, 4}, {2, 0, 3}, {-2, 1, 1}, {-1, 1, 2}, {0, 1, 3}, {1, 1, 2},
                                                      {2, 1, 1}}};
inline constexpr SDiffusionMatrix kSierraLite = {4, 3, {{1, 0, 2}, {-1, 1, 1}, {0, 1, 1}}};

}  // namespace tbd
