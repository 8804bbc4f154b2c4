#include "Tarnwick/LockScreen/FaceUnlockScanEvaluator.hpp"

#include <algorithm>

namespace tarnwick {

std::string_view rawValue(FaceLivenessMode mode) {
    switch (mode) {
    case FaceLivenessMode::off: return "off";
    case FaceLivenessMode::light: return "light";
    case FaceLivenessMode::strict: return "strict";
    }
    return "off";
}

std::optional<FaceLivenessMode> faceLivenessModeFromRaw(std::string_view raw) {
    for (FaceLivenessMode m : allFaceLivenessModes)
        if (rawValue(m) == raw) return m;
    return std::nullopt;
}

double FaceUnlockScanPolicy::minimumFaceHeight(double detectionDistance) {
    if (!(detectionDistance > 0)) return 0.4;
    return 0.4 - 0.3 * std::min(detectionDistance, 1.0);
}

FaceUnlockScanPolicy FaceUnlockScanPolicy::forSettings(const FaceUnlockProfile& profile, double strictness,
                                                       double detectionDistance, bool livenessEnabled,
                                                       FaceLivenessMode mode) {
    FaceUnlockScanPolicy p;
    p.thresholds = { profile.similarityThreshold(strictness), minimumFaceHeight(detectionDistance) };
    p.liveness = livenessEnabled ? mode : FaceLivenessMode::off;
    p.requiredMatches = 2;
    p.minimumSpan = 0.3;
    return p;
}

FaceUnlockScanEvaluator::Verdict FaceUnlockScanEvaluator::evaluateFaces(const std::vector<FaceUnlockFace>& faces,
                                                                        double time) {
    if (faces.empty()) {
        lastStatus = Status::noFace();
        return Verdict::of(lastStatus);
    }
    const FaceUnlockFace* face = &faces.front();
    for (const FaceUnlockFace& f : faces)
        if (f.boundingBox.height() > face->boundingBox.height()) face = &f;
    if (face->boundingBox.height() < policy.thresholds.minimumFaceHeight) {
        lastStatus = Status::tooFar();
        return Verdict::of(lastStatus);
    }
    const std::optional<double> similarity = face->print ? profile.similarity(*face->print) : std::nullopt;
    if (!similarity) {
        lastStatus = Status::noPrint();
        return Verdict::of(lastStatus);
    }
    const double s = *similarity;
    bestSimilarity = std::max(bestSimilarity, s);
    if (s < policy.thresholds.similarity) {
        lastStatus = Status::unrecognised(s);
        return Verdict::of(lastStatus);
    }
    matches.push_back({ time, s, face->yaw, face->pitch, face->boundingBox.center(), face->eyeOpenness });
    trackBlink(face->eyeOpenness);
    lastStatus = Status::recognised(s);
    if (int(matches.size()) >= policy.requiredMatches && livenessSatisfied()) return Verdict::accepted(bestSimilarity);
    return Verdict::of(lastStatus);
}

void FaceUnlockScanEvaluator::trackBlink(std::optional<double> eyeOpenness) {
    if (!eyeOpenness) return;
    const double e = *eyeOpenness;
    widestOpening = std::max(widestOpening, e);
    if (matches.size() < 2 || !(widestOpening > 0)) return;
    if (m_blinkPhase == BlinkPhase::open && e <= 0.6 * widestOpening) m_blinkPhase = BlinkPhase::shut;
    else if (m_blinkPhase == BlinkPhase::shut && e >= 0.85 * widestOpening) m_blinkPhase = BlinkPhase::reopened;
}

template <class Field> double FaceUnlockScanEvaluator::spread(Field field) const {
    if (matches.empty()) return 0;
    double lo = field(matches.front()), hi = lo;
    for (const Sample& m : matches) {
        lo = std::min(lo, field(m));
        hi = std::max(hi, field(m));
    }
    return hi - lo;
}

double FaceUnlockScanEvaluator::centreSpread() const {
    return std::max(spread([](const Sample& m) { return m.centre.x; }), spread([](const Sample& m) { return m.centre.y; }));
}

double FaceUnlockScanEvaluator::eyeOpennessSpread() const {
    std::optional<double> lo, hi;
    for (const Sample& m : matches) {
        if (!m.eyeOpenness) continue;
        lo = std::min(lo.value_or(*m.eyeOpenness), *m.eyeOpenness);
        hi = std::max(hi.value_or(*m.eyeOpenness), *m.eyeOpenness);
    }
    return lo ? *hi - *lo : 0;
}

bool FaceUnlockScanEvaluator::livenessSatisfied() const {
    const auto yawSpread = [&] { return spread([](const Sample& m) { return m.yaw; }); };
    const auto pitchSpread = [&] { return spread([](const Sample& m) { return m.pitch; }); };
    switch (policy.liveness) {
    case FaceLivenessMode::off: return true;
    case FaceLivenessMode::light:
        if (matches.empty() || matches.back().time - matches.front().time < policy.minimumSpan) return false;
        return yawSpread() >= 0.004 || pitchSpread() >= 0.004 || centreSpread() >= 0.002 || eyeOpennessSpread() >= 0.01;
    case FaceLivenessMode::strict:
        return m_blinkPhase == BlinkPhase::reopened || yawSpread() >= 0.21 || pitchSpread() >= 0.17;
    }
    return false;
}

}
