#include "platform/heif_codec.h"

#include <libheif/heif.h>

#include <algorithm>
#include <future>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

namespace rovidiro {

namespace {

struct ContextFree {
    void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HandleRelease {
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct ImageRelease {
    void operator()(heif_image* i) const { heif_image_release(i); }
};
struct EncoderRelease {
    void operator()(heif_encoder* e) const { heif_encoder_release(e); }
};
struct DecodingOptionsFree {
    void operator()(heif_decoding_options* o) const { heif_decoding_options_free(o); }
};
struct EncodingOptionsFree {
    void operator()(heif_encoding_options* o) const { heif_encoding_options_free(o); }
};

using Context = std::unique_ptr<heif_context, ContextFree>;
using Handle = std::unique_ptr<heif_image_handle, HandleRelease>;
using Image = std::unique_ptr<heif_image, ImageRelease>;
using Encoder = std::unique_ptr<heif_encoder, EncoderRelease>;

QString Reason(const heif_error& error) {
    // The container's boxes or an item's extents run past the end of the file.
    if (error.subcode == heif_suberror_End_of_data) return QStringLiteral("the file is truncated.");
    if (error.subcode == heif_suberror_Security_limit_exceeded)
        return QStringLiteral("it describes a picture or a part far larger than this program opens.");
    if (error.code == heif_error_Memory_allocation_error)
        return QStringLiteral("there is not enough memory to open it.");
    QString text = QString::fromUtf8(error.message ? error.message : "").trimmed();
    if (text.isEmpty()) text = QStringLiteral("the HEIF data cannot be decoded");
    return QStringLiteral("it cannot be decoded (%1).").arg(text);
}

// Whether a box at the top of the file runs past its end. libheif reads only the boxes that fit and
// then misses the one that was cut ("No 'meta' box"), which would not say what happened.
bool TopBoxCut(const QByteArray& file) {
    const auto big = [&](qsizetype at, int bytes) {
        quint64 v = 0;
        for (int i = 0; i < bytes; ++i) v = (v << 8) | std::uint8_t(file[at + i]);
        return v;
    };
    quint64 at = 0;
    const auto end = quint64(file.size());
    while (at < end) {
        if (end - at < 8) return true;
        quint64 size = big(qsizetype(at), 4);
        if (size == 0) return false; // runs to the end of the file, wherever that is
        if (size == 1) {
            if (end - at < 16) return true;
            size = big(qsizetype(at + 8), 8);
        }
        if (size < 8) return false; // a broken box: libheif's to tell
        if (size > end - at) return true;
        at += size;
    }
    return false;
}

// ---- The canvas of a derived primary picture. A grid or an overlay gives the size of the picture it
// draws in its own item data, which libheif allocates before it decodes a tile, and which need not
// agree with the size the item's properties give: so it is read here first.

// Big-endian fields of a byte range, every read checked against its end.
class Fields {
  public:
    Fields(const QByteArray& bytes, quint64 from, quint64 to) : bytes_(bytes), at_(from), end_(to) {}
    bool Read(int size, quint64& value) {
        value = 0;
        if (size < 0 || size > 8 || end_ - at_ < quint64(size)) return false;
        for (int i = 0; i < size; ++i) value = (value << 8) | std::uint8_t(bytes_[qsizetype(at_++)]);
        return true;
    }
    bool Skip(quint64 size) {
        if (end_ - at_ < size) return false;
        at_ += size;
        return true;
    }
    quint64 At() const { return at_; }
    quint64 End() const { return end_; }

  private:
    const QByteArray& bytes_;
    quint64 at_, end_;
};

QByteArray FourCc(quint64 value) {
    QByteArray code(4, '\0');
    for (int i = 0; i < 4; ++i) code[i] = char(value >> (24 - 8 * i));
    return code;
}

struct Box {
    QByteArray type;
    quint64 body = 0, end = 0; // the contents, after the header
};

// The boxes directly inside [from, to).
std::vector<Box> Boxes(const QByteArray& file, quint64 from, quint64 to) {
    std::vector<Box> boxes;
    Fields f(file, from, to);
    while (f.At() < to) {
        const quint64 start = f.At();
        quint64 size = 0, type = 0;
        if (!f.Read(4, size) || !f.Read(4, type)) break;
        if (size == 1 && !f.Read(8, size)) break;
        if (size == 0) size = to - start;
        if (size < f.At() - start || size > to - start) break;
        boxes.push_back({FourCc(type), f.At(), start + size});
        if (!f.Skip(start + size - f.At())) break;
    }
    return boxes;
}

const Box* Find(const std::vector<Box>& boxes, const char* type) {
    for (const Box& b : boxes)
        if (b.type == type) return &b;
    return nullptr;
}

struct ItemPlace {
    int construction = 0;                             // 0 in the file, 1 in the idat box
    std::vector<std::pair<quint64, quint64>> extents; // offset, length
};

bool ReadIloc(const QByteArray& file, const Box& iloc, quint64 item, ItemPlace& place) {
    Fields f(file, iloc.body, iloc.end);
    quint64 version = 0, sizes = 0, more = 0, count = 0;
    if (!f.Read(1, version) || !f.Skip(3) || !f.Read(1, sizes) || !f.Read(1, more)) return false;
    const int offsetSize = int(sizes >> 4), lengthSize = int(sizes & 15), baseSize = int(more >> 4);
    const int indexSize = version >= 1 ? int(more & 15) : 0;
    if (!f.Read(version < 2 ? 2 : 4, count)) return false;
    for (quint64 i = 0; i < count; ++i) {
        quint64 id = 0, method = 0, base = 0, extents = 0;
        if (!f.Read(version < 2 ? 2 : 4, id)) return false;
        if (version >= 1 && !f.Read(2, method)) return false;
        if (!f.Skip(2) || !f.Read(baseSize, base) || !f.Read(2, extents)) return false;
        ItemPlace here{int(method & 15), {}};
        for (quint64 e = 0; e < extents; ++e) {
            quint64 offset = 0, length = 0;
            if (!f.Skip(quint64(indexSize)) || !f.Read(offsetSize, offset) || !f.Read(lengthSize, length))
                return false;
            here.extents.push_back({base + offset, length});
        }
        if (id == item) {
            place = std::move(here);
            return true;
        }
    }
    return false;
}

// The first bytes (up to `most`) of an item's data.
QByteArray ItemHead(const QByteArray& file, const std::vector<Box>& meta, const ItemPlace& place,
                    quint64 most = 64) {
    const Box* idat = Find(meta, "idat");
    const quint64 base = place.construction == 1 ? (idat ? idat->body : quint64(file.size())) : 0;
    const quint64 end = place.construction == 1 && idat ? idat->end : quint64(file.size());
    QByteArray head;
    for (const auto& [offset, length] : place.extents) {
        if (offset >= end - base) break;
        const quint64 start = base + offset;
        head += file.mid(qsizetype(start),
                         qsizetype(std::min<quint64>(
                             {length ? length : end - start, end - start, most - quint64(head.size())})));
        if (quint64(head.size()) >= most) break;
    }
    return head;
}

// The refusal of the largest canvas a grid or overlay item gives in its data, or "". Every such item
// counts, not only the primary one: a grid's tile may itself be an overlay. Boxes that cannot be
// followed are left to libheif.
QString CheckDerivedCanvases(const QByteArray& file, const PictureSizeCheck& sizeCheck) {
    const std::vector<Box> top = Boxes(file, 0, quint64(file.size()));
    const Box* metaBox = Find(top, "meta");
    if (!metaBox || metaBox->end - metaBox->body < 4) return {};
    const std::vector<Box> meta = Boxes(file, metaBox->body + 4, metaBox->end);
    const Box* iinf = Find(meta, "iinf");
    const Box* iloc = Find(meta, "iloc");
    if (!iinf || !iloc) return {};
    quint64 version = 0;
    Fields i(file, iinf->body, iinf->end);
    if (!i.Read(1, version) || !i.Skip(3) || !i.Skip(version == 0 ? 2 : 4)) return {};
    for (const Box& infe : Boxes(file, i.At(), iinf->end)) {
        Fields e(file, infe.body, infe.end);
        quint64 infeVersion = 0, id = 0, kind = 0;
        if (infe.type != "infe" || !e.Read(1, infeVersion) || infeVersion < 2 || !e.Skip(3) ||
            !e.Read(infeVersion == 2 ? 2 : 4, id) || !e.Skip(2) || !e.Read(4, kind))
            continue;
        const QByteArray type = FourCc(kind);
        ItemPlace place;
        if ((type != "grid" && type != "iovl") || !ReadIloc(file, *iloc, id, place)) continue;
        const QByteArray head = ItemHead(file, meta, place);
        Fields d(head, 0, quint64(head.size()));
        quint64 flags = 0, w = 0, h = 0;
        // grid: version, flags, rows - 1, columns - 1; iovl: version, flags, four 16-bit fill values.
        if (!d.Skip(1) || !d.Read(1, flags) || !d.Skip(type == "grid" ? 2 : 8)) continue;
        const int size = (flags & 1) ? 4 : 2;
        if (!d.Read(size, w) || !d.Read(size, h)) continue;
        if (QString refused = sizeCheck((long long)w, (long long)h); !refused.isEmpty()) return refused;
    }
    return {};
}

// ---- The size an HEVC stream gives in its sequence parameter set, which libde265 allocates (and
// libheif copies) before the tile's size is compared with anything.

// The bits of a NAL unit's payload, its emulation-prevention bytes taken out; reads past the end
// give zeros and mark the reader failed.
class Bits {
  public:
    // HEVC hides start codes with emulation-prevention bytes; AV1 has none.
    explicit Bits(const QByteArray& nal, bool hevc = true) {
        int zeros = 0;
        for (const char c : nal) {
            if (hevc && zeros >= 2 && c == 3) {
                zeros = 0;
                continue;
            }
            payload_.push_back(std::uint8_t(c));
            zeros = c == 0 ? zeros + 1 : 0;
        }
    }
    quint64 Read(int count) {
        quint64 v = 0;
        for (int i = 0; i < count; ++i) {
            if (at_ >= payload_.size() * 8) {
                failed_ = true;
                return 0;
            }
            v = (v << 1) | ((payload_[at_ / 8] >> (7 - at_ % 8)) & 1);
            ++at_;
        }
        return v;
    }
    quint64 Golomb() {
        int zeros = 0;
        while (!failed_ && Read(1) == 0)
            if (++zeros > 32) failed_ = true;
        return failed_ ? 0 : ((quint64(1) << zeros) - 1 + Read(zeros));
    }
    bool Failed() const { return failed_; }

  private:
    std::vector<std::uint8_t> payload_;
    std::size_t at_ = 0;
    bool failed_ = false;
};

// The picture size of an HEVC sequence parameter set (after its two-byte NAL header).
bool SpsSize(const QByteArray& nal, long long& width, long long& height) {
    Bits b(nal.mid(2));
    b.Read(4);
    const int subLayers = int(b.Read(3));
    b.Read(1);
    b.Read(88 + 8); // the general profile, tier and level
    std::vector<std::pair<bool, bool>> present;
    for (int i = 0; i < subLayers; ++i) {
        const bool profile = b.Read(1) != 0;
        present.push_back({profile, b.Read(1) != 0});
    }
    if (subLayers > 0)
        for (int i = subLayers; i < 8; ++i) b.Read(2);
    for (const auto& [profile, level] : present) b.Read((profile ? 88 : 0) + (level ? 8 : 0));
    b.Golomb();                     // its id
    if (b.Golomb() == 3) b.Read(1); // 4:4:4, and whether its planes are coded apart
    width = (long long)b.Golomb();
    height = (long long)b.Golomb();
    return !b.Failed();
}

// The refusal of the largest picture any HEVC configuration of the file gives, or "".
QString CheckHevcSizes(const QByteArray& file, const PictureSizeCheck& sizeCheck) {
    const std::vector<Box> top = Boxes(file, 0, quint64(file.size()));
    const Box* metaBox = Find(top, "meta");
    if (!metaBox || metaBox->end - metaBox->body < 4) return {};
    const std::vector<Box> meta = Boxes(file, metaBox->body + 4, metaBox->end);
    const Box* iprp = Find(meta, "iprp");
    const std::vector<Box> properties = iprp ? Boxes(file, iprp->body, iprp->end) : std::vector<Box>();
    const Box* ipco = Find(properties, "ipco");
    if (!ipco) return {};
    for (const Box& property : Boxes(file, ipco->body, ipco->end)) {
        if (property.type != "hvcC") continue;
        Fields f(file, property.body, property.end);
        quint64 arrays = 0;
        if (!f.Skip(22) || !f.Read(1, arrays)) continue;
        for (quint64 a = 0; a < arrays; ++a) {
            quint64 kind = 0, count = 0;
            if (!f.Read(1, kind) || !f.Read(2, count)) break;
            for (quint64 n = 0; n < count; ++n) {
                quint64 length = 0;
                if (!f.Read(2, length) || f.End() - f.At() < length) return {};
                long long w = 0, h = 0;
                if ((kind & 63) == 33 && SpsSize(file.mid(qsizetype(f.At()), qsizetype(length)), w, h))
                    if (QString refused = sizeCheck(w, h); !refused.isEmpty()) return refused;
                f.Skip(length);
            }
        }
    }
    return {};
}

// ---- The largest frame an AV1 sequence header allows, which dav1d allocates for.

bool ReadLeb128(Fields& f, quint64& value) {
    value = 0;
    for (int i = 0; i < 8; ++i) {
        quint64 byte = 0;
        if (!f.Read(1, byte)) return false;
        value |= (byte & 127) << (7 * i);
        if (!(byte & 128)) return true;
    }
    return false;
}

bool SequenceHeaderSize(const QByteArray& payload, long long& width, long long& height) {
    Bits b(payload, false);
    b.Read(3); // profile
    b.Read(1); // still picture
    if (b.Read(1)) {
        b.Read(5); // a reduced header: one level
    } else {
        int delayLength = 0;
        bool decoderModel = false;
        if (b.Read(1)) { // timing info
            b.Read(64);
            if (b.Read(1)) {
                int zeros = 0;
                while (!b.Failed() && b.Read(1) == 0 && zeros < 32) ++zeros;
                b.Read(zeros);
            }
            decoderModel = b.Read(1) != 0;
            if (decoderModel) {
                delayLength = int(b.Read(5)) + 1;
                b.Read(32 + 5 + 5);
            }
        }
        const bool displayDelay = b.Read(1) != 0;
        const int points = int(b.Read(5)) + 1;
        for (int i = 0; i < points && !b.Failed(); ++i) {
            b.Read(12);
            if (b.Read(5) > 7) b.Read(1);
            if (decoderModel && b.Read(1)) b.Read(2 * delayLength + 1);
            if (displayDelay && b.Read(1)) b.Read(4);
        }
    }
    const int widthBits = int(b.Read(4)) + 1, heightBits = int(b.Read(4)) + 1;
    width = (long long)b.Read(widthBits) + 1;
    height = (long long)b.Read(heightBits) + 1;
    return !b.Failed();
}

// The refusal of the largest frame a sequence header among these OBUs allows, or "".
QString CheckObus(const QByteArray& obus, const PictureSizeCheck& sizeCheck) {
    Fields f(obus, 0, quint64(obus.size()));
    while (f.At() < f.End()) {
        quint64 header = 0, extension = 0, size = 0;
        if (!f.Read(1, header) || ((header & 4) && !f.Read(1, extension))) break;
        if (header & 2) {
            if (!ReadLeb128(f, size)) break;
        } else {
            size = f.End() - f.At();
        }
        if (size > f.End() - f.At()) size = f.End() - f.At(); // a header cut by our reading of the head
        long long w = 0, h = 0;
        if (((header >> 3) & 15) == 1 &&
            SequenceHeaderSize(obus.mid(qsizetype(f.At()), qsizetype(size)), w, h))
            if (QString refused = sizeCheck(w, h); !refused.isEmpty()) return refused;
        f.Skip(size);
    }
    return {};
}

// The refusal of the largest frame any AV1 item or configuration of the file allows, or "".
QString CheckAv1Sizes(const QByteArray& file, const PictureSizeCheck& sizeCheck) {
    const std::vector<Box> top = Boxes(file, 0, quint64(file.size()));
    const Box* metaBox = Find(top, "meta");
    if (!metaBox || metaBox->end - metaBox->body < 4) return {};
    const std::vector<Box> meta = Boxes(file, metaBox->body + 4, metaBox->end);
    const Box* iprp = Find(meta, "iprp");
    const std::vector<Box> properties = iprp ? Boxes(file, iprp->body, iprp->end) : std::vector<Box>();
    const Box* ipco = Find(properties, "ipco");
    if (ipco)
        for (const Box& property : Boxes(file, ipco->body, ipco->end))
            if (property.type == "av1C" && property.end - property.body > 4)
                if (QString refused = CheckObus(
                        file.mid(qsizetype(property.body + 4), qsizetype(property.end - property.body - 4)),
                        sizeCheck);
                    !refused.isEmpty())
                    return refused;
    const Box* iinf = Find(meta, "iinf");
    const Box* iloc = Find(meta, "iloc");
    if (!iinf || !iloc) return {};
    quint64 version = 0;
    Fields i(file, iinf->body, iinf->end);
    if (!i.Read(1, version) || !i.Skip(3) || !i.Skip(version == 0 ? 2 : 4)) return {};
    for (const Box& infe : Boxes(file, i.At(), iinf->end)) {
        Fields e(file, infe.body, infe.end);
        quint64 infeVersion = 0, id = 0, kind = 0;
        ItemPlace place;
        if (infe.type != "infe" || !e.Read(1, infeVersion) || infeVersion < 2 || !e.Skip(3) ||
            !e.Read(infeVersion == 2 ? 2 : 4, id) || !e.Skip(2) || !e.Read(4, kind) ||
            FourCc(kind) != "av01" || !ReadIloc(file, *iloc, id, place))
            continue;
        if (QString refused = CheckObus(ItemHead(file, meta, place, 256), sizeCheck); !refused.isEmpty())
            return refused;
    }
    return {};
}

QString ReadMetadataBlock(const heif_image_handle* handle, heif_item_id id, QByteArray& to) {
    const size_t size = heif_image_handle_get_metadata_size(handle, id);
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    const heif_error e = heif_image_handle_get_metadata(handle, id, bytes.data());
    if (e.code != heif_error_Ok) return Reason(e);
    to = std::move(bytes);
    return {};
}

// The ICC profile, EXIF and XMP of the picture; a block libheif cannot give is a broken file.
QString ReadMetadata(const heif_image_handle* handle, CodecMetadata& metadata) {
    const heif_color_profile_type profile = heif_image_handle_get_color_profile_type(handle);
    if (profile == heif_color_profile_type_prof || profile == heif_color_profile_type_rICC) {
        QByteArray icc(qsizetype(heif_image_handle_get_raw_color_profile_size(handle)), Qt::Uninitialized);
        const heif_error e = heif_image_handle_get_raw_color_profile(handle, icc.data());
        if (e.code != heif_error_Ok) return Reason(e);
        metadata.icc = std::move(icc);
    }
    const int count = heif_image_handle_get_number_of_metadata_blocks(handle, nullptr);
    std::vector<heif_item_id> ids(std::size_t(std::max(count, 0)));
    heif_image_handle_get_list_of_metadata_block_IDs(handle, nullptr, ids.data(), count);
    for (const heif_item_id id : ids) {
        const QByteArray type = heif_image_handle_get_metadata_type(handle, id);
        const QByteArray content = heif_image_handle_get_metadata_content_type(handle, id);
        if (type == "Exif" && metadata.exif.isEmpty()) {
            QByteArray block;
            if (QString e = ReadMetadataBlock(handle, id, block); !e.isEmpty()) return e;
            metadata.exif = ExifFromOffsetBox(block);
        } else if (type == "mime" && content == "application/rdf+xml" && metadata.xmp.isEmpty()) {
            if (QString e = ReadMetadataBlock(handle, id, metadata.xmp); !e.isEmpty()) return e;
        }
    }
    return {};
}

void CopyRows(const heif_image* image, bool alpha, Bitmap24& picture) {
    int stride = 0;
    const uint8_t* plane = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
    const bool premultiplied = heif_image_is_premultiplied_alpha(const_cast<heif_image*>(image)) != 0;
    for (int y = 0; y < picture.Height(); ++y) {
        const uint8_t* from = plane + std::ptrdiff_t(y) * stride;
        TRGB24* to = picture.ScanLine(y);
        for (int x = 0; x < picture.Width(); ++x) {
            if (!alpha) {
                to[x] = {from[3 * x + 2], from[3 * x + 1], from[3 * x]};
                continue;
            }
            const uint8_t* p = from + 4 * x;
            if (premultiplied) {
                // The colour is already scaled by its alpha: white shows through by what is left.
                const auto over = [&](int c) { return std::uint8_t(std::min(255, c + 255 - p[3])); };
                to[x] = {over(p[2]), over(p[1]), over(p[0])};
            } else {
                to[x] = OverWhite(p[0], p[1], p[2], p[3]);
            }
        }
    }
}

// How many threads the system lets this process start now, up to `wanted`: all of them held at once.
int StartableThreads(int wanted) {
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    std::vector<std::thread> probes;
    try {
        while (int(probes.size()) < wanted) probes.emplace_back([released] { released.wait(); });
    } catch (const std::system_error&) {
    }
    release.set_value();
    for (std::thread& t : probes) t.join();
    return int(probes.size());
}

QString Decode(const QByteArray& file, Bitmap24& out, const PictureSizeCheck& sizeCheck,
               CodecMetadata* metadata) {
    if (TopBoxCut(file)) return QStringLiteral("the file is truncated.");
    const Context context(heif_context_alloc());
    if (!context) return QStringLiteral("there is not enough memory to open it.");
    // Above our own limit, so that a picture we refuse is refused with its size; libheif's check
    // still guards the tiles of a grid, which we do not see before they are decoded.
    heif_context_set_maximum_image_size_limit(context.get(), 65536);
    // Tiles in this thread: the loader runs where the system may refuse further threads.
    heif_context_set_max_decoding_threads(context.get(), 0);
    heif_error e = heif_context_read_from_memory_without_copy(context.get(), file.constData(),
                                                              size_t(file.size()), nullptr);
    if (e.code != heif_error_Ok) return Reason(e);
    heif_image_handle* rawHandle = nullptr;
    e = heif_context_get_primary_image_handle(context.get(), &rawHandle);
    const Handle handle(rawHandle);
    if (e.code != heif_error_Ok) return Reason(e);

    // The size as shown and the size as coded (before a rotation or crop) must both be allowed.
    const int width = heif_image_handle_get_width(handle.get());
    const int height = heif_image_handle_get_height(handle.get());
    for (const auto& [w, h] :
         {std::pair{width, height},
          {heif_image_handle_get_ispe_width(handle.get()), heif_image_handle_get_ispe_height(handle.get())}})
        if (QString refused = sizeCheck(w, h); !refused.isEmpty()) return refused;
    if (width < 1 || height < 1) return QStringLiteral("the picture has no pixels.");
    if (QString refused = CheckDerivedCanvases(file, sizeCheck); !refused.isEmpty()) return refused;
    if (QString refused = CheckHevcSizes(file, sizeCheck); !refused.isEmpty()) return refused;
    if (QString refused = CheckAv1Sizes(file, sizeCheck); !refused.isEmpty()) return refused;

    // Read also when not wanted, so that a broken block is told the same whoever asks.
    CodecMetadata found;
    if (QString problem = ReadMetadata(handle.get(), found); !problem.isEmpty()) return problem;

    // libde265 waits for ever for a decoding thread the system refused; the AV1 decoders (dav1d,
    // and aom's too) fail without a reason when they cannot start about one a core.
    const int manyThreads = int(std::thread::hardware_concurrency()) + 2;
    const int startable = StartableThreads(manyThreads);
    if (startable < 1) return QStringLiteral("the system refused to start a thread to decode it.");

    const bool alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
    const std::unique_ptr<heif_decoding_options, DecodingOptionsFree> options(heif_decoding_options_alloc());
    options->convert_hdr_to_8bit = 1;
    // A damaged stream is an error, not a picture with a warning attached; that is judged here from
    // the warnings, since libheif's strict mode loses the decoded picture when it fails.
    options->strict_decoding = 0;
    heif_image* rawImage = nullptr;
    e = heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB,
                          alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options.get());
    const Image image(rawImage);
    if (e.code == heif_error_Decoder_plugin_error && startable < manyThreads)
        return QStringLiteral("the system refused to start the threads to decode it.");
    if (e.code != heif_error_Ok) return Reason(e);
    // The text of a warning does not outlive the call that gives it in libheif 1.15: only the fact.
    if (heif_image_get_decoding_warnings(image.get(), 0, nullptr, 0) > 0)
        return QStringLiteral("it cannot be decoded (the HEIF data is damaged).");
    const int decodedWidth = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int decodedHeight = heif_image_get_height(image.get(), heif_channel_interleaved);
    if (QString refused = sizeCheck(decodedWidth, decodedHeight); !refused.isEmpty()) return refused;
    if (decodedWidth != width || decodedHeight != height || decodedWidth < 1 || decodedHeight < 1)
        return QStringLiteral("its coded picture does not match the size its header gives.");
    if (const int bits = heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved);
        bits != 8)
        return QStringLiteral("it cannot be decoded (libheif gives its %1-bit samples unconverted).")
            .arg(bits);

    Bitmap24 picture(width, height);
    CopyRows(image.get(), alpha, picture);
    out = std::move(picture);
    if (metadata) *metadata = std::move(found);
    return {};
}

QString EncodeFailure(const heif_error& e);

// x265 waits for ever for a thread the system refused, so it gets only the threads there are: its
// pools (about one a core) when they can all start, else one frame thread and no pools, else none.
// aom fails instead, but it also works with fewer threads than its default four.
QString ChooseThreads(heif_encoder* encoder, HeifCoding coding) {
    const int wanted = coding == HeifCoding::Hevc ? int(std::thread::hardware_concurrency()) + 4 : 4;
    const int startable = StartableThreads(wanted);
    if (startable >= wanted) return {};
    if (startable < 1) return QStringLiteral("the system refused to start a thread to encode it");
    if (coding == HeifCoding::Av1) {
        const heif_error e = heif_encoder_set_parameter_integer(encoder, "threads", startable);
        return e.code == heif_error_Ok ? QString() : EncodeFailure(e);
    }
    for (const auto& [name, value] : {std::pair{"x265:pools", "none"}, {"x265:frame-threads", "1"}}) {
        const heif_error e = heif_encoder_set_parameter(encoder, name, value);
        if (e.code != heif_error_Ok) return EncodeFailure(e);
    }
    return {};
}

heif_error AppendTo(heif_context*, const void* data, size_t size, void* userdata) {
    static_cast<QByteArray*>(userdata)->append(static_cast<const char*>(data), qsizetype(size));
    return {heif_error_Ok, heif_suberror_Unspecified, "Success"};
}

QString EncodeFailure(const heif_error& e) {
    if (e.code == heif_error_Memory_allocation_error)
        return QStringLiteral("there is not enough memory to encode it");
    return QString::fromUtf8(e.message ? e.message : "the encoder failed");
}

heif_compression_format Compression(HeifCoding coding) {
    return coding == HeifCoding::Hevc ? heif_compression_HEVC : heif_compression_AV1;
}

QString Encode(const Bitmap24& picture, HeifCoding coding, QByteArray& file, const CodecMetadata* metadata) {
    const Context context(heif_context_alloc());
    if (!context) return QStringLiteral("there is not enough memory to encode it");
    heif_encoder* rawEncoder = nullptr;
    heif_error e = heif_context_get_encoder_for_format(context.get(), Compression(coding), &rawEncoder);
    const Encoder encoder(rawEncoder);
    if (e.code != heif_error_Ok) return EncodeFailure(e);
    e = heif_encoder_set_lossy_quality(encoder.get(), 90);
    if (e.code != heif_error_Ok) return EncodeFailure(e);
    if (QString refused = ChooseThreads(encoder.get(), coding); !refused.isEmpty()) return refused;

    heif_image* rawImage = nullptr;
    e = heif_image_create(picture.Width(), picture.Height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB,
                          &rawImage);
    const Image image(rawImage);
    if (e.code != heif_error_Ok) return EncodeFailure(e);
    e = heif_image_add_plane(image.get(), heif_channel_interleaved, picture.Width(), picture.Height(), 8);
    if (e.code != heif_error_Ok) return EncodeFailure(e);
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
    for (int y = 0; y < picture.Height(); ++y) {
        const TRGB24* from = picture.ScanLine(y);
        uint8_t* to = plane + std::ptrdiff_t(y) * stride;
        for (int x = 0; x < picture.Width(); ++x) {
            to[3 * x] = from[x].R;
            to[3 * x + 1] = from[x].G;
            to[3 * x + 2] = from[x].B;
        }
    }
    if (metadata && !metadata->icc.isEmpty()) {
        e = heif_image_set_raw_color_profile(image.get(), "prof", metadata->icc.constData(),
                                             size_t(metadata->icc.size()));
        if (e.code != heif_error_Ok) return EncodeFailure(e);
    }

    const std::unique_ptr<heif_encoding_options, EncodingOptionsFree> options(heif_encoding_options_alloc());
    heif_image_handle* rawHandle = nullptr;
    e = heif_context_encode_image(context.get(), image.get(), encoder.get(), options.get(), &rawHandle);
    const Handle handle(rawHandle);
    if (e.code != heif_error_Ok) return EncodeFailure(e);
    if (metadata && !metadata->exif.isEmpty()) {
        const QByteArray exif = BareExif(metadata->exif);
        e = heif_context_add_exif_metadata(context.get(), handle.get(), exif.constData(), int(exif.size()));
        if (e.code != heif_error_Ok) return EncodeFailure(e);
    }
    if (metadata && !metadata->xmp.isEmpty()) {
        e = heif_context_add_XMP_metadata(context.get(), handle.get(), metadata->xmp.constData(),
                                          int(metadata->xmp.size()));
        if (e.code != heif_error_Ok) return EncodeFailure(e);
    }
    heif_writer writer{1, &AppendTo};
    QByteArray bytes;
    e = heif_context_write(context.get(), &writer, &bytes);
    if (e.code != heif_error_Ok) return EncodeFailure(e);
    file = std::move(bytes);
    return {};
}

} // namespace

bool LooksLikeHeif(const QByteArray& head) {
    if (head.size() < 12) return false;
    const heif_filetype_result kind =
        heif_check_filetype(reinterpret_cast<const uint8_t*>(head.constData()), int(head.size()));
    return kind == heif_filetype_yes_supported || kind == heif_filetype_yes_unsupported;
}

QString DecodeHeif(const QByteArray& file, Bitmap24& out, const PictureSizeCheck& sizeCheck,
                   CodecMetadata* metadata) {
    return Decode(file, out, sizeCheck, metadata);
}

bool CanEncodeHeif(HeifCoding coding) {
    return heif_have_encoder_for_format(Compression(coding)) != 0;
}

QString EncodeHeif(const Bitmap24& picture, HeifCoding coding, QByteArray& file,
                   const CodecMetadata* metadata) {
    return Encode(picture, coding, file, metadata);
}

} // namespace rovidiro
