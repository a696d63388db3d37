// The compiled half of the `rovidiro` Python package. Rendering goes through the engine's headless
// session (the same scheduler and workers as the window and rovidiro-render) and its recipe runner;
// parameter names and ranges through the engine's parameter setter; definitions and recipes through
// the engine's parsers; picture files through the program's own loader.
//
// No QCoreApplication is created: Qt's image readers and writers, QFileInfo and QSaveFile work
// without one, so the module neither needs an application object nor fights one that a Qt program
// embedding Python already has.
#include "array_render.h"
#include "engine/blend_modes.h"
#include "engine/catalogue.h"
#include "engine/definitions.h"
#include "engine/effect_params.h"
#include "engine/headless_render.h"
#include "engine/recipe.h"
#include "platform/picture_io.h"
#include "tools/output_plan.h"
#include "tools/render_options.h"

#include <QFileInfo>
#include <QString>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <future>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <thread>

namespace py = pybind11;
using namespace rovidiro;

namespace {

const char* KindName(char kind) {
    switch (kind) {
    case 'E': return "int";
    case 'F': return "float";
    case 'A': return "angle";
    case 'B': return "list";
    case 'C': return "bool";
    default: return "unknown";
    }
}

// Builds new lists and dicts on each call, in catalogue order, so a Python caller that changes
// them does not touch the engine's tables.
py::list Effects() {
    py::list out;
    for (const TEffectInfo& e : EffectCatalogue()) {
        py::list parameters;
        for (const TParameter& p : EffectParameters(e.Id)) {
            py::dict d;
            d["caption"] = p.Caption;
            d["slot"] = p.SlotName;
            d["kind"] = KindName(p.Kind);
            d["min"] = p.Min;
            d["max"] = p.Max;
            d["decimals"] = p.Decimals;
            d["default"] = p.Default;
            d["entries"] = p.Entries;
            parameters.append(d);
        }
        py::dict d;
        d["id"] = e.Id;
        d["list_text"] = e.ListText;
        d["definition_name"] = e.DefinitionName;
        d["parameters"] = parameters;
        out.append(d);
    }
    return out;
}

int EffectIdOf(const std::string& key) {
    const TEffectInfo* effect = FindEffect(key);
    // pybind11 turns py::value_error into Python's ValueError, here and in the functions below.
    if (!effect) throw py::value_error("unknown effect \"" + key + "\" (see rovidiro.effects())");
    return effect->Id;
}

TGfxValues DefaultValues(int effectId) {
    // Checked before the id is used as an index into FxDefinitions.
    if (effectId < 0 || effectId >= kEffectCount)
        throw py::value_error("not an effect id 0.." + std::to_string(kLastEffectId));
    TGfxValues values = ValuesFromDefinition(FxDefinitions[std::size_t(effectId)], '.');
    // SetParameterText looks parameters up by this id, so the values have to carry the effect they
    // belong to.
    values.GfxId = effectId;
    return values;
}

// An unknown name gives None rather than an exception, so Python can test a name; SetParameterText
// raises for the same case.
std::optional<std::string> ParameterSlot(int effectId, const std::string& name) {
    const std::optional<TParameter> p = FindEffectParameter(effectId, name);
    if (!p) return std::nullopt;
    return p->SlotName;
}

// Changes the caller's Values object in place, since pybind11 passes the wrapped object by
// reference. A problem becomes a ValueError, while warnings belong to a change that was accepted
// and are returned.
std::vector<std::string> SetParameterText(TGfxValues& values, const std::string& slot,
                                          const std::string& text) {
    const std::optional<TParameter> p = FindEffectParameter(values.GfxId, slot);
    if (!p) throw py::value_error("no parameter \"" + slot + "\"");
    std::vector<std::string> warnings;
    const std::string problem = SetEffectParameter(*p, text, values, warnings);
    if (!problem.empty()) throw py::value_error(problem);
    return warnings;
}

// A definition as the window copies it, perhaps led by a recipe step's "seed=N opacity=P
// blend=MODE" fields: its values, seed (or None), opacity, blend mode's name and the warnings of
// values clamped into range.
py::tuple DefinitionStep(const std::string& text) {
    TStepParse parsed = ParseStepLine(text);
    if (!parsed.Step) throw py::value_error("bad definition: " + parsed.Error);
    return py::make_tuple(parsed.Step->Values, parsed.Step->Seed, parsed.Step->Opacity,
                          std::string(BlendModeName(parsed.Step->Blend)), parsed.Warnings);
}

TBlendMode BlendModeOf(const std::string& name) {
    const std::optional<TBlendMode> mode = ParseBlendMode(name);
    if (!mode) throw py::value_error("blend needs one of " + BlendModeNames() + ", not \"" + name + "\"");
    return *mode;
}

std::vector<std::string> BlendModeList() {
    std::vector<std::string> names;
    for (TBlendMode mode : kBlendModes) names.emplace_back(BlendModeName(mode));
    return names;
}

// Python holds this as a closed object that shows just its length. The steps go back to
// RenderRecipeArray without being converted to Python values and back.
struct Recipe {
    std::vector<TRecipeStep> steps;
};

// The recipe's steps and the warnings of values clamped into range.
py::tuple ParseRecipeText(const py::bytes& text, const std::string& named) {
    // Takes bytes, so the engine's parser sees the text exactly as stored, with no decoding by
    // Python first. `named` follows "bad recipe" directly and must bring its own leading space: "
    // a.txt" reads as "bad recipe a.txt: ...".
    TRecipeParse parsed = ParseRecipe(std::string(text));
    if (!parsed.Steps) throw py::value_error("bad recipe" + named + ": " + parsed.Error);
    return py::make_tuple(Recipe{std::move(*parsed.Steps)}, parsed.Warnings);
}

// Where an array's pixels are, checked before any of them is touched.
TArrayPixels ViewOf(const py::array& image) {
    const py::dtype dtype = image.dtype();
    if (dtype.kind() != 'u' || dtype.itemsize() != 1)
        throw py::type_error("the picture must be a uint8 array, not " +
                             dtype.attr("name").cast<std::string>());
    if (image.ndim() != 3 || image.shape(2) != 3) {
        std::string shape;
        for (py::ssize_t i = 0; i < image.ndim(); ++i)
            shape += (i ? " x " : "") + std::to_string(image.shape(i));
        throw py::type_error("the picture must be an H x W x 3 array of R, G, B, not " +
                             (shape.empty() ? std::string("a scalar") : shape));
    }
    const py::ssize_t h = image.shape(0), w = image.shape(1);
    if (w == 0 || h == 0) throw py::value_error("the picture has no pixels.");
    if (w > kMaxPictureSide || h > kMaxPictureSide || w * h > kMaxPicturePixels)
        throw py::value_error("the picture is " + std::to_string(w) + " x " + std::to_string(h) +
                              " pixels; the largest this program opens is " +
                              std::to_string(kMaxPictureSide) + " pixels a side and " +
                              std::to_string(kMaxPicturePixels / 1'000'000) + " megapixels.");
    // Only a result is written through the pointer, and only after WritableViewOf checked it.
    return {static_cast<std::uint8_t*>(const_cast<void*>(image.data())),
            int(w),
            int(h),
            image.strides(0),
            image.strides(1),
            image.strides(2)};
}

// `out` as a render's result for a picture of the source's size.
TArrayPixels WritableViewOf(const py::array& out, const TArrayPixels& source) {
    const TArrayPixels view = ViewOf(out);
    if (view.width != source.width || view.height != source.height)
        throw py::value_error("out must have the picture's shape, " + std::to_string(source.height) + " x " +
                              std::to_string(source.width) + " x 3, not " + std::to_string(view.height) +
                              " x " + std::to_string(view.width) + " x 3");
    if (!out.writeable()) throw py::value_error("out is a read-only array");
    if (view.rowStride == 0 || view.pixelStride == 0 || view.channelStride == 0)
        throw py::value_error("out has a zero stride: several of its pixels are one in memory");
    return view;
}

// The memory of large results that Python has dropped, kept for the next result of its size: a
// fresh block of a picture's size costs a page fault for every 4 KiB written (a third of the time of
// a fast effect's run here), a kept one nothing. At most two blocks stay.
class ResultMemory {
  public:
    static void* Take(std::size_t bytes) {
        {
            std::lock_guard lock(mutex_);
            for (auto it = kept_.begin(); it != kept_.end(); ++it)
                if (it->second == bytes) {
                    void* memory = it->first;
                    kept_.erase(it);
                    return memory;
                }
        }
        void* memory = std::malloc(bytes);
        if (!memory) throw std::bad_alloc();
        return memory;
    }
    static void Give(void* memory, std::size_t bytes) {
        std::lock_guard lock(mutex_);
        kept_.emplace_back(memory, bytes);
        if (kept_.size() > kKept) {
            std::free(kept_.front().first);
            kept_.erase(kept_.begin());
        }
    }

  private:
    static constexpr std::size_t kKept = 2;
    static inline std::mutex mutex_;
    static inline std::vector<std::pair<void*, std::size_t>> kept_;
};

// Below this size numpy's own allocator is as fast.
constexpr std::size_t kKeptResultBytes = std::size_t(4) << 20;

py::array_t<std::uint8_t> NewImage(int width, int height) {
    const std::vector<py::ssize_t> shape{py::ssize_t(height), py::ssize_t(width), py::ssize_t(3)};
    const std::size_t bytes = std::size_t(width) * std::size_t(height) * 3;
    if (bytes < kKeptResultBytes) return py::array_t<std::uint8_t>(shape);
    void* memory = ResultMemory::Take(bytes);
    // A capsule holds one pointer: the block's address and size travel together.
    py::capsule owner(new std::pair<void*, std::size_t>(memory, bytes), [](void* p) {
        auto* held = static_cast<std::pair<void*, std::size_t>*>(p);
        ResultMemory::Give(held->first, held->second);
        delete held;
    });
    return py::array_t<std::uint8_t>(shape, static_cast<std::uint8_t*>(memory), owner);
}

// The array and the view of a new result, or of `out` when given.
std::pair<py::array, TArrayPixels> ResultFor(const std::optional<py::array>& out,
                                             const TArrayPixels& source) {
    if (out) return {*out, WritableViewOf(*out, source)};
    py::array_t<std::uint8_t> image = NewImage(source.width, source.height);
    return {image, ViewOf(image)};
}

// Conversions of pictures too small to be worth a second thread are cheaper on one; the bands'
// threads are kept between calls.
constexpr int kFileConversionThreads = 4;

py::array_t<std::uint8_t> ArrayOf(const Bitmap24& picture) {
    py::array_t<std::uint8_t> result = NewImage(picture.Width(), picture.Height());
    const TArrayPixels view = ViewOf(result);
    py::gil_scoped_release released;
    CopyPictureToArray(picture, view, kFileConversionThreads);
    return result;
}

// For built-in types given as a PyObject, such as MemoryError and OSError. It sets Python's error
// and throws the exception that carries it, so the interpreter lock must be held: callers leave
// their released block first.
[[noreturn]] void Raise(PyObject* type, const std::string& message) {
    PyErr_SetString(type, message.c_str());
    throw py::error_already_set();
}

std::string OutOfMemory(const char* doing, int width, int height) {
    return "there is not enough memory to " + std::string(doing) + " a " + std::to_string(width) + " x " +
           std::to_string(height) + " picture.";
}

std::uint64_t SeedOr(std::optional<std::uint64_t> seed) {
    // Without a seed every run differs, as in rovidiro-render.
    return seed ? *seed : std::uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
}

// Whether a signal handler (Ctrl+C's KeyboardInterrupt) has raised, asked on the interpreter's main
// thread, the only one Python runs its handlers on, while a render waits with the lock released.
class SignalWatch {
  public:
    SignalWatch() : onMainThread_(PyThread_get_thread_ident() == gMainThread) {}
    std::function<bool()> WantsStop() {
        if (!onMainThread_) return nullptr;
        return [this] {
            py::gil_scoped_acquire held;
            if (PyErr_CheckSignals() == 0) return false;
            raised_.emplace();
            return true;
        };
    }
    // With the lock held: raises what the handler raised, if it did.
    void RaiseIfRaised() {
        if (!raised_) return;
        raised_->restore();
        raised_.reset();
        throw py::error_already_set();
    }
    static inline unsigned long gMainThread = 0;

  private:
    bool onMainThread_;
    std::optional<py::error_already_set> raised_;
};

void CheckThreads(int threads) {
    if (threads < 1 || threads > kMaxThreads)
        throw py::value_error("threads needs a number from 1 to 8, not " + std::to_string(threads));
}

void RaiseFailure(bool outOfMemory, const TArrayPixels& view, const std::vector<std::string>& failures) {
    // A worker refused memory ends with the scheduler's own words for it.
    const auto refused = [](const std::string& failure) {
        return failure.ends_with("there is not enough memory");
    };
    if (outOfMemory || (!failures.empty() && refused(failures.front())))
        Raise(PyExc_MemoryError, OutOfMemory("render", view.width, view.height));
    if (!failures.empty()) throw std::runtime_error("rendering failed: " + failures.front());
}

// One effect, then blended with `blend` and faded over the source at `opacity`, as rovidiro-render
// renders it, into a new array or `out`.
py::array Render(const py::array& image, const TGfxValues& values, int threads,
                 std::optional<std::uint64_t> seed, int opacity, const std::string& blend,
                 const std::optional<py::array>& out) {
    const TBlendMode mode = BlendModeOf(blend);
    CheckThreads(threads);
    const TArrayPixels source = ViewOf(image);
    auto [result, target] = ResultFor(out, source);
    SignalWatch signals;
    const TArrayRun run{values, threads, SeedOr(seed), opacity, mode, signals.WantsStop()};
    TArrayRender rendered;
    bool outOfMemory = false;
    {
        // The caller keeps `image` alive and numpy refuses to resize an array while we hold it.
        py::gil_scoped_release released;
        try {
            rendered = RenderArrayPixels(source, target, run);
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
        }
    }
    signals.RaiseIfRaised();
    RaiseFailure(outOfMemory, source, rendered.Failures);
    return result;
}

// Each step a complete run on the previous step's picture; `seed` serves the steps without one.
py::array RenderRecipeArray(const py::array& image, const Recipe& recipe, int threads,
                            std::optional<std::uint64_t> seed, const std::optional<py::array>& out) {
    CheckThreads(threads);
    const TArrayPixels source = ViewOf(image);
    auto [result, target] = ResultFor(out, source);
    SignalWatch signals;
    TRunControl control;
    std::stop_source stop;
    control.Stop = stop.get_token();
    if (std::function<bool()> wantsStop = signals.WantsStop())
        control.OnWait = [wantsStop, &stop] {
            if (wantsStop()) stop.request_stop();
        };
    TRecipeRender rendered;
    bool outOfMemory = false;
    {
        py::gil_scoped_release released;
        try {
            Bitmap24 picture;
            CopyArrayToPicture(source, picture, threads);
            rendered = RenderRecipe(std::move(picture), recipe.steps, threads, SeedOr(seed), control);
            if (!rendered.Stopped && rendered.Failures.empty())
                CopyPictureToArray(rendered.Picture, target, threads);
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
        }
    }
    signals.RaiseIfRaised();
    RaiseFailure(outOfMemory, source, rendered.Failures);
    return result;
}

// The picture, the profile and metadata the file carries, and the loader's note ("" for an RGB
// picture) of how it became 24-bit RGB.
py::tuple Load(const std::string& path) {
    const QString name = QString::fromStdString(path);
    Bitmap24 picture;
    PictureMetadata metadata;
    QString note;
    PictureError error;
    bool outOfMemory = false;
    {
        py::gil_scoped_release released;
        try {
            error = LoadPicture(name, picture, metadata, note);
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
        }
    }
    if (outOfMemory)
        Raise(PyExc_MemoryError,
              "there is not enough memory to load \"" + QFileInfo(name).fileName().toStdString() + "\".");
    if (error) Raise(error.OutOfMemory() ? PyExc_MemoryError : PyExc_OSError, error.message.toStdString());
    return py::make_tuple(ArrayOf(picture), metadata, note.toStdString());
}

MetadataChoice ChoiceNamed(const std::string& name) {
    const std::optional<MetadataChoice> choice = MetadataChoiceNamed(name);
    if (!choice)
        throw py::value_error("the metadata choice is keep, no-location or strip, not \"" + name + "\"");
    return *choice;
}

void Save(const std::string& path, const py::array& image, const std::optional<PictureMetadata>& metadata,
          const std::string& choiceName, int compression, int quality) {
    const MetadataChoice choice = ChoiceNamed(choiceName);
    if (compression < 0 || compression > kMaxPngCompression)
        throw py::value_error("compression is 0 (fastest) to 9 (smallest), not " +
                              std::to_string(compression));
    if (quality != kFormatQuality && (quality < 1 || quality > 100))
        throw py::value_error("quality is 1 to 100, not " + std::to_string(quality));
    const QString name = QString::fromStdString(path);
    const TArrayPixels view = ViewOf(image);
    PictureError error;
    bool outOfMemory = false;
    {
        py::gil_scoped_release released;
        try {
            Bitmap24 picture;
            CopyArrayToPicture(view, picture, kFileConversionThreads);
            error = SavePicture(name, picture, metadata.value_or(PictureMetadata()), choice, compression,
                                quality);
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
        }
    }
    if (outOfMemory) Raise(PyExc_MemoryError, OutOfMemory("save", view.width, view.height));
    if (error) Raise(error.OutOfMemory() ? PyExc_MemoryError : PyExc_OSError, error.message.toStdString());
}

py::bytes BytesOf(const QByteArray& b) {
    return py::bytes(b.constData(), std::size_t(b.size()));
}

QByteArray BlockOf(const py::bytes& b) {
    const std::string text = b;
    return QByteArray(text.data(), qsizetype(text.size()));
}

// The blocks as bytes: a caller may look at them with any EXIF or XMP reader, or pass them on.
void DefineMetadata(py::module_& m) {
    const auto block = [](QByteArray PictureMetadata::*member) {
        return std::make_pair([member](const PictureMetadata& d) { return BytesOf(d.*member); },
                              [member](PictureMetadata& d, const py::bytes& b) { d.*member = BlockOf(b); });
    };
    py::class_<PictureMetadata> metadata(m, "Metadata");
    metadata.def(py::init([](const py::bytes& icc, const py::bytes& exif, const py::bytes& xmp,
                             const py::bytes& iptc) {
                     return PictureMetadata{BlockOf(icc), BlockOf(exif), BlockOf(xmp), BlockOf(iptc)};
                 }),
                 py::arg("icc_profile") = py::bytes(), py::arg("exif") = py::bytes(),
                 py::arg("xmp") = py::bytes(), py::arg("iptc") = py::bytes());
    const std::pair<const char*, QByteArray PictureMetadata::*> members[] = {
        {"icc_profile", &PictureMetadata::iccProfile},
        {"exif", &PictureMetadata::exif},
        {"xmp", &PictureMetadata::xmp},
        {"iptc", &PictureMetadata::iptc}};
    for (const auto& [name, member] : members) {
        const auto [get, set] = block(member);
        metadata.def_property(name, get, set);
    }
    metadata.def("__eq__", [](const PictureMetadata& a, const PictureMetadata& b) { return a == b; })
        .def("__bool__", [](const PictureMetadata& d) { return !d.IsEmpty(); })
        .def("__repr__",
             [](const PictureMetadata& d) {
                 return "Metadata(icc_profile=" + std::to_string(d.iccProfile.size()) +
                        " bytes, exif=" + std::to_string(d.exif.size()) +
                        " bytes, xmp=" + std::to_string(d.xmp.size()) +
                        " bytes, iptc=" + std::to_string(d.iptc.size()) + " bytes)";
             })
        .def(py::pickle(
            [](const PictureMetadata& d) {
                return py::make_tuple(BytesOf(d.iccProfile), BytesOf(d.exif), BytesOf(d.xmp),
                                      BytesOf(d.iptc));
            },
            [](const py::tuple& t) {
                if (t.size() != 4) throw std::runtime_error("not a pickled Metadata");
                return PictureMetadata{BlockOf(t[0]), BlockOf(t[1]), BlockOf(t[2]), BlockOf(t[3])};
            }));
}

bool OnMainThread() {
    const py::module_ threading = py::module_::import("threading");
    const py::object mainIdent = threading.attr("main_thread")().attr("ident");
    return mainIdent.equal(threading.attr("get_ident")());
}

// Qt's image plugins must belong to a thread that outlives the process's exit handlers (see
// LoadImagePluginsOnThisThread): the interpreter's main thread does; when the module is first
// imported elsewhere, a thread of our own that never ends holds them.
void LoadImagePluginsForEveryThread() {
    if (OnMainThread()) {
        LoadImagePluginsOnThisThread();
        return;
    }
    py::gil_scoped_release released;
    std::promise<void> loaded;
    std::thread([&loaded] {
        LoadImagePluginsOnThisThread();
        loaded.set_value();
        std::mutex never;
        std::condition_variable wake;
        std::unique_lock lock(never);
        wake.wait(lock, [] { return false; });
    }).detach();
    loaded.get_future().wait();
}

} // namespace

PYBIND11_MODULE(_rovidiro, m) {
    m.doc() = "Rovidiro's engine, scheduler and picture files (use the rovidiro package, not this module)";
    LoadImagePluginsForEveryThread();
    SignalWatch::gMainThread =
        py::module_::import("threading").attr("main_thread")().attr("ident").cast<unsigned long>();
    py::class_<TGfxValues>(m, "Values").def_property_readonly("effect_id", [](const TGfxValues& v) {
        return v.GfxId;
    });
    m.def("effects", &Effects);
    m.def("effect_id", &EffectIdOf, py::arg("key"));
    m.def("default_values", &DefaultValues, py::arg("effect_id"));
    m.def("parameter_slot", &ParameterSlot, py::arg("effect_id"), py::arg("name"));
    m.def("set_parameter", &SetParameterText, py::arg("values"), py::arg("slot"), py::arg("text"));
    py::class_<Recipe>(m, "Recipe").def("__len__", [](const Recipe& r) { return r.steps.size(); });
    m.def("definition_step", &DefinitionStep, py::arg("text"));
    m.def("parse_recipe", &ParseRecipeText, py::arg("text"), py::arg("named"));
    m.def("render", &Render, py::arg("image"), py::arg("values"), py::arg("threads"), py::arg("seed"),
          py::arg("opacity"), py::arg("blend"), py::arg("out") = py::none());
    m.def("blend_modes", &BlendModeList);
    m.def("render_recipe", &RenderRecipeArray, py::arg("image"), py::arg("recipe"), py::arg("threads"),
          py::arg("seed"), py::arg("out") = py::none());
    DefineMetadata(m);
    m.def("load", &Load, py::arg("path"));
    m.def("save", &Save, py::arg("path"), py::arg("image"), py::arg("metadata"), py::arg("choice"),
          py::arg("compression"), py::arg("quality"));
    m.def("batch_output_path", &BatchOutputPath, py::arg("input"), py::arg("out_dir"));
    m.def(
        "plan_batch_outputs",
        [](const std::vector<std::string>& inputs, const std::string& outDir, bool overwrite) {
            std::vector<std::pair<std::string, std::string>> plan;
            for (const TPlannedOutput& p : PlanBatchOutputs(inputs, outDir, overwrite))
                plan.emplace_back(p.output, p.refusal);
            return plan;
        },
        py::arg("inputs"), py::arg("out_dir"), py::arg("overwrite"));
    m.attr("MAX_PICTURE_SIDE") = kMaxPictureSide;
    m.attr("MAX_PICTURE_PIXELS") = kMaxPicturePixels;
    m.attr("MAX_THREADS") = kMaxThreads;
    m.attr("MAX_RECIPE_BYTES") = kMaxRecipeBytes;
    m.attr("DEFAULT_PNG_COMPRESSION") = kDefaultPngCompression;
    m.attr("RECIPE_HEADER") = kRecipeHeader;
}
