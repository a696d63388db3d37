// The user-interface thread over Qt: the workers' notices are events posted to an object of the GUI
// thread, handed to OnNotice in the order they were posted.
#pragma once

#include "engine/ui_thread.h"

#include <QObject>

#include <functional>

namespace rovidiro {

class QtUiThread : public QObject, public UiThread {
    Q_OBJECT
  public:
    // Lives on the thread that creates it, which is the one OnNotice runs on.
    QtUiThread() = default;

    void Post(TGfxNotice notice) override;
    void WaitForEvents() override;

    std::function<void(const TGfxNotice& notice)> OnNotice;

  protected:
    bool event(QEvent* e) override;
};

} // namespace rovidiro
