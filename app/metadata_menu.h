// The context menu's choice of what a saved result keeps of its picture's metadata, remembered in
// the settings.
#pragma once

#include "platform/picture_metadata.h"

#include <QMenu>

class QActionGroup;
class QSettings;

namespace rovidiro {

class MetadataMenu : public QMenu {
    Q_OBJECT
  public:
    MetadataMenu(QSettings& settings, QWidget* parent);
    MetadataChoice Choice() const { return choice_; }
    void Choose(MetadataChoice choice);

  private:
    QSettings& settings_;
    QActionGroup* group_;
    MetadataChoice choice_ = MetadataChoice::Keep;
};

} // namespace rovidiro
