#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <cstdint>

// The program's own messages to the main window; the numbers are the board tool's own.
inline constexpr int WM_PACKETRX = 0x0401;
inline constexpr int WM_DEVICECONNECT = 0x0405;
inline constexpr int WM_GETSERIALNUMBER = 0x0406;
inline constexpr int WM_GETFIRMWAREVER = 0x0407;
inline constexpr int WM_GETAPILEVEL = 0x0408;
inline constexpr int WM_BOOTLOADER = 0x040A;
inline constexpr int WM_BOOTPACKETRX = 0x040B;

// A posted window message: one event type carries (Msg, WParam, LParam).
class WindowMessageEvent : public QEvent {
  public:
    static QEvent::Type eventType();

    WindowMessageEvent(int msg, intptr_t wParam, intptr_t lParam)
        : QEvent(eventType()), Msg(msg), WParam(wParam), LParam(lParam) {}

    const int Msg;
    const intptr_t WParam;
    const intptr_t LParam;
};

// Queues the message for the receiver's event loop; never delivers it synchronously.
void PostMessage(QObject *receiver, int msg, intptr_t wParam, intptr_t lParam);
