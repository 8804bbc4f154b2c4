#pragma once
#include <string>

namespace tarnwick::platform {

enum class FontWeight { ultraLight, thin, light, regular, medium, semibold, bold, heavy, black };
enum class FontDesign { standard, monospaced, rounded, serif };

// A font as the views ask for it; the shaper maps it to a real face. The system family is Inter.
struct Font {
    double size { 13 };
    FontWeight weight { FontWeight::regular };
    FontDesign design { FontDesign::standard };
    bool monospacedDigits { false };
    bool italic { false };
    std::string family {};  // empty: the system font

    static Font system(double size, FontWeight weight = FontWeight::regular,
                       FontDesign design = FontDesign::standard) {
        return Font { size, weight, design };
    }
    Font withSize(double s) const {
        Font f = *this;
        f.size = s;
        return f;
    }
    Font withWeight(FontWeight w) const {
        Font f = *this;
        f.weight = w;
        return f;
    }
    Font monospacedDigit() const {
        Font f = *this;
        f.monospacedDigits = true;
        return f;
    }

    bool operator==(const Font&) const = default;
};

// CSS-style numeric weight (100...900) for a named weight.
inline int numericWeight(FontWeight w) {
    switch (w) {
    case FontWeight::ultraLight: return 100;
    case FontWeight::thin: return 200;
    case FontWeight::light: return 300;
    case FontWeight::regular: return 400;
    case FontWeight::medium: return 500;
    case FontWeight::semibold: return 600;
    case FontWeight::bold: return 700;
    case FontWeight::heavy: return 800;
    case FontWeight::black: return 900;
    }
    return 400;
}

}
