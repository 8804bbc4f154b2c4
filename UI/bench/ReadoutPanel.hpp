/*
 * Builds the panel from constants and the row index alone, so repeated calls describe the same
 * tree; readoutPanel stacks the rows and wraps them in the shared background, clip and dark
 * scheme.
 */
#pragma once
// A panel of sixteen readout rows, about two hundred views: the tree the frame benchmark times and the UI
// tests lay out and draw.
#include <string>

#include "UI/UI.hpp"

namespace tarnwick::ui::bench {

// Odd rows take the bolt and the fainter background, even ones the lock: row 3 reads "Readout 3"
// and "13:33".
inline View readoutRow(int i) {
    return HStack(6, {
        Image::system(i % 2 ? "bolt.fill" : "lock.fill").font(Font::system(12, Weight::semibold)).foregroundStyle(Color::yellow),
        Text(verbatim, "Readout " + std::to_string(i)).font(Font::system(12, Weight::medium)).lineLimit(1).truncation(Truncation::tail),
        Spacer(),
        Text(verbatim, std::to_string(10 + i) + ":" + std::to_string(30 + i)).font(Font::system(12).monospacedDigit()).foregroundStyle(secondary),
        Capsule().fill(Color::green.opacity(0.8)).frame(size(24, 10)).overlay(Circle().stroke(Color::white, 1).frame(size(6, 6))),
    })
        .padding(Edge::horizontal, 8)
        .frame(height(22))
        .background(RoundedRectangle(6, CornerStyle::continuous).fill(Color::white.opacity(i % 2 ? 0.06 : 0.1)));
}

inline View readoutPanel() {
    Views rows;
    for (int i = 0; i < 16; ++i) rows.push_back(readoutRow(i));
    // Padding precedes the background so the gradient fills the margin too; the clip follows it so
    // the gradient's corners are rounded.
    return VStack(HorizontalAlignment::leading, 4, rows)
        .padding(12)
        .frame(maxWidth(infinity), Alignment::top)
        .background(LinearGradient { Gradient::colors({ Color::gray(0.1), Color::black }), UnitPoint::top(), UnitPoint::bottom() })
        .clipShape(RoundedRectangle(18, CornerStyle::continuous))
        .colorScheme(ColorScheme::dark);
}

}
