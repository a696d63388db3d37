#include "platform/png_writer.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace rovidiro {

namespace {

constexpr int kBytesPerPixel = 3;
constexpr std::size_t kWindow = 32768;          // deflate's window: what a strip may refer back to
constexpr std::size_t kStripBytes = 512 * 1024; // filtered bytes per strip: enough for every thread to share
constexpr int kMostThreads = 8;

using Bytes = std::vector<std::uint8_t>;

void ToRgb(const TRGB24* from, int width, std::uint8_t* to) {
    for (int x = 0; x < width; ++x) {
        to[3 * x] = from[x].R;
        to[3 * x + 1] = from[x].G;
        to[3 * x + 2] = from[x].B;
    }
}

int Paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = p > a ? p - a : a - p;
    const int pb = p > b ? p - b : b - p;
    const int pc = p > c ? p - c : c - p;
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

// How far a filtered row is from all zeros, the bytes read as signed: the usual measure for picking
// the filter that deflate will compress best.
unsigned long Cost(const std::uint8_t* row, std::size_t n) {
    unsigned long sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += row[i] < 128 ? row[i] : 256 - row[i];
    return sum;
}

// The five filters of a row, each into its own buffer (filter byte first); the cheapest is chosen.
class RowFilter {
  public:
    explicit RowFilter(std::size_t rowBytes) : n_(rowBytes) {
        for (Bytes& c : candidates_) c.resize(n_ + 1);
        for (std::size_t f = 0; f < candidates_.size(); ++f) candidates_[f][0] = std::uint8_t(f);
    }

    // Writes the filtered row (n + 1 bytes) to `out`; `prev` is the row above, all zeros for the first.
    void Filter(const std::uint8_t* prev, const std::uint8_t* cur, bool adaptive, std::uint8_t* out) {
        if (!adaptive) {
            out[0] = 0;
            std::memcpy(out + 1, cur, n_);
            return;
        }
        std::uint8_t* none = candidates_[0].data() + 1;
        std::uint8_t* sub = candidates_[1].data() + 1;
        std::uint8_t* up = candidates_[2].data() + 1;
        std::uint8_t* avg = candidates_[3].data() + 1;
        std::uint8_t* paeth = candidates_[4].data() + 1;
        std::memcpy(none, cur, n_);
        const std::size_t head = std::min<std::size_t>(kBytesPerPixel, n_);
        for (std::size_t i = 0; i < head; ++i) {
            sub[i] = cur[i];
            up[i] = std::uint8_t(cur[i] - prev[i]);
            avg[i] = std::uint8_t(cur[i] - (prev[i] >> 1));
            paeth[i] = std::uint8_t(cur[i] - prev[i]);
        }
        for (std::size_t i = head; i < n_; ++i) {
            sub[i] = std::uint8_t(cur[i] - cur[i - kBytesPerPixel]);
            up[i] = std::uint8_t(cur[i] - prev[i]);
            avg[i] = std::uint8_t(cur[i] - ((cur[i - kBytesPerPixel] + prev[i]) >> 1));
        }
        for (std::size_t i = head; i < n_; ++i)
            paeth[i] =
                std::uint8_t(cur[i] - Paeth(cur[i - kBytesPerPixel], prev[i], prev[i - kBytesPerPixel]));
        std::size_t best = 0;
        unsigned long bestCost = Cost(none, n_);
        for (std::size_t f = 1; f < candidates_.size(); ++f) {
            const unsigned long cost = Cost(candidates_[f].data() + 1, n_);
            if (cost < bestCost) {
                bestCost = cost;
                best = f;
            }
        }
        std::memcpy(out, candidates_[best].data(), n_ + 1);
    }

  private:
    std::size_t n_;
    std::array<Bytes, 5> candidates_;
};

// One strip of rows, deflated as a piece of the picture's single zlib stream.
struct Strip {
    int firstRow = 0;
    int endRow = 0;
    Bytes deflated;
    uLong adler = 1;
    std::size_t filteredBytes = 0;
};

// What one thread needs to filter and deflate strips: allocated once, reused for every strip.
class StripEncoder {
  public:
    StripEncoder(const Bitmap24& picture, int level)
        : picture_(picture), level_(level), rowBytes_(std::size_t(picture.Width()) * kBytesPerPixel),
          filter_(rowBytes_), prev_(rowBytes_), cur_(rowBytes_) {}

    // Filters the strip's rows, primes deflate with the filtered bytes just before them (so the
    // join costs almost nothing in size), and deflates them; the last strip finishes the stream.
    // Returns false when zlib failed.
    bool Encode(Strip& strip, bool last) {
        const std::size_t filteredRow = rowBytes_ + 1;
        const int primeRows = level_ == 0 ? 0 : int((kWindow + filteredRow - 1) / filteredRow);
        const int from = std::max(0, strip.firstRow - primeRows);
        const std::size_t primeBytes = std::size_t(strip.firstRow - from) * filteredRow;
        strip.filteredBytes = std::size_t(strip.endRow - strip.firstRow) * filteredRow;
        filtered_.resize(primeBytes + strip.filteredBytes);
        FilterRows(from, strip.endRow, filtered_.data());

        z_stream z{};
        if (deflateInit2(&z, level_, Z_DEFLATED, -15, 8, level_ == 0 ? Z_DEFAULT_STRATEGY : Z_FILTERED) !=
            Z_OK)
            return false;
        bool ok = true;
        if (primeBytes > 0) {
            const std::size_t dictionary = std::min(primeBytes, kWindow);
            ok = deflateSetDictionary(&z, filtered_.data() + primeBytes - dictionary, uInt(dictionary)) ==
                 Z_OK;
        }
        const std::uint8_t* data = filtered_.data() + primeBytes;
        strip.adler = adler32_z(1, data, strip.filteredBytes);
        strip.deflated.resize(deflateBound(&z, uLong(strip.filteredBytes)) + 16);
        z.next_in = const_cast<Bytef*>(data);
        z.avail_in = uInt(strip.filteredBytes);
        z.next_out = strip.deflated.data();
        z.avail_out = uInt(strip.deflated.size());
        // A sync flush ends a strip on a byte boundary with no final block, so the next strip's
        // blocks follow it in the same stream.
        const int status = ok ? deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH) : Z_STREAM_ERROR;
        ok = ok && z.avail_in == 0 && z.avail_out > 0 && status == (last ? Z_STREAM_END : Z_OK);
        strip.deflated.resize(ok ? strip.deflated.size() - z.avail_out : 0);
        strip.deflated.shrink_to_fit();
        deflateEnd(&z);
        return ok;
    }

  private:
    void FilterRows(int from, int end, std::uint8_t* out) {
        if (from > 0)
            ToRgb(picture_.ScanLine(from - 1), picture_.Width(), prev_.data());
        else
            std::fill(prev_.begin(), prev_.end(), std::uint8_t(0));
        for (int y = from; y < end; ++y) {
            ToRgb(picture_.ScanLine(y), picture_.Width(), cur_.data());
            filter_.Filter(prev_.data(), cur_.data(), level_ > 0, out);
            out += rowBytes_ + 1;
            prev_.swap(cur_);
        }
    }

    const Bitmap24& picture_;
    int level_;
    std::size_t rowBytes_;
    RowFilter filter_;
    Bytes prev_, cur_, filtered_;
};

// Encodes every strip on up to kMostThreads threads; the calling thread takes part, so a system
// that refuses new threads only makes the work slower. Returns "" or the reason.
QString EncodeStrips(const Bitmap24& picture, int level, std::vector<Strip>& strips) {
    std::atomic<std::size_t> next{0};
    std::atomic<bool> zlibFailed{false}, outOfMemory{false};
    const auto work = [&] {
        try {
            StripEncoder encoder(picture, level);
            for (std::size_t i; (i = next.fetch_add(1)) < strips.size();)
                if (!encoder.Encode(strips[i], i + 1 == strips.size())) zlibFailed = true;
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
            next = strips.size();
        }
    };
    const int hardware = int(std::max(1u, std::thread::hardware_concurrency()));
    const int helpers = std::min({hardware, kMostThreads, int(strips.size())}) - 1;
    std::vector<std::thread> threads;
    for (int t = 0; t < helpers; ++t) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error&) {
            break;
        }
    }
    work();
    for (std::thread& t : threads) t.join();
    if (outOfMemory) return QStringLiteral("there is not enough memory to encode it");
    if (zlibFailed) return QStringLiteral("the compressor failed");
    return {};
}

void PutBig32(Bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(std::uint8_t(v >> shift));
}

bool WriteChunk(QIODevice& device, const char type[4], const std::uint8_t* data, std::size_t size) {
    Bytes head;
    PutBig32(head, std::uint32_t(size));
    head.insert(head.end(), type, type + 4);
    uLong crc = crc32_z(0, reinterpret_cast<const Bytef*>(type), 4);
    if (size > 0) crc = crc32_z(crc, data, size); // given no buffer, zlib starts over
    Bytes tail;
    PutBig32(tail, std::uint32_t(crc));
    return device.write(reinterpret_cast<const char*>(head.data()), qint64(head.size())) ==
               qint64(head.size()) &&
           (size == 0 || device.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size)) &&
           device.write(reinterpret_cast<const char*>(tail.data()), 4) == 4;
}

bool WriteChunk(QIODevice& device, const char type[4], const Bytes& data) {
    return WriteChunk(device, type, data.data(), data.size());
}

Bytes HeaderChunk(const Bitmap24& picture) {
    Bytes ihdr;
    PutBig32(ihdr, std::uint32_t(picture.Width()));
    PutBig32(ihdr, std::uint32_t(picture.Height()));
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0}); // 8 bits a sample, RGB, deflate, adaptive filters, no interlace
    return ihdr;
}

// The profile's chunk: a name, the compression method (deflate) and the profile as a zlib stream.
bool ProfileChunk(const QByteArray& profile, Bytes& chunk) {
    static constexpr char kName[] = "ICC profile";
    chunk.assign(kName, kName + sizeof kName); // with its terminating zero
    chunk.push_back(0);
    uLongf size = compressBound(uLong(profile.size()));
    const std::size_t start = chunk.size();
    chunk.resize(start + size);
    if (compress2(chunk.data() + start, &size, reinterpret_cast<const Bytef*>(profile.constData()),
                  uLong(profile.size()), Z_BEST_COMPRESSION) != Z_OK)
        return false;
    chunk.resize(start + size);
    return true;
}

// The two bytes that open a zlib stream: deflate with a 32 KiB window, and the level class.
std::array<std::uint8_t, 2> ZlibHeader(int level) {
    const int levelClass = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
    const int cmf = 0x78;
    int flg = levelClass << 6;
    flg += (31 - (cmf * 256 + flg) % 31) % 31;
    return {std::uint8_t(cmf), std::uint8_t(flg)};
}

std::vector<Strip> StripsOf(const Bitmap24& picture) {
    const std::size_t filteredRow = std::size_t(picture.Width()) * kBytesPerPixel + 1;
    const int rows = int(std::max<std::size_t>(1, kStripBytes / filteredRow));
    std::vector<Strip> strips;
    for (int y = 0; y < picture.Height(); y += rows) {
        Strip s;
        s.firstRow = y;
        s.endRow = std::min(picture.Height(), y + rows);
        strips.push_back(std::move(s));
    }
    return strips;
}

} // namespace

QString WritePng(QIODevice& device, const Bitmap24& picture, const PngWriteOptions& options) {
    if (picture.IsEmpty()) return QStringLiteral("there is no picture to save");
    const int level = std::clamp(options.compression, 0, kMaxPngCompression);
    std::vector<Strip> strips = StripsOf(picture);
    if (const QString problem = EncodeStrips(picture, level, strips); !problem.isEmpty()) return problem;

    // The stream's header goes before the first strip and the checksum of all filtered bytes after
    // the last, each in a chunk of its own.
    uLong adler = 1;
    for (const Strip& s : strips) adler = adler32_combine(adler, s.adler, z_off_t(s.filteredBytes));
    Bytes checksum;
    PutBig32(checksum, std::uint32_t(adler));
    const std::array<std::uint8_t, 2> zlibHeader = ZlibHeader(level);

    static constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const QString writeFailed = QStringLiteral("the file could not be written");
    if (device.write(reinterpret_cast<const char*>(kSignature), 8) != 8) return writeFailed;
    if (!WriteChunk(device, "IHDR", HeaderChunk(picture))) return writeFailed;
    if (options.dotsPerMeterX > 0 && options.dotsPerMeterY > 0) {
        Bytes phys;
        PutBig32(phys, std::uint32_t(options.dotsPerMeterX));
        PutBig32(phys, std::uint32_t(options.dotsPerMeterY));
        phys.push_back(1); // per metre
        if (!WriteChunk(device, "pHYs", phys)) return writeFailed;
    }
    if (!options.iccProfile.isEmpty()) {
        Bytes iccp;
        if (!ProfileChunk(options.iccProfile, iccp)) return QStringLiteral("the compressor failed");
        if (!WriteChunk(device, "iCCP", iccp)) return writeFailed;
    }
    if (!WriteChunk(device, "IDAT", zlibHeader.data(), zlibHeader.size())) return writeFailed;
    for (const Strip& s : strips)
        if (!WriteChunk(device, "IDAT", s.deflated)) return writeFailed;
    if (!WriteChunk(device, "IDAT", checksum)) return writeFailed;
    if (!WriteChunk(device, "IEND", nullptr, 0)) return writeFailed;
    return {};
}

} // namespace rovidiro
