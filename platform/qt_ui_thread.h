// The user-interface thread over Qt: synchronised calls by a blocking queued call into the GUI
// thread, notices by events posted to a receiver.
#pragma once

#include "engine/ui_thread.h"

#include <QEvent>
#include <QObject>
#include <QPointer>

#include <functional>
#include <thread>

namespace rovidiro {

// A worker's notice (CM_THREADUPDATE or CM_THREADDONE) as a Qt event, with the thread that posted it.
class ThreadNoticeEvent : public QEvent {
  public:
    static QEvent::Type EventType();
    ThreadNoticeEvent(unsigned message, std::intptr_t lParam, std::thread::id worker = {})
        : QEvent(EventType()), Message(message), LParam(lParam), Worker(worker) {}
    unsigned Message;
    std::intptr_t LParam;
    std::thread::id Worker;
};

class QtUiThread : public QObject, public UiThread {
    Q_OBJECT
  public:
    // Notices go to `receiver` (the main window), which handles ThreadNoticeEvent in event().
    explicit QtUiThread(QObject* receiver);

    void Synchronize(const std::function<void()>& fn) override;
    void Post(unsigned message, std::intptr_t lParam) override;
    void ProcessPendingEvents() override;

    // Called on the user-interface thread right before and after a worker's synchronised call,
    // with the worker's thread, so the window can tell which block that worker handed in.
    std::function<void(std::thread::id worker)> OnSyncBegin, OnSyncEnd;

  private:
    QObject* receiver_;
};

} // namespace rovidiro
