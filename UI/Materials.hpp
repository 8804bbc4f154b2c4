#pragma once
#include <optional>
#include <string>
#include <vector>

#include "UI/PlatformViewHost.hpp"
#include "UI/Style.hpp"
#include "UI/View.hpp"

namespace tarnwick::ui {

class Root;

// The platform's materials by thickness, and its glass styles.
enum class Material { ultraThin, thin, regular, thick, ultraThick, hudWindow, menu, popover, underWindowBackground };
enum class GlassStyle { regular, clear };

// What a view asked a platform material or glass view for. Views record it so tests can read it, and draw our
// own rendering: what lies behind within the panel drawn again offscreen and blurred, a tint and a highlight rim.
struct GlassRequest {
    enum class Kind { material, glass } kind { Kind::material };
    Material material { Material::regular };
    GlassStyle style { GlassStyle::regular };
    std::optional<Color> tint {};
    double cornerRadius { 0 };
    double strength { 1 };  // 0 shows nothing, 1 the full effect
    bool interactive { false };
    std::string name {};    // which wrapped platform view asked, for tests ("IslandMergedGlassView")

    bool operator==(const GlassRequest&) const = default;
};

// A wrapped platform material or glass view: fills the space offered.
class GlassEffectView : public View {
public:
    explicit GlassEffectView(GlassRequest request);
    static GlassEffectView material(Material m, double cornerRadius = 0) {
        return GlassEffectView(GlassRequest { GlassRequest::Kind::material, m, GlassStyle::regular, std::nullopt, cornerRadius });
    }
    static GlassEffectView glass(GlassStyle s = GlassStyle::regular, std::optional<Color> tint = std::nullopt, double cornerRadius = 0) {
        return GlassEffectView(GlassRequest { GlassRequest::Kind::glass, Material::regular, s, tint, cornerRadius });
    }
};

// A wrapped platform glass view: its properties as the platform keeps them, written one by one by whoever
// configures it (and counted, see PlatformView). It draws a GlassEffectView filling its frame.
class GlassPlatformView : public PlatformView {
public:
    GlassStyle style() const { return m_request.style; }
    void setStyle(GlassStyle s) { m_request.style = s, countWrite(); }
    double cornerRadius() const { return m_request.cornerRadius; }
    void setCornerRadius(double r) { m_request.cornerRadius = r, countWrite(); }
    const std::optional<Color>& tint() const { return m_request.tint; }
    void setTint(std::optional<Color> t) { m_request.tint = std::move(t), countWrite(); }
    bool isInteractive() const { return m_request.interactive; }
    void setInteractive(bool on) { m_request.interactive = on, countWrite(); }
    void setName(std::string name) { m_request.name = std::move(name); }

    std::optional<HostedRoot> hostedRoot() const override;

private:
    GlassRequest m_request { GlassRequest::Kind::glass };
};

// Whether the platform's glass view takes the interactive flag. The desktop's does; the Sim can say either.
bool glassTakesInteractiveFlag();
void setGlassTakesInteractiveFlag(bool takes);

// Every glass or material view laid out in the root, in drawing order, with its frame.
struct RecordedGlass {
    GlassRequest request;
    Rect frame;
};
std::vector<RecordedGlass> recordedGlass(const Root& root);

}
