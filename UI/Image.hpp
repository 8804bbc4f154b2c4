#pragma once
#include <string>

#include "UI/Style.hpp"
#include "UI/View.hpp"

namespace tarnwick::ui {

// A system symbol by its published name (sized by the font, coloured by the foreground style), or a bitmap.
class Image : public View {
public:
    static Image system(const std::string& name);
    explicit Image(Bitmap bitmap, double scale = 1);

    // Takes the size it is offered instead of its own; pair with aspectRatio() to keep its shape.
    Image resizable() const;
    Image interpolation(Interpolation quality) const;
    // Draws only the bitmap's shape, in the foreground colour.
    Image templateRendering() const;

    struct Data {
        std::string symbol;
        Bitmap bitmap;
        double scale { 1 };
        bool resizable { false };
        Interpolation interpolation { Interpolation::medium };
        bool isTemplate { false };
    };

private:
    explicit Image(Data data);
    Data m_data;
};

}
