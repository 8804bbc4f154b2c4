/*
 * Sets cursor shapes through Qt, either on one panel's window or across the application. For a
 * panel, its X window id is matched to a QWindow, and the arrow unsets that window's cursor.
 * Without a panel, Qt's override stack is used, with m_overriding recording whether our single
 * entry is on it.
 */
#include "Platform/Desktop/DesktopCursors.hpp"

#include <QCursor>
#include <QGuiApplication>
#include <QWindow>

#include "Platform/Desktop/DesktopPanels.hpp"

namespace tarnwick::platform::desktop {

namespace {

Qt::CursorShape qtShape(CursorShape shape) {
    switch (shape) {
    case CursorShape::arrow: return Qt::ArrowCursor;
    case CursorShape::resizeLeftRight: return Qt::SizeHorCursor;
    case CursorShape::pointingHand: return Qt::PointingHandCursor;
    case CursorShape::iBeam: return Qt::IBeamCursor;
    case CursorShape::openHand: return Qt::OpenHandCursor;
    case CursorShape::closedHand: return Qt::ClosedHandCursor;
    }
    return Qt::ArrowCursor;
}

QWindow* windowOf(const Panel& panel) {
    // A panel of another kind, or one without a matching QWindow, gives null, and set then does
    // nothing.
    auto* desktop = dynamic_cast<const DesktopPanel*>(&panel);
    if (!desktop) return nullptr;
    for (QWindow* w : QGuiApplication::allWindows())
        if (w->winId() == desktop->xWindow()) return w;
    return nullptr;
}

}

DesktopCursors::~DesktopCursors() {
    // Qt's cursor functions need the application object, which may already be gone.
    if (m_overriding && QGuiApplication::instance()) QGuiApplication::restoreOverrideCursor();
}

void DesktopCursors::set(CursorShape shape, const std::shared_ptr<Panel>& window) {
    if (window) {
        if (QWindow* w = windowOf(*window)) {
            if (shape == CursorShape::arrow) w->unsetCursor();
            else w->setCursor(QCursor(qtShape(shape)));
        }
        return;
    }
    if (shape == CursorShape::arrow) {
        if (m_overriding) QGuiApplication::restoreOverrideCursor();
        m_overriding = false;
    } else if (m_overriding) {
        // Replaces our entry; a second setOverrideCursor would push another, and one restore would
        // not undo both.
        QGuiApplication::changeOverrideCursor(QCursor(qtShape(shape)));
    } else {
        QGuiApplication::setOverrideCursor(QCursor(qtShape(shape)));
        m_overriding = true;
    }
}

}
