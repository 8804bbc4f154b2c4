#pragma once
#include <functional>
#include <string>

class QGuiApplication;

namespace tarnwick::test {

// A private Xvfb for this test process, started on first use with two X screens (1512 × 982 and
// 1920 × 1080) and a free display number (-displayfd), and a QGuiApplication on it. Both last until exit.
QGuiApplication& guiApplication();
// The display name, ":N".
const std::string& privateDisplayName();
// Runs Qt's events until `done` holds or `limit` seconds of real time pass (servers answer in their own
// time); returns whether it held.
bool waitForEvents(const std::function<bool()>& done, double limit = 5);
// Handles the events that wait, or sleeps until one comes or `wait` seconds pass. Qt's processEvents with
// a time limit spins while the queue is empty; a test that waits leaves the cores to the servers it talks to
// and to the other tests.
void runEventsOnce(double wait = 0.01);

}
