#include "app/main_window.h"
#include "app/display_profile_menu.h"
#include "app/metadata_menu.h"

#include "app/about_rovidiro.h"
#include "app/system_texts.h"
#include "app/window_recipes.h"
#include "app/window_steps.h"
#include "controls/slider_edit.h"
#include "engine/catalogue.h"
#include "engine/definitions.h"
#include "engine/gfx_math.h"
#include "platform/picture_io.h"
#include "platform/zoom_field.h"

#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QStyle>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <new>
#include <system_error>
#include <thread>

namespace rovidiro {

namespace {

// The layout's design size; the bottom-anchored controls keep their distance from the bottom.
constexpr int kDesignWidth = 1051, kDesignHeight = 689, kToolsWidth = 149;
// The progress bar is as wide as the effect list at 100 percent.
constexpr int kProgressWidth = 137, kProgressHeight = 12;
// The parameter panel's design height; the smallest window keeps the tallest panel whole.
constexpr int kPanelDesignHeight = 426, kMinViewWidth = 240;
// The Steps dock's width beside the view.
constexpr int kStepsDockWidth = 280;

QLabel* BoldLabel(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

// Room beside an entry's text in the open list: the check-mark column and the item's margins.
constexpr int kEntryMargins = 36;

// A drop-down list whose open list is as wide as its longest entry, however narrow the closed list.
class WholeEntriesList : public QComboBox {
  public:
    using QComboBox::QComboBox;
    void showPopup() override {
        QAbstractItemView* list = view();
        int widest = list->sizeHintForColumn(0);
        for (int i = 0; i < count(); ++i) {
            // Both fonts are measured because the open list and the closed box can differ. The
            // width has to be set before the base class opens the list.
            const int text = std::max(list->fontMetrics().horizontalAdvance(itemText(i)),
                                      fontMetrics().horizontalAdvance(itemText(i)));
            widest = std::max(widest, text + kEntryMargins);
        }
        list->setMinimumWidth(widest + list->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
        QComboBox::showPopup();
    }
};

// "PNG (*.png)" gives "png"; a filter without a pattern gives nothing.
QString FirstExtension(const QString& nameFilter) {
    const qsizetype at = nameFilter.indexOf(QStringLiteral("*."));
    if (at < 0) return {};
    qsizetype end = at + 2;
    while (end < nameFilter.size() && nameFilter[end].isLetterOrNumber()) ++end;
    return nameFilter.mid(at + 2, end - at - 2);
}

// A name typed without an extension gets the one of the chosen type, before the dialog asks about
// replacing a file, so that it asks about the file that will be written.
QString AskSavePathByDialog(QWidget* parent, const QString& title, const QString& suggested,
                            const QString& filters) {
    QFileDialog dialog(parent, title, suggested, filters);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    const auto follow = [&dialog](const QString& filter) { dialog.setDefaultSuffix(FirstExtension(filter)); };
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, follow);
    follow(dialog.selectedNameFilter());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    QString path = dialog.selectedFiles().constFirst();
    // A platform dialog may not add it itself.
    const QString extension = FirstExtension(dialog.selectedNameFilter());
    if (QFileInfo(path).suffix().isEmpty() && !extension.isEmpty()) path += QLatin1Char('.') + extension;
    return path;
}

// The separator is kept in a single char, so a locale whose decimal point is longer or outside
// ASCII falls back to a comma.
char SystemDecimalSeparator() {
    const QString point = QLocale::system().decimalPoint();
    return point.size() == 1 && point[0].unicode() < 128 ? char(point[0].unicode()) : ',';
}

} // namespace

TfrmMain::TfrmMain(QWidget* parent) : QWidget(parent), decimalSeparator_(SystemDecimalSeparator()) {
    for (const char* d : FxDefinitions) FxCtrls.emplace_back(d);
    UseSettingsThatCanServe();
    ShowMessage = [this](const QString& text) { QMessageBox::warning(this, windowTitle(), text); };
    AskOpenFileName = [this] {
        return QFileDialog::getOpenFileName(this, tr("Open picture"), SettingsFolder("Folders/Open"),
                                            WindowSteps::OpenFilter());
    };
    AskSaveFileName = [this](const QString& suggested) {
        return AskSavePathByDialog(
            this, tr("Save result as"), suggested,
            tr("PNG (*.png);;JPEG (*.jpg *.jpeg);;BMP (*.bmp);;WebP (*.webp);;TIFF (*.tif *.tiff);;"
               "HEIC (*.heic *.heif);;AVIF (*.avif);;JPEG XL (*.jxl)"));
    };
    AskUnsavedResult = [this] {
        const auto answer = QMessageBox::question(
            this, windowTitle(), tr("The applied result has not been saved. Save it first?"),
            QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
        return answer == QMessageBox::Save      ? UnsavedChoice::Save
               : answer == QMessageBox::Discard ? UnsavedChoice::Discard
                                                : UnsavedChoice::Cancel;
    };
    AskColor = [this](const QColor& initial) { return QColorDialog::getColor(initial, this); };
    CreateControls();
    Recipes = std::make_unique<WindowRecipes>(*this);
    Steps = std::make_unique<WindowSteps>(*this);
    CreateActions();
    scheduler_->GfxTarget = &imgView->Picture();
    imgView->SetPictureLock(&scheduler_->TargetLock);
    ui_.OnNotice = [this](const TGfxNotice& notice) {
        if (const auto* block = std::get_if<TBlockNotice>(&notice))
            CMThreadUpdate(*block);
        else
            CMThreadDone(std::get<TThreadDoneNotice>(notice));
    };
    imgView->Clear();
    setAcceptDrops(true);
    RestoreSettings();
    UpdateActions();
}

TfrmMain::~TfrmMain() {
    // No worker may outlive the pictures it uses, nor a file thread the window.
    StopThreads();
    if (saveThread_) saveThread_->wait();
    if (loadThread_) loadThread_->wait();
    StoreEffectSettings();
    StoreWindowSettings();
    Steps.reset();
    Recipes.reset();
}

void TfrmMain::CreateControls() {
    QFont font = QApplication::font();
    font.setPointSize(9);
    setFont(font);
    caption_ = QStringLiteral("Rovidiro DU by Tamberlo");
    UpdateTitle();
    // The program's own title, which a task bar shows for it (X11's icon name); the captions stay.
    setWindowIconText(QStringLiteral("QRT multi rovidiro du Demo"));
    resize(kDesignWidth, kDesignHeight);

    // The menu bar above the layout's client area, which keeps its size and its controls' places.
    menuBar_ = new QMenuBar(this);
    client_ = new QWidget(this);
    pnlView = new QWidget(client_);
    imgView = new PictureView(pnlView);
    imgView->Background = QColor(96, 96, 96);

    pnlTools = new QWidget(client_);
    labFilter = BoldLabel(SystemText("Filter"), pnlTools);
    cmbFX = new WholeEntriesList(pnlTools);
    for (const TEffectInfo& e : EffectCatalogue()) cmbFX->addItem(SystemText(e.ListText));
    cmbFX->setMaxVisibleItems(kEffectCount);
    cmbFX->setEnabled(false);
    shpPro = new QWidget(pnlTools);
    shpPro->resize(0, kProgressHeight); // no progress before the first notice
    shpPro->setAutoFillBackground(true);
    QPalette progress = shpPro->palette();
    progress.setColor(QPalette::Window, QColor(255, 0, 128));
    shpPro->setPalette(progress);
    lblSetting = BoldLabel(SystemText("Settings"), pnlTools);
    pnlCtrls = new TParameterPanel(pnlTools);
    pnlCtrls->AskColor = [this](const QColor& initial) { return AskColor(initial); };
    pnlCtrls->ShowMessage = [this](const QString& text) { ShowMessage(text); };
    connect(pnlCtrls, &TParameterPanel::ValueChanged, this,
            [this](QWidget* control) { PositionChange(control); });
    lblTime = BoldLabel(SystemText("Time:"), pnlTools);
    sbThreads = new QScrollBar(Qt::Horizontal, pnlTools);
    sbThreads->setRange(1, 8);
    sbThreads->setPageStep(1);
    sbThreads->setValue(4);
    chkSplit = new QCheckBox(SystemText("Split view"), pnlTools);
    lblThreads = new QLabel(SystemText("%1 threads").arg(4), pnlTools);
    lblThreads->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    btnOpen = new QPushButton(SystemText("Open..."), pnlTools);
    btnApply = new QPushButton(SystemText("Apply"), pnlTools);
    EnableApply(false);
    btnToggleFit = new QPushButton(SystemText("Fit/100%"), pnlTools);

    connect(btnOpen, &QPushButton::clicked, this, [this] { btnOpenClick(); });
    connect(btnApply, &QPushButton::clicked, this, [this] { btnApplyClick(); });
    connect(btnToggleFit, &QPushButton::clicked, this, [this] { btnToggleFitClick(); });
    connect(chkSplit, &QCheckBox::clicked, this, [this] { chkSplitClick(); });
    connect(cmbFX, &QComboBox::activated, this, [this] { cmbFXChange(); });
    connect(sbThreads, &QScrollBar::valueChanged, this, [this](int v) { sbThreadsScroll(v); });
    setMinimumSize(kToolsWidth + kMinViewWidth,
                   MenuBarHeight() + MinimumPanelHeight() + kDesignHeight - kPanelDesignHeight);

    imgView->OnDrawBackBuffer = [this](QImage& b) { imgViewDrawBackBuffer(b); };
    imgView->OnKeyDown = [this](QKeyEvent* e) { imgViewKeyDown(e); };
    imgView->OnKeyUp = [this](QKeyEvent* e) { imgViewKeyUp(e); };
    imgView->OnMouseDown = [this](QMouseEvent* e) { imgViewMouseDown(e); };
    imgView->OnMouseMove = [this](QMouseEvent* e) { imgViewMouseMove(e); };
    imgView->OnMouseUp = [this](QMouseEvent* e) { imgViewMouseUp(e); };
    imgView->OnViewChange = [this] { imgViewViewChange(); };
    imgView->OnZoomIn = [this] { imgViewZoomIn(); };
    imgView->OnZoomOut = [this] { imgViewZoomOut(); };
    LayOut();
}

void TfrmMain::LayOut() {
    const int bar = MenuBarHeight();
    menuBar_->setGeometry(0, 0, width(), bar);
    client_->setGeometry(0, bar, width(), std::max(0, height() - bar));
    const int w = client_->width(), h = client_->height();
    const int bottom = h - kDesignHeight; // how far the bottom-anchored controls move
    pnlTools->setGeometry(w - kToolsWidth, 0, kToolsWidth, h);
    // The Steps dock, when shown, stands between the view and the tools column.
    const bool dock = Steps && Steps->DockShown();
    const int dockWidth = dock ? std::min(kStepsDockWidth, std::max(0, w - kToolsWidth - kMinViewWidth)) : 0;
    pnlView->setGeometry(0, 0, std::max(0, w - kToolsWidth - dockWidth), h);
    if (dock) Steps->Dock()->setGeometry(pnlView->width(), 0, dockWidth, h);
    imgView->setGeometry(0, 0, pnlView->width(), pnlView->height());
    labFilter->setGeometry(6, 6, 29, 15);
    labFilter->adjustSize();
    cmbFX->setGeometry(6, 24, 137, 23);
    shpPro->setGeometry(6, 52, shpPro->width(), kProgressHeight);
    lblSetting->setGeometry(6, 70, 46, 15);
    lblSetting->adjustSize();
    pnlCtrls->setGeometry(6, 88, 137, std::max(0, kPanelDesignHeight + bottom));
    lblTime->move(8, 520 + bottom);
    FitTimeLabel();
    sbThreads->setGeometry(6, 540 + bottom, 139, 17);
    chkSplit->setGeometry(6, 563 + bottom, 68, 17);
    chkSplit->adjustSize();
    lblThreads->setGeometry(80, 563 + bottom, 63, 15);
    btnOpen->setGeometry(6, 588 + bottom, 139, 25);
    btnApply->setGeometry(6, 619 + bottom, 139, 25);
    btnToggleFit->setGeometry(6, 650 + bottom, 139, 25);
}

int TfrmMain::MinimumPanelHeight() const {
    int tallest = 0;
    for (const char* d : FxDefinitions) tallest = std::max(tallest, TParameterPanel::HeightOf(d, font()));
    return tallest;
}

void TfrmMain::FitTimeLabel() {
    // A long time shrinks the text rather than cutting it at the panel's edge.
    QFont f = lblTime->font();
    // Starting from 9 points again lets the text grow back after a long one. With the label at x =
    // 8 the room is 149 - 8 - 2 = 139 pixels; the shrinking ends at 5 points even if the text is
    // still wider.
    f.setPointSizeF(9);
    const int room = kToolsWidth - lblTime->x() - 2;
    while (QFontMetrics(f).horizontalAdvance(lblTime->text()) > room && f.pointSizeF() > 5)
        f.setPointSizeF(f.pointSizeF() - 0.5);
    lblTime->setFont(f);
    lblTime->adjustSize();
}

void TfrmMain::ShowElapsed(long long milliseconds) {
    lblTime->setText(SystemText("Elapsed time: %1 MS").arg(milliseconds));
    FitTimeLabel();
}

void TfrmMain::resizeEvent(QResizeEvent*) {
    LayOut();
}

void TfrmMain::closeEvent(QCloseEvent* e) {
    if (!ConfirmLeavingResult([this] { close(); })) {
        e->ignore();
        return;
    }
    if (saveThread_) {
        // The window goes once the file is written; a failed save keeps it open with a message.
        afterSave_ = [this] { close(); };
        e->ignore();
        return;
    }
    StopThreads();
    if (loadThread_) loadThread_->wait();
    StoreEffectSettings();
    StoreWindowSettings();
    if (settings_->status() != QSettings::NoError && !settingsStandIn_)
        ShowMessage(tr("The settings could not be saved in %1: this session's choices are not remembered. "
                       "Check that the folder can be written to and the disk is not full.")
                        .arg(QDir::toNativeSeparators(settings_->fileName())));
    e->accept();
}

void TfrmMain::UseSettingsThatCanServe() {
    // QSettings reads its file as it is made, so the file is looked at first: its name is that of a
    // settings object for another name in the same folder, which is made without reading anything.
    const QString probe = QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Rovidiro"),
                                    QStringLiteral("rovidiro-settings-probe"))
                              .fileName();
    const QString file = QFileInfo(probe).dir().filePath(QStringLiteral("Rovidiro.conf"));
    const QFileInfo info(file);
    // Reading a pipe would hold the window before it opens; a folder or a device never holds settings.
    if (!info.exists() || info.isFile()) {
        settings_ = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                                QStringLiteral("Rovidiro"), QStringLiteral("Rovidiro"));
        return;
    }
    settingsStandIn_ = std::make_unique<QTemporaryDir>();
    settings_ = std::make_unique<QSettings>(settingsStandIn_->filePath(QStringLiteral("settings.conf")),
                                            QSettings::IniFormat);
    const QString message =
        tr("The settings file %1 is not a regular file (a folder, a device or a pipe): the settings are "
           "neither read nor remembered this session.")
            .arg(QDir::toNativeSeparators(file));
    QTimer::singleShot(0, this, [this, message] { ShowMessage(message); });
}

// The first URL decides, here and in dropEvent; further files dropped along with it are not
// opened.
void TfrmMain::dragEnterEvent(QDragEnterEvent* e) {
    if (e->mimeData()->hasUrls() && !e->mimeData()->urls().isEmpty() &&
        e->mimeData()->urls().first().isLocalFile())
        e->acceptProposedAction();
}

void TfrmMain::dropEvent(QDropEvent* e) {
    const QList<QUrl> urls = e->mimeData()->urls();
    if (urls.isEmpty() || !urls.first().isLocalFile()) return;
    e->acceptProposedAction();
    OpenWithConfirmation(urls.first().toLocalFile());
}

// ---------------------------------------------------------------- scheduler

void TfrmMain::StartRun() {
    if (!PictureLoaded) return;
    if (Steps && !Steps->MayStartRun()) return; // it starts once the steps' picture is ready
    EnableApply(false);
    FxThreadDone = false;
    if (sourceIsDisplay_) {
        // The view's levels are the source's until the first block lands.
        sourceOnScreen_ = imgView->Screen();
        sourceIsDisplay_ = false;
    }
    // Each generation draws its random effects from a new seed.
    scheduler_->GfxRandomSeed = std::uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
    if (Recipes) Recipes->RunStarting();
    if (Steps) Steps->RunStarting();
    scheduler_->StartRun(FxCurrentId, sbThreads->value(), [this] { fxTime.Start(); });
    if (scheduler_->Idle()) {
        // No worker could be started: say so rather than wait for a run that never comes.
        FxThreadDone = true;
        ReportFailures();
    }
}

void TfrmMain::StopThreads() {
    if (Steps) Steps->StopRender(); // the steps' render too: what stops the runs stops everything
    scheduler_->StopThreads();
    FxThreadDone = true;
}

void TfrmMain::CMThreadUpdate(const TBlockNotice& notice) {
    if (notice.HandedOut != 0)
        shpPro->resize(MulDiv(kProgressWidth, notice.HandedOut, notice.BlockCount), kProgressHeight);
    const TBlockRect& b = notice.Rect;
    if (b.eX < b.sX || b.eY < b.sY) return;
    // The block's pixels are in the picture: the preview's levels over it are out of date.
    imgView->PictureChanged(QRect(QPoint(b.sX, b.sY), QPoint(b.eX, b.eY)));
    imgView->UpdateRect(QRect(QPoint(imgView->XBmp2Scr(b.sX), imgView->YBmp2Scr(b.sY) - 1),
                              QPoint(imgView->XBmp2Scr(b.eX) + 2, imgView->YBmp2Scr(b.eY) + 2)));
    imgView->update();
}

void TfrmMain::CMThreadDone(const TThreadDoneNotice& notice) {
    if (!scheduler_->ThreadDone(notice)) return;
    fxTime.Stop();
    ShowElapsed(fxTime.ElapsedMilliseconds());
    FxThreadDone = true;
    shpPro->resize(0, kProgressHeight);
    EnableApply(true);
    const bool complete = scheduler_->GfxState != kGfxStopRequested && scheduler_->GfxFailures.empty();
    if (Recipes) Recipes->RunEnded();
    if (Steps) Steps->RunEnded(complete);
    ReportFailures();
}

void TfrmMain::ReportFailures() {
    if (scheduler_->GfxFailures.empty()) return;
    const QString text = tr("The effect failed on part of the picture: %1")
                             .arg(QString::fromStdString(scheduler_->GfxFailures.front()));
    scheduler_->GfxFailures.clear();
    ShowMessage(text);
}

// ---------------------------------------------------------------- buttons and lists

void TfrmMain::btnOpenClick() {
    const QString path = AskOpenFileName();
    if (path.isEmpty()) return;
    OpenWithConfirmation(path);
}

void TfrmMain::btnApplyClick() {
    if (!scheduler_->Idle()) return;
    // The result becomes a step over the original; the steps' stack keeps it.
    if (Steps->Apply() && Recipes) Recipes->Applied();
}

void TfrmMain::btnToggleFitClick() {
    // Any zoom other than 100 goes to 100 first: from 250 percent one click gives 100 and the next
    // one fits the picture.
    if (imgView->Zoom() != 100)
        imgView->SetZoom(100);
    else
        imgView->Fit(true);
    SplitDirty = true;
}

void TfrmMain::chkSplitClick() {
    settings_->setValue(QStringLiteral("SplitView"), chkSplit->isChecked());
    SplitDirty = true;
    imgView->Repaint();
    // With -1 the next drawing puts the dividing line back in the middle of the visible part of
    // the picture.
    SplitX = -1;
    imgView->update();
}

void TfrmMain::cmbFXChange() {
    StorePanelValues();
    FxCurrentId = cmbFX->currentIndex();
    BuildPanel(pnlCtrls, 0, 0);
    FxPanelId = FxCurrentId;
    RememberLastEffect();
    UpdateActions();
    imgView->update();
    StartRun();
}

void TfrmMain::BuildPanel(TParameterPanel* panel, int left, int top) {
    const TDefinition def = panel->Build(FxCtrls[std::size_t(FxCurrentId)], scheduler_->GfxCurrentValues,
                                         decimalSeparator_, left, top);
    FxCurrentId = def.Id;
    caption_ = QStringLiteral("Rovidiro DU [") + QString::fromStdString(def.Name) + QStringLiteral("]   ") +
               QString::fromLatin1(kRovidiroHomePage);
    UpdateTitle();
    SetPanelToolTips();
    SetTabOrder();
}

void TfrmMain::PositionChange(QWidget* sender) {
    // The run works from GfxCurrentValues, so the changed control is read into them before
    // StartRun.
    pnlCtrls->ReadControl(sender, scheduler_->GfxCurrentValues);
    StartRun();
}

// Writes the panel's values back into the effect's own definition text, so choosing that effect
// again rebuilds the panel with them. Without a panel there is nothing to store.
void TfrmMain::StorePanelValues() {
    if (FxPanelId == kNoPanel) return;
    std::string& text = FxCtrls[std::size_t(FxPanelId)];
    text = WriteBackDefinition(text, scheduler_->GfxCurrentValues, decimalSeparator_);
    StoreEffectSettings();
}

void TfrmMain::ResetEffect() {
    if (FxPanelId == kNoPanel) return;
    // The built-in definition replaces the edited one, and BuildPanel then loads its values.
    // Calling StorePanelValues in between would write the old values back over the defaults.
    FxCtrls[std::size_t(FxPanelId)] = FxDefinitions[std::size_t(FxPanelId)];
    FxCurrentId = FxPanelId;
    BuildPanel(pnlCtrls, 0, 0);
    FxPanelId = FxCurrentId;
    StoreEffectSettings();
    imgView->update();
    StartRun();
}

void TfrmMain::sbThreadsScroll(int scrollPos) {
    lblThreads->setText(SystemText("%1 threads").arg(scrollPos));
    lblThreads->repaint();
    settings_->setValue(QStringLiteral("Threads"), scrollPos);
}

// ---------------------------------------------------------------- the view and the split view

void TfrmMain::imgViewDrawBackBuffer(QImage& back) {
    // The cross is drawn second so that it stays visible on both halves of the split view.
    DrawSplitView(back);
    DrawOriginCross(back);
}

void TfrmMain::DrawSplitView(QImage& back) {
    if (!chkSplit->isChecked()) return;
    // In the back buffer's device pixels, so that the source half is as sharp as the result.
    const PictureView::RenderRects r = imgView->BufferRenderRectangles();
    const int a = std::min(back.width(), r.dxDst);
    if (SplitX == -1) SplitX = r.dxSrc / 2 + r.xSrc;
    // The original beside the final picture, however many steps lie between them.
    const Bitmap24& source = Steps->Original();
    if ((SplitDirty || SplitBmp.width() != r.dxDst || SplitBmp.height() != r.dyDst) && !source.IsEmpty()) {
        // The source is drawn as the view draws the result, so the halves compare like with like.
        if (sourceIsDisplay_) {
            SplitBmp = back.copy(r.xDst, r.yDst, std::max(1, r.dxDst), std::max(1, r.dyDst));
        } else {
            SplitBmp = QImage(std::max(1, r.dxDst), std::max(1, r.dyDst), QImage::Format_RGB32);
            SplitBmp.fill(imgView->Background);
            imgView->DrawPicture(source, sourceOnScreen_, SplitBmp, QPoint(r.xDst, r.yDst));
        }
        SplitDirty = false;
    }
    const int c = imgView->XBmp2Buffer(SplitX);
    if (PictureLoaded && !SplitBmp.isNull()) {
        const int right = std::min(r.xDst + a, back.width());
        const int w = std::min(SplitBmp.width() - (c - r.xDst), right - c);
        if (w > 0)
            QPainter(&back).drawImage(QPoint(c, r.yDst), SplitBmp,
                                      QRect(c - r.xDst, 0, w, SplitBmp.height()));
    }
    // The divider is a screen pixel wide and its dashes four screen pixels long at any ratio.
    const int ratio = std::max(1, int(std::lround(imgView->Ratio())));
    if (c >= 1 && c < back.width()) {
        const QRgb magenta = qRgb(255, 0, 255), white = qRgb(255, 255, 255);
        for (int y = 0; y < back.height(); ++y)
            for (int x = c; x < std::min(c + ratio, back.width()); ++x)
                reinterpret_cast<QRgb*>(back.scanLine(y))[x] = (y / (4 * ratio)) % 2 == 0 ? magenta : white;
    }
}

void TfrmMain::imgViewKeyDown(QKeyEvent* e) {
    if (e->key() == Qt::Key_Space) imgView->SetInteraction(PictureView::MouseInteraction::Scroll);
}

// The release of any key ends the scrolling mode, not just that of the space bar. The view may
// have moved meanwhile, so the cached source half is drawn anew.
void TfrmMain::imgViewKeyUp(QKeyEvent*) {
    SplitDirty = true;
    imgView->SetInteraction(PictureView::MouseInteraction::None);
}

void TfrmMain::imgViewMouseDown(QMouseEvent* e) {
    if (imgView->Panning()) {
        SplitDrag = false;
        return;
    }
    if (e->button() == Qt::LeftButton && e->modifiers() == Qt::ControlModifier && HasOrigin()) {
        SplitDrag = false;
        originDrag_ = true;
        SetOriginAt(imgView->XScr2Bmp(int(e->position().x())), imgView->YScr2Bmp(int(e->position().y())));
        return;
    }
    SplitDrag = NearSplitDivider(e->position());
}

bool TfrmMain::NearSplitDivider(QPointF at) const {
    // Ten picture pixels are a hair's breadth at fit: six screen pixels either side of the drawn
    // line are always within reach.
    const int bx = imgView->XScr2Bmp(int(at.x()));
    return std::abs(SplitX - bx) < 10 || std::abs(imgView->XBmp2Scr(SplitX) - at.x()) <= kSplitGrabReach;
}

void TfrmMain::ShowSplitCursor(QPointF at) {
    const bool show =
        SplitDrag || (chkSplit->isChecked() && PictureLoaded && !imgView->Panning() &&
                      imgView->Interaction() == PictureView::MouseInteraction::None && NearSplitDivider(at));
    // The view sets its own cursors for panning; only the divider's is taken back here.
    const bool shown = imgView->cursor().shape() == Qt::SplitHCursor;
    if (show && !shown)
        imgView->setCursor(Qt::SplitHCursor);
    else if (!show && shown)
        imgView->setCursor(Qt::ArrowCursor);
}

void TfrmMain::imgViewMouseMove(QMouseEvent* e) {
    if (originDrag_ && (e->buttons() & Qt::LeftButton)) {
        SetOriginAt(imgView->XScr2Bmp(int(e->position().x())), imgView->YScr2Bmp(int(e->position().y())));
        return;
    }
    ShowSplitCursor(e->position());
    if (!SplitDrag) return;
    const int bx = imgView->XScr2Bmp(int(e->position().x()));
    if (bx != SplitX) SetSplitX(bx);
}

void TfrmMain::imgViewMouseUp(QMouseEvent* e) {
    SplitDrag = false;
    originDrag_ = false;
    ShowSplitCursor(e->position());
}

void TfrmMain::SetSplitX(int v) {
    // The inner max keeps the range valid for an empty source, whose width of 0 would otherwise
    // give an upper bound of -1.
    SplitX = std::clamp(v, 0, std::max(0, scheduler_->GfxSource.Width() - 1));
    imgView->Repaint();
}

// ---------------------------------------------------------------- keeping results

QAction* TfrmMain::AddAction(const QString& text, const QKeySequence& keys, std::function<void()> slot) {
    auto* a = new QAction(text, this);
    if (!keys.isEmpty()) a->setShortcut(keys);
    a->setShortcutContext(Qt::WindowShortcut);
    connect(a, &QAction::triggered, this, std::move(slot));
    // Added to the window itself so that the shortcut works while the menu is closed; the menu
    // gets the same action through the item helper of CreateContextMenu.
    addAction(a);
    return a;
}

void TfrmMain::CreateActions() {
    imgView->setContextMenuPolicy(Qt::ActionsContextMenu);
    CreateContextMenu();
    CreateMenuBar();
    SetToolTips();
    SetTabOrder();
    // The client area keeps its design size below the bar: the window grows by the bar's height.
    const int bar = MenuBarHeight();
    setMinimumSize(kToolsWidth + kMinViewWidth,
                   bar + MinimumPanelHeight() + kDesignHeight - kPanelDesignHeight);
    resize(kDesignWidth, kDesignHeight + bar);
    LayOut();
}

void TfrmMain::CreateContextMenu() {
    auto item = [this](QAction* a) {
        imgView->addAction(a);
        return a;
    };
    auto separator = [this] {
        auto* s = new QAction(this);
        s->setSeparator(true);
        imgView->addAction(s);
    };
    actOpen_ = item(AddAction(tr("Open\u2026"), QKeySequence::Open, [this] { btnOpenClick(); }));
    actApply_ = item(AddAction(SystemText("Apply"), QKeySequence(Qt::CTRL | Qt::Key_Return), [this] {
        if (btnApply->isEnabled()) btnApplyClick();
    }));
    // The keypad's Enter is the same key to a user.
    actApply_->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
    actApply_->setEnabled(btnApply->isEnabled());
    separator();
    actSave_ = AddAction(tr("Save result"), QKeySequence::Save, [this] { SaveResultAgain(); });
    actSaveAs_ = item(AddAction(tr("Save result as\u2026"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S),
                                [this] { SaveResultAs(); }));
    metadataMenu_ = new MetadataMenu(*settings_, this);
    item(metadataMenu_->menuAction());
    // Only the screen's colours: what is saved, copied and given to the effects stays as it is.
    auto* displayProfile = new DisplayProfileMenu(*settings_, this);
    displayProfile->ShowMessage = [this](const QString& text) { ShowMessage(text); };
    connect(displayProfile, &DisplayProfileMenu::ProfileChanged, this, [this, displayProfile] {
        imgView->SetDisplayProfile(displayProfile->Profile());
        SplitDirty = true;
    });
    imgView->SetDisplayProfile(displayProfile->Profile());
    item(displayProfile->menuAction());
    displayProfileMenu_ = displayProfile;
    actCopy_ = item(AddAction(tr("Copy result"), QKeySequence::Copy, [this] { CopyResult(); }));
    actCopySettings_ =
        item(AddAction(tr("Copy effect settings"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C),
                       [this] { CopyEffectSettings(); }));
    actReset_ = item(AddAction(tr("Reset effect to defaults"), {}, [this] { ResetEffect(); }));
    separator();
    actUndo_ = item(AddAction(tr("Undo Apply"), QKeySequence(Qt::CTRL | Qt::Key_Z), [this] { UndoApply(); }));
    actRedo_ = item(
        AddAction(tr("Redo Apply"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), [this] { RedoApply(); }));
    Steps->AddContextMenuEntries();
    // Presets, recipes, the fade and the command line, each group after a separator of its own.
    Recipes->AddContextMenuEntries();
    separator();
    recentMenu_ = new QMenu(tr("Open recent"), this);
    item(recentMenu_->menuAction());
    separator();
    actZoomIn_ = item(AddAction(tr("Zoom in"), QKeySequence::ZoomIn, [this] { ZoomBy(1); }));
    actZoomIn_->setShortcuts({QKeySequence::ZoomIn, QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    actZoomOut_ = item(AddAction(tr("Zoom out"), QKeySequence::ZoomOut, [this] { ZoomBy(-1); }));
    item(new ZoomField(imgView, this));
    actFit_ = item(AddAction(tr("Fit"), QKeySequence(Qt::CTRL | Qt::Key_0), [this] {
        imgView->Fit(true);
        SplitDirty = true;
    }));
    act100_ = item(AddAction(tr("100 %"), QKeySequence(Qt::CTRL | Qt::Key_1), [this] {
        imgView->SetZoom(100);
        SplitDirty = true;
    }));
    separator();
    actAbout_ = item(AddAction(tr("About Rovidiro"), {}, [this] { ShowAboutRovidiro(this); }));
    separator();
    actQuit_ = item(AddAction(tr("Quit"), QKeySequence(Qt::CTRL | Qt::Key_Q), [this] { close(); }));
}

void TfrmMain::UpdateActions() {
    actUndo_->setEnabled(CanUndo());
    actRedo_->setEnabled(CanRedo());
    // The entries name the edit they undo and redo ("Undo Delete step 2").
    actUndo_->setText(CanUndo() ? tr("Undo %1").arg(Steps->History().undoText()) : tr("Undo Apply"));
    actRedo_->setText(CanRedo() ? tr("Redo %1").arg(Steps->History().redoText()) : tr("Redo Apply"));
    actReset_->setEnabled(FxPanelId != kNoPanel);
    if (effectGroup_) {
        effectGroup_->setEnabled(cmbFX->isEnabled());
        for (QAction* a : effectGroup_->actions()) a->setChecked(a->data().toInt() == FxPanelId);
    }
}

void TfrmMain::ZoomTo(double percent) {
    if (percent == 0)
        imgView->Fit(true);
    else
        imgView->SetZoom(percent);
    SplitDirty = true;
}

void TfrmMain::ZoomBy(int steps) {
    if (!PictureLoaded) return;
    imgView->StepZoom(steps);
    SplitDirty = true;
}

// ---------------------------------------------------------------- origin on the canvas

namespace {

// The sliders of an effect's origin, found by their captions so any definition that has them gets
// the on-canvas origin.
std::pair<TqxSliderEdit*, TqxSliderEdit*> OriginSliders(const QWidget* panel) {
    TqxSliderEdit *x = nullptr, *y = nullptr;
    for (TqxSliderEdit* s : panel->findChildren<TqxSliderEdit*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (s->Caption() == QLatin1String("Origin X")) x = s;
        if (s->Caption() == QLatin1String("Origin Y")) y = s;
    }
    // A pointer stays null if the panel has no slider with that caption; the callers take the
    // origin as present only if both were found.
    return {x, y};
}

// -1 at the first column or row, 0 at the centre, 1 at the last, to the control's two decimals.
double OriginValue(int b, int size) {
    if (size < 2) return 0;
    // In a picture 101 columns wide, column 25 gives 2 * 25 / 100 - 1 = -0.5. Column 130, dragged
    // past the edge, gives 1.6 and is clamped to 1. Sizes below 2 were answered above, as they
    // would make the divisor zero or negative.
    const double v = std::clamp(2.0 * b / (size - 1) - 1, -1.0, 1.0);
    return std::round(v * 100) / 100;
}

} // namespace

bool TfrmMain::HasOrigin() const {
    const auto [x, y] = OriginSliders(pnlCtrls);
    return x && y;
}

bool TfrmMain::SetOriginAt(int bx, int by) {
    const auto [x, y] = OriginSliders(pnlCtrls);
    if (!x || !y || !PictureLoaded) return false;
    const Bitmap24& p = imgView->Picture();
    x->SetValue(OriginValue(bx, p.Width()));
    y->SetValue(OriginValue(by, p.Height()));
    imgView->update();
    return true;
}

void TfrmMain::DrawOriginCross(QImage& back) {
    const auto [x, y] = OriginSliders(pnlCtrls);
    if (!x || !y || !PictureLoaded) return;
    const Bitmap24& p = imgView->Picture();
    const double bx = (p.Width() - 1) * 0.5 * (1 + x->ShownValue()),
                 by = (p.Height() - 1) * 0.5 * (1 + y->ShownValue());
    // Device pixels: the zoom is one of them, the cross keeps its size on the screen.
    const double scale = imgView->Zoom() / 100, ratio = imgView->Ratio();
    const QPointF at(imgView->XBmp2Buffer(0) + (bx + 0.5) * scale,
                     imgView->YBmp2Buffer(0) + (by + 0.5) * scale);
    const double arm = 9 * ratio;
    QPainter painter(&back);
    for (const auto& [colour, width] : {std::pair{QColor(0, 0, 0), 3}, std::pair{QColor(255, 255, 255), 1}}) {
        painter.setPen(QPen(colour, width * ratio));
        painter.drawLine(at - QPointF(arm, 0), at + QPointF(arm, 0));
        painter.drawLine(at - QPointF(0, arm), at + QPointF(0, arm));
    }
}

bool TfrmMain::RefuseDuringRun(const QString& what) {
    if (scheduler_->Idle() && !(Steps && Steps->Rendering())) return false;
    ShowMessage(tr("The picture is still being rendered: %1 when the run has ended.").arg(what));
    return true;
}

void TfrmMain::CopyResult() {
    if (!PictureLoaded || RefuseDuringRun(tr("copy it"))) return;
    const Bitmap24& p = imgView->Picture();
    // A QImage built over existing bits does not own them. The copy() gives the clipboard pixels
    // of its own, which later runs cannot overwrite.
    QGuiApplication::clipboard()->setImage(
        QImage(p.Bits(), p.Width(), p.Height(), p.Stride(), QImage::Format_BGR888).copy());
}

// Gives the definition with the panel's current values but leaves the stored text in FxCtrls
// alone, unlike StorePanelValues.
QString TfrmMain::EffectSettingsText() const {
    if (FxPanelId == kNoPanel) return {};
    return QString::fromStdString(WriteBackDefinition(FxCtrls[std::size_t(FxPanelId)],
                                                      scheduler_->GfxCurrentValues, decimalSeparator_));
}

void TfrmMain::CopyEffectSettings() {
    const QString text = Recipes ? Recipes->CopiedSettingsText() : EffectSettingsText();
    if (text.isEmpty()) {
        ShowMessage(tr("Choose an effect first: its settings are what is copied."));
        return;
    }
    QGuiApplication::clipboard()->setText(text);
}

void TfrmMain::SourceChanged() {
    imgView->SetPictureProfile(sourceMetadata_.iccProfile);
    // Until the next run the source is the displayed picture, drawn by the view already.
    sourceOnScreen_.Reset();
    sourceIsDisplay_ = true;
    SplitDirty = true;
    UpdateActions();
    imgView->update();
}

void TfrmMain::ShowStepsResult(const Bitmap24* shown, const Bitmap24* source) {
    StopThreads();
    // Two large copies at once, each into memory the picture had already: they take half the time.
    std::thread sourceCopy;
    std::exception_ptr copyFailed;
    if (source && shown) {
        try {
            sourceCopy = std::thread([this, source, &copyFailed] {
                try {
                    scheduler_->GfxSource = *source;
                } catch (...) {
                    copyFailed = std::current_exception(); // told on this thread, after the join
                }
            });
        } catch (const std::system_error&) {
            // No thread: copied here after the view's.
        }
    }
    if (shown) {
        // The view held the original until now: its levels are the original's, kept for the split view.
        if (sourceIsDisplay_) sourceOnScreen_ = imgView->Screen();
        sourceIsDisplay_ = false;
        imgView->AssignPicture(*shown);
    }
    if (sourceCopy.joinable()) {
        sourceCopy.join();
        if (copyFailed) std::rethrow_exception(copyFailed);
    } else if (source) {
        scheduler_->GfxSource = *source;
    }
    SplitDirty = true;
    UpdateActions();
    imgView->update();
}

void TfrmMain::StepsEdited() {
    SetUnsaved(true);
    UpdateActions();
}

bool TfrmMain::CanUndo() const {
    return Steps && Steps->History().canUndo();
}

bool TfrmMain::CanRedo() const {
    return Steps && Steps->History().canRedo();
}

void TfrmMain::UndoApply() {
    if (CanUndo()) Steps->History().undo();
}

void TfrmMain::RedoApply() {
    if (CanRedo()) Steps->History().redo();
}

} // namespace rovidiro
