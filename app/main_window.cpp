#include "app/main_window.h"

#include "app/about_rovidiro.h"
#include "app/window_recipes.h"
#include "engine/catalogue.h"
#include "engine/definitions.h"
#include "engine/gfx_math.h"
#include "platform/picture_io.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QThread>

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>

#include <chrono>
#include <cstdlib>
#include <new>

namespace rovidiro {

namespace {

// The layout's design size; the bottom-anchored controls keep their distance from the bottom.
constexpr int kDesignWidth = 1051, kDesignHeight = 689, kToolsWidth = 149;

QLabel* BoldLabel(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

char SystemDecimalSeparator() {
    const QString point = QLocale::system().decimalPoint();
    return point.size() == 1 && point[0].unicode() < 128 ? char(point[0].unicode()) : ',';
}

} // namespace

TfrmMain::TfrmMain(QWidget* parent) : QWidget(parent), decimalSeparator_(SystemDecimalSeparator()) {
    // FormCreate
    scheduler_ = std::make_unique<TGfxScheduler>(ui_);
    for (const char* d : FxDefinitions) FxCtrls.emplace_back(d);
    ShowMessage = [this](const QString& text) { QMessageBox::warning(this, windowTitle(), text); };
    AskOpenFileName = [this] {
        return QFileDialog::getOpenFileName(this, tr("Open picture"), QString(), ReadableFormatsFilter());
    };
    AskSaveFileName = [this] {
        return QFileDialog::getSaveFileName(
            this, tr("Save result as"), QStringLiteral("result.png"),
            tr("PNG (*.png);;JPEG (*.jpg *.jpeg);;BMP (*.bmp);;WebP (*.webp);;TIFF (*.tif *.tiff)"));
    };
    AskColor = [this](const QColor& initial) { return QColorDialog::getColor(initial, this); };
    CreateControls();
    CreateActions();
    Recipes = std::make_unique<WindowRecipes>(*this);
    scheduler_->GfxTarget = &imgView->Picture();
    imgView->SetPictureLock(&scheduler_->TargetLock);
    imgView->Clear();
    setAcceptDrops(true);
}

TfrmMain::~TfrmMain() {
    // FormDestroy: no worker may outlive the pictures it uses.
    StopThreads();
    Recipes.reset();
}

void TfrmMain::CreateControls() {
    QFont font = QApplication::font();
    font.setPointSize(9);
    setFont(font);
    setWindowTitle(QStringLiteral("Rovidiro DU by Tamberlo"));
    resize(kDesignWidth, kDesignHeight);

    pnlView = new QWidget(this);
    imgView = new PictureView(pnlView);
    imgView->Background = QColor(96, 96, 96);

    pnlTools = new QWidget(this);
    labFilter = BoldLabel(QStringLiteral("Filter"), pnlTools);
    cmbFX = new QComboBox(pnlTools);
    for (const TEffectInfo& e : EffectCatalogue()) cmbFX->addItem(QString::fromUtf8(e.ListText));
    cmbFX->setMaxVisibleItems(kEffectCount);
    cmbFX->setEnabled(false);
    shpPro = new QWidget(pnlTools);
    shpPro->setAutoFillBackground(true);
    QPalette progress = shpPro->palette();
    progress.setColor(QPalette::Window, QColor(255, 0, 128));
    shpPro->setPalette(progress);
    lblSetting = BoldLabel(QStringLiteral("Settings"), pnlTools);
    pnlCtrls = new QWidget(pnlTools);
    lblTime = BoldLabel(QStringLiteral("Time:"), pnlTools);
    sbThreads = new QScrollBar(Qt::Horizontal, pnlTools);
    sbThreads->setRange(1, 8);
    sbThreads->setPageStep(1);
    sbThreads->setValue(4);
    chkSplit = new QCheckBox(QStringLiteral("Split view"), pnlTools);
    lblThreads = new QLabel(QStringLiteral("4 threads"), pnlTools);
    lblThreads->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    btnOpen = new QPushButton(QStringLiteral("Open..."), pnlTools);
    btnApply = new QPushButton(QStringLiteral("Apply"), pnlTools);
    btnApply->setEnabled(false);
    btnToggleFit = new QPushButton(QStringLiteral("Fit/100%"), pnlTools);

    connect(btnOpen, &QPushButton::clicked, this, [this] { btnOpenClick(); });
    connect(btnApply, &QPushButton::clicked, this, [this] { btnApplyClick(); });
    connect(btnToggleFit, &QPushButton::clicked, this, [this] { btnToggleFitClick(); });
    connect(chkSplit, &QCheckBox::clicked, this, [this] { chkSplitClick(); });
    connect(cmbFX, &QComboBox::activated, this, [this] { cmbFXChange(); });
    connect(sbThreads, &QScrollBar::valueChanged, this, [this](int v) { sbThreadsScroll(v); });
    auto* open = new QShortcut(QKeySequence::Open, this);
    connect(open, &QShortcut::activated, this, [this] { btnOpenClick(); });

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
    const int w = width(), h = height();
    const int bottom = h - kDesignHeight; // how far the bottom-anchored controls move
    pnlTools->setGeometry(w - kToolsWidth, 0, kToolsWidth, h);
    pnlView->setGeometry(0, 0, std::max(0, w - kToolsWidth), h);
    imgView->setGeometry(0, 0, pnlView->width(), pnlView->height());
    labFilter->setGeometry(6, 6, 29, 15);
    labFilter->adjustSize();
    cmbFX->setGeometry(6, 24, 137, 23);
    shpPro->setGeometry(6, 52, shpPro->width(), 12);
    lblSetting->setGeometry(6, 70, 46, 15);
    lblSetting->adjustSize();
    pnlCtrls->setGeometry(6, 88, 137, std::max(0, 426 + bottom));
    lblTime->move(8, 520 + bottom);
    lblTime->adjustSize();
    sbThreads->setGeometry(6, 540 + bottom, 139, 17);
    chkSplit->setGeometry(6, 563 + bottom, 68, 17);
    chkSplit->adjustSize();
    lblThreads->setGeometry(80, 563 + bottom, 63, 15);
    btnOpen->setGeometry(6, 588 + bottom, 139, 25);
    btnApply->setGeometry(6, 619 + bottom, 139, 25);
    btnToggleFit->setGeometry(6, 650 + bottom, 139, 25);
}

void TfrmMain::resizeEvent(QResizeEvent*) {
    LayOut();
}

bool TfrmMain::event(QEvent* e) {
    if (e->type() == ThreadNoticeEvent::EventType()) {
        const auto* notice = static_cast<ThreadNoticeEvent*>(e);
        if (notice->Message == CM_THREADUPDATE)
            CMThreadUpdate(notice->LParam);
        else if (notice->Message == CM_THREADDONE)
            CMThreadDone(notice->LParam);
        return true;
    }
    return QWidget::event(e);
}

void TfrmMain::closeEvent(QCloseEvent* e) {
    StopThreads();
    e->accept();
}

void TfrmMain::dragEnterEvent(QDragEnterEvent* e) {
    if (e->mimeData()->hasUrls() && !e->mimeData()->urls().isEmpty() &&
        e->mimeData()->urls().first().isLocalFile())
        e->acceptProposedAction();
}

void TfrmMain::dropEvent(QDropEvent* e) {
    const QList<QUrl> urls = e->mimeData()->urls();
    if (urls.isEmpty() || !urls.first().isLocalFile()) return;
    e->acceptProposedAction();
    OpenPicture(urls.first().toLocalFile());
}

// ---------------------------------------------------------------- scheduler

void TfrmMain::StartRun() {
    if (!PictureLoaded) return;
    btnApply->setEnabled(false);
    FxThreadDone = false;
    // Each generation draws its random effects from a new seed.
    scheduler_->GfxRandomSeed = std::uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
    if (Recipes) Recipes->RunStarting();
    scheduler_->StartRun(FxCurrentId, sbThreads->value(), [this] { fxTime.Start(); });
    if (scheduler_->Idle()) {
        // No worker could be started: say so rather than wait for a run that never comes.
        FxThreadDone = true;
        ReportFailures();
    }
}

void TfrmMain::StopThreads() {
    scheduler_->StopThreads();
    FxThreadDone = true;
}

void TfrmMain::CMThreadUpdate(std::intptr_t lParam) {
    const int p = int(lParam & 0xFFFF);
    if (p != 0) shpPro->resize(MulDiv(137, p, 100), 12);
    // The progress is Block * 100 / 25 for the block the worker claimed next, so the one it just
    // handed in lies right before it; the whole view is invalidated as well, so every copied block
    // becomes visible.
    const TGfxScheduler& s = *scheduler_;
    const int k = std::clamp(p * s.GfxBlockCount / 100 - 1, 0, kGridBlocks - 1);
    const TBlockRect& b = s.GfxBlocks[std::size_t(k)];
    imgView->UpdateRect(QRect(QPoint(imgView->XBmp2Scr(b.sX), imgView->YBmp2Scr(b.sY) - 1),
                              QPoint(imgView->XBmp2Scr(b.eX) + 2, imgView->YBmp2Scr(b.eY) + 2)));
    imgView->update();
}

void TfrmMain::CMThreadDone(std::intptr_t lParam) {
    if (!scheduler_->ThreadDone(lParam)) return;
    fxTime.Stop();
    lblTime->setText(QStringLiteral("Elapsed time: %1 MS").arg(fxTime.ElapsedMilliseconds()));
    lblTime->adjustSize();
    FxThreadDone = true;
    shpPro->resize(0, 12);
    btnApply->setEnabled(true);
    if (Recipes) Recipes->RunEnded();
    ReportFailures();
}

void TfrmMain::ReportFailures() {
    if (scheduler_->GfxFailures.empty()) return;
    const QString text = QStringLiteral("The effect failed on part of the picture: %1")
                             .arg(QString::fromStdString(scheduler_->GfxFailures.front()));
    scheduler_->GfxFailures.clear();
    ShowMessage(text);
}

// ---------------------------------------------------------------- buttons and lists

void TfrmMain::btnOpenClick() {
    const QString path = AskOpenFileName();
    if (path.isEmpty()) return;
    OpenPicture(path);
}

bool TfrmMain::OpenPicture(const QString& path) {
    StopThreads();
    Bitmap24 loaded;
    if (const PictureError error = LoadPicture(path, loaded)) {
        // The view and the source stay as they were, equal in size.
        ShowMessage(error.message);
        return false;
    }
    // The source copy is made before anything changes, so that a refusal of memory leaves the view
    // and the source as they were, equal in size.
    Bitmap24 source;
    try {
        source = loaded;
    } catch (const std::bad_alloc&) {
        ShowMessage(
            tr("Cannot open \"%1\": there is not enough memory to open it.").arg(QFileInfo(path).fileName()));
        return false;
    }
    imgView->SetPicture(std::move(loaded));
    imgView->Fit(false);
    PictureLoaded = true;
    SplitDirty = true;
    imgView->Fit(false);
    scheduler_->GfxSource = std::move(source);
    UndoSteps.clear();
    RedoSteps.clear();
    SplitX = imgView->Picture().Width() / 2;
    cmbFX->setEnabled(true);
    imgView->update();
    if (Recipes) Recipes->PictureOpened(path);
    return true;
}

void TfrmMain::btnApplyClick() {
    if (!scheduler_->Idle()) return;
    try {
        Bitmap24 applied = imgView->Picture();
        UndoSteps.push_back(std::move(scheduler_->GfxSource));
        scheduler_->GfxSource = std::move(applied);
    } catch (const std::bad_alloc&) {
        ShowMessage(tr("There is not enough memory to apply the result."));
        return;
    }
    RedoSteps.clear();
    TrimHistory();
    if (Recipes) Recipes->Applied();
}

void TfrmMain::btnToggleFitClick() {
    if (imgView->Zoom() != 100)
        imgView->SetZoom(100);
    else
        imgView->Fit(true);
    SplitDirty = true;
}

void TfrmMain::chkSplitClick() {
    SplitDirty = true;
    imgView->Repaint();
    SplitX = -1;
    imgView->update();
}

void TfrmMain::cmbFXChange() {
    StorePanelValues();
    FxCurrentId = cmbFX->currentIndex();
    BuildPanel(pnlCtrls, 0, 0);
    FxPanelId = FxCurrentId;
    StartRun();
}

void TfrmMain::sbThreadsScroll(int scrollPos) {
    lblThreads->setText(QStringLiteral("%1 threads").arg(scrollPos));
    lblThreads->repaint();
}

// ---------------------------------------------------------------- the view and the split view

void TfrmMain::imgViewDrawBackBuffer(QImage& back) {
    if (!chkSplit->isChecked()) return;
    const PictureView::RenderRects r = imgView->GetRenderRectangles();
    const int a = std::min(back.width(), r.dxDst);
    if (SplitX == -1) SplitX = r.dxSrc / 2 + r.xSrc;
    const Bitmap24& source = scheduler_->GfxSource;
    if ((SplitDirty || SplitBmp.width() != r.dxDst) && !source.IsEmpty()) {
        SplitBmp = QImage(std::max(1, r.dxDst), std::max(1, r.dyDst), QImage::Format_RGB32);
        const QImage image(source.Bits(), source.Width(), source.Height(), source.Stride(),
                           QImage::Format_BGR888);
        QPainter p(&SplitBmp);
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p.drawImage(QRect(0, 0, r.dxDst, r.dyDst), image, QRect(r.xSrc, r.ySrc, r.dxSrc, r.dySrc));
        SplitDirty = false;
    }
    const int c = imgView->XBmp2Scr(SplitX);
    if (PictureLoaded && !SplitBmp.isNull()) {
        const int right = std::min(r.xDst + a, back.width());
        const int w = std::min(SplitBmp.width() - (c - r.xDst), right - c);
        if (w > 0)
            QPainter(&back).drawImage(QPoint(c, r.yDst), SplitBmp,
                                      QRect(c - r.xDst, 0, w, SplitBmp.height()));
    }
    if (c >= 1 && c < imgView->width()) {
        const QRgb magenta = qRgb(255, 0, 255), white = qRgb(255, 255, 255);
        for (int y = 0; y < back.height(); ++y)
            reinterpret_cast<QRgb*>(back.scanLine(y))[c] = (y / 4) % 2 == 0 ? magenta : white;
    }
}

void TfrmMain::imgViewKeyDown(QKeyEvent* e) {
    if (e->key() == Qt::Key_Space) imgView->SetInteraction(PictureView::MouseInteraction::Scroll);
}

void TfrmMain::imgViewKeyUp(QKeyEvent*) {
    SplitDirty = true;
    imgView->SetInteraction(PictureView::MouseInteraction::None);
}

void TfrmMain::imgViewMouseDown(QMouseEvent* e) {
    if (imgView->Panning()) {
        SplitDrag = false;
        return;
    }
    const int bx = imgView->XScr2Bmp(int(e->position().x()));
    SplitDrag = std::abs(SplitX - bx) < 10;
}

void TfrmMain::imgViewMouseMove(QMouseEvent* e) {
    if (!SplitDrag) return;
    const int bx = imgView->XScr2Bmp(int(e->position().x()));
    if (bx != SplitX) SetSplitX(bx);
}

void TfrmMain::imgViewMouseUp(QMouseEvent*) {
    SplitDrag = false;
}

void TfrmMain::SetSplitX(int v) {
    SplitX = std::clamp(v, 0, std::max(0, scheduler_->GfxSource.Width() - 1));
    imgView->Repaint();
}

// ---------------------------------------------------------------- keeping results

void TfrmMain::CreateActions() {
    auto add = [this](const QString& text, const QKeySequence& keys, auto slot) {
        auto* a = new QAction(text, this);
        a->setShortcut(keys);
        a->setShortcutContext(Qt::WindowShortcut);
        connect(a, &QAction::triggered, this, slot);
        addAction(a);
        imgView->addAction(a);
        return a;
    };
    add(tr("Save result as\u2026"), QKeySequence::Save, [this] { SaveResultAs(); });
    add(tr("Copy result"), QKeySequence::Copy, [this] { CopyResult(); });
    add(tr("Copy effect settings"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C),
        [this] { CopyEffectSettings(); });
    auto* separator = new QAction(this);
    separator->setSeparator(true);
    imgView->addAction(separator);
    add(tr("Undo Apply"), QKeySequence(Qt::CTRL | Qt::Key_Z), [this] { UndoApply(); });
    add(tr("Redo Apply"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), [this] { RedoApply(); });
    AddAboutAction();
    imgView->setContextMenuPolicy(Qt::ActionsContextMenu);
}

void TfrmMain::AddAboutAction() {
    auto* separator = new QAction(this);
    separator->setSeparator(true);
    imgView->addAction(separator);
    auto* about = new QAction(tr("About Rovidiro"), this);
    connect(about, &QAction::triggered, this, [this] { ShowAboutRovidiro(this); });
    imgView->addAction(about);
}

bool TfrmMain::RefuseDuringRun(const QString& what) {
    if (scheduler_->Idle()) return false;
    ShowMessage(tr("The picture is still being rendered: %1 when the run has ended.").arg(what));
    return true;
}

bool TfrmMain::SaveResult(const QString& path) {
    if (!PictureLoaded) {
        ShowMessage(tr("There is no picture to save yet."));
        return false;
    }
    if (RefuseDuringRun(tr("save it"))) return false;
    if (const PictureError error = SavePicture(path, imgView->Picture())) {
        ShowMessage(error.message);
        return false;
    }
    return true;
}

void TfrmMain::SaveResultAs() {
    if (!PictureLoaded || RefuseDuringRun(tr("save it"))) return;
    const QString path = AskSaveFileName();
    if (!path.isEmpty()) SaveResult(path);
}

void TfrmMain::CopyResult() {
    if (!PictureLoaded || RefuseDuringRun(tr("copy it"))) return;
    const Bitmap24& p = imgView->Picture();
    QGuiApplication::clipboard()->setImage(
        QImage(p.Bits(), p.Width(), p.Height(), p.Stride(), QImage::Format_BGR888).copy());
}

QString TfrmMain::EffectSettingsText() const {
    if (FxPanelId == 512) return {};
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

void TfrmMain::ShowSource(const Bitmap24& source) {
    scheduler_->GfxSource = source;
    imgView->SetPicture(source);
    SplitDirty = true;
    imgView->update();
}

void TfrmMain::UndoApply() {
    if (UndoSteps.empty()) return;
    StopThreads();
    RedoSteps.push_back(scheduler_->GfxSource);
    ShowSource(UndoSteps.back());
    UndoSteps.pop_back();
    TrimHistory();
    if (Recipes) Recipes->Undone();
}

void TfrmMain::RedoApply() {
    if (RedoSteps.empty()) return;
    StopThreads();
    UndoSteps.push_back(scheduler_->GfxSource);
    ShowSource(RedoSteps.back());
    RedoSteps.pop_back();
    TrimHistory();
    if (Recipes) Recipes->Redone();
}

void TfrmMain::TrimHistory() {
    auto bytes = [](const std::vector<Bitmap24>& steps) {
        std::size_t n = 0;
        for (const Bitmap24& b : steps) n += std::size_t(b.Stride()) * std::size_t(b.Height());
        return n;
    };
    // The oldest undo step goes first, then the farthest redo step.
    while (!UndoSteps.empty() && bytes(UndoSteps) + bytes(RedoSteps) > HistoryByteLimit)
        UndoSteps.erase(UndoSteps.begin());
    while (!RedoSteps.empty() && bytes(RedoSteps) > HistoryByteLimit) RedoSteps.erase(RedoSteps.begin());
}

} // namespace rovidiro
