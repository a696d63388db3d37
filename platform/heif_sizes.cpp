#include "platform/heif_sizes.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace rovidiro {

bool HeifTopBoxCut(const QByteArray& file) {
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

namespace {

// ---- Boxes and items.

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

// The boxes inside the file's top-level meta box, or none.
std::vector<Box> MetaBoxes(const QByteArray& file) {
    const std::vector<Box> top = Boxes(file, 0, quint64(file.size()));
    const Box* metaBox = Find(top, "meta");
    if (!metaBox || metaBox->end - metaBox->body < 4) return {};
    return Boxes(file, metaBox->body + 4, metaBox->end);
}

// The item properties (the boxes of iprp/ipco), or none.
std::vector<Box> PropertyBoxes(const QByteArray& file, const std::vector<Box>& meta) {
    const Box* iprp = Find(meta, "iprp");
    const std::vector<Box> properties = iprp ? Boxes(file, iprp->body, iprp->end) : std::vector<Box>();
    const Box* ipco = Find(properties, "ipco");
    return ipco ? Boxes(file, ipco->body, ipco->end) : std::vector<Box>();
}

// Calls visit(type, place) for each item whose type `wanted` accepts and whose place iloc gives, and
// returns the first refusal it gives, or "". Entries that cannot be read are passed over.
template <class Wanted, class Visit>
QString EachItem(const QByteArray& file, const std::vector<Box>& meta, Wanted wanted, Visit visit) {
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
        if (!wanted(type) || !ReadIloc(file, *iloc, id, place)) continue;
        if (QString refused = visit(type, place); !refused.isEmpty()) return refused;
    }
    return {};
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

// ---- The canvases of grids and overlays, which libheif allocates by what their item data says
// before it decodes a tile, whatever size the items' properties give.

// The refusal of the largest canvas a grid or overlay item gives in its data, or "". Every such item
// counts, not only the primary one: a grid's tile may itself be an overlay. Boxes that cannot be
// followed are left to libheif.
QString CheckDerivedCanvases(const QByteArray& file, const PictureSizeCheck& sizeCheck) {
    const std::vector<Box> meta = MetaBoxes(file);
    return EachItem(
        file, meta, [](const QByteArray& type) { return type == "grid" || type == "iovl"; },
        [&](const QByteArray& type, const ItemPlace& place) -> QString {
            const QByteArray head = ItemHead(file, meta, place);
            Fields d(head, 0, quint64(head.size()));
            quint64 flags = 0, w = 0, h = 0;
            // grid: version, flags, rows - 1, columns - 1; iovl: version, flags, four 16-bit fill values.
            if (!d.Skip(1) || !d.Read(1, flags) || !d.Skip(type == "grid" ? 2 : 8)) return {};
            const int size = (flags & 1) ? 4 : 2;
            if (!d.Read(size, w) || !d.Read(size, h)) return {};
            return sizeCheck((long long)w, (long long)h);
        });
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
    const std::vector<Box> meta = MetaBoxes(file);
    const std::vector<Box> properties = PropertyBoxes(file, meta);
    for (const Box& property : properties) {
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
    const std::vector<Box> meta = MetaBoxes(file);
    const std::vector<Box> properties = PropertyBoxes(file, meta);
    for (const Box& property : properties)
        if (property.type == "av1C" && property.end - property.body > 4)
            if (QString refused = CheckObus(
                    file.mid(qsizetype(property.body + 4), qsizetype(property.end - property.body - 4)),
                    sizeCheck);
                !refused.isEmpty())
                return refused;
    return EachItem(
        file, meta, [](const QByteArray& type) { return type == "av01"; },
        [&](const QByteArray&, const ItemPlace& place) {
            return CheckObus(ItemHead(file, meta, place, 256), sizeCheck);
        });
}

} // namespace

QString HeifSizeRefusal(const QByteArray& file, const PictureSizeCheck& sizeCheck) {
    if (QString refused = CheckDerivedCanvases(file, sizeCheck); !refused.isEmpty()) return refused;
    if (QString refused = CheckHevcSizes(file, sizeCheck); !refused.isEmpty()) return refused;
    return CheckAv1Sizes(file, sizeCheck);
}

} // namespace rovidiro
