/*
 * Runs workers' calls on this object's thread while they wait, and posts notices without waiting.
 */
#include "platform/qt_ui_thread.h"

#include <QCoreApplication>
#include <QThread>

namespace rovidiro {

QEvent::Type ThreadNoticeEvent::EventType() {
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

QtUiThread::QtUiThread(QObject* receiver) : receiver_(receiver) {}

void QtUiThread::Synchronize(const std::function<void()>& fn) {
    // A blocking queued call to one's own thread would deadlock, so fn runs directly, without the
    // OnSync callbacks.
    if (QThread::currentThread() == thread()) {
        fn();
        return;
    }
    const std::thread::id worker = std::this_thread::get_id();
    QMetaObject::invokeMethod(
        this,
        [this, &fn, worker] {
            if (OnSyncBegin) OnSyncBegin(worker);
            fn();
            if (OnSyncEnd) OnSyncEnd(worker);
        },
        Qt::BlockingQueuedConnection);
}

void QtUiThread::Post(unsigned message, std::intptr_t lParam) {
    // Qt's queue takes ownership of the event and deletes it.
    QCoreApplication::postEvent(receiver_,
                                new ThreadNoticeEvent(message, lParam, std::this_thread::get_id()));
}

void QtUiThread::ProcessPendingEvents() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace rovidiro
