#include "Platform/Menus.hpp"

namespace tarnwick::platform {

MenuItem& Menu::addItem(MenuItem item) {
    if (item.submenu) item.submenu->m_supermenu = weak_from_this();
    m_items.push_back(std::move(item));
    return m_items.back();
}

const MenuItem* Menu::item(const std::vector<std::string>& titlePath) const {
    const Menu* menu = this;
    const MenuItem* found = nullptr;
    for (const auto& title : titlePath) {
        if (!menu) return nullptr;
        found = nullptr;
        for (const auto& i : menu->m_items)
            if (!i.isSeparator && i.title == title) {
                found = &i;
                break;
            }
        if (!found) return nullptr;
        menu = found->submenu.get();
    }
    return found;
}

}

#include "Platform/MenuSymbols.hpp"

namespace tarnwick::platform {

MenuSymbolPainter& menuSymbolPainter() {
    static MenuSymbolPainter painter;
    return painter;
}

}
