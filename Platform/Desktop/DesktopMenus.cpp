#include "Platform/Desktop/DesktopMenus.hpp"

#include <QFontMetrics>
#include <QImage>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRasterWindow>
#include <QScreen>

#include <algorithm>
#include <cmath>

#include "Platform/Desktop/DesktopEvents.hpp"
#include "Platform/Desktop/DesktopScreens.hpp"
#include "Platform/Desktop/QPainterCanvas.hpp"
#include "Platform/Desktop/QtRunLoop.hpp"
#include "Platform/MenuSymbols.hpp"

namespace tarnwick::platform::desktop {

namespace {

constexpr int kRowHeight = 22;
constexpr int kSeparatorHeight = 9;
// The second line of an item that has a subtitle.
constexpr int kSubtitleHeight = 14;

int rowHeight(const MenuItem& item) {
    if (item.isSeparator) return kSeparatorHeight;
    return item.subtitle.empty() ? kRowHeight : kRowHeight + kSubtitleHeight;
}
constexpr int kPadding = 5;
constexpr int kSymbolSide = 16;

// Room for an item's symbol before its title: only when it names one and the view layer can draw it.
int symbolRoom(const MenuItem& item) {
    return !item.symbolName.empty() && !item.isSectionHeader && menuSymbolPainter() ? kSymbolSide + 6 : 0;
}

// The symbol drawn by the view layer's painter onto an image of the window's pixel density.
void drawSymbol(QPainter& p, const MenuItem& item, const QRect& square) {
    const double scale = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    QImage image(int(std::ceil(square.width() * scale)), int(std::ceil(square.height() * scale)), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    {
        QPainterCanvas canvas(image, scale);
        const Color tint = item.isEnabled ? Color::white(1) : Color::white(0.47);
        menuSymbolPainter()(canvas, item.symbolName, Rect { 0, 0, double(square.width()), double(square.height()) }, tint);
        canvas.finish();
    }
    p.drawImage(square, image);
}
constexpr int kMinimumWidth = 160;

// Where a window of `size` with its top left at a global point goes on X; answers its global frame.
Rect placeAt(QWindow& w, const DesktopScreens& screens, Point topLeft, QSize size) {
    const Rect global { topLeft.x, topLeft.y - size.height(), double(size.width()), double(size.height()) };
    const XPlacement placement = screens.layout().toX(global);
    if (QScreen* q = screens.qscreen(placement)) w.setScreen(q);
    w.setGeometry(int(std::lround(placement.bounds.minX())), int(std::lround(placement.bounds.minY())), size.width(), size.height());
    return global;
}

// Shared state of one tracking session: what was chosen and whether it ended.
struct Tracking {
    const MenuItem* chosen { nullptr };
    bool ended { false };
};

}

class MenuWindow final : public QRasterWindow {
public:
    MenuWindow(const std::shared_ptr<Menu>& menu, Tracking& tracking, const DesktopScreens& screens, DesktopMenus& menus,
               int depth)
        : m_menu(menu), m_tracking(tracking), m_screens(screens), m_menus(menus), m_depth(depth) {
        setFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
        const QFontMetrics fm(QGuiApplication::font());
        int width = kMinimumWidth, height = 2 * kPadding;
        for (const auto& item : menu->items()) {
            width = std::max(width, fm.horizontalAdvance(QString::fromStdString(item.title)) + 48 + symbolRoom(item));
            width = std::max(width, fm.horizontalAdvance(QString::fromStdString(item.subtitle)) + 48);
            height += rowHeight(item);
        }
        m_size = QSize(width, height);
    }
    ~MenuWindow() override { closeSubmenu(); }

    void open(Point topLeft) {
        const Rect frame = placeAt(*this, m_screens, topLeft, m_size);
        show();
        m_menus.m_open.push_back({ m_menu.get(), frame });
        m_menus.didBeginTracking.emit(m_menu);
    }
    void end() {
        closeSubmenu();
        if (m_keyboardGrabbed) setKeyboardGrabEnabled(false);
        m_keyboardGrabbed = false;
        std::erase_if(m_menus.m_open, [&](const auto& o) { return o.menu == m_menu.get(); });
        if (isVisible()) {
            hide();
            m_menus.didEndTracking.emit(m_menu);
        }
    }
    // The window under a global point, this one or an open submenu.
    bool contains(QPoint global) const {
        return (isVisible() && geometry().contains(global)) || (m_submenu && m_submenu->contains(global));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(QRect(QPoint(), size()), QColor(40, 40, 42));
        int y = kPadding;
        const auto& items = m_menu->items();
        for (std::size_t i = 0; i < items.size(); ++i) {
            const MenuItem& item = items[i];
            if (item.isSeparator) {
                p.fillRect(QRect(8, y + kSeparatorHeight / 2, width() - 16, 1), QColor(80, 80, 84));
                y += kSeparatorHeight;
                continue;
            }
            if (int(i) == m_hovered && item.isEnabled) p.fillRect(QRect(4, y, width() - 8, rowHeight(item)), QColor(10, 100, 220));
            // A destructive item is red, dimmed when disabled, and white while highlighted.
            const bool highlighted = int(i) == m_hovered && item.isEnabled;
            if (item.isDestructive) p.setPen(highlighted ? QColor(Qt::white) : item.isEnabled ? QColor(255, 105, 97) : QColor(140, 80, 78));
            else p.setPen(item.isEnabled ? Qt::white : QColor(120, 120, 124));
            if (item.state == MenuItem::State::on) p.drawText(QRect(6, y, 16, kRowHeight), Qt::AlignCenter, QStringLiteral("✓"));
            const int textLeft = 24 + symbolRoom(item);
            if (symbolRoom(item)) drawSymbol(p, item, QRect(24, y + (kRowHeight - kSymbolSide) / 2, kSymbolSide, kSymbolSide));
            // A section header sits at the left edge, in the dim colour of a title.
            p.drawText(QRect(item.isSectionHeader ? 10 : textLeft, y, width() - textLeft - 16, kRowHeight), Qt::AlignVCenter,
                       QString::fromStdString(item.title));
            if (!item.subtitle.empty()) {
                p.setPen(QColor(150, 150, 156));
                p.drawText(QRect(24, y + kRowHeight - 4, width() - 40, kSubtitleHeight), Qt::AlignVCenter,
                           QString::fromStdString(item.subtitle));
            }
            if (item.submenu) p.drawText(QRect(width() - 18, y, 12, kRowHeight), Qt::AlignCenter, QStringLiteral("›"));
            y += rowHeight(item);
        }
    }
    void mouseMoveEvent(QMouseEvent* e) override { hover(rowAt(int(e->position().y()))); }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (!QRect(QPoint(), size()).contains(e->position().toPoint())) {
            // Qt hands a pop-up the clicks outside it: one in a submenu is the submenu's.
            if (m_submenu && m_submenu->contains(e->globalPosition().toPoint())) return;
            finish(nullptr);
            return;
        }
        choose(rowAt(int(e->position().y())));
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (!QRect(QPoint(), size()).contains(e->position().toPoint()) && !contains(e->globalPosition().toPoint())) finish(nullptr);
    }
    void keyPressEvent(QKeyEvent* e) override {
        const auto& items = m_menu->items();
        auto step = [&](int by) {
            int i = m_hovered;
            for (std::size_t n = 0; n < items.size(); ++n) {
                i = (i + by + int(items.size())) % int(items.size());
                if (!items[i].isSeparator && items[i].isEnabled) break;
            }
            hover(i);
        };
        switch (e->key()) {
        case Qt::Key_Escape: finish(nullptr); break;
        case Qt::Key_Down: step(1); break;
        case Qt::Key_Up: step(-1); break;
        case Qt::Key_Return:
        case Qt::Key_Enter: choose(m_hovered); break;
        default: break;
        }
    }
    // The keyboard stays with whichever window had the focus (the island, or the window under the pointer)
    // unless the menu takes it: grabbed once the server shows the window, so Escape, the arrows and Return
    // reach the menu and nothing behind it.
    void exposeEvent(QExposeEvent* e) override {
        if (m_depth == 0 && !m_keyboardGrabbed && isExposed()) m_keyboardGrabbed = setKeyboardGrabEnabled(true);
        QRasterWindow::exposeEvent(e);
    }
    bool event(QEvent* e) override {
        // Qt closes a pop-up itself when a click lands outside every pop-up.
        if (e->type() == QEvent::Close && !m_tracking.ended && m_depth == 0) finish(nullptr);
        return QRasterWindow::event(e);
    }

private:
    int rowAt(int y) const {
        const auto& items = m_menu->items();
        for (std::size_t i = 0; i < items.size(); ++i) {
            const auto r = DesktopMenus::row(*m_menu, i);
            if (y >= r->top && y < r->top + r->height) return items[i].isSeparator ? -1 : int(i);
        }
        return -1;
    }
    int rowTop(int row) const { return DesktopMenus::row(*m_menu, std::size_t(row))->top; }
    void hover(int row) {
        if (row == m_hovered) return;
        m_hovered = row;
        update();
        closeSubmenu();
        if (row < 0) return;
        const MenuItem& item = m_menu->items()[row];
        if (!item.submenu || !item.isEnabled) return;
        m_submenu = std::make_unique<MenuWindow>(item.submenu, m_tracking, m_screens, m_menus, m_depth + 1);
        // Beside the item, its top on the item's top; global space is y up.
        const QPoint local = mapToGlobal(QPoint(width(), rowTop(row)));
        const auto& layout = m_screens.layout();
        const int xScreen = layout.toX(Rect { 0, 0, 1, 1 }).xScreen;
        m_submenu->open(layout.toGlobal(xScreen, Point { double(local.x()), double(local.y()) }));
    }
    void choose(int row) {
        if (row < 0) return;
        const MenuItem& item = m_menu->items()[row];
        if (!item.isEnabled || item.isSeparator || item.submenu) return;
        finish(&item);
    }
    void finish(const MenuItem* item) {
        if (m_tracking.ended) return;
        m_tracking.chosen = item;
        m_tracking.ended = true;
    }
    void closeSubmenu() {
        if (!m_submenu) return;
        m_submenu->end();
        m_submenu.reset();
    }

    std::shared_ptr<Menu> m_menu;
    Tracking& m_tracking;
    const DesktopScreens& m_screens;
    DesktopMenus& m_menus;
    int m_depth;
    QSize m_size;
    int m_hovered { -1 };
    bool m_keyboardGrabbed { false };
    std::unique_ptr<MenuWindow> m_submenu;
};

namespace {

class AlertWindow final : public QRasterWindow {
public:
    explicit AlertWindow(const Alert& alert) : m_alert(alert) {
        setFlags(Qt::Popup | Qt::FramelessWindowHint);
        resize(360, 150);
    }
    std::optional<int> answer;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(QRect(QPoint(), size()), QColor(40, 40, 42));
        p.setPen(Qt::white);
        QFont bold = QGuiApplication::font();
        bold.setBold(true);
        p.setFont(bold);
        p.drawText(QRect(16, 12, width() - 32, 24), Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(m_alert.messageText));
        p.setFont(QGuiApplication::font());
        p.drawText(QRect(16, 40, width() - 32, 60), Qt::TextWordWrap, QString::fromStdString(m_alert.informativeText));
        for (std::size_t i = 0; i < buttons(); ++i) {
            const QRect r = buttonRect(i);
            p.fillRect(r, i == 0 ? QColor(10, 100, 220) : QColor(80, 80, 84));
            p.drawText(r, Qt::AlignCenter, QString::fromStdString(label(i)));
        }
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        for (std::size_t i = 0; i < buttons(); ++i)
            if (buttonRect(i).contains(e->position().toPoint())) answer = int(i);
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) answer = 0;
        if (e->key() == Qt::Key_Escape && buttons() > 1) answer = int(buttons() - 1);
    }

private:
    std::size_t buttons() const { return std::max<std::size_t>(1, m_alert.buttons.size()); }
    std::string label(std::size_t i) const { return m_alert.buttons.empty() ? "OK" : m_alert.buttons[i]; }
    // Right to left, the default button rightmost.
    QRect buttonRect(std::size_t i) const { return QRect(width() - 16 - int(i + 1) * 96 + 8, height() - 40, 88, 26); }
    Alert m_alert;
};

}

std::optional<DesktopMenus::Row> DesktopMenus::row(const Menu& menu, std::size_t index) {
    const auto& items = menu.items();
    if (index >= items.size()) return std::nullopt;
    int top = kPadding;
    for (std::size_t i = 0; i < index; ++i) top += rowHeight(items[i]);
    return Row { top, rowHeight(items[index]) };
}

std::optional<Rect> DesktopMenus::frameOf(const Menu& menu) const {
    for (const auto& o : m_open)
        if (o.menu == &menu) return o.frame;
    return std::nullopt;
}

std::optional<MenuItem> DesktopMenus::popUp(const std::shared_ptr<Menu>& menu, Point screenLocation, const std::shared_ptr<Panel>&) {
    if (!menu || menu->items().empty()) return std::nullopt;
    Tracking tracking;
    std::optional<MenuItem> chosen;
    {
        MenuWindow window(menu, tracking, m_screens, *this, 0);
        // Without a pointer grab (no window manager, or another client holds it) a click elsewhere still
        // reaches us as raw input and dismisses the menu.
        auto outside = m_events.addGlobalMonitorForEvents(eventMask::mouseDowns, [&](const Event& e) {
            const auto& layout = m_screens.layout();
            const XPlacement x = layout.toX(Rect { e.screenLocation.x, e.screenLocation.y, 0, 0 });
            if (!window.contains(QPoint(int(x.bounds.minX()), int(x.bounds.minY())))) tracking.ended = true;
        });
        window.open(screenLocation);
        m_loop.runNested([&] { return tracking.ended; });
        // The item lives in the menu, which the caller keeps; copy it before the windows go.
        if (tracking.chosen) chosen = *tracking.chosen;
        window.end();
    }
    // The action runs once tracking has ended, as the platform's menus do.
    if (chosen && chosen->action) chosen->action();
    return chosen;
}

int DesktopMenus::runModal(const Alert& alert) {
    AlertWindow window(alert);
    if (QScreen* q = QGuiApplication::primaryScreen()) {
        const QRect g = q->geometry();
        window.setScreen(q);
        window.setPosition(g.center() - QPoint(window.width() / 2, window.height() / 2));
    }
    window.show();
    m_loop.runNested([&] { return window.answer.has_value() || !window.isVisible(); });
    return window.answer.value_or(0);
}

}
