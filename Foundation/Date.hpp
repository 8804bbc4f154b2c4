#pragma once

namespace tarnwick {

// A point in wall-clock time, as seconds since 1970-01-01 00:00:00 UTC.
struct Date {
    // Seconds between 1970-01-01 and the platform's reference date 2001-01-01.
    static constexpr double referenceDateOffset = 978307200.0;

    double secondsSince1970 { 0 };

    // The wall date of the main run loop (a test's virtual date), else the system clock.
    static Date now();
    static Date fromTimeIntervalSince1970(double s) { return Date { s }; }
    static Date fromTimeIntervalSinceReferenceDate(double s) { return Date { s + referenceDateOffset }; }
    static Date distantPast() { return Date { -62135769600.0 }; }
    static Date distantFuture() { return Date { 64092211200.0 }; }

    double timeIntervalSince1970() const { return secondsSince1970; }
    double timeIntervalSinceReferenceDate() const { return secondsSince1970 - referenceDateOffset; }
    double timeIntervalSince(Date other) const { return secondsSince1970 - other.secondsSince1970; }
    Date addingTimeInterval(double s) const { return Date { secondsSince1970 + s }; }

    auto operator<=>(const Date&) const = default;
};

}
