// Opening and saving pictures off the user-interface thread, the question about an unsaved applied
// result, and the name the save dialog suggests.
#include "app/main_window.h"
#include "app/metadata_menu.h"
#include "app/window_recipes.h"
#include "app/window_steps.h"
#include "engine/catalogue.h"
#include "platform/picture_io.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QInputDialog>
#include <QSettings>
#include <QThread>

#include <algorithm>
#include <new>

namespace rovidiro {

namespace {

QString FileName(const QString& path) {
    return QFileInfo(path).fileName();
}

// A list text as part of a file name: characters that file systems refuse become "-".
QString FileNamePart(QString text) {
    for (QChar& c : text)
        if (QStringLiteral("/\\:*?\"<>|").contains(c)) c = QLatin1Char('-');
    return text;
}

// Starts the thread; false when the system refused it (Qt then only warns, and no finished signal
// would ever come).
bool Started(QThread& thread) {
    // A short job can be over before the check, so a finished thread counts as started too.
    thread.start();
    return thread.isRunning() || thread.isFinished();
}

const QString kPngCompressionKey = QStringLiteral("Save/PngCompression");

} // namespace

// Override cursors stack, so each call needs exactly one EndBusy, also when an open and a save
// overlap.
void TfrmMain::StartBusy(const QString& status) {
    QApplication::setOverrideCursor(Qt::BusyCursor);
    imgView->SetStatusText(status);
}

// The caller resets its own thread pointer first. The status then falls back to the job still
// running: when an open ends during a save, "Saving" is shown again.
void TfrmMain::EndBusy() {
    QApplication::restoreOverrideCursor();
    imgView->SetStatusText(saveThread_   ? tr("Saving %1\u2026").arg(FileName(savePath_))
                           : loadThread_ ? tr("Opening %1\u2026").arg(FileName(loadPath_))
                                         : QString());
}

bool TfrmMain::OpenPicture(const QString& path) {
    // False does not mean that the picture will never open: if the user chose to save first, the
    // lambda opens it after the save.
    if (!ConfirmLeavingResult([this, path] { BeginOpenPicture(path); })) return false;
    if (!BeginOpenPicture(path)) return false;
    // FinishOpen is queued to this thread, so OpenFinished cannot be emitted before the loop runs,
    // however soon the thread ends.
    QEventLoop wait;
    connect(this, &TfrmMain::OpenFinished, &wait, &QEventLoop::quit);
    wait.exec();
    return lastOpenOk_;
}

void TfrmMain::OpenWithConfirmation(const QString& path) {
    if (ConfirmLeavingResult([this, path] { BeginOpenPicture(path); })) BeginOpenPicture(path);
}

bool TfrmMain::BeginOpenPicture(const QString& path) {
    // A project opens its original picture through this same path, its steps following.
    if (Steps && WindowSteps::IsProjectPath(path) && !Steps->ProjectPending())
        return Steps->BeginOpenProject(path);
    if (loadThread_) {
        ShowMessage(tr("\"%1\" is still being opened: open the next picture when it is shown.")
                        .arg(FileName(loadPath_)));
        return false;
    }
    loadPath_ = path;
    loadError_.clear();
    loaded_.Clear();
    loadedSource_.Clear();
    loadedOriginal_.Clear();
    loadedMetadata_ = PictureMetadata();
    loadNote_.clear();
    loadThread_.reset(QThread::create([this, path] {
        Bitmap24 picture;
        if (const PictureError error = LoadPicture(path, picture, loadedMetadata_, loadNote_)) {
            loadError_ = error.message;
            return;
        }
        try {
            loadedSource_ = picture;   // the scheduler's copy, made here rather than on the window's thread
            loadedOriginal_ = picture; // and the steps' original
        } catch (const std::bad_alloc&) {
            // Refused before anything changed: the view and the source stay as they were.
            loadError_ = tr("Cannot open \"%1\": there is not enough memory to open it.").arg(FileName(path));
            return;
        }
        loaded_ = std::move(picture);
    }));
    connect(
        loadThread_.get(), &QThread::finished, this, [this] { FinishOpen(loadPath_); }, Qt::QueuedConnection);
    StartBusy(tr("Opening %1\u2026").arg(FileName(path)));
    if (!Started(*loadThread_)) {
        loadThread_.reset();
        EndBusy();
        ShowMessage(
            tr("Cannot open \"%1\": the system refused to start a thread to read it.").arg(FileName(path)));
        return false;
    }
    return true;
}

void TfrmMain::FinishOpen(const QString& path) {
    loadThread_->wait();
    loadThread_.reset();
    EndBusy();
    lastOpenOk_ = loadError_.isEmpty();
    if (!lastOpenOk_) {
        // The view and the source stay as they were, equal in size.
        ShowMessage(loadError_);
        RemoveRecent(path);
        emit OpenFinished(false);
        return;
    }
    StopThreads();
    imgView->SetPicture(std::move(loaded_));
    loaded_ = Bitmap24();
    imgView->Fit(false);
    PictureLoaded = true;
    SplitDirty = true;
    imgView->Fit(false);
    scheduler_->GfxSource = std::move(loadedSource_);
    loadedSource_ = Bitmap24();
    // Every result of this picture, after any Apply or recipe step, is saved with its profile and metadata.
    sourceMetadata_ = std::exchange(loadedMetadata_, PictureMetadata());
    SplitX = imgView->Picture().Width() / 2;
    spares_.Resize(imgView->Picture().Width(), imgView->Picture().Height());
    cmbFX->setEnabled(true);
    inputPath_ = QFileInfo(path).absoluteFilePath();
    lastSavedPath_.clear();
    SetUnsaved(false);
    RememberFolder("Folders/Open", inputPath_);
    RememberRecent(inputPath_);
    SourceChanged();
    if (Recipes) Recipes->PictureOpened(path);
    // What became of a grey, 16-bit, CMYK, palette or transparent picture stays in sight while it is
    // worked on, until the window is next busy.
    if (!loadNote_.isEmpty()) imgView->SetStatusText(loadNote_);
    if (Steps) Steps->PictureOpened(std::exchange(loadedOriginal_, Bitmap24()), inputPath_);
    // A project opened is offered again among the recent files, before its picture.
    if (Steps && !Steps->ProjectPath().isEmpty()) RememberRecent(Steps->ProjectPath());
    UpdateTitle();
    emit OpenFinished(true);
}

bool TfrmMain::ConfirmLeavingResult(std::function<void()> proceed) {
    if (!unsavedApply_) return true;
    switch (AskUnsavedResult()) {
    case UnsavedChoice::Discard: SetUnsaved(false); return true;
    case UnsavedChoice::Cancel: return false;
    case UnsavedChoice::Save: break;
    }
    const QString path = AskSaveFileName(SuggestedSaveName());
    if (path.isEmpty() || !ChoosePngCompression(path) || !SaveResult(path)) return false;
    afterSave_ = std::move(proceed);
    return false;
}

// "holiday.jpg" with an effect listed as "Blur/Soft" gives "holiday-Blur-Soft.png"; without an
// open panel it gives "holiday-result.png".
QString TfrmMain::SuggestedSaveName() const {
    const QFileInfo input(inputPath_);
    QString name = input.completeBaseName().isEmpty() ? QStringLiteral("result") : input.completeBaseName();
    if (FxPanelId >= 0 && FxPanelId < kEffectCount)
        name += QLatin1Char('-') +
                FileNamePart(QString::fromUtf8(EffectCatalogue()[std::size_t(FxPanelId)].ListText));
    else
        name += QStringLiteral("-result");
    // The input's folder, unless it cannot be written (a card or a shared folder): then the last
    // folder saved into.
    QString folder = inputPath_.isEmpty() ? QString() : input.absolutePath();
    if (folder.isEmpty() || !QFileInfo(folder).isWritable()) folder = SettingsFolder("Folders/Save");
    return QDir(folder).filePath(name + QStringLiteral(".png"));
}

void TfrmMain::SaveResultAs() {
    if (!PictureLoaded || RefuseDuringRun(tr("save it"))) return;
    const QString path = AskSaveFileName(SuggestedSaveName());
    if (!path.isEmpty() && ChoosePngCompression(path)) SaveResult(path);
}

void TfrmMain::SaveResultAgain() {
    if (lastSavedPath_.isEmpty()) {
        SaveResultAs();
        return;
    }
    if (PictureLoaded && !RefuseDuringRun(tr("save it"))) SaveResult(lastSavedPath_);
}

std::optional<int> TfrmMain::AskPngCompressionDialog(int current) {
    bool ok = false;
    const int level = QInputDialog::getInt(this, tr("Save as PNG"),
                                           tr("Compression level (0 = fastest, 9 = smallest file):"), current,
                                           0, kMaxPngCompression, 1, &ok);
    return ok ? std::optional<int>(level) : std::nullopt;
}

// As GIMP asks on exporting a PNG: once per new name, the last answer offered again.
bool TfrmMain::ChoosePngCompression(const QString& path) {
    if (WriteFormatFor(path) != "png") return true;
    const std::optional<int> level = AskPngCompression(PngCompression());
    if (!level) return false;
    settings_->setValue(kPngCompressionKey, std::clamp(*level, 0, kMaxPngCompression));
    return true;
}

int TfrmMain::PngCompression() const {
    bool ok = false;
    const int stored = settings_->value(kPngCompressionKey).toInt(&ok);
    return ok && stored >= 0 && stored <= kMaxPngCompression ? stored : kDefaultPngCompression;
}

bool TfrmMain::SaveResult(const QString& path) {
    if (!PictureLoaded) {
        ShowMessage(tr("There is no picture to save yet."));
        return false;
    }
    if (RefuseDuringRun(tr("save it"))) return false;
    if (saveThread_) {
        ShowMessage(
            tr("\"%1\" is still being saved: save again when it is written.").arg(FileName(savePath_)));
        return false;
    }
    // What can be told at once is told at once; the writer checks again and verifies the write.
    const QFileInfo target(path);
    const Bitmap24& shown = imgView->Picture();
    if (const PictureError error = CheckSaveTarget(path, shown.Width(), shown.Height())) {
        ShowMessage(error.message);
        return false;
    }
    if (!target.absoluteDir().exists()) {
        ShowMessage(tr("Cannot save \"%1\": the folder \"%2\" does not exist.")
                        .arg(target.fileName(), QDir::toNativeSeparators(target.absolutePath())));
        return false;
    }
    try {
        saving_ = spares_.CopyOf(shown); // the result as it is displayed now
    } catch (const std::bad_alloc&) {
        ShowMessage(tr("Cannot save \"%1\": there is not enough memory to save it.").arg(target.fileName()));
        return false;
    }
    savePath_ = target.absoluteFilePath();
    saveError_.clear();
    savingMetadata_ = sourceMetadata_;
    saveThread_.reset(QThread::create([this, choice = metadataMenu_->Choice(), level = PngCompression()] {
        if (const PictureError error = SavePicture(savePath_, saving_, savingMetadata_, choice, level))
            saveError_ = error.message;
    }));
    connect(
        saveThread_.get(), &QThread::finished, this, [this] { FinishSave(); }, Qt::QueuedConnection);
    StartBusy(tr("Saving %1\u2026").arg(target.fileName()));
    if (!Started(*saveThread_)) {
        saveThread_.reset();
        spares_.Recycle(std::move(saving_));
        saving_ = Bitmap24();
        EndBusy();
        ShowMessage(tr("Cannot save \"%1\": the system refused to start a thread to write it.")
                        .arg(target.fileName()));
        return false;
    }
    return true;
}

void TfrmMain::FinishSave() {
    saveThread_->wait();
    saveThread_.reset();
    spares_.Recycle(std::move(saving_));
    saving_ = Bitmap24();
    EndBusy();
    if (!saveError_.isEmpty()) {
        afterSave_ = nullptr;
        ShowMessage(saveError_);
        emit SaveFinished(false);
        return;
    }
    if (Steps) Steps->History().setClean(); // the steps as they are now are what was saved
    SetUnsaved(false);
    lastSavedPath_ = savePath_;
    RememberFolder("Folders/Save", savePath_);
    imgView->ShowNote(tr("Saved %1").arg(FileName(savePath_)));
    emit SaveFinished(true);
    if (std::function<void()> next = std::exchange(afterSave_, nullptr)) next();
}

} // namespace rovidiro
