/*
 * Runs a live enrolment from camera frame to published values. Each frame passes through the
 * analyzer, the collector and the frame clock in processFrame, and the result is posted to the
 * main loop, where publishFrame writes it out. The boxes are what the two sides share, each behind
 * its own lock. A finished result stops the camera but leaves the session marked as running until
 * stop is called.
 */
#include "Tarnwick/LockScreen/FaceEnrollmentSession.hpp"

#include "Foundation/RunLoop.hpp"

namespace tarnwick {

FaceEnrollmentSession::FaceEnrollmentSession(FaceUnlockCamera& camera) : m_camera(camera) {}

FaceEnrollmentSession::~FaceEnrollmentSession() = default;

void FaceEnrollmentSession::start() {
    // m_started is never reset, so a call after stop does nothing.
    if (m_running || m_started) return;
    m_started = true;
    m_running = true;
    // This needs a session already owned by a shared_ptr; otherwise the weak pointer is empty and
    // the callbacks drop their results.
    std::weak_ptr<FaceEnrollmentSession> weak = weak_from_this();
    const RunLoop* loop = &RunLoop::main();
    // The frame handler locks the boxes rather than the session. A strong session reference there
    // could become the last one and run the destructor on the analysis queue.
    std::weak_ptr<Boxes> boxes = m_boxes;
    m_camera.withPreviewLayer([weak](std::shared_ptr<FaceUnlockCameraPreview> preview) {
        if (auto self = weak.lock()) self->m_preview = std::move(preview);
    });
    m_camera.start(
        framesPerSecond,
        [weak, boxes, loop](const platform::BgraImage& frame, double time) {
            auto held = boxes.lock();
            if (!held) return;
            auto result = processFrame(*held, frame, time);
            if (!result) return;
            RunLoop::postIfAlive(loop, [weak, result = std::move(*result)] {
                if (auto self = weak.lock()) self->publishFrame(result);
            });
        },
        [weak, loop](std::optional<FaceUnlockCamera::Failure> failure) {
            RunLoop::postIfAlive(loop, [weak, failure] {
                auto self = weak.lock();
                if (!self) return;
                auto text = failureText(failure);
                // A successful start has no failure text, so this also clears an earlier message.
                if (self->failure.get() != text) self->failure = std::move(text);
            });
        });
}

void FaceEnrollmentSession::stop() {
    // Emptying the box comes before the running check, so even a session that never started lets
    // go of its analyzer. A frame already being analysed finishes with its own reference, and
    // publishFrame then discards the result.
    m_boxes->analyzer.set(nullptr);
    if (!m_running) return;
    m_running = false;
    m_camera.stop();
    isCameraRunning = false;
}

std::string FaceEnrollmentSession::hint() const {
    using F = FaceEnrollmentCollector::Feedback;
    if (isComplete.get()) return "Saving your face…";
    switch (feedback.get()) {
    case F::noFace:
        // noFace is also the initial feedback, so the advice to centre the face waits until a
        // frame has been published.
        return isCameraRunning.get() ? "Centre your face in the circle." : "Move slowly until each part of the ring fills in.";
    case F::tooFar: return "Move a little closer to the camera.";
    case F::tooBlurry: return "Hold still for a moment.";
    case F::calibrating:
    case F::progressed:
    case F::holding: break;
    }
    return "Move slowly until each part of the ring fills in.";
}

void FaceEnrollmentSession::setAnalyzer(std::shared_ptr<FaceUnlockAnalyzer> analyzer) { m_boxes->analyzer.set(std::move(analyzer)); }

bool FaceEnrollmentSession::hasAnalyzer() const { return m_boxes->analyzer.get() != nullptr; }

std::vector<FacePrint> FaceEnrollmentSession::prints() const {
    return m_boxes->collector.with([](const FaceEnrollmentCollector& c) { return c.prints; });
}

std::optional<std::string> FaceEnrollmentSession::failureText(std::optional<FaceUnlockCamera::Failure> failure) {
    if (!failure) return std::nullopt;
    switch (*failure) {
    case FaceUnlockCamera::Failure::unauthorized: return "Tarnwick doesn’t have camera access.";
    case FaceUnlockCamera::Failure::noCamera: return "No camera is available.";
    case FaceUnlockCamera::Failure::busy: return "The camera is in use by another app.";
    case FaceUnlockCamera::Failure::cannotOpen: return "Couldn’t open the camera.";
    }
    return std::nullopt;
}

std::optional<FaceEnrollmentSession::FrameResult> FaceEnrollmentSession::processFrame(Boxes& boxes, const platform::BgraImage& frame,
                                                                                     double t) {
    using F = FaceEnrollmentCollector::Feedback;
    // The local shared pointer keeps the analyzer alive through the call even if stop empties the
    // box meanwhile.
    const auto analyzer = boxes.analyzer.get();
    if (!analyzer) return std::nullopt;
    FaceUnlockAnalyzer::Options options;
    options.wantsPrint = true;
    options.wantsQuality = true;
    options.minimumFaceHeightForPrint = minimumPrintHeight;
    options.maximumFaces = 1;
    auto analysed = analyzer->analyze(frame, options);
    std::vector<FaceUnlockFace> faces;
    // A failed analysis leaves the list empty and is therefore judged as noFace.
    if (analysed) faces = std::move(analysed.value());

    FrameResult result;
    const FaceUnlockFace* tallest = nullptr;
    for (const auto& face : faces)
        if (!tallest || face.boundingBox.size.height > tallest->boundingBox.size.height) tallest = &face;
    if (tallest)
        result.reading = FaceEnrollmentReading { tallest->boundingBox.size.height, tallest->yaw, tallest->pitch,
                                                 tallest->pitchIsEstimated, tallest->captureQuality, tallest->print.has_value() };

    bool complete = false;
    bool halfRing = false;
    bool eightPrints = false;
    // Analysis has already run outside this lock, so prints() on another thread waits only for the
    // bookkeeping. Reading everything in one go keeps ring, count and instruction from the same
    // frame.
    boxes.collector.with([&](FaceEnrollmentCollector& c) {
        result.feedback = c.consume(faces);
        result.ring = c.ring;
        result.printCount = int(c.prints.size());
        result.instruction = c.instruction();
        complete = c.ring.isComplete() && c.prints.size() >= 3;
        if (c.neutral) {
            // Half the ring means 30 of the 60 sectors.
            halfRing = double(c.ring.filled.size()) / FaceEnrollmentRing::sectorCount >= 0.5 && c.prints.size() >= 10;
            eightPrints = c.prints.size() >= 8;
        }
    });

    const bool progressed = result.feedback == F::calibrating || result.feedback == F::progressed;
    const FrameClock clock = boxes.clock.with([&](FrameClock& c) {
        if (progressed) {
            // The overall limit counts from the first progress, so time spent without a usable
            // face is not charged to it.
            if (!c.first) c.first = t;
            c.lastProgress = t;
        } else if (!c.lastProgress) {
            // The start of the idle stretch.
            c.lastProgress = t;
        }
        return c;
    });
    const double last = clock.lastProgress.value_or(t);
    const double first = clock.first.value_or(t);
    // With 30 sectors, 10 prints and the last progress at 12.0, a frame at 16.0 finishes. With 8
    // prints and the first progress at 2.0, one at 32.0 does. No timer is involved: the limits are
    // tested only when a frame arrives.
    result.finished = complete || (halfRing && t - last >= idleLimit) || (eightPrints && t - first >= overallLimit);
    return result;
}

void FaceEnrollmentSession::publishFrame(const FrameResult& r) {
    // A result posted before stop can still be delivered after it.
    if (!m_running) return;
    isCameraRunning = true;
    reading = r.reading;
    feedback = r.feedback;
    ring = r.ring;
    printCount = r.printCount;
    instruction = r.finished ? std::string("That’s everything") : r.instruction;
    // Results already queued may also be finished, so the check makes completion happen once.
    if (r.finished && !isComplete.get()) {
        isComplete = true;
        m_camera.stop();
    }
}

}
