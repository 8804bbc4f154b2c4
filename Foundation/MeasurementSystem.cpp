/*
 * Maps a locale identifier to a measurement system through ICU's locale data, putting the
 * identifier in canonical form first. Metric is the answer when the lookup fails, and for systems
 * other than US and UK.
 */
#include "Foundation/MeasurementSystem.hpp"

#include <string>

#include <unicode/locid.h>
#include <unicode/ulocdata.h>

#include "Foundation/Text.hpp"

namespace tarnwick {

MeasurementSystem measurementSystem(std::string_view locale) {
    const std::string id = locale.empty() ? text::currentLocaleIdentifier() : std::string(locale);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale canonical = icu::Locale::createCanonical(id.c_str());
    const UMeasurementSystem system = ulocdata_getMeasurementSystem(canonical.getName(), &status);
    if (U_FAILURE(status)) return MeasurementSystem::metric;
    switch (system) {
    case UMS_US: return MeasurementSystem::us;
    case UMS_UK: return MeasurementSystem::uk;
    default: return MeasurementSystem::metric;
    }
}

}
