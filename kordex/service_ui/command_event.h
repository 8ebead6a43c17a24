// CommandEvent: a command posted to a window of the service sheet, as a Qt
// event. Its type is QEvent::User + 0x0111 (the command message) and it
// carries the command's identifier, so the chart window's close command is
// the event of type User + 0x0111 with identifier 9001.
#pragma once

#include <QCoreApplication>
#include <QEvent>

namespace kordex::service_ui {

inline constexpr int kCommandMessage = 0x0111;

class CommandEvent : public QEvent {
public:
    static constexpr QEvent::Type kType = static_cast<QEvent::Type>(QEvent::User + kCommandMessage);

    explicit CommandEvent(int id) : QEvent(kType), id_(id) {}
    int Id() const { return id_; }

private:
    int id_;
};

// Posts command id to receiver's thread (any thread may call it); the
// event loop delivers it later.
inline void PostCommand(QObject* receiver, int id)
{
    QCoreApplication::postEvent(receiver, new CommandEvent(id));
}

}  // namespace kordex::service_ui
