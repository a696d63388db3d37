/*
 * Shows the steps as a checkable list with opacity and blend controls, and turns the user's
 * actions into signals; the steps themselves are not changed here. The list handles its own mouse
 * and keys and reports moves and deletions by row, which the dock passes on. New contents come in
 * through SetSteps and SetComposition, which raise filling_ while they write, so that the widgets'
 * change signals are not taken for edits by the user. A row of -1 stands for no selected step.
 */
#include "app/steps_dock.h"

#include "engine/catalogue.h"
#include "engine/definitions.h"
#include "engine/fade.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace rovidiro {

namespace {

// The summary names this many values; the whole step is in its tooltip.
constexpr int kSummaryValues = 3;

// The index is the number starting at the first digit of SlotName, so a name whose digits are 12
// reads entry 12 of the array its Kind picks. The name must hold a digit, as substr throws without
// one. An empty result means a kind with no value to show, and StepSummary leaves it out.
QString ValueText(const TParameter& p, const TGfxValues& v) {
    const int index = std::stoi(p.SlotName.substr(p.SlotName.find_first_of("0123456789")));
    switch (p.Kind) {
    case 'E':
    case 'A': return QString::number(v.GfxInt[std::size_t(index)]);
    case 'F':
        return QLocale().toString(double(v.GfxFloat[std::size_t(index)]), 'f', std::clamp(p.Decimals, 0, 6));
    case 'C': return v.GfxBool[std::size_t(index)] ? QObject::tr("on") : QObject::tr("off");
    default: return {};
    }
}

} // namespace

// The modes as the dock shows them, in the order of kBlendModes; translated, unlike the engine's
// names, which recipes and the command line use.
QStringList BlendModeTitles() {
    static const char* const kTitles[] = {
        QT_TRANSLATE_NOOP("BlendModes", "Normal"),      QT_TRANSLATE_NOOP("BlendModes", "Multiply"),
        QT_TRANSLATE_NOOP("BlendModes", "Screen"),      QT_TRANSLATE_NOOP("BlendModes", "Overlay"),
        QT_TRANSLATE_NOOP("BlendModes", "Darken"),      QT_TRANSLATE_NOOP("BlendModes", "Lighten"),
        QT_TRANSLATE_NOOP("BlendModes", "Color dodge"), QT_TRANSLATE_NOOP("BlendModes", "Color burn"),
        QT_TRANSLATE_NOOP("BlendModes", "Hard light"),  QT_TRANSLATE_NOOP("BlendModes", "Soft light"),
        QT_TRANSLATE_NOOP("BlendModes", "Difference"),  QT_TRANSLATE_NOOP("BlendModes", "Exclusion"),
        QT_TRANSLATE_NOOP("BlendModes", "Luminosity"),  QT_TRANSLATE_NOOP("BlendModes", "Color"),
    };
    // A mode added to kBlendModes without a title fails to build here. The order is not checked: a
    // title out of place would name the wrong mode.
    static_assert(std::size(kTitles) == kBlendModes.size());
    QStringList titles;
    for (const char* title : kTitles) titles << QCoreApplication::translate("BlendModes", title);
    return titles;
}

int BlendIndex(TBlendMode mode) {
    const auto it = std::find(kBlendModes.begin(), kBlendModes.end(), mode);
    return it == kBlendModes.end() ? 0 : int(it - kBlendModes.begin());
}

// Joins the name, the values, the opacity and the blend mode, leaving out the last two at their
// defaults. With five values, opacity 80 and Multiply it gives the name, a colon, three values, an
// ellipsis, then 80 % and Multiply, each after a dot.
QString StepSummary(const TRecipeStep& step) {
    const int id = step.Values.GfxId;
    if (id < 0 || id >= kEffectCount) return QObject::tr("Unknown effect");
    QString text = QString::fromUtf8(EffectCatalogue()[std::size_t(id)].ListText);
    QStringList values;
    for (const TParameter& p : EffectParameters(id)) {
        if (p.Caption.empty()) continue;
        const QString value = ValueText(p, step.Values);
        if (value.isEmpty()) continue;
        values << QStringLiteral("%1 %2").arg(QString::fromStdString(p.Caption), value);
    }
    // Taken before the cut, which leaves at most three values and would hide that there were more.
    const bool more = values.size() > kSummaryValues;
    values = values.mid(0, kSummaryValues);
    if (!values.isEmpty()) text += QStringLiteral(": ") + values.join(QStringLiteral(", "));
    if (more) text += QStringLiteral(", \u2026");
    if (step.Opacity != kFullOpacity) text += QStringLiteral(" \u00b7 %1 %").arg(step.Opacity);
    if (step.Blend != TBlendMode::Normal)
        text += QStringLiteral(" \u00b7 ") + BlendModeTitles().value(BlendIndex(step.Blend));
    return text;
}

// ---------------------------------------------------------------- the list

TStepList::TStepList(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(false); // dragging is ours: it asks the window, which can undo it
    setUniformItemSizes(true);
    setTextElideMode(Qt::ElideRight);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff); // long summaries are elided; the tooltip has all
}

int TStepList::DropRow(const QPoint& at) const {
    // The row a dragged step lands on: the one under the pointer, or the end below the last.
    const QModelIndex index = indexAt(at);
    if (index.isValid()) return index.row();
    // Outside the rows, a pointer above the first gives row 0 and one below the last gives the
    // last row. An empty list gives -1, which painting and release both take as no target.
    return count() == 0 ? -1 : (at.y() < visualItemRect(item(0)).top() ? 0 : count() - 1);
}

// Asks the style where the check box is drawn, from an option filled in like the row's own, since
// the box is not a widget with a position. A row that does not exist gives an empty rectangle,
// which contains no point.
QRect TStepList::CheckRect(int row) const {
    const QListWidgetItem* it = item(row);
    if (!it) return {};
    QStyleOptionViewItem option;
    option.initFrom(viewport());
    option.rect = visualItemRect(it);
    option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    option.text = it->text();
    option.checkState = it->checkState();
    return style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, this);
}

void TStepList::mousePressEvent(QMouseEvent* e) {
    const QModelIndex index = indexAt(e->position().toPoint());
    checkRow_ = -1;
    if (e->button() == Qt::LeftButton && index.isValid() &&
        CheckRect(index.row()).contains(e->position().toPoint())) {
        // The base class does not get this press, so the row is neither selected nor made current;
        // the tick waits for the release.
        checkRow_ = index.row();
        return;
    }
    if (e->button() == Qt::LeftButton && !index.isValid()) {
        // A click below the steps ends the editing of one: the next step is tuned again.
        clearSelection();
        setCurrentItem(nullptr);
        return;
    }
    dragRow_ = e->button() == Qt::LeftButton ? index.row() : -1;
    pressAt_ = e->position().toPoint();
    dragging_ = false;
    QListWidget::mousePressEvent(e);
}

void TStepList::mouseMoveEvent(QMouseEvent* e) {
    if (dragRow_ < 0 || !(e->buttons() & Qt::LeftButton)) {
        QListWidget::mouseMoveEvent(e);
        return;
    }
    // Small movements during a click stay under the platform's drag distance and do not count.
    // They are kept from the base class too, which would otherwise select the rows the pointer
    // crosses.
    if (!dragging_ &&
        (e->position().toPoint() - pressAt_).manhattanLength() < QApplication::startDragDistance())
        return;
    dragging_ = true;
    dropRow_ = DropRow(e->position().toPoint());
    viewport()->update();
}

void TStepList::mouseReleaseEvent(QMouseEvent* e) {
    // A press on a check box ends here either way: sliding off the box before letting go leaves
    // the tick as it was. setCheckState raises itemChanged, which the dock turns into
    // EnabledChanged.
    if (const int row = std::exchange(checkRow_, -1); row >= 0) {
        if (e->button() == Qt::LeftButton && CheckRect(row).contains(e->position().toPoint())) {
            QListWidgetItem* it = item(row);
            it->setCheckState(it->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        }
        return;
    }
    const bool moved = dragging_ && dropRow_ >= 0 && dropRow_ != dragRow_;
    // Copied and reset before the signal, so that a handler that refills the list finds no drag
    // under way.
    const int from = dragRow_, to = dropRow_;
    const bool wasDragging = dragging_;
    dragRow_ = dropRow_ = -1;
    dragging_ = false;
    viewport()->update();
    if (moved) {
        emit MoveRequested(from, to);
        return;
    }
    // A drag dropped on its own row is not a click, so the base class gets the release only when
    // nothing was dragged.
    if (!wasDragging) QListWidget::mouseReleaseEvent(e);
}

void TStepList::keyPressEvent(QKeyEvent* e) {
    const int row = currentRow();
    if ((e->key() == Qt::Key_Delete || e->key() == Qt::Key_Backspace) && row >= 0) {
        emit DeleteRequested(row);
        return;
    }
    if (e->modifiers() == Qt::AltModifier && row >= 0 &&
        (e->key() == Qt::Key_Up || e->key() == Qt::Key_Down)) {
        const int to = row + (e->key() == Qt::Key_Up ? -1 : 1);
        // At either end the key is swallowed: Alt+Up on row 0 gives -1 and emits nothing.
        if (to >= 0 && to < count()) emit MoveRequested(row, to);
        return;
    }
    if (e->key() == Qt::Key_Escape && row >= 0) {
        clearSelection();
        setCurrentItem(nullptr);
        return;
    }
    QListWidget::keyPressEvent(e);
}

void TStepList::paintEvent(QPaintEvent* e) {
    QListWidget::paintEvent(e);
    if (!dragging_ || dropRow_ < 0 || dropRow_ >= count()) return;
    // A line where the step will land: above the row when moving up, below it when moving down.
    const QRect r = visualItemRect(item(dropRow_));
    const int y = dropRow_ < dragRow_ ? r.top() : r.bottom();
    QPainter p(viewport());
    p.setPen(QPen(palette().color(QPalette::Highlight), 2));
    p.drawLine(r.left(), y, r.right(), y);
}

// ---------------------------------------------------------------- the dock

TStepsDock::TStepsDock(QWidget* parent) : QDockWidget(tr("Steps"), parent) {
    // QMainWindow's saveState() and restoreState() know a dock by its object name, so a new name
    // would lose its saved place.
    setObjectName(QStringLiteral("StepsDock"));
    setFeatures(QDockWidget::DockWidgetClosable);
    auto* body = new QWidget(this);
    list_ = new TStepList(body);
    edited_ = new QLabel(body);
    edited_->setWordWrap(true);
    opacity_ = new QSpinBox(body);
    // The range comes before the value: a QSpinBox starts with a maximum of 99 and would cut 100
    // down to it.
    opacity_->setRange(0, kFullOpacity);
    opacity_->setSuffix(QStringLiteral(" %"));
    opacity_->setValue(kFullOpacity);
    blend_ = new QComboBox(body);
    blend_->addItems(BlendModeTitles());
    delete_ = new QPushButton(tr("Delete"), body);
    delete_->setToolTip(tr("Delete the selected step (Delete)"));
    delete_->setEnabled(false);
    list_->setToolTip(
        tr("The steps over the picture, in order: click one to edit it, tick it off to leave it out, "
           "drag it (or Alt+Up, Alt+Down) to move it"));
    opacity_->setToolTip(
        tr("The selected step's opacity, or the next step's when none is selected: 0 to 100 %, "
           "default 100 %"));
    blend_->setToolTip(
        tr("How the selected step, or the next one, is laid over the picture before it; default %1")
            .arg(BlendModeTitles().value(0)));

    auto* form = new QFormLayout;
    form->addRow(tr("Opacity"), opacity_);
    form->addRow(tr("Blend"), blend_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(delete_);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(list_, 1);
    layout->addWidget(edited_);
    layout->addLayout(form);
    layout->addLayout(buttons);
    setWidget(body);

    // The selection, not the current row, names the edited step: a press sets the current row
    // before it selects.
    connect(list_, &QListWidget::itemSelectionChanged, this, [this] {
        if (filling_) return;
        UpdateEditedLabel();
        emit SelectionChanged(Selected());
    });
    // itemChanged also fires for new text, tooltips and flags, so without the guard a refill would
    // report ticks nobody made.
    connect(list_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (!filling_) emit EnabledChanged(list_->row(item), item->checkState() == Qt::Checked);
    });
    connect(list_, &TStepList::MoveRequested, this, &TStepsDock::MoveRequested);
    connect(list_, &TStepList::DeleteRequested, this, &TStepsDock::DeleteRequested);
    connect(delete_, &QPushButton::clicked, this, [this] {
        if (Selected() >= 0) emit DeleteRequested(Selected());
    });
    connect(opacity_, &QSpinBox::valueChanged, this, [this](int v) {
        if (!filling_) emit OpacityEdited(v);
    });
    // activated fires when the user picks an entry and not for setCurrentIndex; valueChanged above
    // fires for both, so there the guard is essential.
    connect(blend_, &QComboBox::activated, this, [this](int v) {
        if (!filling_) emit BlendEdited(v);
    });
    UpdateEditedLabel();
}

int TStepsDock::Selected() const {
    const QList<QListWidgetItem*> selected = list_->selectedItems();
    return selected.isEmpty() ? -1 : list_->row(selected.front());
}

void TStepsDock::SetSteps(const std::vector<TStackStep>& steps, int selected) {
    // The texts, ticks and selection set below raise the list's signals; the flag keeps them from
    // going out as the user's edits.
    filling_ = true;
    // Rows are updated in place so that the list keeps its scroll position and focus.
    while (list_->count() > int(steps.size())) delete list_->takeItem(list_->count() - 1);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (int(i) >= list_->count()) list_->addItem(new QListWidgetItem);
        QListWidgetItem* item = list_->item(int(i));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        // The summary goes in last because arg() searches the text already filled in, and a place
        // marker inside a summary would be replaced by a later call.
        item->setText(QStringLiteral("%1. %2").arg(i + 1).arg(StepSummary(steps[i].Step)));
        item->setToolTip(QString::fromStdString(WriteStepLine(steps[i].Step)));
        item->setCheckState(steps[i].Enabled ? Qt::Checked : Qt::Unchecked);
    }
    // An index outside the list, -1 included, is shown as no selection.
    if (selected >= 0 && selected < list_->count()) {
        list_->setCurrentRow(selected);
    } else {
        list_->clearSelection();
        list_->setCurrentItem(nullptr);
    }
    filling_ = false;
    // The selection handler returned early while filling_ was set, and the number of steps may
    // have changed under the same selected row, so the label and button are refreshed here.
    UpdateEditedLabel();
}

void TStepsDock::SetComposition(int opacity, int blend) {
    filling_ = true;
    opacity_->setValue(opacity);
    blend_->setCurrentIndex(blend);
    filling_ = false;
}

void TStepsDock::closeEvent(QCloseEvent* e) {
    QDockWidget::closeEvent(e);
    // Follows a close of the dock; a plain hide() brings no close event and so no signal.
    emit Closed();
}

// Keeps the Delete button and the label in line with the selection: row 1 of 4 reads as step 2 of
// 4, and with no row the button is off.
void TStepsDock::UpdateEditedLabel() {
    const int k = Selected();
    delete_->setEnabled(k >= 0);
    edited_->setText(k >= 0 ? tr("Editing step %1 of %2 (Esc: the next step)").arg(k + 1).arg(list_->count())
                            : tr("Tuning the next step: Apply adds it"));
}

} // namespace rovidiro
