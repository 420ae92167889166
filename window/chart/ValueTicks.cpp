// SPDX-License-Identifier: GPL-3.0-or-later
// Round steps for the value axis: see ValueTicks.h.
#include "ValueTicks.h"

#include <algorithm>
#include <cmath>

namespace hidvarnok::chart {

RoundStep RoundTickStep(double span, int maxTicks) {
  if (!(span > 0.0) || !std::isfinite(span)) return {1.0, 0};
  const double least = span / std::max(1, maxTicks);
  int exponent = static_cast<int>(std::floor(std::log10(least)));
  while (true) {
    const double power = std::pow(10.0, exponent);
    for (const double factor : {1.0, 2.0, 2.5, 5.0}) {
      const double step = factor * power;
      if (step >= least * (1 - 1e-9)) {
        // 2.5 needs one place more than its power of ten.
        const int decimals = std::max(0, -exponent + (factor == 2.5 ? 1 : 0));
        return {step, decimals};
      }
    }
    ++exponent;
  }
}

}  // namespace hidvarnok::chart
