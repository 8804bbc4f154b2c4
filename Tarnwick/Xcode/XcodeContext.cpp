/*
 * Turns the marker-separated output of the context script into an XcodeContext in one pass over
 * its lines. A marker line switches the current section, and a later non-empty line goes to the
 * field of that section, so text before the first marker is dropped. A last check compares the
 * context workspace with the listed ones before the result is returned.
 */
#include "Tarnwick/Xcode/XcodeContext.hpp"

#include <algorithm>
#include <string_view>

namespace tarnwick {

XcodeContext parseXcodeContext(const std::string& output) {
    enum class Section { none, workspaces, contextWorkspace, schemes, activeScheme, destinations };
    XcodeContext context;
    Section section = Section::none;
    std::size_t start = 0;
    // The <= lets the last line through when no line feed follows it; start then passes the size
    // and ends the loop. For "a", line feed, "b" it takes the values 0, 2 and 4.
    while (start <= output.size()) {
        const auto end = std::min(output.find('\n', start), output.size());
        std::string_view piece = std::string_view(output).substr(start, end - start);
        start = end + 1;
        const auto first = piece.find_first_not_of(" \t");
        piece = first == std::string_view::npos ? std::string_view() : piece.substr(first, piece.find_last_not_of(" \t") - first + 1);
        if (piece == "<<WS>>") section = Section::workspaces;
        else if (piece == "<<CW>>") section = Section::contextWorkspace;
        else if (piece == "<<SC>>") section = Section::schemes;
        else if (piece == "<<AS>>") section = Section::activeScheme;
        else if (piece == "<<DS>>") section = Section::destinations;
        else if (piece.empty()) continue;
        else {
            const std::string value(piece);
            switch (section) {
            case Section::none: break;
            // Lists keep the script's order and any duplicates; the single-valued sections keep
            // their last line.
            case Section::workspaces: context.workspaces.push_back(value); break;
            case Section::contextWorkspace: context.contextWorkspace = value; break;
            case Section::schemes: context.schemes.push_back(value); break;
            case Section::activeScheme: context.activeScheme = value; break;
            case Section::destinations: context.destinations.push_back(value); break;
            }
        }
    }
    if (context.contextWorkspace
        && std::find(context.workspaces.begin(), context.workspaces.end(), *context.contextWorkspace) == context.workspaces.end())
        return { context.workspaces, std::nullopt, {}, std::nullopt, {} };
    return context;
}

}
