#pragma once
#include "Platform/FallbackTextShaper.hpp"

namespace tarnwick::platform::sim {

// Deterministic metrics for tests: the fallback's, whose numbers the tests' expectations are written in.
class FixedMetricTextShaper final : public FallbackTextShaper {};

}
