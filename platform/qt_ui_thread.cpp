#include "platform/qt_ui_thread.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

#include <utility>

namespace rovidiro {

namespace {

// A worker's notice on its way to the GUI thread.
class NoticeEvent : public QEvent {
  public:
    static QEvent::Type EventType() {
        static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
        return type;
    }
    explicit NoticeEvent(TGfxNotice notice) : QEvent(EventType()), Notice(std::move(notice)) {}
    TGfxNotice Notice;
};

// The longest a wait for events lasts without one: the notices wake it long before, this only bounds
// what a wake-up that never came could cost.
constexpr int kLongestWaitMs = 50;

} // namespace

void QtUiThread::Post(TGfxNotice notice) {
    QCoreApplication::postEvent(this, new NoticeEvent(std::move(notice)));
}

void QtUiThread::WaitForEvents() {
    QTimer bound;
    bound.setSingleShot(true);
    bound.start(kLongestWaitMs);
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

bool QtUiThread::event(QEvent* e) {
    if (e->type() != NoticeEvent::EventType()) return QObject::event(e);
    if (OnNotice) OnNotice(static_cast<NoticeEvent*>(e)->Notice);
    return true;
}

} // namespace rovidiro
