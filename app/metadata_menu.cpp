/*
 * Keeps three things in step: the choice in memory, the check marks of the menu and the stored
 * setting. The constructor fills the menu and then restores the stored choice; after that a click
 * or an outside caller goes through Choose, which updates all three.
 */
#include "app/metadata_menu.h"

#include <QActionGroup>
#include <QSettings>

namespace rovidiro {

namespace {

const QString kMetadataKey = QStringLiteral("Save/Metadata");

} // namespace

MetadataMenu::MetadataMenu(QSettings& settings, QWidget* parent)
    : QMenu(tr("Metadata when saving"), parent), settings_(settings), group_(new QActionGroup(this)) {
    const std::pair<MetadataChoice, QString> entries[] = {
        {MetadataChoice::Keep, tr("Keep all metadata")},
        {MetadataChoice::NoLocation, tr("Keep all but the location (GPS)")},
        {MetadataChoice::Strip, tr("Keep only the colour profile")},
    };
    for (const auto& [choice, text] : entries) {
        QAction* a = addAction(text);
        a->setCheckable(true);
        // The choice travels as an int in the action's data; the loops that set the marks find a
        // choice's action by it.
        a->setData(int(choice));
        group_->addAction(a);
        connect(a, &QAction::triggered, this, [this, choice = choice] { Choose(choice); });
    }
    // Anything else in the settings (an older or a hand-edited file) keeps everything.
    const QByteArray stored = settings_.value(kMetadataKey).toString().toUtf8();
    choice_ = MetadataChoiceNamed(stored.toStdString()).value_or(MetadataChoice::Keep);
    // setChecked does not emit triggered, so restoring the mark neither calls Choose nor writes
    // the setting.
    for (QAction* a : group_->actions()) a->setChecked(a->data().toInt() == int(choice_));
}

void MetadataMenu::Choose(MetadataChoice choice) {
    choice_ = choice;
    for (QAction* a : group_->actions()) a->setChecked(a->data().toInt() == int(choice));
    settings_.setValue(kMetadataKey, QString::fromLatin1(MetadataChoiceName(choice)));
}

} // namespace rovidiro
